// The report window's exports: the result table as a workbook, and the
// participations' results as pictures, JSON, XML and HTML pages.
#include "ReportWindow.h"

#include "DrawingSurface.h"
#include "Errors.h"
#include "ExamTree.h"
#include "ExportFiles.h"
#include "ExportPickers.h"
#include "GuardedCall.h"
#include "MessageTable.h"
#include "ProgressWindow.h"
#include "Prompts.h"
#include "ReportIcons.h"
#include "ReportRows.h"
#include "ResultHtml.h"
#include "ResultJsonExport.h"
#include "ResultTable.h"
#include "ResultTranslate.h"
#include "ResultWorkbook.h"
#include "ResultXmlExport.h"
#include "UserSettings.h"

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QProgressBar>
#include <QTableView>

namespace {

// Fixed texts outside the message table.
const QString JsonSavingError = QStringLiteral("JSON saving error: ");
const QString HtmlSavingError = QStringLiteral("Ошибка сохранения HTML: ");

// A save dialog's default extension: given to a name chosen without one.
QString withDefaultExtension(const QString& fileName, const QString& extension)
{
    // QFileInfo::suffix is the text after the last dot, so "report" becomes "report.json" while
    // "report.txt" keeps the ending the organiser typed.
    return QFileInfo(fileName).suffix().isEmpty() ? fileName + extension : fileName;
}

} // namespace

QAction* ReportWindow::makeToolAction(const QIcon& icon, const std::function<void()>& slot)
{
    // The window is the action's parent and so deletes it; the text stays empty because only the
    // icon is given here.
    auto* action = new QAction(icon, QString(), this);
    // The slot is captured by value: the reference may be to a temporary that is gone once this
    // call returns. The transfer check runs at each trigger, not when the action is made.
    connectGuarded(action, &QAction::triggered, this, [slot] {
        if (!ProgressWindow::transferRunning())
            slot();
    });
    return action;
}

void ReportWindow::makeExportActions()
{
    const auto make = [this](const QIcon& icon, const std::function<void()>& slot) {
        return makeToolAction(icon, slot);
    };
    const QColor excel(0x21, 0x73, 0x46), picture(0x8e, 0x44, 0xad), data(0x2c, 0x6f, 0xbb),
        page(0xd3, 0x54, 0x00);
    const QString png = QStringLiteral("PNG"), jpg = QStringLiteral("JPG"),
                  xml = QStringLiteral("XML"), json = QStringLiteral("JSON"),
                  html = QStringLiteral("HTML");
    // The lambdas read pickers only when an action is triggered. That is why they can be set up
    // before the pickers are assigned below, and why pickers replaced later take effect without
    // remaking the actions.
    actionToExcel = make(fileKindIcon(QStringLiteral("XLSX"), excel), [this] { exportToExcel(); });
    // The naming question is an argument, so it is asked before anything else in the export; a
    // cancelled one arrives as -1 and ends the method there.
    actionPngAll = make(fileKindIcon(png, picture),
                        [this] { exportAllResultImages(true, pickers.exportNaming()); });
    actionJpgAll = make(fileKindIcon(jpg, picture),
                        [this] { exportAllResultImages(false, pickers.exportNaming()); });
    actionXmlAll = make(fileKindIcon(xml, data), [this] { exportToXml(true); });
    actionJsonAll = make(fileKindIcon(json, data), [this] { exportToJson(true); });
    actionResultToHtmlAll =
        make(fileKindIcon(html, page), [this] { exportAllToHtml(pickers.exportNaming()); });
    actionResultPng = make(fileKindIcon(png, picture), [this] { exportCurrentResultImage(true); });
    actionResultJpg = make(fileKindIcon(jpg, picture), [this] { exportCurrentResultImage(false); });
    actionResultXml = make(fileKindIcon(xml, data), [this] { exportToXml(false); });
    actionResultJson = make(fileKindIcon(json, data), [this] { exportToJson(false); });
    actionResultToHtml = make(fileKindIcon(html, page), [this] { exportCurrentToHtmlDialog(); });

    pickers.imageWidth = [this](int width) { return ImageWidthDialog::getWidth(width, this); };
    pickers.imageQuality = [this](int quality) {
        return ImageQualityDialog::getQuality(quality, this);
    };
    pickers.exportNaming = [this] { return ExportNamingDialog::select(this); };
}

