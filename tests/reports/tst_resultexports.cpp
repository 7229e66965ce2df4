/*
 * Runs the JSON, XML and workbook exports of results, and the file naming and saving around them,
 * against real files in temporary folders. A case builds a ReportFixture, ReportRows installs one
 * of its rows into the project, and ResultValues reads that row for the export. Expected results
 * come from stored fixture files, from Qt's own XML classes or from openpyxl reading the workbook
 * back. Cases about saving also list the folder afterwards, so that a temporary file left behind
 * fails them. Install a row before reading values, since the read takes no row number.
 */
#include "Errors.h"
#include "ExportFiles.h"
#include "ReportFixture.h"
#include "ReportRows.h"
#include "ResultJsonExport.h"
#include "ResultWorkbook.h"
#include "ResultXmlExport.h"
#include "TestFiles.h"
#include "XmlWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <csignal>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

QString fixturePath(const QString& name)
{
    // TESSARIN_SOURCE_DIR must be set in the environment of the test; unset, the path starts at
    // the root folder and the fixture is not found.
    return qEnvironmentVariable("TESSARIN_SOURCE_DIR") +
           QStringLiteral("/tests/fixtures/exports/") + name;
}

// The file of every row of the fixture through an export, as the window's
// batch writes it.
template <class Export> QByteArray exportAll(ReportFixture& fixture)
{
    // Declared first and so destroyed last: the folder goes, with the file in it, after the export
    // and its writer.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("records"));
    ReportRows rows(*fixture.project, fixture.table, fixture.answers);
    ExportFileWriter file(path);
    Export out(file);
    for (int row = 0; row < rows.size(); ++row) {
        // ResultValues::read gets the project alone, so it sees whichever row was installed last;
        // without this call the header and the values could belong to different rows.
        rows.install(row);
        // Records are numbered from 1 while rows count from 0: the fixture's rows 0 and 1 become
        // records 1 and 2.
        out.addRecord(row + 1, rows.recordHeader(row), ResultValues::read(rows.project()));
    }
    // The order matters: the export ends its output, the writer commits the file, and the file is
    // then read back under its final name, before the folder is removed on return.
    out.finish();
    file.commit();
    return readFile(path);
}

// Every value of a participation, one text per value.
QStringList valuesText(const ResultValues& values)
{
    // Packs six numbers into one text in a fixed order, so a failed comparison shows the whole
    // tally at once.
    const auto tally = [](const ResultTally& t) {
        return QStringLiteral("%1 %2 %3 %4 %5 %6")
            .arg(t.subjectCount)
            .arg(t.questionCount)
            .arg(t.correctCount)
            .arg(t.inCorrectCount)
            .arg(t.unansweredCount)
            .arg(t.score);
    };
    // The overall tally comes first, then a name and a tally per subject, followed by four texts
    // per question. A subject or question left over from another row makes the list longer, so the
    // comparison fails even where the earlier texts agree.
    QStringList texts{values.name, tally(values.total)};
    for (const ResultSubjectValues& subject : values.subjects) {
        texts << subject.name << tally(subject.tally);
        for (const ResultQuestionValues& question : subject.questions)
            texts << question.name << question.compactTrueAnswer << question.compactExaminerAnswer
                  << question.qResult;
    }
    return texts;
}

