#pragma once

#include "base/Value.h"

#include <QDateTime>
#include <QString>

#include <array>

namespace br {

// One line of the GLOBAL voucher file: 20 fields joined by single commas,
// each the text of its value with its leading and trailing spaces removed
// (spaces only). Fields 6 and 20 stand between double quotes; fields 13,
// 14, 15 and 19 are amounts, written as ToDotString writes them, a number
// in plain form with a decimal point (at most 15 significant digits, no
// exponent, no "-0"). Null gives an empty field, "" in a quoted field and
// 0 in an amount field; a text that is no number gives 0 in an amount
// field. Nothing inside a value is escaped: a comma or a double quote in a
// text stands as it is. The line end is the writer's (CR LF, Windows-1252).
using GlobalRecordValues = std::array<Value, 20>;
QString MakeGlobalRecord(const GlobalRecordValues &values);

// The date as day, month and two-digit year read as one number, so a
// leading zero of the day is lost: 24 December 2007 gives 241207 and
// 5 March 2007 50307. A date not later than 1 January 2001 00:00, the empty
// date included, gives 10100; the time of day counts only there (1 January
// 2001 12:00 gives 10101).
qint32 DateToDDMMYY(const QDateTime &date);

} // namespace br
