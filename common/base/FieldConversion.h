#pragma once

#include "base/DbTypes.h"
#include "base/Value.h"

#include <QDateTime>
#include <QString>

namespace br {

enum class ConversionFault { None, TypeConversion, FieldTooSmall, NumericOverflow };

struct FieldConversion
{
    Value value;
    ConversionFault fault = ConversionFault::None;
};

// A value converted for a field of the given type, the same way for database
// columns and for persisted recordsets: Null and never-set give Null; Boolean
// a bool (numbers, True/False, Ja/Nei …); whole types a whole number rounded
// half to even within the type's range; Currency to four decimals; Single to
// its precision; Date a date-time; Text and Memo the text, a Text longer than
// maxTextSize (when above 0) refused.
FieldConversion convertForField(FieldType type, int maxTextSize, const Value &value);

// A number in Norwegian form ("12,5") or as programs write it ("12.5").
bool textToNumber(const QString &text, double *out);

// A date-time written "yyyy-MM-dd" or "yyyy-MM-dd[ |T]HH:mm[:ss[.zzz]]";
// invalid otherwise.
QDateTime isoTextToDateTime(const QString &text);
// The same, or one of the Norwegian short forms ("dd.MM.yyyy HH:mm:ss" …).
QDateTime textToDateTime(const QString &text);

bool isWholeType(FieldType type);
bool isFractionType(FieldType type);
// Whether a whole number fits the whole type (Byte, Integer, Long).
bool inWholeRange(FieldType type, double value);

} // namespace br
