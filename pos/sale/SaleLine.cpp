#include "sale/SaleLine.h"

#include "core/Connections.h"
#include "db/Database.h"
#include "salemodel/CopyingStoredLines.h"
#include "salemodel/EntryNumbers.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "sale/MainWindowRoutines.h"
#include "base/NumberText.h"
#include "prompt/OperatorPrompt.h"
#include "sale/ProductEntry.h"
#include "salemodel/ReceiptLineHub.h"
#include "core/Rounding.h"
#include "sale/SaleStart.h"
#include "devices/SerialPort.h"
#include "salemodel/SaleModel.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace br {

namespace {

// The title of a box that has none of its own: the program's name.
const QString DefaultTitle = QStringLiteral("BrastelPOS");

void reportFailure(int number, const QString &text)
{
    // A column the product table lacks is passed over without a word.
    if (number == DbErr::NoSuchItem)
        return;
    prompt().messageBox(QString::number(number) + QStringLiteral(" - ") + text, MsgButtons::OK, MsgIcon::None,
                        DefaultTitle);
}

// Runs one step of adding a line; a failure of the database or of a device is
// reported and the routine goes on with its next step.
void step(const std::function<void()> &work)
{
    try {
        work();
    } catch (const DbError &e) {
        reportFailure(e.number(), e.description());
    } catch (const SerialPortError &e) {
        reportFailure(e.number(), e.description());
    }
}

double number(const Value &v)
{
    return NullToZero(v).toDouble();
}

QString money(double value)
{
    return formatFixed(value, 2);
}

// The products of the chain of linked products and sub-products now being
// added, outermost first: one that comes round again is not added again.

std::vector<QString> &productsBeingAdded()
{
    static std::vector<QString> products;
    return products;
}

bool isBeingAdded(const QString &productNo)
{
    const auto &products = productsBeingAdded();
    return std::any_of(products.begin(), products.end(), [&](const QString &p) {
        return p.trimmed().compare(productNo.trimmed(), Qt::CaseInsensitive) == 0;
    });
}

class Adding
{
public:
    explicit Adding(const QString &productNo) { productsBeingAdded().push_back(productNo); }
    ~Adding() { productsBeingAdded().pop_back(); }
    Adding(const Adding &) = delete;
    Adding &operator=(const Adding &) = delete;
};

class AddingSubProduct
{
public:
    AddingSubProduct() { gs().AddingSubProduct = true; }
    ~AddingSubProduct() { gs().AddingSubProduct = false; }
    AddingSubProduct(const AddingSubProduct &) = delete;
    AddingSubProduct &operator=(const AddingSubProduct &) = delete;
};

struct SubProduct
{
    QString productNo;
    QString description;
    double factor = 0;
    double defaultQty = 0;
};

std::vector<SubProduct> subProductsOf(const QString &productNo)
{
    std::vector<SubProduct> rows;
    auto rs = gs().db->OpenRecordset(QStringLiteral("SELECT * FROM SubProducts WHERE ProductID = ?"),
                                     {Value(productNo)}, dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext())
        rows.push_back({rs->value(QStringLiteral("SubProductID")).toText().trimmed(),
                        rs->value(QStringLiteral("Description")).toText().trimmed(),
                        number(rs->value(QStringLiteral("Factor"))), number(rs->value(QStringLiteral("DefaultQty")))});
    rs->Close();
    return rows;
}

bool subProductsOn()
{
    return NullToZero(Value(gs().SubProducts.trimmed())).toDouble() == 1;
}

void showAmountDue()
{
    openSale().setText(SaleField::TotalAmount, money(RoundAmount(openSale().amountDue())));
}

// Steps of one line once its product is found. False when the operator gave
// no quantity: then nothing is added and the entry line stays as it is.
bool addFoundProduct(int AddLineType)
{
    GlobalState &g = gs();
    Recordset &product = *g.rsProducts;
    const QString productNo = product.value(QStringLiteral("ID")).toText();
    Adding adding(productNo);

    step([&] {
        // A recalculated line keeps the serial number it was sold with.
        if (g.InRecalc)
            return;
        if (number(product.value(QStringLiteral("UseSN"))) != 0) {
            g.EntrySerialNo = prompt()
                                  .inputBox(QStringLiteral("Serienummer?"), QStringLiteral("Serienummer"), QString())
                                  .value_or(QString());
            if (g.EntrySerialNo.isEmpty())
                msgBox(QStringLiteral("Dette produktet skal egentlig ha serienummer..."), MsgIcon::Exclamation,
                       g.AppTitle);
        } else {
            g.EntrySerialNo.clear();
        }
    });

    const bool dialogs = !g.InRecalc && !g.AddingSubProduct;
    if (fieldNumber(SaleField::Qty) == 0 && dialogs) {
        routines::EditQty();
        if (fieldNumber(SaleField::Qty) == 0)
            return false;
    }
    if (fieldNumber(SaleField::Price) == 0 && dialogs)
        routines::EditPrice();

    const double f = fieldNumber(SaleField::Factor);
    const double p = fieldNumber(SaleField::Price);
    const double d = fieldNumber(SaleField::Discount);
    const double q = fieldNumber(SaleField::Qty);
    openSale().setText(SaleField::Amount, money((p - p * d / 100) * q * (f != 0 ? f : 1)));

    const double amount = fieldNumber(SaleField::Amount);
    double rate = 0;
    step([&] { rate = GetTaxRate(lineTaxCode(product.value(QStringLiteral("VATCode")))); });
    g.LineVat = amount - roundHalfEven(amount / (100 + rate) * 100, 2);

    const double amountDue = openSale().amountDue();
    const double saleTotal = g.SaleTotal;
    const double vatTotal = g.VatTotal;
    openSale().setAmountDue(openSale().amountDue() + amount);
    g.SaleTotal += amount;
    g.VatTotal += g.LineVat;
    step(showAmountDue);

    if (const auto detail = detailLineFor(openSale().text(SaleField::Qty), openSale().text(SaleField::Factor), openSale().text(SaleField::Price), openSale().text(SaleField::Discount)))
        step([&] {
            RelaxedCommits openSaleLine(*g.db);
            AddReceiptLine(ReceiptLine::Text, QString(), detail->text, QString(), detail->mark);
        });

    if (fieldNumber(SaleField::Qty) < 0 && number(g.rsOptions->value(QStringLiteral("StockNo"))) > 0
        && prompt().messageBox(QStringLiteral("Skal varen legges inn igjen på lager?"), MsgButtons::YesNo,
                               MsgIcon::Question, g.AppTitle)
               == MsgResult::Yes)
        g.ReturnToStock = true;

    const QString mark = AddLineType == 2 ? QStringLiteral("s")
                         : fieldNumber(SaleField::Price) >= 0 ? QStringLiteral("+")
                                                       : QStringLiteral("-");
    const quint64 storedBefore = storedReceiptLines();
    step([&] {
        // A line of the open sale waits for the disk with the next commit
        // that does: the tender, the close or the cancel of the sale.
        RelaxedCommits openSaleLine(*g.db);
        AddReceiptLine(ReceiptLine::Product, productNo, openSale().text(SaleField::Description), money(fieldNumber(SaleField::Amount)), mark);
    });
    // The totals count only what is stored.
    if (storedReceiptLines() == storedBefore) {
        openSale().setAmountDue(amountDue);
        g.SaleTotal = saleTotal;
        g.VatTotal = vatTotal;
        step(showAmountDue);
    }

    // A repeated Enter adds the product again with its own quantity and factor.
    step([&] {
        openSale().setText(SaleField::Factor, money(number(product.value(QStringLiteral("Factor")))));
        openSale().setText(SaleField::Qty, money(number(product.value(QStringLiteral("DefaultQty")))));
    });

    if (g.InRecalc || CopyingStoredLines::active())
        return true;

    QString linked;
    step([&] { linked = product.value(QStringLiteral("LinkedProductID")).toText().trimmed(); });
    if (!linked.isEmpty() && !isBeingAdded(linked)) {
        step([&] { enterProductNumber(linked); });
        AddSalesLine(0);
    }

    if (subProductsOn()) {
        std::vector<SubProduct> parts;
        step([&] { parts = subProductsOf(productNo); });
        for (const SubProduct &part : parts) {
            if (isBeingAdded(part.productNo))
                continue;
            AddingSubProduct sub;
            step([&] { enterProductNumber(part.productNo); });
            openSale().setText(SaleField::Description, part.description);
            openSale().setText(SaleField::Factor, money(q * part.factor));
            openSale().setText(SaleField::Qty, money(q * part.defaultQty));
            AddSalesLine(2);
        }
    }
    return true;
}

} // namespace

