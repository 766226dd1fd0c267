#include "tender/OrderFetch.h"

#include "accounting/AccountingConnection.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "sale/MainWindowRoutines.h"
#include "base/NumberText.h"
#include "prompt/OperatorPrompt.h"
#include "sale/SaleStart.h"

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

// "###0.00" of a value as it came; Null gives an empty field.
QString twoDecimals(const Value &v)
{
    if (v.isNull() || v.isEmpty())
        return QString();
    Value copy = v;
    return formatFixed(ToDouble(copy), 2);
}

// A stored line enters the sale as if typed: the product number first, whose
// change handler looks the product up, then the line's own values over what
// the look-up filled in.
void enterLine(FrmMain &f, const AccountingRecordset &line)
{
    f.tbProductID.setText(NullToSpace(line.value(QStringLiteral("ProductID"))));
    f.tbDescription.setText(NullToSpace(line.value(QStringLiteral("Description"))));
    f.tbFactor.setText(twoDecimals(line.value(QStringLiteral("Factor"))));
    f.tbQty.setText(twoDecimals(line.value(QStringLiteral("Qty"))));
    f.tbDiscount.setText(twoDecimals(line.value(QStringLiteral("Discount"))));
    f.tbPrice.setText(twoDecimals(line.value(QStringLiteral("Price"))));
    f.tbCostPrice.setText(twoDecimals(line.value(QStringLiteral("CostPrice"))));
    f.tbAmount.setText(twoDecimals(line.value(QStringLiteral("Amount"))));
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

    FrmMain &f = frmMain();
    if (!lines->Eof()) {
        RetrieveFlag retrieving;
        for (; !lines->Eof(); lines->MoveNext())
            enterLine(f, *lines);
    }
    LineReset();
    f.tbProductID.SetFocus();
    if (!head->Eof()) {
        f.tbCustNo.setText(head->value(QStringLiteral("CustomerID")).toText().trimmed());
        f.tbCustNm.setText(head->value(QStringLiteral("Name")).toText().trimmed());
        f.tbTotDcP.setText(head->value(QStringLiteral("Discount")).toText().trimmed());
    }
}

} // namespace br
