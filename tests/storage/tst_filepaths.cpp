#include "AtomicSaveFile.h"
#include "Errors.h"
#include "ExamTree.h"
#include "FileSystem.h"
#include "QuestionBaseStore.h"
#include "SettingsFile.h"
#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class Operation
{
    ProjectSave,
    ProjectLoad,
    StoreOpen,
    SettingsSave,
    SettingsLoad,
};

void run(Operation operation, const QString& path)
{
    const QString key = QStringLiteral("0123456789abcdef");
    switch (operation) {
    case Operation::ProjectSave:
        ExamProject(true).saveToFile(path);
        break;
    case Operation::ProjectLoad:
        ExamProject(false).loadFromFile(path);
        break;
    case Operation::StoreOpen:
        QuestionBaseStore(path, QString(), QString(), 4096, 4096);
        break;
    case Operation::SettingsSave:
        SettingsFile(key).saveToFile(path);
        break;
    case Operation::SettingsLoad:
        SettingsFile(key).loadFromFile(path);
        break;
    }
}

// What a folder may hold under a name of the temporary files' pattern.
enum class Entry
{
    UnlockedFile,
    NamedPipe,
    LinkToUserFile,
    Folder,
    OtherUsersFile,
};

// Runs work in a child process: whether it ended well within a deadline
// far beyond what it takes. A child still running then is killed, so that
// a save that hangs fails the test instead of stopping it.
bool endsInTime(const std::function<void()>& work)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        try {
            work();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    const QDeadlineTimer deadline(20000);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        ::usleep(10000);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs work in a child process as user and group 1001, a member of the
// groups given, or as this process when it is to keep its identity. Returns
// what it raised: empty when it ended well.
QString outcomeAs(bool asUser, const QList<gid_t>& groups, const std::function<void()>& work)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        QByteArray outcome;
        if (asUser && (::setgroups(size_t(groups.size()), groups.data()) != 0 ||
                       ::setgid(1001) != 0 || ::setuid(1001) != 0))
            outcome = "could not change the user";
        else
            try {
                work();
            } catch (const Exception& error) {
                outcome = error.message().toUtf8();
            }
        const bool written = ::write(channel[1], outcome.constData(), size_t(outcome.size())) ==
                             ssize_t(outcome.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    QByteArray outcome;
    char buffer[512];
    ssize_t read;
    while ((read = ::read(channel[0], buffer, sizeof buffer)) > 0)
        outcome.append(buffer, read);
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return QStringLiteral("the child failed");
    return QString::fromUtf8(outcome);
}

QString linkText(const QString& path)
{
    QByteArray text(4096, '\0');
    const ssize_t size =
        ::readlink(QFile::encodeName(path).constData(), text.data(), size_t(text.size()));
    return size < 0 ? QString() : QFile::decodeName(text.left(size));
}

bool isLink(const QString& path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

} // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Entry)

// Paths and names of files on disk: a path from outside holding a NUL, names
// cut to the file system's limit, and the temporary files of killed saves.
class TestFilePaths : public QObject
{
    Q_OBJECT
private slots:
    void nulInPathIsRefused_data();
    void nulInPathIsRefused();
    void namesAreCutOnCharacterBoundaries_data();
    void namesAreCutOnCharacterBoundaries();
    void killedSaveLeavesNothingForTheNext_data();
    void killedSaveLeavesNothingForTheNext();
    void cleanerTouchesOnlyItsOwnFiles_data();
    void cleanerTouchesOnlyItsOwnFiles();
    void saveFollowsSymbolicLinks_data();
    void saveFollowsSymbolicLinks();
    void saveKeepsOwnerGroupAndMode_data();
    void saveKeepsOwnerGroupAndMode();
    void cleanerCleansTheFolderSavedInto_data();
    void cleanerCleansTheFolderSavedInto();
};

// A path that comes from outside may hold a NUL character. The system reads
// a path only up to its first NUL, so every operation that opens or saves a
// file by such a path must refuse it rather than touch the file the path's
// head names.
void TestFilePaths::nulInPathIsRefused_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("tail");
    // The head of the path names a file that exists (its bytes must stay as
    // they are) or none (none may come into being).
    QTest::addColumn<bool>("headExists");
    const QString mid = QString(QChar(0)) + QStringLiteral("tail");
    QTest::newRow("project save over a file") << Operation::ProjectSave << mid << true;
    QTest::newRow("project save, new file") << Operation::ProjectSave << mid << false;
    QTest::newRow("project load") << Operation::ProjectLoad << mid << true;
    QTest::newRow("project load, NUL at the end")
        << Operation::ProjectLoad << QString(QChar(0)) << true;
    QTest::newRow("store open of a file") << Operation::StoreOpen << mid << true;
    QTest::newRow("store open, new file") << Operation::StoreOpen << mid << false;
    QTest::newRow("settings save") << Operation::SettingsSave << mid << false;
    QTest::newRow("settings load") << Operation::SettingsLoad << mid << true;
}

