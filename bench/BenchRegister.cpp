/*
 * Builds sales in memory as rows, writes them with reused SQLite statements and then checks which
 * of them the day-end would still see as open. A TillSale collects product, text and tender lines
 * while it keeps running sums in whole øre; close() turns those sums into the final lines.
 * SalesWriter stores the head and then the lines, and remembers the numbers of closed sales. Those
 * numbers go to requireClosed, which ends the process if openSales returns one of them. The order
 * is products and receipts, tenders, close, write, commit, check.
 */
#include "BenchRegister.h"

#include "db/ColumnTypes.h"
#include "db/Database.h"
#include "dayendfiles/DayEndOmissions.h"
#include "base/NumberText.h"
#include "salemodel/ReceiptLineHub.h"
#include "sale/SaleLine.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace br::bench {

namespace {

// Rounds instead of cutting, because 0.29 * 100 lands just under 29 in a double and would lose an
// øre.
qint64 ore(double kroner)
{
    return std::llround(kroner * 100);
}

double kroner(qint64 ore)
{
    return double(ore) / 100;
}

// A sale line's description as the till cuts it.
constexpr int DescriptionSize = 128;

// A step answers ROW or DONE and a prepare answers OK, so all three pass. Anything else ends the
// bench with 2, which tells a database error from the 1 of a failed check.
void check(int rc, sqlite3 *h, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(h));
        std::exit(2);
    }
}

// An empty optional still gives its column, with NULL, so the list has the same columns for every
// row.
template <class T>
void put(std::vector<std::pair<QString, Value>> &out, const char *column, const std::optional<T> &v)
{
    out.emplace_back(QString::fromLatin1(column), v ? Value(*v) : Value::null());
}

} // namespace

TillSale::TillSale(TillSaleHead head) : m_head(std::move(head)) {}

// Appends a line stamped with the head's time, so the head's moment must be set before lines are
// added. The reference points into m_lines and is good only until the next add. Date and time are
// packed as decimal numbers: 13 June 2024 at 14:05 gives 20240613 and 1405.
SalesLineRow &TillSale::add(TransTypeCode type, qint64 lineNo)
{
    SalesLineRow row;
    row.SalesID = m_head.id;
    row.LineNo = lineNo;
    row.TransType = type;
    row.DateTime = m_head.when;
    row.SalesDate = m_head.when.date().year() * 10000 + m_head.when.date().month() * 100 + m_head.when.date().day();
    row.SalesTime = m_head.when.time().hour() * 100 + m_head.when.time().minute();
    row.CUR = QStringLiteral("NOK");
    m_lines.push_back(std::move(row));
    return m_lines.back();
}

double TillSale::product(const TillProduct &p)
{
    const double factor = 1;
    // The 100 of the percentage also turns kroner into øre: 2 at 50 kroner with 10 percent off is
    // 50 * 2 * 90 = 9000 øre, or 90 kroner.
    const qint64 amountOre = std::llround(p.price * p.qty * factor * (100 - p.discountPercent));
    const double amount = kroner(amountOre);
    // Half to even, as the till rounds.
    const qint64 netOre = qint64(std::nearbyint(double(amountOre) / (100 + p.vatRate) * 100));
    // A quantity, a factor or a discount shows as a text line above the product, as the entry line gives it.
    if (const std::optional<DetailLine> detail = detailLineFor(quantityText(p.qty), formatFixed(factor, 2),
                                                               formatFixed(p.price, 2),
                                                               formatFixed(p.discountPercent, 2))) {
        // The detail line must be added before the product's row is taken, both to get the lower
        // number and because adding it later could move the row in memory.
        text(detail->text);
        // text() has put the start of the text in ProductID; a detail marked "x" carries the mark
        // there instead.
        if (detail->mark == QLatin1String("x"))
            m_lines.back().ProductID = QStringLiteral("x");
    }
    SalesLineRow &row = add(p.returnToStock ? TransTypeCode::ReturnToStock : TransTypeCode::Product, m_nextLineNo++);
    row.ProductID = p.id;
    row.Description = p.description.left(DescriptionSize);
    row.Factor = factor;
    row.Qty = p.qty;
    row.Discount = p.discountPercent;
    row.Price = p.price;
    row.CostPrice = p.costPrice;
    row.OriginalPrice = p.originalPrice ? *p.originalPrice : p.price;
    // Taken from the rounded amount, so discount and amount together make up the full price even
    // where the amount was rounded.
    row.DiscountAmount = p.price * p.qty * factor - amount;
    row.Amount = amount;
    row.SerialNumber = QStringLiteral("");
    row.VATCode = p.vatCode;
    // The price includes VAT, so the VAT is what remains after the net: 12500 øre at 25 percent
    // has a net of 10000 and a VAT of 2500.
    row.VATAmount = kroner(amountOre - netOre);
    row.SalesAccount = p.salesAccount;
    row.DebitCostAccount = p.debitCostAccount;
    row.CreditCostAccount = p.creditCostAccount;
    if (m_head.roomNumber)
        row.RoomNumber = *m_head.roomNumber;
    // Computed from the same id and amount as the row holds; a change to either must come before
    // this.
    row.CheckSum = lineCheckSum(p.id, amount);
    m_totalOre += amountOre;
    m_vatOre += amountOre - netOre;
    return amount;
}

