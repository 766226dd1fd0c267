#pragma once

#include "base/Value.h"

#include <QString>
#include <QtGlobal>

namespace br {

// Kinds of receipt line (LineType of AddReceiptLine).
namespace ReceiptLine {
constexpr int Text = 0;    // SUBTOTAL, TOTAL, Herav MVA, Avrunding, the detail line: stored
constexpr int Product = 1; // a product or sub-product line: stored
constexpr int Tender = 2;  // a tender or the change: shown only
constexpr int Note = 9;    // unnumbered rows after a closed sale: shown only
} // namespace ReceiptLine

// The multiplier of the amount in SalesLines.CheckSum. With 1, the largest
// line amount the till accepts (MaxLineAmount) and the character code of the
// product number's first letter still fit the 32-bit column.
constexpr qint64 CheckSumMultiplier = 1;
constexpr double MaxLineAmount = 2147483647.0 - 255.0;

// Stores one line of the open sale and shows it: creates the sale's Sales row
// on its first line (its receipt number shown in the open sale), stores the
// SalesLines row of a text or product line (appendSalesLine), appends the
// grid row (and a row with Str4 when that is not blank) and brings it into
// sight, advances gs().CurrentLineNo, and last writes the line to the pole
// display while Options.MetoDisplaySetup is on (kinds below 9; a new sale
// first initialises the display, the first sale of an empty table only sets
// its port up). A failure passes to the caller; the line is stored and shown
// exactly when storedReceiptLines() has moved on, and a failure of the
// display comes only after that. A product line takes its numbers from the
// open sale's entry line and the product from the current row of
// gs().rsProducts; an amount beyond MaxLineAmount is refused
// (checkProductLineAmount) before anything is changed. The totals of the
// open sale are the caller's.
void AddReceiptLine(int LineType, const QString &Str0, const QString &Str1, const QString &Str2, const QString &Str3,
                    const QString &Str4 = QString());

// Refuses (DbError 3349, "Beløpet ... er for stort for en salgslinje.") an
// amount in the entry line that a product line cannot hold.
void checkProductLineAmount();

// Appends the grid row of a receipt line as AddReceiptLine shows it, under
// the line number `lineNo`; nothing is stored.
void appendReceiptGridRow(int lineType, qint32 lineNo, const QString &str0, const QString &str1, const QString &str2,
                          const QString &str3);

// The product's tax code (Products.VATCode) as a line stores it and its VAT
// is reckoned by: a number, or the accounting system's text code (SAP) as it stands.
Value lineTaxCode(const Value &vatCode);

// How many receipt lines AddReceiptLine has stored and shown in this run of
// the program, so that a caller can tell whether a failing call got its line in.
quint64 storedReceiptLines();

// The check value of a product line: 0 for a blank product number, else the
// Windows-1252 code of its first character plus |amount| x CheckSumMultiplier.
qint64 lineCheckSum(const QString &productID, double amount);

} // namespace br
