/*
 * Runs the updater window against a version table in MariaDB and a build store on the FTP fixture,
 * then checks which program file lies in the install folder, which prompts came up and whether the
 * program was started. initTestCase() checks the fixtures and makes one signing key pair; init()
 * gives each test a fresh temporary folder, an emptied store and new settings. A test usually
 * installs a small script as the old program, publishes a build, possibly damaged, and calls
 * runUpdater(). The script leaves a record beside itself when it runs, which started() waits for.
 */
#include "InstanceLock.h"
#include "PlainZlib.h"
#include "Prompts.h"
#include "ServiceEnv.h"
#include "SettingsBuildKey.h"
#include "SettingsFile.h"
#include "TestDatabase.h"
#include "TestFiles.h"
#include "UpdaterWindow.h"
#include "UserSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <QtTest>
#include <sodium.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(UpdaterOutcome)

namespace {

// The major number sits in the upper 16 bits and the minor in the lower: 1.10 is 65536 + 10 =
// 65546. As numbers 1.9 comes before 1.10, while as texts it would come after it, so this pair
// also catches a comparison of texts.
constexpr quint32 Version1_9 = (1u << 16) + 9u;
constexpr quint32 Version1_10 = (1u << 16) + 10u;
constexpr quint32 Version1_11 = (1u << 16) + 11u;

// A stand-in of the main program: a script that carries the version marker
// and, when started, records its version and its arguments beside itself.
QByteArray standInProgram(quint32 version)
{
    // Both numbers occur twice, in the marker and in the record. The record is written under
    // another name and then renamed, so started() cannot read a half-written one.
    return QStringLiteral("#!/bin/sh\n"
                          "# Tessarin stand-in @(#)TessarinFileVersion=%1.%2;\n"
                          "cd \"$(dirname \"$0\")\" || exit 1\n"
                          "{ echo %1.%2; printf '%s\\n' \"$@\"; } > started.part\n"
                          "mv started.part started.txt\n")
        .arg(version >> 16)
        .arg(version & 0xFFFF)
        .toUtf8();
}

// The publisher's signature, made here with libsodium directly: version
// (32 bits, little-endian) and the SHA-256 of the program.
QByteArray signature(quint32 version, const QByteArray& program, const QByteArray& secretKey)
{
    // For 1.10 the message begins with the bytes 0A 00 01 00, and the 32 bytes of the hash follow,
    // 36 in all.
    QByteArray message(4, Qt::Uninitialized);
    qToLittleEndian(version, message.data());
    message += QCryptographicHash::hash(program, QCryptographicHash::Sha256);
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    // The pointer for the length may be null, as a detached signature has the fixed length
    // crypto_sign_BYTES.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         quint64(message.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return signature;
}

// How a published build is damaged on the server.
enum class Damage
{
    None,
    Tampered,      // a byte of the program changed after signing
    Truncated,     // the stream ends early
    TrailingBytes, // bytes follow the end of the stream
    Unsigned,      // no signature beside it
    OtherKey,      // signed with a key the updater does not trust
    Relabelled,    // a signed build of 1.11 published as 1.10
    WrongMarker,   // signed for 1.10, but the program says 1.11
    CutInTransfer, // the server sends half and reports success
};

// Tells whether a name of a folder was taken away (the file deleted, or
// renamed to another name) while the watch ran. A file renamed over the
// name replaces it without taking it away.
class NameWatch
{
public:
    // Non-blocking, so that vacated() can empty the queue and stop instead of waiting for a next
    // event.
    explicit NameWatch(const QString& folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        QVERIFY(m_fd >= 0);
        // Renaming a to b reports IN_MOVED_FROM with the name a. The name b turns up only in
        // IN_MOVED_TO, which is not asked for, so a file put over b goes unreported.
        QVERIFY(inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                                  IN_DELETE | IN_MOVED_FROM) >= 0);
    }
    ~NameWatch() { close(m_fd); }
    NameWatch(const NameWatch&) = delete;
    NameWatch& operator=(const NameWatch&) = delete;

    bool vacated(const QString& name)
    {
        const QByteArray wanted = QFile::encodeName(name);
        // Aligned for the event structure, since the bytes are read through a pointer to it.
        alignas(inotify_event) char buffer[16 * 1024];
        bool found = false;
        // Reads until the queue is empty, when read() gives -1. The events are used up by that, so
        // a later call, even for another name, sees only what happened since.
        for (ssize_t n; (n = read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                // The kernel pads the name with null bytes up to len, so it is compared as a C
                // string, which ends at the first of them.
                found = found || (event->len > 0 && wanted == event->name);
                // Events differ in length: the fixed header plus len bytes of name lead to the
                // next one.
                p += sizeof(inotify_event) + event->len;
            }
        }
        return found;
    }

private:
    int m_fd;
};

} // namespace

