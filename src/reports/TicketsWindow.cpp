#include "TicketsWindow.h"

#include "AppCursors.h"
#include "DataGridModel.h"
#include "DataModule.h"
#include "Errors.h"
#include "ExportFiles.h"
#include "GuardedCall.h"
#include "MessageTable.h"
#include "ProgressWindow.h"
#include "Prompts.h"
#include "ServerWatch.h"
#include "TicketCountDialog.h"
#include "TranslateWindow.h"
#include "UserSettings.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString IdentityField = QStringLiteral("Identity");
const QString ExportedField = QStringLiteral("Exported");
const QString IdField = QStringLiteral("ID");
const QString TextFileFilter = QStringLiteral("Text file (*.txt)");
constexpr QChar ExportedFlag = QLatin1Char('Y');

void setTicketsCaptions(TicketsWindow& form)
{
    form.setWindowTitle(messageText(msg::TicketsTitle, {form.uploadExam().exam}));
    form.gridModel->setCaption(IdentityField, messageText(msg::Ticket));
    form.gridModel->setCaption(ExportedField, messageText(msg::Exported));
    form.buttonCreateTickets->setText(messageText(msg::CreateTickets));
    form.buttonExportTickets->setText(messageText(msg::exportPackage));
    form.panelSel->setText(messageText(msg::NumberSelected, {0}));
    form.buttonClearExported->setText(messageText(msg::DeleteExportedTickets));
}

const CaptionSetterRegistration<TicketsWindow> ticketsCaptions(TranslatedWindow::Tickets,
                                                               &setTicketsCaptions);

bool confirm(const QString& text)
{
    return prompts().question(text, Prompts::Buttons::YesNo) == Prompts::Answer::Yes;
}

void showError(const QString& text)
{
    prompts().showMessage(text, Prompts::MessageKind::Error);
}

} // namespace

TicketsWindow::TicketsWindow(qint64 userId, const UploadExam& exam)
    : m_userId(userId), m_uploadExam(exam),
      m_tickets(std::make_unique<DataSetModel>([] { return dataModule->openedConnection(); }))
{
    setObjectName(QStringLiteral("ticketsWindow"));
    setWindowTitle(QStringLiteral("Tickets"));
    setWindowState(Qt::WindowMaximized);

    panelTool = new QWidget(this);
    panelTool->setObjectName(QStringLiteral("panelTool"));
    buttonCreateTickets = new QPushButton(QStringLiteral("Create tickets"), panelTool);
    buttonCreateTickets->setObjectName(QStringLiteral("buttonCreateTickets"));
    buttonExportTickets = new QPushButton(QStringLiteral("Export tickets"), panelTool);
    buttonExportTickets->setObjectName(QStringLiteral("buttonExportTickets"));
    panelSel = new QLabel(QStringLiteral("Number of selected = 0"), panelTool);
    panelSel->setObjectName(QStringLiteral("panelSel"));
    buttonClearExported = new QPushButton(QStringLiteral("Delete exported tickets"), panelTool);
    buttonClearExported->setObjectName(QStringLiteral("buttonClearExported"));
    for (QPushButton* button : {buttonCreateTickets, buttonExportTickets, buttonClearExported})
        button->setAutoDefault(false);
    auto* tools = new QHBoxLayout(panelTool);
    tools->addWidget(buttonCreateTickets);
    tools->addWidget(buttonExportTickets);
    tools->addWidget(panelSel);
    tools->addStretch(1);
    tools->addWidget(buttonClearExported);

    grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->verticalHeader()->setVisible(true);
    gridModel = new DataGridModel(grid);
    gridModel->setCheckField(ExportedField);
    gridModel->setDataSet(m_tickets.get());
    grid->setModel(gridModel);

    footerCount = new QLabel(this);
    footerCount->setObjectName(QStringLiteral("footerCount"));
    footerExported = new QLabel(this);
    footerExported->setObjectName(QStringLiteral("footerExported"));
    auto* footer = new QHBoxLayout;
    footer->addWidget(footerCount);
    footer->addWidget(footerExported);
    footer->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panelTool);
    layout->addWidget(grid, 1);
    layout->addLayout(footer);

    connect(grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        dropExportedFromSelection();
        showSelectedCount();
    });
    m_serverWatch = new ServerWatch(this);
    // Not while another step waits on the server: the list follows then.
    connect(m_serverWatch, &ServerWatch::answered, this,
            [this] { ProgressWindow::afterTransfers(this, [this] { loadTickets(); }); });
    connectGuarded(buttonCreateTickets, &QPushButton::clicked, this, [this] { createTickets(); });
    connectGuarded(buttonExportTickets, &QPushButton::clicked, this, [this] { exportTickets(); });
    connectGuarded(buttonClearExported, &QPushButton::clicked, this, [this] { clearExported(); });
}

