/*
 * Checks an exam's result sheet from its texts and measurements down to its pixels, printed pages
 * and exported pictures. Tests build a small project from strings of marks, and many compare what
 * a drawing surface produces with the same project's layout, measured separately through layoutOf.
 * Helpers turn layout positions into pixel rectangles and look for ink or colour inside them. The
 * language, pointer, pending press, clicked question and main-window callback are globals, so init
 * puts them back before each test function and data row.
 */
#include "DrawingSurface.h"
#include "Errors.h"
#include "ExamTree.h"
#include "ResultSheetLayout.h"
#include "ResultTranslate.h"
#include "TestFiles.h"

#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <cmath>
#include <optional>

namespace {

// Subjects as texts, one character per question: '+' answered right, '-'
// answered wrong, '.' unanswered, 'W' answered right under a name too wide
// for any row. Every key is "A" of five variants.
std::unique_ptr<ExamProject> makeProject(const QStringList& subjects)
{
    auto project = std::make_unique<ExamProject>(true);
    project->setName(QStringLiteral("Spring finals"));
    // The start time has no seconds and the end time has 30, so the values test sees both a
    // filled-in ":00" and a real seconds part.
    project->resultHeader = {QStringLiteral("City school"), QStringLiteral("Aysel Mammadova"),
                             QDateTime(QDate(2024, 3, 5), QTime(9, 15)),
                             QDateTime(QDate(2024, 3, 5), QTime(10, 45, 30))};
    int number = 0;
    for (const QString& answers : subjects) {
        // Subjects and questions are created through their parent, which owns them; the raw
        // pointers here last only as long as the project does.
        auto* subject = project->addNew<ExamContainer>();
        subject->setName(QStringLiteral("Topic %1").arg(++number));
        for (QChar mark : answers) {
            auto* question = subject->addNew<Question>();
            question->setQuestionType(QuestionType::Choice);
            question->setAnswerType(AnswerType::Alphabet);
            // An answer is one character per variant, padded with spaces to five. A wrong answer
            // therefore differs from the key in its first character, and an unanswered question is
            // five spaces.
            question->setAnswer(QStringLiteral("A    "));
            question->setExaminerAnswer(mark == u'-'   ? QStringLiteral("B    ")
                                        : mark == u'.' ? QStringLiteral("     ")
                                                       : QStringLiteral("A    "));
        }
    }
    // Numbering gives the questions the names that the sheet shows, such as "2" for the second
    // one, so it has to run after all questions exist.
    project->makeNumbering(true);
    project->makeAnswerable();
    // Wide names go in last, once numbering has named the questions. Sixty letters M are wider
    // than the widest sheet laid out here, so such a column can never share a row.
    for (qsizetype s = 0; s < subjects.size(); ++s)
        for (qsizetype q = 0; q < subjects[s].size(); ++q)
            if (subjects[s][q] == u'W')
                project->nodes.at(s)->asContainer()->nodes.at(q)->setName(QString(60, u'M'));
    return project;
}

// Finds a question by its zero-based subject and its zero-based place in that subject. Both must
// exist, and the project keeps ownership.
Question* question(ExamProject& project, int subject, int index)
{
    return project.nodes.at(subject)->asContainer()->nodes.at(index)->asQuestion();
}

// A drawing surface of a fixed size showing a project's result sheet.
std::unique_ptr<DrawingSurface> sheetSurface(ExamProject& project, int width = 632,
                                             int height = 585)
{
    // The surface is handed a plain pointer to the project. Tests declare the project first, so
    // that the surface is destroyed before it, or detach the surface by hand.
    auto form = std::make_unique<DrawingSurface>();
    form->setFixedSize(width, height);
    form->setPaintType(SurfacePaintType::ShowResult);
    form->setPaintObject(&project);
    return form;
}

// The layout of a project's sheet as a picture of the given width measures it.
ResultSheetLayout layoutOf(const ExamProject& project, double width)
{
    // A one-pixel picture is enough, because it only supplies the metrics that fonts are measured
    // with. It is declared before the two measures since they hold its address.
    const QImage device(1, 1, QImage::Format_RGB32);
    TextMeasure regular(resultFont(24, false), &device);
    TextMeasure bold(resultFont(24, true), &device);
    return ResultSheetLayout::build(ResultSheetContent::read(project), {0, width, 1}, regular,
                                    bold);
}

// Width of a text in the regular face of the sheet's font, from which the tests work out how wide
// a column should be.
double textWidth(const QString& text)
{
    return QFontMetricsF(resultFont(24, false)).horizontalAdvance(text);
}

// Line height comes from the bold face, not the regular one; the expected positions add 10 units
// to it for each line of text.
double lineHeight()
{
    return QFontMetricsF(resultFont(24, true)).height();
}

// A column's rectangle on a sheet painted from the top of its surface.
QRect columnRect(const ResultSheetLayout& layout, int subject, int row, int column)
{
    // Layout positions start at zero, while the painted sheet is moved 10 to the right and 40
    // down. The first column, at 36 in the layout, is thus painted at x = 46. A column is four
    // boxes of 36, hence 144 tall.
    const auto& r = layout.subjects.at(subject).rows.at(row);
    const auto& c = r.columns.at(column);
    return QRectF(10 + c.left, 40 + r.top, c.width, 144).toRect();
}

// The rows of ink (pixels darker than mid-grey) inside an area.
QPair<int, int> inkRows(const QImage& picture, const QRect& area)
{
    // Both ends stay at -1 when the area has no ink, so callers must check for that before using
    // them as rows.
    int first = -1;
    int last = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(picture.pixel(x, y)) < 128) {
                if (first < 0)
                    first = y;
                last = y;
                // One dark pixel is enough to count a row, so the rest of that row is skipped.
                break;
            }
    return {first, last};
}

