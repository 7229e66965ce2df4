// The question-base cluster store against SQLite (WAL, synchronous=FULL, one
// row per record) on the same disk in the same run: durable writes and reads
// of 10,000 records of 4 KiB and of 200 records of 1 MiB, and opening a store
// of 100,000 records and reading its first record.

#include "BenchSupport.h"
#include "Errors.h"
#include "QuestionBaseStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <sqlite3.h>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int SmallRecords = 10000;
constexpr qsizetype SmallSize = 4 << 10;
constexpr int LargeRecords = 200;
constexpr qsizetype LargeSize = 1 << 20;
constexpr int OpenedRecords = 100000;
constexpr qsizetype OpenedRecordSize = 500;
constexpr quint32 OpenedClusterSize = 512;
// A ratio shown without a target (see PairedRatios::print).
constexpr double NoTarget = 0;

QTemporaryDir& folder()
{
    static QTemporaryDir folder;
    return folder;
}

QString pathOf(const char* name)
{
    return folder().filePath(QString::fromLatin1(name));
}

QByteArray payload(int seed, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((seed * 131 + i * 7) & 0xFF);
    return bytes;
}

// Each iteration runs one operation of the store (measured) and then the
// same operation of SQLite (baseline).
template <typename StoreWork, typename SqliteWork>
void measurePair(benchmark::State& state, const char* name, double target, StoreWork storeWork,
                 SqliteWork sqliteWork)
{
    pairedRatios().runTimed(
        state, name, target, [&](qint64 item) { return secondsOf([&] { storeWork(item); }); },
        [&](qint64 item) { return secondsOf([&] { sqliteWork(item); }); });
}

class Sqlite
{
public:
    explicit Sqlite(const QString& path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            fail();
    }
    ~Sqlite() { sqlite3_close_v2(m_db); }

    void execute(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }
    void makeDurable()
    {
        execute("PRAGMA journal_mode=WAL");
        execute("PRAGMA synchronous=FULL");
        execute("CREATE TABLE IF NOT EXISTS records (id INTEGER PRIMARY KEY, data BLOB)");
    }
    void insert(qint64 id, const QByteArray& data)
    {
        prepare(m_insert, "INSERT OR REPLACE INTO records (id, data) VALUES (?, ?)");
        sqlite3_bind_int64(m_insert, 1, id);
        sqlite3_bind_blob64(m_insert, 2, data.constData(), sqlite3_uint64(data.size()),
                            SQLITE_STATIC);
        if (sqlite3_step(m_insert) != SQLITE_DONE)
            fail();
        sqlite3_reset(m_insert);
    }
    QByteArray select(qint64 id)
    {
        prepare(m_select, "SELECT data FROM records WHERE id = ?");
        sqlite3_bind_int64(m_select, 1, id);
        QByteArray data;
        if (sqlite3_step(m_select) == SQLITE_ROW)
            data = QByteArray(static_cast<const char*>(sqlite3_column_blob(m_select, 0)),
                              sqlite3_column_bytes(m_select, 0));
        sqlite3_reset(m_select);
        return data;
    }

private:
    struct Statement
    {
        sqlite3_stmt* handle = nullptr;
        ~Statement() { sqlite3_finalize(handle); }
        operator sqlite3_stmt*() const { return handle; }
    };
    void prepare(Statement& statement, const char* sql)
    {
        if (!statement.handle && sqlite3_prepare_v2(m_db, sql, -1, &statement.handle, nullptr))
            fail();
    }
    [[noreturn]] void fail() { throw Exception(QString::fromUtf8(sqlite3_errmsg(m_db))); }

    sqlite3* m_db = nullptr;
    Statement m_insert;
    Statement m_select;
};

std::unique_ptr<QuestionBaseStore> openStore(const char* name)
{
    return std::make_unique<QuestionBaseStore>(pathOf(name), QString(), QString(),
                                               QuestionBaseLayout::DefaultClusterSize,
                                               QuestionBaseLayout::DefaultStructureMaxMemory);
}

// The first cluster of every record written, by file: a record of more than
// one cluster starts further on than its number.
std::map<std::string, std::vector<quint32>> writtenRecords;

void BM_Write(benchmark::State& state, const char* name, double target, const char* file,
              qsizetype size)
{
    auto store = openStore((std::string(file) + ".tqqbf").c_str());
    Sqlite db(pathOf((std::string(file) + ".sqlite").c_str()));
    db.makeDurable();
    const QByteArray data = payload(7, size);
    std::vector<quint32>& records = writtenRecords[file];
    records.clear();
    measurePair(
        state, name, target,
        [&](qint64) {
            const quint32 index = store->freeClusterIndex();
            store->writeStream(data, index);
            records.push_back(index);
        },
        [&](qint64 i) { db.insert(i, data); });
}

