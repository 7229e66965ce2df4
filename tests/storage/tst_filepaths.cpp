#include "AtomicSaveFile.h"
#include "Errors.h"
#include "ExamTree.h"
#include "FileSystem.h"
#include "QuestionBaseStore.h"
#include "SettingsFile.h"
#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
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

} // namespace

Q_DECLARE_METATYPE(Operation)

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

QTEST_GUILESS_MAIN(TestFilePaths)
#include "tst_filepaths.moc"