// The cells of a workbook's first sheet as openpyxl reads them: one JSON
// array per line, numbers as numbers.
QJsonArray readWorkbook(const QString& path)
{
    // Prints one array that holds an array per sheet row, with empty cells as null. A cell that
    // openpyxl takes for a date would make json.dumps raise an error, so dates must be stored as
    // text for this to work.
    const QString script = QStringLiteral(
        "import json, sys, openpyxl\n"
        "sheet = openpyxl.load_workbook(sys.argv[1]).active\n"
        "print(json.dumps([[c.value for c in row] for row in sheet.iter_rows()]))\n");
    QProcess python;
    // The arguments go as a list, without a shell, so the path needs no quoting. With -c, Python
    // puts the path in sys.argv[1].
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    // A failed or unfinished run only warns here. Its empty output then parses to an empty array,
    // and the callers' checks on the row or cell count fail.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        qWarning().noquote() << python.readAllStandardError();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// The files of a folder, hidden ones too.
QStringList filesIn(const QString& folder)
{
    // Subfolders are not listed, while a symbolic link to a file is; workbookFollowsLinks counts
    // on both.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// Sets the process's umask while it lives.
class Umask
{
public:
    // The umask belongs to the whole process, not to a thread or a file, so it has to be put back
    // for the cases that follow.
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    // Runs on an early return too, as when a QCOMPARE fails.
    ~Umask() { ::umask(m_old); }
    // A copy would restore the old mask a second time, perhaps after someone else had changed it.
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t m_old;
};

} // namespace

// Qt Test calls the private slots itself. A slot ending in _data fills a table first, and the slot
// of the same name without the ending then runs once per row, taking its columns with QFETCH.
class TestResultExports : public QObject
{
    Q_OBJECT
private slots:
    void jsonFileOfTwoRows();
    void xmlFileOfTwoRows();
    void valuesReadAgainMatchAFreshRead();
    void xmlWriterMatchesQtsWriter_data();
    void xmlWriterMatchesQtsWriter();
    void xmlStaysReadableWithControlCharacters();
    void xmlTextReadsBackEqual_data();
    void xmlTextReadsBackEqual();
    void workbookReadBack();
    void workbookFailureLeavesNoFile();
    void workbookReplacesTheOldFileInOneStep();
    void workbookFollowsLinks();
    void killedWorkbookLeavesNothingForTheNext();
    void exportsKeepOwnerGroupAndMode_data();
    void exportsKeepOwnerGroupAndMode();
    void fullDiskNamesTheFile_data();
    void fullDiskNamesTheFile();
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
    // Compared byte for byte: a change of indentation, line ending or key order in the export
    // fails here until the stored file is changed with it.
    QCOMPARE(exportAll<ResultJsonExport>(fixture), readFile(fixturePath("two-rows.json")));
}

void TestResultExports::xmlFileOfTwoRows()
{
    ReportFixture fixture;
    QCOMPARE(exportAll<ResultXmlExport>(fixture), readFile(fixturePath("two-rows.xml")));
}

void TestResultExports::valuesReadAgainMatchAFreshRead()
{
    // A batch reads every row into one object: nothing of the row before
    // may stay (the fixture's rows answer differently, and its second
    // subject has no questions).
    ReportFixture fixture;
    ReportRows rows(*fixture.project, fixture.table, fixture.answers);
    ResultValues reused;
    // Going back to row 0 tests both directions: row 1 must leave nothing of row 0, and row 0
    // nothing of row 1.
    for (int row : {0, 1, 0}) {
        rows.install(row);
        reused.readFrom(rows.project());
        QCOMPARE(valuesText(reused), valuesText(ResultValues::read(rows.project())));
    }
}

void TestResultExports::xmlWriterMatchesQtsWriter_data()
{
    // text: what our writer is given; carried: what XML can carry of it,
    // given to QXmlStreamWriter as the reference.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("carried");
    QTest::newRow("empty") << QString() << QString();
    // The input already holds an entity. It is plain text to the writer, so its ampersand has to
    // be escaped again.
    QTest::newRow("markup") << QStringLiteral(R"(<a href="x">&amp;'</a>)")
                            << QStringLiteral(R"(<a href="x">&amp;'</a>)");
    QTest::newRow("tab, line feed") << QStringLiteral("a\tb\nc") << QStringLiteral("a\tb\nc");
    // Characters of two, three and four UTF-8 bytes. The four-byte one is a surrogate pair in a
    // QString, and its halves must be kept together.
    QTest::newRow("non-ASCII")
        << QString::fromUtf8("\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD")
        << QString::fromUtf8("\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD");
    // The literal is split because a hex escape takes as many hex digits as follow, and "a" is one
    // of them. The characters 01, 1B, 0B and 0C are dropped; 7F is allowed in XML 1.0 and stays.
    QTest::newRow("controls left out") << QStringLiteral("\x01"
                                                         "a\x1b[0m\x7f\x0b\x0c")
                                       << QStringLiteral("a[0m\x7f");
    // XML 1.0 excludes U+FFFE and U+FFFF but allows U+FFFD just below them, so this row tests the
    // edge of the range.
    QTest::newRow("non-characters left out")
        << QStringLiteral("x") + QChar(0xFFFE) + QChar(0xFFFF) + QChar(0xFFFD)
        << QStringLiteral("x") + QChar(0xFFFD);
    // Each of the 300 ampersands becomes the five characters of its entity, so the output grows to
    // 1500 characters before the dropped control character and the last letter.
    QTest::newRow("long text") << QString(300, QLatin1Char('&')) + QStringLiteral("\x02\u00e9")
                               << QString(300, QLatin1Char('&')) + QStringLiteral("\u00e9");
    // Plain, non-ASCII, escaped and dropped characters follow one another closely, so the writer
    // has to switch between them within one text. Carriage returns are left to
    // xmlTextReadsBackEqual.
    QTest::newRow("markup after non-ASCII")
        << QStringLiteral("a\u00e9<\"&\x01>\u20ac\t") << QStringLiteral("a\u00e9<\"&>\u20ac\t");
}

void TestResultExports::xmlWriterMatchesQtsWriter()
{
    QFETCH(QString, text);
    QFETCH(QString, carried);
    QByteArray expected;
    QXmlStreamWriter reference(&expected);
    reference.setAutoFormatting(true);
    reference.setAutoFormattingIndent(2);
    reference.writeStartDocument();
    reference.writeStartElement(QStringLiteral("a"));
    // The same text goes into an attribute and an element, because the two escape tabs and line
    // feeds differently.
    reference.writeAttribute(QStringLiteral("n"), carried);
    reference.writeTextElement(QStringLiteral("b"), carried);
    // Element c is opened and ended with nothing between, while e below is a text element with an
    // empty text: two ways to an empty element, and both must come out as Qt writes them.
    reference.writeStartElement(QStringLiteral("c"));
    reference.writeEndElement();
    reference.writeStartElement(QStringLiteral("d"));
    reference.writeTextElement(QStringLiteral("e"), QString());
    // Elements d and a are still open here; ending the document closes them, and
    // XmlWriter::endDocument has to do the same.
    reference.writeEndDocument();

    // No call asks for the XML declaration, yet the reference has one, so XmlWriter must write it
    // unasked.
    XmlWriter xml;
    xml.startElement(QLatin1StringView("a"));
    xml.attribute(QLatin1StringView("n"), text);
    xml.textElement(QLatin1StringView("b"), text);
    xml.startElement(QLatin1StringView("c"));
    xml.endElement();
    xml.startElement(QLatin1StringView("d"));
    xml.textElement(QLatin1StringView("e"), QString());
    xml.endDocument();
    QCOMPARE(xml.view().toByteArray(), expected);
}

// What a reader normalises (a carriage return in text, tab, line feed and
// carriage return in an attribute) reads back as it was written.
void TestResultExports::xmlTextReadsBackEqual_data()
{
    QTest::addColumn<QString>("text");
    // A parser turns a literal CR LF in text into a single line feed, so "Line\r\nBreak" would
    // come back one character shorter. The carriage return survives only as a character reference.
    QTest::newRow("CR LF") << QStringLiteral("Line\r\nBreak");
    QTest::newRow("lone CR") << QStringLiteral("a\rb\r");
    // In an attribute a literal tab or line feed reads back as a blank, so these have to be
    // written as character references there.
    QTest::newRow("tabs and line feeds") << QStringLiteral("\tx\n\ny\t");
    QTest::newRow("blanks at the ends") << QStringLiteral("  z  ");
}

void TestResultExports::xmlTextReadsBackEqual()
{
    QFETCH(QString, text);
    XmlWriter xml;
    xml.startElement(QLatin1StringView("a"));
    xml.attribute(QLatin1StringView("n"), text);
    xml.textElement(QLatin1StringView("b"), text);
    xml.endDocument();

    QXmlStreamReader reader(xml.view().toByteArray());
    QVERIFY(reader.readNextStartElement());
    // Attributes belong to the reader's current element, so they are taken before the reader moves
    // on to b.
    QCOMPARE(reader.attributes().value(QLatin1StringView("n")).toString(), text);
    QVERIFY(reader.readNextStartElement());
    QCOMPARE(reader.readElementText(), text);

    // And through the export, in an examinee's name.
    ReportFixture fixture(
        {{QStringLiteral("org"), text, QStringLiteral("1"), QString(), QString(), {}}});
    QXmlStreamReader exported(exportAll<ResultXmlExport>(fixture));
    QString examiner;
    while (!exported.atEnd())
        if (exported.readNext() == QXmlStreamReader::StartElement && exported.name() == u"Examiner")
            examiner = exported.readElementText();
    // The loop also ends at the first syntax error, as atEnd is true then; without this check a
    // broken document could look like a mere wrong name.
    QVERIFY2(!exported.hasError(), qPrintable(exported.errorString()));
    QCOMPARE(examiner, text);
}

void TestResultExports::xmlStaysReadableWithControlCharacters()
{
    ReportFixture fixture({{QStringLiteral("o\x02rg"),
                            QStringLiteral("\x1b[31mEve\x7f\tx"),
                            QStringLiteral("1"),
                            QString(),
                            QString(),
                            {}}});
    // The control characters sit in both names: 02 within the organizer's, 1B at the start of the
    // examiner's.
    const QByteArray xml = exportAll<ResultXmlExport>(fixture);
    QXmlStreamReader reader(xml);
    QStringList texts;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            (reader.name() == u"Organizer" || reader.name() == u"Examiner"))
            texts << reader.readElementText();
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    // Only the two characters that XML cannot carry are gone. The rest of the colour sequence,
    // "[31m", stays as ordinary text, as do 7F and the tab.
    QCOMPARE(texts, (QStringList{QStringLiteral("org"), QStringLiteral("[31mEve\x7f\tx")}));

    // JSON keeps them, escaped.
    const QJsonDocument json = QJsonDocument::fromJson(exportAll<ResultJsonExport>(fixture).mid(3));
    // If the JSON did not parse, this lookup would give an empty text, so the comparison covers
    // the validity of the file too.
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
    // Columns are indexes into table.fields(), and their order in the list is the order of the
    // columns in the sheet.
    writeResultWorkbook(table, columns, path);

    const QJsonArray cells = readWorkbook(path);
    // One row of captions and one per participant of the fixture: 1 + 2 = 3.
    QCOMPARE(cells.size(), 3);
    QJsonArray captions;
    for (int field : columns)
        captions.append(table.fields()[field].label);
    QCOMPARE(cells[0].toArray(), captions);
    QCOMPARE(cells[1].toArray(), (QJsonArray{"A-1", "Ann", "2024-05-06 09:30:00", 1, 1.0}));
    // A control character is stored in the workbook's own escape (_xHHHH_),
    // which spreadsheet programs show as the character; the file stays valid.
    QCOMPARE(cells[2].toArray(), (QJsonArray{"B-2", "Bob_x0001_", "2024-05-07 08:00:05", 0, 0.0}));
    // True for a JSON number and false for a text, so the count must be stored as the number 1 and
    // not as "1".
    QVERIFY(cells[1].toArray()[3].isDouble());
    QCOMPARE(filesIn(folder.path()), QStringList{"results.xlsx"});
}

