// The question-base cluster store against SQLite (WAL, synchronous=FULL, one
// row per record) on the same disk in the same run: durable writes and reads
// of 10,000 records of 4 KiB and of 200 records of 1 MiB, and opening a store
// of 100,000 records and reading its first record.

#include "Errors.h"
#include "Unit_VorvelDB_FileSystem.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <sqlite3.h>
#include <string>

namespace {

constexpr int SmallRecords = 10000;
constexpr qsizetype SmallSize = 4 << 10;
constexpr int LargeRecords = 200;
constexpr qsizetype LargeSize = 1 << 20;
constexpr int OpenedRecords = 100000;
constexpr qsizetype OpenedRecordSize = 500;
constexpr quint32 OpenedClusterSize = 512;

// Seconds per operation, by benchmark.
std::map<std::string, double> secondsPerItem;

QTemporaryDir& Folder()
{
    static QTemporaryDir folder;
    return folder;
}

QString PathOf(const char* name)
{
    return Folder().filePath(QString::fromLatin1(name));
}

QByteArray Payload(int seed, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((seed * 131 + i * 7) & 0xFF);
    return bytes;
}

template <typename Work> void Measure(benchmark::State& state, const char* name, Work work)
{
    const auto start = std::chrono::steady_clock::now();
    qint64 items = 0;
    for (auto _ : state)
        work(items++);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    secondsPerItem[name] = seconds / double(items);
}

class TSqlite
{
public:
    explicit TSqlite(const QString& path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &fDb,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            Fail();
    }
    ~TSqlite() { sqlite3_close_v2(fDb); }

