// The report window's prints: the result grid through a print preview, the
// current participation's sheet, and every participation's sheet in one job.
#include "ReportWindow.h"

#include "DrawingSurface.h"
#include "Errors.h"
#include "ExamPrinter.h"
#include "GridPrinter.h"
#include "GuardedCall.h"
#include "ProgressWindow.h"
#include "Prompts.h"
#include "ReportIcons.h"
#include "ReportRows.h"
#include "ResultTable.h"

#include <QAction>
#include <QHeaderView>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStackedWidget>
#include <QTableView>

namespace {

const QString PrintingError = QStringLiteral("Printing error: ");

} // namespace

void ReportWindow::makePrintActions()
{
    actionPrint = makeToolAction(printerIcon(false), [this] { printGridPreview(); });
    actionPrintAll = makeToolAction(printerIcon(true), [this] { printAllResults(); });
    actionPrintResult = makeToolAction(printerIcon(false), [this] { printCurrentResult(); });
    pickers.printDialog = [this](QPrinter& printer) {
        QPrintDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
    };
}

QPrinter& ReportWindow::printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

void ReportWindow::printGridPreview()
{
    if (!m_clientDataSet)
        return;
    // Widths in proportion to the grid's.
    QList<GridPrinter::Column> columns;
    for (int field : shownFields())
        columns.append({field, resultTableView->horizontalHeader()->sectionSize(field)});
    const GridPrinter grid(*m_clientDataSet, columns);
    QPrinter& target = printer();
    GridPrinter::setUpPage(target);
    QPrintPreviewDialog preview(&target, this);
    preview.setWindowTitle(QStringLiteral("Report"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [&grid](QPrinter* printer) { runGuarded([&] { grid.print(*printer); }); });
    preview.exec();
}

void ReportWindow::printCurrentResult()
{
    if (!mainSurface || !pickers.printDialog(printer()))
        return;
    ExamPrinter::printResult(*mainSurface, printer());
}

void ReportWindow::printAllResults()
{
    const std::unique_ptr<ReportRows> rows = reportRows();
    if (!rows || !mainSurface || !pickers.printDialog(printer()))
        return;
    QPrinter& target = printer();
    // A job left open by an earlier failure would take these sheets too.
    if (target.printerState() == QPrinter::Active)
        target.abort();
    const QRectF page(0, 0, target.width(), target.height());
    QPainter painter;
    try {
        if (!painter.begin(&target))
            throw Exception(QStringLiteral("The printer could not start the job."));
        runBatch(*rows, [&](int row) {
            rows->installWithHeader(row);
            showResultCard();
            mainSurface->paintResultOnThePrinterAll(painter, page);
            if (row + 1 < rows->size() && !target.newPage())
                throw Exception(QStringLiteral("The printer refused a new page."));
        });
        if (!painter.end())
            throw Exception(QStringLiteral("The printer could not finish the job."));
    } catch (const Exception& error) {
        // The sheets sent so far go with the job.
        if (painter.isActive()) {
            target.abort();
            painter.end();
        }
        cardPanel->setCurrentWidget(cardTable);
        prompts().showMessage(PrintingError + error.message(), Prompts::MessageKind::Error);
        return;
    }
    cardPanel->setCurrentWidget(cardTable);
}
