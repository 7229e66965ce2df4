#include "PaymentConversion.h"

#include "MessageTable.h"

#include <cmath>
#include <limits>

namespace {

qint64 roundHalfEven(double value)
{
    return std::llrint(value);
}

const QString ManatCode = QStringLiteral("AZN");

} // namespace

std::optional<PaymentConversion> convertPayment(const PaymentTerms& terms,
                                                const CurrencyItem& currency, double amount)
{
    if (terms.manatRate == 0 || currency.value == 0 || terms.divider == 0)
        return std::nullopt;
    PaymentConversion conversion;
    conversion.amount = amount;
    conversion.minValue = terms.minimum / terms.manatRate * currency.value;
    conversion.manatAmount = amount / currency.value * terms.manatRate;
    conversion.units = roundHalfEven(terms.multiplier * conversion.manatAmount / terms.divider);
    conversion.hundreds = roundHalfEven(conversion.units * 0.01);
    return conversion;
}

QString conversionText(const PaymentConversion& conversion, const CurrencyItem& currency,
                       const QString& unitsName)
{
    if (!conversion.payable())
        return formatText(u"0 %s", {unitsName});
    if (currency.code == ManatCode)
        return formatText(u"%.2f AZN = %d %s", {conversion.amount, conversion.units, unitsName});
    // The units, then the same in hundreds.
    return formatText(u"%.2f %s = %.2f AZN = %d | %d %s",
                      {conversion.amount, currency.code, conversion.manatAmount, conversion.units,
                       conversion.hundreds, unitsName});
}

qint64 priceInHundredths(double manatAmount)
{
    return roundHalfEven(manatAmount * 100);
}

bool orderAllowed(const PaymentConversion& conversion)
{
    // The minimum is judged as the window shows it, in the chosen currency:
    // the manat amount of an amount at that minimum may come out a trifle
    // below the manat minimum in binary arithmetic. The order row keeps the
    // price as a 32-bit integer.
    const qint64 price = priceInHundredths(conversion.manatAmount);
    return conversion.amount >= conversion.minValue && price > 0 &&
           price <= std::numeric_limits<qint32>::max();
}
