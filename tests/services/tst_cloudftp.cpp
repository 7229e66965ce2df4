/*
 * Runs CloudClient and FtpSession against a live FTP server whose root folder and command log can
 * also be read as local files. A typical test seeds files straight on disk, makes the client call,
 * then checks the disk, the logged commands or the returned error. Marker files such as
 * ".refuse-stor" make the server misbehave in the folder that holds them, so tests that place one
 * use a folder of their own. The account settings sit in one shared object that is rewritten
 * before each test, so a test may spoil them without repairing them.
 */
#include "CloudClient.h"
#include "Errors.h"
#include "PeakMemory.h"
#include "ProgressWindow.h"
#include "ServiceEnv.h"
#include "SettingsFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

// The FTP half of the cloud client against a real FTP server (pyftpdlib).
class TestCloudFtp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Qt Test calls this before each test function and again before each data row.
    void init();
    void cleanupTestCase();
    void uploadIntoMissingFolder();
    void uploadIntoExistingEmptyFolder();
    void uploadOverExistingFile();
    void refusedStoreKeepsOldBytes();
    void renameOntoExistingFileRefused();
    void refusedRenameKeepsOldFile();
    void oldFileMovedAsideComesBack_data();
    void oldFileMovedAsideComesBack();
    void stalledTransfersEnd_data();
    void stalledTransfersEnd();
    void endlessDownloadStops_data();
    void endlessDownloadStops();
    void drippingListingEndsAtItsDeadline();
    void raisingProgressFailsTheTransfer();
    void abortEndsTheTransfer();
    void download_data();
    void download();
    void downloadWithoutSizeStillEnds();
    void downloadFailureIsNotMissingFile_data();
    void downloadFailureIsNotMissingFile();
    void deleteCloudFile_data();
    void deleteCloudFile();
    void basePathEndingInSlash();
    void missingSettingRaises();
    void commandSmugglingRefused();

private:
    QString folderOnServer(const QString& folder) const;
    // A session working in folder below the base path.
    std::unique_ptr<FtpSession> sessionIn(const QString& folder) const;
    void writeServerFile(const QString& folder, const QString& name, const QByteArray& bytes);
    QByteArray serverFile(const QString& folder, const QString& name) const;
    // The offset is a byte position in the server's log, taken with logSize() before the call
    // under test.
    QStringList commandsSince(qint64 offset) const;
    // The names in a folder of the server, the markers left out.
    QStringList serverNames(const QString& folder) const;
    qint64 logSize() const;
    void useBasePath(const QString& basePath);

    QHash<QString, QString> m_env;
    // Owned here, while the global settingsFile only points at it.
    std::unique_ptr<SettingsFile> m_engine;
    QString m_base;
};

void TestCloudFtp::initTestCase()
{
    m_env = readServiceEnv(QStringLiteral("ftp"));
    // Skipping inside initTestCase skips all the tests of the class, so none of them runs without
    // a server.
    if (m_env.isEmpty())
        QSKIP("The FTP fixture did not run");
    m_engine = std::make_unique<SettingsFile>(QString());
    settingsFile = m_engine.get();
    // Every test run works below a base folder of its own.
    m_base = QStringLiteral("cloudftp");
    // The base folder must exist on disk, because the uploads are expected to create only the
    // folder below it.
    QDir(m_env.value(QStringLiteral("FTP_ROOT"))).mkpath(m_base);
}

void TestCloudFtp::init()
{
    // Undoes what the previous test did to the settings: a wrong password, a closed port, a
    // removed host or another base path.
    useBasePath(m_base);
}

void TestCloudFtp::cleanupTestCase()
{
    // The global must not outlive the object that m_engine frees when the test object is
    // destroyed.
    settingsFile = nullptr;
}

// Sets all five account settings, not just the path. Each entry is a new SettingsParam, so this
// also works after a test has removed one.
void TestCloudFtp::useBasePath(const QString& basePath)
{
    auto add = [this](const QString& key, SettingsParamType type) -> SettingsParam& {
        return m_engine->params.addOrSetValue(key, std::make_unique<SettingsParam>(type));
    };
    add(QStringLiteral("FTP_Host"), SettingsParamType::String)
        .setStringParam(m_env.value(QStringLiteral("FTP_HOST")));
    add(QStringLiteral("FTP_Port"), SettingsParamType::UInt16)
        .setUInt16Param(m_env.value(QStringLiteral("FTP_PORT")).toUShort());
    add(QStringLiteral("FTP_Username"), SettingsParamType::String)
        .setStringParam(m_env.value(QStringLiteral("FTP_USER")));
    add(QStringLiteral("FTP_Password"), SettingsParamType::String)
        .setStringParam(m_env.value(QStringLiteral("FTP_PASSWORD")));
    add(QStringLiteral("Ftp_Path"), SettingsParamType::String).setStringParam(basePath);
}

