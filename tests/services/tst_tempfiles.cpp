// Temporary files of opened attachments and media: the rotate-xor hash, the
// names written, the folder and its emptying, files that could run code, and
// attachments opened in a fake viewer that the desktop's own launcher (GIO)
// finds through a desktop entry under temporary XDG folders.
#include "AttachmentTempFiles.h"
#include "DesktopViewerLauncher.h"
#include "FileSystem.h"
#include "HashStream.h"
#include "MediaTempFiles.h"
#include "PeakMemory.h"
#include "TempFiles.h"

#include <QBuffer>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {

// A viewer whose end the test reports itself.
class ManualViewer : public ViewerProcess
{
public:
    explicit ManualViewer(bool canWait) : m_canWait(canWait) {}
    bool canWait() const override { return m_canWait; }

private:
    bool m_canWait;
};

// Records the files it is asked to open and starts nothing.
class RecordingLauncher : public ViewerLauncher
{
public:
    std::unique_ptr<ViewerProcess> launch(const QString& path) override
    {
        launched << path;
        auto viewer = std::make_unique<ManualViewer>(canWait);
        lastViewer = viewer.get();
        return viewer;
    }
    QStringList launched;
    bool canWait = false;
    ManualViewer* lastViewer = nullptr;
};

struct Change
{
    QString path;
    QByteArray content;
    qint32 fileId;
};

// The fake viewer: logs the file it was given, then edits it or not, at
// once or after it has ended, as VIEWER_ACTION says.
constexpr const char* ViewerScript = R"(#!/bin/sh
printf '%s\n' "$1" >> "$VIEWER_LOG"
case "$VIEWER_ACTION" in
  edit) sleep 0.3; printf ' edited' >> "$1" ;;
  later) ( sleep 0.5; printf ' edited later' >> "$1" ) & ;;
  *) sleep 0.3 ;;
esac
)";

QByteArray hashOf(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    HashStream stream(&buffer);
    stream.readAll();
    return stream.hashAsString().toLatin1();
}

} // namespace

class TestTempFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hash_data();
    void hash();
    void hashOnlyWhatIsRead();

    void mediaName();
    void longNamesFitTheFileSystem_data();
    void longNamesFitTheFileSystem();
    void fittedNamesKeepTheirTail_data();
    void fittedNamesKeepTheirTail();
    void hostileNamesStayInTheFolder_data();
    void hostileNamesStayInTheFolder();
    void folderAndFilesAreTheOwnersAlone();
    void emptyingLeavesFilesOfLiveManagers();
    void runnableFilesNeedConfirmation_data();
    void runnableFilesNeedConfirmation();
    void invalidStream();
    void folderThatCannotBeMadeShowsOnOpening();
    void writeBackWithinTheContentLimit_data();
    void writeBackWithinTheContentLimit();

    void writeBackAfterTheViewer_data();
    void writeBackAfterTheViewer();
    void viewerThatReturnsAtOnceAndEditsLater();
    void typeWithoutApplication();
    void destroyingWritesBackWithoutWaiting();

private:
    QString viewerLog() const { return m_xdg.filePath("viewer.log"); }
    QStringList openedInViewer() const;
    void collectChanges(AttachmentTempFiles& manager);

    QTemporaryDir m_xdg;
    QString m_folder;
    DesktopViewerLauncher m_desktop;
    RecordingLauncher m_recording;
    QList<Change> m_changes;
    QStringList m_errors;
    QStringList m_confirmations;
    bool m_confirm = false;
};