std::optional<DetailLine> detailLineFor(const QString &qty, const QString &factor, const QString &price,
                                        const QString &discount)
{
    const double q = number(Value(qty));
    const double f = number(Value(factor));
    const double d = number(Value(discount));
    if (q == 0)
        return std::nullopt;
    const QString x = QStringLiteral(" x ");
    const QString less = d != 0 ? QStringLiteral(" - ") + discount + QStringLiteral("%") : QString();
    if (f != 0 && f != 1)
        return DetailLine{qty + x + factor + x + price + less, QStringLiteral("x")};
    if (q != 1)
        return DetailLine{qty + x + price + less, QStringLiteral("x")};
    if (d != 0)
        return DetailLine{price + less + QStringLiteral(" rab."), QStringLiteral("%")};
    return std::nullopt;
}

void AddSalesLine(int AddLineType)
{
    GlobalState &g = gs();
    FrmMain &w = frmMain();

    step([&] { openSale().selectCurrency(0); });
    if (g.SaleClosed)
        step(SaleReset);

    if (!openSale().text(SaleField::ProductID).trimmed().isEmpty() && g.ProductFound) {
        bool added = true;
        step([&] { added = addFoundProduct(AddLineType); });
        if (!added)
            return;
    }

    step([&] {
        if (number(g.rsOptions->value(QStringLiteral("AutoNewLine"))) != 0)
            LineReset();
    });
    w.tbProductID.setSelection(0, int(openSale().text(SaleField::ProductID).trimmed().size()));
}

} // namespace br
