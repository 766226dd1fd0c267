/*
 * Converts a loosely typed value into what a field of a given type can hold, or reports which
 * fault prevents it. convertForField settles Null and Empty first and then branches on the field
 * type. Text goes through textToNumber for numbers and textToDateTime for dates; both try several
 * notations in turn, so the order of attempts decides how an ambiguous text is read.
 */
#include "base/FieldConversion.h"

#include "base/NumberText.h"

#include <cmath>

namespace br {

bool textToNumber(const QString &text, double *out)
{
    const QString t = text.trimmed();
    // The Norwegian reading goes first, so a text that both notations accept gets its Norwegian
    // value.
    if (parseNorwegianNumber(t, out))
        return true;
    // Texts written by programs ("12.5") convert as well.
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (ok && std::isfinite(d)) {
        *out = d;
        return true;
    }
    return false;
}

QDateTime isoTextToDateTime(const QString &text)
{
    if (text.size() < 10)
        return QDateTime();
    const QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        return QDateTime();
    if (text.size() == 10)
        return QDateTime(d, QTime(0, 0));
    if (text[10] != u'T' && text[10] != u' ')
        return QDateTime();
    for (const char *form : {"HH:mm:ss", "HH:mm:ss.zzz", "HH:mm"}) {
        // The form must match the whole rest of the text: "14:05" fails the first two forms and is
        // taken by "HH:mm".
        const QTime t = QTime::fromString(text.mid(11), QLatin1String(form));
        if (t.isValid())
            return QDateTime(d, t);
    }
    return QDateTime();
}

QDateTime textToDateTime(const QString &input)
{
    const QString text = input.trimmed();
    QDateTime dt = isoTextToDateTime(text);
    if (dt.isValid())
        return dt;
    for (const char *form : {"dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm", "dd.MM.yyyy", "d.M.yyyy", "d.M.yyyy H:mm"}) {
        dt = QDateTime::fromString(text, QLatin1String(form));
        if (dt.isValid())
            return dt;
    }
    return QDateTime();
}

bool isWholeType(FieldType t)
{
    return t == FieldType::Byte || t == FieldType::Integer || t == FieldType::Long;
}

bool isFractionType(FieldType t)
{
    return t == FieldType::Currency || t == FieldType::Single || t == FieldType::Double;
}

bool inWholeRange(FieldType t, double r)
{
    const double lo = t == FieldType::Byte ? 0 : t == FieldType::Integer ? -32768.0 : -2147483648.0;
    const double hi = t == FieldType::Byte ? 255 : t == FieldType::Integer ? 32767.0 : 2147483647.0;
    // Both ends are inclusive, and NaN fails the comparisons.
    return r >= lo && r <= hi;
}

FieldConversion convertForField(FieldType type, int maxTextSize, const Value &v)
{
    const FieldConversion typeFault{Value(), ConversionFault::TypeConversion};
    if (v.isNull() || v.isEmpty())
        return {Value::null()};
    switch (type) {
    case FieldType::Boolean: {
        if (v.isNumericType())
            return {Value(v.toDouble() != 0.0)};
        if (v.isText()) {
            const QString t = v.toText().trimmed();
            for (const char *yes : {"True", "Yes", "On", "Sann", "Ja"}) {
                if (t.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0)
                    return {Value(true)};
            }
            for (const char *no : {"False", "No", "Off", "Usann", "Nei"}) {
                if (t.compare(QLatin1String(no), Qt::CaseInsensitive) == 0)
                    return {Value(false)};
            }
            // Numbers are tried only after the words, so "0" gives False and "-1" gives True.
            double d = 0;
            if (textToNumber(t, &d))
                return {Value(d != 0.0)};
        }
        return typeFault;
    }
    case FieldType::Byte:
    case FieldType::Integer:
    case FieldType::Long:
    case FieldType::Currency:
    case FieldType::Single:
    case FieldType::Double: {
        double d = 0;
        if (v.isNumericType() || v.isDateTime())
            d = v.type() == Value::Type::Integer ? double(v.toInteger()) : v.toDouble();
        else if (!(v.isText() && textToNumber(v.toText(), &d)))
            return typeFault;
        if (!std::isfinite(d))
            return typeFault;
        if (isWholeType(type)) {
            // Under the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. The range is
            // checked after rounding, so 255.4 fits a Byte while 255.5 becomes 256 and overflows;
            // the check also keeps the cast to qint64 within range.
            const double r = std::nearbyint(d);
            if (!inWholeRange(type, r))
                return {Value(), ConversionFault::NumericOverflow};
            return {Value(qint64(r))};
        }
        // 12.34567 is scaled to 123456.7, rounded to 123457 and returned as 12.3457. std::round
        // takes halves away from zero, unlike the whole types above.
        if (type == FieldType::Currency)
            return {Value(std::round(d * 10000.0) / 10000.0)};
        if (type == FieldType::Single)
            return {Value(double(float(d)))};
        return {Value(d)};
    }
    case FieldType::Date: {
        if (v.isDateTime() || v.isNumericType())
            return {Value(v.toDateTime())};
        const QDateTime dt = textToDateTime(v.toText());
        if (!dt.isValid())
            return typeFault;
        return {Value(dt)};
    }
    case FieldType::Text:
    case FieldType::Memo: {
        const QString t = v.toText();
        // A text that is too long is refused, not cut. size() counts UTF-16 units, so a character
        // outside the basic plane uses two.
        if (type == FieldType::Text && maxTextSize > 0 && t.size() > maxTextSize)
            return {Value(), ConversionFault::FieldTooSmall};
        return {Value(t)};
    }
    }
    // Each named type returns inside the switch; this answers a number cast to FieldType that
    // matches none of them.
    return typeFault;
}

} // namespace br
