#include "Errors.h"
#include "LockedFile.h"
#include "Unit_VorvelDB_FileSystem.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <QtTest>
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <optional>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace VorvelDB;

namespace {

constexpr quint32 SmallCluster = 256;
constexpr quint32 SmallMapArea = 1024;

QString Text(const char16_t* text)
{
    return QString::fromUtf16(text);
}

QByteArray FileBytes(const QString& path, qint64 limit = -1)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return limit < 0 ? file.readAll() : file.read(limit);
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

quint32 UInt32At(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

QByteArray Utf16Bytes(const QString& text)
{
    QByteArray bytes(2 * text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text.at(i).unicode(), bytes.data() + 2 * i);
    return bytes;
}

int FileMode(const QString& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// The map of a store file as "Index/DataSize" entries, read from its bytes.
QString MapText(const QByteArray& file)
{
    QStringList entries;
    const quint32 count = UInt32At(file, 4096);
    for (quint32 i = 0; i < count; ++i)
        entries << QStringLiteral("%1/%2")
                       .arg(UInt32At(file, 4100 + 8 * i))
                       .arg(UInt32At(file, 4104 + 8 * i));
    return entries.join(u' ');
}

// A store file put together byte by byte, apart from the class under test.
struct StoreImage
{
    quint32 clusterSize = SmallCluster;
    quint32 mapArea = SmallMapArea;
    quint8 dirty = 0;
    QList<std::pair<quint32, quint32>> map; // Index, DataSize
    std::optional<quint32> count;           // a count that disagrees with the map
    QList<QByteArray> clusters;             // each padded to a whole cluster
    QByteArray header;                      // bytes from offset 154

    QByteArray Bytes() const
    {
        QByteArray bytes(4096 + qsizetype(mapArea), '\0');
        const auto put = [&bytes](qsizetype at, quint32 value) {
            if (bytes.size() < at + 4)
                bytes.resize(at + 4, '\0');
            qToLittleEndian(value, bytes.data() + at);
        };
        bytes[0] = char(dirty);
        put(145, clusterSize);
        put(149, mapArea);
        bytes.replace(154, header.size(), header);
        put(4096, count.value_or(quint32(map.size())));
        for (qsizetype i = 0; i < map.size(); ++i) {
            put(4100 + 8 * i, map[i].first);
            put(4104 + 8 * i, map[i].second);
        }
        for (const QByteArray& cluster : clusters)
            bytes += cluster.leftJustified(clusterSize, '\0', true);
        return bytes;
    }
};

// A store image holding one record at cluster 0 (and a second one at 1).
QByteArray OneRecordImage(const QByteArray& record, bool secondRecord = false, quint8 dirty = 0)
{
    StoreImage image;
    image.dirty = dirty;
    image.map = {{0, quint32(record.size())}};
    image.clusters = {record};
    if (secondRecord) {
        image.map.append({0, 5});
        image.clusters.append("extra");
    }
    return image.Bytes();
}

QByteArray Payload(int seed, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((seed * 37 + i * 11 + i / 256) & 0xFF);
    return bytes;
}

// Records of the crash test carry their number and version, and bytes and a
// size that follow from both, so that a torn record cannot pass for whole.
QByteArray CrashRecord(quint32 record, quint32 version)
{
    const qsizetype size = 8 + (record * 2654435761u ^ version * 40503u) % 1400;
    QByteArray bytes = Payload(int(record * 1000 + version), size);
    qToLittleEndian(record, bytes.data());
    qToLittleEndian(version, bytes.data() + 4);
    return bytes;
}

std::optional<quint32> CrashVersion(const QByteArray& bytes, quint32 record)
{
    if (bytes.size() < 8 || UInt32At(bytes, 0) != record)
        return std::nullopt;
    const quint32 version = UInt32At(bytes, 4);
    if (bytes != CrashRecord(record, version))
        return std::nullopt;
    return version;
}

std::unique_ptr<TVorvelDB_FileSystem> OpenSmall(const QString& path)
{
    return std::make_unique<TVorvelDB_FileSystem>(path, QString(), QString(), SmallCluster,
                                                  SmallMapArea);
}

// Records and the user name of a store, as a script expects them.
struct StoreState
{
    QMap<quint32, QByteArray> records;
    QString user;
};

bool Shows(TVorvelDB_FileSystem& store, const StoreState& state)
{
    if (store.User() != state.user)
        return false;
    return std::all_of(
        state.records.keyValueBegin(), state.records.keyValueEnd(),
        [&store](const auto& record) { return store.ReadStream(record.first) == record.second; });
}

using TChange = TLockedFile::TChange;

void Apply(QByteArray& file, const TChange& change)
{
    if (change.Kind == TChange::Resize) {
        file.resize(qsizetype(change.Position), '\0');
    } else if (change.Kind == TChange::Write) {
        const qsizetype at = qsizetype(change.Position);
        if (file.size() < at + change.Bytes.size())
            file.resize(at + change.Bytes.size(), '\0');
        file.replace(at, change.Bytes.size(), change.Bytes);
    }
}

// A write as the 512-byte sectors it touches: a machine that stops may have
// put any of them on the disk and not the others.
QList<TChange> Sectors(const TChange& change)
{
    if (change.Kind != TChange::Write)
        return {change};
    QList<TChange> sectors;
    for (quint64 at = change.Position; at < change.Position + change.Bytes.size();) {
        const quint64 end =
            std::min<quint64>((at / 512 + 1) * 512, change.Position + change.Bytes.size());
        sectors.append({TChange::Write, change.Path, at,
                        change.Bytes.mid(qsizetype(at - change.Position), qsizetype(end - at))});
        at = end;
    }
    return sectors;
}

// --- child processes (the test binary started again with --child-...) -------

// Opens the store and rewrites its records for ever, printing each finished
// write, until it is killed.
int RunCrashChild(const QStringList& arguments)
{
    const QString path = arguments.at(0);
    std::mt19937 random(arguments.at(1).toUInt());
    std::vector<quint32> starts;
    for (qsizetype i = 2; i < arguments.size(); ++i)
        starts.push_back(arguments.at(i).toUInt());
    try {
        TVorvelDB_FileSystem store(path, QString(), QString(), SmallCluster, 4096);
        std::vector<quint32> versions;
        for (quint32 record = 0; record < starts.size(); ++record) {
            const auto version = CrashVersion(store.ReadStream(starts[record]), record);
            if (!version)
                return 4;
            versions.push_back(*version);
        }
        for (;;) {
            const quint32 record = random() % starts.size();
            const quint32 version = versions[record] + 1;
            store.WriteStream(CrashRecord(record, version), starts[record]);
            versions[record] = version;
            std::printf("%u %u\n", record, version);
            std::fflush(stdout);
        }
    } catch (const Exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 5;
    }
}

// Tries to grow record 0 past a file size limit; exits 3 when refused.
int RunFileSizeChild(const QStringList& arguments)
{
    const QString path = arguments.at(0);
    const rlim_t limit = rlim_t(QFileInfo(path).size());
    const rlimit fileSize{limit, limit};
    std::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
        return 4;
    try {
        auto store = OpenSmall(path);
        store->WriteStream(Payload(9, 5000), 0);
        return 0;
    } catch (const Exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 3;
    }
}

// Opens the store once; exits 3 when that is refused.
int RunOpenChild(const QStringList& arguments)
{
    try {
        auto store = OpenSmall(arguments.at(0));
        return 0;
    } catch (const Exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 3;
    }
}

int RunChild(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 2; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QByteArray mode = argv[1];
    if (mode == "--child-crash")
        return RunCrashChild(arguments);
    if (mode == "--child-file-size")
        return RunFileSizeChild(arguments);
    if (mode == "--child-open")
        return RunOpenChild(arguments);
    return 2;
}

} // namespace

class TestClusterStore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void newStore();
    void records_data();
    void records();
    void opening_data();
    void opening();
    void damagedStore_data();
    void damagedStore();
    void headerFields_data();
    void headerFields();
    void machineText_data();
    void machineText();
    void limits_data();
    void limits();
    void failedWrite_data();
    void failedWrite();
    void fileSizeLimit();
    void crashSafety();
    void powerCut();
    void secondOpener_data();
    void secondOpener();

private:
    QString BasePath() const { return fDir->filePath(QStringLiteral("Biology.tqqbf")); }
    QString CopyPath() const { return fDir->filePath(QStringLiteral("$~Biology.tqqbf~$")); }
    int StartChild(QProcess& child, const QString& mode, const QStringList& arguments);

    std::unique_ptr<QTemporaryDir> fDir;
    QStringList fMessages;
    QList<bool> fBusy;
};

void TestClusterStore::init()
{
    fDir = std::make_unique<QTemporaryDir>();
    QVERIFY(fDir->isValid());
    fMessages.clear();
    fBusy.clear();
    TVorvelDB_FileSystem::OnInformation = [this](const QString& text) { fMessages << text; };
    TVorvelDB_FileSystem::OnBusyCursor = [this](bool busy) { fBusy << busy; };
}

void TestClusterStore::cleanup()
{
    TLockedFile::InjectFault(0);
    TVorvelDB_FileSystem::OnInformation = nullptr;
    TVorvelDB_FileSystem::OnBusyCursor = nullptr;
}

int TestClusterStore::StartChild(QProcess& child, const QString& mode, const QStringList& arguments)
{
    child.start(QCoreApplication::applicationFilePath(), QStringList{mode} + arguments);
    return child.waitForStarted() ? 0 : -1;
}

void TestClusterStore::newStore()
{
    TVorvelDB_FileSystem store(BasePath(), QStringLiteral("  teacher  "), QStringLiteral("pw"),
                               SmallCluster, SmallMapArea);
    QCOMPARE(fBusy, QList<bool>({true, false}));
    QVERIFY(fMessages.isEmpty());

    const QByteArray base = FileBytes(BasePath());
    const QByteArray copy = FileBytes(CopyPath());
    QCOMPARE(base.size(), 4096 + 1024);
    QCOMPARE(copy.size(), 4096 + 1024);
    for (const QByteArray& file : {base, copy}) {
        QCOMPARE(file.at(0), '\0');
        QCOMPARE(UInt32At(file, 145), SmallCluster);
        QCOMPARE(UInt32At(file, 149), SmallMapArea);
        QCOMPARE(UInt32At(file, 4096), 0u);
        QCOMPARE(file.mid(17, 64), Utf16Bytes(QStringLiteral("teacher").leftJustified(32)));
        QCOMPARE(file.mid(81, 64), Utf16Bytes(QStringLiteral("pw").leftJustified(32)));
        QCOMPARE(file.mid(153), QByteArray(file.size() - 153, '\0'));
    }
    QVERIFY(base.mid(1, 16) != copy.mid(1, 16));
    QVERIFY(base.mid(1, 16) != QByteArray(16, '\0'));
    QCOMPARE(FileMode(BasePath()), 0600);
    QCOMPARE(FileMode(CopyPath()), 0600);
    QCOMPARE(store.User(), QStringLiteral("teacher"));
    QCOMPARE(store.Password(), QStringLiteral("pw"));
    QCOMPARE(store.MotherBoard_and_Proccessor(), QString());
    QVERIFY(!store.RememberLogin());
    QVERIFY(!store.BaseFileState());
    QVERIFY(!store.CopyFileState());
    QCOMPARE(store.FreeClusterIndex(), 0u);
    QCOMPARE(store.Size(), quint64(4096 + 1024));
}

// Scripts of operations on a small store: "w3=300" writes 300 bytes at
// cluster 3, "f=10" writes 10 bytes at the free index, "d3" frees cluster 3's
// chain in memory, "g" clears the garbage tail, "D3" deletes, "r3" expects an
// empty read. The map is what both files hold afterwards.
void TestClusterStore::records_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("map");
    QTest::addColumn<quint32>("freeIndex");

