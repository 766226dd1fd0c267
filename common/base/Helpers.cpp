#include "base/Helpers.h"

#include "base/Clock.h"
#include "base/NumberText.h"

namespace br {

namespace {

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
    return stripLeadingBlanks(text);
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
    if (value.isNull() || !IsNumber(value))
        value = Value(QStringLiteral(" "));
    if (value.isNumericType())
        return value.toDouble();
    QString text = value.toText();
    if (text.contains(QLatin1Char('.'))) {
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
    return QStringLiteral("0.00");
}

double Val(const QString &text)
{
    QString number;
    bool sign = false;
    bool digits = false;
    bool point = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n'))
            continue;
        if ((c == QLatin1Char('+') || c == QLatin1Char('-')) && !sign && !digits && !point) {
            sign = true;
            number += c;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits = true;
            number += c;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
            number += c;
        } else {
            break;
        }
    }
    if (!digits)
        return 0.0;
    return number.toDouble();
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
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
}

QDateTime GetToday()
{
    return QDateTime(clock().now().date(), QTime(0, 0));
}

qint32 DateToYMD(const QDateTime &date)
{
    static const QDateTime guard(QDate(2001, 1, 1), QTime(0, 0));
    if (!date.isValid() || date <= guard)
        return 19000101;
    const QDate d = date.date();
    return d.year() * 10000 + d.month() * 100 + d.day();
}

QDateTime YMDToDate(qint32 ymd)
{
    if (ymd <= 10000000)
        return emptyDate();
    const QString digits = QString::number(ymd);
    const QDate d(digits.mid(0, 4).toInt(), digits.mid(4, 2).toInt(), digits.mid(6, 2).toInt());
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
