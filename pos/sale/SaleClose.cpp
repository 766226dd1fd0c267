#include "sale/SaleClose.h"

#include "sales/Codes.h"
#include "devices/CustomerDisplay.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "sale/MainWindowRoutines.h"
#include "base/NumberText.h"
#include "prompt/OperatorPrompt.h"
#include "salemodel/ReceiptLineHub.h"
#include "core/Rounding.h"
#include "sale/SaleRecords.h"
#include "sale/SaleStart.h"
#include "salemodel/SaleTransaction.h"
#include "salemodel/SalesLineRow.h"
#include "devices/SerialPort.h"
#include "salemodel/SaleModel.h"

#include <cmath>
#include <memory>
#include <limits>
#include <optional>

namespace br {

namespace {

// Amounts are compared as the kroner and øre they stand for, so that the
// remainders of adding doubles make no rounding line and no change row.
double cents(double value)
{
    return roundHalfEven(value, 2);
}

double optionValue(const char *column)
{
    return NullToZero(gs().rsOptions->value(QString::fromLatin1(column))).toDouble();
}

// The receipt number shown in tbSalesID; "<blank>" and other texts give 0.
qint32 shownSaleNumber()
{
    const double n = std::nearbyint(NullToZero(Value(openSale().text(SaleField::SalesID))).toDouble());
    if (!(n >= double(std::numeric_limits<qint32>::min()) && n <= double(std::numeric_limits<qint32>::max())))
        return 0;
    return qint32(n);
}

qint64 countLines(const QString &condition, const std::vector<Value> &params)
{
    auto rs = gs().db->OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE ") + condition, params,
                                     dbOpenSnapshot);
    const qint64 n = rs->value(0).toInteger();
    rs->Close();
    return n;
}

// The first failure of the pole display during a close; the close goes on
// and the operator hears of it once the sale is stored.
struct DisplayFailure
{
    int number = 0;
    QString text;
};

class ClosingLines
{
public:
    void add(int lineType, const QString &text, const QString &amount, const QString &mark)
    {
        try {
            AddReceiptLine(lineType, QString(), text, amount, mark);
        } catch (const SerialPortError &e) {
            // The line is stored and shown; only the display missed it.
            note(e.number(), e.description());
        }
    }

    void show(const QString &line1Left, const QString &line1Right, const QString &line2Left,
              const QString &line2Right)
    {
        try {
            ShowOnDisplay(line1Left, line1Right, line2Left, line2Right);
        } catch (const SerialPortError &e) {
            note(e.number(), e.description());
        }
    }

    void reportDisplayFailure() const
    {
        if (m_failure)
            prompt().messageBox(QString::number(m_failure->number) + QStringLiteral(" - ") + m_failure->text,
                                MsgButtons::OK, MsgIcon::None, ProgramTitle);
    }

private:
    void note(int number, const QString &text)
    {
        if (!m_failure)
            m_failure = DisplayFailure{number, text};
    }

    std::optional<DisplayFailure> m_failure;
};

void writeChangeRow(qint32 saleNo, double change)
{
    SalesLineRow row = newSalesLine(saleNo, gs().CurrentLineNo - 1, TransTypeCode::Change);
    row.ProductID = QStringLiteral("Tilbake");
    row.Description = QStringLiteral("Tilbake");
    row.Qty = -1.0;
    row.Discount = 0.0;
    row.Price = change;
    row.Amount = -change;
    appendSalesLine(row);
}

void completeSalesRow(qint32 saleNo)
{
    GlobalState &g = gs();
    const Value customer = g.UseSAP ? Value(NullToSpace(Value(openSale().text(SaleField::CustomerNo))))
                                    : NullToZero(Value(openSale().text(SaleField::CustomerNo)));
    Database &db = *g.db;
    const qint64 rows = db.Execute(QStringLiteral("UPDATE Sales SET CustomerID = ?, CustomerName = ? WHERE ID = ?"),
                                   {customer, Value(NullToSpace(Value(openSale().text(SaleField::CustomerName)))), Value(saleNo)},
                                   dbFailOnError);
    if (rows != 1)
        throw DbError(DbErr::NoCurrentRow, QStringLiteral("Bong nr. %1 finnes ikke i Sales.").arg(saleNo));
    // A credit sale, loan or room bill keeps the type its tender gave it.
    db.Execute(QStringLiteral("UPDATE Sales SET SalesType = ? WHERE ID = ? AND SalesType = ?"),
               {Value(code(SalesTypeCode::Completed)), Value(saleNo), Value(code(SalesTypeCode::InProgress))},
               dbFailOnError);
}

void addClosingLines(ClosingLines &lines)
{
    GlobalState &g = gs();
    const double rounded = RoundAmount(g.SaleTotal);
    const double rounding = cents(rounded - g.SaleTotal);
    if (rounding != 0)
        lines.add(ReceiptLine::Text, QStringLiteral("Avrunding"), moneyText(rounding), QStringLiteral(" "));
    g.SaleTotal = rounded;
    lines.add(ReceiptLine::Text, QStringLiteral("TOTAL"), moneyText(g.SaleTotal), QStringLiteral("*"));
    lines.add(ReceiptLine::Text, QStringLiteral("Herav MVA"), moneyText(g.VatTotal), QStringLiteral(" "));
    // A loan's products are not paid at the till: only money handed over
    // beyond its deposit is given back, or the change row would book the
    // whole total as cash taken.
    const double due = openSale().is(SaleKind::Loan) ? 0.0 : g.SaleTotal;
    const double change = cents(due - openSale().paidTotal());
    lines.add(ReceiptLine::Tender, QStringLiteral("Tilbake"), moneyText(change), QStringLiteral(" "));
    const qint32 saleNo = shownSaleNumber();
    if (change != 0)
        writeChangeRow(saleNo, change);
    completeSalesRow(saleNo);
    lines.add(ReceiptLine::Note, QString(), QString(), QString());
    lines.add(ReceiptLine::Note, QStringLiteral("SLUTT PÅ SALG..."), QString(), QString());
}

struct Printing
{
    qint32 copies;
    qint32 mode;
};

Printing printingOf(const GlobalState &g)
{
    if (g.IsCreditSale) {
        const double copies = optionValue("Long3");
        return {copies > 0 ? qint32(copies) : qint32(optionValue("ReceiptCopies")) + 1, 0};
    }
    if (openSale().is(SaleKind::Quote))
        return {1, 2};
    if (openSale().is(SaleKind::GoodsReceived))
        return {1, 6};
    return {qint32(optionValue("ReceiptCopies")), 1};
}

} // namespace