    QTest::newRow("exactly one cluster") << "w0=256"
                                         << "0/256" << 1u;
    QTest::newRow("one byte more takes a second cluster") << "w0=257"
                                                          << "1/256 0/1" << 2u;
    QTest::newRow("spanning four adjacent clusters") << "w0=1000"
                                                     << "1/256 2/256 3/256 0/232" << 4u;
    QTest::newRow("shrinking at the end shrinks the files") << "w0=10 w1=257 w1=100"
                                                            << "0/10 0/100" << 2u;
    QTest::newRow("shrinking in the middle frees the second cluster")
        << "w0=10 w1=257 w3=10 w1=100"
        << "0/10 0/100 0/0 0/10" << 2u;
    QTest::newRow("growing skips clusters in use") << "w0=10 w1=10 w0=600"
                                                   << "2/256 0/10 3/256 0/88" << 4u;
    QTest::newRow("successor is searched above, never below")
        << "w0=10 w1=10 w2=10 w3=10 w4=10 w5=10 w6=10 d1 d5 w3=300"
        << "0/10 0/0 0/10 5/256 0/10 0/44 0/10" << 1u;
    QTest::newRow("deleting at the end shrinks after the garbage tail") << "w0=10 w1=10 w2=300 d2 g"
                                                                        << "0/10 0/10" << 2u;
    QTest::newRow("DeleteCluster at the end") << "w0=10 w1=10 w2=300 D2"
                                              << "0/10 0/10" << 2u;
    QTest::newRow("deleting in the middle leaves a free entry") << "w0=10 w1=10 w2=10 D1"
                                                                << "0/10 0/0 0/10" << 1u;
    QTest::newRow("stale link of a freed chain frees nothing")
        << "w0=10 w1=10 w2=10 w3=10 w4=10 w5=10 w6=10 d5 w1=300 d1 w3=300 f=10"
        << "0/10 0/10 0/10 5/256 0/10 0/44 0/10" << 7u;
    QTest::newRow("free entry 0 is never handed out") << "w0=10 w1=10 D0"
                                                      << "0/0 0/10" << 2u;
    QTest::newRow("reading past the map") << "w0=10 r1 r7"
                                          << "0/10" << 1u;
    QTest::newRow("empty stream at a free index") << "w0=10 w1=10 w2=10 D1 w1=0"
                                                  << "0/10 0/0 0/10" << 1u;
    QTest::newRow("empty stream past the map") << "w0=10 w1=0"
                                               << "0/10" << 1u;
    QTest::newRow("empty stream replacing a record") << "w0=10 w1=300 w1=0"
                                                     << "0/10" << 1u;
    QTest::newRow("empty store") << "w0=0 D0 r0"
                                 << "" << 0u;
}

