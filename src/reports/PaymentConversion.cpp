/*
 * Converts an amount in some currency to manat and to purchased units, words the result for
 * display and decides whether the payment can be taken. Amounts are compared and stored as whole
 * hundredths. convertPayment() comes first; the text and the refusal are both derived from its
 * result.
 */
#include "PaymentConversion.h"

#include "MessageTable.h"

#include <cmath>
#include <limits>

namespace {

// In the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
qint64 roundHalfEven(double value)
{
    return std::llrint(value);
}

// A value in hundredths, rounded up to the next whole one. Binary arithmetic
// leaves a whole hundredth a trifle above or below itself (3 / 90.84 * 90.84),
// which must not count as the next one.
qint64 hundredthsRoundedUp(double value)
{
    // 300.00000000000006 still gives 300, while 300.1 gives 301.
    return qint64(std::ceil(value * 100 - 1e-6));
}

const QString ManatCode = QStringLiteral("AZN");

} // namespace

std::optional<PaymentConversion> convertPayment(const PaymentTerms& terms,
                                                const CurrencyItem& currency, double amount)
{
    // Each of these three is a divisor below.
    if (terms.manatRate == 0 || currency.value == 0 || terms.divider == 0)
        return std::nullopt;
    PaymentConversion conversion;
    conversion.amount = amount;
    conversion.minimumHundredths =
        hundredthsRoundedUp(terms.minimum / terms.manatRate * currency.value);
    conversion.minValue = double(conversion.minimumHundredths) / 100;
    conversion.amountHundredths = roundHalfEven(amount * 100);
    // With a currency value of 4 and a manat rate of 2, an amount of 10 is 5 manat; multiplier 3
    // and divider 2 make that 7.5, rounded to 8 units.
    conversion.manatAmount = amount / currency.value * terms.manatRate;
    conversion.units = roundHalfEven(terms.multiplier * conversion.manatAmount / terms.divider);
    return conversion;
}

QString conversionText(const PaymentConversion& conversion, const CurrencyItem& currency,
                       const QString& unitsName)
{
    if (!conversion.payable())
        return formatText(u"0 %s", {unitsName});
    if (currency.code == ManatCode)
        return formatText(u"%.2f AZN = %d %s", {conversion.amount, conversion.units, unitsName});
    return formatText(
        u"%.2f %s = %.2f AZN | %d %s",
        {conversion.amount, currency.code, conversion.manatAmount, conversion.units, unitsName});
}

qint64 priceInHundredths(double manatAmount)
{
    return roundHalfEven(manatAmount * 100);
}

PaymentRefusal paymentRefusal(const PaymentConversion& conversion)
{
    if (!conversion.reachesMinimum())
        return PaymentRefusal::BelowMinimum;
    // The order row keeps the price as a 32-bit integer.
    const qint64 price = priceInHundredths(conversion.manatAmount);
    // A positive amount can still round to nothing: 0.004 manat is a price of 0 hundredths.
    if (conversion.units <= 0 || price <= 0)
        return PaymentRefusal::BuysNothing;
    if (price > std::numeric_limits<qint32>::max())
        return PaymentRefusal::TooLarge;
    return PaymentRefusal::None;
}
