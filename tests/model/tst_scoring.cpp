/*
 * Tests how questions in an exam tree are judged, scored and totalled. Small helpers build ready
 * questions, and a layout string such as "(+-)" is turned into a tree of containers; the tests
 * then compare question results and scores, container sums and the tally of the whole project with
 * worked numbers. Two rules run through them: a sum below zero becomes zero at the level where it
 * arises, and totals stay finite whatever the stored numbers hold. The last test scores answer
 * packages twice, through a flat key and through the tree, and demands identical bits.
 */
#include "CompactAnswers.h"
#include "ExamTree.h"
#include "ScoringKey.h"
#include "TreeWalk.h"

#include <QtTest>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The returned question has a blank key of variants times blocks cells, so it can't be answered
// rightly until a key is set. Both counts are narrowed to quint8: they have to stay within 0 to
// 255, and 256 would wrap to 0.
std::unique_ptr<Question> question(QuestionType type, AnswerType answerType, int variants,
                                   int blocks)
{
    auto doc = std::make_unique<Question>(true);
    doc->setQuestionType(type);
    doc->setAnswerType(answerType);
    doc->setNumberOfVariants(quint8(variants));
    doc->setNumberOfBlocks(quint8(blocks));
    return doc;
}

// A ready choice question (5 variants) worth 2, where a wrong answer takes
// away a quarter of that.
Question* addScored(ExamContainer& container, bool right)
{
    auto* doc = container.append(question(QuestionType::Choice, AnswerType::Alphabet, 5, 1));
    // The key comes before the examinee's answer, because an accepted key blanks the answer held
    // so far. In the other order the question would read as unanswered.
    doc->setAnswer(QStringLiteral("A    "));
    // With the denominator left at 1 and the coefficient at 4, a right answer gives 2 / 1 = 2 and
    // a wrong one -(2 / 1) / 4 = -0.5.
    doc->setNumerator(2);
    doc->setWrongRightLead(true);
    doc->setReady(true);
    doc->setExaminerAnswer(right ? QStringLiteral("A    ") : QStringLiteral("B    "));
    return doc;
}

// Just under the largest double, about 1.8e308: one such score is finite, while the sum of two,
// 3e308, would overflow to infinity. Adding 2 changes nothing, being far below the spacing of
// doubles at this size.
constexpr double Huge = 1.5e308;

// Layout text: one word per container, '+' a right and '-' a wrong answer,
// 'R' and 'W' the same for a question worth Huge (as only a damaged file
// holds) whose wrong answer takes all of that away, '(' and ')' around a
// nested container.
void fill(ExamContainer& container, QStringView layout, qsizetype& at)
{
    // The position is shared by reference through the recursion: a nested call starts after its
    // '(' and returns after its ')', and the caller goes on from there. For "(+)-" the inner call
    // consumes '+' and ')', then the outer one adds '-'. A ')' without an opening one ends the
    // outermost call early, leaving the rest of the text unread.
    while (at < layout.size()) {
        const QChar c = layout[at++];
        if (c == QLatin1Char('+') || c == QLatin1Char('-'))
            addScored(container, c == QLatin1Char('+'));
        else if (c == QLatin1Char('R') || c == QLatin1Char('W'))
            addScored(container, c == QLatin1Char('R'))->storeRawScoring(Huge, 1, 1);
        else if (c == QLatin1Char('('))
            fill(*container.addNew<ExamContainer>(), layout, at);
        else if (c == QLatin1Char(')'))
            return;
    }
}

} // namespace

// Qt Test runs the private slots as tests; a slot named like another with _data added fills the
// table whose rows that other one runs through. Column names and types in such a pair have to
// match, since QFETCH and QTEST look them up at run time.
class TestScoring : public QObject
{
    Q_OBJECT
private slots:
    void setAnswer_data();
    void setAnswer();
    void resultAndScore_data();
    void resultAndScore();
    void resultAgainstBlankKeys_data();
    void resultAgainstBlankKeys();
    void compactTexts_data();
    void compactTexts();
    void zeroFloor_data();
    void zeroFloor();
    void finiteTotals_data();
    void finiteTotals();
    void tallyOfRootAndSubjects();
    void scoringKeyEqualsTree_data();
    void scoringKeyEqualsTree();
};

