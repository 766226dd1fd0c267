#pragma once

#include <QString>

namespace br {

// Numbers as the Norwegian till reads and shows them, whatever the machine's
// locale: decimal comma, blanks around the number, a sign, and digit grouping
// with a point, a blank or a no-break space between digits.

// True when the text is a number by those rules. Empty and blank texts are
// not, nor is a number beyond a double (1e400); one too small to tell from 0
// (1e-400) is 0.
bool isNorwegianNumber(const QString &text);

// Reads a text that isNorwegianNumber accepts; false (and *out untouched)
// otherwise: the two always agree.
bool parseNorwegianNumber(const QString &text, double *out);

// The shortest text of the number (15 significant digits at most) with a
// decimal comma: 12.5 gives "12,5", 100 gives "100".
QString numberToNorwegianText(double value);

// The number in plain decimal form, for files whose readers take no
// exponent: at most 15 significant digits, no trailing zeros, never an
// exponent and never "-0", with a decimal comma (1250.5 gives "1250,5",
// 1e-14 gives "0,00000000000001") or, in the point form, a decimal point.
QString numberToPlainText(double value);
QString numberToPlainDotText(double value);

// The number with a fixed count of decimals and a decimal comma, rounded half
// away from zero on its decimal value ("###0.00" is formatFixed(v, 2)).
QString formatFixed(double value, int decimals);

// Same with a decimal point, for files and SQL texts that want one.
QString formatFixedDot(double value, int decimals);

// An amount as the till shows it: two decimals and a decimal comma.
inline QString moneyText(double value)
{
    return formatFixed(value, 2);
}

// The number rounded half away from zero to `maxDecimals`, written with at
// least `minDecimals`: a decimal beyond those only where it is not 0
// (formatDecimals(v, 2, 3): 2,00, 1,50, 0,235).
QString formatDecimals(double value, int minDecimals, int maxDecimals);
QString formatDecimalsDot(double value, int minDecimals, int maxDecimals);

// A quantity is kept to the gram: a weighed product sells 0,235 kg, not
// 0,24 kg.
inline constexpr int QuantityDecimals = 3;

// A quantity as the till shows, stores and prints it: two decimals as an
// amount for a whole or a tenth or hundredth (1,00, 1,50), three where the
// grams need them (0,235).
inline QString quantityText(double value)
{
    return formatDecimals(value, 2, QuantityDecimals);
}

// The same with a decimal point, for files.
inline QString quantityDotText(double value)
{
    return formatDecimalsDot(value, 2, QuantityDecimals);
}

// The quantity the text above stands for, as a number.
double roundedQuantity(double value);

} // namespace br
