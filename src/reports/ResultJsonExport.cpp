/*
 * Streams exported results into one JSON document. The constructor opens the root object and its
 * Records array, addRecord() appends one object per call, and finish() closes both, so it must be
 * called once, after the last record. Text gathers in m_json and handOn() moves it to the file.
 */
#include "ResultJsonExport.h"

#include "ExportFiles.h"
#include "ReportRows.h"

using namespace Qt::StringLiterals;

namespace {

constexpr char LineBreak[] = "\r\n";

// Shared by the record's totals and each subject's, so both have these keys in the same order.
void writeCounts(JsonWriter& json, const ResultTally& tally)
{
    json.plainKey("DocumentCount"_L1).integer(tally.questionCount);
    json.plainKey("CorrectCount"_L1).integer(tally.correctCount);
    json.plainKey("InCorrectCount"_L1).integer(tally.inCorrectCount);
    json.plainKey("UnansweredCount"_L1).integer(tally.unansweredCount);
}

void writeSubject(JsonWriter& json, const ResultSubjectValues& subject)
{
    json.beginObject().plainKey("Name"_L1).string(subject.name);
    writeCounts(json, subject.tally);
    json.plainKey("Score"_L1).number(subject.tally.score);
    json.plainKey("Documents"_L1).beginArray();
    for (const ResultQuestionValues& question : subject.questions) {
        json.beginObject();
        json.plainKey("Name"_L1).string(question.name);
        json.plainKey("CompactTrueAnswer"_L1).string(question.compactTrueAnswer);
        json.plainKey("CompactExaminerAnswer"_L1).string(question.compactExaminerAnswer);
        // A view of the single character where it lies, without making a string of it.
        json.plainKey("QResult"_L1).string(QStringView(&question.qResult, 1));
        json.endObject();
    }
    json.endArray().endObject();
}

} // namespace

ResultJsonExport::ResultJsonExport(ExportFileWriter& file) : m_file(file)
{
    // Goes straight to the file, ahead of any text gathered in m_json.
    m_file.write("\xEF\xBB\xBF");
    m_json.beginObject().plainKey("Records"_L1).beginArray();
}

void ResultJsonExport::addRecord(int number, const ResultRecordHeader& header,
                                 const ResultValues& values)
{
    m_json.beginObject();
    m_json.plainKey("RecordNumber"_L1).integer(number);
    m_json.plainKey("Organizer"_L1).string(header.organizer);
    m_json.plainKey("Examiner"_L1).string(header.examiner);
    m_json.plainKey("StartDateTime"_L1).string(header.startDateTime);
    m_json.plainKey("FinishDateTime"_L1).string(header.finishDateTime);
    m_json.plainKey("Name"_L1).string(values.name);
    m_json.plainKey("PredmetCount"_L1).integer(values.total.subjectCount);
    writeCounts(m_json, values.total);
    m_json.plainKey("Score"_L1).number(values.total.score);
    m_json.plainKey("Predmets"_L1).beginArray();
    for (const ResultSubjectValues& subject : values.subjects)
        writeSubject(m_json, subject);
    m_json.endArray().endObject();
    // Checked between records, so the text held can exceed the chunk size by up to a record.
    if (m_json.view().size() >= ExportWriteChunk)
        handOn();
}

void ResultJsonExport::finish()
{
    // Closes the array and the object the constructor opened; without records the array stays
    // empty.
    m_json.endArray().endObject();
    // Escaped control characters leave no line break inside a string, so
    // the laid-out lines are the file's lines.
    handOn();
    m_file.write(LineBreak);
}

// Clears just the text: later calls go on inside the still open Records array.
void ResultJsonExport::handOn()
{
    m_file.write(m_json.view());
    m_json.clearText();
}
