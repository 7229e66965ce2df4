/*
 * Runs the payment window from the server's terms and rates to a recorded order. The constructor
 * builds the widgets, loads terms and currencies, and connects the signals last. Showing the
 * window makes the first conversion, and later changes of amount or currency repeat it through
 * convert(), which keeps its result in m_conversion. OK works from that stored result: it is
 * refused with a message, or inserted as an order whose number goes into the payment page's
 * address.
 */
#include "PaymentDialog.h"

#include "AppCursors.h"
#include "BuildSettings.h"
#include "DataModule.h"
#include "GuardedCall.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "TessarinUtils.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <iterator>

namespace {

constexpr double LargestAmount = 1e9;

// The currency of each language, in the order of the language index.
const char* const LanguageCurrencies[] = {"USD", "AZN", "RUB", "TRY"};

// The parameters of the server's payment terms.
constexpr qint32 MinimumParam = 4;
constexpr qint32 MultiplierParam = 11;
constexpr qint32 DividerParam = 12;

} // namespace

PaymentDialog::PaymentDialog(qint64 userId, QWidget* parent) : QDialog(parent), m_userId(userId)
{
    // The widgets must exist before the loading, because loadCurrencies() fills the currency box.
    buildComponents();
    // A failed read leaves what was read so far; the window opens all the same.
    runGuarded([this] {
        loadTerms();
        loadCurrencies();
    });
    // Done before the signals are connected, so neither filling the box nor choosing its item
    // starts a conversion; showEvent() makes the first one.
    selectLanguageCurrency();
    connect(paymentAmountEdit, &QDoubleSpinBox::valueChanged, this, &PaymentDialog::convert);
    connect(comboBoxCurrency, &QComboBox::currentIndexChanged, this, &PaymentDialog::convert);
    connectGuarded(buttonOk, &QPushButton::clicked, this, [this] { orderPayment(); });
    connect(buttonCancel, &QPushButton::clicked, this, &PaymentDialog::reject);
}

void PaymentDialog::buildComponents()
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Payment"));

    labelCurrency = new QLabel(messageText(msg::SelectPaymentCurrency));
    comboBoxCurrency = new QComboBox;
    labelPayment = new QLabel(messageText(msg::EnterPaymentAmount));
    paymentAmountEdit = new QDoubleSpinBox;
    // Two decimals match the hundredths in which the minimum is judged.
    paymentAmountEdit->setDecimals(2);
    paymentAmountEdit->setRange(0, LargestAmount);
    // The decimal separator is a dot whatever the system's locale.
    paymentAmountEdit->setLocale(QLocale::c());
    paymentAmountEdit->setGroupSeparatorShown(true);
    panelInfo = new QLabel;
    panelInfo->setTextFormat(Qt::PlainText); // it names the server's currencies
    panelInfo->setAlignment(Qt::AlignCenter);
    panelInfo->setFrameShape(QFrame::StyledPanel);
    panelInfo->setMinimumHeight(40);
    buttonOk = new QPushButton(messageText(msg::Ok));
    buttonCancel = new QPushButton(messageText(msg::Cancel));

    auto* fields = new QVBoxLayout;
    fields->addWidget(labelCurrency);
    fields->addWidget(comboBoxCurrency);
    fields->addWidget(labelPayment);
    fields->addWidget(paymentAmountEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(buttonOk);
    buttons->addWidget(buttonCancel);
    auto* form = new QVBoxLayout(this);
    // The window takes its size from its contents and cannot be resized, so the minimum width set
    // on panelInfo below also keeps the window from being narrower.
    form->setSizeConstraint(QLayout::SetFixedSize);
    form->addLayout(fields);
    form->addWidget(panelInfo);
    form->addLayout(buttons);
    panelInfo->setMinimumWidth(420);
}

void PaymentDialog::loadTerms()
{
    m_terms.minimum = dataModule->getIntParam(MinimumParam);
    m_terms.multiplier = dataModule->getIntParam(MultiplierParam);
    m_terms.divider = dataModule->getIntParam(DividerParam);
}