    void Execute(const char* sql)
    {
        if (sqlite3_exec(fDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            Fail();
    }
    void MakeDurable()
    {
        Execute("PRAGMA journal_mode=WAL");
        Execute("PRAGMA synchronous=FULL");
        Execute("CREATE TABLE IF NOT EXISTS records (id INTEGER PRIMARY KEY, data BLOB)");
    }
    void Insert(qint64 id, const QByteArray& data)
    {
        Prepare(fInsert, "INSERT OR REPLACE INTO records (id, data) VALUES (?, ?)");
        sqlite3_bind_int64(fInsert, 1, id);
        sqlite3_bind_blob64(fInsert, 2, data.constData(), sqlite3_uint64(data.size()),
                            SQLITE_STATIC);
        if (sqlite3_step(fInsert) != SQLITE_DONE)
            Fail();
        sqlite3_reset(fInsert);
    }
    QByteArray Select(qint64 id)
    {
        Prepare(fSelect, "SELECT data FROM records WHERE id = ?");
        sqlite3_bind_int64(fSelect, 1, id);
        QByteArray data;
        if (sqlite3_step(fSelect) == SQLITE_ROW)
            data = QByteArray(static_cast<const char*>(sqlite3_column_blob(fSelect, 0)),
                              sqlite3_column_bytes(fSelect, 0));
        sqlite3_reset(fSelect);
        return data;
    }

private:
    struct TStatement
    {
        sqlite3_stmt* handle = nullptr;
        ~TStatement() { sqlite3_finalize(handle); }
        operator sqlite3_stmt*() const { return handle; }
    };
    void Prepare(TStatement& statement, const char* sql)
    {
        if (!statement.handle && sqlite3_prepare_v2(fDb, sql, -1, &statement.handle, nullptr))
            Fail();
    }
    [[noreturn]] void Fail() { throw Exception(QString::fromUtf8(sqlite3_errmsg(fDb))); }

    sqlite3* fDb = nullptr;
    TStatement fInsert;
    TStatement fSelect;
};

std::unique_ptr<TVorvelDB_FileSystem> OpenStore(const char* name)
{
    return std::make_unique<TVorvelDB_FileSystem>(PathOf(name), QString(), QString(),
                                                  VorvelDB::DefaultClusterSize,
                                                  VorvelDB::DefaultStructureMaxMemory);
}

void BM_StoreWrite(benchmark::State& state, const char* name, const char* file, qsizetype size)
{
    auto store = OpenStore(file);
    const QByteArray data = Payload(7, size);
    Measure(state, name, [&](qint64) { store->WriteStream(data, store->FreeClusterIndex()); });
}

void BM_SqliteWrite(benchmark::State& state, const char* name, const char* file, qsizetype size)
{
    TSqlite db(PathOf(file));
    db.MakeDurable();
    const QByteArray data = Payload(7, size);
    Measure(state, name, [&](qint64 i) { db.Insert(i, data); });
}

void BM_StoreRead(benchmark::State& state, const char* name, const char* file, int records)
{
    auto store = OpenStore(file);
    Measure(state, name,
            [&](qint64 i) { benchmark::DoNotOptimize(store->ReadStream(quint32(i % records))); });
}

void BM_SqliteRead(benchmark::State& state, const char* name, const char* file, int records)
{
    TSqlite db(PathOf(file));
    Measure(state, name, [&](qint64 i) { benchmark::DoNotOptimize(db.Select(i % records)); });
}

// Both files of a store of many one-cluster records, put together directly:
// writing them one at a time would take far longer than the measurement.
void MakeOpenedStore()
{
    const quint32 mapArea = VorvelDB::DefaultStructureMaxMemory;
    QByteArray head(qsizetype(VorvelDB::HeaderSize + mapArea), '\0');
    qToLittleEndian(OpenedClusterSize, head.data() + VorvelDB::ClusterSizeOffset);
    qToLittleEndian(mapArea, head.data() + VorvelDB::StructureMaxMemoryOffset);
    qToLittleEndian(quint32(OpenedRecords), head.data() + VorvelDB::MapCountOffset);
    for (int i = 0; i < OpenedRecords; ++i)
        qToLittleEndian(quint32(OpenedRecordSize),
                        head.data() + VorvelDB::MapEntriesOffset + 8 * i + 4);
    const QByteArray cluster = Payload(1, OpenedRecordSize).leftJustified(OpenedClusterSize, '\0');
    for (const QString& path :
         {PathOf("opened.tqqbf"), TVorvelDB_FileSystem::CopyFileNameOf(PathOf("opened.tqqbf"))}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw Exception(file.errorString());
        file.write(head);
        for (int i = 0; i < OpenedRecords; ++i)
            file.write(cluster);
    }
    TSqlite db(PathOf("opened.sqlite"));
    db.MakeDurable();
    const QByteArray record = Payload(1, OpenedRecordSize);
    db.Execute("BEGIN");
    for (int i = 0; i < OpenedRecords; ++i)
        db.Insert(i, record);
    db.Execute("COMMIT");
}

void BM_StoreOpen(benchmark::State& state)
{
    MakeOpenedStore();
    Measure(state, "store_open", [&](qint64) {
        auto store = OpenStore("opened.tqqbf");
        benchmark::DoNotOptimize(store->ReadStream(0));
    });
}

void BM_SqliteOpen(benchmark::State& state)
{
    Measure(state, "sqlite_open", [&](qint64) {
        TSqlite db(PathOf("opened.sqlite"));
        benchmark::DoNotOptimize(db.Select(0));
    });
}

void Register()
{
    const auto add = [](const char* name, auto function, auto... arguments) {
        return benchmark::RegisterBenchmark(name, function, name, arguments...)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    };
    add("store_write_4k", BM_StoreWrite, "small.tqqbf", SmallSize)->Iterations(SmallRecords);
    add("sqlite_write_4k", BM_SqliteWrite, "small.sqlite", SmallSize)->Iterations(SmallRecords);
    add("store_read_4k", BM_StoreRead, "small.tqqbf", SmallRecords)->Iterations(SmallRecords);
    add("sqlite_read_4k", BM_SqliteRead, "small.sqlite", SmallRecords)->Iterations(SmallRecords);
    add("store_write_1m", BM_StoreWrite, "large.tqqbf", LargeSize)->Iterations(LargeRecords);
    add("sqlite_write_1m", BM_SqliteWrite, "large.sqlite", LargeSize)->Iterations(LargeRecords);
    add("store_read_1m", BM_StoreRead, "large.tqqbf", LargeRecords)->Iterations(LargeRecords);
    add("sqlite_read_1m", BM_SqliteRead, "large.sqlite", LargeRecords)->Iterations(LargeRecords);
    benchmark::RegisterBenchmark("store_open", BM_StoreOpen)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("sqlite_open", BM_SqliteOpen)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
}

void PrintRatio(const char* name, const char* measured, const char* baseline, double target)
{
    const auto store = secondsPerItem.find(measured);
    const auto sqlite = secondsPerItem.find(baseline);
    if (store == secondsPerItem.end() || sqlite == secondsPerItem.end())
        return;
    std::printf("ratio %s %.2f target %.2f\n", name, store->second / sqlite->second, target);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Register();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatio("clusterstore_read_4k_vs_sqlite", "store_read_4k", "sqlite_read_4k", 1.0);
    PrintRatio("clusterstore_read_1m_vs_sqlite", "store_read_1m", "sqlite_read_1m", 1.0);
    PrintRatio("clusterstore_write_1m_vs_sqlite", "store_write_1m", "sqlite_write_1m", 1.0);
    PrintRatio("clusterstore_write_4k_vs_sqlite", "store_write_4k", "sqlite_write_4k", 2.0);
    PrintRatio("clusterstore_open_vs_sqlite", "store_open", "sqlite_open", 1.0);
    return 0;
}
