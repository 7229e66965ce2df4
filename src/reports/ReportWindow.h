#pragma once

#include "ResultLoader.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QModelIndex;
class QIcon;
struct UserSettingName;
class QPrinter;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QTableView;
class QToolButton;
class ExamProject;
class Question;
class ExportFileWriter;
class ResultRecordsExport;
class ReportRows;
class ResultTable;
struct ResultRecordHeader;
struct ResultValues;

// The report on finished participations of one uploaded exam. When shown it
// downloads the exam's project, states the price and asks for consent, reads
// the selected participations, scores each on the project and shows them in
// a table; only then is the balance charged, for what was delivered. A
// double-click shows a participation's result sheet on the main drawing
// surface; a click on a question of the sheet shows the question.
//
// The opener fills m_cid, m_eid and selections (finished participations only)
// and shows the window modally when selections is not empty.
class ReportWindow : public QDialog
{
    Q_OBJECT
public:
    explicit ReportWindow(QWidget* parent = nullptr);
    ~ReportWindow() override;

    bool m_closeAfterShow = false;
    qint32 m_finishedExaminersCount = 0;
    qint64 m_cid = 0;
    qint64 m_eid = 0;
    std::unique_ptr<ExamProject> m_downloadProject;
    ReportAnswers answers;
    QList<qint64> selections;

    // Cards and the panels other windows fill.
    QStackedWidget* cardPanel;
    QWidget* cardTable;
    QWidget* cardResult;
    QWidget* cardQuestion;
    QTableView* resultTableView;
    // Says that the results shown were paid for by an earlier charge that
    // was confirmed only later; hidden otherwise.
    QLabel* paidNotice;
    QScrollArea* scrollBoxResult;
    QWidget* panelResult;
    QLabel* panelQuestionTool; // its text is the question's caption
    QWidget* panelHeaderViewQuestion;
    QWidget* panelPageViewQuestion;
    QWidget* panelFooterViewQuestion;
    QProgressBar* progressBar; // shown only while something runs, see ProgressRun
    QAction* actionBack;
    QAction* actionBackToTable;
    QAction* actionBackToResult;

    // Shows a question of the loaded project in the question card: its
    // caption, its header and footer lines when they hold text, and its one
    // page (a picture, or a file to play) or the picker of its pages.
    void showQuestion(Question& question);
    // Printing (ReportWindowPrinting.cpp) and exports
    // (ReportWindowExports.cpp): the table card's act on every row, the
    // result card's on the current row.
    QAction* actionPrint;
    QAction* actionPrintAll;
    QAction* actionToExcel;
    QAction* actionPngAll;
    QAction* actionJpgAll;
    QAction* actionXmlAll;
    QAction* actionJsonAll;
    QAction* actionResultToHtmlAll;
    QAction* actionPrintResult;
    QAction* actionResultPng;
    QAction* actionResultJpg;
    QAction* actionResultXml;
    QAction* actionResultJson;
    QAction* actionResultToHtml;

    // What the exports and prints ask the organiser; each answers -1 (or
    // false) when cancelled. The window's own dialogs unless a test puts
    // others in place.
    struct Pickers
    {
        std::function<int(int currentWidth)> imageWidth;
        std::function<int(int currentQuality)> imageQuality;
        std::function<int()> exportNaming;
        std::function<bool(QPrinter&)> printDialog;
    } pickers;

    // The result table; replaced by every load.
    ResultTable* clientDataSet() const { return m_clientDataSet; }

    // Shows the window's progress bar for as long as it lives, counting up
    // to maximum (0: a busy bar without a count); hidden again at its end,
    // also when the work fails.
    class ProgressRun
    {
    public:
        ProgressRun(ReportWindow& window, int maximum);
        ~ProgressRun();
        ProgressRun(const ProgressRun&) = delete;
        ProgressRun& operator=(const ProgressRun&) = delete;

    private:
        ReportWindow& m_window;
    };

public slots:
    // Does nothing while the project downloads (Escape, the close button and
    // the back action all end here).
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // An action of the tool bars; it does nothing while a transfer runs (the
    // table is empty until the project has arrived).
    QAction* makeToolAction(const QIcon& icon, const std::function<void()>& slot);
    void makeExportActions();
    void makePrintActions();
    QWidget* makeTableCard();
    QWidget* makeResultCard();
    QWidget* makeQuestionCard();