void TestScoring::setAnswer_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("answerType");
    QTest::addColumn<int>("variants");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");

    const int choice = int(QuestionType::Choice), matching = int(QuestionType::Matching),
              letters = int(AnswerType::Alphabet), digits = int(AnswerType::Digit);
    QTest::newRow("choice: one letter") << choice << letters << 5 << 1 << "C    " << true;
    QTest::newRow("choice: too few blanks") << choice << letters << 5 << 1 << "AB   " << false;
    QTest::newRow("choice: lower case") << choice << letters << 5 << 1 << "c    " << false;
    QTest::newRow("choice: too long") << choice << letters << 5 << 1 << "C     " << false;
    QTest::newRow("choice: too short") << choice << letters << 5 << 1 << "C   " << false;
    QTest::newRow("choice: last letter K") << choice << letters << 5 << 1 << "    K" << true;
    QTest::newRow("choice: letter past K") << choice << letters << 5 << 1 << "    L" << false;
    // With four variants the first block "ABCD" has no blank at all and the second is empty, yet
    // the value passes: the four blanks are counted over all eight cells, not block by block.
    QTest::newRow("choice: blanks counted over the grid")
        << choice << letters << 4 << 2 << "ABCD    " << true;
    QTest::newRow("choice: digits") << choice << digits << 4 << 1 << " 7  " << true;
    QTest::newRow("choice: letter among digits") << choice << digits << 4 << 1 << " A  " << false;
    // A tab is refused in a new key, although the results further down treat control characters in
    // stored texts as blank; entry is stricter than judging.
    QTest::newRow("choice: tab is no blank") << choice << letters << 3 << 1 << "A\t " << false;
    QTest::newRow("matching: digits and point") << matching << digits << 3 << 2 << "1.2 0 " << true;
    QTest::newRow("matching: comma") << matching << digits << 3 << 2 << "1,2 0 " << false;
    QTest::newRow("matching: every cell filled")
        << matching << letters << 3 << 2 << "ABCABC" << true;
    QTest::newRow("matching: digit among letters")
        << matching << letters << 3 << 2 << "AB1   " << false;
}

void TestScoring::setAnswer()
{
    QFETCH(int, type);
    QFETCH(int, answerType);
    QFETCH(int, variants);
    QFETCH(int, blocks);
    QFETCH(QString, value);
    QFETCH(bool, accepted);

    auto doc = question(QuestionType(type), AnswerType(answerType), variants, blocks);
    const QString blankKey = doc->trueAnswer();
    QCOMPARE(blankKey, QString(variants * blocks, QLatin1Char(' ')));
    doc->setExaminerAnswer(QStringLiteral("held"));

    doc->setAnswer(value);
    QCOMPARE(doc->answer(), accepted ? value : blankKey);
    // A new key discards the examinee's answer held against the old one.
    QCOMPARE(doc->examinerAnswer(),
             accepted ? QString(value.size(), QLatin1Char(' ')) : QStringLiteral("held"));
}

