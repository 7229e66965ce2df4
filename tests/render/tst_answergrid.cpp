/*
 * Checks the answer grid that a DrawingSurface paints for a question and lets the user edit by
 * mouse: its layout, its characters, its key edits and how they are stored. A paint writes the
 * cell rectangles to the global answerHitRects, and the clicks here are aimed at those, so a grid
 * has to be painted before it is clicked. In edit mode a press changes the question's key; the
 * project is then marked as changed or, in question base mode, the parent's record goes to the
 * store. The hit rectangles, the hovered and pressed cells and the current project and base are
 * globals, which init and cleanup reset around the tests.
 */
#include "AnswerGridMode.h"
#include "ClusterStore.h"
#include "DrawingSurface.h"
#include "Errors.h"
#include "ExamTree.h"
#include "Prompts.h"
#include "RectText.h"

#include <QPainter>
#include <QtTest>

namespace {

// Cell rectangles come from products such as pitch * 0.9 that binary floating point cannot hold
// exactly, so they are compared to a thousandth of a unit.
constexpr double Tolerance = 1e-3;

// A question of the project: Blocks blocks of Variants variants.
Question* addQuestion(ExamProject& project, QuestionType type, AnswerType answerType,
                      DescriptionForm form, int variants, int blocks)
{
    // The question gets a container of its own as its parent. In question base mode it is this
    // parent's record that is written, under the parent's cluster index.
    auto* subject = project.addNew<ExamContainer>();
    auto* question = subject->addNew<Question>();
    question->setQuestionType(type);
    question->setAnswerType(answerType);
    question->setDescriptionForm(form);
    question->setNumberOfVariants(quint8(variants));
    question->setNumberOfBlocks(quint8(blocks));
    return question;
}

// The records a question base is given; refuses them when told to.
class RecordingStore : public ClusterStore
{
public:
    // Throws before anything is appended, so writes holds the accepted records only and its first
    // entry is the first write that went through.
    void writeStream(const QByteArray& stream, quint32 clusterIndex) override
    {
        if (refuse)
            throw FileError(QStringLiteral("The base refused the record"));
        writes.append({clusterIndex, stream});
    }
    QByteArray readStream(quint32) override { return {}; }
    void freeChainInMemory(quint32) override {}
    void clearGarbageTail() override {}
    quint32 freeClusterIndex() override { return 0; }
    qsizetype firstRecordWithoutOwnChain(const std::vector<quint32>&) const override { return -1; }

    bool refuse = false;
    QList<std::pair<quint32, QByteArray>> writes;
};

// The answer key of the first question a folder's structure record holds.
QString keyInRecord(const QByteArray& record)
{
    // Reads the record back into a fresh container, so the key comes from the written bytes and
    // not from the question in memory. The record must hold at least one node, and the first must
    // be a question.
    ExamContainer folder(false);
    folder.structureReadFromStream(record);
    return folder.nodes.at(0)->asQuestion()->answer();
}

// Compares position and size, each within Tolerance, since the values are computed and need not
// match to the last bit.
bool sameRect(const QRectF& a, const QRectF& b)
{
    return qAbs(a.left() - b.left()) < Tolerance && qAbs(a.top() - b.top()) < Tolerance &&
           qAbs(a.width() - b.width()) < Tolerance && qAbs(a.height() - b.height()) < Tolerance;
}

// Paints without a window or events. The red ground is a colour the grid does not use, so a pixel
// that is still red was not painted.
QImage paintedGrid(DrawingSurface& form, QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    form.paintOn(painter, QRectF(QPointF(0, 0), size));
    return image;
}

} // namespace

// Qt Test runs the private slots in order of declaration and feeds the rows of a _data slot to the
// slot of the same name. It calls init and cleanup around each row, so a row starts with a new
// question and with nothing hovered or pressed.
class TestAnswerGrid : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void geometry_data();
    void geometry();
    void paintStoresTheCells();
    void cellCharacters_data();
    void cellCharacters();
    void clicksEditTheKey_data();
    void clicksEditTheKey();
    void pressedCellIsShrunkUntilTheRelease();
    void viewModeIgnoresTheMouse();
    void paintWithoutPressChangesNothing();
    void emptyKeyPaintsNothing();
    void questionBaseWritesTheParentOncePerEdit();
    void refusedWriteKeepsTheKey();