void TestClusterStore::records()
{
    QFETCH(QString, script);
    QFETCH(QString, map);
    QFETCH(quint32, freeIndex);

    QMap<quint32, QByteArray> expected;
    {
        auto store = OpenSmall(BasePath());
        int step = 0;
        for (const QString& operation : script.split(u' ')) {
            const QStringList parts = operation.mid(1).split(u'=');
            const quint32 index =
                operation.at(0) == u'f' ? store->FreeClusterIndex() : parts.at(0).toUInt();
            switch (operation.at(0).toLatin1()) {
            case 'w':
            case 'f': {
                const QByteArray bytes = Payload(++step, parts.at(1).toInt());
                store->WriteStream(bytes, index);
                if (bytes.isEmpty())
                    expected.remove(index);
                else
                    expected[index] = bytes;
                break;
            }
            case 'd':
                store->Deletecluster_UnState(index);
                expected.remove(index);
                break;
            case 'g':
                store->ClearGarbageTail();
                break;
            case 'D':
                store->DeleteCluster(index);
                expected.remove(index);
                break;
            case 'r':
                QCOMPARE(store->ReadStream(index), QByteArray());
                QCOMPARE(store->GetMemoryInCluster(index), 0u);
                break;
            }
        }
        QCOMPARE(store->FreeClusterIndex(), freeIndex);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            QCOMPARE(store->ReadStream(it.key()), it.value());
            QCOMPARE(store->GetMemoryInCluster(it.key()), quint64(it.value().size()));
        }
    }
    const qsizetype clusters = map.isEmpty() ? 0 : map.count(u' ') + 1;
    for (const QString& path : {BasePath(), CopyPath()}) {
        const QByteArray file = FileBytes(path);
        QCOMPARE(MapText(file), map);
        QCOMPARE(file.size(), 4096 + 1024 + clusters * 256);
        QCOMPARE(file.at(0), '\0');
    }
    auto reopened = OpenSmall(BasePath());
    QVERIFY(fMessages.isEmpty());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(reopened->ReadStream(it.key()), it.value());
}

