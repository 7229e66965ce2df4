/*
 * Paints a question's answer key as a grid of cells and turns mouse presses on it into a new key.
 * The geometry function numbers the cells block by block and gridCell maps a number back to block,
 * place and key position, so painting, hit testing and editing all depend on that one numbering.
 * Painting the cells refreshes answerHitRects, which the mouse methods search; hover and press
 * live in shared globals, not in the handler. A press computes the new key and writes it to the
 * question base or the open project before the repaint.
 */
#include "AnswerGridMode.h"

#include "AnswerGrid.h"
#include "ClusterStore.h"
#include "ExamTree.h"
#include "GuardedCall.h"
#include "SurfaceModeHandlers.h"

namespace {

constexpr AlphaColor Grey = 0xFF808080u;
constexpr int AlphabetSize = 11;

// The extra cell per block is the label.
AnswerGridGeometry answerGridGeometryFor(const QRectF& area, const Question& question)
{
    return answerGridGeometry(area, question.numberOfBlocks(), question.numberOfVariants() + 1,
                              question.descriptionForm() == DescriptionForm::Vertical);
}

// The symbol of variant v (1-based); a blank past the eleven symbols.
QChar variantSymbol(const Question& question, int variant)
{
    const QLatin1StringView alphabet = question.answerType() == AnswerType::Digit
                                           ? AnswerGrid::DigitSymbols
                                           : AnswerGrid::LetterSymbols;
    // The range check keeps the index inside the symbol table; variant 0, which a label cell
    // yields, comes out as a blank too.
    return variant >= 1 && variant <= AlphabetSize ? QChar(alphabet[variant - 1])
                                                   : AnswerGrid::Blank;
}

// One cell of the grid by its number: its block, its place in the block
// (1 the label, v + 1 variant v) and the key position of a variant
// (0-based), which a key of another length than the grid may not have.
struct GridCell
{
    int block = 0;
    int place = 0;
    int variant() const { return place - 1; }
    bool isLabel() const { return place == 1; }
    // The key holds one character per variant and none for labels: with 4 variants, variant 1 of
    // block 2 is at index 4. For a label the formula gives -1 or the last position of the block
    // before, so test isLabel first.
    qsizetype keyIndex(const Question& question) const
    {
        return qsizetype(block - 1) * question.numberOfVariants() + variant() - 1;
    }
};

// Reverses the order in which answerGridGeometry appends cells. With 4 variants a block has 5
// cells, so cell 7 gives block 6 / 5 + 1 = 2 and place 6 % 5 + 1 = 2, the first variant of block
// 2.
GridCell gridCell(const Question& question, int cell)
{
    const int cellsPerBlock = question.numberOfVariants() + 1;
    return {(cell - 1) / cellsPerBlock + 1, (cell - 1) % cellsPerBlock + 1};
}

QChar keyAt(const QString& key, qsizetype index)
{
    return index >= 0 && index < key.size() ? key[index] : AnswerGrid::Blank;
}

void blankBlock(const Question& question, QString& key, int block)
{
    for (int v = 1; v <= question.numberOfVariants(); ++v) {
        const qsizetype index = GridCell{block, v + 1}.keyIndex(question);
        // A short key keeps its length; positions beyond its end are skipped.
        if (index < key.size())
            key[index] = AnswerGrid::Blank;
    }
}

bool isChosen(const Question& question, const QString& key, const GridCell& cell)
{
    return !cell.isLabel() &&
           keyAt(key, cell.keyIndex(question)) == variantSymbol(question, cell.variant());
}

QChar cellCharacter(const Question& question, const QString& key, const GridCell& cell)
{
    if (!cell.isLabel())
        return variantSymbol(question, cell.variant());
    if (question.questionType() == QuestionType::Matching)
        return QString::number(cell.block).front();
    // The first non-blank character in variant order wins; a block without an answer shows a
    // blank.
    for (int v = 1; v <= question.numberOfVariants(); ++v) {
        const QChar c = keyAt(key, GridCell{cell.block, v + 1}.keyIndex(question));
        if (c != AnswerGrid::Blank)
            return c;
    }
    return AnswerGrid::Blank;
}

bool hasGrid(const Question& question)
{
    return (question.questionType() == QuestionType::Choice ||
            question.questionType() == QuestionType::Matching) &&
           (question.answerType() == AnswerType::Alphabet ||
            question.answerType() == AnswerType::Digit) &&
           (question.descriptionForm() == DescriptionForm::Horizontal ||
            question.descriptionForm() == DescriptionForm::Vertical);
}

// The first cell of the last paint that holds the point (half-open), 0 none.
int cellAt(float x, float y)
{
    // Index i is cell i + 1. A point in the gap between two cells hits neither.
    for (qsizetype i = 0; i < answerHitRects.size(); ++i) {
        const QRectF& r = answerHitRects.at(i);
        if (r.left() <= x && x < r.right() && r.top() <= y && y < r.bottom())
            return int(i + 1);
    }
    return 0;
}

// A question-base key lives in its folder's structure record. The key is
// changed in memory only once the base accepted that record, so that the key
// shown is always the one stored.
void writeBackToQuestionBase(Question& question, const QString& key)
{
    ExamContainer* parent = question.parent();
    ClusterStore* store = currentQuestionBase ? currentQuestionBase->baseFileSystem.get() : nullptr;
    // Without a folder or an open base there is no record to write, so the key in memory stays as
    // it is too.
    if (key == question.answer() || !parent || !store)
        return;
    const QString oldKey = question.answer();
    const QString oldExaminerAnswer = question.examinerAnswer();
    // The save is given no key of its own, so the new one has to be set before it. If the save
    // throws, both old values are put back and the exception goes on to the caller.
    question.setAnswer(key);
    if (question.answer() == oldKey)
        return; // refused as invalid: nothing to store
    try {
        parent->structureSaveToBase(*store);
    } catch (...) {
        question.storeRawAnswers(oldKey, oldExaminerAnswer);
        throw;
    }
}

void writeBack(const DrawingSurface& form, Question& question, const QString& key)
{
    if (form.questionBaseMode()) {
        writeBackToQuestionBase(question, key);
        return;
    }
    const QString oldKey = question.answer();
    question.setAnswer(key);
    // Compared after setAnswer, so a refused or identical key does not mark the project as
    // changed.
    if (currentProject && question.answer() != oldKey)
        currentProject->changed = true;
}

class AnswerGridMode : public SurfaceModeHandler
{
public:
    explicit AnswerGridMode(bool editMode) : m_editMode(editMode) {}