TicketsWindow::~TicketsWindow() = default;

void TicketsWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_loaded)
        return;
    m_loaded = true;
    loadTickets();
}

void TicketsWindow::loadTickets()
{
    // A sale whose outcome was not learnt is settled first, so that the list
    // shows what it made; selling stays off while it cannot be.
    settleSales();
    ScreenCursorGuard wait(crSQLWait);
    try {
        m_tickets->setSql(QStringLiteral("select ID, `Identity`, (Exported = 'Y') as Exported "
                                         "from TQ_Tickets where EID = :EID order by ID"));
        m_tickets->bindValue(QStringLiteral(":EID"), m_uploadExam.id);
        m_tickets->open();
    } catch (const Exception& error) {
        // Closed once the window's own event loop runs; reject() before it
        // would leave exec() waiting.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        showError(messageText(msg::TicketListFailed, {error.message()}));
        return;
    }
    grid->setColumnHidden(m_tickets->fieldIndex(IdField), true);
    grid->horizontalHeader()->setSectionResizeMode(m_tickets->fieldIndex(IdentityField),
                                                   QHeaderView::Stretch);
    // Like the opened data set, the grid stands on its last row.
    if (const int rows = m_tickets->rowCount(); rows > 0) {
        grid->selectionModel()->setCurrentIndex(gridModel->index(rows - 1, 1),
                                                QItemSelectionModel::NoUpdate);
        grid->scrollToBottom();
    }
    showFooter();
    showSelectedCount();
}

void TicketsWindow::showFooter()
{
    int exported = 0;
    for (int row = 0; row < m_tickets->rowCount(); ++row)
        exported += m_tickets->value(row, ExportedField).toInt() != 0 ? 1 : 0;
    footerCount->setText(QString::number(m_tickets->rowCount()));
    footerExported->setText(QStringLiteral("E = %1").arg(exported));
}

void TicketsWindow::dropExportedFromSelection()
{
    QItemSelection exported;
    for (int row : selectedRows())
        if (m_tickets->value(row, ExportedField).toInt() != 0)
            exported.select(gridModel->index(row, 0),
                            gridModel->index(row, gridModel->columnCount() - 1));
    if (!exported.isEmpty())
        grid->selectionModel()->select(exported, QItemSelectionModel::Deselect);
}

void TicketsWindow::showSelectedCount()
{
    panelSel->setText(messageText(msg::NumberSelected, {selectedRows().size()}));
}

QList<int> TicketsWindow::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : grid->selectionModel()->selectedRows())
        rows << index.row();
    return rows;
}

