/*
 * Checks the HTML report of one participant: the whole page against a stored file, then escaping,
 * result marks, languages and style sheet on their own, and last the page as a browser shows it.
 * ReportRows installs a row into the project, ResultValues reads it, and buildResultHtml turns
 * header, values, language number and a given time into bytes. Names set on the fixture's project
 * must be set before the page is built, since they are read from it then.
 */
#include "ReportFixture.h"
#include "ReportRows.h"
#include "ResultHtml.h"
#include "TestFiles.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A fixed time keeps the page the same on every run; the stored page and the line looked for in
// languages() depend on it.
const QDateTime Generated(QDate(2024, 6, 1), QTime(12, 34, 56));

// The page of a row of the fixture.
QString page(ReportFixture& fixture, int row, int language)
{
    ReportRows rows(*fixture.project, fixture.table, fixture.answers);
    rows.install(row);
    const QByteArray bytes = buildResultHtml(
        rows.recordHeader(row), ResultValues::read(rows.project()), language, Generated);
    // A missing mark only warns, and the three bytes are cut off below all the same, so the
    // callers can search plain text.
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        qWarning("no byte-order mark");
    return QString::fromUtf8(bytes.mid(3));
}

// A fixture of one row whose first question's answer is answer (key A).
ReportFixture oneAnswer(const QString& answer)
{
    // The row has an entry for the first question alone; the organizer, initials and number are
    // plain values that need no escaping.
    return ReportFixture({{QStringLiteral("org"),
                           QStringLiteral("Ann"),
                           QStringLiteral("1"),
                           QString(),
                           QString(),
                           {{ReportFixture::Q1, answer}}}});
}

} // namespace

class TestResultHtml : public QObject
{
    Q_OBJECT
private slots:
    void pageOfARow();
    void escaping();
    void resultKinds_data();
    void resultKinds();
    void languages_data();
    void languages();
    void styleSheet();
    void browserShowsEscapedTextLiterally();
};

void TestResultHtml::pageOfARow()
{
    ReportFixture fixture;
    ReportRows rows(*fixture.project, fixture.table, fixture.answers);
    rows.install(0);
    const QByteArray bytes =
        buildResultHtml(rows.recordHeader(0), ResultValues::read(rows.project()), 0, Generated);
    // Compared as bytes, so the byte-order mark, the line endings and the style sheet inside the
    // page count too.
    QCOMPARE(bytes, readFile(qEnvironmentVariable("TESSARIN_SOURCE_DIR") +
                             QStringLiteral("/tests/fixtures/exports/ann-en.html")));
}

void TestResultHtml::escaping()
{
    // The input's own "&amp;" becomes "&amp;amp;", as the function does not look for existing
    // entities. The ampersands it adds itself, as in "&lt;", must not be escaped again.
    QCOMPARE(htmlEscape(QStringLiteral("a<b&\"c'>&amp;")),
             QStringLiteral("a&lt;b&amp;&quot;c&#39;&gt;&amp;amp;"));
    ReportFixture fixture;
    // Both names get the same markup, as the title and the subject heading are separate places
    // where the page could forget to escape.
    fixture.project->setName(QStringLiteral("a<b&\"c'"));
    fixture.project->nodes[0]->setName(QStringLiteral("a<b&\"c'"));
    const QString html = page(fixture, 0, 0);
    const QString escaped = QStringLiteral("a&lt;b&amp;&quot;c&#39;");
    QVERIFY(html.contains(QStringLiteral("<title>Exam Results - %1</title>").arg(escaped)));
    QVERIFY(html.contains(QStringLiteral("<h3>Subject 1: %1</h3>").arg(escaped)));
    // Catches an unescaped copy anywhere else on the page, which the two searches above would
    // miss.
    QVERIFY(!html.contains(QStringLiteral("a<b")));
}

void TestResultHtml::resultKinds_data()
{
    QTest::addColumn<QChar>("result");
    QTest::addColumn<QString>("rowClass");
    QTest::addColumn<QString>("icon");
    QTest::newRow("right") << QChar(u'+') << "correct-row" << QStringLiteral("\u2713");
    QTest::newRow("wrong") << QChar(u'-') << "incorrect-row" << QStringLiteral("\u2717");
    QTest::newRow("unanswered") << QChar(u' ') << "unanswered-row" << QStringLiteral("\u2014");
    // A sign outside the three known ones still gets a row class and an icon, so an odd result
    // shows up instead of leaving a gap.
    QTest::newRow("anything else") << QChar(u'x') << "unknown-row"
                                   << "?";
}

void TestResultHtml::resultKinds()
{
    QFETCH(QChar, result);
    QFETCH(QString, rowClass);
    QFETCH(QString, icon);
    QCOMPARE(rowClassForResult(result), rowClass);
    QCOMPARE(iconForResult(result), icon);
}