Q_DECLARE_METATYPE(Damage)

// The updater against MariaDB and the FTP fixture, with an install folder
// and a settings store of each test's own.
class TestUpdater : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase() once, init() and cleanup() round each test function and data
    // row, and takes a slot ending in _data as the table for the test of the same name.
    void initTestCase();
    void init();
    void cleanup();
    void newerBuildInstalledAndStarted();
    void equalVersionShowsLatestAndStarts();
    void withoutInstallPathNothingIsStarted();
    void buildSignedByToolInstalls();
    void endsSilentlyWithoutPublishedVersion_data();
    void endsSilentlyWithoutPublishedVersion();
    void refusedBuildKeepsOldProgram_data();
    void refusedBuildKeepsOldProgram();
    void storeWithoutSize_data();
    void storeWithoutSize();
    void endlessBuildStopsAtTheBound_data();
    void endlessBuildStopsAtTheBound();
    void fullDiskNamesTheFailure();
    void abortDuringSlowTransferKeepsProgram();
    void leftoverBackupRepaired_data();
    void leftoverBackupRepaired();
    void backupThatIsNoFileStays_data();
    void backupThatIsNoFileStays();
    void programThatIsAPipeIsNotWaitedOn();
    void waitsForClosingProgram();
    void runningProgramRefusesUpdate();
    void russianTexts();

private:
    // These paths hang on m_temp, so they can be used only between init() and cleanup().
    QString installFolder() const { return m_temp->filePath(QStringLiteral("install")); }
    QString programPath() const { return installFolder() + QStringLiteral("/Tessarin"); }
    QString backupPath() const { return installFolder() + QStringLiteral("/Tessarin.temp"); }
    QString startedRecord() const { return installFolder() + QStringLiteral("/started.txt"); }
    QString versionsFolder() const;
    void installProgram(const QByteArray& program);
    void publishVersion(quint32 version);
    void publish(quint32 version, const QByteArray& program, Damage damage = Damage::None);
    void writeUpdaterSettings(quint16 databasePort);
    UpdaterOutcome runUpdater(int lockWaitMs = 30000);
    QStringList started();

    QHash<QString, QString> m_ftp;
    QHash<QString, QString> m_mariadb;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_temp;
    ScriptedPrompts m_prompts;
    std::unique_ptr<PromptsGuard> m_promptsGuard;
    QByteArray m_publicKey;
    QByteArray m_secretKey;
    // The key the updater trusts; the test's own unless a test changes it.
    QByteArray m_trustedKey;
    // The most the updater takes of a build; the program's own unless a
    // test changes it.
    qint64 m_packedBuildBytes = 0;
    // Kept after runUpdater() returns, so a test can still ask the window about its state;
    // cleanup() or the next run replaces it.
    std::unique_ptr<UpdaterWindow> m_window;
};

void TestUpdater::initTestCase()
{
    m_ftp = readServiceEnv(QStringLiteral("ftp"));
    m_mariadb = readServiceEnv(QStringLiteral("mariadb"));
    // A failure in initTestCase() keeps Qt Test from running the test functions, so a missing
    // fixture is reported once and not by each test.
    QVERIFY2(!m_ftp.isEmpty(), "the FTP fixture did not run");
    m_db = std::make_unique<TestDatabase>();
    QVERIFY2(m_db->problem().isEmpty(), qPrintable(m_db->problem()));
    qRegisterMetaType<UpdaterOutcome>();
    // sodium_init() gives 1 when the library was initialised before, so only a negative result is
    // a failure.
    QVERIFY(sodium_init() >= 0);
    m_publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    m_secretKey.resize(crypto_sign_SECRETKEYBYTES);
    // Both buffers must have their full size by now, as libsodium writes straight into them. The
    // pair is made anew in each run, so no secret key has to be kept with the tests.
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(m_publicKey.data()),
                        reinterpret_cast<unsigned char*>(m_secretKey.data()));
}