void TestScoring::resultAndScore_data()
{
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<double>("numerator");
    QTest::addColumn<double>("denominator");
    QTest::addColumn<bool>("subtract");
    QTest::addColumn<double>("coef");
    QTest::addColumn<QChar>("result");
    QTest::addColumn<double>("score");
    QTest::addColumn<double>("maxScore");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QChar right('+'), wrong('-'), blank(' ');
    // The key is always "A    ".
    QTest::newRow("right") << true << "A    " << 2.0 << 1.0 << true << 4.0 << right << 2.0 << 2.0;
    // The loss is the question's worth divided by the coefficient: -(2 / 1) / 4 = -0.5. The
    // maximum isn't affected.
    QTest::newRow("wrong, subtracting")
        << true << "B    " << 2.0 << 1.0 << true << 4.0 << wrong << -0.5 << 2.0;
    QTest::newRow("wrong, not subtracting")
        << true << "B    " << 2.0 << 1.0 << false << 4.0 << wrong << 0.0 << 2.0;
    QTest::newRow("lower case is wrong")
        << true << "a    " << 1.0 << 1.0 << false << 4.0 << wrong << 0.0 << 1.0;
    QTest::newRow("blanks only") << true << "     " << 1.0 << 1.0 << true << 4.0 << blank << 0.0
                                 << 1.0;
    QTest::newRow("control characters only") << true << "\t\r\n"
                                             << 1.0 << 1.0 << true << 4.0 << blank << 0.0 << 1.0;
    // A question that isn't ready is judged unanswered whatever its answer and scores 0, but its
    // worth of 3 / 2 = 1.5 still counts in the maximum.
    QTest::newRow("not ready") << false << "A    " << 3.0 << 2.0 << false << 4.0 << blank << 0.0
                               << 1.5;
    QTest::newRow("not ready, wrong")
        << false << "B    " << 3.0 << 2.0 << true << 4.0 << blank << 0.0 << 1.5;
    QTest::newRow("fraction") << true << "A    " << 1.0 << 3.0 << false << 4.0 << right << 1.0 / 3.0
                              << 1.0 / 3.0;
    // Damaged records and streams: never a score that is not a number.
    QTest::newRow("denominator 0")
        << true << "A    " << 1.0 << 0.0 << false << 4.0 << right << 0.0 << 0.0;
    QTest::newRow("denominator negative")
        << true << "A    " << 1.0 << -2.0 << false << 4.0 << right << 0.0 << 0.0;
    QTest::newRow("denominator NaN")
        << true << "A    " << 1.0 << nan << false << 4.0 << right << 0.0 << 0.0;
    // A zero coefficient would divide by zero when subtracting, so the whole question is worth 0,
    // even for the right answer in the next row.
    QTest::newRow("coefficient 0, subtracting, wrong")
        << true << "B    " << 1.0 << 1.0 << true << 0.0 << wrong << 0.0 << 0.0;
    QTest::newRow("coefficient 0, subtracting, right")
        << true << "A    " << 1.0 << 1.0 << true << 0.0 << right << 0.0 << 0.0;
    QTest::newRow("coefficient negative, not subtracting")
        << true << "A    " << 1.0 << 1.0 << false << -1.0 << right << 1.0 << 1.0;
    QTest::newRow("numerator infinite")
        << true << "A    " << inf << 1.0 << false << 4.0 << right << 0.0 << 0.0;
}

void TestScoring::resultAndScore()
{
    QFETCH(bool, ready);
    QFETCH(QString, answer);
    QFETCH(double, numerator);
    QFETCH(double, denominator);
    QFETCH(bool, subtract);
    QFETCH(double, coef);

    auto doc = question(QuestionType::Choice, AnswerType::Alphabet, 5, 1);
    doc->setAnswer(QStringLiteral("A    "));
    doc->storeRawScoring(numerator, denominator, coef);
    doc->setWrongRightLead(subtract);
    doc->setReady(ready);
    doc->setExaminerAnswer(answer);

    QTEST(doc->qResult(), "result");
    QTEST(doc->score(), "score");
    QTEST(doc->maxScore(), "maxScore");

    ExamContainer subject(true);
    subject.append(std::move(doc));
    QVERIFY(std::isfinite(subject.score()));
    QVERIFY(std::isfinite(subject.maxScore()));
}

void TestScoring::resultAgainstBlankKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QChar>("result");

    const QChar right('+'), wrong('-'), blank(' ');
    QTest::newRow("blank key, same blanks") << "     "
                                            << "     " << blank;
    QTest::newRow("blank key, a letter") << "     "
                                         << "A    " << wrong;
    QTest::newRow("empty key, empty answer") << ""
                                             << "" << blank;
    // Equal to the key, but nothing remains once control characters count as blank, so equality
    // alone doesn't make it right.
    QTest::newRow("control characters, the same") << "\t \r"
                                                  << "\t \r" << blank;
    QTest::newRow("key, the same") << "A    "
                                   << "A    " << right;
}

// An answer equal to the key is right only when there is something to be
// right about; the question alone and its container's tally agree.
void TestScoring::resultAgainstBlankKeys()
{
    QFETCH(QString, key);
    QFETCH(QString, answer);
    QFETCH(QChar, result);

    auto doc = question(QuestionType::Choice, AnswerType::Alphabet, 5, 1);
    // Both texts are stored directly, because setAnswer() would refuse keys such as the empty one
    // or the one with tabs.
    doc->storeRawAnswers(key, answer);
    doc->setReady(true);
    QCOMPARE(doc->qResult(), result);
    ExamContainer subject(true);
    subject.append(std::move(doc));
    QCOMPARE(subject.qResultStr(), QString(result));
}