// Height of the ink in a box, or 0 when it is empty. With ink in rows 5 to 14 the result is 10, as
// both end rows count.
int inkHeight(const QImage& picture, const QRect& box)
{
    // The box is drawn in by 2 pixels on each side so that lines along its edge are not taken for
    // text.
    const auto [first, last] = inkRows(picture, box.adjusted(2, 2, -2, -2));
    return first < 0 ? 0 : last - first + 1;
}

// Pixels of an area that are mostly blue, mostly red.
QPair<int, int> blueAndRed(const QImage& picture, const QRect& area)
{
    int blue = 0;
    int red = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            // The limits leave a gap between strong and weak channels, so black, white, grey and
            // pale edge pixels count as neither colour.
            const QColor c = picture.pixelColor(x, y);
            if (c.blue() > 150 && c.red() < 100 && c.green() < 100)
                ++blue;
            if (c.red() > 150 && c.green() < 100 && c.blue() < 100)
                ++red;
        }
    return {blue, red};
}

// Runs a program and returns what it printed. A failed start, a run of over a minute and a
// non-zero exit code all give an empty string, which looks the same as a successful run that
// printed nothing.
QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A page of a PDF as a picture at one pixel per point.
QImage pdfPage(const QString& path, int page, const QString& folder)
{
    const QString prefix = folder + QStringLiteral("/page");
    // At 72 dots per inch one pixel equals one point. The single-file option makes the tool write
    // exactly the prefix plus ".png", without a page number, which is the name read back below.
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"),
             QString::number(page), QStringLiteral("-l"), QString::number(page),
             QStringLiteral("-singlefile"), QStringLiteral("-png"), path, prefix});
    // If the tool fails there is no file and the picture is null, so its height of 0 fails the
    // caller's size check.
    return QImage(prefix + QStringLiteral(".png"));
}

} // namespace

// Slots ending in _data fill the table for the slot of the same name, which then runs once per row
// and reads its row with QFETCH.
class TestResultSheet : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void labels_data();
    void labels();
    void values();
    void layout_data();
    void layout();
    void measuredHeight_data();
    void measuredHeight();
    void resultColours();
    void updateAreaOnly();
    void hoverAndPress();
    void click_data();
    void click();
    void clickedQuestionForgotten_data();
    void clickedQuestionForgotten();
    void printedPages_data();
    void printedPages();
    void exportPicture_data();
    void exportPicture();
    void exportIgnoresPointer();
    void jpegQuality();
    void exportFailures_data();
    void exportFailures();
};

void TestResultSheet::init()
{
    resultLanguageIndex = 0;
    // A point far outside the sheet keeps columns from being drawn as hovered until a test moves
    // the pointer.
    resultPointer = QPointF(-100, -100);
    resultPressPending = false;
    clickedResultQuestion = nullptr;
    // The click test installs a callback that refers to one of its local variables, so it must not
    // survive into the next test.
    surfaceMainWindowCalls.showQuestion = nullptr;
}

// The expected texts are written out in full for each language. The caption keeps its raw "%s"
// marks, since the label is compared before anything is put into it.
void TestResultSheet::labels_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("exam");
    QTest::addColumn<QString>("numberOfSubjects");
    QTest::addColumn<QString>("secondSubject");
    QTest::addColumn<QString>("questionCaption");

    QTest::newRow("English") << 0 << "Exam"
                             << "Number of subjects"
                             << "Subject 2"
                             << "Subject \"%s\", Question %s";
    QTest::newRow("Azerbaijani") << 1 << "İmtahan"
                                 << "Fənn sayı"
                                 << "Fənn 2"
                                 << "Fənn \"%s\", Sual %s";
    QTest::newRow("Russian") << 2 << "Экзамен"
                             << "Количество предметов"
                             << "Предмет 2"
                             << "Предмет \"%s\", Вопрос %s";
    QTest::newRow("Turkish") << 3 << "Sınav"
                             << "Ders sayısı"
                             << "Ders 2"
                             << "Ders \"%s\", Soru %s";
    // Only four languages exist, 0 to 3, so index 7 checks that an unknown language falls back to
    // English instead of reading past the table.
    QTest::newRow("out of range reads English") << 7 << "Exam"
                                                << "Number of subjects"
                                                << "Subject 2"
                                                << "Subject \"%s\", Question %s";
}

