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
#include "UserSettings.h"

#include <QAction>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStackedWidget>
#include <QTableView>

namespace {

const QString PrintingError = QStringLiteral("Printing error: ");

// Runs ask (a print dialog; true when the organiser prints) with Print to
// File offering path instead of the toolkit's print.pdf in the home folder.
// A file printed to before stays on offer. The offer is withdrawn unless
// the organiser prints to it, so that a device never keeps a file name of
// the program's and a later offer may be another.
bool askOfferingPrintFile(QPrinter& printer, const QString& path, const std::function<bool()>& ask)
{
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        return ask();
    const bool device = printer.outputFormat() == QPrinter::NativeFormat;
    const QString deviceName = printer.printerName();
    // A name ending in .pdf makes the printer a PDF file.
    printer.setOutputFileName(path);
    if (device) {
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(deviceName);
    }
    const bool accepted = ask();
    if (!accepted || printer.outputFormat() == QPrinter::NativeFormat)
        printer.setOutputFileName(QString());
    return accepted;
}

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

QString ReportWindow::offeredPrintFile() const
{
    using namespace UserSettingNames;
    const auto last = [](const UserSettingName& kind) {
        return userSettings->lastExportPath(kind);
    };
    return offeredExportPath({last(LastWorkbookExportPath), last(LastPictureExportPath),
                              last(LastHtmlExportPath), last(LastJsonExportPath),
                              last(LastXmlExportPath), last(LastFolderExportPath)},
                             QStringLiteral(".pdf"));
}

bool ReportWindow::askPrinter()
{
    return askOfferingPrintFile(printer(), offeredPrintFile(),
                                [this] { return pickers.printDialog(printer()); });
}

void ReportWindow::printGridPreview()
{
    if (!m_clientDataSet)
        return;
    const GridPrinter grid(*m_clientDataSet, shownFields());
    QPrinter& target = printer();
    GridPrinter::setUpPage(target);
    QPrintPreviewDialog preview(&target, this);
    preview.setWindowTitle(QStringLiteral("Report"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [&grid](QPrinter* printer) { runGuarded([&] { grid.print(*printer); }); });
    // The preview's print button opens the print dialog; the preview ends
    // accepted when it printed.
    askOfferingPrintFile(target, offeredPrintFile(),
                         [&preview] { return preview.exec() == QDialog::Accepted; });
}

void ReportWindow::printCurrentResult()
{
    if (!mainSurface || !askPrinter())
        return;
    ExamPrinter::printResult(*mainSurface, printer());
}

void ReportWindow::printAllResults()
{
    const std::unique_ptr<ReportRows> rows = reportRows();
    if (!rows || !mainSurface || !askPrinter())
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
