#include "AnswerGrid.h"
#include "ExamTree.h"
#include "ScoringKey.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Judging and scoring one question, and the results a container reports for
// its whole subtree.

namespace {

bool allInAlphabet(const QString& grid, QLatin1StringView alphabet)
{
    return std::all_of(grid.cbegin(), grid.cend(),
                       [alphabet](QChar c) { return alphabet.contains(c); });
}

QLatin1StringView alphabetOf(AnswerType answerType)
{
    return answerType == AnswerType::Digit ? AnswerGrid::DigitSymbols : AnswerGrid::LetterSymbols;
}

// Matching grids read as "1-A, 2-B, 3-": every block under its number.
// Other grids are shown with their blanks removed.
void compactText(const QString& grid, QuestionType questionType, int variants, QString& text)
{
    const bool numbered = questionType == QuestionType::Matching && variants > 0;
    if (!numbered) {
        // Written in place: a text reused from question to question keeps
        // its room, and an export reads thousands of them.
        text.resize(grid.size() - std::count(grid.cbegin(), grid.cend(), AnswerGrid::Blank));
        std::copy_if(grid.cbegin(), grid.cend(), text.begin(),
                     [](QChar c) { return c != AnswerGrid::Blank; });
        return;
    }
    text.truncate(0);
    text.reserve(grid.size() * 2);
    for (qsizetype i = 0; i < grid.size(); ++i) {
        if (i % variants == 0) {
            if (i > 0)
                text += QLatin1String(", ");
            text += QString::number(i / variants + 1) + QLatin1Char('-');
        }
        if (grid[i] != AnswerGrid::Blank)
            text += grid[i];
    }
}

// Exact, case-sensitive comparison of two short grids, inlined: judging runs
// for every question of every participant.
bool sameText(const QString& a, const QString& b)
{
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin());
}

// The qResult of an answer: '+' right, '-' wrong, a blank when the question
// is not ready to be judged or nothing was answered. An answer equal to the
// key is blank exactly when the key is, so a right answer needs no trimming
// test of its own.
QChar judgeAnswer(bool ready, const QString& key, bool keyIsBlank, const QString& answer)
{
    if (!ready)
        return AnswerGrid::Blank;
    if (sameText(key, answer))
        return keyIsBlank ? AnswerGrid::Blank : QLatin1Char('+');
    return AnswerGrid::isTrimmedEmpty(answer) ? AnswerGrid::Blank : QLatin1Char('-');
}

// Counts one judged question into a container's tally and its running score.
void addJudged(ResultTally& tally, double& score, QChar result, bool keyIsBlank, double maxScore,
               double wrongAnswerScore)
{
    ++tally.questionCount;
    if (!keyIsBlank)
        ++tally.answeredCount;
    tally.maxScore += maxScore;
    if (result == QLatin1Char('+')) {
        ++tally.correctCount;
        score += maxScore;
    } else if (result == QLatin1Char('-')) {
        ++tally.inCorrectCount;
        score += wrongAnswerScore;
    } else {
        ++tally.unansweredCount;
    }
}

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

// A sum of finite values (each question's value, each child's totals) is
// finite or, when a damaged file's values overflow it, infinite, never NaN:
// an infinite sum stays where it is whatever finite value follows. Capping
// once per container thus keeps every total finite without a test per
// question.
double capped(double sum)
{
    return std::clamp(sum, std::numeric_limits<double>::lowest(),
                      std::numeric_limits<double>::max());
}

void addChild(ResultTally& tally, double& score, const ResultTally& child)
{
    tally.subjectCount += 1 + child.subjectCount;
    tally.questionCount += child.questionCount;
    tally.correctCount += child.correctCount;
    tally.inCorrectCount += child.inCorrectCount;
    tally.unansweredCount += child.unansweredCount;
    tally.answeredCount += child.answeredCount;
    tally.maxScore += child.maxScore;
    score += child.score;
}

void finish(ResultTally& tally, double score)
{
    tally.maxScore = capped(tally.maxScore);
    // Every container level floors its own sum, so a subject whose wrong
    // answers outweigh the right ones takes nothing from the others.
    tally.score = std::max(capped(score), 0.0);
}

} // namespace

// --- Question --------------------------------------------------------------

void Question::setAnswer(const QString& s)
{
    // The grid size only changes through a reset of the key, so a value of
    // another length is refused like any other invalid key.
    if (s == m_trueAnswer || s.size() != m_trueAnswer.size())
        return;
    if (m_questionType != QuestionType::None && m_answerType != AnswerType::None) {
        // Every character of the value is checked, so a stored key whose
        // length differs from the grid is judged on what it holds.
        if (!allInAlphabet(s, alphabetOf(m_answerType)))
            return;
        if (m_questionType == QuestionType::Choice &&
            s.count(AnswerGrid::Blank) < int(m_numberOfVariants) - 1)
            return;
    }
    m_trueAnswer = s;
    // A new key makes any answer held against the old one meaningless.
    m_examinerAnswer = QString(s.size(), AnswerGrid::Blank);
}

