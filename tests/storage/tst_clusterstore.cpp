/*
 * Tests a store that keeps records in chains of fixed-size clusters and mirrors its base file in a
 * copy file. The tests write through QuestionBaseStore, then read the raw bytes of both files or
 * open the store again and compare. Damaged files come from StoreImage, failing disks from faults
 * injected into LockedFile, and kills and file size limits from this same binary, which main()
 * turns into a child process. The store's callbacks fill lists in the test object. A store must be
 * closed before its files are opened again, since a second opener is refused.
 */
#include "Errors.h"
#include "LockedFile.h"
#include "QuestionBaseStore.h"
#include "StoreImage.h"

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
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace QuestionBaseLayout;

namespace {

// With clusters this small, records of a few hundred bytes already form chains.
constexpr quint32 SmallCluster = 256;
// The area starts with a 4-byte count, followed by entries of 8 bytes, so 1024 bytes hold (1024 -
// 4) / 8 = 127 entries. limits() and refusedWriteChangesNothing() are built on that number.
constexpr quint32 SmallMapArea = 1024;

// Turns message constants such as BaseRestoredText into the type that onInformation delivers, so
// that the two can be compared.
QString text(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// A negative limit reads the whole file. A file that cannot be opened gives the same empty result
// as an empty one. limits() passes a limit because its files can span gigabytes.
QByteArray fileBytes(const QString& path, qint64 limit = -1)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return limit < 0 ? file.readAll() : file.read(limit);
}

// The QVERIFY and QCOMPARE macros return from this helper alone: after a failure here the calling
// test runs on, with the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Offsets such as 145 are not aligned to four bytes, which qFromLittleEndian() accepts from a
// plain pointer. Nothing checks the range, so the caller has to know that at + 4 lies within the
// bytes.
quint32 uint32At(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// Two bytes for each unit, the low byte first whatever the byte order of the machine, which is how
// the user name and the password lie in the header.
QByteArray utf16Bytes(const QString& text)
{
    QByteArray bytes(2 * text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text.at(i).unicode(), bytes.data() + 2 * i);
    return bytes;
}

// The mask keeps the permission bits and drops the file type. -1 stands for a failed stat() and
// equals no mode, so a missing file fails the comparison.
int fileMode(const QString& path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// The map of a store file as "Index/dataSize" entries, read from its bytes.
QString mapText(const QByteArray& file)
{
    // Entry i starts at 4100 + 8 * i, so entry 2 has its Index at 4116 and its dataSize at 4120. A
    // record of 257 bytes at cluster 0 reads "1/256 0/1": 256 bytes, go on at cluster 1, one byte,
    // end of the chain.
    QStringList entries;
    const quint32 count = uint32At(file, 4096);
    for (quint32 i = 0; i < count; ++i)
        entries << QStringLiteral("%1/%2")
                       .arg(uint32At(file, 4100 + 8 * i))
                       .arg(uint32At(file, 4104 + 8 * i));
    return entries.join(u' ');
}

// A store image holding one record at cluster 0 (and a second one at 1).
QByteArray oneRecordImage(const QByteArray& record, bool secondRecord = false, quint8 dirty = 0)
{
    // The record has to fit one cluster, because its entry has Index 0 and so ends the chain at
    // once. dirty takes the states 0, 1 and 2 that opening_data() explains.
    StoreImage image;
    image.dirty = dirty;
    image.map = {{0, quint32(record.size())}};
    image.clusters = {record};
    if (secondRecord) {
        image.map.append({0, 5});
        image.clusters.append("extra");
    }
    return image.bytes();
}

QByteArray payload(int seed, qsizetype size)
{
    // Since 11 * 256 is a multiple of 256, i * 11 alone would repeat in every 256-byte cluster; i
    // / 256 adds one per cluster, so clusters joined in the wrong order show. With seed 1, byte 0
    // is 37 and byte 256 is 37 + 2816 + 1, which is 38 in eight bits. The mask makes negative
    // seeds work too.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((seed * 37 + i * 11 + i / 256) & 0xFF);
    return bytes;
}

// Records of the crash test carry their number and version, and bytes and a
// size that follow from both, so that a torn record cannot pass for whole.
QByteArray crashRecord(quint32 record, quint32 version)
{
    // The remainder runs from 0 to 1399, so sizes run from 8, the room for the two numbers, to
    // 1407 bytes, which is one to six clusters of 256. The products are formed before the ^, so
    // record and version both shape the size, and chains tend to grow and shrink from one version
    // to the next.
    const qsizetype size = 8 + (record * 2654435761u ^ version * 40503u) % 1400;
    QByteArray bytes = payload(int(record * 1000 + version), size);
    // These eight bytes replace the start of the pattern. crashVersion() reads them back to know
    // which record it has to rebuild for its comparison.
    qToLittleEndian(record, bytes.data());
    qToLittleEndian(version, bytes.data() + 4);
    return bytes;
}

// Gives the version when the bytes are exactly what crashRecord() builds for the number and
// version they carry, and nothing otherwise. The length is tested first because the two numbers
// are read without a range check.
std::optional<quint32> crashVersion(const QByteArray& bytes, quint32 record)
{
    if (bytes.size() < 8 || uint32At(bytes, 0) != record)
        return std::nullopt;
    const quint32 version = uint32At(bytes, 4);
    if (bytes != crashRecord(record, version))
        return std::nullopt;
    return version;
}

// These sizes shape a new file. For an existing one the sizes in its header count: longMaps()
// opens stores with a 64 KiB map area through this function. The pointer lets a test close the
// store with reset() and open it again.
std::unique_ptr<QuestionBaseStore> openSmall(const QString& path)
{
    return std::make_unique<QuestionBaseStore>(path, QString(), QString(), SmallCluster,
                                               SmallMapArea);
}

// Runs a script of operations on a small store (see records_data) and keeps
// the records it should hold afterwards in expected.
void runScript(QuestionBaseStore& store, const QString& script, QMap<quint32, QByteArray>& expected)
{
    // Counts the payloads made. Each write gets a seed of its own, so a record that kept bytes of
    // an earlier write compares unequal.
    int step = 0;
    // The records before the open edit, and whether it is dropped.
    QMap<quint32, QByteArray> beforeEdit;
    bool inEdit = false;
    // Set by a refused write within an edit. expected keeps the edit's records until "]" and goes
    // back to the snapshot there, because that is where the store drops the edit.
    bool editDropped = false;
    for (const QString& operation : script.split(u' ')) {
        // "w3=300" gives the parts "3" and "300", "f=10" an empty one and "10". For "[" or "uname"
        // the first part is no number and toUInt() gives 0, an index these operations do not use.
        const QStringList parts = operation.mid(1).split(u'=');
        // For "f" the free index is asked for before the write, so it names the cluster where the
        // new record will start and serves as its key in expected.
        const quint32 index =
            operation.at(0) == u'f' ? store.freeClusterIndex() : parts.at(0).toUInt();
        switch (operation.at(0).toLatin1()) {
        case '[':
            // The snapshot belongs to the latest "[". A script that abandons or loses an edit
            // therefore must not have another "[" inside it, or expected would go back to the
            // inner state.
            store.beginEdit();
            beforeEdit = expected;
            inEdit = true;
            editDropped = false;
            break;
        case ']':
            store.endEdit();
            if (editDropped)
                expected = beforeEdit;
            inEdit = false;
            break;
        case '!':
            store.abandonEdit();
            expected = beforeEdit;
            inEdit = false;
            break;
        case 'c':
            QCOMPARE(store.readStream(index), expected.value(index));
            QCOMPARE(store.getMemoryInCluster(index), quint64(expected.value(index).size()));
            break;
        case 'w':
        case 'f': {
            const QByteArray bytes = payload(++step, parts.at(1).toInt());
            // Writing no bytes removes a record, so expected loses its key as well, and a later
            // "r" on the same index has to read as empty.
            store.writeStream(bytes, index);
            if (bytes.isEmpty())
                expected.remove(index);
            else
                expected[index] = bytes;
            break;
        }
        case 'i': {
            // i<record>=<at>:<n> inserts n new bytes at the offset, or
            // removes -n; s<record> writes the same bytes again.
            const QStringList change = parts.at(1).split(u':');
            // "i0=300:-2" splits into "300" and "-2" and takes two bytes out at offset 300;
            // "i0=600:1" puts one new byte in at offset 600. The whole changed record is then
            // written, and it is up to the store to find what differs.
            QByteArray bytes = expected.value(index);
            const int count = change.at(1).toInt();
            if (count >= 0)
                bytes.insert(change.at(0).toInt(), payload(++step, count));
            else
                bytes.remove(change.at(0).toInt(), -count);
            store.writeStream(bytes, index);
            expected[index] = bytes;
            break;
        }
        case 's':
            store.writeStream(expected.value(index), index);
            break;
        case 'd':
            // For an index inside another record's chain, as in "w0=600 d1 g", expected has no
            // such key and nothing is removed; the store has to leave that chain alone as well.
            store.freeChainInMemory(index);
            expected.remove(index);
            break;
        case 'g':
            store.clearGarbageTail();
            break;
        case 'D':
            // Only a record's first cluster deletes anything.
            QCOMPARE(store.deleteCluster(index), expected.remove(index) > 0);
            break;
        case 'x':
            // Two kinds of index are refused this way in records_data(): one inside the chain of
            // another record, and one beyond the end of the map. Writing exactly at the end of the
            // map is allowed, as that adds a record.
            QVERIFY_THROWS_EXCEPTION(
                ArgumentOutOfRangeError,
                store.writeStream(payload(++step, parts.at(1).toInt()), index));
            // Outside an edit a refused write leaves nothing to take back.
            editDropped = inEdit;
            break;
        case 'u':
            store.setUser(operation.mid(1));
            break;
        case 'r':
            QCOMPARE(store.readStream(index), QByteArray());
            QCOMPARE(store.getMemoryInCluster(index), 0u);
            break;
        }
    }
}

// Records and the user name of a store, as a script expects them.
struct StoreState
{
    // Keyed by the first cluster of each record.
    QMap<quint32, QByteArray> records;
    QString user;
};

// Compares the user name, then reads each record the state names and stops at the first that
// differs. The reads go through the store, so this covers the map as well as the bytes.
bool shows(QuestionBaseStore& store, const StoreState& state)
{
    if (store.user() != state.user)
        return false;
    return std::all_of(
        state.records.keyValueBegin(), state.records.keyValueEnd(),
        [&store](const auto& record) { return store.readStream(record.first) == record.second; });
}

using Change = LockedFile::Change;

void apply(QByteArray& file, const Change& change)
{
    // Replays one recorded change on a file held in memory. A resize may cut or grow the file, and
    // grown room is filled with zeros. A flush changes no bytes, so it falls through both
    // branches.
    if (change.kind == Change::Resize) {
        file.resize(qsizetype(change.position), '\0');
    } else if (change.kind == Change::Write) {
        const qsizetype at = qsizetype(change.position);
        // A write past the end grows the file first, with zeros in the gap: 4 bytes at offset 10
        // of an 8-byte file make it 14 bytes long, bytes 8 and 9 being zero.
        if (file.size() < at + change.bytes.size())
            file.resize(at + change.bytes.size(), '\0');
        file.replace(at, change.bytes.size(), change.bytes);
    }
}

// A write as the 512-byte sectors it touches: a machine that stops may have
// put any of them on the disk and not the others.
QList<Change> sectors(const Change& change)
{
    // A change of size has no sectors and either happened or did not, so it stays one piece.
    if (change.kind != Change::Write)
        return {change};
    QList<Change> sectors;
    for (quint64 at = change.position; at < change.position + change.bytes.size();) {
        // The end is the next multiple of 512 or the end of the write, whichever comes first. A
        // write of 600 bytes at 500 gives three pieces: 500 to 512, 512 to 1024 and 1024 to 1100.
        // The first and the last may cover part of a sector.
        const quint64 end =
            std::min<quint64>((at / 512 + 1) * 512, change.position + change.bytes.size());
        sectors.append({Change::Write, change.path, at,
                        change.bytes.mid(qsizetype(at - change.position), qsizetype(end - at))});
        at = end;
    }
    return sectors;
}

// --- child processes (the test binary started again with --child-...) -------

// Opens the store and rewrites its records for ever, printing each finished
// write, until it is killed. With edits, every write is an edit that gives
// all records their next version, printed on one line.
int runCrashChild(const QStringList& arguments, bool edits)
{
    // The arguments are the path, the seed and then the first cluster of each record. The position
    // of a cluster in that list is the record's number.
    const QString path = arguments.at(0);
    std::mt19937 random(arguments.at(1).toUInt());
    std::vector<quint32> starts;
    for (qsizetype i = 2; i < arguments.size(); ++i)
        starts.push_back(arguments.at(i).toUInt());
    try {
        QuestionBaseStore store(path, QString(), QString(), SmallCluster, 4096);
        std::vector<quint32> versions;
        for (quint32 record = 0; record < starts.size(); ++record) {
            const auto version = crashVersion(store.readStream(starts[record]), record);
            // The parent closed the store after checking the same records, so a record that does
            // not match here is an error. Exit code 4 tells the parent so, as it accepts no child
            // that ended by itself.
            if (!version)
                return 4;
            versions.push_back(*version);
        }
        // This loop has no way out except an exception or the kill, so the code below it runs for
        // edits alone.
        while (!edits) {
            const quint32 record = random() % starts.size();
            const quint32 version = versions[record] + 1;
            // The version is counted up and printed after the write has returned. A printed
            // version therefore stands for a finished write that the kill must not undo.
            store.writeStream(crashRecord(record, version), starts[record]);
            versions[record] = version;
            std::printf("%u %u\n", record, version);
            // Standard output is a pipe here and would be buffered. Without the flush a kill would
            // swallow finished lines, and the parent could find versions more than one ahead of
            // the last one it read.
            std::fflush(stdout);
        }
        for (;;) {
            // One edit for each round, covering all records. Its versions are collected in a
            // single line, because the records become valid together or not at all.
            ClusterStore::Edit edit(store);
            std::string line;
            for (quint32 record = 0; record < starts.size(); ++record) {
                store.writeStream(crashRecord(record, ++versions[record]), starts[record]);
                line += std::to_string(record) + ' ' + std::to_string(versions[record]) + ' ';
            }
            // The line is printed after the commit. Printed earlier, it would acknowledge versions
            // that a kill before the commit takes back.
            edit.commit();
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        }
    } catch (const Exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 5;
    }
}

// Tries to grow record 0 past a file size limit; exits 3 when refused.
int runFileSizeChild(const QStringList& arguments)
{
    const QString path = arguments.at(0);
    // The limit is the present size of the base. With the 300-byte record of fileSizeLimit() that
    // is 4096 + 1024 + 2 * 256 = 5632 bytes, while the 5000 bytes written below need 20 clusters.
    const rlim_t limit = rlim_t(QFileInfo(path).size());
    const rlimit fileSize{limit, limit};
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error code,
    // which the store can turn into an exception.
    std::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
        return 4;
    try {
        auto store = openSmall(path);
        store->writeStream(payload(9, 5000), 0);
        return 0;
    } catch (const Exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 3;
    }
}

// Opens the store with the files limited to the size given, printing what
// it reports of its copy; exits 3 when the opening is refused.
int runOpenLimitedChild(const QStringList& arguments)
{
    // The parent passes the present size of the copy, which is one cluster shorter than the base.
    // Bringing the copy to the size of the base must therefore fail, while reading is not limited.
    const rlim_t limit = arguments.at(1).toULongLong();
    const rlimit fileSize{limit, limit};
    std::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0)
        return 4;
    // Set before the store is opened, because the report comes during the opening. The parent
    // reads the output by position: the copy, the reason, and then record 1.
    QuestionBaseStore::onCopyBehind = [](QuestionBaseStore::CopyBehind, const QString& copy,
                                         const QString& reason) {
        std::printf("%s\n%s\n", qPrintable(copy), qPrintable(reason));
    };
    try {
        auto store = openSmall(arguments.at(0));
        std::printf("%s\n", store->readStream(1).constData());
        return 0;
    } catch (const Exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 3;
    }
}

// Opens the store once; exits 3 when that is refused.
int runOpenChild(const QStringList& arguments)
{
    try {
        // The store is closed again on return. Exit code 0 thus means that the files were free at
        // that moment, which is what secondOpener() asks.
        auto store = openSmall(arguments.at(0));
        return 0;
    } catch (const Exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 3;
    }
}

// argv[1] is the mode and what follows are the arguments of that mode. An unknown mode ends with
// 2, a code the child functions do not use, so a mistyped mode cannot pass for a result.
int runChild(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 2; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QByteArray mode = argv[1];
    if (mode == "--child-crash")
        return runCrashChild(arguments, false);
    if (mode == "--child-crash-edits")
        return runCrashChild(arguments, true);
    if (mode == "--child-file-size")
        return runFileSizeChild(arguments);
    if (mode == "--child-open")
        return runOpenChild(arguments);
    if (mode == "--child-open-limited")
        return runOpenLimitedChild(arguments);
    return 2;
}

} // namespace

// The slots ending in _data supply the rows of the test named like them. For each row init() makes
// a new directory, empties the lists and sets the callbacks, and cleanup() takes back what
// outlives the test object's control: the callbacks and the injected fault. The tests then compare
// the lists with the messages and reports they expect.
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
    void longMaps_data();
    void longMaps();
    void writesAfterRestoredMap_data();
    void writesAfterRestoredMap();
    void headerFields_data();
    void headerFields();
    void machineText_data();
    void machineText();
    void limits_data();
    void limits();
    void failedWrite_data();
    void failedWrite();
    void copyOnlyFullDisk();
    void copyNotRestoredUnderFileSizeLimit();
    void refusedWriteChangesNothing();
    void fileSizeLimit();
    void editSharesFlushes();
    void writeCostsWhatItChanges();
    void crashSafety_data();
    void crashSafety();
    void powerCut();
    void secondOpener_data();
    void secondOpener();

private:
    // The two names belong together: the store derives the name of the copy from that of the base,
    // and the tests look for the copy under the name built in copyPath().
    QString basePath() const { return m_dir->filePath(QStringLiteral("Biology.tqqbf")); }
    QString copyPath() const { return m_dir->filePath(QStringLiteral("$~Biology.tqqbf~$")); }
    int startChild(QProcess& child, const QString& mode, const QStringList& arguments);

