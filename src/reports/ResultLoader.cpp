#include "ResultLoader.h"

#include "CompactAnswers.h"
#include "Errors.h"
#include "ExamTree.h"
#include "ResultTable.h"
#include "UnitTessarinUtils.h"

#include <QSqlQuery>
#include <QStringList>

namespace {

// Columns of the report statement, in its order.
enum TReportColumn
{
    colID,
    colLogin,
    colGroup,
    colInitials,
    colTel,
    colIdentity,
    colStartDateTime,
    colFinishDateTime,
    colAnswers,
    colState
};

QString DateTimeText(const QVariant& Value)
{
    return Value.isNull() ? QString() : DateTimeToStr(Value.toDateTime());
}

int ChoiceNumber(const QString& Item)
{
    bool ok = false;
    const int number = Item.toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(Item));
    return number;
}

} // namespace

QString ReportQueryText(const QList<qint64>& ParticipationIDs)
{
    QStringList ids;
    ids.reserve(ParticipationIDs.size());
    for (qint64 id : ParticipationIDs)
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

std::unique_ptr<TExamCompactAnswers> DecodeAnswerPackage(const QByteArray& Package,
                                                         const QString& State)
{
    auto answers = std::make_unique<TExamCompactAnswers>();
    if (State == QLatin1String("f"))
        answers->LoadFromStreamZip(Package);
    else
        answers->DecompressAndParseJSON(Package);
    return answers;
}

TResultLoader::TResultLoader(TExamTreeBase& Project, TResultTable& Table, TReportAnswers& Answers)
    : fProject(Project), fTable(Table), fAnswers(Answers), fInstaller(Project)
{
    for (const auto& node : Project.Nodes)
        if (const TExamContainer* subject = node->AsContainer())
            fSubjects.append(subject);
}

void TResultLoader::LoadRows(QSqlQuery& Query)
{
    while (Query.next())
        LoadRow(Query);
}

void TResultLoader::LoadRow(const QSqlQuery& Query)
{
    QVariantList row = fTable.NewRow();
    const qint64 id = Query.value(colID).toLongLong();
    row[TResultTable::fldID] = id;
    const struct
    {
        int Column;
        int Field;
    } texts[] = {{colLogin, TResultTable::fldLogin},
                 {colGroup, TResultTable::fldGroup},
                 {colInitials, TResultTable::fldInitials},
                 {colTel, TResultTable::fldTel},
                 {colIdentity, TResultTable::fldIdentity}};
    for (const auto& text : texts)
        row[text.Field] = Query.value(text.Column).toString();
    row[TResultTable::fldStartDateTime] = DateTimeText(Query.value(colStartDateTime));
    row[TResultTable::fldFinishDateTime] = DateTimeText(Query.value(colFinishDateTime));

    std::unique_ptr<TExamCompactAnswers> answers = DecodeAnswerPackage(
        Query.value(colAnswers).toByteArray(), Query.value(colState).toString());
    if (answers->Answers.isEmpty())
        throw EArgumentOutOfRange(
            QStringLiteral("The answers of participation %1 hold no entries").arg(id));
    SetPropertyChoices(row, answers->Answers.first().Answer);
    answers->Answers.removeFirst();

    fInstaller.Install(*answers);
    fProject.MakeAnswerable();
    SetScores(row);
    fAnswers[id] = std::move(answers);
    fTable.AppendRow(std::move(row));
}

void TResultLoader::SetPropertyChoices(QVariantList& Row, const QString& Choices) const
{
    if (Choices.isEmpty() || Choices.startsWith(QLatin1Char('#')))
        return;
    const TObjectList<TExamProperty>& properties = fProject.ExamProperties()->Values;
    const QStringList items = Choices.split(QLatin1Char(','));
    for (int i = 0; i < items.size(); ++i) {
        const int line = ChoiceNumber(items[i]);
        if (i >= properties.Count())
            throw EArgumentOutOfRange(
                QStringLiteral("The exam has no property %1 for the choice \"%2\"")
                    .arg(i + 1)
                    .arg(Choices));
        const QStringList& lines = properties[i]->Strings;
        if (line != -1 && (line < 0 || line >= lines.size()))
            throw EArgumentOutOfRange(QStringLiteral("Property \"%1\" has no line %2")
                                          .arg(properties[i]->Name)
                                          .arg(line));
        Row[fTable.PropertyField(i)] = line == -1 ? QString() : lines[line];
    }
}

void TResultLoader::SetScores(QVariantList& Row) const
{
    QList<TResultTally> subjects;
    const TResultTally project = fProject.Tally(&subjects);
    const auto setCounts = [&Row](const TResultTally& tally, auto countField, int scoreField) {
        Row[countField(TResultTable::cntCorrect)] = tally.CorrectCount;
        Row[countField(TResultTable::cntIncorrect)] = tally.InCorrectCount;
        Row[countField(TResultTable::cntUnanswered)] = tally.UnansweredCount;
        Row[scoreField] = tally.Score;
    };
    setCounts(
        project, [this](TResultTable::TCount c) { return fTable.CountField(c); },
        fTable.ScoreField());
    // The subjects are the project's child containers, which Tally lists in order.
    for (int s = 1; s <= fTable.SubjectCount() && s <= subjects.size(); ++s) {
        Row[fTable.SubjectNameField(s)] = fSubjects[s - 1]->Name();
        setCounts(
            subjects[s - 1],
            [this, s](TResultTable::TCount c) { return fTable.SubjectCountField(s, c); },
            fTable.SubjectScoreField(s));
    }
}