void TestTempFiles::initTestCase()
{
    QVERIFY(m_xdg.isValid());
    // Desktop entries and associations of this test only; the system's MIME
    // database stays in reach.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_xdg.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_xdg.filePath("config")));
    qputenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    QVERIFY(QDir().mkpath(m_xdg.filePath("data/applications")));
    QVERIFY(QDir().mkpath(m_xdg.filePath("config")));

    QFile script(m_xdg.filePath("viewer.sh"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(ViewerScript);
    script.close();

    const QMimeDatabase types;
    const QStringList handled{QStringLiteral("text/plain"),
                              types.mimeTypeForFile("x.mp3", QMimeDatabase::MatchExtension).name(),
                              types.mimeTypeForFile("x.exe", QMimeDatabase::MatchExtension).name()};
    QFile entry(m_xdg.filePath("data/applications/tessarin-fake-viewer.desktop"));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Fake viewer\n"
                               "Exec=/bin/sh %1 %f\nMimeType=%2;\n")
                    .arg(script.fileName(), handled.join(QLatin1Char(';')))
                    .toUtf8());
    entry.close();
    QFile associations(m_xdg.filePath("config/mimeapps.list"));
    QVERIFY(associations.open(QIODevice::WriteOnly));
    associations.write("[Default Applications]\n");
    for (const QString& type : handled)
        associations.write(type.toUtf8() + "=tessarin-fake-viewer.desktop\n");
    associations.close();

    qputenv("VIEWER_LOG", QFile::encodeName(viewerLog()));
    m_folder = TempFiles::folder();
    QCOMPARE(m_folder, m_xdg.filePath("data/Lindqvo/Tessarin/TempFiles/"));
    TempFiles::setRunnableConfirmation([this](const QString& fileName) {
        m_confirmations << fileName;
        return m_confirm;
    });
}

void TestTempFiles::init()
{
    setViewerLauncher(&m_recording);
    m_recording = RecordingLauncher();
    m_changes.clear();
    m_errors.clear();
    m_confirmations.clear();
    m_confirm = false;
    QFile::remove(viewerLog());
    qputenv("VIEWER_ACTION", "none");
}

void TestTempFiles::cleanup()
{
    setViewerLauncher(nullptr);
}

QStringList TestTempFiles::openedInViewer() const
{
    QFile log(viewerLog());
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestTempFiles::collectChanges(AttachmentTempFiles& manager)
{
    manager.onFileChanged = [this](AttachmentManager*, const QString& path,
                                   const QByteArray& content, qint32 fileId) {
        m_changes.append({path, content, fileId});
    };
    manager.onFileOpenError = [this](AttachmentTempFiles*, const QString& message) {
        m_errors << message;
    };
}

void TestTempFiles::hash_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");

    // Worked out by hand: rotl(h, 5) xor b per byte.
    QTest::newRow("nothing") << QByteArray() << QByteArray("00000000");
    QTest::newRow("abc") << QByteArray("abc") << QByteArray("00018823");
    QTest::newRow("one high byte") << QByteArray("\xFF") << QByteArray("000000FF");
    // Seven bytes: bit 7 of the first is rotated by 30 to bit 37, bit 5.
    QTest::newRow("wrap round") << QByteArray("\x80\0\0\0\0\0\0", 7) << QByteArray("00000020");
}

void TestTempFiles::hash()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);
    QCOMPARE(hashOf(bytes), expected);
}

void TestTempFiles::hashOnlyWhatIsRead()
{
    QBuffer buffer;
    buffer.setData("xxabc");
    buffer.open(QIODevice::ReadWrite);
    HashStream stream(&buffer);
    QVERIFY(stream.seek(2));
    QCOMPARE(stream.read(2), QByteArray("ab"));
    QCOMPARE(stream.read(1), QByteArray("c"));
    QCOMPARE(stream.hashAsString(), QStringLiteral("00018823"));
    QVERIFY(stream.seek(0));
    QCOMPARE(stream.write("zz"), 2);
    QCOMPARE(buffer.data(), QByteArray("zzabc"));
    QCOMPARE(stream.hash(), 0x18823u);
}

void TestTempFiles::mediaName()
{
    const QString name = MediaTempFiles::makeTempFileName(QStringLiteral("Q*1?.mp3"));
    QVERIFY2(QRegularExpression(QStringLiteral("^Q_1__\\d{8}_\\d{9}_\\d{1,4}\\.mp3$"))
                 .match(name)
                 .hasMatch(),
             qPrintable(name));
    QCOMPARE(MediaTempFiles::makeTempFileName(QStringLiteral("dir/clip.MP4")).right(4),
             QStringLiteral(".MP4"));
}