void TestUpdater::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    // Applies only to QSettings objects made later, so it has to come before the first
    // UserSettings of the test.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       m_temp->filePath(QStringLiteral("config")));
    const QString runtime = m_temp->filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkdir(runtime));
    // Access for the owner alone, as the XDG rules ask of a runtime folder.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    QVERIFY(QDir().mkpath(installFolder()));
    QVERIFY(QDir().mkpath(m_temp->filePath(QStringLiteral("updater"))));

    UserSettings settings;
    settings.setInstallPath(installFolder() + QLatin1Char('/'));
    // Index 0 gives the English texts that the tests compare with; russianTexts() changes it to 2.
    settings.setLanguageIndex(0);

    // Clears the marker files that change the FTP server's behaviour, such as .no-size, along with
    // the builds, so one test's faults do not reach the next.
    QDir(versionsFolder()).removeRecursively();
    QVERIFY(QDir().mkpath(versionsFolder()));
    // The table belongs to the server and not to the temporary folder, so rows of earlier tests
    // have to be deleted by hand.
    m_db->exec(QStringLiteral("delete from tessarin_versions.TQ_versions"));
    writeUpdaterSettings(m_mariadb.value(QStringLiteral("MARIADB_PORT")).toUShort());

    m_trustedKey = m_publicKey;
    // Taken from a default UpdaterSetup, so that the tests follow the program's own bound without
    // repeating its value.
    m_packedBuildBytes = UpdaterSetup().packedBuildBytes;
    m_prompts = ScriptedPrompts();
    m_promptsGuard = std::make_unique<PromptsGuard>(m_prompts);
}

void TestUpdater::cleanup()
{
    // The window goes first, while the prompts and the folder it works with still exist.
    m_window.reset();
    m_promptsGuard.reset();
    m_temp.reset();
}

QString TestUpdater::versionsFolder() const
{
    // The fixture's root on disk: tests put builds into the store as plain files, and the updater
    // fetches the same files over FTP, where Ftp_Path is "updater".
    return m_ftp.value(QStringLiteral("FTP_ROOT")) + QStringLiteral("/updater/TQ_Versions");
}

