/*
 * Builds date texts from padded numbers, digit by digit, so the result is the same whatever locale
 * the machine runs in.
 */
#include "dayendserver/ServerDates.h"

namespace br {

namespace {

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString shortDate(const QDate &date)
{
    return twoDigits(date.day()) + QLatin1Char('.') + twoDigits(date.month()) + QLatin1Char('.')
           + QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
}

} // namespace

QString DateToYMDText(const QDate &D)
{
    return QString::number(D.year()) + twoDigits(D.month()) + twoDigits(D.day());
}

QString YMDToDateText(qint32 N)
{
    if (N <= 10000000)
        return QString();
    // Past the guard there are at least eight digits, so each cut finds text. 20050305 gives
    // "05.03.2005"; 20050230 makes an invalid date and gives an empty text.
    const QString digits = QString::number(N);
    const QDate date(digits.mid(0, 4).toInt(), digits.mid(4, 2).toInt(), digits.mid(6, 2).toInt());
    return date.isValid() ? shortDate(date) : QString();
}

QString statusDateTime(const QDateTime &when)
{
    const QTime time = when.time();
    return shortDate(when.date()) + QLatin1Char(' ') + twoDigits(time.hour()) + QLatin1Char(':')
           + twoDigits(time.minute()) + QLatin1Char(':') + twoDigits(time.second());
}

} // namespace br