    void paint(DrawingSurface& form, SurfaceCanvas& canvas, const QRectF& rect) const override
    {
        const Question* question = form.paintObject().as<Question>();
        if (!question || !hasGrid(*question)) {
            DrawingSurface::paintEmpty(canvas);
            return;
        }
        // An empty key paints nothing.
        const QString key = question->answer();
        // Leaves before a scene is opened, so here the canvas is not even cleared.
        if (key.isEmpty())
            return;
        const AnswerGridGeometry geometry = answerGridGeometryFor(rect, *question);
        if (geometry.cells.isEmpty())
            return;
        // Fitted to the current grid, so that cells of a larger earlier grid can no longer be hit.
        answerHitRects.resize(geometry.cells.size());
        CanvasScene scene(canvas);
        if (!scene)
            return;
        form.applyDrawScale(canvas);
        DrawingSurface::prepareCanvas(canvas, geometry.grid);
        // The view mode takes no input: nothing in it is hovered or pressed.
        const int hovered = m_editMode ? answerHover : 0;
        const int pressed = m_editMode ? answerPressed : 0;
        const double g = geometry.gap;
        for (int k = 1; k <= geometry.cells.size(); ++k) {
            const GridCell cell = gridCell(*question, k);
            QRectF r = geometry.cells.at(k - 1);
            // One gap less than the cell's side: at pitch 36 the gap is 3.6, the cell 32.4 and the
            // font 28.8. A pressed cell shrinks to 25.2 and its font to 21.6.
            float fontSize = float(geometry.cellSize - g);
            AlphaColor text = claBlack;
            AlphaColor fill = claWhite;
            // Pressed goes before chosen and chosen before hovered, so a chosen cell does not turn
            // grey under the pointer.
            if (k == pressed) {
                r.adjust(g, g, -g, -g);
                fontSize = float(geometry.cellSize - 3 * g);
                std::swap(text, fill);
            } else if (isChosen(*question, key, cell)) {
                std::swap(text, fill);
            } else if (k == hovered) {
                fill = Grey;
            }
            answerHitRects[k - 1] = r;
            DrawingSurface::drawCell(canvas, r, cellCharacter(*question, key, cell),
                                     !cell.isLabel(), fontSize, text, fill);
        }
    }