void TestUpdater::installProgram(const QByteArray& program)
{
    writeFile(programPath(), program);
    QFile::setPermissions(programPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Announces a version without putting a build in the store. Used alone, it suits tests in which
// nothing should be fetched, or in which the fetch is meant to fail.
void TestUpdater::publishVersion(quint32 version)
{
    m_db->exec(QStringLiteral("insert into tessarin_versions.TQ_versions(`version`) values (:v)"),
               {{QStringLiteral(":v"), version}});
}

// Damage is applied at different stages: some cases change what is signed, others only what is
// sent. Keeping signedProgram apart from the bytes sent lets the signature stay correct for the
// undamaged program.
void TestUpdater::publish(quint32 version, const QByteArray& program, Damage damage)
{
    QByteArray signedProgram = program;
    quint32 signedVersion = version;
    QByteArray key = m_secretKey;
    switch (damage) {
    case Damage::Relabelled:
        // Program, marker and signature all agree on 1.11 here; only the file name and the table
        // row say 1.10.
        signedVersion = Version1_11;
        signedProgram = standInProgram(Version1_11);
        break;
    case Damage::WrongMarker:
        // The signature is made for 1.10 and this very program, so it verifies, and the marker
        // inside is the one thing that disagrees.
        signedProgram = standInProgram(Version1_11);
        break;
    case Damage::OtherKey: {
        QByteArray otherPublic(crypto_sign_PUBLICKEYBYTES, '\0');
        // Writes the new secret key over the local copy in key; m_secretKey keeps its value, as
        // the copy detaches when written to.
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(otherPublic.data()),
                            reinterpret_cast<unsigned char*>(key.data()));
        break;
    }
    default:
        break;
    }
    QByteArray sent = signedProgram;
    // The last byte is a newline, so size - 2 is the final t of "started.txt". The signature is
    // made from signedProgram, which stays as it was.
    if (damage == Damage::Tampered)
        sent[sent.size() - 2] = '!';
    // Packed after the tampering, so that build unpacks without an error and its content no longer
    // fits the signature. The next two cases damage the packed bytes instead.
    QByteArray packed = plainCompress(sent, 6);
    if (damage == Damage::Truncated)
        packed.chop(6);
    if (damage == Damage::TrailingBytes)
        packed += "more";
    const QString base = versionsFolder() + QStringLiteral("/Tessarin_%1").arg(version);
    writeFile(base, packed);
    if (damage != Damage::Unsigned)
        writeFile(base + QStringLiteral(".sig"), signature(signedVersion, signedProgram, key));
    // An empty marker file, meant for the FTP server and not for the updater.
    if (damage == Damage::CutInTransfer)
        writeFile(versionsFolder() + QStringLiteral("/.cut-retr"), QByteArray());
    // Announced last, when the build and its signature are in place.
    publishVersion(version);
}

// The updater's settings beside it: the FTP store in "tessarin.lkc", the
// version reader's account in "TessarinUpdater.lkc".
void TestUpdater::writeUpdaterSettings(quint16 databasePort)
{
    // The port is passed apart from the other values because it is stored as a UInt16 parameter,
    // while the rest are texts.
    const auto write = [this](const QString& name,
                              const QList<std::pair<const char*, QString>>& strings,
                              const char* portKey, quint16 port) {
        SettingsFile file(QString::fromLatin1(SettingsBuildKey));
        for (const auto& [key, value] : strings)
            file.params
                .add(QLatin1String(key), std::make_unique<SettingsParam>(SettingsParamType::String))
                .setStringParam(value);
        file.params
            .add(QLatin1String(portKey), std::make_unique<SettingsParam>(SettingsParamType::UInt16))
            .setUInt16Param(port);
        file.saveToFile(m_temp->filePath(QStringLiteral("updater/") + name));
    };
    write(QStringLiteral("tessarin.lkc"),
          {{"FTP_Host", m_ftp.value(QStringLiteral("FTP_HOST"))},
           {"FTP_Username", m_ftp.value(QStringLiteral("FTP_USER"))},
           {"FTP_Password", m_ftp.value(QStringLiteral("FTP_PASSWORD"))},
           {"Ftp_Path", QStringLiteral("updater")}},
          "FTP_Port", m_ftp.value(QStringLiteral("FTP_PORT")).toUShort());
    write(QStringLiteral("TessarinUpdater.lkc"),
          {{"SQL_Server", m_mariadb.value(QStringLiteral("MARIADB_HOST"))},
           {"SQL_UserName", m_mariadb.value(QStringLiteral("MARIADB_VERSIONS_USER"))},
           {"SQL_Password", m_mariadb.value(QStringLiteral("MARIADB_VERSIONS_PASSWORD"))},
           {"SQL_Database", m_mariadb.value(QStringLiteral("MARIADB_VERSIONS_DATABASE"))}},
          "SQL_Port", databasePort);
}

UpdaterOutcome TestUpdater::runUpdater(int lockWaitMs)
{
    UpdaterSetup setup;
    setup.programFolder = m_temp->filePath(QStringLiteral("updater"));
    setup.publicKey = m_trustedKey;
    setup.lockWaitMs = lockWaitMs;
    setup.packedBuildBytes = m_packedBuildBytes;
    m_window = std::make_unique<UpdaterWindow>(setup);
    // Connected before the window is shown, so that an early end is not missed.
    QSignalSpy ended(m_window.get(), &UpdaterWindow::ended);
    m_window->show();
    // Allows 20 seconds beyond the lock wait, 50 in all with the default. After a timeout Running
    // comes back, which fails the caller's comparison and shows what happened.
    if (!ended.wait(lockWaitMs + 20000))
        return UpdaterOutcome::Running;
    return m_window->outcome();
}

// What the started program recorded: its version, then its arguments.
QStringList TestUpdater::started()
{
    // An empty list means that no record appeared within ten seconds.
    if (!QTest::qWaitFor([this] { return QFile::exists(startedRecord()); }, 10000))
        return {};
    // Without arguments the script's printf still writes one empty line. SkipEmptyParts drops it,
    // so a plain start of 1.10 gives a list with just "1.10".
    return QString::fromUtf8(readFile(startedRecord()))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestUpdater::newerBuildInstalledAndStarted()
{
    installProgram(standInProgram(Version1_9));
    // Leaves two rows in the table, 1.9 and 1.10, so the updater also has to pick the higher one.
    publishVersion(Version1_9);
    publish(Version1_10, standInProgram(Version1_10));
    // Nothing in the program writes it; a deployment may.
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Lindqvo"),
                       QStringLiteral("Tessarin"));
    // The quotes hold the path with the blank together: the record has to show two arguments,
    // --open and the path without its quotes.
    settings.setValue(QStringLiteral("Update/ExecuteParam"),
                      QStringLiteral("--open \"/tmp/exam one.tqproj\""));
    // Writes the value to the file before the updater runs.
    settings.sync();
    // Begun after the old program was put in place, so that it sees the updater's work and not the
    // test's.
    NameWatch watch(installFolder());

    QCOMPARE(runUpdater(), UpdaterOutcome::Installed);
    // The new program took the old one's place in one rename: at no moment
    // was there none.
    QVERIFY(!watch.vacated(QStringLiteral("Tessarin")));
    QCOMPARE(readFile(programPath()), standInProgram(Version1_10));
    QVERIFY(QFileInfo(programPath()).isExecutable());
    QVERIFY(!QFile::exists(backupPath()));
    QCOMPARE(m_prompts.messages, QStringList());
    QCOMPARE(started(), (QStringList{QStringLiteral("1.10"), QStringLiteral("--open"),
                                     QStringLiteral("/tmp/exam one.tqproj")}));
    // Nothing but the program is left in the folder.
    QCOMPARE(QDir(installFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{QStringLiteral("Tessarin"), QStringLiteral("started.txt")}));
}

void TestUpdater::equalVersionShowsLatestAndStarts()
{
    installProgram(standInProgram(Version1_10));
    // The build is in the store too, so it is the equal version number, and not a missing file,
    // that keeps the updater from installing.
    publish(Version1_10, standInProgram(Version1_10));

    QCOMPARE(runUpdater(), UpdaterOutcome::LatestInstalled);
    QCOMPARE(m_prompts.messages,
             QStringList{QStringLiteral("You have the latest version of the program installed!")});
    QCOMPARE(started(), QStringList{QStringLiteral("1.10")});
    QCOMPARE(readFile(programPath()), standInProgram(Version1_10));
}

void TestUpdater::withoutInstallPathNothingIsStarted()
{
    // Overrides the path stored by init(). Although 1.10 is published and 1.9 lies in the folder,
    // the updater has no place to look, so it reports the latest version and neither replaces nor
    // starts anything.
    UserSettings().setInstallPath(QString());
    installProgram(standInProgram(Version1_9));
    publish(Version1_10, standInProgram(Version1_10));

    QCOMPARE(runUpdater(), UpdaterOutcome::LatestInstalled);
    QCOMPARE(m_prompts.messages,
             QStringList{QStringLiteral("You have the latest version of the program installed!")});
    QCOMPARE(readFile(programPath()), standInProgram(Version1_9));
    // There is no signal for a start that must not happen, so a wrongly started script gets 300 ms
    // to leave its record.
    QTest::qWait(300);
    QVERIFY(!QFile::exists(startedRecord()));
}

// The way a build is published (README): buildsign makes the key pair and
// the two files, which go to the store as they are.
void TestUpdater::buildSignedByToolInstalls()
{
    // A failed call gives an empty text, which the checks of the key size and of the version below
    // then catch.
    const auto tool = [](const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral(BUILDSIGN_TOOL), arguments);
        process.waitForFinished();
        return process.exitCode() == 0 ? QString::fromLatin1(process.readAllStandardOutput())
                                       : QString();
    };
    const QString secretKey = m_temp->filePath(QStringLiteral("signing.key"));
    // keygen prints the public key as hex, 64 digits for 32 bytes; fromHex() skips the line end.
    const QByteArray publicKey = QByteArray::fromHex(tool({"keygen", secretKey}).toLatin1());
    QCOMPARE(publicKey.size(), 32);
    // In Qt's permission bits 0x0070 is the group and 0x0007 everyone else, so the secret key must
    // be open to its owner alone.
    QCOMPARE(QFile::permissions(secretKey) & 0x0077, QFile::Permissions());
    const QString built = m_temp->filePath(QStringLiteral("Tessarin-built"));
    writeFile(built, standInProgram(Version1_10));
    // The version is not among the arguments, so the tool has to find it in the program; for 1.10
    // it prints 65546.
    QCOMPARE(tool({"sign", secretKey, built, versionsFolder()}).trimmed(),
             QString::number(Version1_10));
    publishVersion(Version1_10);
    installProgram(standInProgram(Version1_9));

    // From here on the updater trusts the tool's key instead of the one from initTestCase().
    m_trustedKey = publicKey;
    QCOMPARE(runUpdater(), UpdaterOutcome::Installed);
    QCOMPARE(readFile(programPath()), standInProgram(Version1_10));
    QCOMPARE(started(), QStringList{QStringLiteral("1.10")});
}