    void loadReport();
    // States the price and asks for consent; false (and the window closes)
    // when the balance does not cover it or the organiser declines.
    bool consentToPrice();
    void followResize();
    void showResultOfRow(const QModelIndex& index);
    void goBack();
    void backToTable();
    void backToResult();

    std::unique_ptr<ExamProject> downloadProject();
    // False when the server could not be reached (the window then closes).
    bool loadResults();
    void rebuildGridColumns();
    // Columns as wide as their content and caption, long texts elided at a
    // readable width; done once per load.
    void fitGridColumns();
    void showResultCard();
    void placeResultSurface();
    // Charges the documents of every scored participation; the message to
    // show when the charge is not known to be made (the balance did not
    // cover it, the server refused, stayed busy or out of reach).
    std::optional<QString> chargeDelivered();
    void closeAfterShow();

    // Exports ---------------------------------------------------------------
    // The loaded rows; null when there are none.
    std::unique_ptr<ReportRows> reportRows();
    // The row the result card's actions work on.
    int currentRow() const;
    // The grid's visible columns as the organiser arranged them.
    QList<int> shownFields() const;
    // Runs writeRow for every row in table order: the progress bar counts
    // the rows and the table is disabled meanwhile; afterwards the current
    // row's participation is installed again, also when a row fails.
    void runBatch(ReportRows& rows, const std::function<void(int row)>& writeRow);
    void exportToExcel();
    // Asks for a folder and writes every row, installed with its header, to
    // the folder under the name the naming index gives it plus extension.
    void exportEveryRowToFolder(
        int naming, const QString& extension,
        const std::function<void(ReportRows& rows, int row, const QString& path)>& writeRow);
    void exportCurrentResultImage(bool isPng);
    void exportAllResultImages(bool isPng, int naming);
    // Width and quality of pictures, asked and stored; false when cancelled.
    bool pickImageSettings(bool isPng, int& width, int& quality);
    // The main surface shows the project's result sheet; false without one.
    bool prepareResultSurface();
    using RecordsExportMaker =
        std::function<std::unique_ptr<ResultRecordsExport>(ExportFileWriter& file)>;
    // Asks for a file of one type (filter, extension), then writes every row,
    // or the current row as number 1, into it through the export made for
    // it. Nothing happens without rows or when the dialog is cancelled.
    void exportRecords(bool allRows, const UserSettingName& kind, const QString& filter,
                       const QString& extension, const RecordsExportMaker& makeExport);
    // The exam's name made a file name, with extension, in the first of
    // folders that is there (see dialogStartFolder).
    QString offeredExportPath(std::initializer_list<QString> folders,
                              const QString& extension) const;
    // A save dialog for an export of one kind (a LastXxxExportPath name of
    // the user settings); empty when cancelled.
    QString askExportFileName(const UserSettingName& kind, const QString& extension,
                              const QString& filter);
    void exportToJson(bool allRows);
    void exportToXml(bool allRows);
    void exportCurrentToHtmlDialog();
    void exportAllToHtml(int naming);
    // Writes the page of the row (installed here); a failure is shown and
    // does not stop a batch.
    void saveRowHtml(ReportRows& rows, int row, const QString& fileName);

    // Printing --------------------------------------------------------------
    // The printer of this window's prints; it keeps the organiser's choices
    // from one print to the next.
    QPrinter& printer();
    // The print dialog, its Print to File offering the exam's name in the
    // folder of the report's exports; false when cancelled.
    bool askPrinter();
    // The file Print to File offers: the exam's name (.pdf) where the
    // organiser last exported from a report, the workbook's folder first.
    QString offeredPrintFile() const;
    void printGridPreview();
    void printCurrentResult();
    void printAllResults();

    ResultTable* m_clientDataSet = nullptr;
    std::unique_ptr<QPrinter> m_printer;
    bool m_shown = false;
    bool m_questionShown = false; // the surfaces have shown parts of the project
    int m_progressRuns = 0;       // ProgressRun objects alive
};

// The report window while it exists (the main window shows clicked
// questions in it).
extern QPointer<ReportWindow> reportWindow;
