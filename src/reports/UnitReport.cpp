/*
 * Downloads an exam project, loads the exam's results into a table, charges the account for them
 * and lets the user open a single result from the grid. The first show runs this whole sequence,
 * with a balance check and the user's consent before the loading. A double click copies the row's
 * header data and answers into the downloaded project, which the shared surface FMXForm then
 * paints inside the result card. The table's fields are created from the project, so the project
 * has to be loaded first.
 */
#include "UnitReport.h"

#include "AppCursors.h"
#include "CompactAnswers.h"
#include "Errors.h"
#include "ExamTree.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "ResultTable.h"
#include "ResultTranslate.h"
#include "TranslateForm.h"
#include "UnitDataModule.h"
#include "UnitFMX_Form.h"
#include "UnitTessarinCloud.h"
#include "UnitTessarinUtils.h"
#include "UnitWait.h"

#include <QAbstractItemView>
#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

// Set by the constructor to the report window made last. As a QPointer it turns null by itself
// when that window is destroyed.
QPointer<TFormReport> FormReport;

namespace {

// The drawing surface's cursor inside the report.
constexpr int ResultSurfaceCursor = 6;

void SetReportCaptions(TFormReport& Form)
{
    Form.setWindowTitle(MessageText(msg::Report));
}

const TCaptionSetterRegistration<TFormReport> reportCaptions(TTranslatedWindow::FormReport,
                                                             &SetReportCaptions);

// The button takes its icon, enabled state and click from the action, so connecting the action
// once is enough.
QToolButton* ActionButton(QAction* Action, QWidget* Parent)
{
    auto* button = new QToolButton(Parent);
    button->setDefaultAction(Action);
    button->setIconSize(QSize(32, 32));
    button->setMinimumSize(36, 33);
    return button;
}

// A tool panel with the back action at its right edge.
QWidget* ToolPanel(QAction* Back, QWidget* Parent)
{
    auto* panel = new QWidget(Parent);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addStretch();
    layout->addWidget(ActionButton(Back, panel));
    return panel;
}

// A table text read back as a date-time; an empty text (a participation
// without a recorded time) gives no date-time.
QDateTime StoredDateTime(const QVariant& Value)
{
    const QString text = Value.toString();
    return text.isEmpty() ? QDateTime() : StrToDateTime(text);
}

// The grid shows a new table; the old selection model goes with the old table.
void SetGridModel(QTableView& View, QAbstractItemModel* Model)
{
    // Fetched before setModel, because the view then makes a new selection model without deleting
    // the old one. The comparison below spares it when the view kept it, as happens when the same
    // model is set again.
    QItemSelectionModel* previous = View.selectionModel();
    View.setModel(Model);
    if (previous && previous != View.selectionModel())
        delete previous;
}

} // namespace

TFormReport::TFormReport(QWidget* parent) : QDialog(parent)
{
    FormReport = this;
    setObjectName(QStringLiteral("FormReport"));
    QFont windowFont(QStringLiteral("Segoe UI"));
    windowFont.setPixelSize(13);
    setFont(windowFont);
    setWindowState(Qt::WindowMaximized);

    // The actions are made before the cards, whose tool panels take them as the default actions of
    // their buttons.
    ActionBack = new QAction(style()->standardIcon(QStyle::SP_DialogCloseButton), QString(), this);
    ActionBackToTable = new QAction(style()->standardIcon(QStyle::SP_ArrowBack), QString(), this);
    ActionBackToResult = new QAction(style()->standardIcon(QStyle::SP_ArrowBack), QString(), this);
    connect(ActionBack, &QAction::triggered, this, &TFormReport::ActionBackExecute);
    connect(ActionBackToTable, &QAction::triggered, this, &TFormReport::ActionBackToTableExecute);
    connect(ActionBackToResult, &QAction::triggered, this, &TFormReport::ActionBackToResultExecute);

    CardPanel = new QStackedWidget(this);
    CardTable = MakeTableCard();
    CardResult = MakeResultCard();
    CardQuestion = MakeQuestionCard();
    CardPanel->addWidget(CardTable);
    CardPanel->addWidget(CardResult);
    CardPanel->addWidget(CardQuestion);

    cxProgressBar = new QProgressBar(this);
    cxProgressBar->setTextVisible(false);
    cxProgressBar->setStyleSheet(
        QStringLiteral("QProgressBar { background: white; border: 1px solid black; }"
                       "QProgressBar::chunk { background: black; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CardPanel, 1);
    layout->addWidget(cxProgressBar);
}

// Members are destroyed after this body, so the project still exists while the surface is compared
// with it and detached. A surface painting something else is left alone.
TFormReport::~TFormReport()
{
    // The main surface outlives this window; it must not keep painting the
    // project that goes with it.
    if (FMXForm && fDownloadProject &&
        FMXForm->PaintObject().As<TExamTreeBase>() == fDownloadProject.get())
        FMXForm->SetPaintObject(nullptr);
}

QWidget* TFormReport::MakeTableCard()
{
    auto* card = new QWidget(this);
    cxGridDBTableView = new QTableView(card);
    cxGridDBTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGridDBTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGridDBTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGridDBTableView->verticalHeader()->setVisible(true);
    QFont header = cxGridDBTableView->horizontalHeader()->font();
    header.setBold(true);
    cxGridDBTableView->horizontalHeader()->setFont(header);
    connect(cxGridDBTableView, &QTableView::doubleClicked, this,
            &TFormReport::cxGridDBTableViewCellDblClick);

    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ToolPanel(ActionBack, card));
    layout->addWidget(cxGridDBTableView, 1);
    return card;
}

QWidget* TFormReport::MakeResultCard()
{
    auto* card = new QWidget(this);
    ScrollBoxResult = new QScrollArea(card);
    // PlaceResultSurface sets the panel's size itself, so the scroll area must not resize it. The
    // panel is as wide as the viewport, which leaves vertical scrolling alone.
    ScrollBoxResult->setWidgetResizable(false);
    ScrollBoxResult->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent, since setWidget hands it to the scroll area.
    PanelResult = new QWidget;
    ScrollBoxResult->setWidget(PanelResult);

    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ToolPanel(ActionBackToTable, card));
    layout->addWidget(ScrollBoxResult, 1);
    return card;
}