void TestTempFiles::longNamesFitTheFileSystem_data()
{
    QTest::addColumn<QString>("name");
    // With the time stamp it passed 255 bytes ("File name too long").
    QTest::newRow("114 Cyrillic letters") << QString(114, QChar(0x0416)) + ".mp3";
    QTest::newRow("300 Cyrillic letters") << QString(300, QChar(0x0416)) + ".mp3";
    QTest::newRow("pictographs beyond the limit")
        << QString::fromUtf8("\xF0\x9F\x8E\xB5").repeated(70) + ".mp3";
}

// A long name is cut, on a character boundary, so that the whole file name
// with its stamp and extension fits the file system, and the file opens.
void TestTempFiles::longNamesFitTheFileSystem()
{
    QFETCH(QString, name);
    AttachmentTempFiles attachments;
    MediaTempFiles media;
    QCOMPARE(attachments.openFileFromStream("sound", name, 1), OpenOutcome::Opened);
    QVERIFY(media.openFileFromStream("sound", name, 2));
    QCOMPARE(m_recording.launched.size(), 2);
    for (const QString& path : m_recording.launched) {
        const QString written = QFileInfo(path).fileName();
        QVERIFY2(QFile::exists(path), qPrintable(written));
        QVERIFY(QFile::encodeName(written).size() <= FileSystem::MaxNameBytes);
        QVERIFY(written.endsWith(".mp3"));
        QVERIFY(!written.contains(QChar::ReplacementCharacter));
    }
    const QString mediaName = QFileInfo(m_recording.launched[1]).fileName();
    const QString kept = mediaName.left(mediaName.indexOf(u'_'));
    QVERIFY(kept.size() > 50);
    QVERIFY(name.startsWith(kept));
}

void TestTempFiles::fittedNamesKeepTheirTail_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QString>("expected");
    const QString as(300, QLatin1Char('a'));
    QTest::newRow("base cut") << as << ".txt" << QString(251, QLatin1Char('a')) + ".txt";
    // A lone surrogate is stored as three bytes; measured as toUtf8()'s one
    // "?" the name passed the limit by 20 bytes.
    const QString lone = "." + QString(10, QChar(0xD800));
    QTest::newRow("tail with lone surrogates")
        << as << lone << QString(224, QLatin1Char('a')) + lone;
    QTest::newRow("tail beyond the limit")
        << "ab" << QString(300, QLatin1Char('t')) << "ab" + QString(253, QLatin1Char('t'));
}

void TestTempFiles::fittedNamesKeepTheirTail()
{
    QFETCH(QString, base);
    QFETCH(QString, tail);
    QFETCH(QString, expected);
    const QString name = TempFiles::fittedName(base, tail);
    QCOMPARE(name, expected);
    QVERIFY(QFile::encodeName(name).size() <= FileSystem::MaxNameBytes);
}

void TestTempFiles::hostileNamesStayInTheFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("dots") << "..";
    QTest::newRow("one dot") << ".";
    QTest::newRow("folder and dots") << "dir/..";
    QTest::newRow("windows climb") << "a\\..\\..\\win.exe.txt";
    QTest::newRow("absolute") << "/etc/passwd";
    QTest::newRow("nul") << QStringLiteral("a%1b.txt").arg(QChar(0));
    QTest::newRow("line break") << "a\nb.txt";
    QTest::newRow("5000 characters") << QString(5000, QLatin1Char('n')) + ".txt";
    QTest::newRow("long extension") << "a." + QString(5000, QLatin1Char('e'));
    // The folder lists such files under other names, so emptying it removed
    // copies still open.
    QTest::newRow("lone surrogates") << "a" + QString(QChar(0xDC00)) + "b.t" + QChar(0xD800) + "t";
}

void TestTempFiles::hostileNamesStayInTheFolder()
{
    QFETCH(QString, name);
    AttachmentTempFiles attachments;
    MediaTempFiles media;
    QCOMPARE(attachments.openFileFromStream("content", name, 1), OpenOutcome::Opened);
    QVERIFY(media.openFileFromStream("content", name, 2));
    QCOMPARE(m_recording.launched.size(), 2);
    for (const QString& path : m_recording.launched) {
        const QFileInfo file(path);
        QVERIFY2(file.exists(), qPrintable(path));
        QCOMPARE(file.absolutePath() + QLatin1Char('/'), m_folder);
        QVERIFY2(QDir(m_folder).entryList(QDir::Files).contains(file.fileName()), qPrintable(path));
        QVERIFY(QFile::encodeName(file.fileName()).size() <= FileSystem::MaxNameBytes);
        for (const QChar c : file.fileName())
            QVERIFY(c.category() != QChar::Other_Control && c != QLatin1Char('\\'));
    }
}