    // Replacing the pointer in init() deletes the directory of the row before, along with its
    // files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The texts given to onInformation. Tests that open a store more than once clear the list in
    // between, or compare it at the end to show that one opening alone had something to say.
    QStringList m_messages;
    // One opening adds true and then false, also when it ends in an error.
    QList<bool> m_busy;
    // Each report of a copy left behind: "change" or "opening", the copy, why.
    QList<QStringList> m_behind;
};

// Qt Test calls this before each data row, but not before the _data functions. failedWrite_data(),
// which needs a store to count changes, therefore makes a directory of its own.
void TestClusterStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_messages.clear();
    m_busy.clear();
    m_behind.clear();
    // The callbacks are set on the class, not on a store, so they are in place before a test opens
    // its first store and hear what happens during the opening.
    QuestionBaseStore::onInformation = [this](const QString& text) { m_messages << text; };
    QuestionBaseStore::onBusyCursor = [this](bool busy) { m_busy << busy; };
    QuestionBaseStore::onCopyBehind = [this](QuestionBaseStore::CopyBehind when,
                                             const QString& copy, const QString& reason) {
        m_behind << QStringList{
            when == QuestionBaseStore::CopyBehind::AtOpening ? "opening" : "change", copy, reason};
    };
}

void TestClusterStore::cleanup()
{
    // A failed check returns from the test at once and can leave a fault armed. It is disarmed
    // here so that it does not hit the next row's store.
    LockedFile::injectFault(0);
    QuestionBaseStore::onInformation = nullptr;
    QuestionBaseStore::onBusyCursor = nullptr;
    QuestionBaseStore::onCopyBehind = nullptr;
}

// The mode goes first, as runChild() expects it in argv[1]. The result is 0 once the child has
// started and -1 otherwise; whether to wait for the end or to kill the child is left to the
// caller.
int TestClusterStore::startChild(QProcess& child, const QString& mode, const QStringList& arguments)
{
    child.start(QCoreApplication::applicationFilePath(), QStringList{mode} + arguments);
    return child.waitForStarted() ? 0 : -1;
}

