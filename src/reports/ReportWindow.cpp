#include "ReportWindow.h"

#include "AppCursors.h"
#include "BackgroundRelease.h"
#include "CloudClient.h"
#include "CompactAnswers.h"
#include "DataModule.h"
#include "DrawingSurface.h"
#include "Errors.h"
#include "ExamTree.h"
#include "GuardedCall.h"
#include "MessageTable.h"
#include "ProgressWindow.h"
#include "Prompts.h"
#include "ReportRows.h"
#include "ResultTable.h"
#include "StreamedQuery.h"
#include "TessarinUtils.h"
#include "TranslateWindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <optional>
#include <utility>

QPointer<ReportWindow> reportWindow;

namespace {

// The drawing surface's cursor inside the report.
constexpr int ResultSurfaceCursor = 6;
// A text column grows with its content up to about this many characters;
// longer texts are elided (their cells' tool tips hold them whole).
constexpr int ReadableColumnChars = 40;

void setReportCaptions(ReportWindow& form)
{
    form.setWindowTitle(messageText(msg::Report));
    // The tool buttons show only pictures; their tool tips say what they do.
    const std::pair<QAction*, QString> tips[] = {
        {form.actionBack, messageText(msg::TipCloseReport)},
        {form.actionBackToTable, messageText(msg::TipBackToTable)},
        {form.actionBackToResult, messageText(msg::TipBackToResult)},
        {form.actionPrint, messageText(msg::TipPrintTable)},
        {form.actionPrintAll, messageText(msg::TipPrintAll)},
        {form.actionPrintResult, messageText(msg::TipPrintOne)},
        {form.actionToExcel, messageText(msg::TipExportTable)},
        {form.actionPngAll, messageText(msg::TipExportAll, {"PNG"})},
        {form.actionJpgAll, messageText(msg::TipExportAll, {"JPG"})},
        {form.actionXmlAll, messageText(msg::TipExportAll, {"XML"})},
        {form.actionJsonAll, messageText(msg::TipExportAll, {"JSON"})},
        {form.actionResultToHtmlAll, messageText(msg::TipExportAll, {"HTML"})},
        {form.actionResultPng, messageText(msg::TipExportOne, {"PNG"})},
        {form.actionResultJpg, messageText(msg::TipExportOne, {"JPG"})},
        {form.actionResultXml, messageText(msg::TipExportOne, {"XML"})},
        {form.actionResultJson, messageText(msg::TipExportOne, {"JSON"})},
        {form.actionResultToHtml, messageText(msg::TipExportOne, {"HTML"})},
    };
    for (const auto& [action, tip] : tips)
        action->setToolTip(tip);
}

const CaptionSetterRegistration<ReportWindow> reportCaptions(TranslatedWindow::Report,
                                                             &setReportCaptions);

QToolButton* actionButton(QAction* action, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setDefaultAction(action);
    button->setIconSize(QSize(32, 32));
    button->setMinimumSize(36, 33);
    return button;
}

// A tool panel with actions from the left and the back action at its right
// edge.
QWidget* toolPanel(const QList<QAction*>& actions, QAction* back, QWidget* parent)
{
    auto* panel = new QWidget(parent);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    for (QAction* action : actions)
        layout->addWidget(actionButton(action, panel));
    layout->addStretch();
    layout->addWidget(actionButton(back, panel));
    return panel;
}

// The grid shows a new table; the old selection model goes with the old table.
void setGridModel(QTableView& view, QAbstractItemModel* model)
{
    QItemSelectionModel* previous = view.selectionModel();
    view.setModel(model);
    if (previous && previous != view.selectionModel())
        delete previous;
}

} // namespace

