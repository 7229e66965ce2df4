// Program start-up across processes: the instance lock, the hand-over frame
// and its checks, a second start handing its file to the first, a hung or
// vanished first instance, the first start's own path, the version the
// executable carries, and the start without a network.
#include "InstanceLock.h"
#include "VersionMarker.h"
#include "mainwindow/MainWindow.h"
#include "start/InstanceChannel.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The test without a network compares the helper's whole output with "message: " and this text, so
// it has to match the program's wording to the character.
const QString NoNetworkText =
    QStringLiteral("There is no network connection! Please check the connection!");

// A probe frame for "a" and an open frame for "a", written out by hand.
const char* const ProbeA = "01000000"
                           "04000000"
                           "61000000";
// A frame is a 32-bit code, a 32-bit byte count and UTF-16 text, lowest byte first. The count of 4
// covers 61 00 for the letter and 00 00 for the terminating zero; the code is 0 to open and 1 to
// probe.
const char* const OpenA = "00000000"
                          "04000000"
                          "61000000";

} // namespace

// The tests talk to real processes: the two built programs and a helper that plays the first
// instance or the sender. init() gives each test, and each data row, a fresh temporary folder that
// holds the runtime folder, the working folder and the record of received requests, so locks and
// sockets stay apart from those of the user's own session.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void frameBytes();
    void frameDecoding_data();
    void frameDecoding();
    void versionMarker_data();
    void versionMarker();
    void executableCarriesItsVersion();
    void updaterIsBuiltBesideTheProgram();
    void lockMarksRunningInstances();

    void firstStartMakesItsPathAbsolute_data();
    void firstStartMakesItsPathAbsolute();
    void secondStartHandsOverAndEnds_data();
    void secondStartHandsOverAndEnds();
    void hungInstanceIsSkippedAfterTheProbeTimeOut();
    void staleSocketIsIgnored();
    void receiverRefusesMalformedFrames_data();
    void receiverRefusesMalformedFrames();
    void receiverRefusesOtherUsers();
    void withoutNetworkTheFixedBoxShowsAndTheProgramEnds();
    void testRunLeavesTheUsersSettingsAlone();
    void programsIgnoreTheFileSizeSignal_data();
    void programsIgnoreTheFileSizeSignal();

private:
    // The lock and the sockets are expected here, below the XDG_RUNTIME_DIR that init() sets.
    QString runtimeFolder() const { return m_temp->filePath("runtime/Tessarin"); }
    QString recordFile() const { return m_temp->filePath("record.txt"); }
    QStringList recordedRequests() const;
    // A first instance that answers probes with probeAnswer.
    QProcess* startListener(int probeAnswer = 0);
    // Runs a program to its end; its standard output.
    QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr);
    // Drops the exit code; tests that need it call run() themselves.
    QString helper(const QStringList& arguments) { return run(INSTANCE_HELPER, arguments); }

    // Owns the folder on disk: when init() assigns the next one, the old folder is removed with
    // its contents.
    std::unique_ptr<QTemporaryDir> m_temp;
    QProcessEnvironment m_environment;
    // Owned here and deleted by cleanup(), so tests may ignore the pointer that startListener()
    // returns.
    QList<QProcess*> m_listeners;
};

void TestStartup::init()
{
    m_temp = std::make_unique<QTemporaryDir>();
    const QString runtime = m_temp->filePath("runtime");
    QDir().mkdir(runtime);
    // The XDG rules ask for a runtime folder that only its owner can enter, whereas mkdir alone
    // would follow the umask.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Set in this process as well, because some tests use InstanceLock directly and not through a
    // child process.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert("XDG_RUNTIME_DIR", runtime);
    // Lets the programs create their windows on a machine without a display.
    m_environment.insert("QT_QPA_PLATFORM", "offscreen");
}

void TestStartup::cleanup()
{
    // One test leaves its listener stopped by SIGSTOP, so each one is told to continue before it
    // is killed.
    for (QProcess* listener : m_listeners) {
        ::kill(pid_t(listener->processId()), SIGCONT);
        listener->kill();
        // Destroying a QProcess that still runs brings a warning, and the process should be gone
        // before the next init() replaces its folder.
        listener->waitForFinished();
        delete listener;
    }
    m_listeners.clear();
}