void TestClusterStore::newStore()
{
    // The blanks around the name are there to be trimmed: the file and user() must both give
    // "teacher".
    QuestionBaseStore store(basePath(), QStringLiteral("  teacher  "), QStringLiteral("pw"),
                            SmallCluster, SmallMapArea);
    QCOMPARE(m_busy, QList<bool>({true, false}));
    QVERIFY(m_messages.isEmpty());

    const QByteArray base = fileBytes(basePath());
    const QByteArray copy = fileBytes(copyPath());
    QCOMPARE(base.size(), 4096 + 1024);
    QCOMPARE(copy.size(), 4096 + 1024);
    // Both files are held to the same values at each offset. The exception is the 16 bytes at
    // offset 1, which are compared further down.
    for (const QByteArray& file : {base, copy}) {
        QCOMPARE(file.at(0), '\0');
        QCOMPARE(uint32At(file, 145), SmallCluster);
        QCOMPARE(uint32At(file, 149), SmallMapArea);
        QCOMPARE(uint32At(file, 4096), 0u);
        // Each name takes 32 units of two bytes, padded with blanks. The user name at 17 ends at
        // 17 + 64 = 81, where the password starts, and that one ends at 81 + 64 = 145, where the
        // cluster size starts.
        QCOMPARE(file.mid(17, 64), utf16Bytes(QStringLiteral("teacher").leftJustified(32)));
        QCOMPARE(file.mid(81, 64), utf16Bytes(QStringLiteral("pw").leftJustified(32)));
        // From 153 on lie the remember flag, the machine text, the cluster count and the map, all
        // of them zero in a new store.
        QCOMPARE(file.mid(153), QByteArray(file.size() - 153, '\0'));
    }
    // The 16 bytes at offset 1 differ between the two files when they are created and are not
    // zero. A restore makes the files equal in these bytes too, as opening() checks.
    QVERIFY(base.mid(1, 16) != copy.mid(1, 16));
    QVERIFY(base.mid(1, 16) != QByteArray(16, '\0'));
    QCOMPARE(fileMode(basePath()), 0600);
    QCOMPARE(fileMode(copyPath()), 0600);
    QCOMPARE(store.user(), QStringLiteral("teacher"));
    QCOMPARE(store.password(), QStringLiteral("pw"));
    QCOMPARE(store.motherboardAndProcessor(), QString());
    QVERIFY(!store.rememberLogin());
    QVERIFY(!store.baseFileState());
    QVERIFY(!store.copyFileState());
    // Index 0 is handed out while the map is empty. Once there are entries it is not offered
    // again, even when entry 0 is free; see "free entry 0 is never handed out".
    QCOMPARE(store.freeClusterIndex(), 0u);
    QCOMPARE(store.size(), quint64(4096 + 1024));
}

// Scripts of operations on a small store: "w3=300" writes 300 bytes at
// cluster 3, "f=10" writes 10 bytes at the free index, "d3" frees cluster 3's
// chain in memory, "g" clears the garbage tail, "D3" deletes, "x3=10" expects
// writing 10 bytes at cluster 3 to be refused, "uname" sets the user name, "r3"
// expects an empty read, "c3" expects cluster 3 to read as written so far.
// "[" begins an edit, "]" ends it, "!" abandons it. The map is what both files
// hold afterwards.
void TestClusterStore::records_data()
{
    // In the map column Index names the next cluster of the chain and 0 ends it, while dataSize 0
    // marks a free entry. Cluster 0 can therefore start a record but cannot follow another
    // cluster.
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
    // 257 bytes at 1 take clusters 1 and 2, so the next record starts at 3. Cut to 100 bytes,
    // record 1 gives cluster 2 back, but 3 behind it is in use: the map stays at four entries and
    // 2 becomes the free index.
    QTest::newRow("shrinking in the middle frees the second cluster")
        << "w0=10 w1=257 w3=10 w1=100"
        << "0/10 0/100 0/0 0/10" << 2u;
    // Cluster 1 belongs to another record, so the chain of record 0 runs from 0 to 2 and on to 3:
    // 256 + 256 + 88 = 600 bytes.
    QTest::newRow("growing skips clusters in use") << "w0=10 w1=10 w0=600"
                                                   << "2/256 0/10 3/256 0/88" << 4u;
    // Clusters 1 and 5 are free when record 3 needs a second cluster. It takes 5, the one above
    // it, and 1 stays the free index for a new record.
    QTest::newRow("successor is searched above, never below")
        << "w0=10 w1=10 w2=10 w3=10 w4=10 w5=10 w6=10 d1 d5 w3=300"
        << "0/10 0/0 0/10 5/256 0/10 0/44 0/10" << 1u;
    // "d2" frees entries 2 and 3, and "g" then cuts them off the end of the map. "D2" in the next
    // row does both in one call.
    QTest::newRow("deleting at the end shrinks after the garbage tail") << "w0=10 w1=10 w2=300 d2 g"
                                                                        << "0/10 0/10" << 2u;
    QTest::newRow("DeleteCluster at the end") << "w0=10 w1=10 w2=300 D2"
                                              << "0/10 0/10" << 2u;
    QTest::newRow("deleting in the middle leaves a free entry") << "w0=10 w1=10 w2=10 D1"
                                                                << "0/10 0/0 0/10" << 1u;
    QTest::newRow("freeing in the middle outside an edit, then the tail")
        << "w0=10 w1=10 w2=10 d1 g"
        << "0/10 0/0 0/10" << 1u;
    // Record 1 first runs from 1 to 5. Once it is freed, cluster 5 goes to record 3, and the last
    // 10 bytes land in entry 1. Following the old link of that entry would free cluster 5 under
    // record 3.
    QTest::newRow("stale link of a freed chain frees nothing")
        << "w0=10 w1=10 w2=10 w3=10 w4=10 w5=10 w6=10 d5 w1=300 d1 w3=300 f=10"
        << "0/10 0/10 0/10 5/256 0/10 0/44 0/10" << 7u;
    // 600 bytes take clusters 0, 1 and 2: 1 and 2 start no record.
    QTest::newRow("deleting inside a chain frees nothing") << "w0=600 D1 D2"
                                                           << "1/256 2/256 0/88" << 3u;
    QTest::newRow("freeing inside a chain frees nothing") << "w0=600 d1 g"
                                                          << "1/256 2/256 0/88" << 3u;
    // An empty write, which would remove a record at its own first cluster, is refused inside a
    // chain just like any other.
    QTest::newRow("writing inside a chain is refused") << "w0=600 x1=10 x2=0"
                                                       << "1/256 2/256 0/88" << 3u;
    QTest::newRow("deleting a free cluster frees nothing") << "w0=10 w1=10 w2=10 D1 D1"
                                                           << "0/10 0/0 0/10" << 1u;
    QTest::newRow("deleting past the map frees nothing") << "w0=10 D1 D7"
                                                         << "0/10" << 1u;
    // The free index is 2, the end of the map, although entry 0 is free: a link of 0 means the end
    // of a chain.
    QTest::newRow("free entry 0 is never handed out") << "w0=10 w1=10 D0"
                                                      << "0/0 0/10" << 2u;
    QTest::newRow("reading past the map") << "w0=10 r1 r7"
                                          << "0/10" << 1u;
    QTest::newRow("empty stream at a free index") << "w0=10 w1=10 w2=10 D1 w1=0"
                                                  << "0/10 0/0 0/10" << 1u;
    // Removing a record that does not exist adds no entry, even though index 1 is where a new
    // record would go.
    QTest::newRow("empty stream past the map") << "w0=10 w1=0"
                                               << "0/10" << 1u;
    // Clusters 1 and 2 were the end of the map, so it shrinks to one entry instead of keeping two
    // free ones.
    QTest::newRow("empty stream replacing a record") << "w0=10 w1=300 w1=0"
                                                     << "0/10" << 1u;
    QTest::newRow("empty store") << "w0=0 D0 r0"
                                 << "" << 0u;
    // Record 1's first entry keeps its link to cluster 3, which record 2
    // takes when it grows.
    QTest::newRow("emptied record does not follow its stale link")
        << "w0=10 w1=10 w2=10 w1=300 w4=10 w1=0 w2=300 r1"
        << "0/10 3/0 3/256 0/44 0/10" << 1u;
    QTest::newRow("deleted record does not follow its stale link")
        << "w0=10 w1=10 w2=10 w1=300 w4=10 D1 w2=300 r1"
        << "0/10 3/0 3/256 0/44 0/10" << 1u;
    // The new record takes clusters 1 and 2. "c0" and "c1" read the new bytes while the edit is
    // still open, before any of them has reached a file.
    QTest::newRow("an edit writes its records together") << "w0=10 [ f=300 w0=20 c0 c1 ]"
                                                         << "0/20 2/256 0/44" << 3u;
    // The 600 bytes had claimed clusters 1 to 3. The map ends with a single entry for the record,
    // so the other two were given back within the same edit.
    QTest::newRow("a record written twice in an edit keeps its last bytes")
        << "w0=10 [ w1=600 w1=20 c1 ]"
        << "0/10 0/20" << 2u;
    QTest::newRow("a record freed in its edit is not written") << "w0=10 [ w1=600 d1 g r1 ]"
                                                               << "0/10" << 1u;
    QTest::newRow("reads in an edit see its frees") << "w0=10 w1=20 [ w0=30 d1 c0 r1 ]"
                                                    << "0/30 0/0" << 1u;
    // The inner "]" must not end the outer edit. The free index is 3 because entry 0, though free,
    // is not handed out.
    QTest::newRow("nested edits write once") << "w0=10 [ w1=20 [ w2=30 ] D0 c2 ]"
                                             << "0/0 0/20 0/30" << 3u;
    // Record 2 fills clusters 2 and 3. The edit frees it and entry 1 and writes a new record; "!"
    // must bring all of this back, so that "f=5" lands at 4, behind the restored tail, and not in
    // an entry that is in use again.
    QTest::newRow("an abandoned edit gives back the entries it freed and trimmed")
        << "w0=10 w1=10 w2=300 [ D2 d1 f=10 ! c1 c2 f=5"
        << "0/10 0/10 3/256 0/44 0/5" << 5u;
    // The three records of the edit took clusters 1 to 3. After "!" the next new record gets 1
    // again, and the map has no free entries left over from the edit.
    QTest::newRow("an abandoned edit that grew the map takes its new clusters back")
        << "w0=10 [ f=10 f=10 f=10 ! f=20"
        << "0/10 0/20" << 2u;
    QTest::newRow("an abandoned edit leaves the store as it was")
        << "w0=10 w1=20 [ w0=300 D1 ! c0 c1 w2=5"
        << "0/10 0/20 0/5" << 3u;
    // The map has two entries at that point, so 5 lies beyond its end. Record 1, written before
    // the refusal in the same edit, is gone as well.
    QTest::newRow("a refused write drops its edit") << "w0=10 [ w1=20 x5=10 ] r1"
                                                    << "0/10" << 1u;
    // Rewrites that keep the clusters around their change (cluster 1 holds
    // bytes 256..511 of a record at 0).
    QTest::newRow("a change inside a cluster is laid over it") << "w0=1000 i0=300:-2"
                                                               << "1/256 2/254 3/256 0/232" << 4u;
    // After the removal cluster 1 holds 254 bytes, so cluster 2 covers the offsets 510 to 765, and
    // 600 falls inside it. Cluster 2 is full: the inserted byte pushes its last byte on into
    // cluster 3, whose size goes from 232 to 233.
    QTest::newRow("growth takes the room of the next clusters") << "w0=1000 i0=300:-2 i0=600:1"
                                                                << "1/256 2/254 3/256 0/233" << 4u;
    // Cluster 1 keeps its two unused bytes. Writing identical bytes does not pack the record anew.
    QTest::newRow("the same bytes again") << "w0=1000 i0=300:-2 s0"
                                          << "1/256 2/254 3/256 0/232" << 4u;
    // The 700 bytes left need three clusters instead of four: 256 + 256 + 188.
    QTest::newRow("shrinking by a cluster lays the record out anew") << "w0=1000 i0=0:-300"
                                                                     << "1/256 2/256 0/188" << 3u;
    // The record ends up with 5004 bytes in 21 clusters: 256 + 130 + 18 * 256 + 10. Offset 300
    // lies in cluster 1, which is filled to 130 bytes, so further insertions there have 126 bytes
    // of room and need not shift the clusters behind it.
    QStringList roomy{"1/256", "2/130"};
    for (int cluster = 3; cluster <= 20; ++cluster)
        roomy << QStringLiteral("%1/256").arg(cluster);
    roomy << "0/10";
    QTest::newRow("a large record gets room where it grew, and grows there")
        << "w0=5000 i0=300:2 i0=300:2" << roomy.join(u' ') << 21u;
}

