// Durable writes of a question base, each against a baseline on the same
// disk in the same run, the two sides interleaved:
// - adding a question (its data record and its folder's structure record,
//   one edit of the store) against one 4 KiB record write;
// - adding a question to a folder of 1,000 in a base of 100,000 questions
//   against the same in a base of 1,000 (an edit costs what it changes, not
//   what the base holds);
// - one 4 KiB record write against a plain file that gets four 4 KiB writes,
//   each followed by fdatasync (four ordered flushes), and against the same
//   changes of its two files replayed on plain copies of them (the store's
//   floor: the record, the map and the marks in four flushes);
// - filling 500 exam slots from a base of 20,000 questions against loading
//   the data records of the 500 questions used;
// - a header keystroke of a question holding 20 MB of pictures (the whole
//   data record serialised and written to the store) against writing the
//   same record bytes to a plain file with one fdatasync, 1,000 pairs.

#include "BenchSupport.h"
#include "Errors.h"
#include "ExamTree.h"
#include "LockedFile.h"
#include "MakeExam.h"
#include "QuestionBaseStore.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr qsizetype RecordSize = 4 << 10;
constexpr int Iterations = 1000;
// A folder that already holds this many questions.
constexpr int QuestionsInFolder = 20;

QTemporaryDir& folder()
{
    static QTemporaryDir folder;
    return folder;
}

std::unique_ptr<QuestionBaseStore> openStore(const char* name)
{
    return std::make_unique<QuestionBaseStore>(
        folder().filePath(QString::fromLatin1(name)), QString(), QString(),
        QuestionBaseLayout::DefaultClusterSize, QuestionBaseLayout::DefaultStructureMaxMemory);
}

void check(bool holds, const char* what)
{
    if (!holds)
        throw Exception(QString::fromLatin1(what));
}

// Two 4 KiB records that differ in every byte, taken in turn: the store
// writes nothing for a record that has not changed, so a durable write is
// only measured when each pair writes other bytes than the one before.
const QByteArray& recordOfPair(qint64 pair)
{
    static const QByteArray records[2] = {QByteArray(RecordSize, 'a'), QByteArray(RecordSize, 'b')};
    return records[pair % 2];
}

// The question is taken out again after each addition (outside the timing),
// so that every addition finds the same folder.
void BM_AddQuestion(benchmark::State& state)
{
    auto store = openStore("add.tqqbf");
    QuestionBase base(store->fileName(), nullptr);
    base.structureSaveToBase(*store);
    ExamContainer* subjects = base.addNew<ExamContainer>();
    subjects->setClusterIndex(store->freeClusterIndex());
    base.storeNewChild(*subjects, *store);
    for (int i = 0; i < QuestionsInFolder; ++i) {
        Question* doc = subjects->addNew<Question>();
        doc->setClusterIndex(store->freeClusterIndex());
        subjects->storeNewChild(*doc, *store);
    }
    const quint32 recordIndex = store->freeClusterIndex();
    store->writeStream(recordOfPair(1), recordIndex);
    pairedRatios().runTimed(
        state, "questionbase_add_question_vs_4k_write", 1.2,
        [&](qint64) {
            Question* doc = nullptr;
            const double seconds = secondsOf([&] {
                doc = subjects->addNew<Question>();
                doc->setClusterIndex(store->freeClusterIndex());
                subjects->storeNewChild(*doc, *store);
            });
            check(store->getMemoryInCluster(doc->clusterIndex()) > 0, "the question is stored");
            doc->removeStoredRecords(*store);
            subjects->nodes.remove(subjects->nodes.count() - 1);
            subjects->structureSaveToBase(*store);
            return seconds;
        },
        [&](qint64 pair) {
            return secondsOf([&] { store->writeStream(recordOfPair(pair), recordIndex); });
        });
}

constexpr int FolderQuestions = 1000;
constexpr int LargeBaseQuestions = 100000;
constexpr int AddPairs = 300;

// A base of folders of 1,000 questions each, written in one edit; the
// first folder is the one questions are added to, so that its records lie
// before almost all of a large base's map.
struct FolderBase
{
    std::unique_ptr<QuestionBaseStore> store;
    std::unique_ptr<QuestionBase> base;
    ExamContainer* folder = nullptr;
};

