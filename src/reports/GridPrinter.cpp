#include "GridPrinter.h"

#include "Errors.h"
#include "ResultTable.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <cmath>
#include <functional>
#include <numeric>

namespace {

constexpr double MarginMm = 12.7;
constexpr double HeaderFooterMm = 6.35;
constexpr double FontMm = 3.2;
// Below this the text is hard to read: a wider table goes on across pages.
constexpr double SmallestFontMm = 2.4;
const QString Title = QStringLiteral("Report");

double mmToDevice(double mm, const QPaintDevice& device)
{
    return mm / 25.4 * device.logicalDpiX();
}

double sum(const QList<double>& widths)
{
    return std::accumulate(widths.begin(), widths.end(), 0.0);
}

// A text wider than its cell wraps; any other stays on one line.
int textFlags(const QFontMetricsF& metrics, const QString& text, double width)
{
    const int flags = Qt::AlignVCenter | Qt::AlignLeft;
    return metrics.horizontalAdvance(text) > width ? flags | Qt::TextWrapAnywhere : flags;
}

// The height of text in a cell width wide: one line unless it wraps.
double wrappedHeight(const QFontMetricsF& metrics, const QString& text, double width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return metrics.height();
    return metrics.boundingRect(QRectF(0, 0, width, 0), Qt::TextWrapAnywhere, text).height();
}

// The first row of each page down, and the row count at the end: as many
// rows as fit in height, at least one.
QList<int> firstRowsOfPages(const QList<double>& rowHeights, double height)
{
    QList<int> firstRows{0};
    double used = 0;
    for (int row = 0; row < rowHeights.size(); ++row) {
        if (row > firstRows.last() && used + rowHeights[row] > height) {
            firstRows.append(row);
            used = 0;
        }
        used += rowHeights[row];
    }
    firstRows.append(int(rowHeights.size()));
    return firstRows;
}

// Columns side by side, each at least as wide as it needs, filling width
// when they are narrower together; one wider than width alone takes width.
QList<QList<int>> bandsOf(QList<double>& widths, double width)
{
    QList<QList<int>> bands;
    double used = width;
    for (int column = 0; column < widths.size(); ++column) {
        widths[column] = qMin(widths[column], width);
        if (used + widths[column] > width) {
            bands.append(QList<int>());
            used = 0;
        }
        bands.last().append(column);
        used += widths[column];
    }
    for (const QList<int>& band : std::as_const(bands)) {
        double needed = 0;
        for (int column : band)
            needed += widths[column];
        for (int column : band)
            widths[column] *= width / needed;
    }
    return bands;
}

} // namespace

GridPrinter::GridPrinter(const ResultTable& table, QList<int> fields)
    : m_table(table), m_fields(std::move(fields))
{}

void GridPrinter::setUpPage(QPrinter& printer)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    // The painter works on the whole sheet: the header and footer stand in
    // the margins.
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(MarginMm, MarginMm, MarginMm, MarginMm),
                           QPageLayout::Millimeter);
}

QString GridPrinter::caption(int column) const
{
    return m_table.fields()[m_fields[column]].label;
}

