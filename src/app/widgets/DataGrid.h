#pragma once

#include <QList>
#include <QtGlobal>

class DataSetModel;
class QTableView;
class QWidget;

// Grids over the data module's queries: read-only, whole rows selected,
// the row indicator shown. With several rows selectable, the indicator
// carries a check box per row that shows and toggles its selection.
enum class GridSelection
{
    Single,
    Multiple
};

QTableView* newDataGrid(QWidget* parent, const QString& objectName, GridSelection selection);

// One shown column: its field and width in pixels.
struct GridColumn
{
    const char* field;
    int width;
};

// Shows exactly the listed fields, at their widths; every other column of
// the grid's model is hidden.
void showGridColumns(QTableView& grid, const DataSetModel& rows, const QList<GridColumn>& columns);

// The selected rows in display order.
QList<int> selectedGridRows(const QTableView& grid);
// The ID-like field of each selected row, in display order; rows where it
// is null are left out.
QList<qint64> selectedGridIds(const QTableView& grid, const DataSetModel& rows, const char* field);

// The row whose field holds id; -1 when none does.
int gridRowOfId(const DataSetModel& rows, const char* field, qint64 id);
// Makes row the grid's current and only selected row (nothing for -1).
void selectGridRow(QTableView& grid, int row);
