#include "ResultLoader.h"

#include "CompactAnswers.h"
#include "Errors.h"
#include "ExamTree.h"
#include "ResultTable.h"
#include "ScoringKey.h"
#include "TessarinUtils.h"

#include <QSqlQuery>
#include <QStringList>

namespace {

// Columns of the report statement, in its order.
enum class ReportColumn
{
    Id,
    Login,
    Group,
    Initials,
    Tel,
    Identity,
    StartDateTime,
    FinishDateTime,
    Answers,
    State
};

// The subjects' questions are judged only once the project is made
// answerable; the scoring key takes them as they are.
ExamProject& answerable(ExamProject& project)
{
    project.makeAnswerable();
    return project;
}

QString dateTimeText(const QVariant& value)
{
    return value.isNull() ? QString() : dateTimeToStr(value.toDateTime());
}

int choiceNumber(const QString& item)
{
    bool ok = false;
    const int number = item.toInt(&ok);
    if (!ok)
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(item));
    return number;
}

} // namespace

QString reportQueryText(const QList<qint64>& participationIDs)
{
    QStringList ids;
    ids.reserve(participationIDs.size());
    for (qint64 id : participationIDs)
        ids.append(QString::number(id));
    // The state comparison ignores letter case on the server, so JSON
    // packages ('F') are read along with binary ones ('f').
    return QStringList{
        QStringLiteral("select ee.ID, ec.Login, eg.`Group`, es.Initials, es.Tel, es.`Identity`,"),
        QStringLiteral("ee.StartDateTime, ee.FinishDateTime, ee.Answers, ee.`State`"),
        QStringLiteral("from TQ_Examiners ee"),
        QStringLiteral("left join TQ_Clients ec on ec.ID = ee.CID"),
        QStringLiteral("left join TQ_Students es on es.ID = ee.SID"),
        QStringLiteral("left join TQ_Groups eg on eg.ID = es.GID"),
        QStringLiteral(
            "where ee.CID = :CID and ee.EID = :EID and ee.`State` = 'f' and ee.ID in (") +
            ids.join(QLatin1Char(',')) + QLatin1Char(')')}
        .join(QStringLiteral("\r\n"));
}

std::unique_ptr<CompactAnswers> decodeAnswerPackage(const QByteArray& package, const QString& state)
{
    auto answers = std::make_unique<CompactAnswers>();
    if (state == QLatin1String("f"))
        answers->loadFromStreamZip(package);
    else
        answers->decompressAndParseJson(package);
    return answers;
}

ResultLoader::ResultLoader(ExamProject& project, ResultTable& table, ReportAnswers& answers)
    : m_project(project), m_table(table), m_answers(answers), m_key(answerable(project))
{
    for (const auto& node : project.nodes)
        if (const ExamContainer* subject = node->asContainer())
            m_subjects.append(subject);
}

void ResultLoader::loadRows(QSqlQuery& query)
{
    while (query.next())
        loadRow(query);
}

void ResultLoader::loadRow(const QSqlQuery& query)
{
    QVariantList row = m_table.newRow();
    const qint64 id = query.value(int(ReportColumn::Id)).toLongLong();
    row[int(ResultTable::FixedField::Id)] = id;
    const struct
    {
        int column;
        int field;
    } texts[] = {{int(ReportColumn::Login), int(ResultTable::FixedField::Login)},
                 {int(ReportColumn::Group), int(ResultTable::FixedField::Group)},
                 {int(ReportColumn::Initials), int(ResultTable::FixedField::Initials)},
                 {int(ReportColumn::Tel), int(ResultTable::FixedField::Tel)},
                 {int(ReportColumn::Identity), int(ResultTable::FixedField::Identity)}};
    for (const auto& text : texts)
        row[text.field] = query.value(text.column).toString();
    row[int(ResultTable::FixedField::StartDateTime)] =
        dateTimeText(query.value(int(ReportColumn::StartDateTime)));
    row[int(ResultTable::FixedField::FinishDateTime)] =
        dateTimeText(query.value(int(ReportColumn::FinishDateTime)));

    std::unique_ptr<CompactAnswers> answers =
        decodeAnswerPackage(query.value(int(ReportColumn::Answers)).toByteArray(),
                            query.value(int(ReportColumn::State)).toString());
    if (answers->answers.isEmpty())
        throw ArgumentOutOfRangeError(
            QStringLiteral("The answers of participation %1 hold no entries").arg(id));
    setPropertyChoices(row, answers->answers.first().answer);
    answers->answers.removeFirst();

    setScores(row, *answers);
    m_answers[id] = std::move(answers);
    m_table.appendRow(std::move(row));
}

void ResultLoader::setPropertyChoices(QVariantList& row, const QString& choices) const
{
    if (choices.isEmpty() || choices.startsWith(QLatin1Char('#')))
        return;
    const ObjectList<ExamProperty>& properties = m_project.examProperties()->values;
    const QStringList items = choices.split(QLatin1Char(','));
    for (int i = 0; i < items.size(); ++i) {
        const int line = choiceNumber(items[i]);
        if (i >= properties.count())
            throw ArgumentOutOfRangeError(
                QStringLiteral("The exam has no property %1 for the choice \"%2\"")
                    .arg(i + 1)
                    .arg(choices));
        const QStringList& lines = properties[i]->strings;
        if (line != -1 && (line < 0 || line >= lines.size()))
            throw ArgumentOutOfRangeError(QStringLiteral("Property \"%1\" has no line %2")
                                              .arg(properties[i]->name)
                                              .arg(line));
        row[m_table.propertyField(i)] = line == -1 ? QString() : lines[line];
    }
}

void ResultLoader::setScores(QVariantList& row, const CompactAnswers& answers)
{
    QList<ResultTally> subjects;
    const ResultTally project = m_key.score(answers, &subjects);
    const auto setCounts = [&row](const ResultTally& tally, auto countField, int scoreField) {
        row[countField(ResultTable::CountKind::Correct)] = tally.correctCount;
        row[countField(ResultTable::CountKind::Incorrect)] = tally.inCorrectCount;
        row[countField(ResultTable::CountKind::Unanswered)] = tally.unansweredCount;
        row[scoreField] = tally.score;
    };
    setCounts(
        project, [this](ResultTable::CountKind c) { return m_table.countField(c); },
        m_table.scoreField());
    // The subjects are the project's child containers, which tally() lists in order.
    for (int s = 1; s <= m_table.subjectCount() && s <= subjects.size(); ++s) {
        row[m_table.subjectNameField(s)] = m_subjects[s - 1]->name();
        setCounts(
            subjects[s - 1],
            [this, s](ResultTable::CountKind c) { return m_table.subjectCountField(s, c); },
            m_table.subjectScoreField(s));
    }
}
