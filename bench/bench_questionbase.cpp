// Durable writes of a question base, each against a baseline on the same
// disk in the same run, the two sides interleaved:
// - adding a question (its data record and its folder's structure record,
//   one edit of the store) against one 4 KiB record write;
// - one 4 KiB record write against a plain file that gets four 4 KiB writes,
//   each followed by fdatasync (the store's floor: four ordered flushes).

#include "BenchSupport.h"
#include "Errors.h"
#include "ExamTree.h"
#include "QuestionBaseStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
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
    const QByteArray record(RecordSize, 'r');
    const quint32 recordIndex = store->freeClusterIndex();
    store->writeStream(record, recordIndex);
    measureInterleaved(
        state, "questionbase_add_question_vs_4k_write", 1.2,
        [&](qint64) {
            Question* doc = nullptr;
            const double seconds = timeSeconds([&] {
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
        [&](qint64) { return timeSeconds([&] { store->writeStream(record, recordIndex); }); });
}

void BM_RecordWrite(benchmark::State& state)
{
    auto store = openStore("write.tqqbf");
    const QByteArray record(RecordSize, 'w');
    store->writeStream(record, 0);
    QFile plain(folder().filePath(QStringLiteral("plain.bin")));
    check(plain.open(QIODevice::ReadWrite), "the plain file opens");
    measureInterleaved(
        state, "clusterstore_write_4k_vs_4_fdatasync", 1.2,
        [&](qint64) { return timeSeconds([&] { store->writeStream(record, 0); }); },
        [&](qint64) {
            return timeSeconds([&] {
                for (int flush = 0; flush < 4; ++flush) {
                    check(::pwrite(plain.handle(), record.constData(), size_t(record.size()),
                                   off_t(flush) * RecordSize) == record.size(),
                          "the plain file is written");
                    check(::fdatasync(plain.handle()) == 0, "the plain file is flushed");
                }
            });
        });
    check(store->readStream(0) == record, "the record reads back");
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("questionbase_add_question", BM_AddQuestion)
        ->Iterations(Iterations)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("clusterstore_write_4k", BM_RecordWrite)
        ->Iterations(Iterations)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printInterleavedRatios();
    return 0;
}