// Leaves the running sums alone, which lets close() store the rounding, "TOTAL" and VAT as text
// lines without counting them again.
void TillSale::text(const QString &text, double amount)
{
    SalesLineRow &row = add(TransTypeCode::Text, m_nextLineNo++);
    row.ProductID = text.left(20);
    row.Description = text.left(DescriptionSize);
    row.Qty = 1.0;
    row.Discount = 0.0;
    row.Price = amount;
    row.Amount = amount;
}

// The amount goes into m_receivedOre and not into the products' total, so it raises what is due
// but not the "TOTAL" line or the VAT. Types other than an invoice payment are stored as an
// advance, and their invoice number is dropped.
void TillSale::received(TransTypeCode type, const QString &text, double amount, const QString &invoiceNo)
{
    SalesLineRow &row = add(type, m_nextLineNo++);
    row.ProductID = type == TransTypeCode::InvoicePayment ? QStringLiteral("Betaling") : QStringLiteral("Forskudd");
    row.Description = text.left(DescriptionSize);
    row.Qty = 1.0;
    row.Discount = 0.0;
    row.Price = amount;
    row.Amount = amount;
    if (type == TransTypeCode::InvoicePayment)
        row.String1 = invoiceNo;
    m_receivedOre += ore(amount);
}

// The row carries the amount with its sign turned, while m_paidOre adds it as typed. Subtracting
// from 0.0 keeps a zero tender at 0, where a plain minus would give negative zero.
void TillSale::pay(TransTypeCode type, const QString &name, double amount, const QString &description)
{
    SalesLineRow &row = add(type, m_nextLineNo++);
    row.ProductID = name;
    row.Description = (description.isEmpty() ? name : description).left(DescriptionSize);
    row.Qty = -1.0;
    row.Discount = 0.0;
    row.Price = amount;
    row.Amount = 0.0 - amount;
    m_paidOre += ore(amount);
}

// Counts as a tender, so close() finds the amount paid. The customer must be in the head by now,
// since the text is built here.
void TillSale::credit(double amount)
{
    SalesLineRow &row = add(TransTypeCode::Credit, m_nextLineNo++);
    row.ProductID = QStringLiteral("Kreditt");
    row.Description =
        (m_head.customerId.toText().trimmed() + QLatin1Char(' ') + m_head.customerName.trimmed().toUpper())
            .left(DescriptionSize);
    row.Qty = -1.0;
    row.Discount = 0.0;
    row.Price = amount;
    row.Amount = 0.0 - amount;
    m_paidOre += ore(amount);
    m_head.type = SalesTypeCode::Credit;
}

namespace {

// A step of 0 means no rounding and also keeps the division from a zero unit. With a step of 1
// krone, 1250 øre is 12.5 units and becomes 1200, while 1350 is 13.5 units and becomes 1400.
qint64 roundedOre(qint64 amount, double roundTo)
{
    const qint64 unit = std::llround(roundTo * 100);
    if (unit <= 0)
        return amount;
    // Half to even, as the till rounds an amount.
    return qint64(std::nearbyint(double(amount) / double(unit))) * unit;
}

} // namespace

// Takes off tenders already added, so after a part payment it gives the rest; ask for it before
// adding the tender that is to cover it.
double TillSale::roundedDue(double roundTo) const
{
    return kroner(roundedOre(m_totalOre + m_receivedOre - m_paidOre, roundTo));
}