void TestClusterStore::records()
{
    QFETCH(QString, script);
    QFETCH(QString, map);
    QFETCH(quint32, freeIndex);

    QMap<quint32, QByteArray> expected;
    {
        // The block closes the store before its files are opened again below, which would be
        // refused while this store is open.
        auto store = openSmall(basePath());
        runScript(*store, script, expected);
        // A failed check inside runScript() returns from that function alone, so the test has to
        // ask whether it failed. Otherwise it would go on comparing a half-run script.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(store->freeClusterIndex(), freeIndex);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            QCOMPARE(store->readStream(it.key()), it.value());
            QCOMPARE(store->getMemoryInCluster(it.key()), quint64(it.value().size()));
        }
    }
    // There is one entry more than there are blanks. The files hold whole clusters whatever the
    // dataSize, so "0/10 0/100" makes 5120 + 2 * 256 = 5632 bytes.
    const qsizetype clusters = map.isEmpty() ? 0 : map.count(u' ') + 1;
    for (const QString& path : {basePath(), copyPath()}) {
        const QByteArray file = fileBytes(path);
        QCOMPARE(mapText(file), map);
        QCOMPARE(file.size(), 4096 + 1024 + clusters * 256);
        QCOMPARE(file.at(0), '\0');
    }
    auto reopened = openSmall(basePath());
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(reopened->freeClusterIndex(), freeIndex);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(reopened->readStream(it.key()), it.value());
}

// How each file is found: "missing", "empty", "clean", "dirty" (state 1),
// "ahead" (state 2: whole, its copy stale), with "+" for one more cluster
// than the other file and "-" for a file cut short inside its last cluster;
// "broken" is clean and of the size of "+", but its record's chain runs into a
// free cluster.
// The outcome is the record read from cluster 0 afterwards, or the error
// raised.
void TestClusterStore::opening_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("copy");
    // Which change of the opening fails, from 1; 0 for none.
    QTest::addColumn<int>("fault");
    // The one text expected through onInformation; empty when nothing may be reported.
    QTest::addColumn<QString>("message");
    // Read in two ways. When the store opens, "base" or "copy" tells whose record, "base record!"
    // or "copy record!", is read. When it does not, this is a text the error has to contain.
    QTest::addColumn<QString>("outcome");

    const QString none;
    QTest::newRow("both clean") << "clean"
                                << "clean" << 0 << none << "base";
    // Neither file is marked and both are whole, so nothing tells which one is right. The message
    // says so, and the base is taken.
    QTest::newRow("both clean, sizes differ") << "clean"
                                              << "clean+" << 0 << text(BothDamagedText) << "base";
    QTest::newRow("both dirty") << "dirty"
                                << "dirty" << 0 << text(BothDamagedText) << "base";
    QTest::newRow("dirty base") << "dirty"
                                << "clean" << 0 << text(BaseRestoredText) << "copy";
    QTest::newRow("dirty base, sizes differ") << "dirty+"
                                              << "clean" << 0 << text(BaseRestoredText) << "copy";
    QTest::newRow("empty base") << "empty"
                                << "clean" << 0 << text(BaseRestoredText) << "copy";
    QTest::newRow("missing base") << "missing"
                                  << "clean" << 0 << text(BaseRestoredText) << "copy";
    QTest::newRow("dirty copy") << "clean"
                                << "dirty" << 0 << text(CopyRestoredText) << "base";
    QTest::newRow("dirty copy, sizes differ") << "clean+"
                                              << "dirty" << 0 << text(CopyRestoredText) << "base";
    QTest::newRow("missing copy") << "clean"
                                  << "missing" << 0 << text(CopyRestoredText) << "base";
    QTest::newRow("base ahead of its copy") << "ahead"
                                            << "clean" << 0 << text(CopyRestoredText) << "base";
    QTest::newRow("base ahead of a dirty copy, sizes differ")
        << "ahead+"
        << "dirty" << 0 << text(CopyRestoredText) << "base";
    // Two files without any bytes give nothing to restore from: the opening ends in an error and
    // shows no message.
    QTest::newRow("both empty") << "empty"
                                << "empty" << 0 << none << "damaged";
    // Twins that disagree without a write to blame: the whole one wins.
    QTest::newRow("both clean, base cut short") << "clean-"
                                                << "clean" << 0 << text(BaseRestoredText) << "copy";
    QTest::newRow("both clean, copy cut short")
        << "clean"
        << "clean-" << 0 << text(CopyRestoredText) << "base";
    QTest::newRow("both dirty, base cut short") << "dirty-"
                                                << "dirty" << 0 << text(BaseRestoredText) << "copy";
    QTest::newRow("both dirty, copy cut short")
        << "dirty"
        << "dirty-" << 0 << text(CopyRestoredText) << "base";
    QTest::newRow("base's chain runs through a free cluster")
        << "broken"
        << "clean+" << 0 << text(BaseRestoredText) << "copy";
    QTest::newRow("copy's chain runs through a free cluster")
        << "clean+"
        << "broken" << 0 << text(CopyRestoredText) << "base";
    QTest::newRow("both clean, both cut short")
        << "clean-"
        << "clean+-" << 0 << text(BothDamagedText) << "damaged";
    QTest::newRow("both dirty, both cut short")
        << "dirty-"
        << "dirty-" << 0 << text(BothDamagedText) << "damaged";
    QTest::newRow("restoring a cut base from a whole copy fails")
        << "clean-"
        << "clean" << 1 << none << text(BaseRestoreFailedText);
    QTest::newRow("restoring the base fails")
        << "dirty"
        << "clean" << 1 << none << text(BaseRestoreFailedText);
    // A whole base opens without its copy, for reading only.
    QTest::newRow("restoring the copy fails") << "clean"
                                              << "dirty" << 1 << none << "base";
    QTest::newRow("restoring the copy of a base ahead fails") << "ahead"
                                                              << "clean" << 1 << none << "base";
    QTest::newRow("restoring the copy from a whole base fails") << "dirty"
                                                                << "dirty-" << 1 << none << "base";
    // In the three rows above the base is whole and opens without its copy. Here its own chain is
    // broken, so the failure to write the copy fails the opening.
    QTest::newRow("restoring the copy of a damaged base fails")
        << "broken"
        << "dirty" << 1 << none << text(CopyRestoreFailedText);
    // Marked, flushed, grown, and then the bytes fail: the room goes back.
    QTest::newRow("restoring the base fails once it grew")
        << "dirty"
        << "clean+" << 4 << none << text(BaseRestoreFailedText);
    QTest::newRow("restoring the copy fails once it grew") << "ahead+"
                                                           << "clean" << 4 << none << "base";
}