void TestResultSheet::labels()
{
    QFETCH(int, language);
    QFETCH(QString, exam);
    QFETCH(QString, numberOfSubjects);
    QFETCH(QString, secondSubject);
    QFETCH(QString, questionCaption);

    // The language must be set before the content is read, because the labels are looked up at
    // that moment.
    resultLanguageIndex = language;
    const auto project = makeProject({QStringLiteral("+"), QStringLiteral("-")});
    const ResultSheetContent content = ResultSheetContent::read(*project);
    QCOMPARE(content.header[0].label, exam);
    QCOMPARE(content.header[2].label, numberOfSubjects);
    QCOMPARE(content.subjects.at(1).lines[0].label, secondSubject);
    QCOMPARE(resultLabel(rl::SubjectQuestionCaption), questionCaption);
    QVERIFY(!resultLabel(rl::QuestionFollowUp).isEmpty());
    // The row count is one past the last valid label, and asking for it must give an empty text.
    QVERIFY(resultLabel(ResultLabelRowCount).isEmpty());
}

void TestResultSheet::values()
{
    const auto project = makeProject({QStringLiteral("+-"), QStringLiteral("+.+")});
    // A denominator of 3 makes this right answer worth a third of a point. The second subject then
    // scores 1 + 0.33 = 1.33 and the whole exam 2.33. It is set before the read, which takes the
    // values as they are then.
    question(*project, 1, 2)->setDenominator(3);
    const ResultSheetContent content = ResultSheetContent::read(*project);

    // After the name, school, counts of subjects and questions, examinee and times come the right,
    // wrong and unanswered totals and the score: of 5 questions, 3 are right, 1 is wrong and 1 is
    // blank.
    const QStringList header = {QStringLiteral("Spring finals"),
                                QStringLiteral("City school"),
                                QStringLiteral("2"),
                                QStringLiteral("5"),
                                QStringLiteral("Aysel Mammadova"),
                                QStringLiteral("2024-03-05 09:15:00"),
                                QStringLiteral("2024-03-05 10:45:30"),
                                QStringLiteral("3"),
                                QStringLiteral("1"),
                                QStringLiteral("1"),
                                QStringLiteral("2.33")};
    for (int i = 0; i < ResultHeaderLineCount; ++i)
        QCOMPARE(content.header[i].value, header[i]);

    const QStringList second = {QStringLiteral("Topic 2"), QStringLiteral("3"),
                                QStringLiteral("2"),       QStringLiteral("0"),
                                QStringLiteral("1"),       QStringLiteral("1.33")};
    for (int i = 0; i < ResultSubjectLineCount; ++i)
        QCOMPARE(content.subjects.at(1).lines[i].value, second[i]);

    const ResultColumnContent& wrong = content.subjects.at(0).columns.at(1);
    // The column keeps a pointer to its question, which is how a click on it can later be traced
    // back to the exam.
    QCOMPARE(wrong.document, question(*project, 0, 1));
    // From top to bottom a column holds the question's name, the key, the given answer and the
    // mark. Padding spaces are gone from both answers.
    QCOMPARE(wrong.texts, (std::array<QString, 4>{QStringLiteral("2"), QStringLiteral("A"),
                                                  QStringLiteral("B"), QStringLiteral("-")}));
    // An unanswered question has a single space as its mark, not an empty text and not a minus.
    QCOMPARE(content.subjects.at(1).columns.at(1).texts[3], QStringLiteral(" "));
}

void TestResultSheet::layout_data()
{
    // Questions 1 to 9 make columns of one width: half again the width of "A".
    const double column = 1.5 * textWidth(QStringLiteral("A"));
    // Room for exactly three columns: a margin of 10 at each side, the legend column of 36 and the
    // columns themselves.
    const double threeFit = 10 + 36 + 3 * column + 10;

    QTest::addColumn<QStringList>("subjects");
    QTest::addColumn<double>("width");
    QTest::addColumn<QList<QList<int>>>("rows"); // columns in each row, per subject

    QTest::newRow("no subjects") << QStringList() << 632.0 << QList<QList<int>>{};
    // A subject without questions still takes one row, which has no columns in it.
    QTest::newRow("empty subject") << QStringList{QString()} << 632.0 << QList<QList<int>>{{0}};
    QTest::newRow("all on one row")
        << QStringList{QStringLiteral("+-.+-")} << 632.0 << QList<QList<int>>{{5}};
    // A column that ends exactly at the margin still fits, so five questions split into 3 and 2.
    // The next case takes away 0.01, only two fit, and the split becomes 2, 2 and 1.
    QTest::newRow("three fit exactly")
        << QStringList{QStringLiteral("+++++")} << threeFit << QList<QList<int>>{{3, 2}};
    QTest::newRow("a little less room")
        << QStringList{QStringLiteral("+++++")} << threeFit - 0.01 << QList<QList<int>>{{2, 2, 1}};
    // The row is closed before a column that does not fit, even when it is still empty. A lone
    // wide column therefore leaves an empty first row and stands in the second.
    QTest::newRow("too wide alone")
        << QStringList{QStringLiteral("W")} << 632.0 << QList<QList<int>>{{0, 1}};
    QTest::newRow("too wide among others")
        << QStringList{QStringLiteral("+W+"), QStringLiteral("+")} << 632.0
        << QList<QList<int>>{{1, 1, 1}, {1}};
}

