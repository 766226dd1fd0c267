#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace br {

class TextBox;
enum class SaleField;

// Numbers of the sale screen's fields, read as the till reads them.

// The field's text through NullToZero: Null, blank and non-numbers give 0.
double fieldNumber(const TextBox &field);

// The field's text through ToDouble: a point is read as the decimal comma.
double fieldToDouble(const TextBox &field);

// The same of a field of the open sale.
double fieldNumber(SaleField field);
double fieldToDouble(SaleField field);

// A typed key of a 32-bit whole-number column (customer, operator, department):
// digits with an optional sign and blanks around them. Anything else (a
// decimal, digit grouping, an exponent, a text) is no key.
std::optional<qint32> wholeNumberKey(const QString &text);

} // namespace br
