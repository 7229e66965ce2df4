/*
 * Shows an account with its balance and recent changes, and lets the user ask to add to the
 * balance. The constructor builds the widgets and the model chain: the history model feeds a proxy
 * that turns raw values into readable text, and the table shows the proxy. setAccount and
 * setBalance only store their values; setClientId puts them on the labels and runs the query, so
 * it must be called after them.
 */
#include "WalletWindow.h"

#include "DataModule.h"
#include "DataSetModel.h"
#include "MessageTable.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The inner query takes the 100 highest IDs and the outer one puts them back in ascending order:
// with IDs 1 to 250, the rows are 151 to 250, and the last row is the newest.
const QString HistoryStatement =
    QStringLiteral("SELECT * FROM (SELECT * FROM TQ_balance_history WHERE CID = :CID "
                   "ORDER BY ID DESC LIMIT 100) AS newest ORDER BY ID");

// The history's columns as the grid shows them: captions, the kind of a
// change as a word, times in the program's own form; the identifiers stay
// hidden.
class BalanceHistoryColumns : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only the display text is replaced; other roles, such as alignment, pass through from the
    // source model.
    QVariant data(const QModelIndex& index, int role) const override
    {
        const QVariant value = QIdentityProxyModel::data(index, role);
        if (role != Qt::DisplayRole)
            return value;
        if (field(index.column()) == QLatin1String("Kind"))
            return kindText(value.toString());
        if (value.typeId() == QMetaType::QDateTime)
            return dateTimeToStr(value.toDateTime());
        return value;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            const QString name = field(section);
            if (name == QLatin1String("ServerDateTime"))
                return messageText(msg::ServerHistory);
            if (name == QLatin1String("UserDateTime"))
                return messageText(msg::UserHistory);
            if (name == QLatin1String("Change"))
                return messageText(msg::BalanceChange);
            if (name == QLatin1String("Kind"))
                return messageText(msg::BalanceKind);
            return name;
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

    // An identity proxy keeps column numbers, so a proxy column indexes the source's field names
    // directly. The cast is unchecked: the source must be a DataSetModel. A column out of range
    // gives an empty name, which matches no caption.
    QString field(int column) const
    {
        const auto* rows = static_cast<const DataSetModel*>(sourceModel());
        return column >= 0 && column < rows->fieldNames().size() ? rows->fieldNames()[column]
                                                                 : QString();
    }

private:
    // The first letter alone decides, and its case counts: "d" gives the text for a decrease,
    // while "D" is shown as it is. The empty case returns first because front() needs at least one
    // character.
    static QString kindText(const QString& kind)
    {
        if (kind.isEmpty())
            return kind;
        switch (kind.front().unicode()) {
        case u's':
            return messageText(msg::Bonus);
        case u'i':
            return messageText(msg::Increase);
        case u'd':
            return messageText(msg::Decrease);
        default:
            return kind;
        }
    }
};

} // namespace

WalletWindow::WalletWindow(QWidget* parent) : QDialog(parent)
{
    buildComponents();
    // AddBalance is 2, one above Accepted, so a caller of exec() can tell this from a plain accept
    // or a closed window.
    connect(buttonAddBalance, &QPushButton::clicked, this, [this] { done(AddBalance); });
}

WalletWindow::~WalletWindow() = default;

void WalletWindow::buildComponents()
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(messageText(msg::Wallet));

    imageProfile = new QLabel;
    imageProfile->setPixmap(style()->standardIcon(QStyle::SP_DirHomeIcon).pixmap(48, 48));
    labelAccountRec = new QLabel;
    labelAccount = new QLabel;
    labelAccount->setTextFormat(Qt::PlainText); // the account's login
    labelBalanceRec = new QLabel;
    labelBalance = new QLabel;
    QFont valueFont = labelBalance->font();
    valueFont.setBold(true);
    labelAccount->setFont(valueFont);
    labelBalance->setFont(valueFont);
    buttonAddBalance = new QPushButton(QStringLiteral("+"));
    buttonAddBalance->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    buttonAddBalance->setToolTip(messageText(msg::TipAddBalance));
    labelOperationCount = new QLabel(messageText(msg::LastOperations));

    // The model is a child of the window, as is the proxy, so both are deleted with it.
    history = new DataSetModel([] { return dataModule->openedConnection(); }, this);
    auto* columns = new BalanceHistoryColumns(this);
    columns->setSourceModel(history);
    balanceHistoryView = new QTableView;
    balanceHistoryView->setModel(columns);
    balanceHistoryView->setSortingEnabled(false);
    balanceHistoryView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    balanceHistoryView->setSelectionBehavior(QAbstractItemView::SelectRows);
    balanceHistoryView->horizontalHeader()->setSectionsMovable(false);
    balanceHistoryView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    balanceHistoryView->setMinimumSize(560, 300);

    auto* account = new QGridLayout;
    account->addWidget(imageProfile, 0, 0, 2, 1);
    account->addWidget(labelAccountRec, 0, 1);
    account->addWidget(labelAccount, 0, 2);
    account->addWidget(labelBalanceRec, 1, 1);
    account->addWidget(labelBalance, 1, 2);
    // The empty column 3 takes all spare width and pushes the button in column 4 to the right
    // edge.
    account->setColumnStretch(3, 1);
    account->addWidget(buttonAddBalance, 0, 4, 2, 1);

    auto* form = new QVBoxLayout(this);
    // The window is held at the layout's size hint, so the table's minimum size of 560 by 300
    // largely decides how big it is.
    form->setSizeConstraint(QLayout::SetFixedSize);
    form->addLayout(account);
    form->addWidget(labelOperationCount);
    form->addWidget(balanceHistoryView);
}

void WalletWindow::setClientId(qint64 value)
{
    m_clientId = value;
    labelAccountRec->setText(messageText(msg::Account));
    labelBalanceRec->setText(messageText(msg::Balance));
    labelAccount->setText(m_account);
    labelBalance->setText(QString::number(m_balance));

    history->setSql(HistoryStatement);
    history->bindValue(QStringLiteral(":CID"), m_clientId);
    history->open();
    // The columns come from the query's result, so hiding waits until after open(). Each column is
    // set explicitly, shown or hidden, so a repeated call leaves no stale state.
    const auto* columns = static_cast<BalanceHistoryColumns*>(balanceHistoryView->model());
    for (int column = 0; column < history->columnCount(); ++column) {
        const QString name = columns->field(column);
        const bool identifier = name == QLatin1String("ID") || name == QLatin1String("CID") ||
                                name == QLatin1String("EID");
        balanceHistoryView->setColumnHidden(column, identifier);
    }
    // The newest change is the current row.
    const int newest = history->rowCount() - 1;
    // An empty history gives -1 here and leaves the table without a current row.
    if (newest >= 0) {
        // The index must come from the proxy, since the view accepts only indexes of its own
        // model. It points at a visible column because scrollTo does nothing for a hidden one.
        const QModelIndex current =
            columns->index(newest, history->fieldIndex(QStringLiteral("Change")));
        balanceHistoryView->setCurrentIndex(current);
        balanceHistoryView->scrollTo(current);
    }
}