void TestResultExports::workbookFailureLeavesNoFile()
{
    ReportFixture fixture;
    QTemporaryDir folder;
    // The folder "missing" is not created, so no file can be opened at this path.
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

// While a workbook replaces an earlier one, the name never stands empty:
// another thread watching it all the time always finds a file there.
void TestResultExports::workbookReplacesTheOldFileInOneStep()
{
    ReportFixture fixture;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("results.xlsx"));
    // A file has to stand under the name before the watcher starts, or the watcher would count a
    // gap that is no fault of the replacing.
    writeResultWorkbook(fixture.table, {1, 2}, path);
    const QByteArray name = QFile::encodeName(path);
    // The two threads share done and missing, so both are atomic; the encoded name is only read
    // once the watcher runs.
    std::atomic<bool> done = false;
    std::atomic<int> missing = 0;
    // The watcher holds references to locals, so it is joined before they go. Checks wait until
    // after the join: a failing QCOMPARE returns at once, and destroying a thread that is still
    // joinable ends the process.
    std::thread watcher([&] {
        struct stat info
        {};
        while (!done)
            if (::stat(name.constData(), &info) != 0)
                ++missing;
    });
    // Sixty replacements give the watcher many chances to hit a gap. They write three columns
    // where the first workbook had two, so the width checked below shows that the new content
    // arrived.
    for (int i = 0; i < 60; ++i)
        writeResultWorkbook(fixture.table, {1, 2, 3}, path);
    done = true;
    watcher.join();
    QCOMPARE(missing.load(), 0);
    QCOMPARE(readWorkbook(path)[0].toArray().size(), 3);
    QCOMPARE(filesIn(folder.path()), QStringList{"results.xlsx"});
}