void TestUpdater::endsSilentlyWithoutPublishedVersion_data()
{
    QTest::addColumn<bool>("published");
    QTest::addColumn<quint16>("databasePort");
    // Port 0 is no address here: it tells the test to keep the working settings from init().
    QTest::newRow("empty table") << false << quint16(0);
    // A version and its build are published in this row, so the connection to port 1 is all that
    // keeps the updater from finding them.
    QTest::newRow("server unreachable") << true << quint16(1);
}

void TestUpdater::endsSilentlyWithoutPublishedVersion()
{
    QFETCH(bool, published);
    QFETCH(quint16, databasePort);
    installProgram(standInProgram(Version1_9));
    if (published)
        publish(Version1_10, standInProgram(Version1_10));
    if (databasePort != 0)
        writeUpdaterSettings(databasePort);

    // The same outcome for both rows: no message, no change, and the installed program is not
    // started either.
    QCOMPARE(runUpdater(), UpdaterOutcome::NoPublishedVersion);
    QCOMPARE(m_prompts.messages, QStringList());
    QCOMPARE(readFile(programPath()), standInProgram(Version1_9));
    QTest::qWait(300);
    QVERIFY(!QFile::exists(startedRecord()));
}

void TestUpdater::refusedBuildKeepsOldProgram_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::newRow("tampered") << Damage::Tampered;
    QTest::newRow("truncated") << Damage::Truncated;
    QTest::newRow("bytes after the stream") << Damage::TrailingBytes;
    QTest::newRow("unsigned") << Damage::Unsigned;
    QTest::newRow("signed with another key") << Damage::OtherKey;
    QTest::newRow("relabelled") << Damage::Relabelled;
    QTest::newRow("marker of another version") << Damage::WrongMarker;
    QTest::newRow("cut in transfer") << Damage::CutInTransfer;
}

