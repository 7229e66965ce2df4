#include "Errors.h"
#include "ExamTree.h"
#include "QuestionBaseStore.h"
#include "SettingsFile.h"
#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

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

// A path that comes from outside may hold a NUL character. The system reads
// a path only up to its first NUL, so every operation that opens or saves a
// file by such a path must refuse it rather than touch the file the path's
// head names.
class TestFilePaths : public QObject
{
    Q_OBJECT
private slots:
    void nulInPathIsRefused_data();
    void nulInPathIsRefused();
};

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

QTEST_GUILESS_MAIN(TestFilePaths)
#include "tst_filepaths.moc"
