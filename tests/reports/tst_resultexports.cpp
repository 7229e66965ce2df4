#include "Errors.h"
#include "ExportFiles.h"
#include "ReportFixture.h"
#include "ReportRows.h"
#include "ResultJsonExport.h"
#include "ResultWorkbook.h"
#include "ResultXmlExport.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString fixturePath(const QString& name)
{
    return qEnvironmentVariable("TESSARIN_SOURCE_DIR") +
           QStringLiteral("/tests/fixtures/exports/") + name;
}

// The file of every row of the fixture through an export, as the window's
// batch writes it.
template <class Export> QByteArray exportAll(ReportFixture& fixture)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("records"));
    ReportRows rows(*fixture.project, fixture.table, fixture.answers);
    ExportFileWriter file(path);
    Export out(file);
    for (int row = 0; row < rows.size(); ++row) {
        rows.install(row);
        out.addRecord(row + 1, rows.recordHeader(row), ResultValues::read(rows.project()));
    }
    out.finish();
    file.commit();
    return readFile(path);
}

// The cells of a workbook's first sheet as openpyxl reads them: one JSON
// array per line, numbers as numbers.
QJsonArray readWorkbook(const QString& path)
{
    const QString script = QStringLiteral(
        "import json, sys, openpyxl\n"
        "sheet = openpyxl.load_workbook(sys.argv[1]).active\n"
        "print(json.dumps([[c.value for c in row] for row in sheet.iter_rows()]))\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        qWarning().noquote() << python.readAllStandardError();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

} // namespace

class TestResultExports : public QObject
{
    Q_OBJECT
private slots:
    void jsonFileOfTwoRows();
    void xmlFileOfTwoRows();
    void prettyPrint_data();
    void prettyPrint();
    void xmlStaysReadableWithControlCharacters();
    void workbookReadBack();
    void workbookFailureLeavesNoFile();
    void extensionForced_data();
    void extensionForced();
    void safeNames_data();
    void safeNames();
    void fileNamesByNaming_data();
    void fileNamesByNaming();
    void failedSaveNamesTheFile();
};

void TestResultExports::jsonFileOfTwoRows()
{
    ReportFixture fixture;
    QCOMPARE(exportAll<ResultJsonExport>(fixture), readFile(fixturePath("two-rows.json")));
}

void TestResultExports::xmlFileOfTwoRows()
{
    ReportFixture fixture;
    QCOMPARE(exportAll<ResultXmlExport>(fixture), readFile(fixturePath("two-rows.xml")));
}

void TestResultExports::prettyPrint_data()
{
    QTest::addColumn<QByteArray>("compact");
    QTest::addColumn<QByteArray>("laidOut");
    QTest::newRow("empty array") << QByteArray(R"({"a":[]})")
                                 << QByteArray("{\r\n  \"a\":[\r\n    \r\n  ]\r\n}");
    QTest::newRow("brackets and commas in a string")
        << QByteArray(R"(["x\"[,{",1])") << QByteArray("[\r\n  \"x\\\"[,{\",\r\n  1\r\n]");
    QTest::newRow("escaped backslash ends the string")
        << QByteArray(R"(["a\\",{}])")
        << QByteArray("[\r\n  \"a\\\\\",\r\n  {\r\n    \r\n  }\r\n]");
    QTest::newRow("no blank after the colon")
        << QByteArray(R"({"k":"v:w"})") << QByteArray("{\r\n  \"k\":\"v:w\"\r\n}");
}

void TestResultExports::prettyPrint()
{
    QFETCH(QByteArray, compact);
    QFETCH(QByteArray, laidOut);
    QCOMPARE(prettyPrintJson(compact), laidOut);
    // The file is laid out record by record: a cut anywhere, inside a
    // string or between a backslash and its character, changes nothing.
    for (qsizetype cut = 0; cut <= compact.size(); ++cut) {
        QByteArray out;
        JsonLayout layout;
        layout.append(compact.left(cut), out);
        layout.append(compact.mid(cut), out);
        QCOMPARE(out, laidOut);
    }
}

void TestResultExports::xmlStaysReadableWithControlCharacters()
{
    ReportFixture fixture({{QStringLiteral("o\x02rg"),
                            QStringLiteral("\x1b[31mEve\x7f\tx"),
                            QStringLiteral("1"),
                            QString(),
                            QString(),
                            {}}});
    const QByteArray xml = exportAll<ResultXmlExport>(fixture);
    QXmlStreamReader reader(xml);
    QStringList texts;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            (reader.name() == u"Organizer" || reader.name() == u"Examiner"))
            texts << reader.readElementText();
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(texts, (QStringList{QStringLiteral("org"), QStringLiteral("[31mEve\x7f\tx")}));

    // JSON keeps them, escaped.
    const QJsonDocument json = QJsonDocument::fromJson(exportAll<ResultJsonExport>(fixture).mid(3));
    QCOMPARE(json["Records"][0]["Organizer"].toString(), QStringLiteral("o\x02rg"));
}