// How each file is found: "missing", "empty", "clean", "dirty" (state 1),
// "ahead" (state 2: whole, its copy stale), with "+" for one more cluster
// than the other file. The outcome is the record read from
// cluster 0 afterwards, or the error raised.
void TestClusterStore::opening_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("copy");
    QTest::addColumn<bool>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("outcome");

    const QString none;
    QTest::newRow("both clean") << "clean"
                                << "clean" << false << none << "base";
    QTest::newRow("both clean, sizes differ")
        << "clean"
        << "clean+" << false << Text(BothDamagedText) << "base";
    QTest::newRow("both dirty") << "dirty"
                                << "dirty" << false << Text(BothDamagedText) << "base";
    QTest::newRow("dirty base") << "dirty"
                                << "clean" << false << Text(BaseRestoredText) << "copy";
    QTest::newRow("dirty base, sizes differ")
        << "dirty+"
        << "clean" << false << Text(BaseRestoredText) << "copy";
    QTest::newRow("empty base") << "empty"
                                << "clean" << false << Text(BaseRestoredText) << "copy";
    QTest::newRow("missing base") << "missing"
                                  << "clean" << false << Text(BaseRestoredText) << "copy";
    QTest::newRow("dirty copy") << "clean"
                                << "dirty" << false << Text(CopyRestoredText) << "base";
    QTest::newRow("dirty copy, sizes differ")
        << "clean+"
        << "dirty" << false << Text(CopyRestoredText) << "base";
    QTest::newRow("missing copy") << "clean"
                                  << "missing" << false << Text(CopyRestoredText) << "base";
    QTest::newRow("base ahead of its copy") << "ahead"
                                            << "clean" << false << Text(CopyRestoredText) << "base";
    QTest::newRow("base ahead of a dirty copy, sizes differ")
        << "ahead+"
        << "dirty" << false << Text(CopyRestoredText) << "base";
    QTest::newRow("both empty") << "empty"
                                << "empty" << false << none << "damaged";
    QTest::newRow("restoring the base fails")
        << "dirty"
        << "clean" << true << none << Text(BaseRestoreFailedText);
    QTest::newRow("restoring the copy fails")
        << "clean"
        << "dirty" << true << none << Text(CopyRestoreFailedText);
    QTest::newRow("restoring the copy of a base ahead fails")
        << "ahead"
        << "clean" << true << none << Text(CopyRestoreFailedText);
}

