#pragma once

#include <QString>
#include <optional>

// One row of the server's currency table.
struct CurrencyItem
{
    QString code;     // such as "AZN"
    QString original; // the currency's name in its own language
    double value = 0; // units of this currency per unit of the table's common base
};

// The server's terms of payment: the smallest payment in manat (AZN), the
// multiplier and divider that turn manat into balance units, and the AZN
// row's value.
struct PaymentTerms
{
    double minimum = 0;
    qint32 multiplier = 0;
    qint32 divider = 0;
    double manatRate = 0;
};

// An amount of a currency turned into manat and balance units.
struct PaymentConversion
{
    double amount = 0;
    double minValue = 0; // the smallest payment in this currency
    double manatAmount = 0;
    qint64 units = 0;
    qint64 hundreds = 0; // the units in hundreds, rounded

    // Whether the amount buys anything and reaches the minimum.
    bool payable() const { return units > 0 && amount >= minValue; }
};

// The conversion of amount in currency; none when a rate or the divider is
// zero, which would make it undefined. Roundings go to the nearest whole
// number, a half to the even neighbour.
std::optional<PaymentConversion> convertPayment(const PaymentTerms& terms,
                                                const CurrencyItem& currency, double amount);

// The conversion as the payment window shows it; unitsName is the name of
// the balance units.
QString conversionText(const PaymentConversion& conversion, const CurrencyItem& currency,
                       const QString& unitsName);

// The price of an order in hundredths of a manat.
qint64 priceInHundredths(double manatAmount);

// Whether the converted amount may be ordered: it reaches the minimum of its
// currency and its price is above zero and fits the order row.
bool orderAllowed(const PaymentConversion& conversion);