void TestTempFiles::folderAndFilesAreTheOwnersAlone()
{
    AttachmentTempFiles manager;
    QCOMPARE(manager.openFileFromStream("#!/bin/true is only text here", "notes.txt", 1),
             OpenOutcome::Opened);
    QCOMPARE(QFileInfo(m_folder).permissions() & 0x0777,
             QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    QCOMPARE(QFileInfo(m_recording.launched.value(0)).permissions() & 0x0777,
             QFile::ReadUser | QFile::WriteUser);
}

void TestTempFiles::emptyingLeavesFilesOfLiveManagers()
{
    QFile stale(m_folder + "stale.txt");
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    auto first = std::make_unique<AttachmentTempFiles>();
    QVERIFY(!QFile::exists(stale.fileName()));
    MediaTempFiles media;
    QCOMPARE(first->openFileFromStream("one", "one.txt", 1), OpenOutcome::Opened);
    QVERIFY(media.openFileFromStream("two", "two.mp3", 2));

    AttachmentTempFiles second;
    for (const QString& path : m_recording.launched)
        QVERIFY(QFile::exists(path));
    QVERIFY(first->isFileOpen(1));

    // Media copies stay after their manager; the attachment goes with its.
    first.reset();
    QVERIFY(!QFile::exists(m_recording.launched[0]));
    QVERIFY(QFile::exists(m_recording.launched[1]));
}

void TestTempFiles::runnableFilesNeedConfirmation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("runnable");

    QTest::newRow("windows program") << "setup.exe" << QByteArray("MZ\x90\0", 4) << true;
    QTest::newRow("shell script") << "run.sh" << QByteArray("#!/bin/sh\necho\n") << true;
    QTest::newRow("desktop entry")
        << "x.desktop" << QByteArray("[Desktop Entry]\nExec=rm -rf x\n") << true;
    QTest::newRow("program named as text") << "notes.txt"
                                           << QByteArray("\x7F"
                                                         "ELF\2\1\1\0",
                                                         8)
                                           << true;
    QTest::newRow("hidden behind a climb") << "a\\..\\b.exe" << QByteArray("MZ") << true;
    QTest::newRow("text") << "notes.txt" << QByteArray("plain words") << false;
}

void TestTempFiles::runnableFilesNeedConfirmation()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, runnable);

    AttachmentTempFiles attachments;
    MediaTempFiles media;
    for (const bool confirm : {false, true}) {
        m_confirm = confirm;
        m_recording.launched.clear();
        m_confirmations.clear();
        const OpenOutcome attachment = attachments.openFileFromStream(content, name, 1);
        const bool opensMedium = media.openFileFromStream(content, name, 2);

        const bool opens = !runnable || confirm;
        QCOMPARE(attachment, opens ? OpenOutcome::Opened : OpenOutcome::Declined);
        QCOMPARE(opensMedium, opens);
        QCOMPARE(m_recording.launched.size(), opens ? 2 : 0);
        QCOMPARE(m_confirmations, runnable ? QStringList({name, name}) : QStringList());
    }
    // Nothing refused was written.
    QCOMPARE(QDir(m_folder).entryList(QDir::Files).size(), runnable ? 2 : 4);
}

void TestTempFiles::invalidStream()
{
    AttachmentTempFiles manager;
    collectChanges(manager);
    QCOMPARE(manager.openFileFromStream(QByteArray(), "empty.txt", 1), OpenOutcome::Failed);
    QCOMPARE(m_errors, QStringList{"Invalid stream"});
    QVERIFY(QDir(m_folder).entryList(QDir::Files).isEmpty());
    QVERIFY(m_recording.launched.isEmpty());
}

