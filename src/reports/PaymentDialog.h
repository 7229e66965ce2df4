#pragma once

#include "PaymentConversion.h"

#include <QDialog>
#include <optional>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

// Orders a payment: the organiser chooses a currency and an amount, sees
// what it buys, and OK records the order on the server and opens the
// payment page in the browser. The program never credits the balance
// itself; the payment service does once the order is paid.
class PaymentDialog : public QDialog
{
public:
    // userId is the signed-in organiser's account.
    explicit PaymentDialog(qint64 userId, QWidget* parent = nullptr);

    QLabel* labelCurrency;
    QComboBox* comboBoxCurrency;
    QLabel* labelPayment;
    QDoubleSpinBox* paymentAmountEdit;
    QLabel* panelInfo;
    QPushButton* buttonOk;
    QPushButton* buttonCancel;

    const PaymentTerms& terms() const { return m_terms; }
    // The conversion of the amount shown; none while it cannot be made.
    const std::optional<PaymentConversion>& conversion() const { return m_conversion; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildComponents();
    void loadTerms();
    void loadCurrencies();
    void selectLanguageCurrency();
    void convert();
    void orderPayment();

    qint64 m_userId;
    PaymentTerms m_terms;
    // One per item of the currency box, in its order.
    std::vector<CurrencyItem> m_currencies;
    std::optional<PaymentConversion> m_conversion;
};