void TestClusterStore::opening()
{
    QFETCH(QString, base);
    QFETCH(QString, copy);
    QFETCH(int, fault);
    QFETCH(QString, message);
    QFETCH(QString, outcome);

    // Builds one file in the state the row names. The record tells the two files apart afterwards,
    // as it starts with "base" or "copy".
    const auto place = [](const QString& path, const QString& state, const QByteArray& record) {
        if (state == u"missing")
            return;
        if (state == u"empty")
            return writeFile(path, {});
        if (state == u"broken") {
            StoreImage image;
            // Entry 0 sends the chain on to cluster 1, but entry 1 has dataSize 0 and is therefore
            // free.
            image.map = {{1, quint32(record.size())}, {0, 0}};
            image.clusters = {record, {}};
            return writeFile(path, image.bytes());
        }
        const quint8 dirty = state.startsWith(u"dirty") ? 1 : state.startsWith(u"ahead") ? 2 : 0;
        // The marks can be combined: "clean+-" is an image of two clusters less 100 bytes. The cut
        // falls inside the last cluster, so header and map stay readable and only the length is
        // wrong.
        const QByteArray image = oneRecordImage(record, state.contains(u'+'), dirty);
        writeFile(path, state.endsWith(u'-') ? image.chopped(100) : image);
    };
    place(basePath(), base, "base record!");
    place(copyPath(), copy, "copy record!");
    // Taken before the opening, so that a failed restore can be shown to have given back the room
    // it took.
    const std::array<qint64, 2> sizes{QFileInfo(basePath()).size(), QFileInfo(copyPath()).size()};
    // Counting starts here, after both files are in place, so that fault 1 is the first change the
    // opening itself makes. 0 arms nothing.
    LockedFile::injectFault(fault);

    std::unique_ptr<QuestionBaseStore> store;
    QString error;
    try {
        store = openSmall(basePath());
    } catch (const Exception& e) {
        error = e.message();
    }
    LockedFile::injectFault(0);
    // The pair has to be complete after a failed opening too, or the busy cursor would stay on.
    QCOMPARE(m_busy, QList<bool>({true, false}));
    QCOMPARE(m_messages, message.isEmpty() ? QStringList() : QStringList{message});
    // A failed restore leaves both files at their sizes: whatever grew has
    // given its room back.
    if (fault) {
        QCOMPARE(QFileInfo(basePath()).size(), sizes[0]);
        QCOMPARE(QFileInfo(copyPath()).size(), sizes[1]);
    }
    if (!store) {
        QVERIFY2(error.contains(outcome), qPrintable(error));
        // A failed restore names the file it could not write, and why.
        if (fault)
            QVERIFY2(error.contains(QStringLiteral("Input/output error")), qPrintable(error));
        // onCopyBehind reports a copy that lags behind an open base. When the opening fails, the
        // error says it all and no report is made.
        QVERIFY(m_behind.isEmpty());
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(store->readStream(0), outcome.toLatin1() + " record!");
    if (fault) {
        QCOMPARE(m_behind.size(), 1);
        QCOMPARE(m_behind[0].mid(0, 2), (QStringList{"opening", copyPath()}));
        QVERIFY2(m_behind[0][2].contains(copyPath()), qPrintable(m_behind[0][2]));
        QVERIFY2(m_behind[0][2].contains(QStringLiteral("Input/output error")),
                 qPrintable(m_behind[0][2]));
        // The store was opened without a copy in step with it, so it reads but refuses to write.
        QVERIFY_THROWS_EXCEPTION(FileError, store->writeStream("more", 1));
        return;
    }
    QVERIFY(m_behind.isEmpty());
    if (message == text(BaseRestoredText) || message == text(CopyRestoredText)) {
        QCOMPARE(fileBytes(basePath()), fileBytes(copyPath()));
        QCOMPARE(fileBytes(basePath()).at(0), '\0');
    }
    // A file made in place of a missing one gets the same owner-only mode as the files of a new
    // store.
    if (base == u"missing")
        QCOMPARE(fileMode(basePath()), 0600);
    if (copy == u"missing")
        QCOMPARE(fileMode(copyPath()), 0600);
}

void TestClusterStore::damagedStore_data()
{
    QTest::addColumn<QByteArray>("file");

    // Record 0 has 10 bytes, record 1 has 256 bytes in cluster 1 and 20 more in cluster 2. Each
    // row starts from this valid store and spoils something in it.
    StoreImage valid;
    valid.map = {{0, 10}, {2, 256}, {0, 20}};
    valid.clusters = {"a", "b", "c"};

    StoreImage image = valid;
    image.clusterSize = 0;
    QTest::newRow("cluster size 0") << image.bytes();
    image = valid;
    // Two bytes cannot hold even the 4-byte count at the start of the area.
    image.mapArea = 2;
    QTest::newRow("map area too small for its count") << image.bytes();
    image = valid;
    // Multiplied by the 8 bytes of an entry, this count leaves the range of 32 bits, so the row
    // tries the size arithmetic as well as the limit.
    image.count = 0xFFFFFFFF;
    QTest::newRow("huge count") << image.bytes();
    image = valid;
    // 128 entries need 4 + 8 * 128 = 1028 bytes, four more than an area of 1024.
    image.count = 128;
    QTest::newRow("count beyond the map area") << image.bytes();
    // The length of a file has to match its header and count exactly, so one byte less or more is
    // damage.
    QTest::newRow("one byte short") << valid.bytes().chopped(1);
    QTest::newRow("one byte long") << valid.bytes() + 'x';
    QTest::newRow("header only") << valid.bytes().left(100);
    image = valid;
    image.map[1] = {1, 256};
    QTest::newRow("chain to itself") << image.bytes();
    image = valid;
    // Clusters 1 and 2 point at each other: a reader that followed the chain without a check would
    // not come to an end.
    image.map = {{0, 10}, {2, 256}, {1, 256}};
    QTest::newRow("cycle of two clusters") << image.bytes();
    image = valid;
    image.map[1] = {7, 256};
    QTest::newRow("chain leaving the map") << image.bytes();
    image = valid;
    image.map[0] = {0, 257};
    QTest::newRow("cluster claiming more than its size") << image.bytes();
    image = valid;
    image.map[2] = {0, 0};
    QTest::newRow("chain running into a free cluster") << image.bytes();
    image = valid;
    // Clusters 0 and 1 both go on at 2, so rewriting or freeing one record would spoil the other.
    image.map = {{2, 256}, {2, 256}, {0, 20}};
    QTest::newRow("two chains joining") << image.bytes();
}

// Both files get the same damage, so neither can restore the other. The opening has to fail and
// leave every byte of both as it was.
void TestClusterStore::damagedStore()
{
    QFETCH(QByteArray, file);
    writeFile(basePath(), file);
    writeFile(copyPath(), file);
    QVERIFY_THROWS_EXCEPTION(FileError, openSmall(basePath()));
    QCOMPARE(m_busy, QList<bool>({true, false}));
    QCOMPARE(fileBytes(basePath()), file);
    QCOMPARE(fileBytes(copyPath()), file);
}

// Maps far longer than the stretches the opening checks and compares at a
// time: a difference or damage deep in a map counts as at its start. The
// twins are clean and of one size.
void TestClusterStore::longMaps_data()
{
    QTest::addColumn<QByteArray>("base");
    QTest::addColumn<QByteArray>("copy");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("opens");

    StoreImage whole;
    // 5000 entries take 4 + 8 * 5000 = 40004 bytes, far more than the 1024 that openSmall() names.
    // That these files open shows that the area size in the header is the one used.
    whole.mapArea = 64 << 10;
    for (int i = 0; i < 5000; ++i) {
        whole.map.append({0, 1});
        whole.clusters.append("x");
    }
    const QString none;
    StoreImage image = whole;
    // Record 10 now has two bytes, one in cluster 10 and one in 4600, which is the "xx" that
    // longMaps() reads at the end.
    image.map[10] = {4600, 1};
    QTest::newRow("a chain across the map") << image.bytes() << image.bytes() << none << true;
    // Taken before entry 4500 is changed, so that this image is whole and differs from the later
    // ones in that entry alone.
    const QByteArray wholeBytes = image.bytes();
    image.map[4500] = {0, 2};
    QTest::newRow("whole twins whose maps differ far in")
        << wholeBytes << image.bytes() << none << true;
    // 257 is one byte more than a cluster holds, which makes the entry damaged and not merely
    // different.
    image.map[4500] = {0, 257};
    QTest::newRow("copy damaged far in")
        << wholeBytes << image.bytes() << text(CopyRestoredText) << true;
    QTest::newRow("base damaged far in")
        << image.bytes() << wholeBytes << text(BaseRestoredText) << true;
    image = whole;
    image.map[10] = {4600, 1};
    // Entries 10 and 300 both go on at 4600. Both files carry the same fault, so there is no whole
    // twin to restore from.
    image.map[300] = {4600, 1};
    QTest::newRow("chains joining far apart")
        << image.bytes() << image.bytes() << text(BothDamagedText) << false;
}

void TestClusterStore::longMaps()
{
    QFETCH(QByteArray, base);
    QFETCH(QByteArray, copy);
    QFETCH(QString, message);
    QFETCH(bool, opens);
    writeFile(basePath(), base);
    writeFile(copyPath(), copy);

    std::unique_ptr<QuestionBaseStore> store;
    if (opens)
        store = openSmall(basePath());
    else
        QVERIFY_THROWS_EXCEPTION(FileError, openSmall(basePath()));
    QCOMPARE(m_messages, message.isEmpty() ? QStringList() : QStringList{message});
    // A restored file is its twin; without damage nothing is rewritten.
    const QByteArray& kept = message == text(BaseRestoredText) ? copy : base;
    QCOMPARE(fileBytes(basePath()), kept);
    // Without a message each file keeps its own bytes, even where the two maps differ; with a
    // message about a restore both end up as the whole one.
    QCOMPARE(fileBytes(copyPath()), message.isEmpty() ? copy : kept);
    if (store)
        QCOMPARE(store->readStream(10), QByteArray("xx"));
}

// The base's record 0 links to a free cluster at the free tail of its map, its
// copy is whole: the opening restores the base, and whatever the next write
// does, the store opens again and holds what was written.
void TestClusterStore::writesAfterRestoredMap_data()
{
    QTest::addColumn<QString>("script");

    QTest::newRow("clearing the garbage tail") << "g";
    QTest::newRow("new record at the free index") << "f=10";
    QTest::newRow("growing the record") << "w0=600";
    QTest::newRow("shrinking the record") << "w0=5";
    QTest::newRow("new record past the map") << "w3=10";
    QTest::newRow("deleting the record") << "D0";
    QTest::newRow("header field") << "uteacher";
}

void TestClusterStore::writesAfterRestoredMap()
{
    QFETCH(QString, script);

    // Seed 0 does not occur in runScript(), which starts at 1, so the bytes found at the start
    // differ from anything the script writes.
    const QByteArray record = payload(0, 10);
    StoreImage image;
    image.map = {{1, 10}, {0, 0}, {0, 0}};
    image.clusters = {record, {}, {}};
    writeFile(basePath(), image.bytes());
    image.map[0] = {0, 10};
    writeFile(copyPath(), image.bytes());

    QMap<quint32, QByteArray> expected{{0, record}};
    {
        auto store = openSmall(basePath());
        QCOMPARE(store->readStream(0), record);
        // If the store went on with the map it had first read from the base, this operation could
        // put the link to the free cluster back into the restored file.
        runScript(*store, script, expected);
        if (QTest::currentTestFailed())
            return;
    }
    std::unique_ptr<QuestionBaseStore> reopened;
    try {
        reopened = openSmall(basePath());
    } catch (const Exception& error) {
        QFAIL(qPrintable(error.message()));
    }
    // Only the first opening had anything to restore.
    QCOMPARE(m_messages, QStringList{text(BaseRestoredText)});
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(reopened->readStream(it.key()), it.value());
    QCOMPARE(mapText(fileBytes(basePath())), mapText(fileBytes(copyPath())));
}

void TestClusterStore::headerFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("read");

    const auto units = utf16Bytes;
    // The setter stores the blanks it is given and pads the rest, while the getter trims. The
    // constructor differs: it trims the name before storing it, as newStore() shows.
    QTest::newRow("user padded, not trimmed")
        << "user"
        << " ab " << 17 << units(QStringLiteral(" ab ").leftJustified(32)) << "ab";
    // 40 characters for a field of 32 units. The rest has to be cut, because the password starts
    // directly behind the field.
    const QString longName = QStringLiteral("0123456789").repeated(4);
    QTest::newRow("user cut to 32 units")
        << "user" << longName << 17 << units(longName.left(32)) << longName.left(32);
    // These letters lie outside Latin-1, so the row fails if units are narrowed to one byte on the
    // way.
    QTest::newRow("password") << "password" << QString::fromUtf8("şifrə") << 81
                              << units(QString::fromUtf8("şifrə").leftJustified(32))
                              << QString::fromUtf8("şifrə");
    QTest::newRow("remember login") << "remember"
                                    << "1" << 153 << QByteArray("\1") << "1";
    // Stored are a byte 6, a byte with the length 9, and the nine characters. The literal is split
    // because \x09 followed directly by a "b" would be read as one longer hexadecimal number.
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

    auto store = openSmall(basePath());
    const QUuid guid = QUuid::createUuid();
    store->setGuid(guid);
    QCOMPARE(store->guid(), guid);
    // Sets the field the row names and returns what the store then reads. The flag is turned into
    // "1" so that one comparison of texts serves all four fields.
    const auto readBack = [&] {
        if (field == u"user") {
            store->setUser(value);
            return store->user();
        }
        if (field == u"password") {
            store->setPassword(value);
            return store->password();
        }
        if (field == u"remember") {
            store->setRememberLogin(true);
            return QString::number(int(store->rememberLogin()));
        }
        store->setMotherboardAndProcessor(value);
        return store->motherboardAndProcessor();
    };
    QCOMPARE(readBack(), read);
    // A header field has to reach both files. Byte 0 must be zero again by the time the setter has
    // returned, as neither file may stay marked.
    for (const QString& path : {basePath(), copyPath()}) {
        const QByteArray file = fileBytes(path);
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
    // Here the length takes four bytes and counts 16-bit units, two in this row. The literal
    // contains zero bytes, so its size of 9 is passed along; otherwise it would end at the first
    // zero.
    QTest::newRow("wide string") << QByteArray("\x12\x02\0\0\0\x4a\x04\x4b\x04", 9)
                                 << QString::fromUtf8("ъы") << false;
    // One leading byte and four bytes of length leave 4096 - 154 - 5 = 3937 characters, the last
    // of which is the last byte of the header.
    QByteArray endsAtLimit("\x0c\0\0\0\0", 5);
    qToLittleEndian<quint32>(4096 - 154 - 5, endsAtLimit.data() + 1);
    endsAtLimit += QByteArray(4096 - 154 - 5, 'x');
    QTest::newRow("ending at the header's end")
        << endsAtLimit << QString(4096 - 154 - 5, u'x') << false;
    // The same bytes with a length of 3938: the text would run on into offset 4096, where the
    // cluster count is stored.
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
    writeFile(basePath(), image.bytes());
    writeFile(copyPath(), image.bytes());
    // A bad machine text does not keep the store from opening. It shows when the text is asked
    // for.
    auto store = openSmall(basePath());
    if (refused)
        QVERIFY_THROWS_EXCEPTION(ReadError, store->motherboardAndProcessor());
    else
        QCOMPARE(store->motherboardAndProcessor(), text);

    // A text that would not end inside the header is refused before writing.
    QVERIFY_THROWS_EXCEPTION(ArgumentOutOfRangeError,
                             store->setMotherboardAndProcessor(QString(4000, u'y')));
    // 4000 characters exceed the 4096 - 154 = 3942 bytes between the start of the text and the end
    // of the header. Comparing with the placed image shows that not even the dirty mark was
    // written.
    QCOMPARE(fileBytes(basePath()), image.bytes());
    QCOMPARE(fileBytes(copyPath()), image.bytes());
}

// A write that the map area or the 4 GiB cluster area cannot take is refused
// before anything is written; the store stays usable.
void TestClusterStore::limits_data()
{
    QTest::addColumn<quint32>("clusterSize");
    QTest::addColumn<qsizetype>("existing");
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<bool>("refused");

    // The record takes all 127 entries of the area. One byte more, as in the next row, needs a
    // 128th.
    QTest::newRow("map area exactly full") << 256u << qsizetype(0) << qsizetype(127 * 256) << false;
    QTest::newRow("map area one cluster short")
        << 256u << qsizetype(0) << qsizetype(127 * 256 + 1) << true;
    // Two clusters of 0x7FFFFFFF bytes make 0xFFFFFFFE. With 0x80000000, as in the next row, they
    // make exactly 4 GiB, one more than 32 bits can express.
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

    QuestionBaseStore store(basePath(), QString(), QString(), clusterSize, SmallMapArea);
    if (existing > 0)
        store.writeStream(payload(1, existing), 0);
    const QStringList paths{basePath(), copyPath()};
    // Header and map area are enough to show that nothing was written, together with the file
    // size. Reading whole files would mean reading clusters of up to 2 GiB.
    QList<QByteArray> mapsBefore;
    for (const QString& path : paths)
        mapsBefore << fileBytes(path, 4096 + SmallMapArea);
    const qint64 sizeBefore = QFileInfo(basePath()).size();
    const QByteArray record = payload(2, length);
    // 0 in the empty store and 1 behind the single existing record.
    const quint32 index = store.freeClusterIndex();
    if (!refused) {
        store.writeStream(record, index);
        QCOMPARE(store.readStream(index), record);
        return;
    }
    QVERIFY_THROWS_EXCEPTION(FileError, store.writeStream(record, index));
    for (qsizetype i = 0; i < paths.size(); ++i) {
        QCOMPARE(fileBytes(paths[i], 4096 + SmallMapArea), mapsBefore[i]);
        QCOMPARE(QFileInfo(paths[i]).size(), sizeBefore);
    }
    QCOMPARE(store.freeClusterIndex(), index);
    // A refusal before writing differs from a write that failed halfway: failedWrite() shows that
    // the latter stops all further writes, while here the store goes on as before.
    store.writeStream("still writable", 0);
    QCOMPARE(store.readStream(0), QByteArray("still writable"));
}

// Record 0 of a store (two clusters, then two more after the records at 2
// and 3) grows; the n-th change of a file in that write fails. A fault in the
// base's part fails the write; one in the copy's part leaves the write made,
// the copy behind and reported; a fault in what follows the copy (the base
// back to clean) only costs a needless restore of the copy.
void TestClusterStore::failedWrite_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("persistent");
    QTest::addColumn<QString>("failing");

    // Record the changes one write makes to both files.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("count.tqqbf"));
    // failedWrite() repeats these writes with the same sizes and in the same order. If the two
    // drift apart, the fault numbers found here point at other changes there.
    QuestionBaseStore store(path, QString(), QString(), SmallCluster, SmallMapArea);
    store.writeStream(payload(1, 300), 0);
    store.writeStream(payload(2, 10), 2);
    store.writeStream(payload(3, 10), 3);
    std::vector<LockedFile::Change> changes;
    LockedFile::recordChanges(&changes);
    // 900 bytes need four clusters. The record has 0 and 1, and 2 and 3 are taken, so it goes on
    // at 4 and 5 and both files grow.
    store.writeStream(payload(4, 900), 0);
    LockedFile::recordChanges(nullptr);
    const QString copyPath = QuestionBaseStore::copyFileNameOf(path);
    const auto ofCopy = [&](const LockedFile::Change& change) { return change.path == copyPath; };
    // Positions count from 0 and faults from 1, so the position of the first change of the copy
    // equals the number of changes before it. If the copy's changes were at 5 to 8, this would be
    // 5 and lastOfCopy 9: faults 1 to 5 hit the base, 6 to 9 the copy, and later ones neither
    // part.
    const int firstOfCopy =
        int(std::find_if(changes.begin(), changes.end(), ofCopy) - changes.begin());
    // Searching backwards, the distance to rend() is the position plus one, which is already the
    // fault number of the last change of the copy.
    const int lastOfCopy =
        int(changes.rend() - std::find_if(changes.rbegin(), changes.rend(), ofCopy));
    // The base has to be changed both before and after the copy; without that, one of the three
    // groups of faults would be empty.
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

    const QByteArray oldRecord = payload(1, 300);
    const QByteArray newRecord = payload(4, 900);
    const QList<std::pair<quint32, QByteArray>> others = {{2, payload(2, 10)}, {3, payload(3, 10)}};
    // A fault in the base's part leaves the old record standing. In the two other cases the base
    // already holds the new one, and the write counts as made.
    const QByteArray& intact = failing == u"base" ? oldRecord : newRecord;
    {
        auto store = openSmall(basePath());
        store->writeStream(oldRecord, 0);
        for (const auto& [index, bytes] : others)
            store->writeStream(bytes, index);

        const QString failingPath = failing == u"base" ? basePath() : copyPath();
        const qint64 sizeBefore = QFileInfo(failingPath).size();
        // Armed after the writes that set up the store, so that fault 1 is the first change of the
        // write under test.
        LockedFile::injectFault(fault, persistent);
        if (failing == u"base")
            QVERIFY_THROWS_EXCEPTION(FileError, store->writeStream(newRecord, 0));
        else
            store->writeStream(newRecord, 0);
        LockedFile::injectFault(0);
        if (failing == u"copy") {
            QCOMPARE(m_behind.size(), 1);
            QCOMPARE(m_behind[0].mid(0, 2), (QStringList{"change", copyPath()}));
            QVERIFY2(m_behind[0][2].contains(QStringLiteral("Input/output error")),
                     qPrintable(m_behind[0][2]));
        } else {
            QVERIFY(m_behind.isEmpty());
        }
        // The record grows the files: a disk that refused a write gets back
        // what it took, unless the disk refuses everything from then on.
        if (failing != u"none" && !persistent)
            QCOMPARE(QFileInfo(failingPath).size(), sizeBefore);

        // Until it is reopened the store shows what its intact file holds.
        QCOMPARE(store->readStream(0), intact);
        for (const auto& [index, bytes] : others)
            QCOMPARE(store->readStream(index), bytes);
        // After a fault in either file's main part the store still reads, but refuses records and
        // header fields alike until it is opened again.
        if (failing != u"none") {
            QVERIFY_THROWS_EXCEPTION(FileError, store->writeStream("more", 4));
            QVERIFY_THROWS_EXCEPTION(FileError, store->setUser(QStringLiteral("x")));
        }
    }
    auto reopened = openSmall(basePath());
    const QByteArray record = reopened->readStream(0);
    // When the disk refuses everything from the fault on, what the files look like depends on
    // where it began. Either record is right, as long as it is whole.
    if (persistent) {
        QVERIFY(record == oldRecord || record == newRecord);
    } else {
        QCOMPARE(record, intact);
        QCOMPARE(m_messages,
                 QStringList{text(failing == u"base" ? BaseRestoredText : CopyRestoredText)});
    }
    for (const auto& [index, bytes] : others)
        QCOMPARE(reopened->readStream(index), bytes);
}

