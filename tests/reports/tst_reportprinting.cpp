/*
 * Checks the printing of exam tables and result sheets by printing into a temporary PDF, reading
 * it back with pdftotext, and comparing the words, their places and the page count with what was
 * put in. Other tests drive modal dialogs. These block their caller, so each such test first
 * queues an action with whenShown and then opens the dialog, whose event loop runs the action. The
 * tests share one object that records messages, which is cleared before every test.
 */
#include "DrawingSurface.h"
#include "ExamPrinter.h"
#include "ExportPickers.h"
#include "GridPrinter.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "QuestionTypeInfoDialog.h"
#include "ReportFixture.h"
#include "TestFiles.h"
#include "TranslateWindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace {

// Acts on the modal dialog of class T as soon as it shows.
// Acts on the next modal window of type T; gives up after ten seconds, so
// that a window that never shows fails its test instead of leaving this
// waiting for ever.
template <class T>
void whenShown(const std::function<void(T&)>& act, QDeadlineTimer deadline = QDeadlineTimer(10000))
{
    // A zero timer only queues the lambda, so whenShown returns at once and the lambda first runs
    // when an event loop turns, here the one of the dialog opened next. Calling whenShown after
    // the blocking call would be too late. Each retry passes on the same deadline, so the ten
    // seconds count from the first call.
    QTimer::singleShot(0, [act, deadline] {
        // The cast gives null both when no modal window is open and when the open one has another
        // type; either way the lambda queues itself again.
        if (auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget()))
            act(*dialog);
        else if (!deadline.hasExpired())
            whenShown<T>(act, deadline);
    });
}

// One word of a PDF page with its box in points.
struct Word
{
    // Counted from 1. The box is measured from the page's top left corner, with y growing
    // downwards, so a footer has the largest values.
    int page;
    QString text;
    QRectF box;
};