void TestResultExports::workbookReadBack()
{
    ReportFixture fixture;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("results.xlsx"));
    const ResultTable& table = fixture.table;
    using F = ResultTable::FixedField;
    // The organiser moved the registration number to the front.
    const QList<int> columns{int(F::Identity), int(F::Initials), int(F::StartDateTime),
                             table.countField(ResultTable::CountKind::Correct), table.scoreField()};
    writeResultWorkbook(table, columns, path);

    const QJsonArray cells = readWorkbook(path);
    QCOMPARE(cells.size(), 3);
    QJsonArray captions;
    for (int field : columns)
        captions.append(table.fields()[field].label);
    QCOMPARE(cells[0].toArray(), captions);
    QCOMPARE(cells[1].toArray(), (QJsonArray{"A-1", "Ann", "2024-05-06 09:30:00", 1, 1.0}));
    // A control character is stored in the workbook's own escape (_xHHHH_),
    // which spreadsheet programs show as the character; the file stays valid.
    QCOMPARE(cells[2].toArray(), (QJsonArray{"B-2", "Bob_x0001_", "2024-05-07 08:00:05", 0, 0.0}));
    QVERIFY(cells[1].toArray()[3].isDouble());
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"results.xlsx"});
}

void TestResultExports::workbookFailureLeavesNoFile()
{
    ReportFixture fixture;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("missing/results.xlsx"));
    try {
        writeResultWorkbook(fixture.table, {1, 2}, path);
        QFAIL("no failure");
    } catch (const FileError& error) {
        QVERIFY2(error.message().contains(QStringLiteral("results.xlsx")),
                 qPrintable(error.message()));
    }
    QVERIFY(!QFileInfo::exists(path));
}

void TestResultExports::extensionForced_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("other extension") << "/d/results.txt"
                                     << "/d/results.xlsx";
    QTest::newRow("none") << "/d/results"
                          << "/d/results.xlsx";
    QTest::newRow("dotted folder") << "/d.x/results"
                                   << "/d.x/results.xlsx";
    QTest::newRow("already") << "/d/a.b.xlsx"
                             << "/d/a.b.xlsx";
}

void TestResultExports::extensionForced()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QCOMPARE(withExtension(chosen, QStringLiteral(".xlsx")), written);
}

void TestResultExports::safeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    QTest::newRow("parent folder") << "../x"
                                   << "___x";
    QTest::newRow("separator") << "a/b"
                               << "a_b";
    QTest::newRow("backslash and colon") << "c:\\w"
                                         << "c__w";
    QTest::newRow("empty") << ""
                           << "7";
    QTest::newRow("dots only") << ".."
                               << "__";
    QTest::newRow("trailing dot and blank") << "Ann. "
                                            << "Ann";
    QTest::newRow("blanks only") << "   "
                                 << "7";
    QTest::newRow("control characters") << "\x01"
                                           "A\n"
                                        << "_A_";
    QTest::newRow("refused by Windows") << "a<b>c\"d|e?f*"
                                        << "a_b_c_d_e_f_";
    QTest::newRow("letters kept") << "Əli Həsənov"
                                  << "Əli Həsənov";
}

void TestResultExports::safeNames()
{
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(safeFileName(name, QStringLiteral("7")), safe);
    QTemporaryDir folder;
    const QString path = exportFilePath(folder.path(), safeFileName(name, QStringLiteral("7")),
                                        QStringLiteral(".png"));
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
}

void TestResultExports::fileNamesByNaming_data()
{
    QTest::addColumn<int>("naming");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("registration number") << 0 << QStringList{"A-1", "B-2"};
    QTest::newRow("numbers") << 1 << QStringList{"1", "2"};
    QTest::newRow("initials") << 2 << QStringList{"Ann", "Bob_"};
    QTest::newRow("any other index: initials") << 5 << QStringList{"Ann", "Bob_"};
}

void TestResultExports::fileNamesByNaming()
{
    QFETCH(int, naming);
    QFETCH(QStringList, names);
    ReportFixture fixture;
    ReportRows rows(*fixture.project, fixture.table, fixture.answers);
    QCOMPARE((QStringList{rows.fileBaseName(0, ExportNaming(naming)),
                          rows.fileBaseName(1, ExportNaming(naming))}),
             names);
}

void TestResultExports::failedSaveNamesTheFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("gone/r.json"));
    try {
        saveExportFile(path, "{}");
        QFAIL("no failure");
    } catch (const FileError& error) {
        QVERIFY2(error.message().contains(QDir::toNativeSeparators(path)),
                 qPrintable(error.message()));
    }
}

QTEST_GUILESS_MAIN(TestResultExports)
#include "tst_resultexports.moc"