// A base with one record gains a second while the disk has room for the
// base's part of the write only. The base holds it: the write is made, and
// the copy it could not update is reported and given back its room. While the
// disk stays full the base opens without its copy, for reading; once there is
// room, its copy is restored and the base holds the added record once.
void TestClusterStore::copyOnlyFullDisk()
{
    const QByteArray first = payload(1, 300);
    // 20000 bytes take 79 clusters, so the base grows from 4096 + 1024 + 2 * 256 = 5632 bytes to
    // 25856, while the copy has to stay at 5632.
    const QByteArray added = payload(2, 20000);
    quint32 addedAt = 0;
    const auto sizeOf = [](const QString& path) { return QFileInfo(path).size(); };
    qint64 copySize = 0;
    qint64 grownSize = 0;
    {
        auto store = openSmall(basePath());
        store->writeStream(first, 0);
        copySize = sizeOf(copyPath());
        addedAt = store->freeClusterIndex();
        // The path confines the fault to the copy. From its first change on each one fails, as on
        // a full disk, and the base is written as usual.
        LockedFile::injectFault(1, true, ENOSPC, copyPath());
        store->writeStream(added, addedAt);
        grownSize = sizeOf(basePath());
        QVERIFY(grownSize > copySize);
        QCOMPARE(sizeOf(copyPath()), copySize);
        QCOMPARE(m_behind.size(), 1);
        QCOMPARE(m_behind[0].mid(0, 2), (QStringList{"change", copyPath()}));
        QVERIFY2(m_behind[0][2].contains(copyPath()) &&
                     m_behind[0][2].contains(QStringLiteral("The disk is full")),
                 qPrintable(m_behind[0][2]));
        QCOMPARE(store->readStream(addedAt), added);
        // The record is in the base already. As the store refuses another write, a caller that
        // tries again cannot add it twice.
        QVERIFY_THROWS_EXCEPTION(FileError, store->writeStream(added, store->freeClusterIndex()));
    }
    m_behind.clear();
    {
        // Still full: the copy cannot be restored, the base opens all the same.
        LockedFile::injectFault(1, true, ENOSPC);
        auto store = openSmall(basePath());
        // Disarmed once the store is open. The refusal further down thus comes from how the store
        // was opened and not from a failing disk.
        LockedFile::injectFault(0);
        QCOMPARE(m_behind.size(), 1);
        QCOMPARE(m_behind[0].mid(0, 2), (QStringList{"opening", copyPath()}));
        QVERIFY2(m_behind[0][2].contains(QStringLiteral("The disk is full")),
                 qPrintable(m_behind[0][2]));
        QCOMPARE(store->readStream(0), first);
        QCOMPARE(store->readStream(addedAt), added);
        QCOMPARE(sizeOf(copyPath()), copySize);
        QVERIFY_THROWS_EXCEPTION(FileError, store->writeStream("more", 0));
    }
    m_behind.clear();
    auto store = openSmall(basePath());
    QCOMPARE(m_messages, QStringList{text(CopyRestoredText)});
    QVERIFY(m_behind.isEmpty());
    QCOMPARE(store->readStream(0), first);
    QCOMPARE(store->readStream(addedAt), added);
    // The free index is the end of the map, so there is no free entry below it, and the base has
    // kept its size: the record was neither lost nor added again.
    QCOMPARE(store->freeClusterIndex(), store->countOfClusters());
    QCOMPARE(sizeOf(basePath()), grownSize);
    QCOMPARE(fileBytes(copyPath()), fileBytes(basePath()));
}