FolderBase makeFolderBase(const char* name, int questions)
{
    FolderBase made;
    made.store = openStore(name);
    QuestionBaseStore& store = *made.store;
    made.base = std::make_unique<QuestionBase>(store.fileName(), nullptr);
    QuestionBase& base = *made.base;
    ClusterStore::Edit edit(store);
    base.structureSaveToBase(store);
    QByteArray record;
    for (int written = 0; written < questions; written += FolderQuestions) {
        ExamContainer* folder = base.addNew<ExamContainer>();
        for (int i = 0; i < FolderQuestions; ++i) {
            Question* doc = folder->addNew<Question>();
            doc->setName(QString::number(i + 1));
            // Past the map: a new cluster at the end, with no search.
            doc->setClusterIndex(store.countOfClusters());
            doc->dataWriteToStream(record);
            store.writeStream(record, doc->clusterIndex());
        }
        folder->setClusterIndex(store.countOfClusters());
        folder->structureSaveToBase(store);
    }
    base.structureSaveToBase(store);
    edit.commit();
    made.folder = base.nodes.first()->asContainer();
    return made;
}

// Adds a question to the base's first folder, as the question-base window
// does, and returns the seconds it took; the question is taken out again
// afterwards, so that every addition finds the same folder.
double addQuestionSeconds(FolderBase& made)
{
    QuestionBaseStore& store = *made.store;
    ExamContainer& folder = *made.folder;
    Question* doc = nullptr;
    const double seconds = secondsOf([&] {
        doc = folder.addNew<Question>();
        doc->setClusterIndex(store.freeClusterIndex());
        folder.storeNewChild(*doc, store);
    });
    check(store.getMemoryInCluster(doc->clusterIndex()) > 0, "the question is stored");
    ClusterStore::Edit edit(store);
    doc->removeStoredRecords(store);
    folder.nodes.remove(folder.nodes.count() - 1);
    folder.structureSaveToBase(store);
    store.clearGarbageTail();
    edit.commit();
    return seconds;
}

void BM_AddInLargeBase(benchmark::State& state)
{
    FolderBase large = makeFolderBase("large.tqqbf", LargeBaseQuestions);
    FolderBase small = makeFolderBase("small.tqqbf", FolderQuestions);
    check(large.store->countOfClusters() > 50 * small.store->countOfClusters(),
          "the large base holds the questions");
    pairedRatios().runTimed(
        state, "questionbase_add_in_100k_vs_1k", 1.3,
        [&](qint64) { return addQuestionSeconds(large); },
        [&](qint64) { return addQuestionSeconds(small); });
    for (FolderBase* made : {&large, &small}) {
        QuestionBase reloaded(made->store->fileName(), nullptr);
        reloaded.structureLoadFromBaseRecursive(*made->store);
        check(reloaded.nodes.first()->asContainer()->nodes.count() == FolderQuestions,
              "the folder holds its questions again");
    }
}

// Four 4 KiB writes to a plain file, each followed by fdatasync.
double fourFlushedWritesSeconds(QFile& plain, const QByteArray& record)
{
    return secondsOf([&] {
        for (int flush = 0; flush < 4; ++flush) {
            check(::pwrite(plain.handle(), record.constData(), size_t(record.size()),
                           off_t(flush) * RecordSize) == record.size(),
                  "the plain file is written");
            check(::fdatasync(plain.handle()) == 0, "the plain file is flushed");
        }
    });
}

void BM_RecordWrite(benchmark::State& state)
{
    auto store = openStore("write.tqqbf");
    store->writeStream(recordOfPair(1), 0);
    QFile plain(folder().filePath(QStringLiteral("plain.bin")));
    check(plain.open(QIODevice::ReadWrite), "the plain file opens");
    // Target: the floor of the store's layout (its own changes replayed, see
    // ReplayedWrites), measured at 1.11-1.15 of this baseline, times what the
    // store may add to them (the target of the ratio to its replayed changes).
    pairedRatios().runTimed(
        state, "clusterstore_write_4k_vs_4_fdatasync", 1.3,
        [&](qint64 pair) { return secondsOf([&] { store->writeStream(recordOfPair(pair), 0); }); },
        [&](qint64 pair) { return fourFlushedWritesSeconds(plain, recordOfPair(pair)); });
    check(store->readStream(0) == recordOfPair(state.iterations() - 1), "the record reads back");
}

// The changes that one record write makes to a store's two files, replayed
// on plain copies of them: the same bytes at the same places and the same
// flushes, without the store. What a write of the store costs beyond them
// is the store's own; what they cost beyond four flushed 4 KiB writes is
// the floor of its layout (the map beside the record, the copy's marks).
class ReplayedWrites
{
public:
    ReplayedWrites(QuestionBaseStore& store, const char* name)
    {
        const QString files[2] = {store.fileName(),
                                  QuestionBaseStore::copyFileNameOf(store.fileName())};
        for (int pair = 0; pair < 2; ++pair) {
            LockedFile::recordChanges(&m_changes[pair]);
            store.writeStream(recordOfPair(pair), 0);
            LockedFile::recordChanges(nullptr);
        }
        for (const QString& file : files) {
            const QString plain =
                folder().filePath(QString::fromLatin1(name) + QFileInfo(file).fileName());
            check(QFile::copy(file, plain), "the store's file is copied");
            auto replica = std::make_unique<QFile>(plain);
            check(replica->open(QIODevice::ReadWrite), "the copied file opens");
            check(::fsync(replica->handle()) == 0, "the copied file is on the disk");
            m_replicas.emplace(file, std::move(replica));
        }
    }

