#include "salemodel/OpenSale.h"

#include "salemodel/EntryNumbers.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "salemodel/SaleModel.h"

#include <QStringList>

namespace br {

std::optional<qint32> shownSaleID()
{
    const std::optional<qint32> id = wholeNumberKey(openSale().salesID());
    if (!id || *id <= 0)
        return std::nullopt;
    return id;
}

std::optional<qint32> openSaleID()
{
    const GlobalState &g = gs();
    if (g.SaleClosed || g.CurrentLineNo <= 0)
        return std::nullopt;
    return shownSaleID();
}

void updateSale(qint32 id, const std::vector<std::pair<QString, Value>> &columns)
{
    QStringList assignments;
    std::vector<Value> params;
    for (const auto &[column, value] : columns) {
        assignments << column + QStringLiteral(" = ?");
        params.push_back(value);
    }
    params.emplace_back(qint64(id));
    const qint64 changed = gs().db->Execute(
        QStringLiteral("UPDATE Sales SET ") + assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ID = ?"),
        params, dbFailOnError);
    if (changed != 1)
        throw DbError(DbErr::NoCurrentRow, QStringLiteral("Fant ikke salget %1.").arg(id));
}

Value storedCustomerID(const QString &customerNo)
{
    const Value typed(gs().UseSAP ? customerNo : customerNo.trimmed());
    return gs().UseSAP ? Value(NullToSpace(typed)) : NullToZero(typed);
}

bool isDefaultCustomer(const QString &customerNo)
{
    const Value defaultCustomer = gs().rsOptions->value(QStringLiteral("DefaultCustomerID"));
    return !defaultCustomer.isNull() && customerNo.trimmed() == defaultCustomer.toText().trimmed();
}

} // namespace br
