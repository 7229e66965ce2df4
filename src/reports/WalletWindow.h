#pragma once

#include <QDialog>

class DataSetModel;
class QLabel;
class QPushButton;
class QTableView;

// The account's balance and its last 100 changes, oldest first with the
// newest as the current row. The window ends with AddBalance when the
// organiser asks to add to the balance.
class WalletWindow : public QDialog
{
public:
    enum Result
    {
        AddBalance = QDialog::Accepted + 1
    };

    explicit WalletWindow(QWidget* parent = nullptr);
    ~WalletWindow() override;

    void setAccount(const QString& value) { m_account = value; }
    void setBalance(int value) { m_balance = value; }
    // Shows the account and its balance and reads the account's history.
    void setClientId(qint64 value);

    QLabel* imageProfile;
    QLabel* labelAccountRec;
    QLabel* labelAccount;
    QLabel* labelBalanceRec;
    QLabel* labelBalance;
    QPushButton* buttonAddBalance;
    QLabel* labelOperationCount;
    QTableView* balanceHistoryView;
    DataSetModel* history;

private:
    void buildComponents();

    QString m_account;
    int m_balance = 0;
    qint64 m_clientId = 0;
};