// Reads the words out of the markup that pdftotext writes with -bbox. If the program can't be
// started, its output is empty and so is the list.
QList<Word> pdfWords(const QString& pdf)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    text.waitForFinished(30000);
    const QString html = QString::fromUtf8(text.readAllStandardOutput());
    QList<Word> words;
    int page = 0;
    // One scan finds page starts and words in document order, which is how a word gets its page. A
    // page match leaves the five captures empty, so it has to be told apart by its text.
    static const QRegularExpression item(QStringLiteral(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    for (auto match = item.globalMatch(html); match.hasNext();) {
        const auto m = match.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            // A page's tag stands before its words, so the counter already holds the right number
            // when they are appended.
            ++page;
            continue;
        }
        // The four numbers are two corners, not a corner and a size: 36, 40, 60, 50 gives a box 24
        // wide and 10 high.
        words.append({page, m.captured(5),
                      QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                             QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

// The PDF's text with its layout kept: a cell's text stands on one line.
QString pdfLayoutText(const QString& pdf)
{
    // Used where a cell's text has spaces in it: pdfWords would split "Examinee 1" into two words,
    // while here it can be searched for as one string.
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    text.waitForFinished(30000);
    return QString::fromUtf8(text.readAllStandardOutput());
}

std::unique_ptr<QPrinter> pdfPrinter(const QString& path)
{
    // A printer that writes PDF needs no installed device, so the tests built on it run on
    // machines without printers.
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    return printer;
}

// A fixture of many rows for the grid.
ReportFixture manyRows(int count)
{
    // The registration numbers run from 1 to count without gaps, so a test can look for each of
    // them in the output.
    QList<ReportFixture::Row> rows;
    for (int i = 1; i <= count; ++i)
        rows.append({QStringLiteral("org"),
                     QStringLiteral("Examinee %1").arg(i),
                     QString::number(i),
                     QStringLiteral("2024-05-06 09:30:00"),
                     QStringLiteral("2024-05-06 10:00:00"),
                     {{ReportFixture::Q1, QStringLiteral("A    ")}}});
    return ReportFixture(rows);
}

} // namespace

// Qt Test runs the private slots by name: a slot ending in _data supplies the rows for the slot
// without that ending, so the two must be renamed together. The slot init runs before each test
// and again before each data row.
class TestReportPrinting : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void widthPicker_data();
    void widthPicker();
    void qualityPicker();
    void namingPicker_data();
    void namingPicker();
    void gridPages();
    void gridCellsWhole_data();
    void gridCellsWhole();
    void resultSheetPages();
    void sheetAsOnePicture();
    void noPrinterMessage();
    void infoWindowPaintsEachGrid_data();
    void infoWindowPaintsEachGrid();

private:
    // setPrompts receives the address of this object, so it is a member that outlives the single
    // tests and not a local of init.
    ScriptedPrompts m_prompts;
};

void TestReportPrinting::init()
{
    // Undoes the language that namingPicker sets, and drops messages left by the test before, so
    // that a check on the messages sees only its own test's.
    setLanguageIndex(0);
    m_prompts.clearMessages();
    setPrompts(&m_prompts);
}

void TestReportPrinting::widthPicker_data()
{
    // ok tells whether the dialog is confirmed or rejected, typed is what goes into the edit, and
    // result is what getWidth must return.
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("typed");
    QTest::addColumn<int>("result");
    QTest::newRow("ok") << true << 2048 << 2048;
    // 9000 must come back as 4096, the upper end of the range.
    QTest::newRow("above the range") << true << 9000 << 4096;
    // The typed 2048 is valid, yet a rejected dialog must give -1 and not that number.
    QTest::newRow("closed") << false << 2048 << -1;
}

void TestReportPrinting::widthPicker()
{
    QFETCH(bool, ok);
    QFETCH(int, typed);
    QFETCH(int, result);
    int shown = 0;
    QString caption;
    // The lambda runs while getWidth waits below, so the locals it captures by reference are
    // filled by the time the checks read them.
    whenShown<ImageWidthDialog>([&](ImageWidthDialog& dialog) {
        shown = dialog.edit->value();
        caption = dialog.windowTitle();
        dialog.edit->setValue(typed);
        ok ? dialog.buttonOk->click() : dialog.reject();
    });
    QCOMPARE(ImageWidthDialog::getWidth(1500), result);
    QCOMPARE(shown, 1500);
    QCOMPARE(caption, messageText(msg::SelectImageWidth));
}

void TestReportPrinting::qualityPicker()
{
    whenShown<ImageQualityDialog>([](ImageQualityDialog& dialog) {
        QCOMPARE(dialog.edit->value(), 80);
        dialog.edit->setValue(35);
        dialog.buttonOk->click();
    });
    QCOMPARE(ImageQualityDialog::getQuality(80), 35);
    // An action serves one dialog only, so the second dialog needs its own. Closing the window
    // must give -1 and not the 80 it started with.
    whenShown<ImageQualityDialog>([](ImageQualityDialog& dialog) { dialog.close(); });
    QCOMPARE(ImageQualityDialog::getQuality(80), -1);
}

void TestReportPrinting::namingPicker_data()
{
    // The number is both the button to press and the value select() must return, so a button's
    // place in dialog.buttons is its result.
    QTest::addColumn<int>("button"); // -1: the window is closed
    QTest::newRow("by registration number") << 0;
    QTest::newRow("by numbers") << 1;
    QTest::newRow("by initials") << 2;
    QTest::newRow("closed") << -1;
}

void TestReportPrinting::namingPicker()
{
    QFETCH(int, button);
    // A language other than the one init sets shows that the captions follow the setting. The
    // messageText calls below read the same setting, so it must not change in between.
    setLanguageIndex(2);
    QStringList captions;
    whenShown<ExportNamingDialog>([&](ExportNamingDialog& dialog) {
        for (QPushButton* b : dialog.buttons)
            captions << b->text();
        // close() returns a bool and click() nothing; the cast gives both arms of the conditional
        // the type void.
        button < 0 ? (void)dialog.close() : dialog.buttons[button]->click();
    });
    QCOMPARE(ExportNamingDialog::select(), button);
    // The captions are compared in button order, each with three spaces before its message.
    QCOMPARE(captions, (QStringList{"   " + messageText(msg::ByRegistrationNumber),
                                    "   " + messageText(msg::ByNumbers),
                                    "   " + messageText(msg::ByInitials)}));
}

void TestReportPrinting::gridPages()
{
    ReportFixture fixture = manyRows(90);
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("grid.pdf"));
    const auto printer = pdfPrinter(pdf);
    GridPrinter::setUpPage(*printer);
    using F = ResultTable::FixedField;
    GridPrinter(fixture.table, {int(F::Initials), int(F::Identity), fixture.table.scoreField()})
        .print(*printer);

    const QList<Word> words = pdfWords(pdf);
    // At least two pages are needed, or the checks on the repeated title and the page numbers
    // would prove little.
    const int pages = pdfPageCount(pdf);
    QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
    // A4 landscape: 841.89 × 595.28 points; 12.7 mm = 36 points, 6.35 mm = 18.
    const double width = 841.89, height = 595.28, margin = 36, edge = 18;
    // A set, because a number can stand on the pages more than once: 7 is in "Examinee 7" as well
    // as in the registration number column.
    QSet<QString> examinees;
    for (const Word& word : words) {
        // Half a point is allowed for rounding, so words may lie between 35.5 and 806.39 points
        // across the page.
        QVERIFY2(word.box.left() >= margin - 0.5 && word.box.right() <= width - margin + 0.5,
                 qPrintable(word.text));
        if (word.text == QStringLiteral("Report")) {
            // The title belongs in the band above the table, between 18 and 36 points from the
            // top.
            QVERIFY(word.box.top() >= edge - 0.5 && word.box.bottom() <= margin + 0.5);
        } else if (word.box.top() >= height - margin) {
            // The footer holds the page's number.
            QCOMPARE(word.text, QString::number(word.page));
            // The footer band starts at 559.28 (595.28 − 36) and ends at 577.28 (595.28 − 18),
            // again with half a point allowed.
            QVERIFY(word.box.bottom() <= height - edge + 0.5);
        } else {
            QVERIFY2(word.box.top() >= margin - 0.5 && word.box.bottom() <= height - margin + 0.5,
                     qPrintable(word.text));
        }
        // toInt gives 0 for text that is no number, which leaves out words such as "Examinee". The
        // test on the height leaves out page numbers, which would otherwise pass for examinees.
        if (word.text.toInt() > 0 && word.box.top() < height - margin && word.page > 0)
            examinees.insert(word.text);
    }
    // A title on the first page only would give 1 here and fail against two or more pages.
    int titles = 0;
    for (const Word& word : words)
        titles += word.text == QStringLiteral("Report");
    QCOMPARE(titles, pages);
    // Every row was printed once: its registration number is on some page.
    for (int i = 1; i <= 90; ++i)
        QVERIFY2(examinees.contains(QString::number(i)), qPrintable(QString::number(i)));
}

// Long logins, registration numbers and captions, and dates, printed whole:
// the columns take the width their text needs, a table wider than the page
// is printed smaller, and one still too wide goes on across further pages.
void TestReportPrinting::gridCellsWhole_data()
{
    QTest::addColumn<QString>("columns"); // "few", "visible" (the grid's) or "all"
    // The length to which the name is filled up with the letter w: "Examinee 1 " has 11
    // characters, so 16 adds five.
    QTest::addColumn<int>("initialsLength");
    QTest::addColumn<bool>("smaller");
    QTest::addColumn<bool>("acrossPages");
    QTest::newRow("a few columns") << "few" << 16 << false << false;
    QTest::newRow("wider than the page") << "visible" << 24 << true << false;
    QTest::newRow("too wide for one page") << "all" << 64 << true << true;
}

void TestReportPrinting::gridCellsWhole()
{
    QFETCH(QString, columns);
    QFETCH(int, initialsLength);
    QFETCH(bool, smaller);
    QFETCH(bool, acrossPages);
    // For i = 1 a row has REG-2026-000001, a start at 08:41:07 and a finish at 10:11:59. i is the
    // second digit of the minutes, so it must stay below 10.
    QList<ReportFixture::Row> rows;
    for (int i = 1; i <= 3; ++i)
        rows.append({QStringLiteral("demo.organizer%1@example.org").arg(i),
                     QStringLiteral("Examinee %1 ").arg(i).leftJustified(initialsLength, u'w'),
                     QStringLiteral("REG-2026-%1").arg(i, 6, 10, QLatin1Char('0')),
                     QStringLiteral("2026-12-18 08:4%1:07").arg(i),
                     QStringLiteral("2026-12-18 10:1%1:59").arg(i),
                     {{ReportFixture::Q1, QStringLiteral("A    ")}}});
    ReportFixture fixture(rows);
    using F = ResultTable::FixedField;
    QList<int> fields{int(F::Login),
                      int(F::Initials),
                      int(F::Identity),
                      int(F::StartDateTime),
                      int(F::FinishDateTime),
                      fixture.table.countField(ResultTable::CountKind::Correct),
                      fixture.table.scoreField()};
    // The other two cases build the list from the table itself, beginning at Login: "all" takes
    // each field from there on, "visible" only those marked visible.
    if (columns != QLatin1String("few")) {
        fields.clear();
        for (int field = int(F::Login); field < fixture.table.fields().size(); ++field)
            if (columns == QLatin1String("all") || fixture.table.fields()[field].visible)
                fields.append(field);
    }

    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("grid.pdf"));
    const auto printer = pdfPrinter(pdf);
    GridPrinter::setUpPage(*printer);
    GridPrinter(fixture.table, fields).print(*printer);

    // The same three rows fit on one page in the first two cases, so further pages in the last one
    // come from the table's width.
    QCOMPARE(pdfPageCount(pdf) > 1, acrossPages);
    const QString text = pdfLayoutText(pdf);
    for (int field : fields) {
        const QString caption = fixture.table.fields()[field].label;
        QVERIFY2(text.contains(caption), qPrintable(caption));
        // A cell that was cut short or broken over two lines is not found as one string and fails
        // here. An empty cell passes, as any text contains the empty string.
        for (int row = 0; row < fixture.table.size(); ++row) {
            const QString cell = fixture.table.value(row, field).toString();
            QVERIFY2(text.contains(cell), qPrintable(cell));
        }
    }
    // Nothing stands outside the margins; a table printed smaller than the
    // title has smaller words than the title.
    const double width = 841.89, margin = 36;
    double titleHeight = 0, cellHeight = 0;
    for (const Word& word : pdfWords(pdf)) {
        QVERIFY2(word.box.left() >= margin - 0.5 && word.box.right() <= width - margin + 0.5,
                 qPrintable(word.text));
        if (word.text == QStringLiteral("Report"))
            titleHeight = word.box.height();
        else if (word.text.startsWith(QStringLiteral("REG-")))
            cellHeight = word.box.height();
    }
    // The 0.1 keeps rounding from counting as a smaller print: beside a title 12 points high, a
    // cell word of 11.95 is the same size and one of 11 is smaller.
    QCOMPARE(cellHeight < titleHeight - 0.1, smaller);
}