// A workbook chosen through a symbolic link replaces the file the link
// names, keeping its mode; the link stays.
void TestResultExports::workbookFollowsLinks()
{
    ReportFixture fixture;
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("real")));
    const QString real = folder.filePath(QStringLiteral("real/results.xlsx"));
    writeFile(real, "earlier");
    // Owner only, mode 0600, is narrower than the mode a new file gets under a usual umask, so a
    // lost mode shows.
    QVERIFY(QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner));
    const QString link = folder.filePath(QStringLiteral("results.xlsx"));
    // The target is relative and counts from the link's own folder, not from the current one.
    QVERIFY(QFile::link(QStringLiteral("real/results.xlsx"), link));

    writeResultWorkbook(fixture.table, {1, 2}, link);

    // Had the export replaced the link itself with a file, the target would be empty here.
    QCOMPARE(QFileInfo(link).symLinkTarget(), QFileInfo(real).absoluteFilePath());
    QCOMPARE(readWorkbook(real).size(), 3);
    // Qt reports the rights of the current user beside those of the owner. Both are the same user
    // here, so both pairs of flags are expected.
    QCOMPARE(QFileInfo(real).permissions(),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QCOMPARE(filesIn(folder.path()), QStringList{"results.xlsx"});
    QCOMPARE(filesIn(folder.filePath(QStringLiteral("real"))), QStringList{"results.xlsx"});
}

