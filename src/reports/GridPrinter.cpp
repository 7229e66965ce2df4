#include "GridPrinter.h"

#include "Errors.h"
#include "ResultTable.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

namespace {

constexpr double MarginMm = 12.7;
constexpr double HeaderFooterMm = 6.35;
const QString Title = QStringLiteral("Report");

double mmToDevice(double mm, const QPrinter& printer)
{
    return mm / 25.4 * printer.resolution();
}

} // namespace

GridPrinter::GridPrinter(const ResultTable& table, QList<Column> columns)
    : m_table(table), m_columns(std::move(columns))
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

QString GridPrinter::cellText(int row, int field) const
{
    const QVariant value = m_table.value(row, field);
    if (value.isNull())
        return {};
    if (m_table.fields()[field].kind == ResultFieldKind::Float)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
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

    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(qMax(1, int(mmToDevice(3.2, printer))));
    QFont bold = font;
    bold.setBold(true);
    painter.setFont(font);
    const double rowHeight = painter.fontMetrics().height() * 1.5;
    const double padding = painter.fontMetrics().averageCharWidth() / 2.0;

    // Columns keep their proportions and together fill the width.
    double shownWidth = 0;
    for (const Column& column : m_columns)
        shownWidth += qMax(1, column.width);
    QList<QRectF> cells;
    double left = content.left();
    for (const Column& column : m_columns) {
        const double width = content.width() * qMax(1, column.width) / shownWidth;
        cells.append(QRectF(left, 0, width, rowHeight));
        left += width;
    }

    const int rowsPerPage = qMax(1, int((content.height() - rowHeight) / rowHeight));
    const int pages = qMax(1, (m_table.size() + rowsPerPage - 1) / rowsPerPage);
    const auto drawRow = [&](double top, const std::function<QString(int column)>& text) {
        for (int c = 0; c < cells.size(); ++c) {
            const QRectF cell = cells[c].translated(0, top);
            painter.drawRect(cell);
            const QRectF inner = cell.adjusted(padding, 0, -padding, 0);
            painter.drawText(
                inner, Qt::AlignVCenter | Qt::AlignLeft,
                painter.fontMetrics().elidedText(text(c), Qt::ElideRight, int(inner.width())));
        }
    };
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !printer.newPage())
            throw Exception(QStringLiteral("The printer refused a new page."));
        painter.setPen(Qt::black);
        painter.setFont(bold);
        painter.drawText(header, Qt::AlignHCenter | Qt::AlignVCenter, Title);
        painter.setFont(font);
        painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter, QString::number(page + 1));

        painter.setFont(bold);
        painter.setBrush(QColor(0xd9, 0xd9, 0xd9));
        drawRow(content.top(),
                [this](int c) { return m_table.fields()[m_columns[c].field].label; });
        painter.setBrush(Qt::NoBrush);
        painter.setFont(font);
        const int first = page * rowsPerPage;
        const int last = qMin(m_table.size(), first + rowsPerPage);
        for (int row = first; row < last; ++row)
            drawRow(content.top() + (row - first + 1) * rowHeight,
                    [this, row](int c) { return cellText(row, m_columns[c].field); });
    }
    painter.end();
}