void TestResultSheet::layout()
{
    QFETCH(QStringList, subjects);
    QFETCH(double, width);
    QFETCH(QList<QList<int>>, rows);

    const auto project = makeProject(subjects);
    const ResultSheetLayout layout = layoutOf(*project, width);
    const double line = lineHeight() + 10;

    QCOMPARE(layout.subjects.size(), rows.size());
    // Eleven heading lines and the space around the thick rule come before the first subject. From
    // here y follows the sheet downwards and is checked at each row and rule.
    double y = 11 * line + 34;
    for (qsizetype s = 0; s < rows.size(); ++s) {
        const auto& subject = layout.subjects[s];
        // Six lines of text stand above a subject's first row of columns.
        y += 6 * line;
        QCOMPARE(subject.rows.size(), rows[s].size());
        for (qsizetype r = 0; r < rows[s].size(); ++r) {
            QCOMPARE(subject.rows[r].top, y);
            QCOMPARE(subject.rows[r].columns.size(), rows[s][r]);
            // Each row starts after the legend column; columns follow without gaps.
            double x = 36;
            for (const auto& column : subject.rows[r].columns) {
                QCOMPARE(column.left, x);
                x += column.width;
            }
            // A row takes its 144 units of boxes plus a gap of 10.
            y += 154;
        }
        // The thin rule lies right after the last row's gap, and the next subject begins 34 below
        // it. With the final subject that same step gives the height of the whole sheet.
        QCOMPARE(subject.ruleY, y);
        y += 34;
    }
    QCOMPARE(layout.height, y);
}

void TestResultSheet::measuredHeight_data()
{
    QTest::addColumn<QStringList>("subjects");
    QTest::addColumn<double>("top");

    QTest::newRow("no subjects") << QStringList() << 0.0;
    // The top of the rectangle is part of the measured height: starting 25 lower gives a result 25
    // units larger.
    QTest::newRow("no subjects, lower rectangle") << QStringList() << 25.0;
    QTest::newRow("two subjects") << QStringList{QStringLiteral("+-"), QString()} << 0.0;
}

void TestResultSheet::measuredHeight()
{
    QFETCH(QStringList, subjects);
    QFETCH(double, top);

    // Run once more on a screen scaled by 1.5 (see CMakeLists.txt).
    const double screenScale =
        qEnvironmentVariableIsSet("TESSARIN_EXPECTED_SCREEN_SCALE")
            ? qEnvironmentVariable("TESSARIN_EXPECTED_SCREEN_SCALE").toDouble()
            : 1.0;
    QCOMPARE(DrawingSurface::screenScale(), float(screenScale));

    const auto project = makeProject(subjects);
    const auto host = sheetSurface(*project);
    // At this width each subject needs one row, even the one without questions, so the number of
    // subjects also serves as the number of rows.
    const double line = lineHeight() + 10;
    // Eleven heading lines and the thick rule, each subject's six lines, its
    // rows of columns and its thin rule, all below a top margin of 10.
    const double laidOut = top + 10 + 11 * line + 34 + subjects.size() * (6 * line + 34) +
                           154 * layoutOf(*project, 632).subjects.size();
    const QImage device(1, 1, QImage::Format_RGB32);
    // The screen scale enters the height twice: at 1.5 the laid-out height is multiplied by 2.25.
    // The rectangle's own height of 0 plays no part.
    QCOMPARE(host->getResultHeight(device, QRectF(0, top, 632, 0)),
             float(laidOut * screenScale * screenScale));
    // Without a usable device nothing can be measured, and the answer is 0.
    QCOMPARE(host->getResultHeight(QImage(), QRectF(0, top, 632, 0)), 0.0f);
}