QWidget* TFormReport::MakeQuestionCard()
{
    auto* card = new QWidget(this);
    // The label doubles as the tool panel: it draws the caption, and the layout set on it places
    // the back button at its right edge.
    PanelQuestionTool = new QLabel(card);
    QFont captionFont = font();
    captionFont.setPixelSize(24);
    PanelQuestionTool->setFont(captionFont);
    PanelQuestionTool->setAlignment(Qt::AlignCenter);
    PanelQuestionTool->setMinimumHeight(40);
    auto* toolLayout = new QHBoxLayout(PanelQuestionTool);
    toolLayout->setContentsMargins(2, 2, 2, 2);
    toolLayout->addStretch();
    toolLayout->addWidget(ActionButton(ActionBackToResult, PanelQuestionTool));

    PanelHeaderViewQuestion = new QWidget(card);
    PanelHeaderViewQuestion->setFixedHeight(120);
    PanelPageViewQuestion = new QWidget(card);
    PanelFooterViewQuestion = new QWidget(card);
    PanelFooterViewQuestion->setFixedHeight(120);

    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PanelQuestionTool);
    layout->addWidget(PanelHeaderViewQuestion);
    // The page panel alone has a stretch, so it takes the height that the caption and the two
    // fixed panels of 120 pixels leave.
    layout->addWidget(PanelPageViewQuestion, 1);
    layout->addWidget(PanelFooterViewQuestion);
    return card;
}

// --- showing -------------------------------------------------------------------

void TFormReport::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can get further show events. The flag is set before FormShow runs, so one arriving
    // in the meantime does not start a second download and charge.
    if (fShown)
        return;
    fShown = true;
    FormShow();
    // Queued, because during a show made by exec() the dialog's own event loop has not started yet
    // and a direct reject() would not end it.
    if (fCloseAfterShow)
        QMetaObject::invokeMethod(this, &TFormReport::reject, Qt::QueuedConnection);
}

// showEvent reads the flag once, right after FormShow, so a call made later closes nothing.
void TFormReport::CloseAfterShow()
{
    fCloseAfterShow = true;
}

// The order matters: the project's document count gives the price, so the download comes first,
// and the charge comes last because its amount follows from the rows that were loaded.
void TFormReport::FormShow()
{
    CardPanel->setCurrentWidget(CardTable);
    try {
        fDownloadProject = DownloadProject();
    } catch (const Exception& error) {
        // Only the report closes: the organiser may have unsaved work in the
        // program's other windows.
        Prompts().ShowMessage(error.Message());
        CloseAfterShow();
        return;
    }
    try {
        const qint64 balance = DataModuleMain->GetUserBalance(fCID);
        const qint64 documents = fDownloadProject->DocumentCount();
        // For example 40 documents and 25 finished examiners make a price of 1000: a balance of
        // 999 stops the report below, while exactly 1000 is enough.
        const qint64 price = documents * fFinishedExaminersCount;
        if (balance < price) {
            Prompts().ShowMessage(MessageText(msg::NotEnoughBalance));
            CloseAfterShow();
            return;
        }
        const QString consent =
            MessageText(msg::ConfirmReportCharge, {documents, fFinishedExaminersCount, documents,
                                                   fFinishedExaminersCount, price});
        if (Prompts().Question(consent, TPrompts::Buttons::YesNo) != TPrompts::Answer::Yes) {
            CloseAfterShow();
            return;
        }
        // On false, LoadResults has already shown its message and asked for the window to close.
        if (!LoadResults())
            return;
        RebuildGridColumns();
        if (!ChargeDelivered()) {
            // The rows are in the grid by now, so a refused charge takes them off again before the
            // message appears.
            SetGridModel(*cxGridDBTableView, nullptr);
            Prompts().ShowMessage(MessageText(msg::NotEnoughBalance));
            CloseAfterShow();
        }
    } catch (const Exception& error) {
        // Nothing is charged; the window stays with what was loaded.
        Prompts().ShowMessage(error.Message());
    }
}