void TestScoring::compactTexts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("variants");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("compact");

    // Three variants cut the nine characters into blocks "A  ", " B " and "   "; each gives its
    // number, a dash and its letters, and a blank block still keeps its number.
    QTest::newRow("matching") << int(QuestionType::Matching) << 3 << "A   B    "
                              << "1-A, 2-B, 3-";
    QTest::newRow("matching, all blank") << int(QuestionType::Matching) << 2 << "    "
                                         << "1-, 2-";
    QTest::newRow("matching, empty") << int(QuestionType::Matching) << 3 << ""
                                     << "";
    QTest::newRow("matching, no variants") << int(QuestionType::Matching) << 0 << "A B"
                                           << "AB";
    QTest::newRow("matching, ten blocks") << int(QuestionType::Matching) << 1 << "ABCDEFGHIJ"
                                          << "1-A, 2-B, 3-C, 4-D, 5-E, 6-F, 7-G, 8-H, 9-I, 10-J";
    QTest::newRow("choice") << int(QuestionType::Choice) << 5 << "A C  "
                            << "AC";
    QTest::newRow("no type") << int(QuestionType::None) << 5 << " x y "
                             << "xy";
}

void TestScoring::compactTexts()
{
    QFETCH(int, type);
    QFETCH(int, variants);
    QFETCH(QString, grid);

    Question doc(true);
    // The block count is stored as 1 although the first row holds three blocks: the number of
    // pieces follows from the length of the grid divided by the variants.
    doc.storeRaw(QuestionType(type), QuestionDifficulty::Easy, AnswerType::Alphabet,
                 DescriptionForm::Horizontal, quint8(variants), 1);
    doc.storeRawAnswers(grid, grid);
    QTEST(doc.compactTrueAnswer(), "compact");
    QTEST(doc.compactExaminerAnswer(), "compact");
}

void TestScoring::zeroFloor_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<double>("projectScore");
    QTest::addColumn<QList<double>>("subjectScores");

    // Right answers score 2, wrong ones -0.5.
    QTest::newRow("wrong subject adds nothing") << "(-)(+-+)" << 3.5 << QList<double>{0, 3.5};
    QTest::newRow("every subject wrong") << "(--)(-)" << 0.0 << QList<double>{0, 0};
    QTest::newRow("mixed within a subject") << "(+-----)" << 0.0 << QList<double>{0};
    // The nested -1.5 becomes 0 before it reaches the subject, which keeps its 2; flooring only at
    // the subject would give 0.5.
    QTest::newRow("floor inside a nested container") << "(+(---))" << 2.0 << QList<double>{2};
    // The root floors once, after its own -1 has met the subject's 2, giving 1. Flooring the
    // root's questions apart would give 2.
    QTest::newRow("questions at the root level floor with the root")
        << "--(+)" << 1.0 << QList<double>{2};
    // 2 + 0 - 0.5 + 2 + 2 = 5.5: the lost half point belongs to the root's own question, while the
    // one in the first subject is floored away.
    QTest::newRow("questions around subjects") << "+(-)-(+)+" << 5.5 << QList<double>{0, 2};
}

void TestScoring::zeroFloor()
{
    QFETCH(QString, layout);
    QFETCH(QList<double>, subjectScores);

    ExamProject project(true);
    qsizetype at = 0;
    fill(project, layout, at);

    QTEST(project.score(), "projectScore");
    QList<ResultTally> subjects;
    // Only direct children of the project get an entry in the list; a nested container's result is
    // folded into its parent's.
    const ResultTally tally = project.tally(&subjects);
    QTEST(tally.score, "projectScore");
    // The results read in the layout's order, containers and all.
    QCOMPARE(tally.qResultStr, QString(layout).remove(QLatin1Char('(')).remove(QLatin1Char(')')));
    QList<double> scores;
    for (const ResultTally& subject : subjects)
        scores << subject.score;
    QCOMPARE(scores, subjectScores);
}