void PaymentDialog::loadCurrencies()
{
    ScreenCursorGuard cursor(crSQLWait);
    dataModule->connect();
    // Disconnects on every way out, also when the query throws. Locals are destroyed in reverse
    // order, so the query declared after it is gone before the connection closes.
    struct Disconnect
    {
        ~Disconnect() { dataModule->disconnect(); }
    } disconnect;
    QSqlQuery query = dataModule->openQuery(QStringLiteral("SELECT * FROM valutes ORDER BY id"));
    while (query.next()) {
        CurrencyItem item{query.value(QStringLiteral("code")).toString(),
                          query.value(QStringLiteral("orginal")).toString(),
                          query.value(QStringLiteral("value")).toDouble()};
        // Without an AZN row manatRate stays 0, and convertPayment() then gives no conversion.
        if (item.code == QLatin1String("AZN"))
            m_terms.manatRate = item.value;
        // The box and m_currencies grow together, row by row, because convert() uses the box's
        // index for both.
        comboBoxCurrency->addItem(formatText(u"%s { %s }", {item.code, item.original}));
        m_currencies.push_back(std::move(item));
    }
}

void PaymentDialog::selectLanguageCurrency()
{
    // The index is used as it comes, so a new language needs its entry in LanguageCurrencies as
    // well.
    const QString code = QString::fromLatin1(LanguageCurrencies[languageIndex()]);
    int selected = 0;
    for (int i = 0; i < int(m_currencies.size()); ++i) {
        if (m_currencies[i].code == code) {
            selected = i;
            break;
        }
    }
    // A currency the server does not list falls back to the first row; with no rows at all nothing
    // is selected, and convert() reports the missing rates.
    comboBoxCurrency->setCurrentIndex(m_currencies.empty() ? -1 : selected);
}

void PaymentDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window, and
    // change nothing that was converted.
    if (!event->spontaneous())
        convert();
}

void PaymentDialog::convert()
{
    const int index = comboBoxCurrency->currentIndex();
    // Cleared first, so that a failed conversion cannot leave the previous amount ready to be
    // ordered.
    m_conversion.reset();
    if (index >= 0 && index < int(m_currencies.size()))
        m_conversion = convertPayment(m_terms, m_currencies[index], paymentAmountEdit->value());
    if (!m_conversion) {
        // Without the server's rates nothing can be worked out or ordered.
        panelInfo->setText(messageText(msg::PaymentRatesMissing));
        return;
    }
    setWindowTitle(
        messageText(msg::PaymentMinimum, {m_conversion->minValue, m_currencies[index].code}));
    panelInfo->setText(
        conversionText(*m_conversion, m_currencies[index], messageText(msg::Questions)));
}

void PaymentDialog::orderPayment()
{
    // A refused amount leaves the window open and says why: the organiser
    // may correct the amount or cancel.
    if (!m_conversion) {
        prompts().showMessage(messageText(msg::PaymentRatesMissing));
        return;
    }
    switch (paymentRefusal(*m_conversion)) {
    case PaymentRefusal::None:
        break;
    case PaymentRefusal::BelowMinimum:
        prompts().showMessage(messageText(
            msg::PaymentBelowMinimum,
            {m_conversion->minValue, m_currencies[comboBoxCurrency->currentIndex()].code}));
        return;
    case PaymentRefusal::BuysNothing:
        prompts().showMessage(messageText(msg::PaymentBuysNothing));
        return;
    case PaymentRefusal::TooLarge:
        prompts().showMessage(messageText(msg::PaymentTooLarge));
        return;
    }
    const qint64 price = priceInHundredths(m_conversion->manatAmount);
    // The narrowing relies on TooLarge having been refused above: a qint32 ends at 2,147,483,647
    // hundredths, which is 21,474,836.47 manat.
    const qint64 orderId = dataModule->insertOrder(m_userId, qint32(price));
    // Without an order number the payment page is not opened and the window stays.
    if (orderId <= 0)
        return;
    // Order 57 for 12.50 manat ends in "ExternalId=F57&price=1250".
    TessarinUtils::shellOpen(
        BuildSettings::siteUrl() +
            formatText(u"pulpal.php?ExternalId=F%d&price=%d", {orderId, price}),
        QString());
    accept();
}
