/*
 * Lists one exam's participants in a grid and lets the organiser accept them, remove them or open
 * a report on those who finished. The rows live in the data module's examinersQuery, which the
 * grid's model displays and the actions read ids and states from. buildExaminers has to run first
 * for an exam, as it attaches the query and sets its statement; refreshExaminers then only reruns
 * it. Loading, refreshing, accepting and removing all end in showGrid, which hides an empty grid
 * and fits the columns again.
 */
#include "ParticipantsPanel.h"

#include "AppCursors.h"
#include "CloudClient.h"
#include "DataGridModel.h"
#include "DataModule.h"
#include "DataSetModel.h"
#include "GuardedCall.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "ReportWindow.h"
#include "TranslateWindow.h"
#include "widgets/DataGrid.h"
#include "widgets/DrawingSurfaces.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

namespace {

constexpr int GroupColumnWidth = 250;
constexpr int StateColumnWidth = 250;
// The names must match the fields selected in buildExaminers. The Group and State widths are only
// starting points, which fitColumns adjusts.
const QList<GridColumn> ParticipantColumns{
    {"Group", GroupColumnWidth}, {"Initials", 400}, {"Identity", 120}, {"State", StateColumnWidth}};
// Every state a row can show, as the server stores it.
const QStringList States{"a", "w", "p", "f", "F"};

// Both letters count as finished; stateText shows the capital one as the same word in capitals.
bool isFinished(QChar state)
{
    return state == QLatin1Char('f') || state == QLatin1Char('F');
}

// Capitals as the current language writes them (Turkish and Azerbaijani
// capitalise i as İ).
QString upperInCurrentLanguage(const QString& text)
{
    // The order must follow languageIndex(), which has to stay within 0 to 3.
    static const QLocale::Language locales[] = {QLocale::English, QLocale::Azerbaijani,
                                                QLocale::Russian, QLocale::Turkish};
    return QLocale(locales[languageIndex()]).toUpper(text);
}

// Disables a widget for the guard's lifetime: the web and server calls in
// between let events run.
class DisabledWhile
{
public:
    // The destructor enables the widget whatever its state was before, so this suits only a widget
    // that is enabled at the start.
    explicit DisabledWhile(QWidget& widget) : m_widget(widget) { m_widget.setEnabled(false); }
    ~DisabledWhile() { m_widget.setEnabled(true); }
    DisabledWhile(const DisabledWhile&) = delete;
    DisabledWhile& operator=(const DisabledWhile&) = delete;

private:
    QWidget& m_widget;
};

QPushButton* newButton(QWidget* parent, const QString& objectName)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    return button;
}

} // namespace

ParticipantsPanel::ParticipantsPanel(const qint64& userId, QWidget* parent)
    : QWidget(parent), m_userId(userId)
{
    setObjectName(QStringLiteral("participantsPanel"));
    buttonRefreshExaminers = newButton(this, QStringLiteral("buttonRefreshExaminers"));
    buttonAcceptSelectionExaminers =
        newButton(this, QStringLiteral("buttonAcceptSelectionExaminers"));
    buttonDeclineSelectionExaminers =
        newButton(this, QStringLiteral("buttonDeclineSelectionExaminers"));
    buttonReport = newButton(this, QStringLiteral("buttonReport"));
    examinersGrid = newDataGrid(this, QStringLiteral("examinersGrid"), GridSelection::Multiple);
    examinersModel = new DataGridModel(examinersGrid);
    // Changes only what the cell shows. The data set keeps the stored letter, which
    // finishedSelection tests.
    examinersModel->setDisplayText(
        QStringLiteral("State"), [](const QVariant& value) { return stateText(value.toString()); });
    examinersGrid->setModel(examinersModel);
    examinersGrid->hide();

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {buttonRefreshExaminers, buttonAcceptSelectionExaminers,
                                buttonDeclineSelectionExaminers, buttonReport})
        buttons->addWidget(button);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(buttons);
    layout->addWidget(examinersGrid, 1);
    // Takes up the free height while the grid is hidden, so the buttons stay at the top.
    layout->addStretch(0);

    connectGuarded(buttonRefreshExaminers, &QPushButton::clicked, this,
                   [this] { refreshExaminers(); });
    connectGuarded(buttonAcceptSelectionExaminers, &QPushButton::clicked, this,
                   [this] { acceptSelection(); });
    connectGuarded(buttonDeclineSelectionExaminers, &QPushButton::clicked, this,
                   [this] { declineSelection(); });
    connectGuarded(buttonReport, &QPushButton::clicked, this, [this] { openReport(); });
    // Comes last because it needs the buttons and the model to exist.
    setCaptions();
}