void TestReportPrinting::resultSheetPages()
{
    // Twelve subjects of twelve questions make a sheet longer than a page.
    auto project = std::make_unique<ExamProject>(true);
    for (int s = 0; s < 12; ++s) {
        auto* subject = project->addNew<ExamContainer>();
        subject->setName(QStringLiteral("Subject %1").arg(s));
        for (int q = 0; q < 12; ++q) {
            auto* question = subject->addNew<Question>();
            question->setName(QString::number(q + 1));
            question->setQuestionType(QuestionType::Choice);
            question->setAnswerType(AnswerType::Alphabet);
            question->setAnswer(QStringLiteral("A    "));
        }
    }
    project->makeAnswerable();
    DrawingSurface surface;
    surface.resize(800, 600);
    surface.setPaintType(SurfacePaintType::ShowResult);
    // The surface gets a plain pointer while the unique_ptr keeps the project. The surface is
    // declared later and so destroyed first, and the project outlives it.
    surface.setPaintObject(project.get());
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("sheet.pdf"));
    const auto printer = pdfPrinter(pdf);
    ExamPrinter::printResult(surface, *printer);
    // A PDF printer must not bring up the message that noPrinterMessage expects.
    QVERIFY(m_prompts.messages.isEmpty());
    QVERIFY2(pdfPageCount(pdf) >= 2, qPrintable(QString::number(pdfPageCount(pdf))));
}