QStringList TestStartup::recordedRequests() const
{
    // A missing file counts as no requests, which lets the refusal tests compare with an empty
    // list even if the listener never wrote anything. Each line reads code, bar, path, such as
    // "1|a".
    QFile file(recordFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

QProcess* TestStartup::startListener(int probeAnswer)
{
    auto* listener = new QProcess;
    // Listed before it is started, so cleanup() also takes care of a listener that fails to come
    // up.
    m_listeners << listener;
    listener->setProcessEnvironment(m_environment);
    listener->start(INSTANCE_HELPER, {"listen", recordFile(), QString::number(probeAnswer)});
    // Output may arrive in pieces, so this waits for a complete line. It gives up when ten seconds
    // pass without new data or the process ends.
    while (!listener->canReadLine() && listener->waitForReadyRead(10000)) {
    }
    // QVERIFY cannot be used in a function that returns a value, so a failed start only warns here
    // and shows up in the caller's comparisons.
    if (listener->readLine().trimmed() != "ready")
        qWarning("the first instance did not start");
    return listener;
}

QString TestStartup::run(const QString& program, const QStringList& arguments, int* exitCode)
{
    QProcess process;
    process.setProcessEnvironment(m_environment);
    // Relative arguments are resolved against this folder, which is why the tests expect
    // "sub/exam.tqproj" to come back as m_temp->filePath("sub/exam.tqproj").
    process.setWorkingDirectory(m_temp->path());
    process.start(program, arguments);
    // A program still running after 20 seconds is killed, so that a hang fails one test and does
    // not block the run.
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
    }
    // A killed or crashed program gives -1, a value that no normal exit on Unix yields, so it
    // cannot pass for success.
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void TestStartup::frameBytes()
{
    // Three characters and the terminating zero make four 16-bit units, hence the count of 8; the
    // accented letter is one unit, e9 00.
    QCOMPARE(InstanceChannel::encodeFrame(1, QStringLiteral("a/\u00e9")).toHex(),
             QByteArray("01000000"
                        "08000000"
                        "61002f00e9000000"));
    // An empty path still carries its terminating zero, so the count is 2 and not 0.
    QCOMPARE(InstanceChannel::encodeFrame(0, QString()).toHex(), QByteArray("000000000200000000"
                                                                            "00"));
}

void TestStartup::frameDecoding_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<int>("status");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("path");

    using S = InstanceChannel::FrameStatus;
    QTest::newRow("probe") << QByteArray(ProbeA) << int(S::Complete) << 1u << "a";
    QTest::newRow("empty path") << QByteArray("00000000020000000000") << int(S::Complete) << 0u
                                << "";
    // The count of 6 covers 61 00, 00 00 and 62 00, so the counted text ends in "b" and two bytes
    // are left over. It is refused and not cut at the first zero.
    QTest::newRow("text ends at its first zero")
        << QByteArray("0100000006000000610000006200") + "0000" << int(S::Invalid) << 0u << "";
    // Here the count of 6 is exact and the last unit is zero, but a zero also stands before it.
    QTest::newRow("inner zero, terminated")
        << QByteArray("010000000600000061000000") + "0000" << int(S::Invalid) << 0u << "";
    QTest::newRow("zero inside the path")
        << QByteArray("0000000008000000610000006200") + "0000" << int(S::Invalid) << 0u << "";
    // Six bytes are fewer than the eight of the header. More may still arrive, so this is
    // Incomplete and not Invalid.
    QTest::newRow("header not complete")
        << QByteArray("010000000400") << int(S::Incomplete) << 0u << "";
    QTest::newRow("text not complete")
        << QByteArray("010000000400000061") << int(S::Incomplete) << 0u << "";
    // Three bytes cannot hold whole 16-bit characters, so the frame is refused although all its
    // bytes are there.
    QTest::newRow("odd byte count")
        << QByteArray("0100000003000000610000") << int(S::Invalid) << 0u << "";
    // A count of 0 leaves no room for the terminating zero that even an empty path has.
    QTest::newRow("zero byte count")
        << QByteArray("0100000000000000") << int(S::Invalid) << 0u << "";
    // The count bytes 02 00 01 00 mean 65538. No text follows, yet the result is Invalid: the
    // header alone decides, without waiting for the bytes it announces.
    QTest::newRow("above the longest path")
        << QByteArray("0100000002000100") << int(S::Invalid) << 0u << "";
    QTest::newRow("no terminating character")
        << QByteArray("010000000400000061006200") << int(S::Invalid) << 0u << "";
    QTest::newRow("bytes after the frame") << QByteArray("000000000200000000"
                                                         "00ff")
                                           << int(S::Invalid) << 0u << "";
}

void TestStartup::frameDecoding()
{
    QFETCH(QByteArray, hex);
    QFETCH(int, status);
    QFETCH(quint32, code);
    QFETCH(QString, path);

    InstanceChannel::Frame frame;
    QCOMPARE(int(InstanceChannel::decodeFrame(QByteArray::fromHex(hex), frame)), status);
    // Code and path are compared for complete frames only; in the other rows 0 and "" merely fill
    // the columns.
    if (status == int(InstanceChannel::FrameStatus::Complete)) {
        QCOMPARE(frame.code, code);
        QCOMPARE(frame.path, path);
    }
}

void TestStartup::versionMarker_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // 64 bits wide, so that -1 for "none" stays distinct from the largest version, 0xFFFFFFFF.
    QTest::addColumn<qint64>("version"); // -1: none

    const QByteArray prefix("@(#)TessarinFileVersion=");
    // The major part goes into the upper 16 bits: 2.15 gives 2 * 65536 + 15 = 0x0002000F. The
    // literal is split after \x7f because the E would otherwise be read as another hex digit.
    QTest::newRow("inside other bytes") << QByteArray("\x7f"
                                                      "ELF..") +
                                               prefix + "2.15;.."
                                        << qint64(0x0002000F);
    QTest::newRow("largest parts") << prefix + "65535.65535;" << qint64(0xFFFFFFFF);
    // 65536 needs a 17th bit; it is refused and not wrapped round to 0.
    QTest::newRow("part above 16 bits") << prefix + "65536.0;" << qint64(-1);
    QTest::newRow("no closing mark") << prefix + "1.2" << qint64(-1);
    QTest::newRow("missing major") << prefix + ".4;" << qint64(-1);
    // A prefix without a version must not end the search, since the real marker may come later in
    // the same bytes.
    QTest::newRow("bare prefix before the marker")
        << prefix + QByteArray(1, '\0') + prefix + "3.4;" << qint64(0x00030004);
    QTest::newRow("no marker") << QByteArray("Tessarin 1.0") << qint64(-1);
}