void ParticipantsPanel::setCaptions()
{
    const std::tuple<QPushButton*, int, int> buttons[] = {
        {buttonRefreshExaminers, msg::Refresh, msg::TipRefreshParticipants},
        {buttonAcceptSelectionExaminers, msg::Accept, msg::TipAcceptApplications},
        {buttonDeclineSelectionExaminers, msg::Remove, msg::TipRemoveParticipants},
    };
    for (const auto& [button, caption, tip] : buttons) {
        button->setText(messageText(caption));
        button->setToolTip(messageText(tip));
    }
    buttonReport->setText(messageText(msg::Report));
    examinersModel->setCaption(QStringLiteral("Group"), messageText(msg::Group));
    examinersModel->setCaption(QStringLiteral("Initials"), messageText(msg::Initials));
    examinersModel->setCaption(QStringLiteral("Identity"), messageText(msg::WorkNumberColumn));
    examinersModel->setCaption(QStringLiteral("State"), messageText(msg::ParticipationStatus));
    // Captions and state texts change length with the language, so the widths are worked out
    // again.
    fitColumns();
    // State cells are translated when they are drawn, so a repaint shows the new language without
    // running the query again.
    examinersGrid->viewport()->update();
}

QString ParticipantsPanel::stateText(const QString& state)
{
    // Returns early because at(0) must not be called on an empty string.
    if (state.isEmpty())
        return state;
    switch (state.at(0).unicode()) {
    case 'a':
        return messageText(msg::StateApplied);
    case 'w':
        return messageText(msg::StateAccepted);
    case 'p':
        return messageText(msg::StateTakingExam);
    case 'f':
        return messageText(msg::StateFinished);
    case 'F':
        return upperInCurrentLanguage(messageText(msg::StateFinished));
    // An unknown letter is shown as stored instead of being hidden.
    default:
        return state;
    }
}

// A closed query counts as having no rows, so callers need not check for it separately.
bool ParticipantsPanel::hasRows() const
{
    const DataSetModel& rows = *dataModule->examinersQuery;
    return rows.active() && rows.rowCount() > 0;
}

void ParticipantsPanel::showGrid()
{
    examinersGrid->setVisible(hasRows());
    fitColumns();
}