void TestReportPrinting::sheetAsOnePicture()
{
    ReportFixture fixture;
    DrawingSurface surface;
    surface.resize(800, 600);
    surface.setPaintType(SurfacePaintType::ShowResult);
    surface.setPaintObject(fixture.project.get());
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("picture.pdf"));
    const auto printer = pdfPrinter(pdf);
    ExamPrinter::print(surface, *printer);
    QCOMPARE(pdfPageCount(pdf), 1);
    // pdfPrinter asks for high resolution, so the 300 found here was set on the printer by
    // print().
    QCOMPARE(printer->resolution(), 300);
    // The draw scale is back to 1 for the screen.
    QCOMPARE(surface.drawScaleCoefX(), 1.0f);
    QCOMPARE(surface.drawScaleCoefY(), 1.0f);
}

void TestReportPrinting::noPrinterMessage()
{
    // With a printer installed, the default QPrinter below could send real pages to it, and no
    // message would be due.
    if (!QPrinterInfo::availablePrinters().isEmpty())
        QSKIP("This machine has printers installed");
    ReportFixture fixture;
    DrawingSurface surface;
    surface.setPaintType(SurfacePaintType::ShowResult);
    surface.setPaintObject(fixture.project.get());
    QPrinter printer; // the system's, none installed
    ExamPrinter::printResult(surface, printer);
    ExamPrinter::print(surface, printer);
    // One message from printResult and one from print, in the language init has set; a missing or
    // an extra one fails the comparison.
    QCOMPARE(m_prompts.messages, QStringList(2, QStringLiteral("No printers are installed.")));
}

