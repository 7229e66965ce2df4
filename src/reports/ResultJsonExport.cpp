#include "ResultJsonExport.h"

#include "ExportFiles.h"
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

// Laid-out text is handed to the file in chunks of about this size.
constexpr qsizetype WriteChunk = qsizetype(1) << 20;

ResultJsonExport::ResultJsonExport(ExportFileWriter& file) : m_file(file)
{
    m_pending += "\xEF\xBB\xBF";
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
    layOut(false);
}

void ResultJsonExport::finish()
{
    m_json.endArray().endObject();
    // Escaped control characters leave no line break inside a string, so
    // the laid-out lines are the file's lines.
    layOut(true);
}

void ResultJsonExport::layOut(bool flush)
{
    m_layout.append(m_json.takeText(), m_pending);
    if (flush)
        m_pending += LineBreak;
    if (flush || m_pending.size() >= WriteChunk) {
        m_file.write(m_pending);
        m_pending.clear();
    }
}

QByteArray prettyPrintJson(const QByteArray& compact)
{
    QByteArray out;
    JsonLayout().append(compact, out);
    return out;
}

void JsonLayout::append(const QByteArray& compact, QByteArray& out)
{
    const char* const data = compact.constData();
    const qsizetype size = compact.size();
    qsizetype plainStart = 0; // the run of characters copied as they are
    const auto copyRun = [&](qsizetype end) { out.append(data + plainStart, end - plainStart); };
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (m_inString) {
            if (m_escaped)
                m_escaped = false; // the escaped character goes with its backslash
            else if (c == '\\')
                m_escaped = true;
            else if (c == '"')
                m_inString = false;
            continue;
        }
        switch (c) {
        case '"':
            m_inString = true;
            break;
        case '{':
        case '[':
            copyRun(i + 1);
            plainStart = i + 1;
            appendBreak(out, ++m_level);
            break;
        case '}':
        case ']':
            copyRun(i);
            plainStart = i;
            appendBreak(out, --m_level);
            break;
        case ',':
            copyRun(i + 1);
            plainStart = i + 1;
            appendBreak(out, m_level);
            break;
        default:
            break;
        }
    }
    copyRun(size);
}