void TestResultSheet::resultColours()
{
    const auto project = makeProject({QStringLiteral("+-.")});
    const auto host = sheetSurface(*project);
    QImage picture(632, 1000, QImage::Format_RGB32);
    {
        // The painter lives in its own block so that it has finished before the picture's pixels
        // are read.
        QPainter canvas(&picture);
        host->paintResultOnTheCanvas(canvas, QRectF(picture.rect()));
    }
    const ResultSheetLayout layout = layoutOf(*project, 632);

    const QRect right = columnRect(layout, 0, 0, 0);
    const QRect wrong = columnRect(layout, 0, 0, 1);
    const QRect blank = columnRect(layout, 0, 0, 2);
    // The mark is the lowest of the four boxes, so it begins 3 * 36 = 108 below the column's top.
    // Taking 108 off the bottom instead leaves the name box.
    const auto markBox = [](const QRect& column) { return column.adjusted(0, 108, 0, 0); };

    const auto [rightBlue, rightRed] = blueAndRed(picture, right);
    QVERIFY(rightBlue > 0);
    // Colour belongs to the whole column, so a right answer must show no red anywhere and a wrong
    // one no blue.
    QCOMPARE(rightRed, 0);
    QVERIFY(blueAndRed(picture, markBox(right)).first > 0); // the "+" itself
    const auto [wrongBlue, wrongRed] = blueAndRed(picture, wrong);
    QCOMPARE(wrongBlue, 0);
    QVERIFY(wrongRed > 0);
    QVERIFY(blueAndRed(picture, markBox(wrong)).second > 0); // the "-" itself
    // An unanswered column has neither colour. The two ink checks after this show that it is still
    // drawn, with a black name and an empty mark.
    QCOMPARE(blueAndRed(picture, blank), qMakePair(0, 0));
    QCOMPARE(inkHeight(picture, markBox(blank)), 0);                // a blank mark
    QVERIFY(inkHeight(picture, blank.adjusted(0, 0, 0, -108)) > 0); // its name, in black
    // The legend column, its first picture left of the first column.
    QVERIFY(inkHeight(picture, QRect(right.left() - 36, right.top(), 36, 36)) > 0);
}

// Repaints small areas alone and expects the same pixels as in a full repaint, so that clipping to
// an update area cannot cut or shift what crosses its edge.
void TestResultSheet::updateAreaOnly()
{
    const auto project = makeProject({QStringLiteral("+-.+"), QStringLiteral("--")});
    const auto host = sheetSurface(*project, 632, 1200);
    QImage whole(host->size(), QImage::Format_RGB32);
    host->render(&whole);
    // Areas across a heading value, a rule, a legend column and a column edge.
    const ResultSheetLayout layout = layoutOf(*project, 632);
    const QRect column = columnRect(layout, 0, 0, 1);
    const int valueLeft = int(10 + layout.labelWidth + layout.colonWidth + 20);
    for (const QRect area :
         {QRect(valueLeft, 45, 40, 20), QRect(0, 40 + int(layout.headerRuleY) - 3, 632, 6),
          QRect(5, column.top() + 20, 40, 40),
          QRect(column.right() - 3, column.top() + 30, 8, 60)}) {
        QImage part(whole.size(), QImage::Format_RGB32);
        // Magenta stands out from the sheet's own colours, so a pixel left unpainted inside the
        // area fails the comparison.
        part.fill(Qt::magenta);
        // The area is drawn at its own top left corner, which puts it at the same coordinates in
        // both pictures.
        host->render(&part, area.topLeft(), QRegion(area));
        QCOMPARE(part.copy(area), whole.copy(area));
    }
}

void TestResultSheet::hoverAndPress()
{
    const auto project = makeProject({QStringLiteral("+-+")});
    const auto host = sheetSurface(*project, 632, 1000);
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    const QRect column = columnRect(layoutOf(*project, 632), 0, 0, 1);
    // Only the name box is compared, as its ink is a direct measure of how large the column's text
    // is drawn.
    const QRect nameBox = column.adjusted(0, 0, 0, -108);
    const QRect neighbourBox = columnRect(layoutOf(*project, 632), 0, 0, 2).adjusted(0, 0, 0, -108);

    // Taken before the pointer is moved, as the normal size that the hovered and pressed sizes are
    // held against. The order of the three pictures matters, because each event changes the state
    // the next one is painted from.
    const QImage before = host->grab().toImage();
    const int normal = inkHeight(before, nameBox);
    QTest::mouseMove(host.get(), column.center());
    const QImage hovered = host->grab().toImage();
    QTest::mousePress(host.get(), Qt::LeftButton, {}, column.center());
    const QImage pressed = host->grab().toImage();

    QVERIFY(normal > 0);
    QVERIFY2(inkHeight(hovered, nameBox) > normal, "a hovered column is drawn larger");
    QVERIFY2(inkHeight(pressed, nameBox) < normal, "a pressed column is drawn smaller");
    // Hovering must change only the column under the pointer; the one beside it keeps its size.
    QCOMPARE(inkHeight(hovered, neighbourBox), inkHeight(before, neighbourBox));
    // The press alone already records the question, before the button is released.
    QCOMPARE(clickedResultQuestion, question(*project, 0, 1));
    QTest::mouseRelease(host.get(), Qt::LeftButton, {}, column.center());
}