private:
    // Shows the grid of m_question on a 1000 × 500 surface.
    void showGrid(SurfacePaintType mode);
    // Cells are numbered from 1, block after block, with the label first in each block.
    void click(int cell, Qt::MouseButton button = Qt::LeftButton);

    std::unique_ptr<ExamProject> m_project;
    // Owned by m_project through its container; it dangles once the project is reset.
    Question* m_question = nullptr;
    std::unique_ptr<DrawingSurface> m_form;
};

// Builds a project with one choice question of 4 variants in 2 blocks, which makes a key of 8
// characters and a grid of 10 cells. The changed flag is cleared before the question is added, so
// the tests that later expect it to be false also require that building the question leaves it
// alone.
void TestAnswerGrid::init()
{
    m_project = std::make_unique<ExamProject>(true);
    m_project->changed = false;
    currentProject = m_project.get();
    m_question = addQuestion(*m_project, QuestionType::Choice, AnswerType::Alphabet,
                             DescriptionForm::Horizontal, 4, 2);
    answerHitRects.clear();
    answerHover = 0;
    answerPressed = 0;
}

// The surface goes first because it still refers to the question, and the globals are cleared
// before the project they may point into is freed. currentQuestionBase can hold the address of a
// local of the test that has just ended.
void TestAnswerGrid::cleanup()
{
    m_form.reset();
    currentQuestionBase = nullptr;
    currentProject = nullptr;
    m_project.reset();
}

// The repaint at the end runs the paint at once instead of queueing it, so answerHitRects is
// filled when this returns and click can use it.
void TestAnswerGrid::showGrid(SurfacePaintType mode)
{
    m_form = std::make_unique<DrawingSurface>();
    m_form->resize(1000, 500);
    m_form->setPaintType(mode);
    m_form->setPaintObject(m_question);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_form->repaint();
}

// Takes a cell number from 1 and looks it up in the list, which counts from 0: cell 8 is entry 7.
// The repaint after the release puts the cell back to full size in answerHitRects, so a second
// click on the same cell starts from the same state as the first.
void TestAnswerGrid::click(int cell, Qt::MouseButton button)
{
    const QPoint centre = answerHitRects.at(cell - 1).center().toPoint();
    QTest::mousePress(m_form.get(), button, Qt::NoModifier, centre);
    QTest::mouseRelease(m_form.get(), button, Qt::NoModifier, centre);
    m_form->repaint();
}

// The grid spans its cells plus one gap and is centred. Horizontal: the pitch is 180 and the gap
// 18, so the width is 5 × 180 + 18 = 918, the left edge (1000 - 918) / 2 = 41 and the first cell
// starts one gap further in, at 59. Vertical: the pitch is 90 and the gap 9, so the width is 2 ×
// 90 + 9 = 189, the left edge 405.5 and the first cell at 414.5.
void TestAnswerGrid::geometry_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<double>("pitch");
    QTest::addColumn<QRectF>("grid");
    QTest::addColumn<QRectF>("firstLabel");
    QTest::addColumn<QRectF>("firstVariant");
    QTest::addColumn<QRectF>("secondLabel");
    // 4 variants and 2 blocks on 1000 × 500: 5 × 2 cells, 900 × 450 of room.
    // Horizontal: 5 cells across limit the pitch to 900 / 5.
    QTest::newRow("horizontal") << false << 180.0 << QRectF(41, 61, 918, 378)
                                << QRectF(59, 79, 162, 162) << QRectF(239, 79, 162, 162)
                                << QRectF(59, 259, 162, 162);
    // Vertical: 5 cells down limit it to 450 / 5.
    QTest::newRow("vertical") << true << 90.0 << QRectF(405.5, 20.5, 189, 459)
                              << QRectF(414.5, 29.5, 81, 81) << QRectF(414.5, 119.5, 81, 81)
                              << QRectF(504.5, 29.5, 81, 81);
}