    void replay(qint64 pair)
    {
        for (const LockedFile::Change& change : m_changes[pair % 2]) {
            const int handle = m_replicas.at(change.path)->handle();
            switch (change.kind) {
            case LockedFile::Change::Write:
                check(::pwrite(handle, change.bytes.constData(), size_t(change.bytes.size()),
                               off_t(change.position)) == change.bytes.size(),
                      "the copied file is written");
                break;
            case LockedFile::Change::Resize:
                check(::ftruncate(handle, off_t(change.position)) == 0,
                      "the copied file is resized");
                break;
            case LockedFile::Change::Flush:
                check(::fdatasync(handle) == 0, "the copied file is flushed");
                break;
            }
        }
    }

private:
    std::vector<LockedFile::Change> m_changes[2];
    std::map<QString, std::unique_ptr<QFile>> m_replicas;
};

void BM_RecordWriteVsItsChanges(benchmark::State& state)
{
    auto store = openStore("replayed.tqqbf");
    store->writeStream(recordOfPair(1), 0);
    ReplayedWrites replayed(*store, "replayed-");
    pairedRatios().runTimed(
        state, "clusterstore_write_4k_vs_replaying_its_changes", 1.15,
        [&](qint64 pair) { return secondsOf([&] { store->writeStream(recordOfPair(pair), 0); }); },
        [&](qint64 pair) { return secondsOf([&] { replayed.replay(pair); }); });
}

void BM_ReplayedChangesFloor(benchmark::State& state)
{
    auto store = openStore("floor.tqqbf");
    store->writeStream(recordOfPair(1), 0);
    ReplayedWrites replayed(*store, "floor-");
    QFile plain(folder().filePath(QStringLiteral("floor-plain.bin")));
    check(plain.open(QIODevice::ReadWrite), "the plain file opens");
    pairedRatios().runTimed(
        state, "floor_replayed_4k_write_vs_4_fdatasync", 0,
        [&](qint64 pair) { return secondsOf([&] { replayed.replay(pair); }); },
        [&](qint64 pair) { return fourFlushedWritesSeconds(plain, recordOfPair(pair)); });
}

constexpr int BaseQuestions = 20000;
constexpr int QuestionsPerFolder = 1000;
constexpr int Slots = 500;

DefaultQuestionParams slotParams()
{
    DefaultQuestionParams params;
    params.questionType = QuestionType::Choice;
    params.answerType = AnswerType::Alphabet;
    params.descriptionForm = DescriptionForm::Vertical;
    return params;
}

// A base of ready questions of one key, each with a small picture, written
// in one edit of the store.
std::unique_ptr<QuestionBase> makeBase(QuestionBaseStore& store)
{
    auto base = std::make_unique<QuestionBase>(store.fileName(), nullptr);
    ClusterStore::Edit edit(store);
    base->structureSaveToBase(store);
    ExamContainer* folder = nullptr;
    for (int i = 0; i < BaseQuestions; ++i) {
        if (i % QuestionsPerFolder == 0) {
            folder = base->addNew<ExamContainer>();
            folder->setClusterIndex(store.freeClusterIndex());
            base->storeNewChild(*folder, store);
        }
        Question* question = folder->addNew<Question>();
        question->setQuestionParams(slotParams());
        QString key = question->answer();
        key[0] = u'A';
        question->setAnswer(key);
        question->setReady(true);
        question->setChecked(true);
        question->body()
            ->pages.add(std::make_unique<Page>())
            ->items.add(std::make_unique<ImageItem>())
            ->setContent(QByteArray(700, char(i)));
        question->setClusterIndex(store.freeClusterIndex());
        question->dataSaveToBase(store);
        question->clearData();
    }
    for (const auto& node : base->nodes)
        node->asContainer()->structureSaveToBase(store);
    edit.commit();
    return base;
}

std::unique_ptr<ExamProject> makeProject()
{
    auto project = std::make_unique<ExamProject>(true);
    ExamContainer* subject = project->addNew<ExamContainer>();
    for (int i = 0; i < Slots; ++i) {
        Question* slot = subject->addNew<Question>();
        slot->setQuestionParams(slotParams());
        slot->setChecked(true);
    }
    return project;
}

