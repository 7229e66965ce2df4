#include "ReportRows.h"

#include "ExportFiles.h"
#include "ResultTable.h"
#include "TessarinUtils.h"

QString exportDateTimeText(const QDateTime& value)
{
    if (!value.isValid())
        return {};
    if (value.time() == QTime(0, 0))
        return value.date().toString(ProgramFormatSettings.shortDateFormat);
    return dateTimeToStr(value);
}

QDateTime storedDateTime(const QString& text)
{
    return text.isEmpty() ? QDateTime() : strToDateTime(text);
}

ResultValues ResultValues::read(const ExamProject& project)
{
    ResultValues values;
    values.readFrom(project);
    return values;
}

void ResultValues::readFrom(const ExamProject& project)
{
    QList<ResultTally> subjectTallies;
    name = project.name();
    total = project.tally(&subjectTallies);
    // tally() lists one entry per child container, in the order of nodes.
    subjects.resize(subjectTallies.size());
    qsizetype index = 0;
    for (const auto& node : project.nodes) {
        const ExamContainer* subject = node->asContainer();
        if (!subject)
            continue;
        ResultSubjectValues& block = subjects[index];
        block.name = subject->name();
        block.tally = std::move(subjectTallies[index++]);
        qsizetype count = 0;
        for (const auto& child : subject->nodes)
            if (const Question* question = child->asQuestion()) {
                if (count == block.questions.size())
                    block.questions.emplace_back();
                ResultQuestionValues& values = block.questions[count++];
                values.name = question->name();
                question->compactTrueAnswer(values.compactTrueAnswer);
                question->compactExaminerAnswer(values.compactExaminerAnswer);
                values.qResult = question->qResult();
            }
        block.questions.resize(count);
    }
}

ReportRows::ReportRows(ExamProject& project, const ResultTable& table, const ReportAnswers& answers)
    : m_project(project), m_table(table), m_answers(answers), m_installer(project)
{}

int ReportRows::size() const
{
    return m_table.size();
}

QString ReportRows::text(int row, int field) const
{
    return m_table.value(row, field).toString();
}

void ReportRows::install(int row)
{
    const auto found =
        m_answers.find(m_table.value(row, int(ResultTable::FixedField::Id)).toLongLong());
    // Every loaded row has its answers; a row without them shows no answers
    // rather than the previous participation's.
    m_installer.install(found != m_answers.end() ? found->second : PackedAnswers());
}

void ReportRows::installWithHeader(int row)
{
    ResultHeader& header = m_project.resultHeader;
    header.organizer = text(row, int(ResultTable::FixedField::Login));
    header.examiner = text(row, int(ResultTable::FixedField::Initials));
    header.startDateTime = storedDateTime(text(row, int(ResultTable::FixedField::StartDateTime)));
    header.finishDateTime = storedDateTime(text(row, int(ResultTable::FixedField::FinishDateTime)));
    install(row);
}

QString ReportRows::timeText(int row, int field) const
{
    // The table holds the times as the program writes them; reading one back
    // and writing it again only leaves out the time at exactly midnight, so
    // that is done on the text (reading back costs more than the rest of a
    // record's export). Any other text goes the long way.
    static const QString midnight = QStringLiteral(" 00:00:00");
    const QString stored = text(row, field);
    if (stored.size() != 19)
        return exportDateTimeText(storedDateTime(stored));
    return stored.endsWith(midnight) ? stored.first(10) : stored;
}

ResultRecordHeader ReportRows::recordHeader(int row) const
{
    return {text(row, int(ResultTable::FixedField::Login)),
            text(row, int(ResultTable::FixedField::Initials)),
            timeText(row, int(ResultTable::FixedField::StartDateTime)),
            timeText(row, int(ResultTable::FixedField::FinishDateTime))};
}

QString ReportRows::fileBaseName(int row, ExportNaming naming) const
{
    const QString number = QString::number(row + 1);
    switch (naming) {
    case ExportNaming::RegistrationNumber:
        return safeFileName(text(row, int(ResultTable::FixedField::Identity)), number);
    case ExportNaming::Number:
        return number;
    default:
        return safeFileName(text(row, int(ResultTable::FixedField::Initials)), number);
    }
}