// A workbook killed while it is written (here by the file-size limit's
// signal) leaves its temporary file; the next export into the folder
// removes it.
void TestResultExports::killedWorkbookLeavesNothingForTheNext()
{
    ReportFixture fixture;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("results.xlsx"));
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The signal may be ignored in the test process, and a child inherits that. The default
        // action makes it kill the child at the first write past the limit.
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Lowers the soft limit, in the child alone; the parent writes its workbook below without
        // it.
        limit.rlim_cur = 64;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Nothing may leave this branch and run on as a second copy of the test. Whatever is
        // thrown is swallowed, and _exit skips destructors, so the child cannot remove the folder
        // the parent still uses.
        try {
            writeResultWorkbook(fixture.table, {1, 2}, path);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // Had the child reached _exit, it would count as exited and not as signalled, and the case
    // would prove nothing about a killed export.
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
    // Makes sure that there is a leftover to remove; otherwise the last check would pass without
    // testing anything.
    QCOMPARE(filesIn(folder.path()).size(), 1);

    writeResultWorkbook(fixture.table, {1, 2}, path);
    QCOMPARE(filesIn(folder.path()), QStringList{"results.xlsx"});
}

void TestResultExports::exportsKeepOwnerGroupAndMode_data()
{
    QTest::addColumn<bool>("workbook");
    QTest::addColumn<bool>("replaces"); // a file 1001:2000 of mode 0640
    QTest::newRow("workbook over a file") << true << true;
    QTest::newRow("new workbook") << true << false;
    QTest::newRow("export file over a file") << false << true;
    QTest::newRow("new export file") << false << false;
}