// State only grows from its designed width and Group only shrinks: group names needing 90 pixels
// get 90, names needing 400 get 250. Does nothing until a data set is attached.
void ParticipantsPanel::fitColumns()
{
    const DataSetModel* rows = examinersModel->dataSet();
    if (!rows)
        return;
    // Gives -1 for a field that is missing or hidden, and that column is then left alone.
    const auto shownColumn = [&](const char* field) {
        const int column = rows->fieldIndex(QString::fromLatin1(field));
        return column >= 0 && !examinersGrid->isColumnHidden(column) ? column : -1;
    };
    const QAbstractItemView& view = *examinersGrid; // where the size hint is public
    // The wider of cells and header, so a long caption counts even when the cells are short.
    const auto needed = [&](int column) {
        return std::max(view.sizeHintForColumn(column),
                        examinersGrid->horizontalHeader()->sectionSizeHint(column));
    };
    // The state is never cut short, whichever state a row takes after the
    // next refresh: its column fits the longest state text of the current
    // language, keeping its designed width as the least.
    if (const int state = shownColumn("State"); state >= 0) {
        int longest = 0;
        for (const QString& stored : States)
            longest = std::max(longest,
                               examinersGrid->fontMetrics().horizontalAdvance(stateText(stored)));
        // A cell keeps a margin on both sides of its text, and the grid line.
        const int margin = examinersGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin,
                                                               nullptr, examinersGrid) +
                           1;
        // With a margin of 3, a longest text of 300 gives 300 + 6 + 1 = 307, which beats the
        // designed 250. A longest text of 180 gives 187, so 250 stays unless the cells or the
        // header need more.
        examinersGrid->setColumnWidth(
            state, std::max({StateColumnWidth, needed(state), longest + 2 * margin + 1}));
    }
    // The group takes what its names need, at most its designed width: an
    // account without groups would otherwise give an empty column a third
    // of the grid.
    if (const int group = shownColumn("Group"); group >= 0)
        examinersGrid->setColumnWidth(group, std::min(GroupColumnWidth, needed(group)));
}

// Points the grid at another exam. Any Exception on the way hides the grid, so rows of the
// previous exam are not left showing, and reaches the caller as the connection message.
void ParticipantsPanel::buildExaminers(qint64 examId)
{
    ScreenCursorGuard busy(crBusy);
    try {
        DataSetModel& rows = *dataModule->examinersQuery;
        examinersModel->setDataSet(&rows);
        rows.close();
        // The left join keeps students without a group, whose Group is then null. The inner joins
        // drop rows whose student or exam no longer exists. Group is quoted because it is a
        // reserved word in SQL.
        rows.setSql(QStringLiteral(
            "select ee.ID, ee.SID, ee.CID, ee.EID, eg.`Group`, es.Initials, es.`Identity`, "
            "ee.State\r\nfrom TQ_Examiners ee\r\n"
            "inner join TQ_Students es on es.ID = ee.SID\r\n"
            "left join TQ_Groups eg on eg.ID = es.GID\r\n"
            "inner join TQ_Exams ex on ex.ID = ee.EID\r\n"
            "where (ee.CID = :CID) and (ee.EID = :EID)"));
        rows.bindValue(QStringLiteral(":CID"), m_userId);
        rows.bindValue(QStringLiteral(":EID"), examId);
        rows.open();
        // Needs the open query, as the columns are matched to its fields.
        showGridColumns(*examinersGrid, rows, ParticipantColumns);
        showGrid();
    } catch (const Exception&) {
        examinersGrid->hide();
        throw Exception(messageText(msg::CouldNotConnect));
    }
}

void ParticipantsPanel::refreshExaminers()
{
    DataSetModel& rows = *dataModule->examinersQuery;
    // Without a connection the grid stays as it was.
    if (!dataModule->connect())
        return;
    // A closed query is opened with the statement and values that buildExaminers set last.
    if (rows.active())
        rows.refresh();
    else
        rows.open();
    showGrid();
}

void ParticipantsPanel::acceptSelection()
{
    if (!hasRows())
        return;
    if (prompts().question(messageText(msg::ConfirmAcceptApplications), Prompts::Buttons::YesNo) !=
        Prompts::Answer::Yes)
        return;
    // Read after the question is answered, so the ids are those selected at the moment of writing.
    const QList<qint64> ids = selectedGridIds(*examinersGrid, *dataModule->examinersQuery, "ID");
    // Nothing selected: no statement with an empty list.
    if (ids.isEmpty())
        return;
    // In the terms of stateText, "w" is accepted and "a" is applied.
    const bool written =
        dataModule->doUpdateExaminerState(QStringLiteral("w"), QStringLiteral("a"), ids);
    // Done before the failure message, so the grid is already up to date behind it.
    showGrid();
    if (!written)
        prompts().showMessage(messageText(msg::FailedOperation), Prompts::MessageKind::Error);
}