void TestStartup::versionMarker()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, version);
    const std::optional<quint32> found = findVersionMarker(bytes);
    QCOMPARE(found ? qint64(*found) : qint64(-1), version);
}

void TestStartup::executableCarriesItsVersion()
{
    QFile program(TESSARIN_EXE);
    QVERIFY(program.open(QIODevice::ReadOnly));
    const QStringList parts = QStringLiteral(TESSARIN_VERSION_TEXT).split('.');
    // Built from the version text independently of the program's own code: a text of "1.2" would
    // give 0x00010002.
    const quint32 expected = (parts[0].toUInt() << 16) | parts[1].toUInt();
    // Searches the complete executable as built, so a marker dropped by the linker would fail
    // here.
    QCOMPARE(findVersionMarker(program.readAll()), std::optional<quint32>(expected));
    QCOMPARE(MainWindow::getVersion(), expected);
    QCOMPARE(MainWindow::buildMainCaption(QString()),
             QStringLiteral("Tessarin " TESSARIN_VERSION_TEXT));
    QCOMPARE(MainWindow::buildMainCaption("/tmp/a b.tqproj"),
             QStringLiteral("Tessarin " TESSARIN_VERSION_TEXT "   { /tmp/a b.tqproj }"));
}

// The program starts the updater from its own folder, so the build puts
// both programs in one folder, as an installation does.
void TestStartup::updaterIsBuiltBesideTheProgram()
{
    const QFileInfo program(TESSARIN_EXE);
    const QFileInfo updater(UPDATER_EXE);
    QCOMPARE(updater.absolutePath(), program.absolutePath());
    QVERIFY(updater.isExecutable());
}