void TestClusterStore::opening()
{
    QFETCH(QString, base);
    QFETCH(QString, copy);
    QFETCH(bool, fault);
    QFETCH(QString, message);
    QFETCH(QString, outcome);

    const auto place = [](const QString& path, const QString& state, const QByteArray& record) {
        if (state == u"missing")
            return;
        if (state == u"empty")
            return WriteFile(path, {});
        const quint8 dirty = state.startsWith(u"dirty") ? 1 : state.startsWith(u"ahead") ? 2 : 0;
        WriteFile(path, OneRecordImage(record, state.endsWith(u'+'), dirty));
    };
    place(BasePath(), base, "base record!");
    place(CopyPath(), copy, "copy record!");
    if (fault)
        TLockedFile::InjectFault(1);

    std::unique_ptr<TVorvelDB_FileSystem> store;
    QString error;
    try {
        store = OpenSmall(BasePath());
    } catch (const Exception& e) {
        error = e.Message();
    }
    TLockedFile::InjectFault(0);
    QCOMPARE(fBusy, QList<bool>({true, false}));
    QCOMPARE(fMessages, message.isEmpty() ? QStringList() : QStringList{message});
    if (!store) {
        QVERIFY2(error.contains(outcome), qPrintable(error));
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(store->ReadStream(0), outcome.toLatin1() + " record!");
    if (message == Text(BaseRestoredText) || message == Text(CopyRestoredText)) {
        QCOMPARE(FileBytes(BasePath()), FileBytes(CopyPath()));
        QCOMPARE(FileBytes(BasePath()).at(0), '\0');
    }
    if (base == u"missing")
        QCOMPARE(FileMode(BasePath()), 0600);
    if (copy == u"missing")
        QCOMPARE(FileMode(CopyPath()), 0600);
}

void TestClusterStore::damagedStore_data()
{
    QTest::addColumn<QByteArray>("file");

    StoreImage valid;
    valid.map = {{0, 10}, {2, 256}, {0, 20}};
    valid.clusters = {"a", "b", "c"};

    StoreImage image = valid;
    image.clusterSize = 0;
    QTest::newRow("cluster size 0") << image.Bytes();
    image = valid;
    image.mapArea = 2;
    QTest::newRow("map area too small for its count") << image.Bytes();
    image = valid;
    image.count = 0xFFFFFFFF;
    QTest::newRow("huge count") << image.Bytes();
    image = valid;
    image.count = 128;
    QTest::newRow("count beyond the map area") << image.Bytes();
    QTest::newRow("one byte short") << valid.Bytes().chopped(1);
    QTest::newRow("one byte long") << valid.Bytes() + 'x';
    QTest::newRow("header only") << valid.Bytes().left(100);
    image = valid;
    image.map[1] = {1, 256};
    QTest::newRow("chain to itself") << image.Bytes();
    image = valid;
    image.map = {{0, 10}, {2, 256}, {1, 256}};
    QTest::newRow("cycle of two clusters") << image.Bytes();
    image = valid;
    image.map[1] = {7, 256};
    QTest::newRow("chain leaving the map") << image.Bytes();
    image = valid;
    image.map[0] = {0, 257};
    QTest::newRow("cluster claiming more than its size") << image.Bytes();
}

void TestClusterStore::damagedStore()
{
    QFETCH(QByteArray, file);
    WriteFile(BasePath(), file);
    WriteFile(CopyPath(), file);
    QVERIFY_THROWS_EXCEPTION(EFileError, OpenSmall(BasePath()));
    QCOMPARE(fBusy, QList<bool>({true, false}));
    QCOMPARE(FileBytes(BasePath()), file);
    QCOMPARE(FileBytes(CopyPath()), file);
}

void TestClusterStore::headerFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("read");

    const auto units = Utf16Bytes;
    QTest::newRow("user padded, not trimmed")
        << "user"
        << " ab " << 17 << units(QStringLiteral(" ab ").leftJustified(32)) << "ab";
    const QString longName = QStringLiteral("0123456789").repeated(4);
    QTest::newRow("user cut to 32 units")
        << "user" << longName << 17 << units(longName.left(32)) << longName.left(32);
    QTest::newRow("password") << "password" << QString::fromUtf8("şifrə") << 81
                              << units(QString::fromUtf8("şifrə").leftJustified(32))
                              << QString::fromUtf8("şifrə");
    QTest::newRow("remember login") << "remember"
                                    << "1" << 153 << QByteArray("\1") << "1";
    QTest::newRow("machine text") << "machine"
                                  << "board&cpu" << 154
                                  << QByteArray("\x06\x09"
                                                "board&cpu")
                                  << "board&cpu";
}

void TestClusterStore::headerFields()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(int, offset);
    QFETCH(QByteArray, stored);
    QFETCH(QString, read);

    auto store = OpenSmall(BasePath());
    const QUuid guid = QUuid::createUuid();
    store->SetGUID(guid);
    QCOMPARE(store->GUID(), guid);
    const auto readBack = [&] {
        if (field == u"user") {
            store->SetUser(value);
            return store->User();
        }
        if (field == u"password") {
            store->SetPassword(value);
            return store->Password();
        }
        if (field == u"remember") {
            store->SetRememberLogin(true);
            return QString::number(int(store->RememberLogin()));
        }
        store->SetMotherBoard_and_Proccessor(value);
        return store->MotherBoard_and_Proccessor();
    };
    QCOMPARE(readBack(), read);
    for (const QString& path : {BasePath(), CopyPath()}) {
        const QByteArray file = FileBytes(path);
        QCOMPARE(file.mid(offset, stored.size()), stored);
        QCOMPARE(file.at(0), '\0');
    }
}

// The machine text as found at offset 154 of a store written elsewhere.
void TestClusterStore::machineText_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refused");

    QTest::newRow("never written") << QByteArray() << QString() << false;
    QTest::newRow("short string") << QByteArray("\x06\x03"
                                                "abc")
                                  << "abc" << false;
    QTest::newRow("wide string") << QByteArray("\x12\x02\0\0\0\x4a\x04\x4b\x04", 9)
                                 << QString::fromUtf8("ъы") << false;
    QByteArray endsAtLimit("\x0c\0\0\0\0", 5);
    qToLittleEndian<quint32>(4096 - 154 - 5, endsAtLimit.data() + 1);
    endsAtLimit += QByteArray(4096 - 154 - 5, 'x');
    QTest::newRow("ending at the header's end")
        << endsAtLimit << QString(4096 - 154 - 5, u'x') << false;
    QByteArray pastLimit = endsAtLimit;
    qToLittleEndian<quint32>(4096 - 154 - 4, pastLimit.data() + 1);
    QTest::newRow("running one byte past the header") << pastLimit << QString() << true;
    QTest::newRow("huge length") << QByteArray("\x14\xff\xff\xff\x7f") << QString() << true;
    QTest::newRow("not a string") << QByteArray("\x04\1\0\0\0", 5) << QString() << true;
}

