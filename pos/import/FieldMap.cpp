/*
 * Describes, table by table, which source column fills which till column and through which
 * conversion, and carries the values over row by row. The map functions only build lists of
 * assignments; assignFields reads the source by column name, while BoundFieldMap looks the
 * positions up once and then reads by position. Both write each field in a runner step of its own,
 * so the run's error policy decides about one field at a time. The target must already be in
 * AddNew or Edit, and the caller does the Update. A failure worth telling gets the row and the
 * column added to its text on the way out.
 */
#include "import/FieldMap.h"

#include "base/Helpers.h"
#include "base/Password.h"
#include "core/Connections.h"
#include "core/GlobalState.h"
#include "core/Rounding.h"
#include "db/DbError.h"
#include "db/Recordset.h"
#include "import/ImportSource.h"
#include "import/StepRunner.h"

#include <QHash>

#include <memory>

namespace br {

Value spacedText(const Value &value)
{
    return Value(NullToSpace(value));
}

Value spacedStrippedText(const Value &value)
{
    QString text = NullToSpace(value);
    return Value(StripIllegalChars(text));
}

// Unlike spacedStrippedText, a Null is refused here with error 94 rather than turned into text;
// converted() rewords that failure for the operator.
Value strippedText(const Value &value)
{
    if (value.isNull())
        throw NumberedError(ConversionErr::InvalidUseOfNull, QStringLiteral("Ugyldig bruk av Null"));
    QString text = value.toText();
    return Value(StripIllegalChars(text));
}

Value zeroDefault(const Value &value)
{
    return NullToZero(value);
}

// A password of nothing but blanks is stored as one space and never reaches EncodePassword. Other
// text is encoded untrimmed, so " ab" and "ab" are different passwords.
Value hashedPassword(const Value &value)
{
    const QString text = NullToSpace(value);
    if (text.trimmed().isEmpty())
        return Value(QStringLiteral(" "));
    return Value(EncodePassword(text));
}

Value amount(const Value &value)
{
    Value v = value;
    return Value(ToDouble(v));
}

Value leadingNumber(const Value &value)
{
    return Value(Val(value));
}

// Tax is added only when GrossPrices holds zero: a Price of 100 with a rate of 25 gives 100 * (1 +
// 25 / 100) = 125, which then goes to RoundPrice. A Null or non-zero GrossPrices keeps the factor
// at 1, and neither VATCode nor the rate is asked for.
FieldAssignment::RowRule productPriceRule(std::function<double(const Value &)> taxRate)
{
    return [taxRate = std::move(taxRate)](const ImportSource &source) {
        const Value gross = gs().rsOptions->value(QStringLiteral("GrossPrices"));
        double factor = 1;
        if (!gross.isNull() && gross.toDouble() == 0)
            factor = 1 + taxRate(source.value(QStringLiteral("VATCode"))) / 100;
        Value price = source.value(QStringLiteral("Price"));
        return Value(RoundPrice(ToDouble(price) * factor));
    };
}

// The cache sits behind a shared pointer because a std::function is copied freely: every copy of
// the returned function then fills and reads the same table. A rate once found is not looked up
// again while a copy lives, so a new one must be made to see changed rates.
std::function<double(const Value &)> cachedTaxRates()
{
    auto rates = std::make_shared<QHash<QString, double>>();
    return [rates](const Value &code) {
        // A Null code and an empty one share the same entry.
        const QString key = code.isNull() ? QString() : code.toText();
        const auto found = rates->constFind(key);
        if (found != rates->constEnd())
            return *found;
        const double rate = GetTaxRate(code);
        rates->insert(key, rate);
        return rate;
    };
}

// Price has a rule instead of a source column. Its source name is empty, so a failure in the rule
// is told with the row but without a column.
FieldMap productsFieldMap(FieldAssignment::RowRule price)
{
    FieldMap map = {
        {QStringLiteral("ID"), QStringLiteral("ID"), spacedText, {}, false, false, false, "produktnummer"},
        {QStringLiteral("BarCode"), QStringLiteral("BarCode"), spacedStrippedText, {}},
        {QStringLiteral("Description"), QStringLiteral("Description"), strippedText, {}},
        {QStringLiteral("Price"), QString(), nullptr, std::move(price)},
    };
    // No conversion here: a Null in the source goes on to the table as Null.
    const char *const asIs[] = {"ProdPrGr",     "ProdPrG2",         "CostPrice",         "Factor",
                                "DefaultQty",   "VATCode",          "DefaultDiscount",   "UseSN",
                                "SalesAccount", "DebitCostAccount", "CreditCostAccount", "StockBalance"};
    for (const char *name : asIs)
        map.push_back({QString::fromLatin1(name), QString::fromLatin1(name), nullptr, {}});
    // Gives twenty columns, Bool1 to Bool4 through Date1 to Date4.
    for (const char *kind : {"Bool", "Long", "Double", "String", "Date"}) {
        for (int i = 1; i <= 4; ++i) {
            const QString name = QString::fromLatin1(kind) + QString::number(i);
            map.push_back({name, name, nullptr, {}});
        }
    }
    map.push_back({QStringLiteral("ExcDisc"), QStringLiteral("ExcDisc"), nullptr, {}});
    return map;
}

namespace {

// Bool1..Bool4, Long1..Long4, Double1..Double4, String1..String4, Date1..Date4,
// copied as they are.
void appendGeneralPurpose(FieldMap &map)
{
    for (const char *kind : {"Bool", "Long", "Double", "String", "Date"}) {
        for (int i = 1; i <= 4; ++i) {
            const QString name = QString::fromLatin1(kind) + QString::number(i);
            map.push_back({name, name, nullptr, {}});
        }
    }
}

} // namespace

// The target names matter beyond this map: the customer update removes columns from it by target
// name and finds ID the same way to look up its rows.
FieldMap customersFieldMap(bool useSAP)
{
    struct Column
    {
        const char *name;
        FieldAssignment::Conversion convert;
    };
    static const Column leading[] = {
        {"Name", spacedText},       {"Address1", spacedText},      {"Address2", spacedText},
        {"PostalCode", spacedText}, {"PostalAddress", spacedText}, {"CustPrGr", zeroDefault},
        {"CustPrG2", zeroDefault},  {"Phone", spacedText},         {"Fax", spacedText},
        {"BSNo", spacedText},       {"EMail", spacedText},         {"MemoFileName", spacedText},
        {"Discount", zeroDefault},
    };
    // This conversion decides how a customer number is stored, as text with SAP and otherwise with
    // Null as zero. The update seeks with the converted value, so a change here also changes which
    // existing rows it finds.
    FieldMap map = {{QStringLiteral("ID"), QStringLiteral("ID"), useSAP ? spacedText : zeroDefault, {}, false, false, true,
                     "kundenummer"}};
    for (const Column &c : leading)
        map.push_back({QString::fromLatin1(c.name), QString::fromLatin1(c.name), c.convert, {}});
    map.push_back({QStringLiteral("CrSusp"), QStringLiteral("CrSusp"), zeroDefault, {}, true});
    appendGeneralPurpose(map);
    map.push_back({QStringLiteral("NotificationText"), QStringLiteral("NotificationText"), spacedText, {}});
    return map;
}

// The source calls the number EmpNo and the name Nm. The update keeps only the targets ID, Name
// and Pwd of this map, so renaming one of them here would silently drop it there.
FieldMap selBuyFieldMap()
{
    FieldMap map = {
        {QStringLiteral("ID"), QStringLiteral("EmpNo"), zeroDefault, {}, false, false, false, "ansattnummer"},
        {QStringLiteral("Name"), QStringLiteral("Nm"), nullptr, {}},
    };
    appendGeneralPurpose(map);
    map.push_back({QStringLiteral("Pwd"), QStringLiteral("Pwd"), hashedPassword, {}, true, true});
    return map;
}

// Factor is the constant 1, given by a rule, so the source needs no such column and binding never
// counts it as missing.
FieldMap subProductsFieldMap()
{
    return {
        {QStringLiteral("ProductID"), QStringLiteral("ProdNo"), spacedText, {}, false, false, false, "produktnummer"},
        {QStringLiteral("SubProductID"), QStringLiteral("SubProd"), spacedText, {}},
        {QStringLiteral("Factor"), QString(), nullptr, [](const ImportSource &) { return Value(qint64(1)); }},
        {QStringLiteral("DefaultQty"), QStringLiteral("NoPerStr"), nullptr, {}},
    };
}

FieldMap scanCodeFieldMap()
{
    return {
        {QStringLiteral("ScanCode"), QStringLiteral("SCd"), spacedText, {}, false, false, false, "strekkode"},
        {QStringLiteral("ProductID"), QStringLiteral("ProdNo"), spacedText, {}},
    };
}

// CustNo alone has no conversion and keeps a Null as it is; the other columns go through a text or
// number conversion.
FieldMap priceMatrixFieldMap()
{
    struct Column
    {
        const char *name;
        FieldAssignment::Conversion convert;
    };
    static const Column columns[] = {
        {"ProdNo", spacedText},       {"CustNo", nullptr},          {"SaleDcP", amount},
        {"SaleDcAm", amount},         {"CustPrGr", leadingNumber},  {"CustPrG2", leadingNumber},
        {"ProdPrGr", leadingNumber},  {"ProdPrG2", leadingNumber},  {"FrDt", leadingNumber},
        {"ToDt", leadingNumber},      {"R1", leadingNumber},        {"R2", leadingNumber},
        {"R3", leadingNumber},        {"R4", leadingNumber},        {"R5", leadingNumber},
        {"R6", leadingNumber},        {"SalePr", amount},           {"CstPr", amount},
        {"PurcPr", amount},           {"Fixed", leadingNumber},     {"Long1", leadingNumber},
        {"Long2", leadingNumber},     {"Long3", leadingNumber},     {"Long4", leadingNumber},
        {"String1", spacedText},      {"String2", spacedText},      {"String3", spacedText},
        {"String4", spacedText},      {"Bool1", leadingNumber},     {"Bool2", leadingNumber},
        {"Bool3", leadingNumber},     {"Bool4", leadingNumber},
    };
    FieldMap map;
    for (const Column &c : columns)
        map.push_back({QString::fromLatin1(c.name), QString::fromLatin1(c.name), c.convert, {}});
    // The first entry names the row in messages, so ProdNo has to stay first in the list.
    map.front().namesRow = "produktnummer";
    return map;
}

FieldMap taxFieldMap()
{
    return {
        {QStringLiteral("TaxCode"), QStringLiteral("TaxCode"), zeroDefault, {}, false, false, false, "avgiftskode"},
        {QStringLiteral("Description"), QStringLiteral("Description"), spacedText, {}},
        {QStringLiteral("Rate"), QStringLiteral("Rate"), zeroDefault, {}},
        {QStringLiteral("LinkedTaxCode"), QStringLiteral("LinkedTaxCode"), zeroDefault, {}},
    };
}

namespace {

// The assignment's conversion of the current row's value. A Null where the
// conversion needs a value (94) says that the value is missing and what that
// leaves out; the failure's place names the column.
Value converted(const FieldAssignment &a, const Value &v)
{
    if (!a.convert)
        return v;
    try {
        return a.convert(v);
    } catch (const NumberedError &e) {
        // Only error 94 is reworded. It keeps its number, so a policy that chooses by number
        // treats it as before.
        if (e.number() != ConversionErr::InvalidUseOfNull)
            throw;
        throw NumberedError(e.number(),
                            QString::fromUtf8("Mangler verdi: feltet '%1' er tomt og blir ikke fylt ut. Legg inn en "
                                              "verdi og importer på nytt.")
                                .arg(a.target));
    }
}

// Failures that the runs pass over on every row (a column the source or the
// table lacks, no current row) are not worth the words.
bool locatable(const NumberedError &e)
{
    return e.number() != DbErr::NoSuchItem && e.number() != DbErr::NoCurrentRow;
}

// The value that names the row, for its place in a message: Null when it
// cannot be read.
Value namingValue(const FieldMap &map, const ImportSource &source, const char **name)
{
    for (const FieldAssignment &a : map) {
        if (!a.namesRow || a.fromRow)
            continue;
        *name = a.namesRow;
        // This runs while another failure is being put into words, so an unreadable value becomes
        // Null instead of replacing the first failure with a second.
        try {
            return source.value(a.source);
        } catch (const NumberedError &) {
            return Value::null();
        }
    }
    return Value::null();
}

QString placeOf(const FieldMap &map, const ImportSource &source)
{
    const char *name = nullptr;
    const Value key = namingValue(map, source, &name);
    return br::rowPlace(source, name ? QString::fromUtf8(name) : QString(), key);
}

} // namespace

// Adds a line to the description and keeps the number: place "X" and column "Nm" add "Gjelder X,
// kolonnen 'Nm'."
NumberedError rowFailure(const NumberedError &e, const QString &place, const QString &column)
{
    QString where = QStringLiteral("Gjelder ") + place;
    if (!column.isEmpty())
        where += QStringLiteral(", kolonnen '%1'").arg(column);
    return NumberedError(e.number(), e.description() + u'\n' + where + u'.');
}

void assignFields(StepRunner &runner, const FieldMap &map, const ImportSource &source, Recordset &target)
{
    for (const FieldAssignment &a : map) {
        // The step's result is not looked at: a field that is given up does not keep the following
        // fields from being tried.
        runner.step([&] {
            try {
                Value v = a.fromRow ? a.fromRow(source) : source.value(a.source);
                // Returning here leaves the column untouched: an edited row keeps its stored value
                // and a new one the column's default.
                if (a.onlyWhenNotNull && v.isNull())
                    return;
                if (!a.fromRow)
                    v = converted(a, v);
                target.setValue(a.target, v);
            } catch (const NumberedError &e) {
                // These pass unchanged, before the row is read again for its place; on a source
                // that lacks a column this would otherwise happen on every row.
                if (!locatable(e))
                    throw;
                throw rowFailure(e, placeOf(map, source), a.source);
            }
        });
    }
}

// Fills two lists that run parallel to the map, one entry per assignment, so a single index serves
// all three. Positions hold only for a source with the column order of the one given here, and
// later calls must pass such a source.
BoundFieldMap::BoundFieldMap(const FieldMap &map, const ImportSource &source) : m_map(map)
{
    m_positions.reserve(map.size());
    m_missing.reserve(map.size());
    for (const FieldAssignment &a : map) {
        const int position = a.fromRow ? -1 : source.fieldIndex(a.source);
        m_positions.push_back(position);
        std::optional<NumberedError> missing;
        // Row rules have position -1 as well but are not missing. For a column that really is, the
        // source's error is caught once here and handed out again for each row.
        if (!a.fromRow && position < 0) {
            try {
                (void)source.value(a.source); // the source's own words for the missing column
            } catch (const NumberedError &e) {
                missing = e;
            }
        }
        m_missing.push_back(std::move(missing));
    }
}

void BoundFieldMap::assign(StepRunner &runner, const ImportSource &source, Recordset &target, bool checking) const
{
    for (std::size_t i = 0; i < m_map.size(); ++i) {
        const FieldAssignment &a = m_map[i];
        // A checking pass leaves out the assignments that count only when the row is really
        // stored.
        if (checking && a.onlyWhenStored)
            continue;
        if (m_missing[i]) {
            // Goes to the runner's policy like a failure inside a step, but without asking the
            // source again.
            runner.fail(*m_missing[i]);
            continue;
        }
        runner.step([&] {
            try {
                Value v = sourceValue(i, source);
                if (a.onlyWhenNotNull && v.isNull())
                    return;
                // Unlike assignFields, this also passes a rule's value through converted(); the
                // rules in the maps here have no conversion, so both write the same.
                target.setValue(a.target, converted(a, v));
            } catch (const NumberedError &e) {
                if (!locatable(e))
                    throw;
                throw rowFailure(e, rowPlace(source), a.source);
            }
        });
    }
}

// Gives what assign() would write, without a target and without a runner: a failure reaches the
// caller as it was thrown, with no row place added.
Value BoundFieldMap::value(std::size_t assignment, const ImportSource &source) const
{
    const FieldAssignment &a = m_map[assignment];
    Value v = sourceValue(assignment, source);
    if (a.onlyWhenNotNull && v.isNull())
        return v; // not written: a new row keeps the column's default
    return converted(a, v);
}

QString BoundFieldMap::rowPlace(const ImportSource &source) const
{
    return placeOf(m_map, source);
}

// Returns the first key column without a usable value, or an empty string when all have one. The
// raw value is tested, because zeroDefault would turn a Null number into 0 and hide that it is
// missing. Blanks count as missing; "0" does not.
QString BoundFieldMap::missingKey(const ImportSource &source) const
{
    for (std::size_t i = 0; i < m_map.size(); ++i) {
        const FieldAssignment &a = m_map[i];
        if (!a.rowKey)
            continue;
        if (m_missing[i])
            return a.source; // not in the source at all
        Value v;
        try {
            v = sourceValue(i, source);
        } catch (const NumberedError &) {
            // A key that cannot be read is treated like an empty one.
            return a.source;
        }
        if (v.isNull() || v.toText().trimmed().isEmpty())
            return a.source;
    }
    return QString();
}

Value BoundFieldMap::sourceValue(std::size_t assignment, const ImportSource &source) const
{
    const FieldAssignment &a = m_map[assignment];
    const int position = m_positions[assignment];
    // The rule has to be tested before the position, since a rule's position is -1 too and would
    // be taken for a missing column.
    if (a.fromRow)
        return a.fromRow(source);
    if (position < 0)
        return source.value(a.source); // 3265, naming the column
    return source.value(position);
}

} // namespace br
