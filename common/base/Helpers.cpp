#include "base/Helpers.h"

#include "base/Clock.h"
#include "base/NumberText.h"
#include "base/NumberedError.h"

#include <cmath>

namespace br {

namespace {

// Only the space character counts, so a tab makes a text non-blank; an empty text is blank.
bool isBlankText(const QString &text)
{
    for (QChar c : text)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

QString stripLeadingBlanks(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    return text.mid(i);
}

// Reads a text whose points have already become commas. Grouping with points
// and a decimal comma ("1.234,50") leaves several commas: the last one is the
// decimal separator and the others are grouping.
double readCommaDecimal(const QString &text)
{
    QString t = text;
    const qsizetype last = t.lastIndexOf(QLatin1Char(','));
    if (last >= 0) {
        // "1,234,50" is split at its last comma; the head "1,234" becomes "1234", and "1234,50" is
        // read as 1234.5.
        QString head = t.left(last);
        head.remove(QLatin1Char(','));
        t = head + t.mid(last);
    }
    double d = 0.0;
    return parseNorwegianNumber(t, &d) ? d : 0.0;
}

void (*beepHandler)() = nullptr;
int beeps = 0;

} // namespace

bool IsNumber(const Value &value)
{
    switch (value.type()) {
    case Value::Type::Empty:
    case Value::Type::Boolean:
    case Value::Type::Integer:
    case Value::Type::Double:
        return true;
    case Value::Type::Text:
        return isNorwegianNumber(value.toText());
    default:
        return false;
    }
}

QString NullToSpace(const Value &value)
{
    if (value.isNull() || value.isEmpty())
        return QStringLiteral(" ");
    const QString text = value.toText();
    if (isBlankText(text))
        return QStringLiteral(" ");
    // Trailing spaces stay: "  ab " gives "ab ".
    return stripLeadingBlanks(text);
}

QString boxText(const Value &stored)
{
    if (stored.isNull() || stored.isEmpty())
        return QString();
    const QString text = stored.toText();
    return isBlankText(text) ? QString() : text;
}

QString storedBoxText(const QString &typed)
{
    // An emptied box is stored as one space, which boxText turns back into an empty text.
    return isBlankText(typed) ? QStringLiteral(" ") : typed;
}

Value NullToZero(const Value &value)
{
    if (value.isNull() || value.isEmpty())
        return Value(0);
    if (value.isText() && isBlankText(value.toText()))
        return Value(0);
    if (!IsNumber(value))
        return Value(0);
    return value;
}

double ToDouble(Value &value)
{
    // A Null or non-number is overwritten with a space in the caller's variable, and the blank
    // test below then gives 0.
    if (value.isNull() || !IsNumber(value))
        value = Value(QStringLiteral(" "));
    if (value.isNumericType())
        return value.toDouble();
    QString text = value.toText();
    if (text.contains(QLatin1Char('.'))) {
        // Each point becomes a comma, in the caller's value too, because readCommaDecimal looks
        // for commas alone.
        text.replace(QLatin1Char('.'), QLatin1Char(','));
        value = Value(text);
    }
    if (text.trimmed().isEmpty())
        return 0.0;
    return readCommaDecimal(text);
}

QString ToDotString(Value &value)
{
    if (value.isNull() || !IsNumber(value))
        value = Value(0);
    QString text = value.toText();
    if (text.contains(QLatin1Char(','))) {
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        value = Value(text);
    }
    if (!text.trimmed().isEmpty())
        return text;
    // Only a blank text gets here; a Null was already replaced by 0 above and returns as that
    // number's text.
    return QStringLiteral("0.00");
}

double Val(const QString &text)
{
    QString t;
    t.reserve(text.size());
    // Blanks are dropped wherever they stand, so "1 234" is read as 1234.
    for (const QChar c : text)
        if (c != u' ' && c != u'\t' && c != u'\n')
            t += c;

    const auto digitOf = [](QChar c, int base) {
        const int d = c >= u'0' && c <= u'9'   ? c.unicode() - '0'
                      : c >= u'a' && c <= u'f' ? c.unicode() - 'a' + 10
                      : c >= u'A' && c <= u'F' ? c.unicode() - 'A' + 10
                                               : -1;
        // A digit too large for the base ends the number: "&O19" gives 1.
        return d < base ? d : -1;
    };

    if (t.size() >= 2 && t.at(0) == u'&') {
        const QChar kind = t.at(1).toUpper();
        // "&H1F" gives 1 * 16 + 15 = 31. With a letter other than H or O the base is 0, the loop
        // is skipped and the result is 0.
        const int base = kind == u'H' ? 16 : kind == u'O' ? 8 : 0;
        double whole = 0.0;
        for (qsizetype i = 2; base != 0 && i < t.size(); ++i) {
            const int d = digitOf(t.at(i), base);
            if (d < 0)
                break;
            whole = whole * base + d;
        }
        return whole;
    }

    qsizetype i = 0;
    const auto isDigit = [&t](qsizetype at) { return at < t.size() && t.at(at) >= u'0' && t.at(at) <= u'9'; };
    const auto isSign = [&t](qsizetype at) { return at < t.size() && (t.at(at) == u'+' || t.at(at) == u'-'); };
    if (isSign(i))
        ++i;
    bool digits = false;
    while (isDigit(i)) {
        digits = true;
        ++i;
    }
    if (i < t.size() && t.at(i) == u'.') {
        ++i;
        while (isDigit(i)) {
            digits = true;
            ++i;
        }
    }
    // A lone sign or point has no digit and gives 0, while ".5" passes.
    if (!digits)
        return 0.0;
    // Text behind the number is ignored, so "12abc" gives 12.
    QString number = t.left(i);
    // An exponent counts only with a digit after its letter (and sign).
    if (i < t.size() && QStringLiteral("EeDd").contains(t.at(i))) {
        qsizetype e = i + 1;
        if (isSign(e))
            ++e;
        if (isDigit(e)) {
            while (isDigit(e))
                ++e;
            number += u'e' + t.mid(i + 1, e - i - 1);
        }
    }
    return number.toDouble();
}

double Val(const Value &value)
{
    switch (value.type()) {
    case Value::Type::Null:
        throw NumberedError(ConversionErr::InvalidUseOfNull, QStringLiteral("Ugyldig bruk av Null"));
    case Value::Type::Boolean:
        // True counts as -1, not 1.
        return value.toBool() ? -1.0 : 0.0;
    case Value::Type::Integer:
    case Value::Type::Double:
        return value.toDouble();
    case Value::Type::Text: {
        const double d = Val(value.toText());
        // A text such as "1e999" is read as infinity and ends here as an overflow.
        if (!std::isfinite(d))
            throw NumberedError(ConversionErr::Overflow, QStringLiteral("Overflyt"));
        return d;
    }
    default:
        return Val(value.toText());
    }
}

QString StripIllegalChars(QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        switch (text.at(i).unicode()) {
        case '"':
        case '(':
        case ')':
        case '@':
        case ';':
        case '\'':
            // One space replaces one character, so length and positions stay the same.
            text[i] = QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    return text;
}

QString trimSpaces(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from) == u' ')
        ++from;
    while (to > from && text.at(to - 1) == u' ')
        --to;
    return text.mid(from, to - from);
}

QDateTime GetNow()
{
    const QDateTime now = clock().now();
    // Rebuilding the time from whole parts drops the milliseconds: 14:05:09.730 becomes 14:05:09.
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
}

QDateTime GetToday()
{
    return QDateTime(clock().now().date(), QTime(0, 0));
}

qint32 DateToYMD(const QDateTime &date)
{
    static const QDateTime guard(QDate(2001, 1, 1), QTime(0, 0));
    // The limit is inclusive: midnight on 1 January 2001 still gives 19000101, one second later
    // gives 20010101.
    if (!date.isValid() || date <= guard)
        return 19000101;
    const QDate d = date.date();
    // 3 February 2024 gives 20240000 + 200 + 3 = 20240203.
    return d.year() * 10000 + d.month() * 100 + d.day();
}

QDateTime YMDToDate(qint32 ymd)
{
    // Numbers above this limit have at least eight digits, which the slicing below needs; digits
    // after the eighth are ignored.
    if (ymd <= 10000000)
        return emptyDate();
    const QString digits = QString::number(ymd);
    const QDate d(digits.mid(0, 4).toInt(), digits.mid(4, 2).toInt(), digits.mid(6, 2).toInt());
    // A date that does not exist, such as 20240230, beeps and becomes today, so the caller cannot
    // tell it from a real date by the result.
    if (!d.isValid()) {
        Beep();
        return GetToday();
    }
    return QDateTime(d, QTime(0, 0));
}

QString TimeToHHMM(const QDateTime &time)
{
    return time.time().toString(QStringLiteral("HHmm"));
}

void Pause(double seconds)
{
    clock().sleep(seconds);
}

void Beep()
{
    // Counted even with no handler set, so beepCount works without one.
    ++beeps;
    if (beepHandler)
        beepHandler();
}

void setBeepHandler(void (*handler)())
{
    beepHandler = handler;
}

int beepCount()
{
    return beeps;
}

} // namespace br