void TestClusterStore::machineText()
{
    QFETCH(QByteArray, header);
    QFETCH(QString, text);
    QFETCH(bool, refused);

    StoreImage image;
    image.header = header;
    WriteFile(BasePath(), image.Bytes());
    WriteFile(CopyPath(), image.Bytes());
    auto store = OpenSmall(BasePath());
    if (refused)
        QVERIFY_THROWS_EXCEPTION(EReadError, store->MotherBoard_and_Proccessor());
    else
        QCOMPARE(store->MotherBoard_and_Proccessor(), text);

    // A text that would not end inside the header is refused before writing.
    QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRange,
                             store->SetMotherBoard_and_Proccessor(QString(4000, u'y')));
    QCOMPARE(FileBytes(BasePath()), image.Bytes());
    QCOMPARE(FileBytes(CopyPath()), image.Bytes());
}

// A write that the map area or the 4 GiB cluster area cannot take is refused
// before anything is written; the store stays usable.
void TestClusterStore::limits_data()
{
    QTest::addColumn<quint32>("clusterSize");
    QTest::addColumn<qsizetype>("existing");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<bool>("refused");

    QTest::newRow("map area exactly full") << 256u << qsizetype(0) << qsizetype(127 * 256) << false;
    QTest::newRow("map area one cluster short")
        << 256u << qsizetype(0) << qsizetype(127 * 256 + 1) << true;
    QTest::newRow("cluster area just below 4 GiB")
        << 0x7FFFFFFFu << qsizetype(1) << qsizetype(1) << false;
    QTest::newRow("cluster area reaching 4 GiB")
        << 0x80000000u << qsizetype(1) << qsizetype(1) << true;
}

void TestClusterStore::limits()
{
    QFETCH(quint32, clusterSize);
    QFETCH(qsizetype, existing);
    QFETCH(qsizetype, length);
    QFETCH(bool, refused);

    TVorvelDB_FileSystem store(BasePath(), QString(), QString(), clusterSize, SmallMapArea);
    if (existing > 0)
        store.WriteStream(Payload(1, existing), 0);
    const QStringList paths{BasePath(), CopyPath()};
    QList<QByteArray> mapsBefore;
    for (const QString& path : paths)
        mapsBefore << FileBytes(path, 4096 + SmallMapArea);
    const qint64 sizeBefore = QFileInfo(BasePath()).size();
    const QByteArray record = Payload(2, length);
    const quint32 index = store.FreeClusterIndex();
    if (!refused) {
        store.WriteStream(record, index);
        QCOMPARE(store.ReadStream(index), record);
        return;
    }
    QVERIFY_THROWS_EXCEPTION(EFileError, store.WriteStream(record, index));
    for (qsizetype i = 0; i < paths.size(); ++i) {
        QCOMPARE(FileBytes(paths[i], 4096 + SmallMapArea), mapsBefore[i]);
        QCOMPARE(QFileInfo(paths[i]).size(), sizeBefore);
    }
    QCOMPARE(store.FreeClusterIndex(), index);
    store.WriteStream("still writable", 0);
    QCOMPARE(store.ReadStream(0), QByteArray("still writable"));
}

// Record 0 of a store (two clusters, then two more after the records at 2
// and 3) grows; the n-th change of a file in that write fails. A fault in the
// base's part fails the base, one in the copy's part the copy; a fault in
// what follows the copy (the base back to clean) only costs a needless
// restore of the copy.
void TestClusterStore::failedWrite_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("persistent");
    QTest::addColumn<QString>("failing");

    // Record the changes one write makes to both files.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("count.tqqbf"));
    TVorvelDB_FileSystem store(path, QString(), QString(), SmallCluster, SmallMapArea);
    store.WriteStream(Payload(1, 300), 0);
    store.WriteStream(Payload(2, 10), 2);
    store.WriteStream(Payload(3, 10), 3);
    std::vector<TLockedFile::TChange> changes;
    TLockedFile::RecordChanges(&changes);
    store.WriteStream(Payload(4, 900), 0);
    TLockedFile::RecordChanges(nullptr);
    const QString copyPath = TVorvelDB_FileSystem::CopyFileNameOf(path);
    const auto ofCopy = [&](const TLockedFile::TChange& change) { return change.Path == copyPath; };
    const int firstOfCopy =
        int(std::find_if(changes.begin(), changes.end(), ofCopy) - changes.begin());
    const int lastOfCopy =
        int(changes.rend() - std::find_if(changes.rbegin(), changes.rend(), ofCopy));
    QVERIFY(firstOfCopy > 0 && lastOfCopy < int(changes.size()));
    for (bool persistent : {false, true})
        for (int fault = 1; fault <= int(changes.size()); ++fault)
            QTest::addRow("%s fault at change %d", persistent ? "persistent" : "transient", fault)
                << fault << persistent
                << QString::fromLatin1(fault <= firstOfCopy  ? "base"
                                       : fault <= lastOfCopy ? "copy"
                                                             : "none");
}