void TestAnswerGrid::geometry()
{
    QFETCH(bool, vertical);
    QFETCH(double, pitch);
    QFETCH(QRectF, grid);
    QFETCH(QRectF, firstLabel);
    QFETCH(QRectF, firstVariant);
    QFETCH(QRectF, secondLabel);
    // The grid is asked for 2 blocks of 5 cells, a label and 4 variants each. Cells are stored
    // block by block in both directions, so entry 5 is the label of the second block whether it
    // lies below the first label or beside it.
    const AnswerGridGeometry g = answerGridGeometry(QRectF(0, 0, 1000, 500), 2, 5, vertical);
    QCOMPARE(g.pitch, pitch);
    QVERIFY(qAbs(g.gap - pitch / 10) < Tolerance);
    QVERIFY(qAbs(g.cellSize - pitch * 0.9) < Tolerance);
    QVERIFY2(sameRect(g.grid, grid), rectText(g.grid).constData());
    QCOMPARE(g.cells.size(), 10);
    QVERIFY2(sameRect(g.cells.at(0), firstLabel), rectText(g.cells.at(0)).constData());
    QVERIFY2(sameRect(g.cells.at(1), firstVariant), rectText(g.cells.at(1)).constData());
    QVERIFY2(sameRect(g.cells.at(5), secondLabel), rectText(g.cells.at(5)).constData());
    // Equal margins both ways.
    QVERIFY(qAbs(g.grid.left() - (1000 - g.grid.right())) < Tolerance);
    QVERIFY(qAbs(g.grid.top() - (500 - g.grid.bottom())) < Tolerance);
}

// The rectangles a paint leaves in answerHitRects must be those answerGridGeometry gives for the
// same area; otherwise clicks would land on other cells than the ones seen.
void TestAnswerGrid::paintStoresTheCells()
{
    m_question->setDescriptionForm(DescriptionForm::Vertical);
    showGrid(SurfacePaintType::AnswerViewMode);
    const AnswerGridGeometry g = answerGridGeometry(QRectF(0, 0, 1000, 500), 2, 5, true);
    QCOMPARE(answerHitRects.size(), 10);
    for (int i = 0; i < 10; ++i)
        QVERIFY(sameRect(answerHitRects.at(i), g.cells.at(i)));
    const QImage shown = m_form->grab().toImage();
    // Labels are squares, variants circles: a corner of a variant cell stays white.
    const QPointF labelCorner = g.cells.at(0).topLeft() + QPointF(4, 4);
    // In an 81 unit cell the point 4 units in from both sides is about 51.6 from the centre,
    // outside the circle's radius of 40.5. In the square label the same offset lies inside the
    // outline, on the fill.
    const QPointF variantCorner = g.cells.at(1).topLeft() + QPointF(4, 4);
    QCOMPARE(shown.pixelColor(labelCorner.toPoint()), QColor(Qt::white));
    QCOMPARE(shown.pixelColor(variantCorner.toPoint()), QColor(Qt::white));
    // The label's outline runs down its left side (x = 414.5: pixel 414 is covered).
    const QPoint labelSide(int(g.cells.at(0).left()), int(g.cells.at(0).top()) + 40);
    QCOMPARE(shown.pixelColor(labelSide), QColor(Qt::black));
    // Beside the circle of the variant below it, white.
    QCOMPARE(shown.pixelColor(QPoint(labelSide.x(), int(g.cells.at(1).top()) + 10)),
             QColor(Qt::white));
}

// A block takes one cell more than it has variants. With 4 variants, cell 8 is (8 - 1) / 5 = 1, so
// the second block, with remainder 2, so its second variant, B. The key has one character for each
// variant and a blank where nothing is chosen.
void TestAnswerGrid::cellCharacters_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("answerType");
    QTest::addColumn<int>("variants");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("cell");
    QTest::addColumn<QChar>("shown");
    const int choice = int(QuestionType::Choice);
    const int matching = int(QuestionType::Matching);
    const int letters = int(AnswerType::Alphabet);
    const int digits = int(AnswerType::Digit);
    QTest::newRow("choice label shows the block's answer") << choice << letters << 4 << 2
                                                           << "    "
                                                              "  C "
                                                           << 6 << QChar(u'C');
    QTest::newRow("choice label of a blank block") << choice << letters << 4 << 2
                                                   << "  C "
                                                      "    "
                                                   << 6 << QChar(u' ');
    QTest::newRow("matching label shows the block number") << matching << letters << 4 << 2
                                                           << "A   "
                                                              "    "
                                                           << 6 << QChar(u'2');
    // With 2 variants a block takes 3 cells, so cell 28 = 9 × 3 + 1 is the label of block 10. A
    // cell shows a single character, and of the number 10 that is the 1.
    QTest::newRow("matching label of block 10")
        << matching << letters << 2 << 10 << QString(20, u' ') << 28 << QChar(u'1');
    QTest::newRow("letter variant")
        << choice << letters << 4 << 2 << QString(8, u' ') << 8 << QChar(u'B');
    QTest::newRow("digit variant")
        << choice << digits << 4 << 2 << QString(8, u' ') << 2 << QChar(u'0');
    // Digits start at 0, so the first ten variants use up 0 to 9 and the eleventh shows a point.
    // Letters simply run on to K.
    QTest::newRow("11th digit variant")
        << choice << digits << 11 << 1 << QString(11, u' ') << 12 << QChar(u'.');
    QTest::newRow("11th letter variant")
        << matching << letters << 11 << 1 << QString(11, u' ') << 12 << QChar(u'K');
}