void TestUpdater::refusedBuildKeepsOldProgram()
{
    QFETCH(Damage, damage);
    installProgram(standInProgram(Version1_9));
    // Whatever the damage, the table announces 1.10 over the installed 1.9, so the updater does go
    // for the build and has to turn it down after that.
    publish(Version1_10, standInProgram(Version1_10), damage);

    QCOMPARE(runUpdater(), UpdaterOutcome::Undone);
    QCOMPARE(readFile(programPath()), standInProgram(Version1_9));
    QVERIFY(QFileInfo(programPath()).isExecutable());
    QVERIFY(!QFile::exists(backupPath()));
    QCOMPARE(m_prompts.messages, QStringList());
    QTest::qWait(300);
    QVERIFY(!QFile::exists(startedRecord()));
}

// A store that does not answer SIZE: the signature, the stream's clean end
// and the version marker decide alone.
void TestUpdater::storeWithoutSize_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<bool>("installed");
    QTest::newRow("signed build") << Damage::None << true;
    QTest::newRow("tampered") << Damage::Tampered << false;
    QTest::newRow("truncated") << Damage::Truncated << false;
    QTest::newRow("cut in transfer") << Damage::CutInTransfer << false;
    QTest::newRow("marker of another version") << Damage::WrongMarker << false;
}

void TestUpdater::storeWithoutSize()
{
    QFETCH(Damage, damage);
    QFETCH(bool, installed);
    installProgram(standInProgram(Version1_9));
    publish(Version1_10, standInProgram(Version1_10), damage);
    writeFile(versionsFolder() + QStringLiteral("/.no-size"), QByteArray());

    // A damaged build has to end as Undone here just as it does with SIZE answered, and the signed
    // one must still install.
    QCOMPARE(runUpdater(), installed ? UpdaterOutcome::Installed : UpdaterOutcome::Undone);
    QCOMPARE(readFile(programPath()), standInProgram(installed ? Version1_10 : Version1_9));
    QVERIFY(QFileInfo(programPath()).isExecutable());
    QVERIFY(!QFile::exists(backupPath()));
    if (installed)
        QCOMPARE(started(), QStringList{QStringLiteral("1.10")});
}

// A store that sends a build without end, claiming a size far beyond the
// updater's bound or none: the download stops at the bound (lowered here),
// the update is undone at once, and the program stays.
void TestUpdater::endlessBuildStopsAtTheBound_data()
{
    QTest::addColumn<QString>("sizeMarker");
    QTest::newRow("size claimed far too large") << ".huge-size";
    QTest::newRow("no size told") << ".no-size";
}