void BM_FillSlots(benchmark::State& state)
{
    auto store = openStore("make.tqqbf");
    const auto base = makeBase(*store);
    QHash<QUuid, quint32> clusterOfGuid;
    QList<Question*> candidates;
    base->buildCheckedQuestions(candidates, true, true);
    for (const Question* candidate : candidates)
        clusterOfGuid.insert(candidate->guid(), candidate->clusterIndex());
    std::mt19937 random(148);
    const RandomIndex randomIndex = [&random](int bound) {
        return int(std::uniform_int_distribution<int>(0, bound - 1)(random));
    };
    QList<quint32> used;
    pairedRatios().runTimed(
        state, "makeexam_fill_500_of_20000_vs_loading_500", 2.0,
        [&](qint64) {
            const auto project = makeProject();
            int filled = 0;
            const double seconds = secondsOf(
                [&] { filled = fillSlotsFromBase(*project, *base, *store, randomIndex); });
            check(filled == Slots, "every slot is filled");
            used.clear();
            QList<Question*> filledSlots;
            project->buildCheckedQuestions(filledSlots, false, false);
            for (const Question* slot : filledSlots)
                used << clusterOfGuid.value(slot->guid());
            return seconds;
        },
        [&](qint64) {
            return secondsOf([&] {
                for (quint32 cluster : used) {
                    Question data(false);
                    data.setClusterIndex(cluster);
                    data.dataLoadFromBase(*store);
                    benchmark::DoNotOptimize(data.body()->pages.count());
                }
            });
        });
}

constexpr int PictureCount = 5;
constexpr qsizetype PictureSize = qsizetype(4) << 20;
constexpr int HeaderEdits = 1000;

void BM_HeaderEdit(benchmark::State& state)
{
    auto store = openStore("header.tqqbf");
    QuestionBase base(store->fileName(), nullptr);
    base.structureSaveToBase(*store);
    Question* question = base.addNew<Question>();
    std::mt19937 random(39);
    for (int i = 0; i < PictureCount; ++i) {
        QByteArray picture(PictureSize, Qt::Uninitialized);
        for (char& byte : picture)
            byte = char(random());
        question->body()
            ->pages.add(std::make_unique<Page>())
            ->items.add(std::make_unique<ImageItem>())
            ->setContent(picture);
    }
    question->setClusterIndex(store->freeClusterIndex());
    base.storeNewChild(*question, *store);
    TextItem& header = *question->header()->textItem();
    QString text = QStringLiteral("Read the passage and answer: ");
    QByteArray record;
    QByteArray spare;
    QFile plain(folder().filePath(QStringLiteral("record.bin")));
    check(plain.open(QIODevice::ReadWrite), "the plain file opens");
    pairedRatios().run(
        state, "questionbase_header_edit_20mb_vs_plain_write", 1.5,
        [&] {
            // One keystroke, as the header editor keeps it.
            text += QChar(char16_t(u'a' + text.size() % 26));
            header.setText(text);
            // Two buffers in turn, as the question-base card keeps them.
            std::swap(record, spare);
            question->dataWriteToStream(record);
            store->writeStream(record, question->clusterIndex());
        },
        [&] {
            check(::pwrite(plain.handle(), record.constData(), size_t(record.size()), 0) ==
                      record.size(),
                  "the plain file is written");
            check(::fdatasync(plain.handle()) == 0, "the plain file is flushed");
        });
    Question stored(false);
    stored.setClusterIndex(question->clusterIndex());
    stored.dataLoadFromBase(*store);
    check(stored.header()->textItem()->text() == text, "the last keystroke reads back");
    QByteArray storedRecord;
    stored.dataWriteToStream(storedRecord);
    check(storedRecord == record, "the record reads back whole");
}

} // namespace

int main(int argc, char** argv)
{
    initializeBenchmarks(argc, argv);
    benchmark::RegisterBenchmark("questionbase_add_question", BM_AddQuestion)
        ->Iterations(Iterations)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("questionbase_add_in_large_base", BM_AddInLargeBase)
        ->Iterations(AddPairs)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("clusterstore_write_4k", BM_RecordWrite)
        ->Iterations(Iterations)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("clusterstore_write_4k_vs_its_changes", BM_RecordWriteVsItsChanges)
        ->Iterations(Iterations)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("clusterstore_replayed_changes_floor", BM_ReplayedChangesFloor)
        ->Iterations(Iterations)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("makeexam_fill_slots", BM_FillSlots)
        ->Iterations(30)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("questionbase_header_edit", BM_HeaderEdit)
        ->Iterations(HeaderEdits)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pairedRatios().print();
    return 0;
}