// A real limit on the file size, not an injected fault: the copy cannot grow
// to the base's size, and the base opens all the same, naming the copy and
// the system's reason.
void TestClusterStore::copyNotRestoredUnderFileSizeLimit()
{
    // The base is ahead and has two clusters, while the copy is clean and has one. Restoring the
    // copy must therefore lengthen it, which the child's limit forbids.
    writeFile(basePath(), oneRecordImage("base record!", true, 2));
    writeFile(copyPath(), oneRecordImage("copy record!", false, 0));
    const qint64 copySize = QFileInfo(copyPath()).size();
    QProcess child;
    QCOMPARE(startChild(child, QStringLiteral("--child-open-limited"),
                        {basePath(), QString::number(copySize)}),
             0);
    QVERIFY(child.waitForFinished());
    QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());
    // The child prints the copy, the reason and record 1, each on a line of its own. value() gives
    // an empty string for a line that did not come, so a short output fails the comparison instead
    // of running out of range.
    const QStringList lines = QString::fromLocal8Bit(child.readAllStandardOutput()).split(u'\n');
    QCOMPARE(lines.value(0), copyPath());
    QVERIFY2(lines.value(1).contains(copyPath()) &&
                 lines.value(1).contains(QStringLiteral("large")),
             qPrintable(lines.value(1)));
    QCOMPARE(lines.value(2), QStringLiteral("extra"));
    QCOMPARE(QFileInfo(copyPath()).size(), copySize);

    // Without the limit the copy catches up.
    auto store = openSmall(basePath());
    QCOMPARE(m_messages, QStringList{text(CopyRestoredText)});
    QCOMPARE(fileBytes(copyPath()).mid(1), fileBytes(basePath()).mid(1));
}

// A write refused for a full map in the middle of an edit changes nothing:
// until the edit ends (dropped), every record reads as before the refused
// write, the records the edit wrote included, and the map's figures stay.
void TestClusterStore::refusedWriteChangesNothing()
{
    // 127 entries fit the small map area; 121 are taken.
    auto store = openSmall(basePath());
    // These 150 bytes fit one cluster and the large record fills 120, which gives the 121 entries
    // in use.
    const QByteArray first = payload(1, 150);
    const QByteArray large = payload(2, 120 * SmallCluster);
    store->writeStream(first, 0);
    store->writeStream(large, 1);
    const QByteArray filesBefore = fileBytes(basePath()) + fileBytes(copyPath());
    {
        ClusterStore::Edit edit(*store);
        // Two more clusters bring the map to 123 entries. That leaves four free, while the write
        // that follows needs nine.
        const QByteArray pending = payload(3, 2 * SmallCluster);
        const quint32 pendingAt = store->freeClusterIndex();
        store->writeStream(pending, pendingAt);
        const quint32 count = store->countOfClusters();
        const quint32 freeIndex = store->freeClusterIndex();
        const quint64 unused = store->unUsedMemory();
        // Record 0 would take ten clusters: its own and nine more above.
        QVERIFY_THROWS_EXCEPTION(FileError, store->writeStream(payload(4, 10 * SmallCluster), 0));
        QCOMPARE(store->readStream(0), first);
        QCOMPARE(store->getMemoryInCluster(0), quint64(first.size()));
        QCOMPARE(store->readStream(1), large);
        QCOMPARE(store->readStream(pendingAt), pending);
        QCOMPARE(store->countOfClusters(), count);
        QCOMPARE(store->freeClusterIndex(), freeIndex);
        QCOMPARE(store->unUsedMemory(), unused);
        // Committing an edit that contains a refused write raises nothing here. It is dropped
        // without a trace, which the comparison of both files shows.
        edit.commit();
    }
    QCOMPARE(fileBytes(basePath()) + fileBytes(copyPath()), filesBefore);
    QCOMPARE(store->countOfClusters(), 121u);
    store->writeStream("still writable", 0);
    QCOMPARE(store->readStream(0), QByteArray("still writable"));
}

// The limit is one the system enforces in a child process. The write is refused there and leaves
// the base in need of repair, so the next opening has to restore it from the copy, which still
// holds the old record.
void TestClusterStore::fileSizeLimit()
{
    const QByteArray oldRecord = payload(1, 300);
    {
        auto store = openSmall(basePath());
        store->writeStream(oldRecord, 0);
    }
    QProcess child;
    QCOMPARE(startChild(child, QStringLiteral("--child-file-size"), {basePath()}), 0);
    QVERIFY(child.waitForFinished());
    QVERIFY2(child.exitCode() == 3, child.readAllStandardError().constData());

    auto store = openSmall(basePath());
    QCOMPARE(m_messages, QStringList{text(BaseRestoredText)});
    QCOMPARE(store->readStream(0), oldRecord);
}

// An edit of several records costs the flushes of one write, and nothing of
// it reaches either file before it ends.
void TestClusterStore::editSharesFlushes()
{
    auto store = openSmall(basePath());
    store->writeStream(payload(1, 10), 0);
    std::vector<Change> changes;
    LockedFile::recordChanges(&changes);
    // Looks at the recording as it is when called. It therefore counts a single write first and,
    // once the recording has been cleared, the whole edit.
    const auto flushes = [&] {
        return std::count_if(changes.begin(), changes.end(),
                             [](const Change& change) { return change.kind == Change::Flush; });
    };
    // This record takes clusters 1 and 2. The edit below rewrites it at 1 and adds another one at
    // the free index.
    store->writeStream(payload(2, 300), store->freeClusterIndex());
    const auto singleWrite = flushes();
    QCOMPARE(singleWrite, 4);
    changes.clear();
    const std::array<QByteArray, 2> before{fileBytes(basePath()), fileBytes(copyPath())};
    {
        ClusterStore::Edit edit(*store);
        store->writeStream(payload(3, 20), 0);
        store->writeStream(payload(4, 700), store->freeClusterIndex());
        store->writeStream(payload(5, 40), 1);
        QVERIFY(changes.empty());
        QCOMPARE(fileBytes(basePath()), before[0]);
        QCOMPARE(fileBytes(copyPath()), before[1]);
        edit.commit();
    }
    LockedFile::recordChanges(nullptr);
    // Three records in one edit cost as many flushes as the single record before it.
    QCOMPARE(flushes(), singleWrite);
    QCOMPARE(store->readStream(0), payload(3, 20));
    QCOMPARE(store->readStream(1), payload(5, 40));
}

// In a map of thousands of entries, a write puts into the map areas of the
// two files the count and the entries it changed, not the map: an edit costs
// what it changes. Reopened, the store holds every record.
void TestClusterStore::writeCostsWhatItChanges()
{
    constexpr int Records = 5000;
    constexpr quint32 MapArea = 64 << 10;
    QMap<quint32, QByteArray> expected;
    {
        QuestionBaseStore store(basePath(), QString(), QString(), SmallCluster, MapArea);
        {
            ClusterStore::Edit edit(store);
            for (int i = 0; i < Records; ++i) {
                // The number of entries is also the index just past the map. Each record of 100
                // bytes fits one cluster, so the indexes run from 0 to 4999.
                const quint32 index = store.countOfClusters();
                expected[index] = payload(i, 100);
                store.writeStream(expected[index], index);
            }
            edit.commit();
        }
        std::vector<Change> changes;
        LockedFile::recordChanges(&changes);
        // Adds up the writes of both files that start within the map area and then empties the
        // recording, so that each call answers for the one write before it.
        const auto mapBytesWritten = [&] {
            qsizetype bytes = 0;
            for (const Change& change : changes)
                if (change.kind == Change::Write && change.position >= 4096 &&
                    change.position < 4096 + MapArea)
                    bytes += change.bytes.size();
            changes.clear();
            return bytes;
        };
        expected[1] = payload(-1, 200); // one entry changes
        store.writeStream(expected[1], 1);
        const qsizetype rewrite = mapBytesWritten();
        const quint32 added = store.freeClusterIndex(); // one entry more
        expected[added] = payload(-2, 50);
        store.writeStream(expected[added], added);
        const qsizetype addition = mapBytesWritten();
        expected[2] = payload(-3, 600); // three entries change, two of them new
        store.writeStream(expected[2], 2);
        const qsizetype growth = mapBytesWritten();
        LockedFile::recordChanges(nullptr);
        QCOMPARE(added, quint32(Records));
        // For each file the 4-byte count and one 8-byte entry, 24 bytes in all, against more than
        // 40000 for one whole map.
        QVERIFY2(rewrite <= 2 * (4 + 8), qPrintable(QString::number(rewrite)));
        QVERIFY2(addition <= 2 * (4 + 8), qPrintable(QString::number(addition)));
        // The record now uses the entries 2, 5001 and 5002. The bound allows a stretch of 64
        // entries per file, 1032 bytes in all, so the two new neighbours may be written together,
        // but the thousands in between may not.
        QVERIFY2(growth <= 2 * (4 + 8 * 64), qPrintable(QString::number(growth)));
    }
    QCOMPARE(mapText(fileBytes(basePath())), mapText(fileBytes(copyPath())));
    auto reopened = std::make_unique<QuestionBaseStore>(basePath(), QString(), QString(),
                                                        SmallCluster, MapArea);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(reopened->readStream(it.key()), it.value());
}

