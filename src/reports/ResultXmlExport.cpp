/*
 * Turns exam results into XML text and passes it to an export file in portions. The constructor
 * opens the root element, addRecord appends one complete record, and finish closes the document
 * and passes on what is left. Between hand-overs the text gathers in m_xml, so the amount held
 * depends on the chunk size and the largest record, not on the number of rows. finish has to come
 * last, since it ends the document.
 */
#include "ResultXmlExport.h"

#include "ExportFiles.h"
#include "ReportRows.h"

ResultXmlExport::ResultXmlExport(ExportFileWriter& file) : m_file(file)
{
    m_xml.startElement(QLatin1StringView("ExamResults"));
}

void ResultXmlExport::counts(const ResultTally& tally)
{
    m_xml.textElement(QLatin1StringView("DocumentCount"), tally.questionCount);
    m_xml.textElement(QLatin1StringView("CorrectCount"), tally.correctCount);
    m_xml.textElement(QLatin1StringView("InCorrectCount"), tally.inCorrectCount);
    m_xml.textElement(QLatin1StringView("UnansweredCount"), tally.unansweredCount);
    // Two decimals with a point whatever the locale: 7.5 is written as 7.50.
    m_xml.textElement(QLatin1StringView("Score"), QString::number(tally.score, 'f', 2));
}

void ResultXmlExport::addRecord(int number, const ResultRecordHeader& header,
                                const ResultValues& values)
{
    m_xml.startElement(QLatin1StringView("Record"));
    m_xml.attribute(QLatin1StringView("Number"), QString::number(number));
    m_xml.textElement(QLatin1StringView("Organizer"), header.organizer);
    m_xml.textElement(QLatin1StringView("Examiner"), header.examiner);
    m_xml.textElement(QLatin1StringView("StartDateTime"), header.startDateTime);
    m_xml.textElement(QLatin1StringView("FinishDateTime"), header.finishDateTime);
    m_xml.textElement(QLatin1StringView("Name"), values.name);
    m_xml.textElement(QLatin1StringView("PredmetCount"), values.total.subjectCount);
    counts(values.total);
    m_xml.startElement(QLatin1StringView("Predmets"));
    for (const ResultSubjectValues& subject : values.subjects) {
        m_xml.startElement(QLatin1StringView("Predmet"));
        m_xml.textElement(QLatin1StringView("Name"), subject.name);
        counts(subject.tally);
        m_xml.startElement(QLatin1StringView("Documents"));
        for (const ResultQuestionValues& question : subject.questions) {
            m_xml.startElement(QLatin1StringView("Document"));
            m_xml.textElement(QLatin1StringView("Name"), question.name);
            m_xml.textElement(QLatin1StringView("CompactTrueAnswer"), question.compactTrueAnswer);
            m_xml.textElement(QLatin1StringView("CompactExaminerAnswer"),
                              question.compactExaminerAnswer);
            // The result is a single character, so a view of length 1 over the member serves as
            // the text without building a string.
            m_xml.textElement(QLatin1StringView("QResult"), QStringView(&question.qResult, 1));
            m_xml.endElement();
        }
        m_xml.endElement(); // Documents
        m_xml.endElement(); // Predmet
    }
    m_xml.endElement(); // Predmets
    m_xml.endElement(); // Record
    // Checked after the record's end tag, so a portion can exceed ExportWriteChunk by up to about
    // one record.
    if (m_xml.view().size() >= ExportWriteChunk)
        handOn();
}

void ResultXmlExport::finish()
{
    m_xml.endDocument();
    handOn();
}

void ResultXmlExport::handOn()
{
    // The view refers to the writer's own text, so writing has to come before clearing. Between
    // portions the root element is still open: this relies on clearText dropping the text but not
    // the nesting.
    m_file.write(m_xml.view());
    m_xml.clearText();
}
