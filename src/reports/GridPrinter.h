#pragma once

#include <QFont>
#include <QList>
#include <QString>

class QPaintDevice;
class QPainter;
class QPrinter;
class ResultTable;

// Prints the result grid as the organiser sees it: the visible columns in
// their order, each as wide as its widest cell or caption in the printed
// font, together spread over the page's width. A table wider than the page
// is printed in a smaller font, down to a floor; one still too wide goes on
// across further pages, its columns in page-wide bands. No text is cut: only
// a text wider than the whole page wraps within its cell.
// A4 landscape, margins of 12.7 mm, the title "Report" in the header and the
// page number in the footer (each 6.35 mm from the paper's edge), the
// captions on grey at the top of every page.
class GridPrinter
{
public:
    // fields: the table's fields to print, in their order.
    GridPrinter(const ResultTable& table, QList<int> fields);

    // Paper, orientation and margins of the report.
    static void setUpPage(QPrinter& printer);
    // Paints every page; the printer's page set-up as setUpPage leaves it.
    void print(QPrinter& printer) const;

private:
    struct Layout
    {
        QFont font;
        QFont bold;
        double padding = 0;      // on each side of a cell's text
        QList<double> widths;    // per column, in device pixels
        QList<QList<int>> bands; // the columns of each page across, in order
    };
    // Fonts, widths and bands for pages width device pixels wide.
    Layout layOut(const QPaintDevice& device, double width) const;
    // The width each column's widest cell or caption takes in the layout's
    // fonts, with its padding.
    QList<double> neededWidths(const Layout& layout, const QPaintDevice& device) const;
    QString caption(int column) const;
    QString cellText(int row, int column) const;

    const ResultTable& m_table;
    QList<int> m_fields;
};
