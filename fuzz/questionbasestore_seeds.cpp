// Writes the starting inputs of fuzz_questionbasestore into the folder
// given: question bases made by the store itself, small enough for the
// fuzzer's input cap, each behind the byte that says how its twin copy is
// found. Without them the fuzzer would have to guess a whole header and a
// map that fit together before any of the store's checks run.
#include "CopyFound.h"
#include "Errors.h"
#include "QuestionBaseStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

// Small clusters and map area: a base with a few chains stays under 16 KiB.
constexpr quint32 ClusterSize = 256;
constexpr quint32 MapArea = 1024;
// Tiny clusters and room for 511 map entries, for a base of a few hundred
// records that stays under 16 KiB all the same.
constexpr quint32 TinyClusterSize = 16;
constexpr quint32 LongMapArea = 4096;

QByteArray record(int seed, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + (seed * 7 + i) % 26);
    return bytes;
}

// The base file of a store that fill has filled.
QByteArray baseMadeBy(const std::function<void(QuestionBaseStore&)>& fill,
                      quint32 clusterSize = ClusterSize, quint32 mapArea = MapArea)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("seed.tqqbf"));
    {
        QuestionBaseStore store(path, QStringLiteral(" organiser "), QStringLiteral("secret"),
                                clusterSize, mapArea);
        fill(store);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(file.errorString());
    return file.readAll();
}

// Records of one cluster, of exactly one cluster, of several, an empty one,
// and header fields.
void someRecords(QuestionBaseStore& store)
{
    store.setRememberLogin(true);
    store.setMotherboardAndProcessor(QStringLiteral("board&processor"));
    store.writeStream(record(1, 40), store.freeClusterIndex());
    store.writeStream(record(2, ClusterSize), store.freeClusterIndex());
    store.writeStream(record(3, 3 * ClusterSize + 17), store.freeClusterIndex());
    store.writeStream(QByteArray(), store.freeClusterIndex());
}

// A record freed in the middle of the map (its entry keeps its stale link),
// records of one edit, and a record that grew into clusters above another.
void editedRecords(QuestionBaseStore& store)
{
    someRecords(store);
    {
        ClusterStore::Edit edit(store);
        store.writeStream(record(4, 2 * ClusterSize), store.freeClusterIndex());
        store.writeStream(record(5, 90), store.freeClusterIndex());
        edit.commit();
    }
    store.deleteCluster(1);
    store.writeStream(record(6, 5 * ClusterSize), 0);
}

// 300 records of one tiny cluster each, most of them in one edit: the opening
// checks a map this long a run of entries at a time.
void manyRecords(QuestionBaseStore& store)
{
    constexpr int Records = 300;
    ClusterStore::Edit edit(store);
    for (int i = 0; i < Records; ++i)
        store.writeStream(record(i, 1 + i % TinyClusterSize), store.freeClusterIndex());
    edit.commit();
    // A chain in the last, short run.
    store.writeStream(record(Records, 3 * TinyClusterSize), store.freeClusterIndex());
}

void writeSeed(const QDir& folder, const char* name, CopyFound copy, const QByteArray& base)
{
    QFile file(folder.filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::WriteOnly) || !file.putChar(char(copy)) ||
        file.write(base) != base.size())
        throw Exception(file.errorString());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    try {
        const QDir folder(QString::fromLocal8Bit(argv[1]));
        if (!folder.mkpath(QStringLiteral(".")))
            throw Exception(QStringLiteral("cannot make the folder %1").arg(folder.path()));
        const QByteArray empty = baseMadeBy([](QuestionBaseStore&) {});
        const QByteArray some = baseMadeBy(someRecords);
        const QByteArray edited = baseMadeBy(editedRecords);
        const QByteArray many = baseMadeBy(manyRecords, TinyClusterSize, LongMapArea);
        writeSeed(folder, "empty", CopyFound::Equal, empty);
        writeSeed(folder, "records", CopyFound::Equal, some);
        writeSeed(folder, "edited", CopyFound::Equal, edited);
        writeSeed(folder, "edited-copy-missing", CopyFound::Missing, edited);
        writeSeed(folder, "edited-copy-dirty", CopyFound::MarkedDirty, edited);
        writeSeed(folder, "edited-copy-cut", CopyFound::CutShort, edited);
        writeSeed(folder, "edited-copy-map-differs", CopyFound::MapDiffers, edited);
        writeSeed(folder, "many", CopyFound::Equal, many);
        writeSeed(folder, "many-copy-map-differs", CopyFound::MapDiffers, many);
        return 0;
    } catch (const Exception& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
}
