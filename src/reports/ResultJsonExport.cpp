#include "ResultJsonExport.h"

#include "ReportRows.h"

namespace {

constexpr char LineBreak[] = "\r\n";

void writeCounts(JsonWriter& json, const ResultTally& tally)
{
    json.key("DocumentCount").integer(tally.questionCount);
    json.key("CorrectCount").integer(tally.correctCount);
    json.key("InCorrectCount").integer(tally.inCorrectCount);
    json.key("UnansweredCount").integer(tally.unansweredCount);
}

void writeSubject(JsonWriter& json, const ResultSubjectValues& subject)
{
    json.beginObject().key("Name").string(subject.name);
    writeCounts(json, subject.tally);
    json.key("Score").number(subject.tally.score);
    json.key("Documents").beginArray();
    for (const ResultQuestionValues& question : subject.questions) {
        json.beginObject();
        json.key("Name").string(question.name);
        json.key("CompactTrueAnswer").string(question.compactTrueAnswer);
        json.key("CompactExaminerAnswer").string(question.compactExaminerAnswer);
        json.key("QResult").string(QString(question.qResult));
        json.endObject();
    }
    json.endArray().endObject();
}

void appendBreak(QByteArray& out, int level)
{
    out += LineBreak;
    out.append(2 * level, ' ');
}

} // namespace

ResultJsonExport::ResultJsonExport()
{
    m_json.beginObject().key("Records").beginArray();
}

void ResultJsonExport::addRecord(int number, const ResultRecordHeader& header,
                                 const ResultValues& values)
{
    m_json.beginObject();
    m_json.key("RecordNumber").integer(number);
    m_json.key("Organizer").string(header.organizer);
    m_json.key("Examiner").string(header.examiner);
    m_json.key("StartDateTime").string(header.startDateTime);
    m_json.key("FinishDateTime").string(header.finishDateTime);
    m_json.key("Name").string(values.name);
    m_json.key("PredmetCount").integer(values.total.subjectCount);
    writeCounts(m_json, values.total);
    m_json.key("Score").number(values.total.score);
    m_json.key("Predmets").beginArray();
    for (const ResultSubjectValues& subject : values.subjects)
        writeSubject(m_json, subject);
    m_json.endArray().endObject();
}

QByteArray ResultJsonExport::fileBytes()
{
    m_json.endArray().endObject();
    // Escaped control characters leave no line break inside a string, so
    // the laid-out lines are the file's lines.
    return QByteArrayLiteral("\xEF\xBB\xBF") + prettyPrintJson(m_json.takeText()) + LineBreak;
}

QByteArray prettyPrintJson(const QByteArray& compact)
{
    QByteArray out;
    out.reserve(compact.size() * 2);
    int level = 0;
    bool inString = false;
    for (qsizetype i = 0; i < compact.size(); ++i) {
        const char c = compact[i];
        if (inString) {
            out += c;
            if (c == '\\' && i + 1 < compact.size())
                out += compact[++i];
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            out += c;
            break;
        case '{':
        case '[':
            out += c;
            appendBreak(out, ++level);
            break;
        case '}':
        case ']':
            appendBreak(out, --level);
            out += c;
            break;
        case ',':
            out += c;
            appendBreak(out, level);
            break;
        default:
            out += c;
        }
    }
    return out;
}