void TestScoring::finiteTotals_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<double>("projectScore");
    QTest::addColumn<double>("projectMaxScore");

    const double max = std::numeric_limits<double>::max();
    // The two scores add up to 3e308, past the largest double, so both the score and the maximum
    // are capped at it.
    QTest::newRow("two huge numerators") << "(RR)" << max << max;
    QTest::newRow("huge subjects side by side") << "(R)(R)" << max << max;
    QTest::newRow("one huge and one ordinary") << "(R+)" << Huge + 2 << Huge + 2;
    // The root's own questions take its sum below the lowest double and its
    // subject's above the largest: uncapped, the two meet as NaN.
    QTest::newRow("negative scores with subtraction") << "WW(RR)" << 0.0 << max;
}

void TestScoring::finiteTotals()
{
    QFETCH(QString, layout);

    ExamProject project(true);
    qsizetype at = 0;
    fill(project, layout, at);

    QList<ResultTally> subjects;
    const ResultTally root = project.tally(&subjects);
    QVERIFY(qIsFinite(root.score));
    QVERIFY(qIsFinite(root.maxScore));
    QTEST(root.score, "projectScore");
    QTEST(root.maxScore, "projectMaxScore");
    QTEST(project.score(), "projectScore");
    QTEST(project.maxScore(), "projectMaxScore");
    QVERIFY(!subjects.isEmpty());
    for (const ResultTally& subject : subjects) {
        QVERIFY(qIsFinite(subject.score));
        QVERIFY(qIsFinite(subject.maxScore));
        QVERIFY(subject.score >= 0);
    }
}

void TestScoring::tallyOfRootAndSubjects()
{
    ExamProject project(true);
    auto* first = project.addNew<ExamContainer>();
    auto* second = project.addNew<ExamContainer>();
    addScored(*first, true);
    addScored(*first, false);
    auto* unanswered = addScored(*first, true);
    unanswered->setExaminerAnswer(QStringLiteral("     "));
    auto* notReady = addScored(*second, true);
    // Its answer equals the key, so only the missing readiness makes it unanswered; with the
    // denominator of 4 it is worth 2 / 4 = 0.5.
    notReady->setReady(false);
    notReady->setDenominator(4); // counts towards the maximum all the same
    auto* nested = second->addNew<ExamContainer>();
    // No key is set, so the letter A meets a blank key and counts as wrong. The question keeps its
    // default worth of 1 and loses 0.25, which its own container floors.
    auto* keyless = nested->append(question(QuestionType::Choice, AnswerType::Alphabet, 5, 1));
    keyless->setReady(true);
    keyless->setWrongRightLead(true);
    keyless->setExaminerAnswer(QStringLiteral("A    "));

    QList<ResultTally> subjects;
    const ResultTally root = project.tally(&subjects);
    // The nested container counts as a subject here, though the list of subjects holds just the
    // two direct ones.
    QCOMPARE(root.subjectCount, 3);
    QCOMPARE(root.questionCount, 5);
    QCOMPARE(root.qResultStr, QStringLiteral("+-  -"));
    QCOMPARE(root.correctCount, 1);
    QCOMPARE(root.inCorrectCount, 2);
    QCOMPARE(root.unansweredCount, 2);
    QCOMPARE(root.answeredCount, 4); // questions with a key
    QCOMPARE(root.maxScore, 2 + 2 + 2 + 0.5 + 1);
    QCOMPARE(root.score, 2 - 0.5); // the nested -0.25 floors at 0 on its own level

    QCOMPARE(subjects.size(), 2);
    QCOMPARE(subjects[0].qResultStr, QStringLiteral("+- "));
    QCOMPARE(subjects[1].qResultStr, QStringLiteral(" -"));
    QCOMPARE(subjects[1].subjectCount, 1);
    QCOMPARE(subjects[1].maxScore, 1.5);

    // The single properties agree with the tally.
    QCOMPARE(project.subjectCount(), root.subjectCount);
    QCOMPARE(project.qResultStr(), root.qResultStr);
    QCOMPARE(project.answeredCount(), root.answeredCount);
    QCOMPARE(second->score(), subjects[1].score);
    QCOMPARE(second->unansweredCount(), 1);
}

void TestScoring::scoringKeyEqualsTree_data()
{
    QTest::addColumn<QString>("layout");
    QTest::newRow("subjects") << "(+-+)(--+)";
    QTest::newRow("root questions and nesting") << "+(-(+-)+)-(+)";
    QTest::newRow("floors at every level") << "(+(---))(-)(-+--)";
    QTest::newRow("huge values") << "WW(RR)(R+)(W)";
    QTest::newRow("empty subjects") << "()(+)()";
}

