#pragma once

#include <QList>
#include <QRectF>
#include <QString>

class Question;
class SurfaceModeHandler;

// Where the cells of an answer grid stand in a paint area: one block per
// row (horizontal) or per column (vertical), the label cell first. The grid
// fills 90 % of the area in its limiting direction, plus one gap, and is
// centred both ways.
struct AnswerGridGeometry
{
    double pitch = 0; // from one cell to the next
    double gap = 0;
    double cellSize = 0;
    QRectF grid; // the frame around all cells
    // Cell number k (1-based, (block − 1) × cells per block + cell) at k − 1.
    QList<QRectF> cells;
};

AnswerGridGeometry answerGridGeometry(const QRectF& area, int blocks, int cellsPerBlock,
                                      bool vertical);

// The answer key after a press on cell number cell of the question's grid:
// a choice block holds one answer (a press on it again clears the block), a
// matching block any number of them (a press toggles one); a press on a
// block's label clears the block. The key comes back unchanged for a cell
// outside the grid.
QString answerKeyAfterPress(const Question& question, int cell);

// What cell number cell of the question's grid shows for its current key:
// a variant's symbol; on a block's label, the block's answer (choice) or the
// first digit of the block number (matching; block 10 shows "1").
QChar answerCellCharacter(const Question& question, int cell);

// The painters and mouse handling of the modes AnswerViewMode and
// AnswerEditMode; the view mode takes no input.
const SurfaceModeHandler& answerViewModeHandler();
const SurfaceModeHandler& answerEditModeHandler();
