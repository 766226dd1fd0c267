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
#include "salemodel/SaleTransaction.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace br {

namespace {

void reportFailure(int number, const QString &text)
{
    // A column the product table lacks is passed over without a word.
    if (number == DbErr::NoSuchItem)
        return;
    prompt().messageBox(QString::number(number) + QStringLiteral(" - ") + text, MsgButtons::OK, MsgIcon::None,
                        ProgramTitle);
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

// The stored row the next product line replaces (ReplacingStoredLine).
std::optional<qint64> &replacedRow()
{
    static std::optional<qint64> row;
    return row;
}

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
    openSale().setText(SaleField::TotalAmount, moneyText(RoundAmount(openSale().amountDue())));
}

// Steps of one line once its product is found; `stored` tells whether its
// product line stands. False when the operator gave no quantity or the line
// was refused: then nothing is added and the entry line stays as it is.
bool addFoundProduct(int AddLineType, bool &stored)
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
            const RaisedByProgram asked;
            // A serial number is a code, often scanned from the goods.
            const AsksForACode code;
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

    // The product asks its quantity and price itself: keys typed ahead of
    // these boxes (the next scan) are not their answers.
    const bool dialogs = !g.InRecalc && !g.AddingSubProduct;
    if (fieldNumber(SaleField::Qty) == 0 && dialogs) {
        const RaisedByProgram asked;
        routines::EditQty();
        if (fieldNumber(SaleField::Qty) == 0)
            return false;
    }
    const bool priceAsked = fieldNumber(SaleField::Price) == 0 && dialogs;
    if (priceAsked) {
        const RaisedByProgram asked;
        routines::EditPrice();
    }

    const double f = fieldNumber(SaleField::Factor);
    const double p = fieldNumber(SaleField::Price);
    const double d = fieldNumber(SaleField::Discount);
    const double q = fieldNumber(SaleField::Qty);
    openSale().setText(SaleField::Amount, moneyText((p - p * d / 100) * q * (f != 0 ? f : 1)));

    const double amount = fieldNumber(SaleField::Amount);

    // Asked before anything is written: no question waits inside the line's
    // transaction.
    if (fieldNumber(SaleField::Qty) < 0 && number(g.rsOptions->value(QStringLiteral("StockNo"))) > 0
        && prompt().messageBox(QStringLiteral("Skal varen legges inn igjen på lager?"), MsgButtons::YesNo,
                               MsgIcon::Question, g.AppTitle)
               == MsgResult::Yes)
        g.ReturnToStock = true;

    const std::optional<DetailLine> detail =
        detailLineFor(openSale().text(SaleField::Qty), openSale().text(SaleField::Factor),
                      openSale().text(SaleField::Price), openSale().text(SaleField::Discount));
    const QString mark = AddLineType == 2 ? QStringLiteral("s")
                         : fieldNumber(SaleField::Price) >= 0 ? QStringLiteral("+")
                                                              : QStringLiteral("-");
    step([&] {
        // The amount is refused before anything is written, so such a line
        // begins no sale either.
        checkProductLineAmount();
        storeSaleLine([&](SaleLineWriter &lines) {
            // The tax rate is read in the line's own transaction, with what
            // the line stores, and costs no read transaction of its own.
            const double rate = GetTaxRate(lineTaxCode(product.value(QStringLiteral("VATCode"))));
            g.LineVat = amount - roundHalfEven(amount / (100 + rate) * 100, 2);
            openSale().addToDue(amount);
            g.SaleTotal += amount;
            g.VatTotal += g.LineVat;
            showAmountDue();
            if (detail)
                lines.add(ReceiptLine::Text, QString(), detail->text, QString(), detail->mark);
            lines.add(ReceiptLine::Product, productNo, openSale().text(SaleField::Description),
                      moneyText(fieldNumber(SaleField::Amount)), mark);
            if (const std::optional<qint64> replaced = std::exchange(replacedRow(), std::nullopt))
                g.db->Execute(QStringLiteral("DELETE FROM SalesLines WHERE ID = ?"), {Value(*replaced)},
                              dbFailOnError);
        });
        stored = true;
    });
    // A refused line brings neither its linked product nor its
    // sub-products, and what was set by hand for it goes with it: the
    // quantity, factor and price it was refused with would refuse the next
    // scan too. The entry line offers the product with its own again.
    if (!stored) {
        g.QtyEdited = false;
        g.PriceEdited = false;
        g.PriceSetForLine = false;
        if (!g.InRecalc && !g.AddingSubProduct)
            step([&] {
                openSale().setText(SaleField::Factor, moneyText(number(product.value(QStringLiteral("Factor")))));
                UpdateProduct();
            });
        return false;
    }