void TestStartup::lockMarksRunningInstances()
{
    // The inner block ends the life of both locks, so the checks after it show that the
    // destructors release the mark.
    QVERIFY(!InstanceLock::isHeldByAnyInstance());
    {
        InstanceLock first;
        QCOMPARE(first.state(), InstanceLock::State::Created);
        // On Unix, Qt reports the rights of the current user next to those of the owner, so both
        // sets of flags appear for a folder with owner-only access.
        QCOMPARE(QFile::permissions(runtimeFolder()), QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ExeOwner | QFile::ReadUser |
                                                          QFile::WriteUser | QFile::ExeUser);
        InstanceLock second;
        QCOMPARE(second.state(), InstanceLock::State::AlreadyExisted);
        QVERIFY(InstanceLock::isHeldByAnyInstance());
    }
    QVERIFY(!InstanceLock::isHeldByAnyInstance());
    // Whatever the earlier locks left on disk must not make a later start believe that it is the
    // second.
    InstanceLock again;
    QCOMPARE(again.state(), InstanceLock::State::Created);
}

void TestStartup::firstStartMakesItsPathAbsolute_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("shellPath");

    QTest::newRow("relative path") << QStringList{"sub/exam.tqproj"} << "sub/exam.tqproj";
    QTest::newRow("no path") << QStringList{} << "";
}

void TestStartup::firstStartMakesItsPathAbsolute()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, shellPath);
    // An empty path has to stay empty; made absolute, it would name the working folder.
    const QString expected = shellPath.isEmpty() ? shellPath : m_temp->filePath(shellPath);

    int exitCode = -1;
    const QString output = run(INSTANCE_HELPER, QStringList{"entry"} + arguments, &exitCode);

    QVERIFY2(exitCode == 0, qPrintable(output));
    // Other output lines are filtered out, and exactly one shell line must remain. The quotes make
    // an empty path visible as "".
    QCOMPARE(output.split('\n').filter(QRegularExpression("^shell path ")),
             QStringList{"shell path \"" + expected + '"'});
}

void TestStartup::secondStartHandsOverAndEnds_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("handedOver");

    QTest::newRow("relative path") << QStringList{"sub/exam.tqproj"} << "sub/exam.tqproj";
    QTest::newRow("no path") << QStringList{} << "";
}

void TestStartup::secondStartHandsOverAndEnds()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, handedOver);
    const QString path = handedOver.isEmpty() ? handedOver : m_temp->filePath(handedOver);
    // Has to be ready before the program starts, or the program would find no instance and go on
    // as the first.
    startListener();

    int exitCode = -1;
    run(TESSARIN_EXE, arguments, &exitCode);

    QCOMPARE(exitCode, 0);
    // The probe (1) comes before the open request (0), and both carry the path already made
    // absolute, since the first instance may have another working folder.
    QCOMPARE(recordedRequests(), (QStringList{"1|" + path, "0|" + path}));
}

void TestStartup::hungInstanceIsSkippedAfterTheProbeTimeOut()
{
    QProcess* hung = startListener();
    // A stopped process keeps its listening socket, so the system still takes connections for it
    // while no answer ever comes.
    QCOMPARE(::kill(pid_t(hung->processId()), SIGSTOP), 0);

    const QStringList result = helper({"handover", "exam.tqproj"}).split(' ');

    QCOMPARE(result.value(0), QStringLiteral("0"));
    // The second word is the time taken. The lower bound shows that the probe really waited, the
    // upper one that the wait ends.
    const int elapsed = result.value(1).toInt();
    QVERIFY2(elapsed >= 950 && elapsed < 5000, qPrintable(result.join(' ')));
}

