/*
 * Ties the open sale on the screen to its stored row, and guards it once money has changed hands.
 * The receipt number shown is parsed strictly and then used as the key for reading. The money
 * check adds up the stored rows by type, and refusedOverMoney turns its result into a message and
 * a yes or no for the caller.
 */
#include "salemodel/OpenSale.h"

#include "salemodel/EntryNumbers.h"
#include "sales/Codes.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "prompt/OperatorPrompt.h"
#include "salemodel/SaleModel.h"

#include <QStringList>

#include <cmath>

namespace br {

std::optional<qint32> shownSaleID()
{
    // "<blank>" is no whole number and so gives nullopt, as do 0 and negative numbers.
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
    // Placeholders and values are built in the same order, and the id is added last because WHERE
    // comes last. At least one column is needed, or SET would stand empty.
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
    // An update that matches no row is no error to the database, so the count is checked here.
    if (changed != 1)
        throw DbError(DbErr::NoCurrentRow, QStringLiteral("Fant ikke bong nr. %1.").arg(id));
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

MoneyOnSale moneyOnSale()
{
    MoneyOnSale money;
    const std::optional<qint32> id = shownSaleID();
    if (!id)
        return money;
    auto rs = gs().db->OpenRecordset(QStringLiteral("SELECT TransType, Amount FROM SalesLines WHERE SalesID = ?"),
                                     {Value(qint64(*id))}, dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext()) {
        const qint64 type = NullToZero(rs->value(0)).toInteger();
        // Rounded to whole øre for each row, so that sums are exact: 19.99 * 100 may come out just
        // below 1999 as a double, and cutting it off would lose an øre.
        const qint64 ore = std::llround(NullToZero(rs->value(1)).toDouble() * 100);
        const bool cash = type == code(TransTypeCode::Cash);
        const bool tender = cash || type == code(TransTypeCode::BankCard) || type == code(TransTypeCode::IOU)
                            || (type >= CardRangeFirst && type <= CardRangeLast);
        const bool toAccount =
            type == code(TransTypeCode::AdvancePayment) || type == code(TransTypeCode::InvoicePayment);
        // Change, a credit or a room charge stand only on a sale already closed.
        const bool moneyRow = tender || toAccount || type == code(TransTypeCode::Change)
                           || type == code(TransTypeCode::Credit) || type == code(TransTypeCode::RoomCharge);
        // Tenders are stored negative for money taken in.
        if (tender)
            money.taken -= ore;
        if (cash)
            money.cash -= ore;
        // An advance of 100.00 paid in cash has a cash row of -100.00, giving taken and cash
        // 10000, and an advance row of 100.00, giving toAccount 10000.
        if (toAccount)
            money.toAccount += ore;
        if (moneyRow && ore != 0)
            money.anyRow = true;
    }
    rs->Close();
    return money;
}

bool moneyTaken()
{
    // The paid total is tested first, which spares the query when it is not 0; the rows then catch
    // payments that cancel each other out in the total.
    return openSale().paidTotal() != 0 || moneyOnSale().anyRow;
}

bool refusedOverMoney(const QString &refusal)
{
    if (!moneyTaken())
        return false;
    msgBox(refusal + QStringLiteral("\nSalget blir ikke endret."), MsgIcon::Exclamation, gs().AppTitle);
    return true;
}

} // namespace br
