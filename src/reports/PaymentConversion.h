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

// An amount of a currency turned into manat and balance units. Amounts are
// typed and shown in hundredths (cents), so the minimum is judged in them:
// the smallest payment is the exact minimum rounded up to the next
// hundredth, which is what the window shows and what it accepts.
struct PaymentConversion
{
    double amount = 0;
    double minValue = 0; // the smallest payment in this currency, a whole hundredth
    double manatAmount = 0;
    qint64 units = 0;
    qint64 amountHundredths = 0;
    qint64 minimumHundredths = 0;

    bool reachesMinimum() const { return amountHundredths >= minimumHundredths; }
    // Whether the amount buys anything and reaches the minimum.
    bool payable() const { return units > 0 && reachesMinimum(); }
};

// The conversion of amount in currency; none when a rate or the divider is
// zero, which would make it undefined. Roundings go to the nearest whole
// number, a half to the even neighbour.
std::optional<PaymentConversion> convertPayment(const PaymentTerms& terms,
                                                const CurrencyItem& currency, double amount);

// The conversion as the payment window shows it: the amount, its value in
// manat for other currencies, and the units it buys; unitsName is the name
// of the balance units.
QString conversionText(const PaymentConversion& conversion, const CurrencyItem& currency,
                       const QString& unitsName);

// The price of an order in hundredths of a manat.
qint64 priceInHundredths(double manatAmount);

// Why an amount cannot be ordered, if it cannot.
enum class PaymentRefusal
{
    None,
    BelowMinimum, // less than the minimum the window shows
    BuysNothing,  // it buys no units, or its price rounds to nothing
    TooLarge,     // its price does not fit the order row
};

PaymentRefusal paymentRefusal(const PaymentConversion& conversion);

// Whether the converted amount may be ordered.
inline bool orderAllowed(const PaymentConversion& conversion)
{
    return paymentRefusal(conversion) == PaymentRefusal::None;
}
