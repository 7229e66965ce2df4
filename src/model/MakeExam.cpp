#include "MakeExam.h"

#include "ClusterStore.h"
#include "TreeWalk.h"

#include <QSet>
#include <algorithm>
#include <unordered_map>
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
bool keyAccepted(Question& trial, const Question& candidate)
{
    trial.copyIdentifierParams(candidate);
    DefaultQuestionParams params;
    trial.getQuestionParams(params);
    trial.setQuestionParams(params);
    trial.setAnswer(candidate.trueAnswer());
    return trial.answer() == candidate.trueAnswer();
}

// The slot takes data's content; data is left with the slot's old one.
void takeCandidate(Question& slot, const Question& candidate, Question& data)
{
    slot.copyIdentifierParams(candidate);
    // Reset first, so that the key set below never meets the old one.
    DefaultQuestionParams params;
    slot.getQuestionParams(params);
    slot.setQuestionParams(params);
    slot.setAnswer(candidate.trueAnswer());
    slot.swapData(data);
}

// The fields of the key identifier (getKeyIdentifier) as one number: equal
// exactly when the texts are, without making a text per candidate.
quint64 packedKey(const Question& question)
{
    return quint64(question.questionType()) | quint64(question.answerType()) << 8 |
           quint64(question.descriptionForm() != DescriptionForm::None) << 16 |
           quint64(question.numberOfVariants()) << 24 | quint64(question.numberOfBlocks()) << 32 |
           quint64(question.moveable()) << 40 | quint64(question.questionDifficult()) << 48;
}

// Draws the positions 0 to count - 1 uniformly, each once, without a copy
// of the candidates: a drawn position is swapped with the last undrawn one
// in a sparse map (a lazy Fisher-Yates shuffle).
class LazyShuffle
{
public:
    explicit LazyShuffle(size_t count) : m_count(count) {}
    size_t draw(const RandomIndex& random)
    {
        const size_t index = size_t(random(int(m_count)));
        const size_t value = valueAt(index);
        m_swapped[index] = valueAt(m_count - 1);
        --m_count;
        return value;
    }

private:
    size_t valueAt(size_t index) const
    {
        const auto found = m_swapped.find(index);
        return found == m_swapped.end() ? index : found->second;
    }

    size_t m_count;
    std::unordered_map<size_t, size_t> m_swapped;
};

} // namespace

int fillSlotsFromBase(ExamProject& project, const QuestionBase& base, ClusterStore& fileSystem,
                      const RandomIndex& randomIndex)
{
    QList<Question*> targets;
    project.buildCheckedQuestions(targets, false, false);
    QList<Question*> checked;
    base.buildCheckedQuestions(checked, true, true);
    // The candidates of each key in list order; a slot only tries its own.
    std::unordered_map<quint64, std::vector<const Question*>> pool;
    for (const Question* question : checked)
        pool[packedKey(*question)].push_back(question);
    QSet<QUuid> projectGuids;
    forEachQuestion(project,
                    [&](const Question& question) { projectGuids.insert(question.guid()); });

    int filled = 0;
    std::vector<size_t> leaving;
    // Reused for every candidate tried.
    Question trial(false);
    Question data(false);
    for (Question* slot : targets) {
        const auto group = pool.find(packedKey(*slot));
        if (group == pool.end())
            continue;
        std::vector<const Question*>& candidates = group->second;
        LazyShuffle shuffle(candidates.size());
        leaving.clear();
        for (size_t tried = 0; tried < candidates.size(); ++tried) {
            const size_t at = slot->moveable() ? shuffle.draw(randomIndex) : tried;
            const Question* candidate = candidates[at];
            if (projectGuids.contains(candidate->guid())) {
                leaving.push_back(at);
                continue;
            }
            if (!keyAccepted(trial, *candidate))
                continue;
            data.setClusterIndex(candidate->clusterIndex());
            data.dataLoadFromBase(fileSystem);
            if (!startsWithMedia(data))
                continue;
            takeCandidate(*slot, *candidate, data);
            projectGuids.insert(candidate->guid());
            leaving.push_back(at);
            project.changed = true;
            ++filled;
            break;
        }
        // Positions stay put while a slot tries them; the used candidate and
        // those already in the project leave afterwards.
        std::sort(leaving.rbegin(), leaving.rend());
        for (size_t at : leaving)
            candidates.erase(candidates.begin() + qsizetype(at));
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
