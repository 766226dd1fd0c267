// The sales history of every bench's register, written as the till leaves a
// closed sale: its product lines as the sale line stores them, the tenders
// with the till's sign (money taken negative), then what the close adds (the
// rounding, "TOTAL", "Herav MVA" and the change row), the Sales row with the
// customer and the type the close gives it. The till's own writers need the
// open sale on the screen, far too slow for a year of sales; so the rows are
// the till's rows (SalesLineRow, filled as its writers fill them) written
// straight to the file, and every register is checked afterwards, sale by
// sale, by the query the day-end knows a closed sale by (openSales).
#pragma once

#include "BenchMachine.h"

#include "base/Value.h"
#include "sales/Codes.h"
#include "salemodel/SalesLineRow.h"

#include <QDateTime>
#include <QString>

#include <sqlite3.h>

#include <optional>
#include <utility>
#include <vector>

namespace br {
class Database;
}

namespace br::bench {

// The Sales row of one sale.
struct TillSaleHead
{
    qint64 id = 0;
    QDateTime when;
    QString pointId = QStringLiteral("01");
    qint64 seller = 1;
    QString sellerName;
    Value customerId = Value(0); // a number, or the accounting system's text number (SAP)
    QString customerName;
    SalesTypeCode type = SalesTypeCode::Completed;
    // Settled by the day-end of that number and moment; else not settled.
    qint64 dayEndNo = 0;
    std::optional<QDateTime> dayEndDate;
    std::optional<double> roomNumber;
    QString ourRef, yourRef, project;
};

// A product sold (or returned, with a negative quantity) on a sale line.
struct TillProduct
{
    QString id;
    QString description;
    double qty = 1;
    double price = 0;         // a unit, as the price box holds it (gross where prices are)
    double discountPercent = 0;
    double costPrice = 0;
    Value vatCode = Value(3);
    double vatRate = 25;
    std::optional<double> originalPrice; // the price rule's, when it set the price
    qint64 salesAccount = 3000;
    qint64 debitCostAccount = 4300;
    qint64 creditCostAccount = 1460;
    bool returnToStock = false;
};

// One sale rung up at the till, then paid and closed (or stored as it
// stands: a quote, goods received and a sale left open have no close).
class TillSale
{
public:
    explicit TillSale(TillSaleHead head);

    // A product line as the sale line stores it; returns its amount.
    double product(const TillProduct &p);
    // A text line as the till stores one ("Retur", a detail line).
    void text(const QString &text, double amount = 0);
    // An invoice or advance payment received: adds to what is due.
    void received(TransTypeCode type, const QString &text, double amount, const QString &invoiceNo = QString());
    // A tender of `amount` kroner as typed (negative pays back), stored
    // with the till's sign; `name` is the key's name (ProductID).
    void pay(TransTypeCode type, const QString &name, double amount, const QString &description = QString());
    // A credit sale's account line for `amount` (the customer's number and
    // name as its text); the type becomes a credit sale.
    void credit(double amount);
    // The close: the rounding to `roundTo` kroner (0: none), "TOTAL",
    // "Herav MVA", the change row when more was paid than due, and the type
    // a sale in progress gets. The tenders must be paid first, as at the
    // till; `roundedDue()` is what the operator is offered.
    void close(double roundTo = 1);

    double total() const { return double(m_totalOre) / 100; }
    double roundedDue(double roundTo = 1) const;
    bool closed() const { return m_closed; }
    const TillSaleHead &head() const { return m_head; }
    TillSaleHead &head() { return m_head; }
    const std::vector<SalesLineRow> &lines() const { return m_lines; }
    // The columns and values the till writes for a line (unset columns
    // keep the table's default), and for the Sales row.
    static std::vector<std::pair<QString, Value>> columnsOf(const SalesLineRow &row);
    std::vector<std::pair<QString, Value>> headColumns() const;

private:
    SalesLineRow &add(TransTypeCode type, qint64 lineNo);

    TillSaleHead m_head;
    std::vector<SalesLineRow> m_lines;
    qint64 m_nextLineNo = 1;
    qint64 m_totalOre = 0;    // the products' amounts
    qint64 m_vatOre = 0;
    qint64 m_receivedOre = 0; // invoice and advance payments
    qint64 m_paidOre = 0;     // tenders as typed
    bool m_closed = false;
};

// Writes sales to a till database open on a raw handle (the layer's text
// functions registered), in the caller's transaction, with prepared
// statements. Records which sales it wrote closed, for checkClosed.
class SalesWriter
{
public:
    explicit SalesWriter(sqlite3 *h);
    ~SalesWriter();
    SalesWriter(const SalesWriter &) = delete;
    SalesWriter &operator=(const SalesWriter &) = delete;

    void write(const TillSale &sale);
    const std::vector<qint64> &closedSales() const { return m_closed; }
    qint64 written() const { return m_written; }

private:
    sqlite3 *m_h;
    sqlite3_stmt *m_sale = nullptr;
    sqlite3_stmt *m_line = nullptr;
    std::vector<qint64> m_closed;
    qint64 m_written = 0;
};

// The sales among `closed` that the day-end would hold out as not closed
// (openSales over their range of numbers): empty when the register is as
// the till leaves it.
std::vector<qint64> salesHeldOut(Database &db, const std::vector<qint64> &closed);
std::vector<qint64> salesHeldOut(const QString &databasePath, const std::vector<qint64> &closed);

// Ends the bench with 1 and a line saying how many of the sales the
// day-end would hold out, and the first of them, when there are any;
// `what` names the register.
void requireClosed(const QString &databasePath, const std::vector<qint64> &closed, const char *what);
void requireClosed(Database &db, const std::vector<qint64> &closed, const char *what);

} // namespace br::bench
