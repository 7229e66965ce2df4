#pragma once

#include <QList>
#include <QString>

class QPainter;
class QPrinter;
class ResultTable;

// Prints the result grid as the organiser sees it: the visible columns in
// their order, widths in proportion to the grid's, fitted to the page width.
// A4 landscape, margins of 12.7 mm, the title "Report" in the header and the
// page number in the footer (each 6.35 mm from the paper's edge), the
// captions on grey at the top of every page.
class GridPrinter
{
public:
    struct Column
    {
        int field;
        int width; // as shown, in any unit
    };

    GridPrinter(const ResultTable& table, QList<Column> columns);

    // Paper, orientation and margins of the report.
    static void setUpPage(QPrinter& printer);
    // Paints every page; the printer's page set-up as setUpPage leaves it.
    void print(QPrinter& printer) const;

private:
    QString cellText(int row, int field) const;

    const ResultTable& m_table;
    QList<Column> m_columns;
};