ReportWindow::ReportWindow(QWidget* parent) : QDialog(parent)
{
    reportWindow = this;
    setObjectName(QStringLiteral("reportWindow"));
    QFont windowFont(QStringLiteral("Segoe UI"));
    windowFont.setPixelSize(13);
    setFont(windowFont);
    setWindowState(Qt::WindowMaximized);

    actionBack = new QAction(style()->standardIcon(QStyle::SP_DialogCloseButton), QString(), this);
    actionBackToTable = new QAction(style()->standardIcon(QStyle::SP_ArrowBack), QString(), this);
    actionBackToResult = new QAction(style()->standardIcon(QStyle::SP_ArrowBack), QString(), this);
    connectGuarded(actionBack, &QAction::triggered, this, [this] { goBack(); });
    connectGuarded(actionBackToTable, &QAction::triggered, this, [this] { backToTable(); });
    connectGuarded(actionBackToResult, &QAction::triggered, this, [this] { backToResult(); });
    makePrintActions();
    makeExportActions();

    cardPanel = new QStackedWidget(this);
    cardTable = makeTableCard();
    cardResult = makeResultCard();
    cardQuestion = makeQuestionCard();
    cardPanel->addWidget(cardTable);
    cardPanel->addWidget(cardResult);
    cardPanel->addWidget(cardQuestion);

    progressBar = new QProgressBar(this);
    progressBar->setTextVisible(false);
    progressBar->setStyleSheet(
        QStringLiteral("QProgressBar { background: white; border: 1px solid black; }"
                       "QProgressBar::chunk { background: black; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(cardPanel, 1);
    layout->addWidget(progressBar);
    progressBar->hide();
}

ReportWindow::~ReportWindow()
{
    // The surfaces outlive this window; they must not keep painting the
    // project that goes with it.
    // Compared by address: what the surface showed before may be gone.
    if (mainSurface && m_downloadProject &&
        mainSurface->paintObject() == PaintObject(m_downloadProject.get()))
        mainSurface->setPaintObject(nullptr);
    if (m_questionShown)
        for (DrawingSurface* surface :
             {mainSurface.data(), headerSurface.data(), footerSurface.data()})
            if (surface) {
                surface->setPaintType(SurfacePaintType::None);
                surface->setPaintObject(nullptr);
            }
    // Like the result table's rows, the answers of a large report take a
    // while to free; the window closes without waiting for that.
    releaseInBackground(std::move(answers));
}

QWidget* ReportWindow::makeTableCard()
{
    auto* card = new QWidget(this);
    resultTableView = new QTableView(card);
    resultTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    resultTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    // One line per participation: a long text is elided, not wrapped.
    resultTableView->setWordWrap(false);
    resultTableView->setTextElideMode(Qt::ElideRight);
    resultTableView->verticalHeader()->setVisible(true);
    QFont header = resultTableView->horizontalHeader()->font();
    header.setBold(true);
    resultTableView->horizontalHeader()->setFont(header);
    connect(resultTableView, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { runGuarded([&] { showResultOfRow(index); }); });

    paidNotice = new QLabel(card);
    paidNotice->setWordWrap(true);
    paidNotice->setContentsMargins(6, 4, 6, 4);
    paidNotice->hide();

    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolPanel({actionPrint, actionPrintAll, actionToExcel, actionPngAll,
                                 actionJpgAll, actionXmlAll, actionJsonAll, actionResultToHtmlAll},
                                actionBack, card));
    layout->addWidget(paidNotice);
    layout->addWidget(resultTableView, 1);
    return card;
}

QWidget* ReportWindow::makeResultCard()
{
    auto* card = new QWidget(this);
    scrollBoxResult = new QScrollArea(card);
    scrollBoxResult->setWidgetResizable(false);
    scrollBoxResult->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panelResult = new QWidget;
    scrollBoxResult->setWidget(panelResult);

    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolPanel({actionPrintResult, actionResultPng, actionResultJpg,
                                 actionResultXml, actionResultJson, actionResultToHtml},
                                actionBackToTable, card));
    layout->addWidget(scrollBoxResult, 1);
    return card;
}

QWidget* ReportWindow::makeQuestionCard()
{
    auto* card = new QWidget(this);
    panelQuestionTool = new QLabel(card);
    // It names the subject and the question of the downloaded project.
    panelQuestionTool->setTextFormat(Qt::PlainText);
    QFont captionFont = font();
    captionFont.setPixelSize(24);
    panelQuestionTool->setFont(captionFont);
    panelQuestionTool->setAlignment(Qt::AlignCenter);
    panelQuestionTool->setMinimumHeight(40);
    auto* toolLayout = new QHBoxLayout(panelQuestionTool);
    toolLayout->setContentsMargins(2, 2, 2, 2);
    toolLayout->addStretch();
    toolLayout->addWidget(actionButton(actionBackToResult, panelQuestionTool));

    panelHeaderViewQuestion = new QWidget(card);
    panelHeaderViewQuestion->setFixedHeight(120);
    panelPageViewQuestion = new QWidget(card);
    panelFooterViewQuestion = new QWidget(card);
    panelFooterViewQuestion->setFixedHeight(120);

    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panelQuestionTool);
    layout->addWidget(panelHeaderViewQuestion);
    layout->addWidget(panelPageViewQuestion, 1);
    layout->addWidget(panelFooterViewQuestion);
    return card;
}

// --- showing -------------------------------------------------------------------

void ReportWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    loadReport();
    if (m_closeAfterShow)
        QMetaObject::invokeMethod(this, &ReportWindow::reject, Qt::QueuedConnection);
}

void ReportWindow::closeAfterShow()
{
    m_closeAfterShow = true;
}