// --- save dialogs ----------------------------------------------------------------

QString ReportWindow::offeredExportPath(std::initializer_list<QString> folders,
                                        const QString& extension) const
{
    // Before the project has arrived there is no exam name, and an empty one is passed on.
    const QString examName = m_downloadProject ? m_downloadProject->name() : QString();
    return exportFilePath(dialogStartFolder(folders),
                          safeFileName(examName, messageText(msg::Report)), extension);
}

QString ReportWindow::askExportFileName(const UserSettingName& kind, const QString& extension,
                                        const QString& filter)
{
    // The dialog starts where the organiser last saved this kind of file and
    // offers the exam's name.
    const QString chosen = prompts().saveFileName(
        QString(), offeredExportPath({userSettings->lastExportPath(kind)}, extension), filter);
    // Only the folder is remembered, and it is stored before anything is written, so it stays
    // stored even when the export then fails. A cancelled dialog leaves the earlier folder in
    // place.
    if (!chosen.isEmpty())
        userSettings->setLastExportPath(kind, QFileInfo(chosen).absolutePath());
    return chosen;
}

// --- rows and the batch frame ----------------------------------------------------

std::unique_ptr<ReportRows> ReportWindow::reportRows()
{
    // Both the table and the project are needed, as every row is shown by installing its
    // participation in the project. Callers take null as nothing to export and return quietly.
    if (!m_clientDataSet || m_clientDataSet->size() == 0 || !m_downloadProject)
        return nullptr;
    return std::make_unique<ReportRows>(*m_downloadProject, *m_clientDataSet, answers);
}

// Walks the header by screen position and translates each position to the field's own index. With
// fields 0, 1, 2, field 2 dragged to the front and field 1 hidden, the result is 2, 0.
QList<int> ReportWindow::shownFields() const
{
    const QHeaderView& header = *resultTableView->horizontalHeader();
    QList<int> fields;
    for (int visual = 0; visual < header.count(); ++visual) {
        const int logical = header.logicalIndex(visual);
        if (!header.isSectionHidden(logical))
            fields.append(logical);
    }
    return fields;
}

// Without a current cell the view's index has row -1, and the first row is used instead, as it is
// for a row past the table's end. Row 0 exists only in a table that isn't empty, so callers obtain
// their rows from reportRows first.
int ReportWindow::currentRow() const
{
    const int row = resultTableView->currentIndex().row();
    return row >= 0 && m_clientDataSet && row < m_clientDataSet->size() ? row : 0;
}

void ReportWindow::runBatch(ReportRows& rows, const std::function<void(int row)>& writeRow)
{
    // Declared before the frame and so destroyed after it: the current row is installed again
    // while the bar still shows, then the bar is hidden.
    ProgressRun progress(*this, rows.size());
    struct Frame
    {
        ReportWindow& window;
        ReportRows& rows;
        // Taken before the first row is written, so the row to return to is the one that was
        // current when the batch began.
        int bookmark;
        Frame(ReportWindow& window, ReportRows& rows)
            : window(window), rows(rows), bookmark(window.currentRow())
        {
            window.resultTableView->setEnabled(false);
        }
        // Runs on a normal end and while an exception from writeRow passes through. In the second
        // case another exception leaving the destructor would terminate the program, hence the
        // catch below.
        ~Frame()
        {
            window.resultTableView->setEnabled(true);
            // The result card shows the project: it must hold the current
            // row's participation again, not the batch's last one. Its times
            // were written by the loader and read back without fail.
            try {
                rows.installWithHeader(bookmark);
            } catch (const Exception&) {
            }
        }
    } frame(*this, rows);
    // Rows count from 0 and the bar from 1: with 5 rows it goes from 1 to 5, moving before each
    // row is written. An exception from writeRow ends the loop, so the later rows are not written.
    for (int row = 0; row < rows.size(); ++row) {
        // The batch blocks the window; the bar is painted at once.
        progressBar->setValue(row + 1);
        progressBar->repaint();
        writeRow(row);
    }
}

// --- workbook ------------------------------------------------------------------------