// Builds on m_base and not on the configured base path, so it still finds the same folder when a
// test points the settings elsewhere. An empty folder name gives the base folder itself.
QString TestCloudFtp::folderOnServer(const QString& folder) const
{
    return m_env.value(QStringLiteral("FTP_ROOT")) + QLatin1Char('/') + m_base + QLatin1Char('/') +
           folder;
}

// Gives a test the session directly, for what the CloudClient calls take no argument for: a size
// limit, a told size, a progress callback or a bare listing. The settings are read at the time of
// the call.
std::unique_ptr<FtpSession> TestCloudFtp::sessionIn(const QString& folder) const
{
    const FtpSettings settings = CloudClient::ftpSettings();
    auto ftp = std::make_unique<FtpSession>(settings);
    ftp->setWorkingFolder(CloudClient::workingFolder(settings.basePath, folder));
    return ftp;
}

// Creates the folder when needed and replaces an existing file. A failed QVERIFY in here returns
// only from this helper: the test is marked as failed, but its own code goes on.
void TestCloudFtp::writeServerFile(const QString& folder, const QString& name,
                                   const QByteArray& bytes)
{
    QDir().mkpath(folderOnServer(folder));
    QFile file(folderOnServer(folder) + QLatin1Char('/') + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray TestCloudFtp::serverFile(const QString& folder, const QString& name) const
{
    // A file that cannot be opened reads as empty bytes, so this cannot tell a missing file from
    // an empty one. The tests therefore compare it with content that is not empty.
    QFile file(folderOnServer(folder) + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList TestCloudFtp::serverNames(const QString& folder) const
{
    // Hidden entries are included because the temporary ".part" and ".old" names start with a dot;
    // without them a leftover would go unnoticed.
    QStringList names = QDir(folderOnServer(folder)).entryList(QDir::Files | QDir::Hidden);
    names.removeIf([](const QString& name) {
        return name.startsWith(QLatin1String(".refuse")) ||
               name.startsWith(QLatin1String(".stall")) || name.startsWith(QLatin1String(".no-"));
    });
    return names;
}

qint64 TestCloudFtp::logSize() const
{
    return QFileInfo(m_env.value(QStringLiteral("FTP_LOG"))).size();
}

QStringList TestCloudFtp::commandsSince(qint64 offset) const
{
    QFile log(m_env.value(QStringLiteral("FTP_LOG")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    log.seek(offset);
    QStringList commands;
    for (const QByteArray& line : log.readAll().split('\n')) {
        // The first word of a log line is dropped and the rest is the command: "x CWD cloudftp"
        // becomes "CWD cloudftp". Lines of a single word are skipped, as is the empty piece after
        // the last line break.
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() >= 2)
            commands << QString::fromUtf8(parts.mid(1).join(' ')).trimmed();
    }
    return commands;
}

void TestCloudFtp::uploadIntoMissingFolder()
{
    const qint64 offset = logSize();
    const QByteArray bytes(100000, 'p');
    ProgressWindow wait;
    // The client reports its progress to the window this global points at. It is cleared after the
    // call because the window is a local of the test.
    formWait = &wait;
    wait.compactProgress(QStringLiteral("Uploading"), QStringLiteral("..."));
    QVERIFY(CloudClient::uploadStream(bytes, QStringLiteral("new1"), QStringLiteral("7_1")));
    formWait = nullptr;
    QCOMPARE(serverFile(QStringLiteral("new1"), QStringLiteral("7_1")), bytes);
    // The position counts bytes and ends at 100000 here. The window is hidden although the test
    // never closes it, so the upload does that itself.
    QCOMPARE(wait.position(), qint64(bytes.size()));
    QVERIFY(!wait.isVisible());
    const QStringList sent = commandsSince(offset);
    // The path is relative to the folder the sign-in lands in: the base path, a slash and the
    // project's folder.
    QVERIFY2(sent.contains(QStringLiteral("MKD cloudftp/new1")), qPrintable(sent.join('|')));
    // Stored under a temporary name, then renamed over the final one.
    const auto stor = std::find_if(sent.begin(), sent.end(),
                                   [](const QString& c) { return c.startsWith("STOR "); });
    QVERIFY(stor != sent.end());
    QVERIFY(stor->endsWith(QStringLiteral(".part")));
    QVERIFY(sent.contains(QStringLiteral("RNTO 7_1")));
    // Hidden files count too, so a temporary file left beside 7_1 would make this 2.
    QVERIFY(
        QDir(folderOnServer(QStringLiteral("new1"))).entryList(QDir::Files | QDir::Hidden).size() ==
        1);
}

void TestCloudFtp::uploadIntoExistingEmptyFolder()
{
    // The folder exists but holds no names, the case between a missing folder and one with an
    // older file.
    QDir().mkpath(folderOnServer(QStringLiteral("empty")));
    QVERIFY(CloudClient::uploadStream("abc", QStringLiteral("empty"), QStringLiteral("1_2")));
    QCOMPARE(serverFile(QStringLiteral("empty"), QStringLiteral("1_2")), QByteArray("abc"));
}

void TestCloudFtp::uploadOverExistingFile()
{
    writeServerFile(QStringLiteral("over"), QStringLiteral("1_3"), "old bytes");
    QVERIFY(CloudClient::uploadStream("new bytes", QStringLiteral("over"), QStringLiteral("1_3")));
    QCOMPARE(serverFile(QStringLiteral("over"), QStringLiteral("1_3")), QByteArray("new bytes"));
}

void TestCloudFtp::refusedStoreKeepsOldBytes()
{
    writeServerFile(QStringLiteral("refuse"), QStringLiteral("1_4"), "old bytes");
    // The marker has to be in place before the upload starts. Only the store is refused, so the
    // old file must come through with its bytes unchanged.
    writeServerFile(QStringLiteral("refuse"), QStringLiteral(".refuse-stor"), "");
    QVERIFY(
        !CloudClient::uploadStream("new bytes", QStringLiteral("refuse"), QStringLiteral("1_4")));
    QCOMPARE(serverFile(QStringLiteral("refuse"), QStringLiteral("1_4")), QByteArray("old bytes"));
}

void TestCloudFtp::renameOntoExistingFileRefused()
{
    writeServerFile(QStringLiteral("norename"), QStringLiteral("1_5"), "old bytes");
    // With this marker the server refuses a rename only when the target name is taken. The upload
    // must still succeed, so it has to get the old file out of the way first.
    writeServerFile(QStringLiteral("norename"), QStringLiteral(".no-rename-over"), "");
    QVERIFY(
        CloudClient::uploadStream("new bytes", QStringLiteral("norename"), QStringLiteral("1_5")));
    QCOMPARE(serverFile(QStringLiteral("norename"), QStringLiteral("1_5")),
             QByteArray("new bytes"));
}

// A server that refuses every rename: the old file is neither deleted nor
// moved, the call fails, and the new bytes are not left behind.
void TestCloudFtp::refusedRenameKeepsOldFile()
{
    const QString folder = QStringLiteral("norenames");
    writeServerFile(folder, QStringLiteral("1_6"), "old bytes");
    writeServerFile(folder, QStringLiteral(".refuse-rnfr"), "");
    QVERIFY(!CloudClient::uploadStream("new bytes", folder, QStringLiteral("1_6")));
    QCOMPARE(serverFile(folder, QStringLiteral("1_6")), QByteArray("old bytes"));
    // The bytes alone would not show a temporary file left behind; the list of names does.
    QCOMPARE(serverNames(folder), QStringList{QStringLiteral("1_6")});
}

// An earlier upload lost its connection after moving the old file aside:
// the next upload of the name puts it back first, then clears what was left.
void TestCloudFtp::oldFileMovedAsideComesBack_data()
{
    QTest::addColumn<bool>("storeRefused");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("next upload succeeds") << false << QByteArray("new bytes");
    QTest::newRow("next upload refused") << true << QByteArray("old bytes");
}

void TestCloudFtp::oldFileMovedAsideComesBack()
{
    QFETCH(bool, storeRefused);
    QFETCH(QByteArray, expected);
    // Each row has its own folder, so the refusal marker and the files of one row cannot affect
    // the other.
    const QString folder = storeRefused ? QStringLiteral("aside-refused") : QStringLiteral("aside");
    // The state after the broken upload: 1_7 itself is absent, its old bytes wait under the ".old"
    // name and an unfinished ".part" lies beside them.
    writeServerFile(folder, QStringLiteral(".1_7.0123.old"), "old bytes");
    writeServerFile(folder, QStringLiteral(".1_7.4567.part"), "half of");
    if (storeRefused)
        writeServerFile(folder, QStringLiteral(".refuse-stor"), "");
    QCOMPARE(CloudClient::uploadStream("new bytes", folder, QStringLiteral("1_7")), !storeRefused);
    // When the store is refused, "old bytes" can be back under 1_7 only if they were restored
    // independently of the new upload's success.
    QCOMPARE(serverFile(folder, QStringLiteral("1_7")), expected);
    QCOMPARE(serverNames(folder), QStringList{QStringLiteral("1_7")});
}

// A server that stops sending or reading in the middle of a transfer: the
// call ends at the stall limit, or at the request's deadline when that comes
// first (each lowered here), with an error naming it, and the stored file
// keeps its bytes.
void TestCloudFtp::stalledTransfersEnd_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<QByteArray>("limit");
    QTest::addColumn<QString>("named");
    QTest::newRow("download, stall limit")
        << false << QByteArray("TESSARIN_STALL_LIMIT_MS") << "no data for 1000 ms";
    // The upload rows name no text, because uploadStream returns only a bool and gives the test no
    // error to look at.
    QTest::newRow("upload, stall limit") << true << QByteArray("TESSARIN_STALL_LIMIT_MS") << "";
    QTest::newRow("download, deadline")
        << false << QByteArray("TESSARIN_DEADLINE_MS") << "no complete reply within";
    QTest::newRow("upload, deadline") << true << QByteArray("TESSARIN_DEADLINE_MS") << "";
}

void TestCloudFtp::stalledTransfersEnd()
{
    QFETCH(bool, upload);
    QFETCH(QByteArray, limit);
    QFETCH(QString, named);
    // The row "download, deadline" works in "stall_download,_deadline". A folder for each row
    // keeps the markers apart.
    const QString folder =
        QStringLiteral("stall_%1").arg(QTest::currentDataTag()).replace(' ', '_');
    writeServerFile(folder, QStringLiteral("1_8"), "old bytes");
    writeServerFile(folder, upload ? QStringLiteral(".stall-stor") : QStringLiteral(".stall-retr"),
                    "");
    // Only one of the two limits is lowered in a row, so the row shows that this limit alone can
    // end the transfer. It is removed again after the call so that later tests run with the normal
    // value.
    qputenv(limit.constData(), "1000");
    QElapsedTimer clock;
    clock.start();
    if (upload) {
        QVERIFY(!CloudClient::uploadStream("new bytes", folder, QStringLiteral("1_8")));
    } else {
        const DownloadResult result = CloudClient::downloadStream(folder, QStringLiteral("1_8"));
        QVERIFY(!result.ok);
        // A stall must not pass for a file that was never uploaded, which is what missing reports.
        QVERIFY(!result.missing);
        QCOMPARE(result.data, QByteArray());
        QVERIFY2(result.errorText.contains(named), qPrintable(result.errorText));
    }
    qunsetenv(limit.constData());
    // Far more than the lowered limit of one second, to leave room for the steps around the
    // stalled one.
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(serverFile(folder, QStringLiteral("1_8")), QByteArray("old bytes"));
}

// A server that sends a file without end: the download stops at the limit
// the caller gave, whether the server tells no size or claims one far
// beyond it; it fails and keeps nothing past the limit. A project's limit
// is far beyond what a test should fill; the session is given a small one.
void TestCloudFtp::endlessDownloadStops_data()
{
    QTest::addColumn<QString>("sizeMarker");
    QTest::addColumn<qint64>("told");
    // The value told is what size() must return: the claimed number as it stands, or -1 when the
    // server gives none.
    QTest::newRow("size claimed far too large") << ".huge-size" << qint64(1000000000000000);
    QTest::newRow("no size told") << ".no-size" << qint64(-1);
}

void TestCloudFtp::endlessDownloadStops()
{
    QFETCH(QString, sizeMarker);
    QFETCH(qint64, told);
    const QString folder = QStringLiteral("endless%1").arg(sizeMarker).replace('-', '_');
    // The real file has 200000 bytes, below the limit of 300000 used here. Only the endless
    // sending can push the download over it.
    writeServerFile(folder, QStringLiteral("5_2"), QByteArray(200000, 'e'));
    writeServerFile(folder, QStringLiteral(".endless-retr"), "");
    writeServerFile(folder, sizeMarker, "");
    // Peak memory never falls, so the difference is the growth during this test. The bound of 32
    // MiB leaves ample room for 300000 bytes, but would expose a buffer reserved for the claimed
    // size.
    const qint64 memoryBefore = peakMemoryBytes();
    QElapsedTimer clock;
    clock.start();
    const std::unique_ptr<FtpSession> ftp = sessionIn(folder);
    QCOMPARE(ftp->size(QStringLiteral("5_2")), told);
    QByteArray data;
    // The caller passes the told size in, so the huge claim and the -1 both reach the transfer.
    // The last argument is an empty progress callback.
    QVERIFY(!ftp->retrieve(QStringLiteral("5_2"), data, 300000, told, {}));
    QVERIFY(!ftp->fileMissing());
    QVERIFY2(ftp->errorText().contains(QLatin1String("larger than 300000 bytes")),
             qPrintable(ftp->errorText()));
    QVERIFY(data.size() <= 300000);
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(peakMemoryBytes() - memoryBefore < (qint64(32) << 20));
}

// A server that drips a folder's names a byte at a time never stalls: the
// listing ends at a deadline of its own (twice the base, lowered here), not
// at the one its size bound would give (33 times the base).
void TestCloudFtp::drippingListingEndsAtItsDeadline()
{
    const QString folder = QStringLiteral("drip");
    writeServerFile(folder, QStringLiteral("6_1"), "x");
    writeServerFile(folder, QStringLiteral(".drip-list"), "");
    qputenv("TESSARIN_DEADLINE_MS", "1000");
    QElapsedTimer clock;
    clock.start();
    const std::unique_ptr<FtpSession> ftp = sessionIn(folder);
    const std::optional<QStringList> names = ftp->nameList();
    // The time is taken and the variable removed before the first check, since a failing check
    // leaves the function at once and would let the short deadline reach later tests.
    const qint64 elapsed = clock.elapsed();
    qunsetenv("TESSARIN_DEADLINE_MS");
    // No value means the listing failed; an empty folder would be an empty list instead.
    QVERIFY(!names);
    QVERIFY2(ftp->errorText().contains(QLatin1String("no complete reply within 2000 ms")),
             qPrintable(ftp->errorText()));
    // With a base of 1000 ms the listing should end at 2000 ms, while 33 times the base would be
    // 33000 ms. The range tells the two apart and also catches an end that comes too early.
    QVERIFY2(elapsed >= 2000 && elapsed < 6000, qPrintable(QString::number(elapsed)));
}

// A progress report runs the window's events, and whatever they raise must
// not cross libcurl: the transfer fails naming the reason, and the session
// serves the next request.
void TestCloudFtp::raisingProgressFailsTheTransfer()
{
    const QString folder = QStringLiteral("raise");
    writeServerFile(folder, QStringLiteral("6_2"), QByteArray(300000, 'r'));
    const std::unique_ptr<FtpSession> ftp = sessionIn(folder);
    QByteArray data;
    // The limit of 1048576 bytes is well above the file's 300000, so the exception is the only
    // reason left for this transfer to fail.
    const bool received = ftp->retrieve(QStringLiteral("6_2"), data, 1 << 20, -1,
                                        [](qint64) -> bool { throw Exception("window gone"); });
    QVERIFY(!received);
    QVERIFY2(ftp->errorText().contains(QLatin1String("window gone")), qPrintable(ftp->errorText()));
    // An empty command list still has to succeed on the same session, which shows that the failure
    // did not leave it unusable.
    QVERIFY(ftp->commands({}));
}

// Closing the progress window is its abort: an upload in progress ends, and
// the file on the server keeps its old bytes.
void TestCloudFtp::abortEndsTheTransfer()
{
    const QString folder = QStringLiteral("abort");
    writeServerFile(folder, QStringLiteral("1_9"), "old bytes");
    ProgressWindow wait;
    formWait = &wait;
    wait.compactProgress(QStringLiteral("Uploading"), QStringLiteral("the project"));
    // At the first progress step that lets events run, the organiser closes
    // the window.
    QTimer closing;
    // A zero interval fires whenever events are processed, so the timer depends on the upload
    // letting the window's events run.
    closing.setInterval(0);
    connect(&closing, &QTimer::timeout, &wait, [&wait] {
        // Waiting for a position above zero makes sure that the upload has begun; closing earlier
        // would test a different case.
        if (wait.position() > 0)
            wait.close();
    });
    closing.start();
    // The 64 MiB make the upload long enough to be still running when the window closes.
    const bool stored =
        CloudClient::uploadStream(QByteArray(64 << 20, 'n'), folder, QStringLiteral("1_9"));
    closing.stop();
    formWait = nullptr;
    QVERIFY(!stored);
    QCOMPARE(serverFile(folder, QStringLiteral("1_9")), QByteArray("old bytes"));
}

void TestCloudFtp::download_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("bytes");
    // The "empty file" and "missing" rows expect the same empty bytes, so only ok, missing and the
    // error text tell them apart.
    QTest::newRow("present") << true << QByteArray(300000, 'd');
    QTest::newRow("empty file") << true << QByteArray();
    QTest::newRow("missing") << false << QByteArray();
}

void TestCloudFtp::download()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, bytes);
    // The row "empty file" becomes the name "9_empty_file". The names differ by row because all
    // the rows share one folder.
    const QString name = QStringLiteral("9_%1").arg(QTest::currentDataTag()).replace(' ', '_');
    if (present)
        writeServerFile(QStringLiteral("down"), name, bytes);
    ProgressWindow wait;
    formWait = &wait;
    wait.setProjectFile(name);
    wait.compactProgress(QStringLiteral("Loading"), QStringLiteral("..."));
    const DownloadResult result = CloudClient::downloadStream(QStringLiteral("down"), name);
    formWait = nullptr;
    QCOMPARE(result.ok, present);
    QCOMPARE(result.missing, !present);
    QCOMPARE(result.errorText.isEmpty(), present);
    QCOMPARE(result.data, bytes);
    // The count is the total size in bytes: 300000 or 0 for the files that exist, and -1 when
    // there is no size to show.
    QCOMPARE(wait.count(), present ? qint64(bytes.size()) : qint64(-1));
    QVERIFY(!wait.isVisible());
}

void TestCloudFtp::downloadWithoutSizeStillEnds()
{
    writeServerFile(QStringLiteral("nosize"), QStringLiteral("2_1"), "content");
    // With this marker the server tells no size, so the download has to find the end of the file
    // by itself.
    writeServerFile(QStringLiteral("nosize"), QStringLiteral(".no-size"), "");
    ProgressWindow wait;
    formWait = &wait;
    wait.setProjectFile(QStringLiteral("2_1"));
    wait.compactProgress(QStringLiteral("Loading"), QStringLiteral("..."));
    const DownloadResult result =
        CloudClient::downloadStream(QStringLiteral("nosize"), QStringLiteral("2_1"));
    formWait = nullptr;
    QVERIFY(result.ok);
    QCOMPARE(result.data, QByteArray("content"));
    // The total stays unknown at -1 even though all the content arrived.
    QCOMPARE(wait.count(), qint64(-1));
    QVERIFY(!wait.isVisible());
}

void TestCloudFtp::downloadFailureIsNotMissingFile_data()
{
    // What goes wrong: a marker file of the folder (see ftp_server.py), or
    // one of the account's settings.
    QTest::addColumn<QString>("fault");
    QTest::newRow("download refused") << ".refuse-retr";
    QTest::newRow("transfer cut short") << ".cut-retr";
    QTest::newRow("sign-in refused") << "password";
    QTest::newRow("connection refused") << "port";
    QTest::newRow("base folder missing") << "base path";
}

void TestCloudFtp::downloadFailureIsNotMissingFile()
{
    QFETCH(QString, fault);
    const QString folder = QStringLiteral("fail_%1").arg(QTest::currentDataTag()).replace(' ', '_');
    writeServerFile(folder, QStringLiteral("5_1"), QByteArray(200000, 'f'));
    // Kept in a variable because the "port" fault changes it, and the final check must look for
    // the port that was really used.
    quint16 port = m_env.value(QStringLiteral("FTP_PORT")).toUShort();
    if (fault.startsWith(QLatin1Char('.'))) {
        writeServerFile(folder, fault, "");
    } else if (fault == QLatin1String("password")) {
        m_engine->params[QStringLiteral("FTP_Password")].setStringParam(QStringLiteral("wrong"));
    } else if (fault == QLatin1String("port")) {
        // Listening and closing again yields a port number that was free a moment ago, so a
        // connection to it is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
        probe.close();
        m_engine->params[QStringLiteral("FTP_Port")].setUInt16Param(port);
    } else {
        // A wrong path in the settings is a fault of the store, not a
        // project that was never uploaded.
        useBasePath(QStringLiteral("no_such_base"));
    }
    // The file was written under the real base folder in every row, so a result of missing would
    // be wrong whatever the fault.
    const DownloadResult result = CloudClient::downloadStream(folder, QStringLiteral("5_1"));
    QVERIFY(!result.ok);
    QVERIFY(!result.missing);
    // The text names the server as reached, so the organiser can tell a
    // wrong address from a wrong account.
    QVERIFY2(result.errorText.contains(QStringLiteral("127.0.0.1:%1").arg(port)),
             qPrintable(result.errorText));
}

void TestCloudFtp::deleteCloudFile_data()
{
    QTest::addColumn<bool>("present");
    QTest::newRow("present") << true;
    QTest::newRow("missing") << false;
}

void TestCloudFtp::deleteCloudFile()
{
    QFETCH(bool, present);
    if (present)
        writeServerFile(QStringLiteral("del"), QStringLiteral("3_1"), "x");
    // The "missing" row needs the folder as well, so that the delete fails for want of the file
    // and not of the folder.
    QDir().mkpath(folderOnServer(QStringLiteral("del")));
    QCOMPARE(CloudClient::deleteCloudFile(QStringLiteral("del"), QStringLiteral("3_1")), present);
    // Checked on disk for both rows, since a returned true alone would not prove that the file is
    // gone.
    QVERIFY(!QFile::exists(folderOnServer(QStringLiteral("del")) + QStringLiteral("/3_1")));
}

void TestCloudFtp::basePathEndingInSlash()
{
    // The base path and the folder are joined with a slash of their own, so "cloudftp/" and
    // "slash" give "cloudftp//slash". The doubled slash is sent as it is, and the file must still
    // land in the usual folder.
    useBasePath(m_base + QLatin1Char('/'));
    const qint64 offset = logSize();
    QVERIFY(CloudClient::uploadStream("slash", QStringLiteral("slash"), QStringLiteral("4_1")));
    QCOMPARE(serverFile(QStringLiteral("slash"), QStringLiteral("4_1")), QByteArray("slash"));
    QVERIFY(commandsSince(offset).contains(QStringLiteral("CWD cloudftp//slash")));
}

void TestCloudFtp::missingSettingRaises()
{
    // The entry stays removed only until init() runs before the next test.
    m_engine->params.remove(QStringLiteral("FTP_Host"));
    // An incomplete account has to raise an Exception; a plain false would look the same as a file
    // that was not there.
    QVERIFY_THROWS_EXCEPTION(
        Exception, CloudClient::deleteCloudFile(QStringLiteral("x"), QStringLiteral("y")));
}

void TestCloudFtp::commandSmugglingRefused()
{
    const qint64 offset = logSize();
    // A line break ends an FTP command, so this name sent unchanged would reach the server as a
    // delete of "x" followed by a command of its own, "RMD cloudftp".
    QVERIFY(
        !CloudClient::deleteCloudFile(QStringLiteral("del"), QStringLiteral("x\r\nRMD cloudftp")));
    // The log is what proves that the second command never arrived. The folder check after it
    // confirms that the base folder is still there.
    QVERIFY(!commandsSince(offset).contains(QStringLiteral("RMD cloudftp")));
    QVERIFY(QDir(folderOnServer(QString())).exists());
}

// Supplies the main function with the application object that the windows and timers need. The moc
// output is included below because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestCloudFtp)
#include "tst_cloudftp.moc"