void TestResultSheet::click_data()
{
    QTest::addColumn<int>("subject");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("expected"); // question index in its subject, -1 none

    QTest::newRow("first column") << 0 << 0 << 0 << 0;
    // With seven columns to a row, the first column of the second row is question 7 * 1 + 0 = 7,
    // counted from zero.
    QTest::newRow("second subject, second row") << 1 << 1 << 0 << 7;
    QTest::newRow("legend column") << 0 << 0 << -1 << -1;
}

void TestResultSheet::click()
{
    QFETCH(int, subject);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, expected);

    const auto project = makeProject({QStringLiteral("+-"), QStringLiteral("+-.+-.+-.")});
    // Seven columns to a row.
    const double width = 10 + 36 + 7 * 1.5 * textWidth(QStringLiteral("A")) + 10;
    const auto host = sheetSurface(*project, int(std::floor(width)), 1500);
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    const ResultSheetLayout layout = layoutOf(*project, host->width());
    // The legend column has no index in the layout, so -1 stands for it here. The point lies 30
    // left of the first column's middle, which falls within the 36 units of the legend.
    const QPoint point = column < 0 ? columnRect(layout, subject, row, 0).center() - QPoint(30, 0)
                                    : columnRect(layout, subject, row, column).center();

    QList<Question*> shown;
    // Collects each question the surface asks to show, so a click reported twice fails as well as
    // one not reported.
    surfaceMainWindowCalls.showQuestion = [&](Question* document) { shown.append(document); };
    // Released before any event is processed: the press has been applied.
    QTest::mousePress(host.get(), Qt::LeftButton, {}, point);
    QTest::mouseRelease(host.get(), Qt::LeftButton, {}, point);
    if (expected < 0)
        QCOMPARE(shown, QList<Question*>{});
    else
        QCOMPARE(shown, QList<Question*>{question(*project, subject, expected)});
}

void TestResultSheet::clickedQuestionForgotten_data()
{
    QTest::addColumn<bool>("free");
    QTest::newRow("project freed") << true;
    QTest::newRow("project cleared") << false;
}

// The clicked question is remembered as a plain pointer, so it has to be dropped when its project
// is freed or cleared, or it would point to a question that no longer exists.
void TestResultSheet::clickedQuestionForgotten()
{
    QFETCH(bool, free);

    auto project = makeProject({QStringLiteral("+-")});
    const auto other = makeProject({QStringLiteral("+")});
    const auto host = sheetSurface(*project, 632, 1000);
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    const QPoint point = columnRect(layoutOf(*project, 632), 0, 0, 1).center();
    QTest::mousePress(host.get(), Qt::LeftButton, {}, point);
    QTest::mouseRelease(host.get(), Qt::LeftButton, {}, point);
    // The question stays remembered after the button is released, which is what makes the rest of
    // the test meaningful.
    QCOMPARE(clickedResultQuestion, question(*project, 0, 1));

    other->clear(true); // another project going away changes nothing
    QCOMPARE(clickedResultQuestion, question(*project, 0, 1));
    // The surface lets go of the project first, so that it cannot paint from one that is being
    // taken apart.
    host->setPaintObject(nullptr);
    if (free)
        project.reset();
    else
        project->clear(true);
    QCOMPARE(clickedResultQuestion, nullptr);
}

void TestResultSheet::printedPages_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("sheets");
    QTest::addColumn<int>("pages");

    // One column to a row. The first page holds the heading, the subject's
    // lines and two rows; every further page six rows from 40 units down.
    QTest::newRow("one page") << 2 << 1 << 1;
    QTest::newRow("a row over") << 3 << 1 << 2;
    // Two rows on the first page and six on the second make 8; the ninth opens a third page. Six
    // rows from 40 down end at 40 + 6 * 154 = 964, and a seventh would run past the page height of
    // 1040.
    QTest::newRow("second page full") << 8 << 1 << 2;
    QTest::newRow("third page") << 9 << 1 << 3;
    // Each sheet of three rows takes two pages, and the second sheet starts on a new one, which
    // makes four.
    QTest::newRow("two sheets in one job") << 3 << 2 << 4;
}

