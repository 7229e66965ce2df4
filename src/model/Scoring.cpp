#include "AnswerGrid.h"
#include "ExamTree.h"

#include <cmath>

// Judging and scoring one question, and the results a container reports for
// its whole subtree.

namespace {

bool allInAlphabet(const QString& grid, QLatin1StringView alphabet)
{
    return std::all_of(grid.cbegin(), grid.cend(),
                       [alphabet](QChar c) { return alphabet.contains(c); });
}

QLatin1StringView alphabetOf(TAnswerType answerType)
{
    return answerType == atDigit ? AnswerGrid::DigitSymbols : AnswerGrid::LetterSymbols;
}

// Matching grids read as "1-A, 2-B, 3-": every block under its number.
// Other grids are shown with their blanks removed.
QString compactText(const QString& grid, TQuestionType questionType, int variants)
{
    QString text;
    text.reserve(grid.size() * 2);
    const bool numbered = questionType == qtMatching && variants > 0;
    for (qsizetype i = 0; i < grid.size(); ++i) {
        if (numbered && i % variants == 0) {
            if (i > 0)
                text += QLatin1String(", ");
            text += QString::number(i / variants + 1) + QLatin1Char('-');
        }
        if (grid[i] != AnswerGrid::Blank)
            text += grid[i];
    }
    return text;
}

// Exact, case-sensitive comparison of two short grids, inlined: judging runs
// for every question of every participant.
bool sameText(const QString& a, const QString& b)
{
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin());
}

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

// --- TExamDocument ---------------------------------------------------------

void TExamDocument::SetAnswer(const QString& S)
{
    // The grid size only changes through a reset of the key, so a value of
    // another length is refused like any other invalid key.
    if (S == fTrueAnswer || S.size() != fTrueAnswer.size())
        return;
    if (fQuestionType != qtNone && fAnswerType != atNone) {
        // Every character of the value is checked, so a stored key whose
        // length differs from the grid is judged on what it holds.
        if (!allInAlphabet(S, alphabetOf(fAnswerType)))
            return;
        if (fQuestionType == qtChoice && S.count(AnswerGrid::Blank) < int(fNumberOfVariants) - 1)
            return;
    }
    fTrueAnswer = S;
    // A new key makes any answer held against the old one meaningless.
    fExaminerAnswer = QString(S.size(), AnswerGrid::Blank);
}

QChar TExamDocument::QResult() const
{
    return Judge(AnswerGrid::IsTrimmedEmpty(fTrueAnswer));
}

// An answer equal to the key is blank exactly when the key is, so a right
// answer needs no trimming test of its own.
QChar TExamDocument::Judge(bool keyIsBlank) const
{
    if (!fReady)
        return AnswerGrid::Blank;
    if (sameText(fTrueAnswer, fExaminerAnswer))
        return keyIsBlank ? AnswerGrid::Blank : QLatin1Char('+');
    return AnswerGrid::IsTrimmedEmpty(fExaminerAnswer) ? AnswerGrid::Blank : QLatin1Char('-');
}

double TExamDocument::MaxScore() const
{
    return Scorable() ? finiteOrZero(fNumerator / fDenominator) : 0.0;
}

double TExamDocument::Score() const
{
    TResultTally unused;
    double score = 0;
    AddToTally(unused, score);
    return score;
}

QChar TExamDocument::AddToTally(TResultTally& tally, double& score) const
{
    const bool keyIsBlank = AnswerGrid::IsTrimmedEmpty(fTrueAnswer);
    const QChar result = Judge(keyIsBlank);
    ++tally.DocumentCount;
    if (!keyIsBlank)
        ++tally.AnsweredCount;
    const bool scorable = Scorable();
    const double maxScore = scorable ? finiteOrZero(fNumerator / fDenominator) : 0.0;
    tally.MaxScore += maxScore;
    if (result == QLatin1Char('+')) {
        ++tally.CorrectCount;
        score += maxScore;
    } else if (result == QLatin1Char('-')) {
        ++tally.InCorrectCount;
        if (fWrongRightLead && scorable)
            score += finiteOrZero(-fNumerator / (fDenominator * fWrongRightLeadCoef));
    } else {
        ++tally.UnansweredCount;
    }
    return result;
}

QString TExamDocument::CompactTrueAnswer() const
{
    return compactText(fTrueAnswer, fQuestionType, fNumberOfVariants);
}

QString TExamDocument::CompactExaminerAnswer() const
{
    return compactText(fExaminerAnswer, fQuestionType, fNumberOfVariants);
}

// --- TExamContainer --------------------------------------------------------

TResultTally TExamContainer::Tally(QList<TResultTally>* childTallies) const
{
    TResultTally tally;
    // One character per question: the direct questions' are written in
    // place, a child's come in whole.
    QString& results = tally.QResultStr;
    results.resize(Nodes.Count());
    QChar* out = results.data();
    qsizetype used = 0;
    qsizetype nodesLeft = Nodes.Count();
    if (childTallies)
        childTallies->reserve(childTallies->size() + nodesLeft);
    double score = 0;
    for (const auto& node : Nodes) {
        --nodesLeft;
        if (const TExamDocument* document = node->AsDocument()) {
            out[used++] = document->AddToTally(tally, score);
        } else if (const TExamContainer* container = node->AsContainer()) {
            TResultTally child = container->Tally();
            tally.PredmetCount += 1 + child.PredmetCount;
            tally.DocumentCount += child.DocumentCount;
            tally.CorrectCount += child.CorrectCount;
            tally.InCorrectCount += child.InCorrectCount;
            tally.UnansweredCount += child.UnansweredCount;
            tally.AnsweredCount += child.AnsweredCount;
            tally.MaxScore += child.MaxScore;
            score += child.Score;
            results.resize(used);
            results += child.QResultStr;
            used = results.size();
            results.resize(used + nodesLeft);
            out = results.data();
            if (childTallies)
                childTallies->append(std::move(child));
        }
    }
    results.resize(used);
    // Every container level floors its own sum, so a subject whose wrong
    // answers outweigh the right ones takes nothing from the others.
    tally.Score = score < 0 ? 0.0 : score;
    return tally;
}