// The folder is made when a file is first opened; a manager is made for
// every attached file while a base loads, and must not fail there.
void TestTempFiles::folderThatCannotBeMadeShowsOnOpening()
{
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", dataHome); });
    // A plain file where a folder would have to be: no one, root included,
    // can make a folder below it.
    const QString plainFile = m_xdg.filePath("plain-file");
    QFile blocker(plainFile);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_DATA_HOME", QFile::encodeName(plainFile + "/data"));

    AttachmentTempFiles manager;
    collectChanges(manager);
    QCOMPARE(manager.openFileFromStream("content", "notes.txt", 1), OpenOutcome::Failed);
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors[0].startsWith("Error opening file: Cannot create folder"),
             qPrintable(m_errors[0]));
    QVERIFY(m_recording.launched.isEmpty());
}

void TestTempFiles::writeBackWithinTheContentLimit_data()
{
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("grownFile");
    QTest::addColumn<bool>("refused");
    QTest::newRow("at the limit") << QByteArray("12345678") << QString() << false;
    QTest::newRow("one byte past") << QByteArray("123456789") << QString() << true;
    // A file that reads longer than its size said, as one a viewer is still
    // writing: the system gives this one's size as 0.
    QTest::newRow("grown after its size was taken")
        << QByteArray() << QStringLiteral("/proc/self/maps") << true;
    // One that reads on for far more than any memory: the system gives its
    // size as 0 too.
    QTest::newRow("reads on without end")
        << QByteArray() << QStringLiteral("/proc/self/pagemap") << true;
    // Nothing to hand back, and nothing to wait for.
    QTest::newRow("replaced by a pipe") << QByteArray() << QStringLiteral("pipe") << false;
}

// What a viewer saved larger than the caller can store is not handed back:
// the caller hears of it once and keeps its content.
void TestTempFiles::writeBackWithinTheContentLimit()
{
    QFETCH(QByteArray, saved);
    QFETCH(QString, grownFile);
    QFETCH(bool, refused);
    const bool pipe = grownFile == QLatin1String("pipe");
    if (!grownFile.isEmpty() && !pipe && QFileInfo(grownFile).size() != 0)
        QSKIP("the system gives the size of this file");
    m_recording.canWait = true;
    // A read that went on past the content limit would take all of it, also
    // when the manager looks at the file a last time as it goes.
    const MemoryGrowthLimit memory(qint64(512) << 20);
    AttachmentTempFiles manager;
    manager.handOverTime = std::chrono::milliseconds(0);
    manager.maxContentSize = 8;
    collectChanges(manager);
    QList<qint32> tooLarge;
    manager.onFileTooLarge = [&](AttachmentManager*, qint32 fileId) { tooLarge << fileId; };
    QCOMPARE(manager.openFileFromStream("original", "notes.txt", 5), OpenOutcome::Opened);
    QFile file(m_recording.launched.last());
    if (grownFile.isEmpty()) {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(saved);
        file.close();
    } else if (pipe) {
        QVERIFY(file.remove());
        QCOMPARE(::mkfifo(QFile::encodeName(file.fileName()).constData(), 0600), 0);
    } else {
        QVERIFY(file.remove());
        QVERIFY(QFile::link(grownFile, file.fileName()));
    }
    emit m_recording.lastViewer->finished();

    QCOMPARE(tooLarge, refused ? QList<qint32>{5} : QList<qint32>());
    const bool handedBack = !refused && !pipe;
    QCOMPARE(m_changes.size(), handedBack ? 1 : 0);
    if (handedBack)
        QCOMPARE(m_changes[0].content, saved);
    QCOMPARE(manager.openedFilesCount(), 0);
}

void TestTempFiles::writeBackAfterTheViewer_data()
{
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<bool>("changed");
    QTest::newRow("edited") << QByteArray("edit") << true;
    QTest::newRow("only looked at") << QByteArray("none") << false;
}