void TestFilePaths::nulInPathIsRefused()
{
    QFETCH(Operation, operation);
    QFETCH(QString, tail);
    QFETCH(bool, headExists);
    const QTemporaryDir dir;
    const QString head = dir.filePath(QStringLiteral("nul"));
    const QByteArray earlier("earlier bytes");
    if (headExists)
        writeFile(head, earlier);

    try {
        run(operation, head + tail);
        QFAIL("the path was not refused");
    } catch (const FileError& error) {
        QVERIFY2(error.message().contains(QLatin1String("NUL")), qPrintable(error.message()));
    }

    const QStringList expected = headExists ? QStringList{QStringLiteral("nul")} : QStringList{};
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), expected);
    if (headExists)
        QCOMPARE(readFile(head), earlier);
}

void TestFilePaths::namesAreCutOnCharacterBoundaries_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("expected");
    const QString smiley = QString::fromUtf8("\xF0\x9F\x98\x80"); // one surrogate pair, 4 bytes
    const QString lone(QChar(0xD800));
    QTest::newRow("fits") << "abc" << 3 << "abc";
    QTest::newRow("plain letters cut") << "abcdef" << 4 << "abcd";
    QTest::newRow("nothing fits") << "abc" << 0 << "";
    QTest::newRow("two-byte letter not split") << QString::fromUtf8("\xD0\x96\xD0\x96\xD0\x96") << 5
                                               << QString::fromUtf8("\xD0\x96\xD0\x96");
    QTest::newRow("three-byte sign not split")
        << QString::fromUtf8("\xE2\x82\xAC\xE2\x82\xAC") << 5 << QString::fromUtf8("\xE2\x82\xAC");
    QTest::newRow("pair not split") << "a" + smiley + "b" << 4 << "a";
    QTest::newRow("pair kept whole") << "a" + smiley + "b" << 5 << "a" + smiley;
    QTest::newRow("lone surrogate as three bytes") << "a" + lone + "b" << 3 << "a";
    QTest::newRow("lone surrogate that fits") << "a" + lone + "b" << 4 << "a" + lone;
    // The name of the media file that passed 255 bytes with its time stamp.
    QTest::newRow("114 Cyrillic letters")
        << QString(114, QChar(0x0416)) << 200 << QString(100, QChar(0x0416));
}

void TestFilePaths::namesAreCutOnCharacterBoundaries()
{
    QFETCH(QString, text);
    QFETCH(int, maxBytes);
    QFETCH(QString, expected);
    const QString cut = FileSystem::cutToUtf8Bytes(text, maxBytes);
    QCOMPARE(cut, expected);
    QVERIFY(text.startsWith(cut));
    QVERIFY(cut.toUtf8().size() <= maxBytes);
}

void TestFilePaths::killedSaveLeavesNothingForTheNext_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::newRow("project file") << Operation::ProjectSave;
    QTest::newRow("settings file") << Operation::SettingsSave;
}