void TestResultSheet::printedPages()
{
    QFETCH(int, rows);
    QFETCH(int, sheets);
    QFETCH(int, pages);

    const auto project = makeProject({QString(rows, u'+')});
    // Wide enough for one column with 5 units to spare, and too narrow for two, so the number of
    // questions equals the number of rows.
    const int pageWidth = int(std::ceil(10 + 36 + 1.5 * textWidth(QStringLiteral("A")) + 10 + 5));
    const int pageHeight = 1040;
    const auto host = sheetSurface(*project, pageWidth); // as wide as the page: a draw scale of 1

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("sheet.pdf"));
    {
        QPdfWriter printer(path);
        // At 72 dots per inch one device unit is one point, so the page rectangle has the same
        // numbers as the page size set below.
        printer.setResolution(72);
        printer.setPageSize(QPageSize(QSizeF(pageWidth, pageHeight), QPageSize::Point));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        const QRectF page(0, 0, printer.width(), printer.height());
        QCOMPARE(page, QRectF(0, 0, pageWidth, pageHeight));
        if (sheets == 1) {
            // A single sheet is given the printer itself, with no painter open on it here. For
            // several sheets one painter is shared, so that they end up in the same document.
            host->paintResultOnThePrinter(printer, page);
        } else {
            QPainter canvas(&printer);
            for (int i = 0; i < sheets; ++i) {
                // A new page is asked for only between sheets; doing it before the first would
                // leave a blank page at the front.
                if (i > 0)
                    printer.newPage();
                host->paintResultOnThePrinterAll(canvas, page);
            }
        }
    }
    QCOMPARE(host->drawScaleCoefX(), 1.0f);
    QCOMPARE(host->drawScaleCoefY(), 1.0f);
    // The page count is read after the block above has ended, because the document is complete
    // only once the painter and the printer are gone.
    QCOMPARE(pdfPageCount(path), pages);

    // A continued page starts with a row of columns 40 units below its top.
    if (pages > 1) {
        const QImage second = pdfPage(path, 2, folder.path());
        QCOMPARE(second.height(), pageHeight);
        const int firstInk = inkRows(second, second.rect()).first;
        // One pixel either way is allowed for how the drawing tool places the edge of a line.
        QVERIFY2(std::abs(firstInk - 40) <= 1, qPrintable(QString::number(firstInk)));
    }
}

void TestResultSheet::exportPicture_data()
{
    QTest::addColumn<QStringList>("subjects");
    QTest::addColumn<bool>("png");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("expectedWidth");

    QTest::newRow("png") << QStringList{QStringLiteral("+-.")} << true << 632.0 << 632;
    // Halves go to the even neighbour: 800.5 becomes 800, while 801.5 in the last case becomes
    // 802. Plain rounding up would give 801 in this case.
    QTest::newRow("png, half rounds to even") << QStringList() << true << 800.5 << 800;
    QTest::newRow("jpg") << QStringList{QStringLiteral("+-"), QString()} << false << 1024.0 << 1024;
    QTest::newRow("jpg, half rounds to even") << QStringList() << false << 801.5 << 802;
}

