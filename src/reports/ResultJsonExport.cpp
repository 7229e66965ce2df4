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
        json.key("QResult").string(QStringView(&question.qResult, 1));
        json.endObject();
    }
    json.endArray().endObject();
}

} // namespace

ResultJsonExport::ResultJsonExport(ExportFileWriter& file) : m_file(file)
{
    m_file.write("\xEF\xBB\xBF");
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
    if (m_json.view().size() >= ExportWriteChunk)
        handOn();
}

void ResultJsonExport::finish()
{
    m_json.endArray().endObject();
    // Escaped control characters leave no line break inside a string, so
    // the laid-out lines are the file's lines.
    handOn();
    m_file.write(LineBreak);
}

void ResultJsonExport::handOn()
{
    m_file.write(m_json.view());
    m_json.clearText();
}
