#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <utility>

namespace br {

// Adding the entry line to the open sale.

// Adds the filled entry line (gs().ProductFound, gs().rsProducts on the
// product) to the open sale: asks for a serial number, a missing quantity
// and price and whether a returned product goes back into stock, then
// writes the detail text line and the product line through AddReceiptLine
// and adds the line to the totals, as one (storeSaleLine), then adds the
// linked product and (with the setting SubProducts 1) the sub-products of
// its structure, a product already being added in this chain passed over.
// AddLineType 2 adds a sub-product line. Lines copied from a stored sale (a
// recalculation, gs().InRecalc, or a CopyingStoredLines) bring their linked
// products and sub-products with them, so none is added for them; a
// recalculated line keeps the serial number the caller puts in
// gs().EntrySerialNo, unasked. Database and device failures are reported as
// "number - text" and the next step follows. A line refused (an amount too
// large for a line, a row that cannot be stored) leaves nothing and brings
// neither its linked product nor its sub-products; the entry line stays as
// it was, to be put right.
void AddSalesLine(int AddLineType);
// AddSalesLine, telling whether it stored the entry line's product line.
bool addEntryLine(int AddLineType);

// While one lives, the product line that AddSalesLine stores replaces the
// stored SalesLines row `id` (a recalculated line re-added): the row goes
// in the transaction that stores the new line, so the sale keeps one of
// them, never both or neither.
class ReplacingStoredLine
{
public:
    explicit ReplacingStoredLine(qint64 id);
    ~ReplacingStoredLine();
    ReplacingStoredLine(const ReplacingStoredLine &) = delete;
    ReplacingStoredLine &operator=(const ReplacingStoredLine &) = delete;

private:
    std::optional<qint64> m_was;
};

// Writes the rows of one sale line through AddReceiptLine (storeSaleLine).
class SaleLineWriter
{
public:
    void add(int lineType, const QString &str0, const QString &str1, const QString &str2, const QString &str3);

private:
    friend void storeSaleLine(const std::function<void(SaleLineWriter &)> &write);
    std::optional<std::pair<int, QString>> m_displayFailure; // the first one
};

// Runs `write`, which shows and stores the rows of one sale line (a product
// line and the detail line that explains it) and counts the line in the
// totals, as one: when a row is refused or cannot be stored, none of them
// stays, in the table, the grid or the line numbers, the totals and the
// receipt number are as they were, and the failure passes on. A failure of
// the pole display undoes no row: it is told ("number - text") once the
// line stands. No question may be asked inside `write`.
void storeSaleLine(const std::function<void(SaleLineWriter &)> &write);

// The text line that explains a product line, from the entry line's texts of
// quantity, factor, price and discount as they stand, and its mark ("x", or
// "%" for a discount alone). None for quantity 0, or quantity 1 without
// factor and discount.
struct DetailLine
{
    QString text;
    QString mark;
};
std::optional<DetailLine> detailLineFor(const QString &qty, const QString &factor, const QString &price,
                                        const QString &discount);

} // namespace br