void TestResultSheet::exportPicture()
{
    QFETCH(QStringList, subjects);
    QFETCH(bool, png);
    QFETCH(double, width);
    QFETCH(int, expectedWidth);

    const auto project = makeProject(subjects);
    const auto host = sheetSurface(*project);
    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("examinee 7"));
    // The name is passed without an ending; the export adds ".png" or ".jpg" to it according to
    // the chosen format.
    host->exportResultImage(name, width, png, 90);

    const QString path = name + (png ? QStringLiteral(".png") : QStringLiteral(".jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray magic = file.read(4);
    // The first bytes identify the real format, so a picture saved under the wrong ending is
    // caught here.
    QCOMPARE(magic.left(png ? 4 : 2), png ? QByteArray("\x89PNG") : QByteArray("\xFF\xD8"));
    file.close();
    QImageReader reader(path);
    QCOMPARE(reader.format(), png ? QByteArray("png") : QByteArray("jpeg"));
    const QImage picture = reader.read();

    // The expected height is the layout's height plus a margin of 10, rounded in the same way as
    // the width. The layout itself is measured with the unrounded width.
    const int height = int(std::nearbyint(10 + layoutOf(*project, width).height));
    QCOMPARE(picture.size(), QSize(expectedWidth, height));
    // Measured from 10 units down but painted from 40: the last rule lies 4
    // pixels above the bottom edge.
    const int ruleRow = height - 4;
    // The rule may fall on either of two neighbouring rows, because the picture's height has been
    // rounded. The lowest row must be light, which shows that the rule is not cut off at the edge.
    QVERIFY(qGray(picture.pixel(picture.width() / 2, ruleRow)) < 128 ||
            qGray(picture.pixel(picture.width() / 2, ruleRow - 1)) < 128);
    QVERIFY(qGray(picture.pixel(picture.width() / 2, height - 1)) > 200);
}

void TestResultSheet::exportIgnoresPointer()
{
    const auto project = makeProject({QStringLiteral("+-+")});
    const auto host = sheetSurface(*project);
    QTemporaryDir folder;
    host->exportResultImage(folder.filePath(QStringLiteral("away")), 632, true, 0);

    // The pointer is put over the second column with a press waiting, which on screen would
    // enlarge or shrink the column and record a click. The export must match the earlier picture
    // exactly and leave the clicked question unset.
    resultPointer = columnRect(layoutOf(*project, 632), 0, 0, 1).center();
    resultPressPending = true;
    host->exportResultImage(folder.filePath(QStringLiteral("over")), 632, true, 0);

    QCOMPARE(QImage(folder.filePath(QStringLiteral("over.png"))),
             QImage(folder.filePath(QStringLiteral("away.png"))));
    QCOMPARE(clickedResultQuestion, nullptr);
}

void TestResultSheet::jpegQuality()
{
    const auto project = makeProject({QStringLiteral("+-.+-.+-"), QStringLiteral("+-")});
    const auto host = sheetSurface(*project);
    QTemporaryDir folder;
    host->exportResultImage(folder.filePath(QStringLiteral("low")), 632, false, 10);
    host->exportResultImage(folder.filePath(QStringLiteral("high")), 632, false, 95);
    const QFileInfo low(folder.filePath(QStringLiteral("low.jpg")));
    const QFileInfo high(folder.filePath(QStringLiteral("high.jpg")));
    QVERIFY(low.size() > 0);
    // Comparing sizes shows that the quality value reaches the encoder: 10 has to give less than
    // half the bytes of 95. The picture's dimensions must not depend on it.
    QVERIFY2(low.size() * 2 < high.size(),
             qPrintable(QStringLiteral("%1 vs %2").arg(low.size()).arg(high.size())));
    QCOMPARE(QImage(low.filePath()).size(), QImage(high.filePath()).size());
}

void TestResultSheet::exportFailures_data()
{
    QTest::addColumn<bool>("png");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("width");
    QTest::addColumn<QString>("message"); // how it starts; %1 stands for the file
    // Files may grow only to this size during the export (0: no limit). A
    // narrow sheet's picture fits in the file's write buffer (16 KiB), so
    // its write fails only when the file is closed.
    QTest::addColumn<int>("fileSizeLimit");

    // The parent of the target is an ordinary file here, so the picture's file cannot be created
    // inside it. The missing folder below fails for a similar reason.
    QTest::newRow("png under a file") << true << "plain.txt/sheet" << 632.0 << "Cannot" << 0;
    QTest::newRow("jpg under a file") << false << "plain.txt/sheet" << 632.0 << "Cannot" << 0;
    QTest::newRow("png in a missing folder") << true << "missing/sheet" << 632.0 << "Cannot" << 0;
    // The two formats report a sheet of no width differently: jpg fails with its own message, png
    // with the general one.
    QTest::newRow("jpg of no width")
        << false << "sheet" << 0.0 << "Error saving Bitmap to jpg" << 0;
    QTest::newRow("png of no width") << true << "sheet" << 0.0 << "Cannot" << 0;
    // The file's name stays open as %1 because the temporary folder is only known once the test
    // runs.
    const QString fullDisk = QStringLiteral("Cannot write file \"%1\". The disk is full (");
    QTest::newRow("png on a full disk") << true << "sheet" << 100.0 << fullDisk << 64;
    QTest::newRow("jpg on a full disk") << false << "sheet" << 100.0 << fullDisk << 64;
}

void TestResultSheet::exportFailures()
{
    QFETCH(bool, png);
    QFETCH(QString, name);
    QFETCH(double, width);
    QFETCH(QString, message);
    QFETCH(int, fileSizeLimit);

    const auto project = makeProject({QStringLiteral("+-")});
    const auto host = sheetSurface(*project);
    QTemporaryDir folder;
    // This file serves as the false folder for some cases, and as the only entry that may be left
    // at the end for all of them.
    QFile plain(folder.filePath(QStringLiteral("plain.txt")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();

    const QString path = folder.filePath(name);
    try {
        // The limit is held inside the try block, so when the export throws it is gone before the
        // handler runs and the checks there work without it.
        std::optional<FileSizeLimit> limit;
        if (fileSizeLimit > 0)
            limit.emplace(rlim_t(fileSizeLimit));
        host->exportResultImage(path, width, png, 80);
        limit.reset();
        // Reached only if the export returned normally, which is a failure in every case of the
        // table.
        QFAIL("no exception");
    } catch (const Exception& error) {
        const QString file = QDir::toNativeSeparators(path + (png ? ".png" : ".jpg"));
        // Only the beginning is compared, so the rest of the message may vary. Messages without %1
        // pass through the replacement unchanged.
        QVERIFY2(error.message().startsWith(QString(message).replace("%1", file)),
                 qPrintable(error.message()));
    }
    // A failed export must not leave a partly written picture behind, so the folder holds just the
    // file made above.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("plain.txt")});
}

// Starts a widget application before running the tests, as both the surfaces and the font
// measurements need one. The generated code is included after it because the class is declared in
// a source file.
QTEST_MAIN(TestResultSheet)
#include "tst_resultsheet.moc"
