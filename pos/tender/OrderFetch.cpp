#include "tender/OrderFetch.h"

#include "accounting/AccountingConnection.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "base/NumberText.h"
#include "prompt/OperatorPrompt.h"
#include "salemodel/SaleModel.h"
#include "salemodel/SaleRoutines.h"

#include <cmath>
#include <memory>

namespace br {

namespace {

// The order number goes into the queries as a parameter, never into their text.
const QString LinesQuery = QStringLiteral(
    "SELECT ProdNo AS ProductID, Descr AS Description, 1 AS Factor, (NoInvoAb + NoFin) AS Qty, Dc1P AS Discount, "
    "Price AS Price, CstPr AS CostPrice, Am AS Amount FROM OrdLn WHERE OrdNo = ?");
const QString HeadQuery =
    QStringLiteral("SELECT CustNo as CustomerID, Nm as Name, TotDcP as Discount FROM Ord WHERE OrdNo = ?");

// A value as it came, as the entry line shows it (`shown`: an amount's
// "###0.00" or a quantity's text); Null gives an empty field.
QString fieldText(const Value &v, QString (*shown)(double) = moneyText)
{
    if (v.isNull() || v.isEmpty())
        return QString();
    Value copy = v;
    return shown(ToDouble(copy));
}

// A stored line enters the sale as if typed: the product number first, whose
// change handler looks the product up, then the line's own values over what
// the look-up filled in.
void enterLine(SaleModel &sale, const AccountingRecordset &line)
{
    sale.setText(SaleField::ProductID, NullToSpace(line.value(QStringLiteral("ProductID"))));
    sale.setText(SaleField::Description, NullToSpace(line.value(QStringLiteral("Description"))));
    sale.setText(SaleField::Factor, fieldText(line.value(QStringLiteral("Factor"))));
    sale.setText(SaleField::Qty, fieldText(line.value(QStringLiteral("Qty")), quantityText));
    sale.setText(SaleField::Discount, fieldText(line.value(QStringLiteral("Discount"))));
    sale.setText(SaleField::Price, fieldText(line.value(QStringLiteral("Price"))));
    sale.setText(SaleField::CostPrice, fieldText(line.value(QStringLiteral("CostPrice"))));
    sale.setText(SaleField::Amount, fieldText(line.value(QStringLiteral("Amount"))));
    routines::AddSalesLine(0);
}

struct RetrieveFlag
{
    RetrieveFlag() { gs().InRetrieve = true; }
    ~RetrieveFlag() { gs().InRetrieve = false; }
};

} // namespace

void FetchVBusOrder()
{
    GlobalState &g = gs();
    const std::optional<QString> answer = prompt().inputBox(QStringLiteral("Ordrenummer:"), g.AppTitle,
                                                            QStringLiteral("0"));
    Value number = NullToZero(Value(answer.value_or(QString())));
    if (!IsNumber(number))
        return;
    const double orderNo = ToDouble(number);
    if (!(orderNo > 0))
        return;
    if (g.UseSAP || g.UseGlobal)
        return;
    const Value param = orderNo == std::floor(orderNo) && orderNo < 9.2e18 ? Value(qint64(orderNo)) : Value(orderNo);

    // Both queries are read before anything is entered, so a failure or a
    // time-out leaves the sale as it was.
    std::unique_ptr<AccountingRecordset> lines;
    std::unique_ptr<AccountingRecordset> head;
    // What was being done, to name it in a failure.
    QString step = QStringLiteral("Tilkoblingen");
    const QString connectString = g.rsOptions->value(QStringLiteral("ConnectStringOLEDB")).toText();
    try {
        AccountingConnection cn(g.AccountingQueryTimeout);
        cn.Open(connectString);
        step = QStringLiteral("Ordrelinjene");
        lines = cn.OpenRecordset(LinesQuery, {param});
        step = QStringLiteral("Ordrehodet");
        head = cn.OpenRecordset(HeadQuery, {param});
    } catch (const AccountingError &e) {
        msgBox(QStringLiteral("Kan ikke hente ordren fra regnskapssystemet.\n%1: %2\nForbindelse: %3\n"
                              "Ingenting er lagt inn i salget.")
                   .arg(step, e.description(), maskedConnectString(connectString)),
               MsgIcon::Critical, g.AppTitle);
        return;
    }

    SaleModel &sale = openSale();
    if (!lines->Eof()) {
        RetrieveFlag retrieving;
        for (; !lines->Eof(); lines->MoveNext())
            enterLine(sale, *lines);
    }
    sale.lineReset();
    sale.focusEntry();
    if (!head->Eof()) {
        sale.setText(SaleField::CustomerNo, head->value(QStringLiteral("CustomerID")).toText().trimmed());
        sale.setText(SaleField::CustomerName, head->value(QStringLiteral("Name")).toText().trimmed());
        sale.setText(SaleField::CustomerDiscount, head->value(QStringLiteral("Discount")).toText().trimmed());
    }
}

} // namespace br
