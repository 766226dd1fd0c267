/*
 * Formats whole numbers for messages and file names, and rounds doubles to two decimals through
 * text.
 */
#include "sap/SapNumbers.h"

namespace br {

QString plainDigits(qint64 n)
{
    return QString::number(n);
}

QString signPosition(qint64 n)
{
    return n >= 0 ? QLatin1Char(' ') + QString::number(n) : QString::number(n);
}

double roundedTwoDecimals(double value)
{
    return QString::number(value, 'f', 2).toDouble();
}

} // namespace br