void ReportWindow::loadReport()
{
    cardPanel->setCurrentWidget(cardTable);
    try {
        m_downloadProject = downloadProject();
    } catch (const Exception& error) {
        // Only the report closes: the organiser may have unsaved work in the
        // program's other windows.
        prompts().showMessage(error.message(), Prompts::MessageKind::Error);
        closeAfterShow();
        return;
    }
    try {
        // The account's money steps whose outcome was not learnt are settled
        // first: one may be the charge for this very report.
        dataModule->settleSteps(m_cid);
        const bool paid = dataModule->reportPaid(m_cid, m_eid, selections);
        if (!paid && !consentToPrice())
            return;
        if (!loadResults())
            return;
        rebuildGridColumns();
        if (paid) {
            dataModule->forgetPaidReport(m_cid, m_eid, selections);
            paidNotice->setText(messageText(msg::ReportPaidEarlier));
            paidNotice->show();
            return;
        }
        const std::optional<QString> refusal = chargeDelivered();
        if (refusal) {
            setGridModel(*resultTableView, nullptr);
            prompts().showMessage(*refusal);
            closeAfterShow();
        }
    } catch (const UnconfirmedStep& error) {
        // Nothing is shown or charged before the earlier step is settled.
        prompts().showMessage(error.message());
        closeAfterShow();
    } catch (const Exception& error) {
        // Nothing is charged; the window stays with what was loaded.
        showException(error);
    }
}

bool ReportWindow::consentToPrice()
{
    const qint64 balance = dataModule->getUserBalance(m_cid);
    const qint64 documents = m_downloadProject->questionCount();
    const qint64 price = documents * m_finishedExaminersCount;
    if (balance < price) {
        prompts().showMessage(messageText(msg::NotEnoughBalance));
        closeAfterShow();
        return false;
    }
    const QString consent =
        messageText(msg::ConfirmReportCharge, {documents, m_finishedExaminersCount, documents,
                                               m_finishedExaminersCount, price});
    if (prompts().question(consent, Prompts::Buttons::YesNo) != Prompts::Answer::Yes) {
        closeAfterShow();
        return false;
    }
    return true;
}

std::unique_ptr<ExamProject> ReportWindow::downloadProject()
{
    auto project = std::make_unique<ExamProject>(false);
    ScreenCursorGuard busy(crBusy);
    const QString remoteName = QStringLiteral("%1_%2").arg(m_cid).arg(m_eid);
    DownloadResult download;
    {
        // The progress window locks this window's actions and its closing;
        // Escape and direct calls of the back slots check the lock too.
        const std::unique_ptr<ProgressWindow> wait = std::make_unique<ProgressWindow>();
        formWait = wait.get();
        formWait->setProjectFile(remoteName);
        formWait->compactProgress(messageText(msg::LoadingProject),
                                  messageText(msg::LoadingProjectForReport));
        download = CloudClient::downloadStream(QStringLiteral("TQ_EXAMS"), remoteName);
    }
    // "Project not found!" only when the server says there is no such file;
    // any other failure shows what went wrong and where.
    if (!download.ok)
        throw FileError(download.missing ? messageText(msg::ProjectNotFound) : download.errorText);
    project->loadFromStreamZip(download.data);
    return project;
}

bool ReportWindow::loadResults()
{
    try {
        dataModule->connect();
    } catch (const Exception&) {
    }
    if (!dataModule->connected()) {
        prompts().showMessage(messageText(msg::UnableToConnectToServer));
        closeAfterShow();
        return false;
    }

    setGridModel(*resultTableView, nullptr);
    delete m_clientDataSet;
    m_clientDataSet = new ResultTable(this);
    m_clientDataSet->createFields(*m_downloadProject);

    // The rows are read from the server as they are loaded, so that only
    // the rows in hand take memory on this side.
    std::optional<StreamedQuery> query;
    {
        ScreenCursorGuard busy(crBusy);
        query.emplace(dataModule->openedConnection(), reportQueryText(m_cid, m_eid, selections));
    }

    // The grid is disabled and the rows reach it in one piece at the end,
    // also when a row fails.
    struct Loading
    {
        ReportWindow& window;
        ScreenCursorGuard busy{crBusy};
        ProgressRun progress{window, 0};
        explicit Loading(ReportWindow& window) : window(window)
        {
            window.resultTableView->setEnabled(false);
            window.m_clientDataSet->beginLoad();
        }
        ~Loading()
        {
            window.m_clientDataSet->endLoad();
            window.resultTableView->setEnabled(true);
        }
    } loading(*this);
    ResultLoader(*m_downloadProject, *m_clientDataSet, answers).loadRows(*query);
    return true;
}

