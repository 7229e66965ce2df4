/*
 * Builds a small scored report in memory: a project with two questions, a result table and the
 * packed answers of its rows. The constructor makes the project answerable and creates the table's
 * fields from it before it adds a row, since a row's counts and score are read from that project.
 */
#include "ReportFixture.h"

#include "CompactAnswers.h"
#include "ScoringKey.h"

const QUuid ReportFixture::Q1(QStringLiteral("{6B1C0F0A-0000-4000-8000-000000000001}"));
const QUuid ReportFixture::Q2(QStringLiteral("{6B1C0F0A-0000-4000-8000-000000000002}"));

namespace {

// The key is as long as the number of variants: "A    " is one letter and four blanks, five in
// all.
void addQuestion(ExamContainer& subject, const QUuid& guid, const QString& name, const QString& key)
{
    auto* question = subject.addNew<Question>();
    question->setGuid(guid);
    question->setName(name);
    question->setQuestionType(QuestionType::Choice);
    question->setAnswerType(AnswerType::Alphabet);
    question->setAnswer(key);
}

} // namespace

// Ann's answer C to Q2, whose key is B, gives her one right and one wrong; Bob's empty list leaves
// both questions unanswered.
ReportFixture::ReportFixture()
    : ReportFixture({{QStringLiteral("org1"),
                      QStringLiteral("Ann"),
                      QStringLiteral("A-1"),
                      QStringLiteral("2024-05-06 09:30:00"),
                      QStringLiteral("2024-05-06 00:00:00"),
                      {{Q1, QStringLiteral("A    ")}, {Q2, QStringLiteral("C    ")}}},
                     {QStringLiteral("org1"),
                      QStringLiteral("Bob\x01"),
                      QStringLiteral("B-2"),
                      QStringLiteral("2024-05-07 08:00:05"),
                      QString(),
                      {}}})
{}

ReportFixture::ReportFixture(const QList<Row>& rows) : project(std::make_unique<ExamProject>(true))
{
    // Quotes and a slash in the name give the exports something to escape or replace.
    project->setName(QStringLiteral("Exam \"1\"/A"));
    auto* math = project->addNew<ExamContainer>();
    math->setName(QStringLiteral("Math"));
    addQuestion(*math, Q1, QStringLiteral("Q1"), QStringLiteral("A    "));
    addQuestion(*math, Q2, QStringLiteral("Q2"), QStringLiteral("B    "));
    project->addNew<ExamContainer>()->setName(QStringLiteral("Empty"));
    project->makeAnswerable();
    table.createFields(*project);
    for (const Row& row : rows)
        addRow(row);
}

void ReportFixture::addRow(const Row& row)
{
    // Ids follow the table's size before the row is appended: the first row gets 101, the second
    // 102.
    const qint64 id = table.size() + 101;
    auto package = std::make_unique<CompactAnswers>();
    for (const auto& [guid, answer] : row.answers)
        package->answers.append({guid, answer});
    // The answers go into the shared project first; the counts and the score below are read from
    // it.
    project->installCompactAnswers(*package);

    QVariantList values = table.newRow();
    using F = ResultTable::FixedField;
    values[int(F::Id)] = id;
    values[int(F::Login)] = row.login;
    values[int(F::Group)] = QStringLiteral("Group 7");
    values[int(F::Initials)] = row.initials;
    values[int(F::Tel)] = QStringLiteral("555-01");
    values[int(F::Identity)] = row.identity;
    values[int(F::StartDateTime)] = row.start;
    values[int(F::FinishDateTime)] = row.finish;
    values[table.countField(ResultTable::CountKind::Correct)] = project->correctCount();
    values[table.countField(ResultTable::CountKind::Incorrect)] = project->inCorrectCount();
    values[table.countField(ResultTable::CountKind::Unanswered)] = project->unansweredCount();
    values[table.scoreField()] = project->score();
    table.appendRow(std::move(values));
    // The answers are packed by a second scoring of the same package and kept under the row's id.
    ScoringKey::Scratch scratch;
    ScoringKey(*project).score(*package, nullptr, scratch);
    answers[id] = scratch.packedAnswers();
}