void ParticipantsPanel::declineSelection()
{
    CloudClient::isGoServiceAvailable();
    if (!hasRows())
        return;
    if (prompts().question(messageText(msg::ConfirmRemoveFromExam), Prompts::Buttons::YesNo) !=
        Prompts::Answer::Yes)
        return;
    ScreenCursorGuard busy(crBusy);
    const DataSetModel& rows = *dataModule->examinersQuery;
    const QList<qint64> ids = selectedGridIds(*examinersGrid, rows, "ID");
    if (ids.isEmpty())
        return;
    // Both id lists are taken before the calls below, while the selection still belongs to these
    // rows.
    const QList<qint64> studentIds = selectedGridIds(*examinersGrid, rows, "SID");
    // Runs after success and failure alike, since a failure may come after part of the work is
    // done and only the server knows which rows remain.
    auto showServerRows = [this] {
        dataModule->examinersQuery->refresh();
        showGrid();
    };
    try {
        // Ends with the try block, so the panel is enabled again before the rows are reloaded,
        // also when an exception is thrown.
        DisabledWhile quiet(*this);
        QString reply;
        // The web results go first. If the service refuses, the throw skips doDecline and the
        // participants stay in the database.
        if (!CloudClient::deleteExamResultsFromServer(qint32(m_userId), ids, reply))
            throw Exception(QStringLiteral("Error : %1").arg(reply));
        dataModule->doDecline(ids, studentIds);
    } catch (...) {
        showServerRows();
        throw;
    }
    showServerRows();
}

// Picks the ids of selected rows that have finished: rows in states a, f and F give two ids. Rows
// with a null id or state are passed over.
QList<qint64> ParticipantsPanel::finishedSelection() const
{
    QList<qint64> selections;
    const DataSetModel& rows = *dataModule->examinersQuery;
    for (const QModelIndex& index : examinersGrid->selectionModel()->selectedRows()) {
        const QVariant id = rows.value(index.row(), QStringLiteral("ID"));
        const QVariant state = rows.value(index.row(), QStringLiteral("State"));
        if (id.isNull() || state.isNull())
            continue;
        const QString text = state.toString();
        if (!text.isEmpty() && isFinished(text.at(0)))
            selections << id.toLongLong();
    }
    return selections;
}

void ParticipantsPanel::openReport()
{
    // The callback may be unset; that and an id of 0 both mean there is no exam to report on.
    const qint64 examId = activeExamId ? activeExamId() : 0;
    if (examId == 0)
        return;
    const QList<qint64> selections = finishedSelection();
    // The same message covers an empty selection and one in which nobody has finished.
    if (selections.isEmpty()) {
        prompts().showMessage(messageText(msg::NoFinishers));
        return;
    }
    showReport(examId, selections);
}

void ParticipantsPanel::showReport(qint64 examId, const QList<qint64>& selections)
{
    auto report = std::make_unique<ReportWindow>();
    // The report embeds the main surface in its panels and its result
    // sheets change it: it is given back before the window goes, and all
    // three surfaces start anew, whatever happened inside.
    auto restore = [this, &report] {
        // The order matters: Qt deletes child widgets with their parent, so the surface has to
        // leave the report before reset() destroys it. Renewing comes after that, and the refresh
        // picks up states that changed while the report was open.
        takeBackDrawingSurfaces(*report);
        report.reset();
        renewDrawingSurfaces();
        refreshExaminers();
    };
    try {
        translateWindow(*report);
        // The report gets its account, exam and participants before exec(), which returns only
        // once the window is closed.
        report->m_cid = m_userId;
        report->m_eid = examId;
        report->selections = selections;
        report->m_finishedExaminersCount = int(selections.size());
        report->exec();
    } catch (...) {
        // The surfaces are put back before the exception travels on, so the main window is usable
        // when the error is handled.
        restore();
        throw;
    }
    restore();
}