// A save killed part way leaves its temporary file beside the target; the
// next save into the folder removes it, and leaves alone the files of saves
// still under way and files that only look alike.
void TestFilePaths::killedSaveLeavesNothingForTheNext()
{
    QFETCH(Operation, operation);
    const QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("saved"));
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        AtomicSaveFile save(target);
        save.open(QStringLiteral("the file"));
        save.device().write("half of it");
        save.device().flush();
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    const QDir folder(dir.path());
    const QStringList left = folder.entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left.size(), 1);
    QVERIFY2(AtomicSaveFile::isTemporaryName(left[0]), qPrintable(left[0]));

    const QStringList alike{QStringLiteral("saved.backup"), QStringLiteral(".saved.AbCdEf.tmp"),
                            QStringLiteral(".saved.AbCdE.tqsave")};
    for (const QString& name : alike)
        writeFile(dir.filePath(name), "the user's own");
    AtomicSaveFile underWay(dir.filePath(QStringLiteral("other")));
    underWay.open(QStringLiteral("the other file"));

    run(operation, target);

    QStringList expected = alike;
    expected << QStringLiteral("saved") << QFileInfo(underWay.device().fileName()).fileName();
    expected.sort();
    QStringList actual = folder.entryList(QDir::Files | QDir::Hidden);
    actual.sort();
    QCOMPARE(actual, expected);
}

void TestFilePaths::cleanerTouchesOnlyItsOwnFiles_data()
{
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<bool>("removed");
    QTest::newRow("unlocked file, as a killed save leaves it") << Entry::UnlockedFile << true;
    QTest::newRow("named pipe") << Entry::NamedPipe << false;
    QTest::newRow("link to the user's file") << Entry::LinkToUserFile << false;
    QTest::newRow("folder") << Entry::Folder << false;
    QTest::newRow("another user's file") << Entry::OtherUsersFile << false;
}

// A save clears the folder of what killed saves left, and only of that:
// whatever else bears the pattern's name stays, and none of it can hold the
// save up (an ordinary open of a named pipe waits for a writer for ever).
void TestFilePaths::cleanerTouchesOnlyItsOwnFiles()
{
    QFETCH(Entry, entry);
    QFETCH(bool, removed);
    const QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral(".other.abcdef.tqsave"));
    const QString userFile = dir.filePath(QStringLiteral("user.txt"));
    writeFile(userFile, "the user's own");
    const QByteArray native = QFile::encodeName(name);
    switch (entry) {
    case Entry::UnlockedFile:
        writeFile(name, "half of it");
        break;
    case Entry::NamedPipe:
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        break;
    case Entry::LinkToUserFile:
        QVERIFY(QFile::link(userFile, name));
        break;
    case Entry::Folder:
        QVERIFY(QDir().mkdir(name));
        break;
    case Entry::OtherUsersFile:
        writeFile(name, "someone else's save");
        if (::chown(native.constData(), 65534, 65534) != 0)
            QSKIP("only the superuser can give a file to another user");
        break;
    }
    struct stat before = {};
    QCOMPARE(::lstat(native.constData(), &before), 0);

    const QString target = dir.filePath(QStringLiteral("saved"));
    QVERIFY2(endsInTime([&] { run(Operation::ProjectSave, target); }), "the save hung or failed");
    QVERIFY2(endsInTime([&] { AtomicSaveFile::removeStaleTemporaries(dir.path()); }),
             "the cleaner hung");

    QVERIFY(QFile::exists(target));
    QCOMPARE(readFile(userFile), QByteArray("the user's own"));
    struct stat after = {};
    const bool present = ::lstat(native.constData(), &after) == 0;
    QCOMPARE(present, !removed);
    if (present) {
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
    }
}

void TestFilePaths::saveFollowsSymbolicLinks_data()
{
    // Links to make, as pairs of name and text ("@" stands for the test's
    // folder); the save goes to "exam.tqproj", the first link's name.
    QTest::addColumn<QStringList>("links");
    // Where the bytes must land; empty when the save must be refused.
    QTest::addColumn<QString>("replaced");
    QTest::addColumn<bool>("replacedExists");
    QTest::newRow("relative link beside it")
        << QStringList{"exam.tqproj", "real.tqproj"} << "real.tqproj" << true;
    QTest::newRow("relative link into a folder")
        << QStringList{"exam.tqproj", "other/real.tqproj"} << "other/real.tqproj" << true;
    QTest::newRow("absolute link")
        << QStringList{"exam.tqproj", "@/other/real.tqproj"} << "other/real.tqproj" << true;
    // The second link is relative to its own folder, not to the first's.
    QTest::newRow("chain of links")
        << QStringList{"exam.tqproj", "other/middle.tqproj", "other/middle.tqproj", "real.tqproj"}
        << "other/real.tqproj" << true;
    QTest::newRow("link to a file not yet there")
        << QStringList{"exam.tqproj", "new.tqproj"} << "new.tqproj" << false;
    QTest::newRow("links in a circle")
        << QStringList{"exam.tqproj", "back.tqproj", "back.tqproj", "exam.tqproj"} << QString()
        << false;
}