std::unique_ptr<TExamTreeBase> TFormReport::DownloadProject()
{
    // Held locally until it is loaded, so that an exception on the way leaves fDownloadProject as
    // it was.
    auto project = std::make_unique<TExamTreeBase>(false);
    TScreenCursorGuard busy(crBusy);
    // The account comes first, then the exam: 12 and 345 give "12_345".
    const QString remoteName = QStringLiteral("%1_%2").arg(fCID).arg(fEID);
    TDownloadResult download;
    {
        // The inner block ends the wait window as soon as the download returns, before the project
        // is unpacked.
        const std::unique_ptr<TFormWait> wait = std::make_unique<TFormWait>();
        FormWait = wait.get();
        FormWait->SetProjectFile(remoteName);
        FormWait->CompactProgress(MessageText(msg::LoadingProject),
                                  MessageText(msg::LoadingProjectForReport));
        download = TVorvelCloud::DownloadStream(QStringLiteral("TQ_EXAMS"), remoteName);
    }
    if (!download.Ok)
        throw EFileError(MessageText(msg::ProjectNotFound));
    project->LoadFromStreamZip(download.Data);
    return project;
}

bool TFormReport::LoadResults()
{
    try {
        // An Exception from connecting is passed over here, because Connected() below decides and
        // gives the user one message for either kind of failure.
        DataModuleMain->Connect();
    } catch (const Exception&) {
    }
    if (!DataModuleMain->Connected()) {
        Prompts().ShowMessage(MessageText(msg::UnableToConnectToServer));
        CloseAfterShow();
        return false;
    }

    // The grid lets go of the old table before it is deleted, so the selection model goes while
    // its table still exists.
    SetGridModel(*cxGridDBTableView, nullptr);
    delete fClientDataSet;
    fClientDataSet = new TResultTable(this);
    fClientDataSet->CreateFields(*fDownloadProject);

    // Calling a lambda on the spot limits this busy cursor to the query while its result still
    // initialises the variable.
    QSqlQuery query = [this] {
        TScreenCursorGuard busy(crBusy);
        return DataModuleMain->OpenQuery(ReportQueryText(Selections),
                                         {{":CID", fCID}, {":EID", fEID}});
    }();

    // The grid is disabled and the rows reach it in one piece at the end,
    // also when a row fails.
    struct TLoading
    {
        TFormReport& Form;
        // As a member, the cursor guard is set before the constructor's body and released after
        // the destructor's, so the busy cursor also covers EndLoad and the enabling of the grid.
        TScreenCursorGuard Busy{crBusy};
        explicit TLoading(TFormReport& form) : Form(form)
        {
            Form.cxGridDBTableView->setEnabled(false);
            Form.fClientDataSet->BeginLoad();
        }
        ~TLoading()
        {
            Form.fClientDataSet->EndLoad();
            Form.cxGridDBTableView->setEnabled(true);
        }
    } loading(*this);
    // Works on the table and on Answers, which a later double click searches by the row's ID. If
    // it throws, loading is still destroyed on the way out, which ends the load and enables the
    // grid before FormShow shows the error.
    TResultLoader(*fDownloadProject, *fClientDataSet, Answers).LoadRows(query);
    return true;
}

void TFormReport::RebuildGridColumns()
{
    // Painting is held back until the columns are hidden and the current cell is set, so the grid
    // does not flicker through the states between.
    cxGridDBTableView->setUpdatesEnabled(false);
    SetGridModel(*cxGridDBTableView, fClientDataSet);
    const QList<TResultField>& fields = fClientDataSet->Fields();
    // The position of a field in the list serves as its column number in the view, so the table
    // has to keep both in the same order.
    for (int i = 0; i < fields.size(); ++i)
        cxGridDBTableView->setColumnHidden(i, !fields[i].Visible);
    // An empty table has no cell to make current.
    if (fClientDataSet->RowCount() > 0)
        cxGridDBTableView->setCurrentIndex(fClientDataSet->index(0, TResultTable::fldLogin));
    cxGridDBTableView->setUpdatesEnabled(true);
}