// An export that replaces a file leaves it to its owner and group with its
// mode, as a save does; a new one gets the mode the umask leaves.
void TestResultExports::exportsKeepOwnerGroupAndMode()
{
    QFETCH(bool, workbook);
    QFETCH(bool, replaces);
    ReportFixture fixture;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("results"));
    const QByteArray native = QFile::encodeName(path);
    // A new file asks for 0666, and 0666 without the bits of 027 is 0640. That equals the mode
    // given to the replaced file below, so one expected mode serves both cases.
    const Umask umask(027);
    if (replaces) {
        if (::geteuid() != 0)
            QSKIP("only the superuser can give a file to another user and group");
        writeFile(path, "earlier");
        QCOMPARE(::chown(native.constData(), 1001, 2000), 0);
        QCOMPARE(::chmod(native.constData(), 0640), 0);
    }

    if (workbook)
        writeResultWorkbook(fixture.table, {1, 2}, path);
    else
        saveExportFile(path, "{}");

    struct stat after = {};
    QCOMPARE(::stat(native.constData(), &after), 0);
    // The mask drops the file type and keeps the permission bits with the set-ID and sticky bits.
    QCOMPARE(after.st_mode & 07777, mode_t(0640));
    QCOMPARE(after.st_uid, replaces ? uid_t(1001) : ::geteuid());
    QCOMPARE(after.st_gid, replaces ? gid_t(2000) : ::getegid());
    // Owner and mode would also be right if nothing had been written, so the content is checked as
    // well.
    QVERIFY(readFile(path) != "earlier");
    QCOMPARE(filesIn(folder.path()), QStringList{"results"});
}

void TestResultExports::fullDiskNamesTheFile_data()
{
    QTest::addColumn<bool>("workbook");
    QTest::addColumn<qsizetype>("longInitials"); // of one more participant, 0: none
    QTest::addColumn<int>("fileSizeLimit");

    // The library's own write of the workbook fails ("ZIP_ERRNO").
    QTest::newRow("workbook") << true << qsizetype(0) << 64;
    // The library's temporary lines outgrow the limit, the packed workbook
    // does not: the library closes without an error.
    QTest::newRow("workbook, temporary files") << true << qsizetype(30000) << 16384;
    // Bytes that fit in the file's write buffer fail when it is flushed.
    QTest::newRow("export file") << false << qsizetype(0) << 64;
}

// A full disk names the file and the reason, and leaves the earlier file as
// it was.
void TestResultExports::fullDiskNamesTheFile()
{
    QFETCH(bool, workbook);
    QFETCH(qsizetype, longInitials);
    QFETCH(int, fileSizeLimit);

    ReportFixture fixture;
    if (longInitials > 0) {
        ReportFixture::Row row;
        // One letter repeated 30000 times is larger than the limit of 16384 bytes as plain text
        // but packs to very little, which separates the temporary file's failure from the
        // workbook's.
        row.initials = QString(longInitials, QLatin1Char('x'));
        fixture.addRow(row);
    }
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("results"));
    writeFile(path, "earlier");
    try {
        // Declared inside the try block, so an exception lifts the limit before the catch block
        // runs. The optional allows lifting it earlier on the path without an exception.
        std::optional<FileSizeLimit> limit(std::in_place, rlim_t(fileSizeLimit));
        if (workbook)
            writeResultWorkbook(fixture.table, {1, 3}, path);
        else
            saveExportFile(path, QByteArray(100, 'x'));
        // The limit goes before QFAIL, whose message may itself be written to a file.
        limit.reset();
        QFAIL("no failure");
    } catch (const FileError& error) {
        // The text stops at the opening bracket because the system's reason follows, and its
        // wording is left open.
        const QString expected = QStringLiteral("Cannot write file \"%1\". The disk is full (")
                                     .arg(QDir::toNativeSeparators(path));
        QVERIFY2(error.message().startsWith(expected), qPrintable(error.message()));
    }
    QCOMPARE(readFile(path), QByteArray("earlier"));
    QCOMPARE(filesIn(folder.path()), QStringList{"results"});
}

