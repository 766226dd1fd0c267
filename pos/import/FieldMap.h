#pragma once

#include "base/NumberedError.h"
#include "base/Value.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace br {

class ImportSource;
class Recordset;
class StepRunner;

// One assignment of a field map: a target column, the source column it reads
// and the conversion on the way. Without a conversion the value goes as it
// is (Null stays Null) and the target column converts it to its type. An
// assignment that reads more than one column of the row (the product's price)
// gives a row rule instead of a source column. An assignment marked
// onlyWhenNotNull leaves its column alone when the source value is Null (a
// new row keeps the column's default, an edited row its value).
struct FieldAssignment
{
    using Conversion = Value (*)(const Value &);
    using RowRule = std::function<Value(const ImportSource &)>;

    QString target;
    QString source;
    Conversion convert = nullptr;
    RowRule fromRow;
    bool onlyWhenNotNull = false;
    // A conversion that cannot fail and costs much (a password's hash): a
    // section that checks its rows before it stores them runs it only when
    // the row is stored.
    bool onlyWhenStored = false;
    // The row's key: a source row without it (the column missing, Null or
    // blank) is refused whole rather than stored under a made-up key.
    bool rowKey = false;
    // The operator's word for the source column when it names the row
    // ("kundenummer"): a message about a row gives its value with it.
    const char *namesRow = nullptr;
};

// The assignments of a section in their order: each is one step of the
// operation, so a failing one (a column missing in the source or the target,
// 3265; a Null where a text is needed, 94) is given up alone and the others
// go on. A failure of a value keeps its number, and its description says
// where the value is: the row (with the value of the column that names it),
// the source and the source column.
using FieldMap = std::vector<FieldAssignment>;

// The conversions of the maps.
// NullToSpace: leading blanks removed, Null or blank one space.
Value spacedText(const Value &value);
// NullToSpace, then every double quote, "(", ")", "@", ";" and "'" a blank.
Value spacedStrippedText(const Value &value);
// The value's text, those characters blanked, not trimmed; Null is error 94.
Value strippedText(const Value &value);

// NullToZero: 0 for Null or a value that does not read as a number.
Value zeroDefault(const Value &value);
// A salesperson's password as SelBuy stores it: the salted hash of its text
// after NullToSpace (leading blanks removed), never the text itself; a blank
// one (or Null) is a single space, which no typed password matches.
Value hashedPassword(const Value &value);
// ToDouble: the number with a decimal point or comma; 0 for Null or blank.
Value amount(const Value &value);
// The number at the start of the value's text (Val); a number stays itself,
// yes/no is -1 or 0, and Null is error 94.
Value leadingNumber(const Value &value);

// Products.Price from the row: the source's Price, with the rate of its
// VATCode added when the accounting system's prices are without VAT
// (Options.GrossPrices 0, read at each row; Null counts as with VAT), then
// rounded as the till rounds prices. A text price reads by ToDouble's rule,
// not the locale; Null or not a number is 0. A code taxRate does not know
// gives 0. A missing Price, or VATCode where it is read, is 3265: the step is
// given up.
FieldAssignment::RowRule productPriceRule(std::function<double(const Value &)> taxRate);

// GetTaxRate with each code looked up once: the rates as Tax holds them when
// the first product asks, for a run that does not change Tax before its
// products are done.
std::function<double(const Value &)> cachedTaxRates();

// The Products map: ID, BarCode, Description, the price by the given rule,
// then the columns copied as they are, ExcDisc last.
FieldMap productsFieldMap(FieldAssignment::RowRule price);

// The maps of the sections after the products, each column in the order of
// writing. The tax map is the tax-code import's too.
FieldMap subProductsFieldMap(); // ProductID, SubProductID, Factor 1, DefaultQty
FieldMap scanCodeFieldMap();    // ScanCode, ProductID
FieldMap priceMatrixFieldMap(); // the 32 columns of a price rule
FieldMap taxFieldMap();         // TaxCode, Description, Rate, LinkedTaxCode

// The Customers map, in the order of writing: ID (the row's key; NullToSpace,
// the number as text, with useSAP; NullToZero otherwise), the name and address texts,
// price groups, phone, fax, BSNo, EMail, MemoFileName, Discount, CrSusp
// (only when not Null), Bool1..Date4 as they are, NotificationText.
FieldMap customersFieldMap(bool useSAP);
// The SelBuy map: ID from EmpNo (NullToZero), Name from Nm as it is,
// Bool1..Date4 as they are, Pwd hashed (only when not Null).
FieldMap selBuyFieldMap();

// The failure of a row, its number kept, with a line that says where the row
// is (`place`, rowPlace) and, when given, which of its columns failed.
NumberedError rowFailure(const NumberedError &e, const QString &place, const QString &column = QString());

// Runs the map's assignments on the source's current row into the target's
// pending row, each as a step of the runner.
void assignFields(StepRunner &runner, const FieldMap &map, const ImportSource &source, Recordset &target);

// A map with the source's column positions looked up once, for a section's
// many rows. A column the source lacks still fails its step with 3265 on
// every row, as a lookup by name would, without a search or an exception
// per row.
class BoundFieldMap
{
public:
    BoundFieldMap(const FieldMap &map, const ImportSource &source);
    // `checking`: the row is only checked, not stored (onlyWhenStored).
    void assign(StepRunner &runner, const ImportSource &source, Recordset &target, bool checking = false) const;
    // The value that the map's assignment at this position gives the target
    // column for the current row, failures raised as in assign; Null where
    // the assignment leaves its column alone.
    Value value(std::size_t assignment, const ImportSource &source) const;
    // The source column of a key (FieldAssignment::rowKey) that the current
    // row lacks; empty when the row has every key.
    QString missingKey(const ImportSource &source) const;
    // The current row for a message: its number, the value of the column
    // that names it, the source (rowPlace).
    QString rowPlace(const ImportSource &source) const;

private:
    Value sourceValue(std::size_t assignment, const ImportSource &source) const;

    const FieldMap &m_map;
    std::vector<int> m_positions;
    // Per assignment that reads a column the source lacks: its failure
    // (3265, naming the column), made once.
    std::vector<std::optional<NumberedError>> m_missing;
};

} // namespace br