void TestClusterStore::failedWrite()
{
    QFETCH(int, fault);
    QFETCH(bool, persistent);
    QFETCH(QString, failing);

    const QByteArray oldRecord = Payload(1, 300);
    const QByteArray newRecord = Payload(4, 900);
    const QList<std::pair<quint32, QByteArray>> others = {{2, Payload(2, 10)}, {3, Payload(3, 10)}};
    const QByteArray& intact = failing == u"base" ? oldRecord : newRecord;
    {
        auto store = OpenSmall(BasePath());
        store->WriteStream(oldRecord, 0);
        for (const auto& [index, bytes] : others)
            store->WriteStream(bytes, index);

        TLockedFile::InjectFault(fault, persistent);
        if (failing == u"none")
            store->WriteStream(newRecord, 0);
        else
            QVERIFY_THROWS_EXCEPTION(EFileError, store->WriteStream(newRecord, 0));
        TLockedFile::InjectFault(0);

        // Until it is reopened the store shows what its intact file holds.
        QCOMPARE(store->ReadStream(0), intact);
        for (const auto& [index, bytes] : others)
            QCOMPARE(store->ReadStream(index), bytes);
        if (failing != u"none") {
            QVERIFY_THROWS_EXCEPTION(EFileError, store->WriteStream("more", 4));
            QVERIFY_THROWS_EXCEPTION(EFileError, store->SetUser(QStringLiteral("x")));
        }
    }
    auto reopened = OpenSmall(BasePath());
    const QByteArray record = reopened->ReadStream(0);
    if (persistent) {
        QVERIFY(record == oldRecord || record == newRecord);
    } else {
        QCOMPARE(record, intact);
        QCOMPARE(fMessages,
                 QStringList{Text(failing == u"base" ? BaseRestoredText : CopyRestoredText)});
    }
    for (const auto& [index, bytes] : others)
        QCOMPARE(reopened->ReadStream(index), bytes);
}

void TestClusterStore::fileSizeLimit()
{
    const QByteArray oldRecord = Payload(1, 300);
    {
        auto store = OpenSmall(BasePath());
        store->WriteStream(oldRecord, 0);
    }
    QProcess child;
    QCOMPARE(StartChild(child, QStringLiteral("--child-file-size"), {BasePath()}), 0);
    QVERIFY(child.waitForFinished());
    QVERIFY2(child.exitCode() == 3, child.readAllStandardError().constData());

    auto store = OpenSmall(BasePath());
    QCOMPARE(fMessages, QStringList{Text(BaseRestoredText)});
    QCOMPARE(store->ReadStream(0), oldRecord);
}

// A writer killed at random points, a few hundred times: every reopening
// finds each record whole, either as last acknowledged or as the one write
// that was in flight.
void TestClusterStore::crashSafety()
{
    constexpr quint32 recordCount = 5;
    constexpr int runs = 300;
    QStringList starts;
    {
        TVorvelDB_FileSystem store(BasePath(), QString(), QString(), SmallCluster, 4096);
        for (quint32 record = 0; record < recordCount; ++record) {
            const quint32 index = store.FreeClusterIndex();
            store.WriteStream(CrashRecord(record, 0), index);
            starts << QString::number(index);
        }
    }
    std::vector<quint32> known(recordCount, 0);
    std::mt19937 random(20240611);
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        QCOMPARE(StartChild(child, QStringLiteral("--child-crash"),
                            QStringList{BasePath(), QString::number(random())} + starts),
                 0);
        QThread::usleep(random() % 30000);
        child.kill();
        QVERIFY(child.waitForFinished());
        QVERIFY2(child.exitStatus() == QProcess::CrashExit,
                 child.readAllStandardError().constData());

        std::vector<quint32> acknowledged = known;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 2)
                acknowledged[fields[0].toUInt()] = fields[1].toUInt();
        }
        fMessages.clear();
        TVorvelDB_FileSystem store(BasePath(), QString(), QString(), SmallCluster, 4096);
        QVERIFY(!fMessages.contains(Text(BothDamagedText)));
        int inFlight = 0;
        for (quint32 record = 0; record < recordCount; ++record) {
            const QByteArray bytes = store.ReadStream(starts[record].toUInt());
            const auto version = CrashVersion(bytes, record);
            QVERIFY2(version,
                     qPrintable(QStringLiteral("run %1: record %2 is torn").arg(run).arg(record)));
            QVERIFY2(*version == acknowledged[record] || *version == acknowledged[record] + 1,
                     qPrintable(QStringLiteral("run %1: record %2 has version %3, expected %4")
                                    .arg(run)
                                    .arg(record)
                                    .arg(*version)
                                    .arg(acknowledged[record])));
            inFlight += *version != acknowledged[record];
            known[record] = *version;
        }
        QVERIFY(inFlight <= 1);
    }
}