// A project opened through a symbolic link is saved into the file the link
// names; the link stays a link. Replacing the link would leave that file old
// without a word.
void TestFilePaths::saveFollowsSymbolicLinks()
{
    QFETCH(QStringList, links);
    QFETCH(QString, replaced);
    QFETCH(bool, replacedExists);
    const QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("other")));
    const QByteArray earlier("earlier bytes");
    if (replacedExists) {
        writeFile(dir.filePath(replaced), earlier);
        QVERIFY(QFile::setPermissions(dir.filePath(replaced),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    }
    for (qsizetype i = 0; i + 1 < links.size(); i += 2) {
        links[i + 1].replace(QLatin1Char('@'), dir.path());
        QCOMPARE(::symlink(QFile::encodeName(links[i + 1]).constData(),
                           QFile::encodeName(dir.filePath(links[i])).constData()),
                 0);
    }
    const auto listing = [&] {
        QStringList names;
        for (const QString& folder : {QStringLiteral("."), QStringLiteral("other")}) {
            const QDir listed(dir.filePath(folder));
            for (const QString& name : listed.entryList(QDir::AllEntries | QDir::Hidden |
                                                        QDir::System | QDir::NoDotAndDotDot))
                names << folder + QLatin1Char('/') + name;
        }
        return names;
    };
    const QStringList before = listing();

    ExamProject project(true);
    const QString path = dir.filePath(QStringLiteral("exam.tqproj"));
    if (replaced.isEmpty()) {
        try {
            project.saveToFile(path);
            QFAIL("the save did not fail");
        } catch (const FileError& error) {
            QVERIFY2(error.message().contains(QLatin1String("symbolic links")),
                     qPrintable(error.message()));
        }
    } else {
        project.saveToFile(path);
        ExamProject read(false);
        QVERIFY(read.loadFromFile(dir.filePath(replaced)));
        QCOMPARE(read.guid(), project.guid());
        if (replacedExists)
            QCOMPARE(QFileInfo(dir.filePath(replaced)).permissions(),
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                         QFile::ReadGroup);
    }
    for (qsizetype i = 0; i + 1 < links.size(); i += 2) {
        QVERIFY2(isLink(dir.filePath(links[i])), qPrintable(links[i]));
        QCOMPARE(linkText(dir.filePath(links[i])), links[i + 1]);
    }
    QStringList expected = before;
    if (!replacedExists && !replaced.isEmpty())
        expected << QStringLiteral("./") + replaced;
    expected.sort();
    QStringList after = listing();
    after.sort();
    QCOMPARE(after, expected);
}

void TestFilePaths::saveKeepsOwnerGroupAndMode_data()
{
    // The file saved is owner:2000 with mode; the save runs as the superuser
    // or as user 1001, a member of group 2000 or not.
    QTest::addColumn<uint>("owner");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("asUser");
    QTest::addColumn<bool>("inGroup");
    // What the file is afterwards; uid 0 when the save must be refused.
    QTest::addColumn<uint>("ownerAfter");
    QTest::addColumn<uint>("groupAfter");
    QTest::newRow("by the superuser") << 1001u << 0660 << false << false << 1001u << 2000u;
    QTest::newRow("by the owner, in the group") << 1001u << 0640 << true << true << 1001u << 2000u;
    // The owner cannot be kept; the group, through which the owner shared
    // the file, is.
    QTest::newRow("by another member of the group")
        << 1002u << 0660 << true << true << 1001u << 2000u;
    QTest::newRow("by one outside the group, which had rights of its own")
        << 1001u << 0660 << true << false << 0u << 0u;
    // Group and others have the same rights: no one loses any.
    QTest::newRow("by one outside the group, which had no rights of its own")
        << 1001u << 0644 << true << false << 1001u << 1001u;
}

// A file in a folder shared by a group stays the group's when a member
// saves it, and keeps its mode; where the group cannot be kept and that
// would change who may use the file, the save is refused and the file left
// as it was.
void TestFilePaths::saveKeepsOwnerGroupAndMode()
{
    QFETCH(uint, owner);
    QFETCH(int, mode);
    QFETCH(bool, asUser);
    QFETCH(bool, inGroup);
    QFETCH(uint, ownerAfter);
    QFETCH(uint, groupAfter);
    if (::geteuid() != 0)
        QSKIP("only the superuser can give a file to another user and group");
    const QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(folder));
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    const QString path = folder + QStringLiteral("/exam.tqproj");
    const QByteArray native = QFile::encodeName(path);
    writeFile(path, "earlier bytes");
    QCOMPARE(::chown(native.constData(), owner, 2000), 0);
    QCOMPARE(::chmod(native.constData(), mode_t(mode)), 0);

    const QList<gid_t> groups = inGroup ? QList<gid_t>{2000} : QList<gid_t>{};
    const QString outcome = outcomeAs(asUser, groups, [&] { run(Operation::ProjectSave, path); });

    struct stat after = {};
    QCOMPARE(::stat(native.constData(), &after), 0);
    QCOMPARE(after.st_mode & 07777, mode_t(mode));
    if (ownerAfter == 0) {
        QVERIFY2(outcome.contains(QDir::toNativeSeparators(path)) &&
                     outcome.contains(QLatin1String("group could not be kept")),
                 qPrintable(outcome));
        QCOMPARE(readFile(path), QByteArray("earlier bytes"));
        QCOMPARE(after.st_uid, owner);
        QCOMPARE(after.st_gid, gid_t(2000));
    } else {
        QVERIFY2(outcome.isEmpty(), qPrintable(outcome));
        QVERIFY(ExamProject(false).loadFromFile(path));
        QCOMPARE(after.st_uid, uid_t(ownerAfter));
        QCOMPARE(after.st_gid, gid_t(groupAfter));
    }
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"exam.tqproj"});
}

