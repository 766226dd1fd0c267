#include "core/Rounding.h"

#include "core/GlobalState.h"

#include <QString>

#include <cmath>

namespace br {

namespace {

// The decimal number a double stands for, to 15 significant digits.
double asShown(double value)
{
    return QString::number(value, 'g', 15).toDouble();
}

double plusZero(double value)
{
    return value == 0.0 ? 0.0 : value; // no -0 for a rounded-away amount
}

// n: the value to a whole number, halves to even; d: what the value lies off it.
void wholeAndRest(double value, double *n, double *d)
{
    const double shown = asShown(value);
    *n = std::nearbyint(shown);
    *d = asShown(shown - *n);
}

double halfKrone(double value)
{
    double n = 0;
    double d = 0;
    wholeAndRest(value, &n, &d);
    if (d == 0.0)
        return value;
    if (d > -0.25 && d < 0.25)
        return plusZero(n);
    return d > 0 ? n + 0.5 : n - 0.5;
}

double ninetyOre(double value)
{
    // A price of nothing stays nothing, and a price above nothing never
    // comes out below it: the rule would sell these at -0.10.
    if (value == 0.0)
        return 0.0;
    double n = 0;
    double d = 0;
    wholeAndRest(value, &n, &d);
    if (std::fabs(d) < 0.5) {
        if (n == 0.0 && value > 0.0)
            return 0.90;
        return n - 0.10;
    }
    return n + 0.90;
}

std::optional<qint64> optionSetting(const char *column)
{
    const Value v = gs().rsOptions->value(QString::fromLatin1(column));
    if (v.isNull() || v.isEmpty())
        return std::nullopt;
    return v.toInteger();
}

} // namespace

double roundHalfEven(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // nearbyint under the default rounding mode sends halves to even.
    return plusZero(std::nearbyint(asShown(value * scale)) / scale);
}

double roundAmountBy(double amount, std::optional<qint64> setting)
{
    switch (setting.value_or(0)) {
    case 1:
        return roundHalfEven(amount, 1);
    case 2:
        return halfKrone(amount);
    case 3:
        return roundHalfEven(amount, 0);
    default:
        return roundHalfEven(amount, 2);
    }
}

double roundPriceBy(double price, std::optional<qint64> setting)
{
    switch (setting.value_or(0)) {
    case 1:
        return roundHalfEven(price, 1);
    case 2:
        return halfKrone(price);
    case 3:
        return ninetyOre(price);
    case 4:
        return roundHalfEven(price, 0);
    default:
        return roundHalfEven(price, 2);
    }
}

double RoundAmount(double amount)
{
    return roundAmountBy(amount, optionSetting("RoundOff"));
}

double RoundPrice(double price)
{
    return roundPriceBy(price, optionSetting("RoundOffPrice"));
}

} // namespace br