namespace {

// What follows the stored close: the mix of tenders is told, then the pole
// display, the receipt, the order file and the next sale.
void finishClose(ClosingLines &lines)
{
    GlobalState &g = gs();
    const qint32 saleNo = shownSaleNumber();
    ValidSale(saleNo);
    const double change = (openSale().is(SaleKind::Loan) ? 0.0 : g.SaleTotal) - openSale().paidTotal();
    if (DisplaySwitchedOn())
        lines.show(QStringLiteral("Totalt"), moneyText(g.SaleTotal), QStringLiteral("Tilbake"), moneyText(change));
    lines.reportDisplayFailure();
    // A quote or goods received takes no payment: once stored there is
    // nothing to pay and nothing to give back, and the field must not offer
    // its total as an amount to pay once the screen is empty. A loan shows
    // what goes back of its deposit's payment, as its "Tilbake" line does.
    const SaleModel &sale = openSale();
    const bool unpaid = sale.is(SaleKind::Quote) || sale.is(SaleKind::GoodsReceived);
    openSale().setText(SaleField::TotalAmount, moneyText(unpaid ? 0.0 : cents(change)));

    const Printing printing = printingOf(g);
    routines::PrintReceipt(saleNo, printing.copies, printing.mode);
    if (g.IsOnline)
        routines::WriteEDIOrder(saleNo);

    g.SaleClosed = true;
    openSale().setPaidTotal(0);
    LineReset();
    SaleReset();
}

} // namespace

bool ValidSale(qint32 Bong)
{
    const Value bong(Bong);
    const auto count = [&](TransTypeCode type) {
        return countLines(QStringLiteral("TransType = ? AND SalesID = ?"), {Value(code(type)), bong});
    };
    const qint64 others = count(TransTypeCode::Cash) + count(TransTypeCode::BankCard)
                          + countLines(QStringLiteral("TransType >= ? AND TransType <= ? AND SalesID = ?"),
                                       {Value(CardRangeFirst), Value(CardRangeLast), bong})
                          + count(TransTypeCode::IOU);
    if (count(TransTypeCode::Credit) != 0 && others != 0)
        msgBox(QStringLiteral("Kombinasjonen kredittsalg og annet betalingsmiddel gjør\n"
                              "at det blir laget en faktura på hele beløpet og en eller\n"
                              "flere kredittposteringer på kundens konto."),
               MsgIcon::Information, gs().AppTitle);
    return true;
}

void CloseSale()
{
    GlobalState &g = gs();
    const ShownSale before = ShownSale::now();
    // Shared with the work after the commit, which outlives this call when
    // the close is a part of a tender's step.
    const auto lines = std::make_shared<ClosingLines>();

    storeSaleStep(
        [&] {
            if (!openSale().is(SaleKind::GoodsReceived) && !openSale().is(SaleKind::Quote))
                addClosingLines(*lines);
            if (optionValue("StockNo") > 0)
                CalcStockBalance(shownSaleNumber());
            // The room's bills are settled with the sale that pays them.
            routines::SettleRoomBills();
            // The order export after the commit is recorded with it, so that
            // a crash before the order file holds the order does not lose it.
            if (g.IsOnline)
                routines::RecordPendingOrder(shownSaleNumber());
            afterSaleCommit([lines] { finishClose(*lines); });
        },
        before, QStringLiteral("Salget kunne ikke avsluttes og er fortsatt åpent."));
}

void PrintSubTotal()
{
    AddReceiptLine(ReceiptLine::Text, QString(), QStringLiteral("SUBTOTAL"), moneyText(gs().SaleTotal),
                   QStringLiteral("="));
}

} // namespace br