QString GridPrinter::cellText(int row, int column) const
{
    const int field = m_fields[column];
    const QVariant value = m_table.value(row, field);
    if (value.isNull())
        return {};
    if (m_table.fields()[field].kind == ResultFieldKind::Float)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

QList<double> GridPrinter::neededWidths(const Layout& layout, const QPaintDevice& device) const
{
    const QFontMetricsF metrics(layout.font, &device);
    const QFontMetricsF boldMetrics(layout.bold, &device);
    QList<double> widths;
    for (int column = 0; column < m_fields.size(); ++column) {
        double widest = boldMetrics.horizontalAdvance(caption(column));
        for (int row = 0; row < m_table.size(); ++row)
            widest = qMax(widest, metrics.horizontalAdvance(cellText(row, column)));
        // A device pixel more: drawn text may round up where measured text
        // did not.
        widths.append(std::ceil(widest) + 1 + 2 * layout.padding);
    }
    return widths;
}

GridPrinter::Layout GridPrinter::layOut(const QPaintDevice& device, double width) const
{
    Layout layout;
    layout.font = QFont(QStringLiteral("Segoe UI"));
    const int smallest = qMax(1, int(mmToDevice(SmallestFontMm, device)));
    int size = qMax(smallest, int(mmToDevice(FontMm, device)));
    for (;;) {
        layout.font.setPixelSize(size);
        layout.bold = layout.font;
        layout.bold.setBold(true);
        layout.padding = QFontMetricsF(layout.font, &device).averageCharWidth() / 2.0;
        layout.widths = neededWidths(layout, device);
        const double needed = sum(layout.widths);
        if (needed <= width || size == smallest)
            break;
        // Text widths follow the font's size nearly in proportion: the
        // size that would just fit, and at least a pixel less each time.
        size = qMax(smallest, qMin(size - 1, int(size * width / needed)));
    }
    layout.bands = bandsOf(layout.widths, width);
    return layout;
}

void GridPrinter::print(QPrinter& printer) const
{
    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(QStringLiteral("The printer could not start the job."));
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const double margin = mmToDevice(MarginMm, printer);
    const double edge = mmToDevice(HeaderFooterMm, printer);
    const QRectF content = paper.adjusted(margin, margin, -margin, -margin);
    const QRectF header(content.left(), edge, content.width(), margin - edge);
    const QRectF footer(content.left(), paper.bottom() - margin, content.width(), margin - edge);

    QFont titleFont(QStringLiteral("Segoe UI"));
    titleFont.setPixelSize(qMax(1, int(mmToDevice(FontMm, printer))));
    const Layout layout = layOut(printer, content.width());
    const QFontMetricsF metrics(layout.font, &printer);
    const QFontMetricsF boldMetrics(layout.bold, &printer);

    // A row is as high as its highest cell over all columns, so that every
    // band of a page holds the same rows.
    const auto rowHeight = [&](const QFontMetricsF& fm, const std::function<QString(int)>& text) {
        double height = metrics.height() * 1.5;
        for (int column = 0; column < m_fields.size(); ++column)
            height = qMax(height, wrappedHeight(fm, text(column),
                                                layout.widths[column] - 2 * layout.padding) +
                                      metrics.height() * 0.5);
        return height;
    };
    const double captionHeight = rowHeight(boldMetrics, [this](int c) { return caption(c); });
    QList<double> rowHeights;
    for (int row = 0; row < m_table.size(); ++row)
        rowHeights.append(rowHeight(metrics, [this, row](int c) { return cellText(row, c); }));
    const QList<int> firstRows = firstRowsOfPages(rowHeights, content.height() - captionHeight);

    const auto drawRow = [&](double top, double height, const QList<int>& band,
                             const QFontMetricsF& fm, const std::function<QString(int)>& text) {
        double left = content.left();
        for (int column : band) {
            const QRectF cell(left, top, layout.widths[column], height);
            painter.drawRect(cell);
            const QRectF inner = cell.adjusted(layout.padding, 0, -layout.padding, 0);
            const QString shown = text(column);
            painter.drawText(inner, textFlags(fm, shown, inner.width()), shown);
            left += layout.widths[column];
        }
    };
    int page = 0;
    for (int chunk = 0; chunk + 1 < firstRows.size(); ++chunk) {
        for (const QList<int>& band : layout.bands) {
            if (page > 0 && !printer.newPage())
                throw Exception(QStringLiteral("The printer refused a new page."));
            ++page;
            painter.setPen(Qt::black);
            QFont boldTitle = titleFont;
            boldTitle.setBold(true);
            painter.setFont(boldTitle);
            painter.drawText(header, Qt::AlignHCenter | Qt::AlignVCenter, Title);
            painter.setFont(titleFont);
            painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter, QString::number(page));

            painter.setFont(layout.bold);
            painter.setBrush(QColor(0xd9, 0xd9, 0xd9));
            double top = content.top();
            drawRow(top, captionHeight, band, boldMetrics, [this](int c) { return caption(c); });
            top += captionHeight;
            painter.setBrush(Qt::NoBrush);
            painter.setFont(layout.font);
            for (int row = firstRows[chunk]; row < firstRows[chunk + 1]; ++row) {
                drawRow(top, rowHeights[row], band, metrics,
                        [this, row](int c) { return cellText(row, c); });
                top += rowHeights[row];
            }
        }
    }
    painter.end();
}