void TestAnswerGrid::cellCharacters()
{
    QFETCH(int, type);
    QFETCH(int, answerType);
    QFETCH(int, variants);
    QFETCH(int, blocks);
    QFETCH(QString, key);
    QFETCH(int, cell);
    QFETCH(QChar, shown);
    Question* question = addQuestion(*m_project, QuestionType(type), AnswerType(answerType),
                                     DescriptionForm::Horizontal, variants, blocks);
    // Reading the key back first makes sure it was taken as given, so that a wrong character below
    // can only come from answerCellCharacter.
    question->setAnswer(key);
    QCOMPARE(question->answer(), key);
    QCOMPARE(answerCellCharacter(*question, cell), shown);
}

// A variant cell maps to one place in the key: cell 3 is place 1 and cell 10, the D of block 2, is
// place 7, counted from 0. A choice block holds one letter at most, so a new one replaces the old;
// a matching block switches each letter by itself. In both, a second click on a chosen variant
// removes it and a click on the label blanks the four places of its block.
void TestAnswerGrid::clicksEditTheKey_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QList<int>>("cells");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QString>("key");
    const int choice = int(QuestionType::Choice);
    const int matching = int(QuestionType::Matching);
    // Cells of block 1: 1 label, 2 A, 3 B, 4 C, 5 D; of block 2: 6 label, 7 A ...
    QTest::newRow("choice: C chosen in place of A")
        << choice << false << "A       " << QList<int>{4} << Qt::LeftButton << "  C     ";
    QTest::newRow("choice: C again clears the block")
        << choice << false << "A       " << QList<int>{4, 4} << Qt::LeftButton << "        ";
    QTest::newRow("choice: the label clears its block")
        << choice << false << "  C  B  " << QList<int>{1} << Qt::LeftButton << "     B  ";
    QTest::newRow("choice: blocks apart, vertical")
        << choice << true << "        " << QList<int>{3, 10} << Qt::LeftButton << " B     D";
    QTest::newRow("choice: right button edits alike")
        << choice << false << "        " << QList<int>{8} << Qt::RightButton << "     B  ";
    QTest::newRow("matching: A then C")
        << matching << false << "        " << QList<int>{2, 4} << Qt::LeftButton << "A C     ";
    QTest::newRow("matching: A again leaves C")
        << matching << false << "        " << QList<int>{2, 4, 2} << Qt::LeftButton << "  C     ";
    QTest::newRow("matching: the label clears its block")
        << matching << true << "AB CA  D" << QList<int>{6} << Qt::RightButton << "AB C    ";
}

void TestAnswerGrid::clicksEditTheKey()
{
    QFETCH(int, type);
    QFETCH(bool, vertical);
    QFETCH(QString, start);
    QFETCH(QList<int>, cells);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QString, key);
    m_question->setQuestionType(QuestionType(type));
    m_question->setDescriptionForm(vertical ? DescriptionForm::Vertical
                                            : DescriptionForm::Horizontal);
    m_question->setAnswer(start);
    QCOMPARE(m_question->answer(), start);
    // Cleared again after the setters, so that the flag found at the end was set by the clicks.
    m_project->changed = false;
    showGrid(SurfacePaintType::AnswerEditMode);
    int answerEvents = 0;
    // A wrong sender leaves the lambda before the count goes up, so the comparison of the event
    // count with the number of clicks fails as well.
    m_form->setOnCallBackAnswerEvent([&](QObject* sender) {
        QCOMPARE(sender, m_form.get());
        ++answerEvents;
    });
    for (int cell : cells)
        click(cell, button);
    QCOMPARE(m_question->answer(), key);
    QCOMPARE(m_project->changed, true);
    QCOMPARE(answerEvents, cells.size());
}