void ReportWindow::rebuildGridColumns()
{
    resultTableView->setUpdatesEnabled(false);
    setGridModel(*resultTableView, m_clientDataSet);
    const QList<ResultField>& fields = m_clientDataSet->fields();
    for (int i = 0; i < fields.size(); ++i)
        resultTableView->setColumnHidden(i, !fields[i].visible);
    if (m_clientDataSet->size() > 0)
        resultTableView->setCurrentIndex(
            m_clientDataSet->index(0, int(ResultTable::FixedField::Login)));
    fitGridColumns();
    resultTableView->setUpdatesEnabled(true);
}

void ReportWindow::fitGridColumns()
{
    // The view measures at most its header's precision in rows (1,000 by
    // default), so this stays quick however many rows were loaded.
    resultTableView->resizeColumnsToContents();
    QHeaderView& header = *resultTableView->horizontalHeader();
    const int readable = resultTableView->fontMetrics().averageCharWidth() * ReadableColumnChars;
    for (int i = 0; i < header.count(); ++i) {
        if (header.isSectionHidden(i) || header.sectionSize(i) <= readable)
            continue;
        // Never narrower than the caption, whatever the cells hold.
        header.resizeSection(i, std::max(readable, header.sectionSizeHint(i)));
    }
}

std::optional<QString> ReportWindow::chargeDelivered()
{
    const qint64 charge = qint64(m_downloadProject->questionCount()) * m_clientDataSet->size();
    // Never more than the price the balance was checked against.
    if (charge == 0)
        return std::nullopt;
    QList<qint64> participations;
    for (const auto& [id, packed] : answers)
        participations << id;
    try {
        // A charge whose reply was lost is looked up for a while.
        ScreenCursorGuard busy(crBusy);
        if (dataModule->chargeReport(m_cid, m_eid, participations, qint32(charge)))
            return std::nullopt;
    } catch (const Exception& error) {
        // The server could not be reached, refused, stayed too busy, or
        // could not be asked whether the charge was made: each says so.
        return error.message();
    }
    return messageText(msg::NotEnoughBalance);
}

// --- one result ----------------------------------------------------------------

void ReportWindow::showResultOfRow(const QModelIndex& index)
{
    const std::unique_ptr<ReportRows> rows = reportRows();
    if (!rows || !index.isValid())
        return;
    rows->installWithHeader(index.row());
    showResultCard();
}

void ReportWindow::showResultCard()
{
    cardPanel->setCurrentWidget(cardResult);
    if (prepareResultSurface())
        placeResultSurface();
}

void ReportWindow::placeResultSurface()
{
    // The panel keeps to the top of the scroll box, as wide as it, and as
    // high as the sheet needs at that width.
    const int width = scrollBoxResult->viewport()->width();
    const float height =
        mainSurface->getResultHeight(*mainSurface, QRectF(0, 0, width, panelResult->height()));
    panelResult->resize(width, int(std::nearbyint(height)));
    TessarinUtils::embedSurfaceInPanel(mainSurface, panelResult, false, ResultSurfaceCursor, false);
}

// --- back actions and resizing -------------------------------------------------

void ReportWindow::goBack()
{
    reject();
}

void ReportWindow::reject()
{
    if (ProgressWindow::transferRunning())
        return;
    QDialog::reject();
}

void ReportWindow::backToTable()
{
    if (ProgressWindow::transferRunning())
        return;
    cardPanel->setCurrentWidget(cardTable);
}

void ReportWindow::backToResult()
{
    // Also no sheet before a project has arrived.
    if (ProgressWindow::transferRunning() || !m_downloadProject)
        return;
    showResultCard();
}

// --- progress bar ----------------------------------------------------------------

ReportWindow::ProgressRun::ProgressRun(ReportWindow& window, int maximum) : m_window(window)
{
    ++m_window.m_progressRuns;
    m_window.progressBar->setRange(0, maximum);
    m_window.progressBar->setValue(0);
    m_window.progressBar->show();
}

ReportWindow::ProgressRun::~ProgressRun()
{
    if (--m_window.m_progressRuns == 0)
        m_window.progressBar->hide();
}

void ReportWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    followResize();
}

void ReportWindow::followResize()
{
    if (cardPanel->currentWidget() == cardResult) {
        if (mainSurface && mainSurface->paintObject().as<ExamProject>())
            placeResultSurface();
    } else if (cardPanel->currentWidget() == cardQuestion) {
        if (clickedResultQuestion && surfaceMainWindowCalls.showQuestion)
            surfaceMainWindowCalls.showQuestion(clickedResultQuestion);
    }
}
