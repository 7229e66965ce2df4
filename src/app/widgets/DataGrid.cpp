/*
 * Sets up read-only tables and translates between their rows and the records' IDs. The view's
 * selection model is the one store of what is selected: the check box header paints from it and
 * toggles it, and selectedGridRows reads it. Functions that take a DataSetModel beside a grid use
 * its row or column numbers on the grid directly, so both have to number them alike.
 */
#include "DataGrid.h"

#include "DataSetModel.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QTableView>

namespace {

// The row indicator of a multi-select grid: a check box per row that shows
// whether the row is selected; a click on it toggles the row alone.
class SelectionHeader : public QHeaderView
{
public:
    explicit SelectionHeader(QTableView* grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid)
    {
        setSectionsClickable(true);
        setDefaultSectionSize(22);
    }

    // The view creates a new selection model whenever it is given a data model, so the repaint
    // connection is made here and not once in the constructor.
    void setSelectionModel(QItemSelectionModel* selection) override
    {
        QHeaderView::setSelectionModel(selection);
        // The check boxes follow the selection wherever it changes.
        connect(selection, &QItemSelectionModel::selectionChanged, viewport(),
                [this] { viewport()->update(); });
    }

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        // Keeps at least 28 pixels so that the check box has room; wider contents keep their own
        // width.
        size.setWidth(std::max(size.width(), 28));
        return size;
    }

    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        // The base class may change the painter's state, so it is restored before the box is drawn
        // on top of the finished section.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        QStyleOptionButton box;
        const int side = style()->pixelMetric(QStyle::PM_IndicatorWidth);
        // For a 28 by 22 section at the origin and a side of 13, the centre is (13, 10) and the
        // box starts at (7, 4).
        box.rect = QRect(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
        box.state = QStyle::State_Enabled |
                    (isSelected(logicalIndex) ? QStyle::State_On : QStyle::State_Off);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        const int row = logicalIndexAt(event->position().toPoint());
        // The row is -1 for a click below the last one, and a grid without a model has no
        // selection model; both go to the default handling.
        if (row < 0 || !m_grid->selectionModel()) {
            QHeaderView::mousePressEvent(event);
            return;
        }
        const QModelIndex index = m_grid->model()->index(row, 0);
        // Toggle flips this row and leaves the others as they are. The base handler is not called,
        // since its press signal would make the view select the row in its usual way.
        m_grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::Toggle |
                                                             QItemSelectionModel::Rows);
    }

private:
    bool isSelected(int row) const
    {
        return m_grid->selectionModel() && m_grid->selectionModel()->isRowSelected(row);
    }

    QTableView* m_grid;
};

} // namespace

QTableView* newDataGrid(QWidget* parent, const QString& objectName, GridSelection selection)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(objectName);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setWordWrap(false);
    if (selection == GridSelection::Multiple) {
        grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
        grid->setVerticalHeader(new SelectionHeader(grid));
    } else {
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    // Follows the possible header swap, so it applies to the header finally in use.
    grid->verticalHeader()->setVisible(true);
    grid->horizontalHeader()->setStretchLastSection(false);
    return grid;
}

void showGridColumns(QTableView& grid, const DataSetModel& rows, const QList<GridColumn>& columns)
{
    // Everything is hidden first, so columns left from an earlier list disappear. The list sets
    // visibility and width, not order: columns keep their model positions.
    for (int column = 0; column < rows.columnCount(); ++column)
        grid.setColumnHidden(column, true);
    for (const GridColumn& shown : columns) {
        const int column = rows.fieldIndex(QString::fromLatin1(shown.field));
        // A field the model lacks is skipped, and the remaining columns are still shown.
        if (column < 0)
            continue;
        grid.setColumnHidden(column, false);
        grid.setColumnWidth(column, shown.width);
    }
}

QList<int> selectedGridRows(const QTableView& grid)
{
    QList<int> rows;
    const QItemSelectionModel* selection = grid.selectionModel();
    if (!selection || !grid.model())
        return rows;
    // Walking the rows gives display order whatever order they were clicked in. A row counts only
    // when it is selected across its whole width.
    for (int row = 0; row < grid.model()->rowCount(); ++row)
        if (selection->isRowSelected(row))
            rows << row;
    return rows;
}

QList<qint64> selectedGridIds(const QTableView& grid, const DataSetModel& rows, const char* field)
{
    QList<qint64> ids;
    for (int row : selectedGridRows(grid)) {
        const QVariant id = rows.value(row, QString::fromLatin1(field));
        if (!id.isNull())
            ids << id.toLongLong();
    }
    return ids;
}

int gridRowOfId(const DataSetModel& rows, const char* field, qint64 id)
{
    // The first match wins, and the -1 for no match can go straight to selectGridRow, which
    // ignores it.
    for (int row = 0; row < rows.rowCount(); ++row)
        if (rows.value(row, QString::fromLatin1(field)).toLongLong() == id)
            return row;
    return -1;
}

void selectGridRow(QTableView& grid, int row)
{
    if (row < 0 || !grid.model())
        return;
    grid.selectionModel()->setCurrentIndex(grid.model()->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect |
                                               QItemSelectionModel::Rows);
}
