// The question-base cluster store against SQLite (WAL, synchronous=FULL, one
// row per record) on the same disk in the same run: durable writes and reads
// of 10,000 records of 4 KiB and of 200 records of 1 MiB, and opening a store
// of 100,000 records and reading its first record.

#include "Errors.h"
#include "Unit_VorvelDB_FileSystem.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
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

// Seconds per operation of the store and of SQLite, by workload, and the
// target ratio, in the order measured.
struct TPair
{
    std::string name;
    double store = 0;
    double sqlite = 0;
    double target = 0;
};
std::vector<TPair> pairs;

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

template <typename Work> double Seconds(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration runs one operation of the store and then the same operation
// of SQLite, so that both see the same load on a shared machine.
template <typename StoreWork, typename SqliteWork>
void MeasurePair(benchmark::State& state, const char* name, double target, StoreWork storeWork,
                 SqliteWork sqliteWork)
{
    TPair pair{name, 0, 0, target};
    qint64 item = 0;
    for (auto _ : state) {
        pair.store += Seconds([&] { storeWork(item); });
        pair.sqlite += Seconds([&] { sqliteWork(item); });
        ++item;
    }
    pair.store /= double(item);
    pair.sqlite /= double(item);
    state.counters["store_us"] = pair.store * 1e6;
    state.counters["sqlite_us"] = pair.sqlite * 1e6;
    // The framework may run a workload several times to size it: the last run counts.
    const auto same = std::find_if(pairs.begin(), pairs.end(),
                                   [&](const TPair& other) { return other.name == pair.name; });
    if (same == pairs.end())
        pairs.push_back(pair);
    else
        *same = pair;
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

void BM_Write(benchmark::State& state, const char* name, double target, const char* file,
              qsizetype size)
{
    auto store = OpenStore((std::string(file) + ".tqqbf").c_str());
    TSqlite db(PathOf((std::string(file) + ".sqlite").c_str()));
    db.MakeDurable();
    const QByteArray data = Payload(7, size);
    MeasurePair(
        state, name, target, [&](qint64) { store->WriteStream(data, store->FreeClusterIndex()); },
        [&](qint64 i) { db.Insert(i, data); });
}

void BM_Read(benchmark::State& state, const char* name, double target, const char* file,
             int records)
{
    auto store = OpenStore((std::string(file) + ".tqqbf").c_str());
    TSqlite db(PathOf((std::string(file) + ".sqlite").c_str()));
    MeasurePair(
        state, name, target,
        [&](qint64 i) { benchmark::DoNotOptimize(store->ReadStream(quint32(i % records))); },
        [&](qint64 i) { benchmark::DoNotOptimize(db.Select(i % records)); });
}

// Both files of a store of many one-cluster records, put together directly:
// writing them one at a time would take far longer than the measurement.
void MakeOpenedStore()
{
    static bool made = false;
    if (std::exchange(made, true))
        return;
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

void BM_Open(benchmark::State& state, const char* name, double target)
{
    MakeOpenedStore();
    MeasurePair(
        state, name, target,
        [&](qint64) {
            auto store = OpenStore("opened.tqqbf");
            benchmark::DoNotOptimize(store->ReadStream(0));
        },
        [&](qint64) {
            TSqlite db(PathOf("opened.sqlite"));
            benchmark::DoNotOptimize(db.Select(0));
        });
}

void Register()
{
    const auto add = [](const char* name, auto function, double target, auto... arguments) {
        return benchmark::RegisterBenchmark(name, function, name, target, arguments...)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    };
    add("clusterstore_write_4k_vs_sqlite", BM_Write, 2.0, "small", SmallSize)
        ->Iterations(SmallRecords);
    add("clusterstore_read_4k_vs_sqlite", BM_Read, 1.0, "small", SmallRecords)
        ->Iterations(SmallRecords);
    add("clusterstore_write_1m_vs_sqlite", BM_Write, 1.0, "large", LargeSize)
        ->Iterations(LargeRecords);
    add("clusterstore_read_1m_vs_sqlite", BM_Read, 1.0, "large", LargeRecords)
        ->Iterations(LargeRecords);
    add("clusterstore_open_vs_sqlite", BM_Open, 1.0);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Register();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const TPair& pair : pairs)
        std::printf("ratio %s %.2f target %.2f\n", pair.name.c_str(), pair.store / pair.sqlite,
                    pair.target);
    return 0;
}