    void mouseDown(DrawingSurface& form, float x, float y, ShiftState) const override
    {
        if (!m_editMode)
            return;
        // 0 when the point is in no cell of the last paint; the key is then left alone.
        answerPressed = cellAt(x, y);
        // Applied here rather than at the next paint: a release that came
        // before that paint would lose the edit.
        if (Question* question = form.paintObject().as<Question>(); question && answerPressed)
            runGuarded(
                [&] { writeBack(form, *question, answerKeyAfterPress(*question, answerPressed)); });
        form.update();
    }

    void mouseMove(DrawingSurface& form, float x, float y, ShiftState) const override
    {
        if (!m_editMode)
            return;
        answerHover = cellAt(x, y);
        form.update();
    }

    // The key was already changed on the press; the release ends the pressed look and notifies the
    // owner, also when no cell was hit.
    void mouseUp(DrawingSurface& form, float, float, ShiftState) const override
    {
        if (!m_editMode)
            return;
        leftButtonDown = false;
        answerPressed = 0;
        form.update();
        if (form.onCallBackAnswerEvent())
            form.onCallBackAnswerEvent()(&form);
    }

private:
    bool m_editMode;
};

} // namespace

// For a 200 × 100 area and 2 horizontal blocks of 5 cells, the pitch is the smaller of 180 / 5 =
// 36 and 90 / 2 = 45. That makes the gap 3.6, the cell 32.4 and the grid 183.6 × 75.6, set in by
// 8.2 and 12.2.
AnswerGridGeometry answerGridGeometry(const QRectF& area, int blocks, int cellsPerBlock,
                                      bool vertical)
{
    AnswerGridGeometry result;
    // Prevents a division by zero below; paint recognises this case by the empty cell list.
    if (blocks <= 0 || cellsPerBlock <= 0)
        return result;
    const int columns = vertical ? blocks : cellsPerBlock;
    const int rows = vertical ? cellsPerBlock : blocks;
    const double w = 0.9 * area.width();
    const double h = 0.9 * area.height();
    // The test is h / rows <= w / columns multiplied out, so the tighter direction sets the pitch.
    result.pitch = columns * h <= rows * w ? h / rows : w / columns;
    result.gap = 0.1 * result.pitch;
    result.cellSize = result.pitch - result.gap;
    // Each pitch covers a cell and the gap before it; the added gap closes the far side.
    const double gridWidth = columns * result.pitch + result.gap;
    const double gridHeight = rows * result.pitch + result.gap;
    result.grid = QRectF(area.left() + (area.width() - gridWidth) / 2,
                         area.top() + (area.height() - gridHeight) / 2, gridWidth, gridHeight);
    result.cells.reserve(blocks * cellsPerBlock);
    // Blocks are the outer loop in both orientations, so a cell's number does not depend on
    // vertical; only column and row swap.
    for (int b = 0; b < blocks; ++b)
        for (int c = 0; c < cellsPerBlock; ++c) {
            const int column = vertical ? b : c;
            const int row = vertical ? c : b;
            result.cells.append(QRectF(result.grid.left() + result.gap + column * result.pitch,
                                       result.grid.top() + result.gap + row * result.pitch,
                                       result.cellSize, result.cellSize));
        }
    return result;
}

QString answerKeyAfterPress(const Question& question, int cell)
{
    QString key = question.answer();
    const int cellCount = question.numberOfBlocks() * (question.numberOfVariants() + 1);
    if (cell < 1 || cell > cellCount)
        return key;
    const GridCell pressed = gridCell(question, cell);
    if (pressed.isLabel()) {
        blankBlock(question, key, pressed.block);
        return key;
    }
    const qsizetype index = pressed.keyIndex(question);
    // A key shorter than the grid is not extended: a press beyond its end changes nothing.
    if (index >= key.size())
        return key;
    const QChar symbol = variantSymbol(question, pressed.variant());
    // Has to be read before blankBlock wipes this position, or a second press would set the answer
    // again instead of clearing it.
    const bool wasChosen = key[index] == symbol;
    if (question.questionType() == QuestionType::Matching) {
        key[index] = wasChosen ? AnswerGrid::Blank : symbol;
        return key;
    }
    blankBlock(question, key, pressed.block);
    if (!wasChosen)
        key[index] = symbol;
    return key;
}

// Does no range check of its own, so the caller must pass a number within the grid.
QChar answerCellCharacter(const Question& question, int cell)
{
    return cellCharacter(question, question.answer(), gridCell(question, cell));
}

const SurfaceModeHandler& answerViewModeHandler()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const AnswerGridMode handler(false);
    return handler;
}

const SurfaceModeHandler& answerEditModeHandler()
{
    static const AnswerGridMode handler(true);
    return handler;
}