// Products of 187.40 paid with 200 give a rounding line of -0.40, a "TOTAL" of 187 and a change
// row with Amount 13. Products, rounding, tender and change then add up to zero: 187.40 - 0.40 -
// 200 + 13. Call it once, after the last tender.
void TillSale::close(double roundTo)
{
    const qint64 rounded = roundedOre(m_totalOre, roundTo);
    if (rounded != m_totalOre)
        text(QStringLiteral("Avrunding"), kroner(rounded - m_totalOre));
    text(QStringLiteral("TOTAL"), kroner(rounded));
    text(QStringLiteral("Herav MVA"), kroner(m_vatOre));
    // A loan's goods are not paid: only what was paid beyond its deposit goes back.
    const qint64 due = m_head.type == SalesTypeCode::Loan ? 0 : rounded;
    // Negative when more was paid than due: 18700 - 20000 = -1300 øre, which the row below stores
    // as Price -13 and Amount 13.
    const qint64 change = due + m_receivedOre - m_paidOre;
    // The "Tilbake" line is shown under its number whether or not a change row is stored.
    const qint64 changeLineNo = m_nextLineNo++;
    if (change != 0) {
        SalesLineRow &row = add(TransTypeCode::Change, changeLineNo);
        row.ProductID = QStringLiteral("Tilbake");
        row.Description = QStringLiteral("Tilbake");
        row.Qty = -1.0;
        row.Discount = 0.0;
        row.Price = kroner(change);
        row.Amount = kroner(-change);
    }
    // Only a sale in progress changes type; a credit sale, a loan or a room bill keeps the one it
    // was given.
    if (m_head.type == SalesTypeCode::InProgress)
        m_head.type = SalesTypeCode::Completed;
    m_closed = true;
}

// The columns and their order must not depend on the row, because SalesWriter prepares its
// statement from the first line and binds later lines by position.
std::vector<std::pair<QString, Value>> TillSale::columnsOf(const SalesLineRow &row)
{
    std::vector<std::pair<QString, Value>> out;
    out.emplace_back(QStringLiteral("SalesID"), Value(row.SalesID));
    out.emplace_back(QStringLiteral("LineNo"), Value(row.LineNo));
    put(out, "ProductID", row.ProductID);
    put(out, "Description", row.Description);
    put(out, "Factor", row.Factor);
    put(out, "Qty", row.Qty);
    put(out, "Price", row.Price);
    put(out, "OriginalPrice", row.OriginalPrice);
    put(out, "CostPrice", row.CostPrice);
    put(out, "CostAmount", row.CostAmount);
    put(out, "Discount", row.Discount);
    put(out, "DiscountAmount", row.DiscountAmount);
    put(out, "Amount", row.Amount);
    out.emplace_back(QStringLiteral("VATCode"), row.VATCode.isEmpty() ? Value::null() : row.VATCode);
    put(out, "VATAmount", row.VATAmount);
    put(out, "SalesAccount", row.SalesAccount);
    put(out, "DebitCostAccount", row.DebitCostAccount);
    put(out, "CreditCostAccount", row.CreditCostAccount);
    put(out, "SerialNumber", row.SerialNumber);
    out.emplace_back(QStringLiteral("TransType"), Value(code(row.TransType)));
    put(out, "CUR", row.CUR);
    put(out, "DateTime", row.DateTime);
    put(out, "SalesDate", row.SalesDate);
    put(out, "SalesTime", row.SalesTime);
    put(out, "RoomNumber", row.RoomNumber);
    put(out, "TableNumber", row.TableNumber);
    put(out, "CheckSum", row.CheckSum);
    put(out, "String1", row.String1);
    put(out, "Long4", row.Long4);
    return out;
}

// A day-end number above 0 decides both the status and whether the day-end's moment is stored, so
// a date without a number is left out. As with the lines, the column list is fixed whatever the
// values are.
std::vector<std::pair<QString, Value>> TillSale::headColumns() const
{
    const TillSaleHead &h = m_head;
    const QDate d = h.when.date();
    const bool settled = h.dayEndNo > 0;
    const auto textOrNull = [](const QString &t) { return t.isEmpty() ? Value::null() : Value(t); };
    return {{QStringLiteral("ID"), Value(h.id)},
            {QStringLiteral("DateTime"), Value(h.when)},
            {QStringLiteral("SalesDate"), Value(qint64(d.year() * 10000 + d.month() * 100 + d.day()))},
            {QStringLiteral("SalesTime"), Value(qint64(h.when.time().hour() * 100 + h.when.time().minute()))},
            {QStringLiteral("PointID"), Value(h.pointId)},
            {QStringLiteral("SelBuy"), Value(h.seller)},
            {QStringLiteral("SelBuyNm"), textOrNull(h.sellerName)},
            {QStringLiteral("CustomerID"), h.customerId},
            {QStringLiteral("CustomerName"), Value(h.customerName)},
            {QStringLiteral("SalesType"), Value(code(h.type))},
            {QStringLiteral("SalesStatus"),
             Value(code(settled ? SalesStatusCode::Settled : SalesStatusCode::NotSettled))},
            {QStringLiteral("OurRef"), textOrNull(h.ourRef)},
            {QStringLiteral("YourRef"), textOrNull(h.yourRef)},
            {QStringLiteral("Project"), textOrNull(h.project)},
            {QStringLiteral("RoomNumber"), h.roomNumber ? Value(*h.roomNumber) : Value::null()},
            {QStringLiteral("DayEndNo"), Value(h.dayEndNo)},
            {QStringLiteral("DayEndDate"), settled && h.dayEndDate ? Value(*h.dayEndDate) : Value::null()}};
}