void TestAnswerGrid::pressedCellIsShrunkUntilTheRelease()
{
    showGrid(SurfacePaintType::AnswerEditMode);
    // Entry 2 is cell 3, the B of block 1. Its rectangle is copied before the press, while the
    // cell still has its full size.
    const QRectF cell = answerHitRects.at(2);
    QTest::mousePress(m_form.get(), Qt::LeftButton, Qt::NoModifier, cell.center().toPoint());
    // Applied at the press, before any paint.
    QCOMPARE(m_question->answer(), QStringLiteral(" B      "));
    // Moves and repaints with the button held must not apply the press again: in a choice question
    // a second application would clear the B that the first one set.
    for (int move = 0; move < 3; ++move) {
        QTest::mouseMove(m_form.get(), cell.center().toPoint() + QPoint(move, 0));
        m_form->repaint();
    }
    QCOMPARE(m_question->answer(), QStringLiteral(" B      "));
    QCOMPARE(answerPressed, 3);
    // A cell is 0.9 of the pitch and a gap 0.1, so a ninth of the cell is one gap: 162 / 9 = 18.
    // The pressed cell is drawn one gap smaller on each side, 126 wide, and its hit rectangle
    // shrinks with it.
    const double g = cell.width() / 9;
    QVERIFY(sameRect(answerHitRects.at(2), cell.adjusted(g, g, -g, -g)));
    // The pixel probed lies 54 below the centre, still inside the shrunk circle with its radius of
    // 63.
    const QImage shown = m_form->grab().toImage();
    QCOMPARE(shown.pixelColor(cell.center().toPoint() + QPoint(0, int(cell.height() / 3))),
             QColor(Qt::black)); // pressed: white on black
    QTest::mouseRelease(m_form.get(), Qt::LeftButton, Qt::NoModifier, cell.center().toPoint());
    QCOMPARE(answerPressed, 0);
    QVERIFY(!leftButtonDown);
    // The release only clears the pressed state; the full-size rectangle comes back with the next
    // paint, which rewrites answerHitRects.
    m_form->repaint();
    QVERIFY(sameRect(answerHitRects.at(2), cell));
}

// Move, press and release over cell 4 must leave the hover, the pressed cell, the key and the
// changed flag as they were, although the view shows the same grid as edit mode.
void TestAnswerGrid::viewModeIgnoresTheMouse()
{
    m_question->setAnswer(QStringLiteral("A       "));
    showGrid(SurfacePaintType::AnswerViewMode);
    const QPoint cell = answerHitRects.at(3).center().toPoint();
    QTest::mouseMove(m_form.get(), cell);
    QTest::mousePress(m_form.get(), Qt::LeftButton, Qt::NoModifier, cell);
    QCOMPARE(answerHover, 0);
    QCOMPARE(answerPressed, 0);
    answerHover = 4; // as an earlier edit-mode grid may leave it
    const QImage shown = paintedGrid(*m_form, QSize(1000, 500));
    QTest::mouseRelease(m_form.get(), Qt::LeftButton, Qt::NoModifier, cell);
    QCOMPARE(m_question->answer(), QStringLiteral("A       "));
    QVERIFY(!m_project->changed);
    // The cell answerHover names is not drawn grey.
    const QRectF hovered = answerHitRects.at(3);
    QCOMPARE(shown.pixelColor(QPoint(int(hovered.left()) + 20, int(hovered.center().y()))),
             QColor(Qt::white));
}