void TestReportPrinting::infoWindowPaintsEachGrid_data()
{
    QTest::addColumn<QuestionType>("type");
    QTest::addColumn<AnswerType>("answerType");
    QTest::addColumn<int>("variants");
    QTest::addColumn<int>("blocks");
    QTest::newRow("choice, letters") << QuestionType::Choice << AnswerType::Alphabet << 5 << 1;
    QTest::newRow("choice, digits") << QuestionType::Choice << AnswerType::Digit << 4 << 3;
    QTest::newRow("matching") << QuestionType::Matching << AnswerType::Alphabet << 6 << 4;
}

void TestReportPrinting::infoWindowPaintsEachGrid()
{
    QFETCH(QuestionType, type);
    QFETCH(AnswerType, answerType);
    QFETCH(int, variants);
    QFETCH(int, blocks);
    Question question(true);
    question.setQuestionType(type);
    question.setAnswerType(answerType);
    question.setDescriptionForm(DescriptionForm::Horizontal);
    question.setNumberOfVariants(quint8(variants));
    question.setNumberOfBlocks(quint8(blocks));

    // What the window shows is taken, and the window closed, before anything
    // is checked: a failed check must not leave it open.
    QImage painted;
    QString caption;
    // These start at values that fail the checks below, so a dialog that never shows, or one
    // without a surface in its panel, can't pass.
    bool ownSurface = false;
    SurfacePaintType paintType = SurfacePaintType::None;
    Question* shownQuestion = nullptr;
    bool organizerMode = false;
    bool fillsPanel = false;
    whenShown<QuestionTypeInfoDialog>([&](QuestionTypeInfoDialog& dialog) {
        caption = dialog.windowTitle();
        if (auto* surface = dialog.panelBottom->findChild<DrawingSurface*>()) {
            ownSurface = surface != mainSurface;
            paintType = surface->paintType();
            shownQuestion = surface->paintObject().as<Question>();
            organizerMode = surface->organizerMode();
            fillsPanel = surface->size() == dialog.panelBottom->size();
            // The picture has to be taken before accept() ends the dialog.
            painted = surface->grab().toImage();
        }
        dialog.accept();
    });
    QuestionTypeInfoDialog::showQuestionInfo(question);
    QCOMPARE(caption, messageText(msg::SelectedQuestionTypes));
    QVERIFY(ownSurface);
    QCOMPARE(paintType, SurfacePaintType::AnswerViewMode);
    // Compares addresses: the dialog must paint the caller's question itself and not a copy.
    QCOMPARE(shownQuestion, &question);
    QVERIFY(organizerMode);
    QVERIFY(fillsPanel);
    // The window shows the question's answer sheet as the answer-view mode
    // paints it on a surface of that size, and that sheet is not blank.
    DrawingSurface alone;
    // Set up with the same paint type, question, mode and size as the dialog's surface, so the two
    // pictures must be equal pixel for pixel.
    alone.setPaintType(SurfacePaintType::AnswerViewMode);
    alone.setPaintObject(&question);
    alone.setOrganizerMode(true);
    alone.resize(painted.size());
    QCOMPARE(painted, alone.grab().toImage());
    // Two empty pictures would also be equal, so the sheet is compared with a surface that was
    // given nothing to paint.
    DrawingSurface blank;
    blank.resize(painted.size());
    QVERIFY(painted != blank.grab().toImage());
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestReportPrinting)
#include "tst_reportprinting.moc"
