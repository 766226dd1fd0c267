#include "sale/Discounts.h"

#include "sales/Codes.h"
#include "db/Database.h"
#include "salemodel/EntryNumbers.h"
#include "salemodel/OpenSale.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "base/NumberText.h"
#include "prompt/OperatorPrompt.h"
#include "sale/ProductEntry.h"
#include "salemodel/ReceiptLineHub.h"
#include "core/Rounding.h"
#include "sale/SaleLine.h"
#include "sale/SaleStart.h"
#include "sale/StoredLines.h"
#include "salemodel/SaleModel.h"

#include <functional>

namespace br {

namespace {

// The value as "###0.00" shows it and reads it back.
double twoDecimals(double value)
{
    double shown = 0;
    parseNorwegianNumber(moneyText(value), &shown);
    return shown;
}

class Recalculating
{
public:
    Recalculating() { gs().InRecalc = true; }
    ~Recalculating() { gs().InRecalc = false; }
    Recalculating(const Recalculating &) = delete;
    Recalculating &operator=(const Recalculating &) = delete;
};

// Fills the entry line from a stored line, the product number among it.
using FillEntryLine = std::function<void(const StoredLine &)>;

// A line whose product the register no longer has, or whose new line is
// refused, keeps what it was sold with: its row is renumbered after the
// lines re-added before it, shown again with its detail line, and counted in
// the totals, all as one.
void keepLine(const StoredLine &line)
{
    GlobalState &g = gs();
    storeSaleLine([&](SaleLineWriter &lines) {
        if (const auto detail =
                detailLineFor(quantityText(line.qty), moneyText(line.factor), moneyText(line.price), moneyText(line.discount)))
            lines.add(ReceiptLine::Text, QString(), detail->text, QString(), detail->mark);
        g.db->Execute(QStringLiteral("UPDATE SalesLines SET LineNo = ? WHERE ID = ?"),
                      {Value(g.CurrentLineNo), Value(line.id)}, dbFailOnError);
        openSale().addToDue(line.amount);
        g.SaleTotal += line.amount;
        g.VatTotal += line.vatAmount;
        const QString mark =
            line.subProduct ? QStringLiteral("s") : line.price >= 0 ? QStringLiteral("+") : QStringLiteral("-");
        // Shown only: the row stands stored.
        lines.add(ReceiptLine::Tender, line.productID.trimmed(), line.description, moneyText(line.amount), mark);
        openSale().setText(SaleField::TotalAmount, moneyText(RoundAmount(openSale().amountDue())));
    });
}

void reAdd(const StoredLine &line, const FillEntryLine &fill)
{
    GlobalState &g = gs();
    SubProductLine sub(line.subProduct);
    fill(line);
    if (!g.ProductFound) {
        keepLine(line);
        return;
    }
    g.EntrySerialNo = line.serialNumber;
    ReplacingStoredLine replacing(line.id);
    if (!addEntryLine(line.lineKind()))
        keepLine(line);
}

void rework(const char *refusal, const FillEntryLine &fill)
{
    GlobalState &g = gs();
    const Value shown(openSale().text(SaleField::SalesID));
    if (!IsNumber(shown) || !(NullToZero(shown).toDouble() > 0))
        return;
    const qint64 saleNo = qint64(NullToZero(shown).toDouble());
    const std::vector<StoredLine> lines = storedProductLines(double(saleNo));

    Recalculating recalculating;
    // Every line but the products is deleted below: the money rows with them.
    if (moneyTaken()) {
        msgBox(QString::fromUtf8(refusal) + QStringLiteral("\nSalget blir ikke endret. Sjekk evt. kundens priser manuelt."),
               MsgIcon::Exclamation, g.AppTitle);
        return;
    }
    if (!lines.empty()) {
        // Only lines of the unpaid open sale change: they wait for the disk
        // with the sale's next commit that does.
        RelaxedCommits openSaleLines(*g.db);
        // Text lines are written again with the lines they belong to.
        g.db->Execute(QStringLiteral("DELETE FROM SalesLines WHERE TransType <> ? AND TransType <> ? AND SalesID = ?"),
                      {Value(code(TransTypeCode::Product)), Value(code(TransTypeCode::ReturnToStock)), Value(saleNo)},
                      dbFailOnError);
        openSale().setAmountDue(0);
        g.SaleTotal = 0;
        openSale().setPaidTotal(0);
        g.VatTotal = 0;
        openSale().clearReceipt();
        // Values the operator set for the entry line are not the stored lines' values.
        g.QtyEdited = false;
        g.PriceEdited = false;
        g.CostPriceEdited = false;
        g.DiscountEdited = false;
        for (const StoredLine &line : lines)
            reAdd(line, fill);
    }
    LineReset();
    openSale().focusEntry();
    showCustomerOfSale(double(saleNo));
}

void fillDescriptionFactorQty(const StoredLine &line)
{
    openSale().setText(SaleField::Description, line.description.trimmed());
    openSale().setText(SaleField::Factor, moneyText(line.factor));
    openSale().setText(SaleField::Qty, quantityText(line.qty));
}

double askNumber(const QString &promptText)
{
    const std::optional<QString> answer = prompt().inputBox(promptText, gs().AppTitle, moneyText(0));
    Value typed(answer.value_or(QString()));
    return ToDouble(typed);
}

} // namespace

void AskDiscountAmount()
{
    DistributeDiscountAmount(askNumber(QStringLiteral("Rabatt i kroner:")));
}

void AskDiscountPercent()
{
    DistributeDiscountPercent(askNumber(QStringLiteral("Rabatt i prosent:")));
}

void DistributeDiscountAmount(double Discount)
{
    const double due = RoundAmount(openSale().amountDue());
    const double factor = due == 0 ? 1 : 1 - Discount / due;
    if (factor == 1)
        return;
    rework("Kan ikke distribuere etter at betalingsmidler er mottatt.", [factor](const StoredLine &line) {
        enterProductNumber(line.productID.trimmed());
        fillDescriptionFactorQty(line);
        openSale().setText(SaleField::Discount, moneyText(line.discount));
        openSale().setText(SaleField::Price, moneyText(line.price * factor));
        openSale().setText(SaleField::Amount, moneyText(line.amount * factor));
    });
}

void DistributeDiscountPercent(double Percent)
{
    rework("Kan ikke sette rabatt etter at betalingsmidler er mottatt.", [Percent](const StoredLine &line) {
        enterProductNumber(line.productID.trimmed());
        fillDescriptionFactorQty(line);
        if (line.discount != 0) {
            openSale().setText(SaleField::Discount, moneyText(line.discount));
        } else {
            const bool excluded =
                gs().ProductFound && NullToZero(gs().rsProducts->value(QStringLiteral("ExcDisc"))).toDouble() > 0;
            openSale().setText(SaleField::Discount, moneyText(excluded ? 0 : Percent));
        }
        openSale().setText(SaleField::Price, moneyText(line.price));
    });
}

void RecalcSale()
{
    rework("Kan ikke rekalkulere etter at betalingsmidler er mottatt.", [](const StoredLine &line) {
        fillDescriptionFactorQty(line);
        const double d = twoDecimals(line.discount);
        const double p = twoDecimals(line.price);
        const double a = twoDecimals(line.amount);
        const auto putBack = [&] {
            openSale().setText(SaleField::Discount, numberToNorwegianText(d));
            openSale().setText(SaleField::Price, numberToNorwegianText(p));
            openSale().setText(SaleField::Amount, numberToNorwegianText(a));
        };
        openSale().setText(SaleField::Discount, numberToNorwegianText(d));
        openSale().setText(SaleField::Price, numberToNorwegianText(p));
        enterProductNumber(line.productID.trimmed());
        if (!gs().ProductFound)
            return;
        // The new price only where the amount does not rise, and never a fall
        // to 0 unless the new discount is full.
        if (fieldNumber(SaleField::Amount) == 0 && a != 0 && fieldToDouble(SaleField::Discount) != 100)
            putBack();
        if (fieldNumber(SaleField::Amount) > a)
            putBack();
    });
}

} // namespace br