void TestResultHtml::languages_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("generated");
    QTest::newRow("English") << 0 << "en"
                             << "Exam Results"
                             << "Report generated:";
    QTest::newRow("Azerbaijani") << 1 << "az" << QStringLiteral("İmtahan Nəticələri")
                                 << QStringLiteral("Hesabat yaradıldı:");
    QTest::newRow("Russian") << 2 << "ru" << QStringLiteral("Результаты экзамена")
                             << QStringLiteral("Отчет сгенерирован:");
    QTest::newRow("Turkish") << 3 << "tr" << QStringLiteral("Sınav Sonuçları")
                             << QStringLiteral("Rapor oluşturuldu:");
    // Numbers outside 0 to 3 fall back to Russian and not to English, which is number 0; the row
    // for -1 tests the other side of the range.
    QTest::newRow("7 gives Russian") << 7 << "ru" << QStringLiteral("Результаты экзамена")
                                     << QStringLiteral("Отчет сгенерирован:");
    QTest::newRow("-1 gives Russian") << -1 << "ru" << QStringLiteral("Результаты экзамена")
                                      << QStringLiteral("Отчет сгенерирован:");
}

void TestResultHtml::languages()
{
    QFETCH(int, language);
    QFETCH(QString, code);
    QFETCH(QString, title);
    QFETCH(QString, generated);
    ReportFixture fixture;
    const QString html = page(fixture, 0, language);
    QVERIFY(html.contains(QStringLiteral("<html lang=\"%1\">").arg(code)));
    // The line break and the indentation are part of the searched text, so the heading must stand
    // directly inside the header block.
    QVERIFY(html.contains(QStringLiteral("        <div class=\"header\">\r\n"
                                         "            <h1>%1</h1>")
                              .arg(title)));
    // The time keeps the same form in all languages; only the words before it change.
    QVERIFY(html.contains(QStringLiteral("<p>%1 2024-06-01 12:34:56</p>").arg(generated)));
}

void TestResultHtml::styleSheet()
{
    const QString& css = reportCss();
    // Counts characters, with two for each line ending, so any edit of the style sheet needs a new
    // number here.
    QCOMPARE(css.size(), 3509);
    QVERIFY(css.startsWith(QStringLiteral("        body {\r\n            font-family: Arial")));
    QVERIFY(
        css.endsWith(QStringLiteral("            .container { box-shadow: none; }\r\n        }")));
    QVERIFY(css.contains(
        QStringLiteral("\r\n        .correct { color: #28a745; font-weight: bold; }\r\n")));
}

void TestResultHtml::browserShowsEscapedTextLiterally()
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // Fails instead of skipping, so a machine without these programs cannot pass this case
    // unnoticed.
    if (chromium.isEmpty() || pdftotext.isEmpty())
        QFAIL("chromium and pdftotext are needed (scripts/deps installs them)");
    // The answer matches the key A, so the question counts as right and the page must show the
    // tick looked for at the end.
    ReportFixture fixture = oneAnswer(QStringLiteral("A    "));
    // The name holds a literal "&amp;". Without escaping, the browser would show it as a bare "&"
    // and take "<b>" for a tag.
    fixture.project->nodes[0]->setName(QStringLiteral("x<b>&amp;\"q'"));
    QTemporaryDir folder;
    const QString pagePath = folder.filePath(QStringLiteral("page.html"));
    ReportRows rows(*fixture.project, fixture.table, fixture.answers);
    rows.install(0);
    writeFile(pagePath, buildResultHtml(rows.recordHeader(0), ResultValues::read(rows.project()), 0,
                                        Generated));

    const QString pdf = folder.filePath(QStringLiteral("page.pdf"));
    QProcess browser;
    // The profile goes into the temporary folder, apart from the user's own, and is removed with
    // it. Chromium refuses to run as root with its sandbox on, hence the switch that turns it off.
    browser.start(chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                             QStringLiteral("--disable-gpu"),
                             QStringLiteral("--user-data-dir=") + folder.filePath("profile"),
                             QStringLiteral("--print-to-pdf=") + pdf,
                             QUrl::fromLocalFile(pagePath).toString()});
    QVERIFY(browser.waitForFinished(120000));
    // A finished browser need not have printed anything, so the PDF itself is checked, with the
    // browser's messages shown if it is absent.
    QVERIFY2(QFileInfo::exists(pdf), browser.readAllStandardError().constData());
    QProcess text;
    // The last argument, a dash, sends the text to standard output; UTF-8 is asked for so that the
    // tick survives the conversion.
    text.start(pdftotext,
               {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString shown = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(shown.contains(QStringLiteral("Subject 1: x<b>&amp;\"q'")), qPrintable(shown));
    QVERIFY(shown.contains(QStringLiteral("\u2713")));
}

// The browser runs as a process of its own, so the test itself needs no GUI application.
QTEST_GUILESS_MAIN(TestResultHtml)
#include "tst_resulthtml.moc"
