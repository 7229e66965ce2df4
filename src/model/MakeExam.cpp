#include "MakeExam.h"

#include "ClusterStore.h"
#include "TreeWalk.h"

#include <QSet>
#include <algorithm>
#include <vector>

namespace {

bool startsWithMedia(const Question& question)
{
    const auto& pages = question.body()->pages;
    if (pages.isEmpty() || pages.first()->items.isEmpty())
        return false;
    const auto* media = dynamic_cast<const MediaItem*>(pages.first()->items.first());
    return media && !media->content().isEmpty();
}

// Whether the slot would end with the candidate's key: the setter refuses a
// key that does not suit the grid, and the slot would keep its old one.
bool keyAccepted(const Question& candidate)
{
    Question trial(false);
    trial.copyIdentifierParams(candidate);
    DefaultQuestionParams params;
    trial.getQuestionParams(params);
    trial.setQuestionParams(params);
    trial.setAnswer(candidate.trueAnswer());
    return trial.answer() == candidate.trueAnswer();
}

void takeCandidate(Question& slot, const Question& candidate, const Question& data)
{
    slot.copyIdentifierParams(candidate);
    // Reset first, so that the key set below never meets the old one.
    DefaultQuestionParams params;
    slot.getQuestionParams(params);
    slot.setQuestionParams(params);
    slot.setAnswer(candidate.trueAnswer());
    slot.copyDataFrom(data);
}

} // namespace

int fillSlotsFromBase(ExamProject& project, const QuestionBase& base, ClusterStore& fileSystem,
                      const RandomIndex& randomIndex)
{
    QList<Question*> targets;
    project.buildCheckedQuestions(targets, false, false);
    QList<Question*> checked;
    base.buildCheckedQuestions(checked, true, true);
    std::vector<const Question*> pool(checked.begin(), checked.end());
    QSet<QUuid> projectGuids;
    forEachQuestion(project,
                    [&](const Question& question) { projectGuids.insert(question.guid()); });

    int filled = 0;
    for (Question* slot : targets) {
        const QString key = slot->getKeyIdentifier();
        std::vector<const Question*> untried = pool;
        while (!untried.empty()) {
            const size_t at = slot->moveable() ? size_t(randomIndex(int(untried.size()))) : 0;
            const Question* candidate = untried[at];
            untried.erase(untried.begin() + qsizetype(at));
            if (projectGuids.contains(candidate->guid())) {
                std::erase(pool, candidate);
                continue;
            }
            if (candidate->getKeyIdentifier() != key || !keyAccepted(*candidate))
                continue;
            Question data(false);
            data.setClusterIndex(candidate->clusterIndex());
            data.dataLoadFromBase(fileSystem);
            if (!startsWithMedia(data))
                continue;
            takeCandidate(*slot, *candidate, data);
            projectGuids.insert(candidate->guid());
            std::erase(pool, candidate);
            project.changed = true;
            ++filled;
            break;
        }
    }
    return filled;
}

void clearCheckedContent(ExamProject& project)
{
    QList<Question*> checked;
    project.buildCheckedQuestions(checked, false, false);
    for (Question* question : checked) {
        question->clearData();
        question->setGuid(QUuid::createUuid());
    }
    project.changed = true;
}