// Reads the records the write benchmark of the file wrote, in turn, and
// checks that each read brought the whole record.
void BM_Read(benchmark::State& state, const char* name, double target, const char* file,
             qsizetype size)
{
    auto store = openStore((std::string(file) + ".tqqbf").c_str());
    Sqlite db(pathOf((std::string(file) + ".sqlite").c_str()));
    const std::vector<quint32>& records = writtenRecords[file];
    if (records.empty())
        throw Exception(QStringLiteral("run the write benchmark of %1 first").arg(file));
    const auto check = [size](const QByteArray& read) {
        if (read.size() != size)
            throw Exception(
                QStringLiteral("a read brought %1 bytes, not %2").arg(read.size()).arg(size));
    };
    const auto record = [&records](qint64 i) { return qsizetype(i) % qsizetype(records.size()); };
    measurePair(
        state, name, target,
        [&](qint64 i) { check(store->readStream(records[size_t(record(i))])); },
        [&](qint64 i) { check(db.select(record(i))); });
}

// Both files of a store of many one-cluster records, put together directly:
// writing them one at a time would take far longer than the measurement.
void makeOpenedStore()
{
    static bool made = false;
    if (std::exchange(made, true))
        return;
    const quint32 mapArea = QuestionBaseLayout::DefaultStructureMaxMemory;
    QByteArray head(qsizetype(QuestionBaseLayout::HeaderSize + mapArea), '\0');
    qToLittleEndian(OpenedClusterSize, head.data() + QuestionBaseLayout::ClusterSizeOffset);
    qToLittleEndian(mapArea, head.data() + QuestionBaseLayout::StructureMaxMemoryOffset);
    qToLittleEndian(quint32(OpenedRecords), head.data() + QuestionBaseLayout::MapCountOffset);
    for (int i = 0; i < OpenedRecords; ++i)
        qToLittleEndian(quint32(OpenedRecordSize),
                        head.data() + QuestionBaseLayout::MapEntriesOffset + 8 * i + 4);
    const QByteArray cluster = payload(1, OpenedRecordSize).leftJustified(OpenedClusterSize, '\0');
    for (const QString& path :
         {pathOf("opened.tqqbf"), QuestionBaseStore::copyFileNameOf(pathOf("opened.tqqbf"))}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw Exception(file.errorString());
        file.write(head);
        for (int i = 0; i < OpenedRecords; ++i)
            file.write(cluster);
    }
    Sqlite db(pathOf("opened.sqlite"));
    db.makeDurable();
    const QByteArray record = payload(1, OpenedRecordSize);
    db.execute("BEGIN");
    for (int i = 0; i < OpenedRecords; ++i)
        db.insert(i, record);
    db.execute("COMMIT");
}

void BM_Open(benchmark::State& state, const char* name, double target)
{
    makeOpenedStore();
    measurePair(
        state, name, target,
        [&](qint64) {
            auto store = openStore("opened.tqqbf");
            benchmark::DoNotOptimize(store->readStream(0));
        },
        [&](qint64) {
            Sqlite db(pathOf("opened.sqlite"));
            benchmark::DoNotOptimize(db.select(0));
        });
}

void registerBenchmarks()
{
    const auto add = [](const char* name, auto function, double target, auto... arguments) {
        return benchmark::RegisterBenchmark(name, function, name, target, arguments...)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    };
    // A durable write of the store costs four ordered flushes, SQLite's one:
    // this ratio stands on that floor and has no target of its own; the
    // store's share above the floor is held to its target by
    // clusterstore_write_4k_vs_4_fdatasync (bench_questionbase).
    add("clusterstore_write_4k_vs_sqlite", BM_Write, NoTarget, "small", SmallSize)
        ->Iterations(SmallRecords);
    add("clusterstore_read_4k_vs_sqlite", BM_Read, 1.0, "small", SmallSize)
        ->Iterations(SmallRecords);
    add("clusterstore_write_1m_vs_sqlite", BM_Write, 1.0, "large", LargeSize)
        ->Iterations(LargeRecords);
    add("clusterstore_read_1m_vs_sqlite", BM_Read, 1.0, "large", LargeSize)
        ->Iterations(LargeRecords);
    add("clusterstore_open_vs_sqlite", BM_Open, 1.0);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    registerBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pairedRatios().print();
    return 0;
}