void ReportWindow::exportToExcel()
{
    // The workbook is made from the table alone, so neither the project nor an installed row is
    // needed and reportRows is not used.
    if (!m_clientDataSet)
        return;
    const QString name =
        askExportFileName(UserSettingNames::LastWorkbookExportPath, QStringLiteral(".xlsx"),
                          QStringLiteral("Excel file (*.xlsx)"));
    if (name.isEmpty())
        return;
    // Hidden columns are left out and the others keep their order on the screen, because the field
    // list comes from the grid's header.
    writeResultWorkbook(*m_clientDataSet, shownFields(),
                        withExtension(name, QStringLiteral(".xlsx")));
}

// --- pictures --------------------------------------------------------------------------

bool ReportWindow::pickImageSettings(bool isPng, int& width, int& quality)
{
    // The dialog starts from the stored width. An accepted width is stored at once, so it is kept
    // even when the quality question after it is cancelled.
    width = pickers.imageWidth(userSettings->exportedResultImagesWidth());
    if (width == -1)
        return false;
    userSettings->setExportedResultImagesWidth(width);
    quality = userSettings->exportedResultImagesQuality();
    // PNG pictures skip the quality question; the caller still receives the stored quality, which
    // is left unchanged.
    if (isPng)
        return true;
    quality = pickers.imageQuality(quality);
    if (quality == -1)
        return false;
    userSettings->setExportedResultImagesQuality(quality);
    return true;
}

bool ReportWindow::prepareResultSurface()
{
    if (!mainSurface)
        return false;
    mainSurface->setPaintType(SurfacePaintType::ShowResult);
    // The surface gets a plain pointer while the window keeps ownership, so the project must
    // outlive its use there. Installing another row changes this same project, which lets a batch
    // prepare the surface once for all its rows.
    mainSurface->setPaintObject(m_downloadProject.get());
    resultLanguageIndex = languageIndex();
    return true;
}

void ReportWindow::exportCurrentResultImage(bool isPng)
{
    int width = 0;
    int quality = 0;
    // The order matters: when a settings dialog is cancelled the second call is not made, and the
    // surface keeps what it was showing.
    if (!pickImageSettings(isPng, width, quality) || !prepareResultSurface())
        return;
    const std::unique_ptr<ReportRows> rows = reportRows();
    if (!rows)
        return;
    const QString name =
        askExportFileName(UserSettingNames::LastPictureExportPath,
                          isPng ? QStringLiteral(".png") : QStringLiteral(".jpg"), QString());
    if (name.isEmpty())
        return;
    // The surface draws the project, so the row must be installed before the picture is made;
    // otherwise the picture would show whichever participation was installed last.
    rows->installWithHeader(currentRow());
    mainSurface->exportResultImage(name, float(width), isPng, quality);
}

void ReportWindow::exportEveryRowToFolder(
    int naming, const QString& extension,
    const std::function<void(ReportRows& rows, int row, const QString& path)>& writeRow)
{
    // The naming must be a real choice by now, since it is cast to ExportNaming below; both
    // callers turn back on -1 beforehand.
    const std::unique_ptr<ReportRows> rows = reportRows();
    if (!rows)
        return;
    const QString folder = prompts().existingDirectory(
        messageText(msg::SelectExportFolder),
        dialogStartFolder({userSettings->lastExportPath(UserSettingNames::LastFolderExportPath)}));
    if (folder.isEmpty())
        return;
    userSettings->setLastExportPath(UserSettingNames::LastFolderExportPath, folder);
    // Capturing by reference is sound because runBatch calls the lambda only before it returns,
    // while the folder, rows and writeRow still exist.
    runBatch(*rows, [&](int row) {
        // Installed ahead of writeRow, so a writer such as the picture export can draw the project
        // without installing anything itself.
        rows->installWithHeader(row);
        writeRow(*rows, row,
                 exportFilePath(folder, rows->fileBaseName(row, ExportNaming(naming)), extension));
    });
}

void ReportWindow::exportAllResultImages(bool isPng, int naming)
{
    int width = 0;
    int quality = 0;
    if (naming == -1 || !pickImageSettings(isPng, width, quality) || !prepareResultSurface())
        return;
    // The picture's extension is the surface's to add.
    exportEveryRowToFolder(naming, QString(), [&](ReportRows&, int, const QString& path) {
        mainSurface->exportResultImage(path, float(width), isPng, quality);
    });
}

// --- JSON and XML ----------------------------------------------------------------------

