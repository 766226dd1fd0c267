#include "import/FieldMap.h"

#include "base/Helpers.h"
#include "core/GlobalState.h"
#include "core/Rounding.h"
#include "db/Recordset.h"
#include "import/ImportSource.h"
#include "import/StepRunner.h"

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

Value strippedText(const Value &value)
{
    if (value.isNull())
        throw NumberedError(ConversionErr::InvalidUseOfNull, QStringLiteral("Ugyldig bruk av Null"));
    QString text = value.toText();
    return Value(StripIllegalChars(text));
}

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

FieldMap productsFieldMap(FieldAssignment::RowRule price)
{
    FieldMap map = {
        {QStringLiteral("ID"), QStringLiteral("ID"), spacedText, {}},
        {QStringLiteral("BarCode"), QStringLiteral("BarCode"), spacedStrippedText, {}},
        {QStringLiteral("Description"), QStringLiteral("Description"), strippedText, {}},
        {QStringLiteral("Price"), QString(), nullptr, std::move(price)},
    };
    const char *const asIs[] = {"ProdPrGr",     "ProdPrG2",         "CostPrice",         "Factor",
                                "DefaultQty",   "VATCode",          "DefaultDiscount",   "UseSN",
                                "SalesAccount", "DebitCostAccount", "CreditCostAccount", "StockBalance"};
    for (const char *name : asIs)
        map.push_back({QString::fromLatin1(name), QString::fromLatin1(name), nullptr, {}});
    for (const char *kind : {"Bool", "Long", "Double", "String", "Date"}) {
        for (int i = 1; i <= 4; ++i) {
            const QString name = QString::fromLatin1(kind) + QString::number(i);
            map.push_back({name, name, nullptr, {}});
        }
    }
    map.push_back({QStringLiteral("ExcDisc"), QStringLiteral("ExcDisc"), nullptr, {}});
    return map;
}

void assignFields(StepRunner &runner, const FieldMap &map, const ImportSource &source, Recordset &target)
{
    for (const FieldAssignment &a : map) {
        runner.step([&] {
            Value v;
            if (a.fromRow)
                v = a.fromRow(source);
            else if (a.convert)
                v = a.convert(source.value(a.source));
            else
                v = source.value(a.source);
            target.setValue(a.target, v);
        });
    }
}

} // namespace br