void TestStartup::staleSocketIsIgnored()
{
    QVERIFY(InstanceLock::runtimeFolder() == runtimeFolder());
    // A socket whose process is gone; its name sorts before any live one.
    const QByteArray stale = QFile::encodeName(runtimeFolder() + "/instance-1.sock");
    const int handle = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, stale.constData(), sizeof(address.sun_path));
    // Binding creates the socket file, and closing the handle does not remove it. What stays is a
    // name that refuses connections, as after a crash.
    QCOMPARE(::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(handle);

    // With only the stale socket present, nothing is handed over.
    QCOMPARE(helper({"handover", "exam.tqproj"}).section(' ', 0, 0), QStringLiteral("0"));

    // With a live listener beside it the hand-over succeeds, so the stale name is passed over and
    // does not end the search.
    startListener();
    QCOMPARE(helper({"handover", "exam.tqproj"}).section(' ', 0, 0), QStringLiteral("1"));
    const QString path = m_temp->filePath("exam.tqproj");
    QCOMPARE(recordedRequests(), (QStringList{"1|" + path, "0|" + path}));
}

void TestStartup::receiverRefusesMalformedFrames_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("recorded");

    // The reply to an open frame is 1. The reply to a probe is the listener's probeAnswer, 0 by
    // default.
    QTest::newRow("open") << QByteArray(OpenA) << "01000000" << QStringList{"0|a"};
    QTest::newRow("probe") << QByteArray(ProbeA) << "00000000" << QStringList{"1|a"};
    QTest::newRow("odd byte count")
        << QByteArray("0000000003000000610000") << "no reply" << QStringList{};
    QTest::newRow("no terminating character")
        << QByteArray("000000000400000061006200") << "no reply" << QStringList{};
    QTest::newRow("above the longest path") << QByteArray("0000000002000100") + "0000"
                                            << "no reply" << QStringList{};
    QTest::newRow("bytes after the frame") << QByteArray(OpenA) + "ff"
                                           << "no reply" << QStringList{};
}

void TestStartup::receiverRefusesMalformedFrames()
{
    QFETCH(QByteArray, hex);
    QFETCH(QString, reply);
    QFETCH(QStringList, recorded);
    // The socket's name holds the process id of its owner, so the listener is started within this
    // expression to learn it.
    const QString socket = QStringLiteral("%1/instance-%2.sock")
                               .arg(runtimeFolder())
                               .arg(startListener()->processId());

    QCOMPARE(helper({"rawsend", socket, QString::fromLatin1(hex)}), reply);
    QCOMPARE(recordedRequests(), recorded);
}

void TestStartup::receiverRefusesOtherUsers()
{
    if (::geteuid() != 0)
        QSKIP("needs to run as root to speak as another user");
    const QString socket = QStringLiteral("%1/instance-%2.sock")
                               .arg(runtimeFolder())
                               .arg(startListener()->processId());
    // Open the way to the socket that the folder's mode normally closes.
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                      QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup;
    // Without this the file system would turn the other user away, and the test would pass without
    // reaching the receiver's own check.
    for (const QString& folder : {m_temp->path(), m_temp->filePath("runtime"), runtimeFolder()})
        QVERIFY(QFile::setPermissions(folder, open));
    // Connecting to a Unix socket on Linux needs write permission on its file.
    QVERIFY(QFile::setPermissions(socket, open | QFile::WriteOther | QFile::WriteGroup));

    int exitCode = -1;
    const QString reply = run("setpriv",
                              {"--reuid=65534", "--regid=65534", "--clear-groups", INSTANCE_HELPER,
                               "rawsend", socket, OpenA},
                              &exitCode);
    if (exitCode != 0)
        QSKIP("cannot run a program as another user here");

    QCOMPARE(reply, QStringLiteral("no reply"));
    QCOMPARE(recordedRequests(), QStringList{});
    // The same frame from the listener's own user is answered, so the refusal above was due to the
    // sender and not to the frame.
    QCOMPARE(helper({"rawsend", socket, OpenA}), QStringLiteral("01000000"));
}