void TicketsWindow::createTickets()
{
    // A sale whose outcome is unknown may have been paid for: selling again
    // before the list shows it could pay twice.
    if (awaitingServer())
        return;
    TicketCountDialog dialog;
    translateWindow(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int count = dialog.count();
    if (dataModule->getUserBalanceNoDisconnect(m_userId) < count) {
        prompts().showMessage(messageText(msg::NotEnoughBalance));
        return;
    }
    if (!confirm(messageText(msg::ConfirmTicketCharge, {count, count})))
        return;
    if (generate(count, dialog.containsDigit(), dialog.containsUpper(), dialog.containsLower()))
        loadTickets();
}

bool TicketsWindow::generate(int count, bool digit, bool upper, bool lower)
{
    // The server makes the tickets and charges them in one transaction, so
    // a ticket exists exactly when it was paid for; what it made is charged,
    // even when it made fewer than asked. A sale whose reply was lost is
    // looked up before anything is said of it.
    DataModule::TicketSale sale;
    try {
        ScreenCursorGuard busy(crBusy);
        sale = dataModule->generateTickets(m_uploadExam.cid, m_uploadExam.id, count, digit, upper,
                                           lower);
    } catch (const UnconfirmedStep& error) {
        showError(error.message());
        awaitServer();
        return false;
    } catch (const DatabaseError& error) {
        // Nothing was made: the server refused, stayed busy or could not be
        // reached, and the text says which.
        showError(error.message());
        return false;
    }
    if (sale.balanceTooLow) {
        // Another window spent the balance since it was checked.
        prompts().showMessage(messageText(msg::NotEnoughBalance));
        return false;
    }
    if (sale.made <= 0) {
        // The server's procedure found no free ticket code left.
        showError(messageText(msg::TicketLimitExceeded));
        return false;
    }
    return true;
}

void TicketsWindow::settleSales()
{
    try {
        dataModule->settleSteps(m_uploadExam.cid);
    } catch (const Exception&) {
        // Left for the next try: a sale of this exam keeps selling off.
    }
    if (dataModule->saleUnsettled(m_uploadExam.id))
        awaitServer();
    else
        buttonCreateTickets->setEnabled(true);
}

void TicketsWindow::awaitServer()
{
    buttonCreateTickets->setEnabled(false);
    if (!m_serverWatch->watching())
        m_serverWatch->start(dataModule->connection);
}

bool TicketsWindow::awaitingServer() const
{
    return dataModule->saleUnsettled(m_uploadExam.id);
}

void TicketsWindow::exportTickets()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        prompts().showMessage(messageText(msg::NoTicketsSelected));
        return;
    }
    // Taken before any prompt: the list may be reloaded while one is open.
    QStringList codes;
    QList<qint64> ids;
    for (int row : rows) {
        codes << m_tickets->value(row, IdentityField).toString();
        ids << m_tickets->value(row, IdField).toLongLong();
    }
    if (!confirm(messageText(msg::ConfirmExportTickets)))
        return;
    QString path = prompts().saveFileName(
        QString(), dialogStartFolder({userSettings->lastExportedTicketsPath()}), TextFileFilter);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    userSettings->setLastExportedTicketsPath(QFileInfo(path).absolutePath());
    if (!writeTicketFile(path, codes))
        return;
    if (dataModule->updateExportedTickets(ids, ExportedFlag))
        loadTickets();
}

bool TicketsWindow::writeTicketFile(const QString& path, const QStringList& codes)
{
    QByteArray bytes;
    for (const QString& code : codes)
        bytes += code.toLocal8Bit() + "\r\n";
    // The codes are marked as exported only when the file reached the disk
    // whole: marked codes may be deleted from the server afterwards.
    try {
        saveExportFile(path, bytes);
    } catch (const FileError& error) {
        showError(messageText(msg::ErrorOpeningFile) + QStringLiteral("\r\n") + error.message());
        return false;
    }
    return true;
}

void TicketsWindow::clearExported()
{
    if (!confirm(messageText(msg::ConfirmDeleteExportedTickets)))
        return;
    bool deleted = false;
    try {
        deleted = dataModule->deleteExportedTickets(m_uploadExam.id);
    } catch (const DatabaseError& error) {
        showError(error.message());
        return;
    }
    if (deleted)
        loadTickets();
    else
        showError(messageText(msg::OperationNotPerformed));
}
