#include "ResultXmlExport.h"

#include "ExportFiles.h"
#include "MessageTable.h"
#include "ReportRows.h"

namespace {

// XML 1.0 has no form for the other control characters nor for U+FFFE and
// U+FFFF; a reader refuses a file that holds them.
bool carriedByXml(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x20 && u != 0xFFFE && u != 0xFFFF) || u == u'\t' || u == u'\n' || u == u'\r';
}

QString xmlText(const QString& text)
{
    QString kept;
    for (QChar c : text)
        if (carriedByXml(c))
            kept += c;
    return kept.size() == text.size() ? text : kept;
}

} // namespace

ResultXmlExport::ResultXmlExport(ExportFileWriter& file) : m_xml(&file.device())
{
    m_xml.setAutoFormatting(true);
    m_xml.setAutoFormattingIndent(2);
    m_xml.writeStartDocument();
    m_xml.writeStartElement(QStringLiteral("ExamResults"));
}

void ResultXmlExport::element(const QString& name, const QString& text)
{
    m_xml.writeTextElement(name, xmlText(text));
}

void ResultXmlExport::element(const QString& name, qint64 number)
{
    m_xml.writeTextElement(name, QString::number(number));
}

void ResultXmlExport::scoreElement(const QString& name, double score)
{
    m_xml.writeTextElement(name, formatText(u"%.2f", {score}));
}

void ResultXmlExport::addRecord(int number, const ResultRecordHeader& header,
                                const ResultValues& values)
{
    const auto counts = [this](const ResultTally& tally) {
        element(QStringLiteral("DocumentCount"), tally.questionCount);
        element(QStringLiteral("CorrectCount"), tally.correctCount);
        element(QStringLiteral("InCorrectCount"), tally.inCorrectCount);
        element(QStringLiteral("UnansweredCount"), tally.unansweredCount);
        scoreElement(QStringLiteral("Score"), tally.score);
    };
    m_xml.writeStartElement(QStringLiteral("Record"));
    m_xml.writeAttribute(QStringLiteral("Number"), QString::number(number));
    element(QStringLiteral("Organizer"), header.organizer);
    element(QStringLiteral("Examiner"), header.examiner);
    element(QStringLiteral("StartDateTime"), header.startDateTime);
    element(QStringLiteral("FinishDateTime"), header.finishDateTime);
    element(QStringLiteral("Name"), values.name);
    element(QStringLiteral("PredmetCount"), values.total.subjectCount);
    counts(values.total);
    m_xml.writeStartElement(QStringLiteral("Predmets"));
    for (const ResultSubjectValues& subject : values.subjects) {
        m_xml.writeStartElement(QStringLiteral("Predmet"));
        element(QStringLiteral("Name"), subject.name);
        counts(subject.tally);
        m_xml.writeStartElement(QStringLiteral("Documents"));
        for (const ResultQuestionValues& question : subject.questions) {
            m_xml.writeStartElement(QStringLiteral("Document"));
            element(QStringLiteral("Name"), question.name);
            element(QStringLiteral("CompactTrueAnswer"), question.compactTrueAnswer);
            element(QStringLiteral("CompactExaminerAnswer"), question.compactExaminerAnswer);
            element(QStringLiteral("QResult"), QString(question.qResult));
            m_xml.writeEndElement();
        }
        m_xml.writeEndElement(); // Documents
        m_xml.writeEndElement(); // Predmet
    }
    m_xml.writeEndElement(); // Predmets
    m_xml.writeEndElement(); // Record
}

void ResultXmlExport::finish()
{
    m_xml.writeEndDocument();
    // A write the device refused leaves its error in the device, which the
    // file's commit reports.
}