    // A repeated Enter adds the product again with its own quantity and factor.
    step([&] {
        openSale().setText(SaleField::Factor, moneyText(number(product.value(QStringLiteral("Factor")))));
        openSale().setText(SaleField::Qty, quantityText(number(product.value(QStringLiteral("DefaultQty")))));
    });
    // What was set for this line stays with it: the quantity field holds the
    // product's own again, and a price the product asked for was its own
    // answer. Only what the operator set for the entry line itself goes on
    // to the next product while the line is not reset after each.
    g.QtyEdited = false;
    if (priceAsked)
        g.PriceEdited = false;
    g.PriceSetForLine = false;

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
            openSale().setText(SaleField::Factor, moneyText(q * part.factor));
            openSale().setText(SaleField::Qty, quantityText(q * part.defaultQty));
            AddSalesLine(2);
        }
    }
    return true;
}

} // namespace

ReplacingStoredLine::ReplacingStoredLine(qint64 id) : m_was(replacedRow())
{
    replacedRow() = id;
}

ReplacingStoredLine::~ReplacingStoredLine()
{
    replacedRow() = m_was;
}

void SaleLineWriter::add(int lineType, const QString &str0, const QString &str1, const QString &str2,
                         const QString &str3)
{
    try {
        AddReceiptLine(lineType, str0, str1, str2, str3);
    } catch (const SerialPortError &e) {
        // The row stands stored and shown; only the display missed it.
        if (!m_displayFailure)
            m_displayFailure = std::make_pair(e.number(), e.description());
    }
}

void storeSaleLine(const std::function<void(SaleLineWriter &)> &write)
{
    GlobalState &g = gs();
    const ShownSale before = ShownSale::now();
    SaleLineWriter lines;
    try {
        // A line of the open sale waits for the disk with the next commit
        // that does: the tender, the close or the cancel of the sale.
        RelaxedCommits openSaleLine(*g.db);
        storeSaleWrites([&] { write(lines); });
    } catch (...) {
        before.putBack();
        throw;
    }
    if (lines.m_displayFailure)
        reportFailure(lines.m_displayFailure->first, lines.m_displayFailure->second);
}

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
    addEntryLine(AddLineType);
}

bool addEntryLine(int AddLineType)
{
    GlobalState &g = gs();
    FrmMain &w = frmMain();

    step([&] { openSale().selectCurrency(0); });
    if (g.SaleClosed)
        step(SaleReset);

    bool stored = false;
    bool goOn = true;
    if (!openSale().text(SaleField::ProductID).trimmed().isEmpty() && g.ProductFound)
        step([&] { goOn = addFoundProduct(AddLineType, stored); });

    if (goOn)
        step([&] {
            if (number(g.rsOptions->value(QStringLiteral("AutoNewLine"))) != 0)
                LineReset();
        });
    // Added, refused or left without a quantity: the product field offers
    // its number selected, so the next scan replaces it.
    w.tbProductID.setSelection(0, int(openSale().text(SaleField::ProductID).trimmed().size()));
    return stored;
}

} // namespace br