// The machine stops (a power cut) after any change of a script of
// operations, with any selection of the changes made since each file's last
// flush on the disk. Every opening then finds the state before the operation
// in flight or after it, never both files damaged, and leaves twins that the
// next opening takes as they are.
void TestClusterStore::powerCut()
{
    StoreState state;
    quint32 a = 0, b = 0, c = 0;
    {
        auto store = OpenSmall(BasePath());
        for (auto [index, size] : {std::pair{&a, 300}, {&b, 10}, {&c, 600}}) {
            *index = store->FreeClusterIndex();
            state.records[*index] = Payload(int(*index), size);
            store->WriteStream(state.records[*index], *index);
        }
    }
    // The copy is marked dirty: the script's opening restores it.
    std::array<QByteArray, 2> before{FileBytes(BasePath()), FileBytes(CopyPath())};
    before[1][0] = 1;
    WriteFile(CopyPath(), before[1]);

    // The state after each operation of the script, and the changes made by
    // the time it returned.
    std::vector<StoreState> states{state};
    std::vector<size_t> ends;
    std::vector<TChange> changes;
    TLockedFile::RecordChanges(&changes);
    {
        std::unique_ptr<TVorvelDB_FileSystem> store;
        const auto step = [&](auto operation) {
            operation();
            states.push_back(state);
            ends.push_back(changes.size());
        };
        const auto write = [&](quint32 index, const QByteArray& bytes) {
            state.records[index] = bytes;
            step([&] { store->WriteStream(bytes, index); });
        };
        step([&] { store = OpenSmall(BasePath()); });
        write(b, Payload(4, 700));                         // grows past the end of the file
        write(c, Payload(5, 20));                          // frees two clusters inside the map
        write(store->FreeClusterIndex(), Payload(6, 400)); // takes them again
        state.user = QStringLiteral("power");
        step([&] { store->SetUser(state.user); });
        state.records.remove(b);
        step([&] { store->DeleteCluster(b); }); // shrinks the file
        write(a, Payload(7, 300));              // same clusters, same size
    }
    TLockedFile::RecordChanges(nullptr);

    std::mt19937 random(1126);
    for (size_t crash = 0; crash <= changes.size(); ++crash) {
        std::array<QByteArray, 2> durable = before;
        QList<std::pair<int, TChange>> pending;
        for (size_t i = 0; i < crash; ++i) {
            const TChange& change = changes[i];
            QVERIFY(change.Path == BasePath() || change.Path == CopyPath());
            const int file = change.Path == CopyPath();
            if (change.Kind != TChange::Flush) {
                for (const TChange& sector : Sectors(change))
                    pending.append({file, sector});
                continue;
            }
            for (const auto& [other, flushed] : pending)
                if (other == file)
                    Apply(durable[file], flushed);
            pending.removeIf([file](const auto& other) { return other.first == file; });
        }
        const size_t done =
            size_t(std::upper_bound(ends.begin(), ends.end(), crash) - ends.begin());
        const bool all = pending.size() <= 8;
        const quint64 selections = all ? quint64(1) << pending.size() : 100;
        for (quint64 selection = 0; selection < selections; ++selection) {
            std::array<QByteArray, 2> disk = durable;
            for (qsizetype i = 0; i < pending.size(); ++i) {
                const bool landed = all             ? selection >> i & 1
                                    : selection < 2 ? selection == 1
                                                    : random() & 1;
                if (landed)
                    Apply(disk[pending[i].first], pending[i].second);
            }
            WriteFile(BasePath(), disk[0]);
            WriteFile(CopyPath(), disk[1]);
            const QString where = QStringLiteral("stopped after change %1 of %2, selection %3")
                                      .arg(crash)
                                      .arg(changes.size())
                                      .arg(selection);
            fMessages.clear();
            try {
                auto store = OpenSmall(BasePath());
                QVERIFY2(!fMessages.contains(Text(BothDamagedText)), qPrintable(where));
                QVERIFY2(Shows(*store, states[done]) ||
                             (done + 1 < states.size() && Shows(*store, states[done + 1])),
                         qPrintable(where));
                store.reset();
                fMessages.clear();
                store = OpenSmall(BasePath());
                QVERIFY2(fMessages.isEmpty(), qPrintable(where));
            } catch (const Exception& error) {
                QFAIL(qPrintable(where + QStringLiteral(": ") + error.Message()));
            }
        }
    }
}

void TestClusterStore::secondOpener_data()
{
    QTest::addColumn<bool>("otherProcess");
    QTest::newRow("same process") << false;
    QTest::newRow("other process") << true;
}

void TestClusterStore::secondOpener()
{
    QFETCH(bool, otherProcess);
    QString refusal;
    const auto opensAgain = [&] {
        if (otherProcess) {
            QProcess child;
            StartChild(child, QStringLiteral("--child-open"), {BasePath()});
            child.waitForFinished();
            refusal = QString::fromLocal8Bit(child.readAllStandardError());
            return child.exitCode() == 0;
        }
        try {
            OpenSmall(BasePath());
            return true;
        } catch (const EFileError& error) {
            refusal = error.Message();
            return false;
        }
    };
    auto store = OpenSmall(BasePath());
    store->WriteStream("kept", 0);
    QVERIFY(!opensAgain());
    QVERIFY2(refusal.contains(u"in use by another program"), qPrintable(refusal));
    QCOMPARE(store->ReadStream(0), QByteArray("kept"));
    store.reset();
    QVERIFY(opensAgain());
}

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]).startsWith("--child-"))
        return RunChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestClusterStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_clusterstore.moc"
