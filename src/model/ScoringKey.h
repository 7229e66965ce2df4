#pragma once

#include "CompactAnswers.h"
#include "ExamTree.h"

#include <QList>
#include <QString>
#include <vector>

// A project's answer key laid out flat for scoring thousands of answer
// packages, built once per report: every question's key, whether its key is
// blank and whether it is ready to be judged, what a right and a wrong
// answer score, and the containers as lists of questions and child
// containers. Scoring a package through it gives exactly the tallies that
// installing the package into the project and tallying the tree gives (the
// results string left empty), without touching the tree. It serves while
// the project's questions, their keys and parameters stay as they were.
// Scoring leaves the key as it was: threads share one key, each scoring
// with a scratch of its own.
class ScoringKey
{
public:
    // What scoring a package needs for itself, kept from one package to the
    // next.
    class Scratch
    {
    public:
        // The answers of the package scored last, for its questions.
        PackedAnswers packedAnswers() const { return PackedAnswers(answers); }

    private:
        friend class ScoringKey;
        AnswerInstaller::Marks marks;
        std::vector<const QString*> answers; // each question's answer in the package scored
    };

    explicit ScoringKey(ExamProject& project);

    // The project's tally; subjects receives the tallies of its direct child
    // containers in order, as ExamContainer::tally lists them.
    ResultTally score(const CompactAnswers& answers, QList<ResultTally>* subjects,
                      Scratch& scratch) const;

private:
    struct KeyedQuestion
    {
        QString key;
        bool keyIsBlank;
        bool ready;
        double maxScore;
        double wrongAnswerScore;
    };
    struct Container
    {
        // A question's number, or -(a child container's index + 1).
        std::vector<qsizetype> items;
    };

    size_t addContainer(const ExamContainer& container, qsizetype& nextQuestion);
    ResultTally tallyOf(size_t container, const Scratch& scratch,
                        QList<ResultTally>* children) const;

    AnswerInstaller m_installer;
    std::vector<KeyedQuestion> m_questions; // depth first, as the installer numbers them
    std::vector<Container> m_containers;    // [0] is the project
};