void TestResultExports::extensionForced_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("other extension") << "/d/results.txt"
                                     << "/d/results.xlsx";
    QTest::newRow("none") << "/d/results"
                          << "/d/results.xlsx";
    // The only dot is in the folder's name. The extension is looked for in the file name alone, so
    // it is added and the folder stays as it is.
    QTest::newRow("dotted folder") << "/d.x/results"
                                   << "/d.x/results.xlsx";
    // Only the last extension counts: "a.b" is part of the name, and the ending is not doubled.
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
    // Both leading dots and the separator become underscores, one for one, so the name cannot
    // climb out of the folder.
    QTest::newRow("parent folder") << "../x"
                                   << "___x";
    QTest::newRow("separator") << "a/b"
                               << "a_b";
    QTest::newRow("backslash and colon") << "c:\\w"
                                         << "c__w";
    // Nothing is left to use, so the fallback "7" that safeNames passes is taken.
    QTest::newRow("empty") << ""
                           << "7";
    QTest::newRow("dots only") << ".."
                               << "__";
    // Dots and blanks at the end are cut off, not replaced, unlike the dots at the front of the
    // names above.
    QTest::newRow("trailing dot and blank") << "Ann. "
                                            << "Ann";
    QTest::newRow("blanks only") << "   "
                                 << "7";
    // Split so that "A" is not read as a further hex digit. The line feed at the end becomes an
    // underscore and is not trimmed as a blank would be.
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
    // Whatever the name, the file must lie directly in the chosen folder: "../x" gives "___x.png"
    // there and not "x.png" one level up.
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
}

void TestResultExports::fileNamesByNaming_data()
{
    QTest::addColumn<int>("naming");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("registration number") << 0 << QStringList{"A-1", "B-2"};
    QTest::newRow("numbers") << 1 << QStringList{"1", "2"};
    // The second participant's initials end in a control character, which the file name shows as
    // an underscore.
    QTest::newRow("initials") << 2 << QStringList{"Ann", "Bob_"};
    QTest::newRow("any other index: initials") << 5 << QStringList{"Ann", "Bob_"};
}

void TestResultExports::fileNamesByNaming()
{
    QFETCH(int, naming);
    QFETCH(QStringList, names);
    ReportFixture fixture;
    ReportRows rows(*fixture.project, fixture.table, fixture.answers);
    // The number is cast unchecked, so the row with index 5 reaches fileBaseName as a value of its
    // own and tests its fallback.
    QCOMPARE((QStringList{rows.fileBaseName(0, ExportNaming(naming)),
                          rows.fileBaseName(1, ExportNaming(naming))}),
             names);
}

void TestResultExports::failedSaveNamesTheFile()
{
    QTemporaryDir folder;
    // The folder "gone" is not created, so the save has nowhere to put the file.
    const QString path = folder.filePath(QStringLiteral("gone/r.json"));
    try {
        saveExportFile(path, "{}");
        QFAIL("no failure");
    } catch (const FileError& error) {
        QVERIFY2(error.message().contains(QDir::toNativeSeparators(path)),
                 qPrintable(error.message()));
    }
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestResultExports)
#include "tst_resultexports.moc"