void TestUpdater::endlessBuildStopsAtTheBound()
{
    QFETCH(QString, sizeMarker);
    installProgram(standInProgram(Version1_9));
    publish(Version1_10, standInProgram(Version1_10));
    writeFile(versionsFolder() + QStringLiteral("/.endless-retr"), QByteArray());
    writeFile(versionsFolder() + QLatin1Char('/') + sizeMarker, QByteArray());
    // Far above the few hundred bytes that the packed script takes, so only a stream without end
    // gets there.
    m_packedBuildBytes = 300000;
    // Also a check: Qt Test fails the test if the announced warning does not come.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                             "^The build was not received: .*larger than 300000 bytes")));
    QElapsedTimer clock;
    clock.start();

    QCOMPARE(runUpdater(), UpdaterOutcome::Undone);
    // The bound itself has to end the transfer. Ten seconds is well below the 50 that runUpdater()
    // waits before it gives up.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(readFile(programPath()), standInProgram(Version1_9));
    // The program is the only file, hidden ones included, so no part of the download was left in
    // the folder.
    QCOMPARE(QDir(installFolder()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Tessarin")});
}

// The new program cannot be written (the disk is full): the old one never
// left its place, and the reason given is the system's, not "Unknown error".
void TestUpdater::fullDiskNamesTheFailure()
{
    installProgram(standInProgram(Version1_9));
    publish(Version1_10, standInProgram(Version1_10));
    NameWatch watch(installFolder());
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral(
                          "^Build \\d+ not installed: Cannot write .*The disk is full \\(.+\\)")));
    UpdaterOutcome outcome = UpdaterOutcome::Running;
    {
        // The limit object lives just for the updater's run, which is why outcome is declared
        // outside the block. Files the test wrote before, such as the published build, were
        // written without it.
        const FileSizeLimit fullDisk(64);
        outcome = runUpdater();
    }
    QCOMPARE(outcome, UpdaterOutcome::Undone);
    QVERIFY(!watch.vacated(QStringLiteral("Tessarin")));
    QCOMPARE(readFile(programPath()), standInProgram(Version1_9));
    QVERIFY(QFileInfo(programPath()).isExecutable());
    QVERIFY(!QFile::exists(backupPath()));
    QCOMPARE(QDir(installFolder()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Tessarin")});
}

// The installed program stays in its place while the new build is fetched;
// an abort leaves it as it was.
void TestUpdater::abortDuringSlowTransferKeepsProgram()
{
    installProgram(standInProgram(Version1_9));
    publish(Version1_10, standInProgram(Version1_10));
    writeFile(versionsFolder() + QStringLiteral("/.stall-retr"), QByteArray());
    bool programInPlace = false;
    QTimer press;
    // runUpdater() blocks until the end, so the abort has to come from a timer that fires inside
    // its event loop. It looks every 50 ms and does nothing until the window shows a transfer.
    connect(&press, &QTimer::timeout, this, [&] {
        if (!m_window || !m_window->transferShown())
            return;
        // Noted at the moment of the press and checked after the run: a failed QVERIFY in here
        // would leave just the lambda, not the test.
        programInPlace = QFile::exists(programPath()) && !QFile::exists(backupPath());
        QVERIFY(m_window->wait());
        // The button is found by its type alone, so this relies on the abort button being the
        // first push button in the window.
        m_window->findChild<QPushButton*>()->click();
        press.stop();
    });
    press.start(50);

    QCOMPARE(runUpdater(), UpdaterOutcome::Undone);
    QVERIFY(programInPlace);
    QCOMPARE(readFile(programPath()), standInProgram(Version1_9));
    QVERIFY(!QFile::exists(backupPath()));
    QVERIFY(!m_window->isVisible());
}

void TestUpdater::leftoverBackupRepaired_data()
{
    QTest::addColumn<QByteArray>("program"); // empty: missing
    QTest::addColumn<QByteArray>("backup");
    QTest::addColumn<QByteArray>("repaired");
    const QByteArray old = standInProgram(Version1_9);
    const QByteArray newer = standInProgram(Version1_10);
    QTest::newRow("program missing") << QByteArray() << old << old;
    // The first 20 bytes end right after "# Tessarin", ahead of the version marker, so what is
    // left cannot pass for a whole build.
    QTest::newRow("program cut short") << old.left(20) << old << old;
    // The program is a whole newer build, so the backup of 1.9 has to be removed and not put back.
    QTest::newRow("update was complete") << newer << old << newer;
}

void TestUpdater::leftoverBackupRepaired()
{
    QFETCH(QByteArray, program);
    QFETCH(QByteArray, backup);
    QFETCH(QByteArray, repaired);
    if (!program.isEmpty())
        installProgram(program);
    writeFile(backupPath(), backup);
    QFile::setPermissions(backupPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Only the row is added: the store holds no build, so what the program file contains
    // afterwards comes from the repair and not from a download.
    publishVersion(Version1_10);

    const UpdaterOutcome outcome = runUpdater();
    QCOMPARE(readFile(programPath()), repaired);
    QVERIFY(!QFile::exists(backupPath()));
    // The repaired 1.9 asks for 1.10, which is not on the server.
    if (repaired == backup) {
        QCOMPARE(outcome, UpdaterOutcome::Undone);
    } else {
        // The row in which the program was already 1.10: it equals the announced version, so
        // nothing is fetched and it is started.
        QCOMPARE(outcome, UpdaterOutcome::LatestInstalled);
        QCOMPARE(started(), QStringList{QStringLiteral("1.10")});
    }
}

// Only a build under the backup's name is an earlier update's: a folder, a
// link or a file of the user's there is left alone, and nothing takes the
// program's place.
void TestUpdater::backupThatIsNoFileStays_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("link to a program") << QStringLiteral("link");
    QTest::newRow("file that is no build") << QStringLiteral("file");
}

void TestUpdater::backupThatIsNoFileStays()
{
    QFETCH(QString, kind);
    const QByteArray usersFile("notes kept beside the program");
    if (kind == QLatin1String("link")) {
        const QString elsewhere = m_temp->filePath(QStringLiteral("elsewhere"));
        // The link leads to a proper 1.9 build, so its content would pass as a backup; that it is
        // a link is what has to rule it out.
        writeFile(elsewhere, standInProgram(Version1_9));
        QVERIFY(QFile::link(elsewhere, backupPath()));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(backupPath()));
    } else {
        writeFile(backupPath(), usersFile);
    }
    publishVersion(Version1_10);

    runUpdater();
    // exists() follows links and gives false for one that leads nowhere, so isSymLink() is asked
    // as well to be sure that nothing has the program's name.
    QVERIFY(!QFileInfo::exists(programPath()) && !QFileInfo(programPath()).isSymLink());
    QCOMPARE(QFileInfo(backupPath()).isSymLink(), kind == QLatin1String("link"));
    QCOMPARE(QFileInfo(backupPath()).isDir(), kind == QLatin1String("folder"));
    if (kind == QLatin1String("file"))
        QCOMPARE(readFile(backupPath()), usersFile);
}

// A pipe under the program's name is no build: the updater neither waits on
// it nor takes it for the installed program.
void TestUpdater::programThatIsAPipeIsNotWaitedOn()
{
    QVERIFY(QDir().mkpath(installFolder()));
    // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
    // does here, so an updater that opened it like a file would hang.
    QCOMPARE(::mkfifo(QFile::encodeName(programPath()).constData(), 0600), 0);
    publishVersion(Version1_10);

    runUpdater();
    // Takes the full ten seconds of started(), as no record may appear.
    QVERIFY(started().isEmpty());
    struct stat info = {};
    // lstat() asks about the name without opening it, so the check itself cannot block on the
    // pipe.
    QCOMPARE(::lstat(QFile::encodeName(programPath()).constData(), &info), 0);
    QVERIFY(S_ISFIFO(info.st_mode));
}

void TestUpdater::waitsForClosingProgram()
{
    installProgram(standInProgram(Version1_10));
    publishVersion(Version1_10);
    // Plays the program that is still closing. It is held by a pointer so that the timer can let
    // go of the lock in the middle of the run.
    auto closingProgram = std::make_unique<InstanceLock>();
    QCOMPARE(closingProgram->state(), InstanceLock::State::Created);
    // A coarse timer may fire up to 5% early, and the clock starts first.
    QElapsedTimer clock;
    clock.start();
    // The timer fires in the thread that the window runs in, so the test passes only if the
    // updater keeps the event loop going while it waits for the lock.
    QTimer::singleShot(2000, Qt::PreciseTimer, this, [&] { closingProgram.reset(); });

    QCOMPARE(runUpdater(), UpdaterOutcome::LatestInstalled);
    QVERIFY(clock.elapsed() >= 2000);
    QCOMPARE(m_prompts.messages,
             QStringList{QStringLiteral("You have the latest version of the program installed!")});
    QCOMPARE(started(), QStringList{QStringLiteral("1.10")});
}

void TestUpdater::runningProgramRefusesUpdate()
{
    installProgram(standInProgram(Version1_9));
    publish(Version1_10, standInProgram(Version1_10));
    // Held until the test function returns, so the updater cannot get the lock at any time during
    // its run.
    InstanceLock runningProgram;

    // Waits 300 ms instead of the default 30 seconds, since the wait has to run out in this test.
    QCOMPARE(runUpdater(300), UpdaterOutcome::ProgramRunning);
    QCOMPARE(m_prompts.messages,
             QStringList{QStringLiteral("Close all open {Tessarin} programs to update!")});
    QCOMPARE(readFile(programPath()), standInProgram(Version1_9));
    QVERIFY(!QFile::exists(backupPath()));
}

void TestUpdater::russianTexts()
{
    // Stored before the window is made, as its texts are compared right after construction.
    UserSettings().setLanguageIndex(2);
    installProgram(standInProgram(Version1_10));
    publishVersion(Version1_10);
    UpdaterSetup setup;
    setup.programFolder = m_temp->filePath(QStringLiteral("updater"));
    // Made here and not by runUpdater(), which returns only at the end, when the first texts could
    // no longer be checked. The setup names no key of the test's, as the installed version equals
    // the announced one and no build is fetched.
    m_window = std::make_unique<UpdaterWindow>(setup);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Обновление {Tessarin}"));
    QCOMPARE(m_window->infoText(), QStringLiteral("Загрузка..."));
    QCOMPARE(m_window->abortText(), QStringLiteral("Прервать"));
    // The event loop has not run since the window was made, so the end cannot have passed unseen.
    // The window is not shown here and has to do its work all the same.
    QSignalSpy ended(m_window.get(), &UpdaterWindow::ended);
    QVERIFY(ended.wait(20000));
    QCOMPARE(m_prompts.messages,
             QStringList{QStringLiteral("У вас установлена последняя версия программы!")});
    QCOMPARE(started(), QStringList{QStringLiteral("1.10")});
}

// Makes the application object and runs the slots. The moc output is included after it because the
// class with Q_OBJECT is defined in a .cpp file and not in a header.
QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