// Painting only reads the key. The hover is planted directly in the global, without a mouse event,
// to show that drawing a hovered cell edits nothing.
void TestAnswerGrid::paintWithoutPressChangesNothing()
{
    m_question->setAnswer(QStringLiteral("   D    "));
    showGrid(SurfacePaintType::AnswerEditMode);
    answerHover = 3;
    const QImage shown = paintedGrid(*m_form, QSize(1000, 500));
    QCOMPARE(m_question->answer(), QStringLiteral("   D    "));
    QVERIFY(!m_project->changed);
    // Beside the letters: B hovered grey, D chosen black, C white.
    const auto beside = [](const QRectF& cell) {
        // In a cell 162 wide this point is 20 in from the left at mid height, within the circle
        // and well short of the letter in the middle.
        return QPoint(int(cell.left()) + 20, int(cell.center().y()));
    };
    QCOMPARE(shown.pixelColor(beside(answerHitRects.at(2))), QColor(0x80, 0x80, 0x80));
    QCOMPARE(shown.pixelColor(beside(answerHitRects.at(4))), QColor(Qt::black));
    QCOMPARE(shown.pixelColor(beside(answerHitRects.at(3))), QColor(Qt::white));
}

void TestAnswerGrid::emptyKeyPaintsNothing()
{
    // Zero blocks leave a key of no characters, so there are no cells to lay out.
    m_question->setNumberOfBlocks(0);
    QVERIFY(m_question->answer().isEmpty());
    // A marker entry: if the paint cleared or refilled the list, the comparison at the end would
    // show it. The picture must stay red for the same reason.
    answerHitRects = {QRectF(1, 2, 3, 4)};
    DrawingSurface form;
    form.setPaintType(SurfacePaintType::AnswerEditMode);
    form.setPaintObject(m_question);
    const QImage shown = paintedGrid(form, QSize(100, 80));
    QCOMPARE(shown.pixelColor(50, 40), QColor(Qt::red));
    QCOMPARE(answerHitRects, QList<QRectF>{QRectF(1, 2, 3, 4)});
}

void TestAnswerGrid::questionBaseWritesTheParentOncePerEdit()
{
    // The base owns the store through the unique_ptr; the raw pointer is kept to read the records
    // and is valid as long as base lives.
    auto* store = new RecordingStore;
    QuestionBase base(QStringLiteral("base.tqqbf"), std::unique_ptr<ClusterStore>(store));
    currentQuestionBase = &base;
    m_question->parent()->setClusterIndex(7);
    showGrid(SurfacePaintType::AnswerEditMode);
    m_form->setQuestionBaseMode(true);
    click(2);
    click(8);
    // Two clicks make two records, however many paints ran in between. Each holds the key as it
    // stood after its own click, the first without the B of block 2. The project's changed flag
    // stays false, because here the edit is saved in the base and not in the project.
    QCOMPARE(store->writes.size(), 2);
    QCOMPARE(store->writes.at(0).first, 7u);
    QCOMPARE(keyInRecord(store->writes.at(0).second), QStringLiteral("A       "));
    QCOMPARE(store->writes.at(1).first, 7u);
    QCOMPARE(keyInRecord(store->writes.at(1).second), QStringLiteral("A    B  "));
    QCOMPARE(m_question->answer(), QStringLiteral("A    B  "));
    QVERIFY(!m_project->changed);
}

// When the store throws, the edit must be undone and the error's own text shown as a message,
// without the exception reaching the event loop.
void TestAnswerGrid::refusedWriteKeepsTheKey()
{
    ScriptedPrompts scripted;
    PromptsGuard guard(scripted);
    auto* store = new RecordingStore;
    store->refuse = true;
    QuestionBase base(QStringLiteral("base.tqqbf"), std::unique_ptr<ClusterStore>(store));
    currentQuestionBase = &base;
    m_question->setAnswer(QStringLiteral("A       "));
    showGrid(SurfacePaintType::AnswerEditMode);
    m_form->setQuestionBaseMode(true);
    click(3);
    QCOMPARE(m_question->answer(), QStringLiteral("A       "));
    QCOMPARE(scripted.messages, QStringList{"The base refused the record"});
    QCOMPARE(scripted.messageKinds, QList<Prompts::MessageKind>{Prompts::MessageKind::Error});
    // Once the base takes it, the same click goes through.
    store->refuse = false;
    // The same cell also tells whether the refused click left a trace: had B stayed in the key,
    // this click would have cleared the block instead of choosing B.
    click(3);
    QCOMPARE(m_question->answer(), QStringLiteral(" B      "));
    // Entry 0 is this second click, as the refused write recorded nothing.
    QCOMPARE(keyInRecord(store->writes.at(0).second), QStringLiteral(" B      "));
}

// Supplies a main with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestAnswerGrid)
#include "tst_answergrid.moc"