namespace {

// Two columns ID and DateTime give "INSERT INTO Sales (ID, DateTime) VALUES (?, ?)". The caller
// owns the statement and must finalize it.
sqlite3_stmt *insertOf(sqlite3 *h, const char *table, const std::vector<std::pair<QString, Value>> &columns)
{
    QStringList names, marks;
    for (const auto &c : columns) {
        names << c.first;
        marks << QStringLiteral("?");
    }
    const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(QLatin1String(table), names.join(QStringLiteral(", ")),
                                    marks.join(QStringLiteral(", ")))
                               .toUtf8();
    sqlite3_stmt *s = nullptr;
    check(sqlite3_prepare_v2(h, sql.constData(), -1, &s, nullptr), h, sql.constData());
    return s;
}

void run(sqlite3_stmt *s, sqlite3 *h, const std::vector<std::pair<QString, Value>> &columns, const char *what)
{
    // SQLite counts parameters from 1. Each one is bound anew for every row, so no value of the
    // row before is left behind, and the reset makes the statement ready for the next binding.
    int i = 1;
    for (const auto &c : columns)
        bindValue(s, i++, c.second);
    check(sqlite3_step(s), h, what);
    sqlite3_reset(s);
}

} // namespace

SalesWriter::SalesWriter(sqlite3 *h) : m_h(h) {}

SalesWriter::~SalesWriter()
{
    // Finalizing a null statement does nothing, so a writer that wrote no sale is fine. The writer
    // must go before its connection is closed.
    sqlite3_finalize(m_sale);
    sqlite3_finalize(m_line);
}

void SalesWriter::write(const TillSale &sale)
{
    const auto head = sale.headColumns();
    // Prepared at the first sale, since the column names come from the sale's own list.
    if (!m_sale)
        m_sale = insertOf(m_h, "Sales", head);
    run(m_sale, m_h, head, "sale");
    for (const SalesLineRow &line : sale.lines()) {
        const auto columns = TillSale::columnsOf(line);
        if (!m_line)
            m_line = insertOf(m_h, "SalesLines", columns);
        run(m_line, m_h, columns, "sale line");
    }
    // Quotes and other sales stored without a close are meant to be open, so they stay out of the
    // check.
    if (sale.closed())
        m_closed.push_back(sale.head().id);
    ++m_written;
}

// Asks for the whole span of numbers in one query and then keeps the wanted ones: with 1, 2 and 4
// closed, an open quote 3 falls in the span but is not reported.
std::vector<qint64> salesHeldOut(Database &db, const std::vector<qint64> &closed)
{
    if (closed.empty())
        return {};
    const auto [low, high] = std::minmax_element(closed.begin(), closed.end());
    const std::set<qint64> wanted(closed.begin(), closed.end());
    std::vector<qint64> out;
    for (const OpenSale &s : openSales(db, QStringLiteral("Sales.ID >= ? AND Sales.ID <= ?"), {Value(*low), Value(*high)}))
        if (wanted.count(s.id))
            out.push_back(s.id);
    return out;
}

// Reads through a connection of its own, so the sales must be committed before this is called.
std::vector<qint64> salesHeldOut(const QString &databasePath, const std::vector<qint64> &closed)
{
    Database db;
    db.open(databasePath, Database::OpenMode::ReadOnly);
    return salesHeldOut(db, closed);
}

namespace {

void reportHeldOut(const std::vector<qint64> &out, size_t closed, const char *what)
{
    if (out.empty())
        return;
    QStringList first;
    // Five numbers are enough to look up; the count in the message still covers them all.
    for (size_t i = 0; i < out.size() && i < 5; ++i)
        first << QString::number(out[i]);
    std::printf("THE REGISTER IS NOT AS THE TILL LEAVES IT: the day-end would hold out %zu of the %zu closed sales "
                "of %s as not closed (Bong nr. %s%s)\n",
                out.size(), closed, what, qPrintable(first.join(QStringLiteral(", "))), out.size() > 5 ? " …" : "");
    std::fflush(stdout);
    std::exit(1);
}

} // namespace

void requireClosed(const QString &databasePath, const std::vector<qint64> &closed, const char *what)
{
    reportHeldOut(salesHeldOut(databasePath, closed), closed.size(), what);
}

void requireClosed(Database &db, const std::vector<qint64> &closed, const char *what)
{
    reportHeldOut(salesHeldOut(db, closed), closed.size(), what);
}

} // namespace br::bench