namespace {

// Makes one plain function per export class, whose address fits RecordsExportMaker. JSON and XML
// can then share exportRecords and differ only in the class named at the call.
template <class Export>
std::unique_ptr<ResultRecordsExport> makeRecordsExport(ExportFileWriter& file)
{
    return std::make_unique<Export>(file);
}

} // namespace

void ReportWindow::exportRecords(bool allRows, const UserSettingName& kind, const QString& filter,
                                 const QString& extension, const RecordsExportMaker& makeExport)
{
    const std::unique_ptr<ReportRows> rows = reportRows();
    if (!rows)
        return;
    const QString name = askExportFileName(kind, extension, filter);
    if (name.isEmpty())
        return;
    // The file is declared before the export that is built on it, so it is destroyed after it.
    ExportFileWriter file(withDefaultExtension(name, extension));
    const std::unique_ptr<ResultRecordsExport> records = makeExport(file);
    // One object serves all rows and is filled again for each, so it holds only the row being
    // added.
    ResultValues values;
    const auto add = [&](int row, int number) {
        // The install must come first: the values are read from the project, which would otherwise
        // still hold the participation of another row.
        rows->install(row);
        values.readFrom(rows->project());
        records->addRecord(number, rows->recordHeader(row), values);
    };
    // Record numbers start at 1: rows 0, 1, 2 become records 1, 2, 3. A single export is number 1
    // even when the current row is the fifth.
    if (allRows)
        runBatch(*rows, [&](int row) { add(row, row + 1); });
    else
        add(currentRow(), 1);
    // The export finishes its output before the file is committed. An exception from any row skips
    // both steps.
    records->finish();
    file.commit();
}

void ReportWindow::exportToJson(bool allRows)
{
    // Only a FileError is reported here, with the JSON prefix; other exceptions go on to the
    // caller.
    try {
        exportRecords(allRows, UserSettingNames::LastJsonExportPath,
                      QStringLiteral("JSON files (*.json)"), QStringLiteral(".json"),
                      &makeRecordsExport<ResultJsonExport>);
    } catch (const FileError& error) {
        prompts().showMessage(JsonSavingError + error.message(), Prompts::MessageKind::Error);
    }
}

void ReportWindow::exportToXml(bool allRows)
{
    exportRecords(allRows, UserSettingNames::LastXmlExportPath, QStringLiteral("XML files (*.xml)"),
                  QStringLiteral(".xml"), &makeRecordsExport<ResultXmlExport>);
}

// --- HTML pages --------------------------------------------------------------------------

void ReportWindow::exportCurrentToHtmlDialog()
{
    const std::unique_ptr<ReportRows> rows = reportRows();
    if (!rows)
        return;
    const QString name =
        askExportFileName(UserSettingNames::LastHtmlExportPath, QStringLiteral(".html"),
                          QStringLiteral("HTML files (*.html)"));
    if (name.isEmpty())
        return;
    // No install is needed before this call, as saveRowHtml does it.
    saveRowHtml(*rows, currentRow(), withDefaultExtension(name, QStringLiteral(".html")));
}

void ReportWindow::exportAllToHtml(int naming)
{
    if (naming == -1)
        return;
    // The result is not checked because the pages are built from the values read from the project,
    // not from the surface, so they are written without a main surface too.
    prepareResultSurface();
    exportEveryRowToFolder(
        naming, QStringLiteral(".html"),
        [this](ReportRows& rows, int row, const QString& path) { saveRowHtml(rows, row, path); });
}

void ReportWindow::saveRowHtml(ReportRows& rows, int row, const QString& fileName)
{
    // In a batch the row is already installed, but the single export relies on this call.
    rows.install(row);
    // The page is built in memory before the file is touched, and outside the try: a failure while
    // building passes to the caller and ends a batch, unlike a failure to save.
    const QByteArray page =
        buildResultHtml(rows.recordHeader(row), ResultValues::read(rows.project()), languageIndex(),
                        QDateTime::currentDateTime());
    try {
        saveExportFile(fileName, page);
    } catch (const Exception& error) {
        // Shown once per failed page: if 3 of 10 pages can't be saved, three messages appear and
        // the other seven pages are written.
        prompts().showMessage(HtmlSavingError + error.message(), Prompts::MessageKind::Error);
    }
}