void TestFilePaths::cleanerCleansTheFolderSavedInto_data()
{
    // The path saved to, below the test's folder, and the links to make
    // there (name, text); "near/sub" names "far/deep" in every row.
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QStringList>("links");
    QTest::newRow("link to a path through a linked folder and \"..\"")
        << "near/exam.lkc" << QStringList{"near/exam.lkc", "sub/../real.lkc"};
    QTest::newRow("path through a linked folder and \"..\"")
        << "near/sub/../real.lkc" << QStringList{};
}

// "sub/.." leads where the system takes it: out of the folder sub names, not
// back to the folder that holds sub. The save goes there, and so does the
// cleaning of what killed saves left; a folder the save does not touch keeps
// whatever it holds.
void TestFilePaths::cleanerCleansTheFolderSavedInto()
{
    QFETCH(QString, saved);
    QFETCH(QStringList, links);
    const QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkpath(QStringLiteral("near")) && root.mkpath(QStringLiteral("far/deep")));
    links << QStringLiteral("near/sub") << QStringLiteral("../far/deep");
    for (qsizetype i = 0; i + 1 < links.size(); i += 2)
        QCOMPARE(::symlink(QFile::encodeName(links[i + 1]).constData(),
                           QFile::encodeName(root.filePath(links[i])).constData()),
                 0);
    // As killed saves of real.lkc leave them.
    const QString killed = QStringLiteral(".real.lkc.AbCdEf.tqsave");
    writeFile(root.filePath(QStringLiteral("near/") + killed), "killed save");
    writeFile(root.filePath(QStringLiteral("far/") + killed), "killed save");

    ExamProject project(true);
    project.saveToFile(root.filePath(saved));

    ExamProject read(false);
    QVERIFY(read.loadFromFile(root.filePath(QStringLiteral("far/real.lkc"))));
    QCOMPARE(read.guid(), project.guid());
    const QDir::Filters filters = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
    QCOMPARE(QDir(root.filePath(QStringLiteral("far"))).entryList(filters),
             (QStringList{"deep", "real.lkc"}));
    QStringList near{killed, QStringLiteral("sub")};
    if (links.size() > 2)
        near << QStringLiteral("exam.lkc");
    near.sort();
    QCOMPARE(QDir(root.filePath(QStringLiteral("near"))).entryList(filters), near);
}

QTEST_GUILESS_MAIN(TestFilePaths)
#include "tst_filepaths.moc"