void TestClusterStore::crashSafety_data()
{
    QTest::addColumn<bool>("edits");
    QTest::addColumn<int>("runs");
    QTest::newRow("single writes") << false << 300;
    QTest::newRow("edits of all records") << true << 150;
}

// A writer killed at random points, a few hundred times: every reopening
// finds each record whole, either as last acknowledged or as the one write
// that was in flight; with edits, the records of the edit in flight are all
// old or all new.
void TestClusterStore::crashSafety()
{
    QFETCH(bool, edits);
    QFETCH(int, runs);
    constexpr quint32 recordCount = 5;
    QStringList starts;
    {
        QuestionBaseStore store(basePath(), QString(), QString(), SmallCluster, 4096);
        for (quint32 record = 0; record < recordCount; ++record) {
            const quint32 index = store.freeClusterIndex();
            // Version 0 of each record, which is also where the list of known versions starts. The
            // clusters are kept as text because they travel to the child on its command line.
            store.writeStream(crashRecord(record, 0), index);
            starts << QString::number(index);
        }
    }
    std::vector<quint32> known(recordCount, 0);
    // A fixed seed repeats the delays and the seeds of the children. Where exactly a kill lands
    // still depends on the machine.
    std::mt19937 random(20240611);
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        QCOMPARE(startChild(child,
                            edits ? QStringLiteral("--child-crash-edits")
                                  : QStringLiteral("--child-crash"),
                            QStringList{basePath(), QString::number(random())} + starts),
                 0);
        // Less than 30 milliseconds, so a child may die while starting, while opening the store or
        // in the middle of its writes.
        QThread::usleep(random() % 30000);
        child.kill();
        QVERIFY(child.waitForFinished());
        // A child that ended by itself has either found a torn record or met an exception. Both
        // are failures, and its error output explains them.
        QVERIFY2(child.exitStatus() == QProcess::CrashExit,
                 child.readAllStandardError().constData());

        // A record the child did not mention keeps the version found after the last run.
        std::vector<quint32> acknowledged = known;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            // A line holds pairs of record and version: "3 12" for a single write, "0 7 1 7 2 7 3
            // 7 4 7" for an edit. The piece behind the last line break has one empty field and
            // adds no pair.
            const QList<QByteArray> fields = line.trimmed().split(' ');
            for (qsizetype i = 0; i + 1 < fields.size(); i += 2)
                acknowledged[fields[i].toUInt()] = fields[i + 1].toUInt();
        }
        m_messages.clear();
        // Opens what the kill left behind and repairs it if need be. It is closed at the end of
        // each round, before the next child opens the same files.
        QuestionBaseStore store(basePath(), QString(), QString(), SmallCluster, 4096);
        QVERIFY(!m_messages.contains(text(BothDamagedText)));
        int inFlight = 0;
        for (quint32 record = 0; record < recordCount; ++record) {
            const QByteArray bytes = store.readStream(starts[record].toUInt());
            const auto version = crashVersion(bytes, record);
            QVERIFY2(version,
                     qPrintable(QStringLiteral("run %1: record %2 is torn").arg(run).arg(record)));
            // One version ahead means that the write was complete but the kill came before its
            // line was printed.
            QVERIFY2(*version == acknowledged[record] || *version == acknowledged[record] + 1,
                     qPrintable(QStringLiteral("run %1: record %2 has version %3, expected %4")
                                    .arg(run)
                                    .arg(record)
                                    .arg(*version)
                                    .arg(acknowledged[record])));
            inFlight += *version != acknowledged[record];
            // The next child counts on from what the file holds, whether that was acknowledged or
            // not, so the same version has to be the starting point here.
            known[record] = *version;
        }
        if (edits)
            QVERIFY2(inFlight == 0 || inFlight == int(recordCount),
                     qPrintable(QStringLiteral("run %1: %2 records of an edit are new")
                                    .arg(run)
                                    .arg(inFlight)));
        else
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
        auto store = openSmall(basePath());
        // Record a takes clusters 0 and 1, b takes 2, and c takes 3 to 5. The layout decides what
        // the operations of the script do to the end of the file.
        for (auto [index, size] : {std::pair{&a, 300}, {&b, 10}, {&c, 600}}) {
            *index = store->freeClusterIndex();
            state.records[*index] = payload(int(*index), size);
            store->writeStream(state.records[*index], *index);
        }
    }
    // The copy is marked dirty: the script's opening restores it.
    std::array<QByteArray, 2> before{fileBytes(basePath()), fileBytes(copyPath())};
    before[1][0] = 1;
    writeFile(copyPath(), before[1]);

    // The state after each operation of the script, and the changes made by
    // the time it returned.
    std::vector<StoreState> states{state};
    // ends[i] belongs to states[i + 1], because states begins with the state before the first
    // operation.
    std::vector<size_t> ends;
    std::vector<Change> changes;
    LockedFile::recordChanges(&changes);
    {
        std::unique_ptr<QuestionBaseStore> store;
        // The state has to describe the result before step() is called, since it is stored right
        // after the operation returns.
        const auto step = [&](auto operation) {
            operation();
            states.push_back(state);
            ends.push_back(changes.size());
        };
        const auto write = [&](quint32 index, const QByteArray& bytes) {
            state.records[index] = bytes;
            step([&] { store->writeStream(bytes, index); });
        };
        step([&] { store = openSmall(basePath()); });
        write(b, payload(4, 700));                         // grows past the end of the file
        write(c, payload(5, 20));                          // frees two clusters inside the map
        write(store->freeClusterIndex(), payload(6, 400)); // takes them again
        state.user = QStringLiteral("power");
        step([&] { store->setUser(state.user); });
        state.records.remove(b);
        step([&] { store->deleteCluster(b); }); // shrinks the file
        write(a, payload(7, 300));              // same clusters, same size
        // An edit: two records and a free, all or nothing.
        state.records[a] = payload(8, 500);
        state.records[c] = payload(9, 30);
        // The whole edit is one step. A state with only one of its two records changed is thus not
        // in the list and would fail the check.
        step([&] {
            ClusterStore::Edit edit(*store);
            store->writeStream(state.records[a], a);
            store->writeStream(state.records[c], c);
            edit.commit();
        });
    }
    LockedFile::recordChanges(nullptr);

    std::mt19937 random(1126);
    // crash is the number of changes issued before the machine stops, from none to all of them.
    // Each round builds the disk from the start again: durable holds what has been flushed,
    // pending what may or may not have arrived.
    for (size_t crash = 0; crash <= changes.size(); ++crash) {
        std::array<QByteArray, 2> durable = before;
        QList<std::pair<int, Change>> pending;
        for (size_t i = 0; i < crash; ++i) {
            const Change& change = changes[i];
            QVERIFY(change.path == basePath() || change.path == copyPath());
            // 0 for the base and 1 for the copy, matching the order in durable and disk.
            const int file = change.path == copyPath();
            if (change.kind != Change::Flush) {
                for (const Change& sector : sectors(change))
                    pending.append({file, sector});
                continue;
            }
            // A flush makes the earlier changes of its own file certain, in the order they were
            // made. Those of the other file stay uncertain until that one is flushed.
            for (const auto& [other, flushed] : pending)
                if (other == file)
                    apply(durable[file], flushed);
            pending.removeIf([file](const auto& other) { return other.first == file; });
        }
        // The number of operations that had returned by then. With ends of 9 and 20, a stop after
        // 8 changes gives 0, after 9 gives 1 and after 19 still 1, so states[done] is the last
        // finished state and states[done + 1] the one in flight.
        const size_t done =
            size_t(std::upper_bound(ends.begin(), ends.end(), crash) - ends.begin());
        // Up to 8 pending pieces are tried in all their combinations, 256 at most. With more there
        // are 100 tries: none of them landed, all of them landed, and 98 random selections.
        const bool all = pending.size() <= 8;
        const quint64 selections = all ? quint64(1) << pending.size() : 100;
        for (quint64 selection = 0; selection < selections; ++selection) {
            std::array<QByteArray, 2> disk = durable;
            // Pieces are applied in the order they were written, but any of them can be left out.
            // A later piece on the disk without an earlier one stands for a disk that reorders its
            // writes.
            for (qsizetype i = 0; i < pending.size(); ++i) {
                const bool landed = all             ? selection >> i & 1
                                    : selection < 2 ? selection == 1
                                                    : random() & 1;
                if (landed)
                    apply(disk[pending[i].first], pending[i].second);
            }
            writeFile(basePath(), disk[0]);
            writeFile(copyPath(), disk[1]);
            const QString where = QStringLiteral("stopped after change %1 of %2, selection %3")
                                      .arg(crash)
                                      .arg(changes.size())
                                      .arg(selection);
            m_messages.clear();
            try {
                auto store = openSmall(basePath());
                QVERIFY2(!m_messages.contains(text(BothDamagedText)), qPrintable(where));
                QVERIFY2(shows(*store, states[done]) ||
                             (done + 1 < states.size() && shows(*store, states[done + 1])),
                         qPrintable(where));
                // The store has to let go of the files first, or the second opening would be
                // refused as a second opener.
                store.reset();
                m_messages.clear();
                store = openSmall(basePath());
                QVERIFY2(m_messages.isEmpty(), qPrintable(where));
            } catch (const Exception& error) {
                QFAIL(qPrintable(where + QStringLiteral(": ") + error.message()));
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
    // Both cases are needed. A lock that belongs to the process and not to the opened file would
    // stop another program but let the same one open the store twice.
    const auto opensAgain = [&] {
        if (otherProcess) {
            QProcess child;
            startChild(child, QStringLiteral("--child-open"), {basePath()});
            child.waitForFinished();
            // The child has no other way to tell the reason than its error output, where it prints
            // the text of the exception.
            refusal = QString::fromLocal8Bit(child.readAllStandardError());
            return child.exitCode() == 0;
        }
        try {
            // The store returned here is not kept, so it is closed again at the end of the
            // statement and does not stand in the way of later attempts.
            openSmall(basePath());
            return true;
        } catch (const FileError& error) {
            refusal = error.message();
            return false;
        }
    };
    auto store = openSmall(basePath());
    store->writeStream("kept", 0);
    QVERIFY(!opensAgain());
    QVERIFY2(refusal.contains(u"in use by another program"), qPrintable(refusal));
    // The refused attempt must not have disturbed the store that is open, neither its files nor
    // its hold on them.
    QCOMPARE(store->readStream(0), QByteArray("kept"));
    store.reset();
    QVERIFY(opensAgain());
}

// The child modes are sorted out before Qt Test sees the command line, as it would take a
// "--child-" argument for an option of its own. Otherwise this is an ordinary test program, whose
// exit code is that of qExec().
int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]).startsWith("--child-"))
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestClusterStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_clusterstore.moc"