QChar Question::qResult() const
{
    return judge(AnswerGrid::isTrimmedEmpty(m_trueAnswer));
}

QChar Question::judge(bool keyIsBlank) const
{
    return judgeAnswer(m_ready, m_trueAnswer, keyIsBlank, m_examinerAnswer);
}

double Question::maxScore() const
{
    return scorable() ? finiteOrZero(m_numerator / m_denominator) : 0.0;
}

// Adding 0 when wrong answers cost nothing leaves every sum as it was.
double Question::wrongAnswerScore() const
{
    return m_wrongRightLead && scorable()
               ? finiteOrZero(-m_numerator / (m_denominator * m_wrongRightLeadCoef))
               : 0.0;
}

double Question::score() const
{
    ResultTally unused;
    double score = 0;
    addToTally(unused, score);
    return score;
}

QChar Question::addToTally(ResultTally& tally, double& score) const
{
    const bool keyIsBlank = AnswerGrid::isTrimmedEmpty(m_trueAnswer);
    const QChar result = judge(keyIsBlank);
    addJudged(tally, score, result, keyIsBlank, maxScore(), wrongAnswerScore());
    return result;
}

QString Question::compactTrueAnswer() const
{
    QString text;
    compactTrueAnswer(text);
    return text;
}

QString Question::compactExaminerAnswer() const
{
    QString text;
    compactExaminerAnswer(text);
    return text;
}

void Question::compactTrueAnswer(QString& text) const
{
    compactText(m_trueAnswer, m_questionType, m_numberOfVariants, text);
}

void Question::compactExaminerAnswer(QString& text) const
{
    compactText(m_examinerAnswer, m_questionType, m_numberOfVariants, text);
}

// --- ExamContainer ---------------------------------------------------------

ResultTally ExamContainer::tally(QList<ResultTally>* childTallies) const
{
    ResultTally tally;
    // One character per question: the direct questions' are written in
    // place, a child's come in whole.
    QString& results = tally.qResultStr;
    results.resize(nodes.count());
    QChar* out = results.data();
    qsizetype used = 0;
    qsizetype nodesLeft = nodes.count();
    if (childTallies)
        childTallies->reserve(childTallies->size() + nodesLeft);
    double score = 0;
    for (const auto& node : nodes) {
        --nodesLeft;
        if (const Question* document = node->asQuestion()) {
            out[used++] = document->addToTally(tally, score);
        } else if (const ExamContainer* container = node->asContainer()) {
            ResultTally child = container->tally();
            addChild(tally, score, child);
            results.resize(used);
            results += child.qResultStr;
            used = results.size();
            results.resize(used + nodesLeft);
            out = results.data();
            if (childTallies)
                childTallies->append(std::move(child));
        }
    }
    results.resize(used);
    finish(tally, score);
    return tally;
}

// --- ScoringKey ------------------------------------------------------------

ScoringKey::ScoringKey(ExamProject& project) : m_installer(project)
{
    qsizetype nextQuestion = 0;
    addContainer(project, nextQuestion);
}

size_t ScoringKey::addContainer(const ExamContainer& container, qsizetype& nextQuestion)
{
    const size_t index = m_containers.size();
    m_containers.emplace_back();
    // The same depth-first order as the installer's numbers.
    for (const auto& node : container.nodes) {
        if (const Question* question = node->asQuestion()) {
            const bool keyIsBlank = AnswerGrid::isTrimmedEmpty(question->trueAnswer());
            m_questions.push_back({question->trueAnswer(), keyIsBlank, question->ready(),
                                   question->maxScore(), question->wrongAnswerScore()});
            m_containers[index].items.push_back(nextQuestion++);
        } else if (const ExamContainer* child = node->asContainer()) {
            const size_t childIndex = addContainer(*child, nextQuestion);
            m_containers[index].items.push_back(-qsizetype(childIndex) - 1);
        }
    }
    return index;
}

ResultTally ScoringKey::score(const CompactAnswers& answers, QList<ResultTally>* subjects,
                              Scratch& scratch) const
{
    scratch.answers.resize(m_questions.size());
    m_installer.distribute(answers, scratch.marks,
                           [&scratch](size_t question, const QString& answer) {
                               scratch.answers[question] = &answer;
                           });
    return tallyOf(0, scratch, subjects);
}

ResultTally ScoringKey::tallyOf(size_t container, const Scratch& scratch,
                                QList<ResultTally>* children) const
{
    ResultTally tally;
    double score = 0;
    for (const qsizetype item : m_containers[container].items) {
        if (item >= 0) {
            const KeyedQuestion& question = m_questions[size_t(item)];
            const QChar result = judgeAnswer(question.ready, question.key, question.keyIsBlank,
                                             *scratch.answers[size_t(item)]);
            addJudged(tally, score, result, question.keyIsBlank, question.maxScore,
                      question.wrongAnswerScore);
        } else {
            ResultTally child = tallyOf(size_t(-item - 1), scratch, nullptr);
            addChild(tally, score, child);
            if (children)
                children->append(std::move(child));
        }
    }
    finish(tally, score);
    return tally;
}