// The flat key scores a run of packages exactly as installing each into the
// tree and tallying it does: counts, maxima and scores to the last bit, for
// the project and each subject.
void TestScoring::scoringKeyEqualsTree()
{
    QFETCH(QString, layout);
    ExamProject project(true);
    qsizetype at = 0;
    fill(project, layout, at);
    std::vector<Question*> questions;
    forEachQuestion(project, [&](Question& question) { questions.push_back(&question); });
    for (size_t q = 0; q < questions.size(); ++q) {
        if (q % 4 == 3)
            questions[q]->setReady(false); // judged as unanswered, counted all the same
        if (q % 5 == 4)
            questions[q]->storeRawAnswers(QStringLiteral("     "), QString()); // a blank key
    }
    if (questions.size() > 2)
        questions[2]->setGuid(questions[0]->guid()); // both take the first entry of the GUID

    // Taken after the GUID has been shared, so the entries of questions 0 and 2 carry one GUID
    // and, in some layouts, different answers.
    CompactAnswers given;
    for (const Question* question : questions)
        given.answers.append({question->guid(), question->examinerAnswer()});
    std::vector<CompactAnswers> packages(5);
    packages[0] = given;
    for (qsizetype e = 0; e < given.answers.size(); e += 2)
        packages[1].answers.append(given.answers[e]); // every other one left out
    // Reversed, so question 2's entry comes before question 0's and decides for both; each
    // appended "C    " follows the entry whose GUID it repeats and so must have no effect.
    for (qsizetype e = given.answers.size() - 1; e >= 0; --e) {
        packages[2].answers.append(given.answers[e]);
        packages[2].answers.append({given.answers[e].guid, QStringLiteral("C    ")}); // ignored
    }
    for (const CompactAnswer& entry : given.answers)
        packages[3].answers.append({entry.guid, QStringLiteral("   ")});
    packages[4].answers.append({QUuid::createUuid(), QStringLiteral("A    ")});

    const ScoringKey key(project);
    // Two scratches in turn: each carries only its own packages' marks.
    ScoringKey::Scratch scratches[2];
    // A failed QCOMPARE returns from the lambda only, so the loop below asks currentTestFailed()
    // itself before it goes on.
    const auto compare = [](const ResultTally& flat, const ResultTally& tree) {
        QCOMPARE(flat.subjectCount, tree.subjectCount);
        QCOMPARE(flat.questionCount, tree.questionCount);
        QCOMPARE(flat.correctCount, tree.correctCount);
        QCOMPARE(flat.inCorrectCount, tree.inCorrectCount);
        QCOMPARE(flat.unansweredCount, tree.unansweredCount);
        QCOMPARE(flat.answeredCount, tree.answeredCount);
        // Bits are compared because QCOMPARE takes nearly equal doubles as equal, which would hide
        // a different order of additions; it would also pass 0 against -0.
        QCOMPARE(std::memcmp(&flat.maxScore, &tree.maxScore, sizeof(double)), 0);
        QCOMPARE(std::memcmp(&flat.score, &tree.score, sizeof(double)), 0);
    };
    for (size_t p = 0; p < packages.size(); ++p) {
        QList<ResultTally> flatSubjects;
        // Packages 0, 2 and 4 share the first scratch and 1 and 3 the second, so marks left from
        // an earlier package would show up as differences.
        const ResultTally flat = key.score(packages[p], &flatSubjects, scratches[p % 2]);
        // Each package goes into the tree as the one before left it, while the key is given the
        // package alone; an answer left out has to come out alike on both sides.
        project.installCompactAnswers(packages[p]);
        QList<ResultTally> treeSubjects;
        const ResultTally tree = project.tally(&treeSubjects);
        compare(flat, tree);
        QCOMPARE(flatSubjects.size(), treeSubjects.size());
        for (qsizetype s = 0; s < flatSubjects.size(); ++s)
            compare(flatSubjects[s], treeSubjects[s]);
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("package %1").arg(p)));
    }
}

QTEST_APPLESS_MAIN(TestScoring)
#include "tst_scoring.moc"
