/*
 * Turns number texts with a decimal comma into doubles and back, with no use of the machine's
 * locale. Reading runs through toCForm, which strips blanks and grouping and rewrites the text in
 * C form, and then through Qt's own conversion. Writing takes one of two paths: a
 * significant-digit form for whole values, or rounding half away from zero followed by a fixed
 * count of decimals. The point forms do the work and the comma forms replace the separator
 * afterwards.
 */
#include "base/NumberText.h"

#include <algorithm>
#include <cmath>

namespace br {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0x00A0);
}

bool isGroupSeparator(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char(' ') || c == QChar(0x00A0);
}

QString trimBlanks(const QString &text)
{
    // A text of blanks alone ends with start equal to end, so the result is empty and toCForm
    // refuses it for want of digits.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Turns an accepted text into the C form ("-1234.5e3"), or returns an empty
// string when the text is not a number.
QString toCForm(const QString &text)
{
    const QString t = trimBlanks(text);
    qsizetype i = 0;
    const qsizetype n = t.size();
    QString out;
    if (i < n && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))) {
        if (t.at(i) == QLatin1Char('-'))
            out += QLatin1Char('-');
        ++i;
    }
    int intDigits = 0;
    while (i < n) {
        const QChar c = t.at(i);
        // isDigit() also accepts digits of other scripts, which the C form cannot hold, so only
        // ASCII ones are taken.
        if (c.isDigit() && c.unicode() < 128) {
            out += c;
            ++intDigits;
            ++i;
        } else if (isGroupSeparator(c) && intDigits > 0 && i + 1 < n && t.at(i + 1).isDigit()) {
            // The size of a group is not checked: "1.234,5" gives "1234.5", and "1.5" gives "15"
            // because a point is never a decimal sign here.
            ++i; // grouping between digits only
        } else {
            break;
        }
    }
    int fracDigits = 0;
    if (i < n && t.at(i) == QLatin1Char(',')) {
        out += QLatin1Char('.');
        ++i;
        while (i < n && t.at(i).isDigit() && t.at(i).unicode() < 128) {
            out += t.at(i);
            ++fracDigits;
            ++i;
        }
    }
    // One digit on either side of the comma is enough: ",5" and "5," go on, while "-" and "," stop
    // here.
    if (intDigits + fracDigits == 0)
        return QString();
    if (i < n && (t.at(i) == QLatin1Char('e') || t.at(i) == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        QString exp = QStringLiteral("e");
        if (j < n && (t.at(j) == QLatin1Char('+') || t.at(j) == QLatin1Char('-')))
            exp += t.at(j++);
        int expDigits = 0;
        while (j < n && t.at(j).isDigit() && t.at(j).unicode() < 128) {
            exp += t.at(j++);
            ++expDigits;
        }
        // An "e" with no digits after it spoils the whole text: "1e" is not read as 1.
        if (expDigits == 0)
            return QString();
        out += exp;
        i = j;
    }
    // Anything left over refuses the text: in "12 kg" the reading stops at the blank, since no
    // digit follows it.
    return i == n ? out : QString();
}

double roundHalfAwayFromZero(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // Round the scaled value as the 15 significant digits it shows, so that
    // 2.345 (stored as 2.34499...) rounds as the decimal number it stands for.
    const double scaled = QString::number(value * scale, 'g', 15).toDouble();
    // std::round takes halves away from zero on both sides: -2.345 with two decimals is scaled to
    // -234.5, becomes -235 and gives -2.35.
    return std::round(scaled) / scale;
}

// 15 significant digits in plain decimal form with the given separator.
QString plainNumber(double value, QChar separator)
{
    // Infinity and NaN have no plain digits and are written as "0" too; -0.0 equals 0.0 and so
    // loses its sign.
    if (value == 0.0 || !std::isfinite(value))
        return QStringLiteral("0");
    // "d.dddddddddddddde+XX": the 15 significant digits and the exponent.
    const QString e = QString::number(std::fabs(value), 'e', 14);
    const qsizetype ePos = e.indexOf(u'e');
    // Drops the point, so digit i stands for 10^(exponent - i): 1250.5 comes as
    // "1.25050000000000e+03" and leaves "12505" with exponent 3 once the zeros are chopped.
    QString digits = e.left(1) + e.mid(2, ePos - 2);
    const int exponent = e.mid(ePos + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);

    QString out;
    if (exponent < 0) {
        // 0.05 has digits "5" and exponent -2, so one zero goes between the separator and the
        // digits.
        out = QStringLiteral("0") + separator + QString(-exponent - 1, u'0') + digits;
    } else if (digits.size() <= exponent + 1) {
        // The digits end before the units place or at it: 100 has digits "1" and exponent 2 and
        // gets two zeros back.
        out = digits + QString(exponent + 1 - digits.size(), u'0');
    } else {
        // "12505" with exponent 3 is cut after four digits, giving "1250,5".
        out = digits.left(exponent + 1) + separator + digits.mid(exponent + 1);
    }
    return value < 0 ? u'-' + out : out;
}

} // namespace

bool isNorwegianNumber(const QString &text)
{
    double d;
    return parseNorwegianNumber(text, &d);
}

bool parseNorwegianNumber(const QString &text, double *out)
{
    const QString c = toCForm(text);
    if (c.isEmpty())
        return false;
    bool ok = false;
    double d = c.toDouble(&ok);
    if (!ok) {
        // Qt refuses a number beyond a double (giving infinity) and one too
        // small to tell from 0 (giving 0): only the first is no number.
        if (d != 0.0)
            return false;
        d = 0.0;
    }
    *out = d;
    return true;
}

QString numberToNorwegianText(double value)
{
    if (value == 0.0)
        return QStringLiteral("0");
    // From 1e15 up, and below 0.0001, this form has an exponent: 1e15 gives "1E+15", which
    // parseNorwegianNumber reads back.
    QString s = QString::number(value, 'g', 15);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    s.replace(QLatin1Char('e'), QLatin1Char('E'));
    return s;
}

QString numberToPlainText(double value)
{
    return plainNumber(value, QLatin1Char(','));
}

QString numberToPlainDotText(double value)
{
    return plainNumber(value, QLatin1Char('.'));
}

QString formatFixedDot(double value, int decimals)
{
    double r = roundHalfAwayFromZero(value, decimals);
    // -0.001 with two decimals rounds to -0.0, which compares equal to 0.0 and is overwritten by
    // the positive zero.
    if (r == 0.0)
        r = 0.0; // no "-0.00"
    return QString::number(r, 'f', decimals);
}

QString formatFixed(double value, int decimals)
{
    QString s = formatFixedDot(value, decimals);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

QString formatDecimalsDot(double value, int minDecimals, int maxDecimals)
{
    QString s = formatFixedDot(value, std::max(minDecimals, maxDecimals));
    // Starts from the most decimals and takes zeros off down to the least: 1.5 with 2 and 3 goes
    // from "1.500" to "1.50" and stops there. The count keeps zeros before the point from being
    // chopped.
    for (int shown = maxDecimals; shown > minDecimals && s.endsWith(QLatin1Char('0')); --shown)
        s.chop(1);
    // With minDecimals 0, "2.000" has become "2." by now.
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

QString formatDecimals(double value, int minDecimals, int maxDecimals)
{
    QString s = formatDecimalsDot(value, minDecimals, maxDecimals);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

double roundedQuantity(double value)
{
    const double r = roundHalfAwayFromZero(value, QuantityDecimals);
    return r == 0.0 ? 0.0 : r;
}

} // namespace br