void TestStartup::withoutNetworkTheFixedBoxShowsAndTheProgramEnds()
{
    int exitCode = -1;
    // A trial run: -r maps the user to root in a new user namespace and -n adds an empty network
    // namespace, which some systems forbid.
    run("unshare", {"-rn", "true"}, &exitCode);
    if (exitCode != 0)
        QSKIP("cannot make a network namespace here");

    const QString output = run("unshare", {"-rn", INSTANCE_HELPER, "entry"}, &exitCode);

    QCOMPARE(exitCode, 0);
    // Comparing the whole output also shows that no "shell path" line was printed, so the start
    // ended at the message.
    QCOMPARE(output, "message: " + NoNetworkText);
}

// A run of these tests, whose programs write their settings, as a
// developer starts it: with a home of their own holding settings and no
// folders given. The test support gives the run folders of its own.
void TestStartup::testRunLeavesTheUsersSettingsAlone()
{
    QTemporaryDir home;
    const QString settingsFile = QStringLiteral(".config/Lindqvo/Tessarin.conf");
    const QByteArray planted("[Interface]\nLastProjectPath=/home/someone/exams\n");
    QVERIFY(QDir(home.path()).mkpath(QFileInfo(settingsFile).path()));
    QFile file(home.filePath(settingsFile));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(planted);
    file.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    // Without these variables the settings folders fall back to places below HOME, where a stray
    // write would be found.
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.remove(QString::fromLatin1(variable));
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same test executable with two tests named, which also keeps the inner run from
    // starting this test again.
    run.start(QCoreApplication::applicationFilePath(),
              {"firstStartMakesItsPathAbsolute", "secondStartHandsOverAndEnds"});
    QVERIFY(run.waitForFinished(120000));
    QVERIFY2(run.exitCode() == 0, run.readAll().constData());

    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), planted);
    QStringList written;
    QDirIterator entries(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (entries.hasNext())
        written << QDir(home.path()).relativeFilePath(entries.next());
    // The planted file must be the only one in the home, hidden files included, so new files are
    // caught as well as changed settings.
    QCOMPARE(written, QStringList{settingsFile});
}

// Whether the process ignores the signal of a file grown past its limit, as
// its status in /proc says.
static bool ignoresFileSizeSignal(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The value is a hexadecimal mask in which signal n has bit n - 1. If SIGXFSZ is 25, bit
        // 24 counts: a mask of 0000000001001000 shifted right by 24 ends in 1, so the signal is
        // ignored.
        if (line.startsWith("SigIgn:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGXFSZ - 1)) & 1;
    }
    return false;
}

// Both programs ignore the file-size signal from their start, so that a
// write past the limit is reported instead of ending them: started with
// the system's default, each soon ignores it.
void TestStartup::programsIgnoreTheFileSizeSignal_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("Tessarin") << TESSARIN_EXE;
    QTest::newRow("TessarinUpdater") << UPDATER_EXE;
}

void TestStartup::programsIgnoreTheFileSizeSignal()
{
    QFETCH(QString, program);
    QProcessEnvironment environment = m_environment;
    // The programs write settings, so their folders are placed inside the temporary one.
    for (const char* folder : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.insert(QString::fromLatin1(folder), m_temp->filePath(folder));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_temp->path());
    // An ignored signal stays ignored across exec. The child therefore goes back to the default
    // first, or a parent that ignores the signal would make the test pass by itself.
    process.setChildProcessModifier([] { std::signal(SIGXFSZ, SIG_DFL); });
    process.start(program, {});
    QVERIFY(process.waitForStarted());
    // The program sets this some time after it has started, so the state is polled and not read
    // once.
    QTRY_VERIFY_WITH_TIMEOUT(ignoresFileSizeSignal(process.processId()), 20000);
    process.kill();
    process.waitForFinished();
}

// This process shows no windows of its own, so a core application is enough; the programs it
// starts bring their own.
QTEST_GUILESS_MAIN(TestStartup)

#include "tst_startup.moc"