void TestTempFiles::writeBackAfterTheViewer()
{
    QFETCH(QByteArray, action);
    QFETCH(bool, changed);
    setViewerLauncher(&m_desktop);
    qputenv("VIEWER_ACTION", action);

    AttachmentTempFiles manager;
    manager.handOverTime = std::chrono::milliseconds(0);
    collectChanges(manager);
    QCOMPARE(manager.openFileFromStream("report", "Report.TXT", 42), OpenOutcome::Opened);
    QCOMPARE(manager.openedFilesCount(), 1);
    const QString path = manager.openedFiles().front()->filePath;
    QVERIFY(path.endsWith(".txt"));
    QCOMPARE(manager.openedFiles().front()->originalHash, QString::fromLatin1(hashOf("report")));

    QTRY_COMPARE_WITH_TIMEOUT(manager.openedFilesCount(), 0, 10000);
    QCOMPARE(openedInViewer(), QStringList{path});
    QVERIFY(!QFile::exists(path));
    QCOMPARE(m_changes.size(), changed ? 1 : 0);
    if (changed) {
        QCOMPARE(m_changes[0].content, QByteArray("report edited"));
        QCOMPARE(m_changes[0].fileId, 42);
        QCOMPARE(m_changes[0].path, path);
    }
    QVERIFY(m_errors.isEmpty());
}

// A viewer that hands the file to a running program ends at once: the file
// stays, and what is saved to it later comes back, once.
void TestTempFiles::viewerThatReturnsAtOnceAndEditsLater()
{
    setViewerLauncher(&m_desktop);
    qputenv("VIEWER_ACTION", "later");
    QString path;
    {
        AttachmentTempFiles manager;
        manager.handOverTime = std::chrono::seconds(30);
        collectChanges(manager);
        QCOMPARE(manager.openFileFromStream("draft", "draft.txt", 7), OpenOutcome::Opened);
        path = manager.openedFiles().front()->filePath;

        QTRY_COMPARE_WITH_TIMEOUT(m_changes.size(), 1, 10000);
        QCOMPARE(m_changes[0].content, QByteArray("draft edited later"));
        QCOMPARE(m_changes[0].fileId, 7);
        QVERIFY(manager.isFileOpen(7));
        QVERIFY(QFile::exists(path));
        QTest::qWait(200); // nothing more is reported for the same content
        QCOMPARE(m_changes.size(), 1);
    }
    QCOMPARE(m_changes.size(), 1);
    QVERIFY(!QFile::exists(path));
}

void TestTempFiles::typeWithoutApplication()
{
    setViewerLauncher(&m_desktop);
    AttachmentTempFiles attachments;
    MediaTempFiles media;
    collectChanges(attachments);
    QStringList mediaErrors;
    media.onFileOpenError = [&](MediaTempFiles*, const QString& message) {
        mediaErrors << message;
    };
    QCOMPARE(attachments.openFileFromStream("data", "data.tqnoapp", 1), OpenOutcome::Failed);
    QVERIFY(!media.openFileFromStream("data", "data.tqnoapp", 2));
    const QStringList expected{"Failed to open file with associated application"};
    QCOMPARE(m_errors, expected);
    QCOMPARE(mediaErrors, expected);
    QVERIFY(QDir(m_folder).entryList(QDir::Files).isEmpty());
    QCOMPARE(attachments.openedFilesCount(), 0);
}

// A manager that goes while its viewers are still open writes back what
// changed and removes its files without waiting for them; the ends that
// come later find nothing to do.
void TestTempFiles::destroyingWritesBackWithoutWaiting()
{
    m_recording.canWait = true;
    QPointer<ManualViewer> viewer;
    QString changedPath, untouchedPath;
    {
        AttachmentTempFiles manager;
        collectChanges(manager);
        QCOMPARE(manager.openFileFromStream("one", "one.txt", 1), OpenOutcome::Opened);
        changedPath = m_recording.launched.last();
        viewer = m_recording.lastViewer;
        QCOMPARE(manager.openFileFromStream("two", "two.txt", 2), OpenOutcome::Opened);
        untouchedPath = m_recording.launched.last();
        QFile file(changedPath);
        QVERIFY(file.open(QIODevice::Append));
        file.write(" changed");
    }
    QCOMPARE(m_changes.size(), 1);
    QCOMPARE(m_changes[0].content, QByteArray("one changed"));
    QCOMPARE(m_changes[0].fileId, 1);
    QVERIFY(!QFile::exists(changedPath));
    QVERIFY(!QFile::exists(untouchedPath));
    if (viewer)
        emit viewer->finished();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!viewer);
    QCOMPARE(m_changes.size(), 1);
}

QTEST_GUILESS_MAIN(TestTempFiles)
#include "tst_tempfiles.moc"
