/*
 * Turns the text of entry fields into numbers, either leniently for amounts or strictly for keys.
 * The strict reading returns nullopt instead of 0, so that a mistyped key is not mistaken for
 * number 0.
 */
#include "salemodel/EntryNumbers.h"

#include "form/Controls.h"
#include "base/Helpers.h"
#include "salemodel/SaleModel.h"

namespace br {

double fieldNumber(const TextBox &field)
{
    return NullToZero(Value(field.text())).toDouble();
}

double fieldToDouble(const TextBox &field)
{
    Value v(field.text());
    return ToDouble(v);
}

double fieldNumber(SaleField field)
{
    return NullToZero(Value(openSale().text(field))).toDouble();
}

double fieldToDouble(SaleField field)
{
    Value v(openSale().text(field));
    return ToDouble(v);
}

std::optional<qint32> wholeNumberKey(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-')))
        ++i;
    // Blank text and a lone sign end here.
    if (i == t.size())
        return std::nullopt;
    for (qsizetype j = i; j < t.size(); ++j)
        if (t.at(j) < QLatin1Char('0') || t.at(j) > QLatin1Char('9'))
            return std::nullopt;
    // Digits alone can still be too large: 2147483648 passes the loop but fails the conversion.
    bool ok = false;
    const qint32 n = t.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

} // namespace br