bool TFormReport::ChargeDelivered()
{
    // Counts the rows that were loaded, not the finished examiners: 40 documents and 23 rows make
    // 920. The cast comes before the multiplication, so the product is worked out in 64 bits.
    const qint64 charge = qint64(fDownloadProject->DocumentCount()) * fClientDataSet->RowCount();
    // Never more than the price the balance was checked against.
    if (charge == 0)
        return true;
    // The charge goes in as a negative change, 920 as -920. FormShow takes false as too low a
    // balance and empties the grid.
    return DataModuleMain->ChangeUserBalance(fCID, -qint32(charge), QLatin1Char('d'));
}

// --- one result ----------------------------------------------------------------

void TFormReport::cxGridDBTableViewCellDblClick(const QModelIndex& index)
{
    // The table does not exist until LoadResults has made it.
    if (!fClientDataSet || fClientDataSet->RowCount() == 0 || !index.isValid())
        return;
    // The table is the view's model directly, with no sorting proxy between, so the grid's row
    // number is also the table's.
    const int row = index.row();
    // Taken by reference: the values go into the project itself, which is what ShowResultCard
    // gives the surface to paint.
    TResultHeader& header = fDownloadProject->ResultHeader;
    header.Organizer = fClientDataSet->Value(row, TResultTable::fldLogin).toString();
    header.Examiner = fClientDataSet->Value(row, TResultTable::fldInitials).toString();
    header.StartDateTime =
        StoredDateTime(fClientDataSet->Value(row, TResultTable::fldStartDateTime));
    header.FinishDateTime =
        StoredDateTime(fClientDataSet->Value(row, TResultTable::fldFinishDateTime));
    const auto answers = Answers.find(fClientDataSet->Value(row, TResultTable::fldID).toLongLong());
    if (answers != Answers.end())
        fDownloadProject->InstallCompactAnswers(*answers->second);
    ShowResultCard();
}

// Reached from a double click and from the question card's back action, so the paint type and the
// object are set anew on both ways.
void TFormReport::ShowResultCard()
{
    // A stacked widget lays out its current page, so the card is made current before
    // PlaceResultSurface measures its viewport.
    CardPanel->setCurrentWidget(CardResult);
    if (!FMXForm)
        return;
    FMXForm->SetFormPaintType(fptShowResult);
    FMXForm->SetPaintObject(fDownloadProject.get());
    ResultLanguageIndex = LanguageIndex();
    PlaceResultSurface();
}

// Uses FMXForm without a check, so callers have to make sure that it exists.
void TFormReport::PlaceResultSurface()
{
    // The panel keeps to the top of the scroll box, as wide as it, and as
    // high as the sheet needs at that width.
    const int width = ScrollBoxResult->viewport()->width();
    const float height =
        FMXForm->GetResultHeight(*FMXForm, QRectF(0, 0, width, PanelResult->height()));
    // With the default rounding mode halves go to the even number: 812.5 becomes 812 and 813.5
    // becomes 814. The panel gets its size before the surface is embedded in it.
    PanelResult->resize(width, int(std::nearbyint(height)));
    TTessarinUtils::EmbedFMXFormInVcl(FMXForm, PanelResult, false, ResultSurfaceCursor, false);
}

// --- back actions and resizing -------------------------------------------------

void TFormReport::ActionBackExecute()
{
    reject();
}

// Just switches the card: the loaded table stays in the grid, and nothing is read or charged
// again.
void TFormReport::ActionBackToTableExecute()
{
    CardPanel->setCurrentWidget(CardTable);
}

void TFormReport::ActionBackToResultExecute()
{
    ShowResultCard();
}

void TFormReport::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

// The card on top decides what has to follow the new size. The table card needs nothing here,
// since its layout resizes the grid.
void TFormReport::FormResize()
{
    if (CardPanel->currentWidget() == CardResult) {
        // The surface is shared, so it is placed again only while it has an exam tree to paint.
        if (FMXForm && FMXForm->PaintObject().As<TExamTreeBase>())
            PlaceResultSurface();
    } else if (CardPanel->currentWidget() == CardQuestion) {
        // The document is shown again through the callback, provided that one was clicked and the
        // callback is set.
        if (ClickedResultDocument && FMXMainWindowCalls.ShowDocument)
            FMXMainWindowCalls.ShowDocument(ClickedResultDocument);
    }
}
