#include "MakeExam.h"

#include "ClusterStore.h"
#include "TreeWalk.h"

#include <QSet>
#include <bit>
#include <unordered_map>
#include <vector>

namespace {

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

// The positions of a list that are still in it, in list order: the k-th of
// them is found and one is taken out in logarithmic time (a Fenwick tree of
// ones), where erasing from the list itself would move the rest of it for
// every candidate used.
class RemainingPositions
{
public:
    explicit RemainingPositions(size_t count) : m_tree(count + 1, 0), m_count(count)
    {
        for (size_t node = 1; node <= count; ++node) {
            ++m_tree[node];
            if (const size_t up = node + lowestBit(node); up <= count)
                m_tree[up] += m_tree[node];
        }
    }
    size_t count() const { return m_count; }
    // The position of the remaining one that is rank-th (from 0) in order.
    size_t at(size_t rank) const
    {
        size_t position = 0;
        for (size_t step = std::bit_floor(m_tree.size() - 1); step > 0; step >>= 1) {
            const size_t next = position + step;
            if (next < m_tree.size() && m_tree[next] <= rank) {
                position = next;
                rank -= m_tree[next];
            }
        }
        return position;
    }
    void remove(size_t position)
    {
        for (size_t node = position + 1; node < m_tree.size(); node += lowestBit(node))
            --m_tree[node];
        --m_count;
    }

private:
    static size_t lowestBit(size_t value) { return value & (~value + 1); }

    std::vector<size_t> m_tree;
    size_t m_count;
};

// The candidates of one key in list order, and those of them still available.
struct CandidateGroup
{
    std::vector<const Question*> questions;
    RemainingPositions remaining{0};
};

} // namespace

int fillSlotsFromBase(ExamProject& project, const QuestionBase& base, ClusterStore& fileSystem,
                      const RandomIndex& randomIndex)
{
    QList<Question*> targets;
    project.buildCheckedQuestions(targets, false, false);
    // The checked base questions of each key; a slot only tries its own.
    // Whether one is ready is asked only when it is tried: that reads its
    // key text, one more trip to memory for each of many thousand questions.
    // An unready one then leaves the pool, so the first fitting candidate of
    // a fixed slot and the uniform choice among the fitting ones of a
    // moveable slot stay what they are among the ready ones alone.
    std::unordered_map<quint64, CandidateGroup> pool;
    forEachQuestion(base, [&](const Question& question) {
        if (question.checked())
            pool[packedKey(question)].questions.push_back(&question);
    });
    for (auto& [key, group] : pool)
        group.remaining = RemainingPositions(group.questions.size());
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
        CandidateGroup& candidates = group->second;
        const size_t count = candidates.remaining.count();
        LazyShuffle shuffle(count);
        leaving.clear();
        for (size_t tried = 0; tried < count; ++tried) {
            const size_t at =
                candidates.remaining.at(slot->moveable() ? shuffle.draw(randomIndex) : tried);
            const Question* candidate = candidates.questions[at];
            if (!candidate->isReadyForUse(true) || projectGuids.contains(candidate->guid())) {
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
        // Ranks stay put while a slot tries them; the used candidate and
        // those already in the project leave afterwards.
        for (size_t at : leaving)
            candidates.remaining.remove(at);
    }
    return filled;
}

const MediaItem* leadingMediaItem(const Question& question)
{
    const auto& pages = question.body()->pages;
    if (pages.isEmpty() || pages.first()->items.isEmpty())
        return nullptr;
    return dynamic_cast<const MediaItem*>(pages.first()->items.first());
}

bool startsWithMedia(const Question& question)
{
    const MediaItem* media = leadingMediaItem(question);
    return media && !media->content().isEmpty();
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
