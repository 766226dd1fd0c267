/*
 * Checks the sales that bench::TillSale builds and bench::SalesWriter stores against what the
 * program itself does with sales. The first test rings up and pays the same goods on the sale
 * screen and on the bench, then compares the stored lines as text. The second stores one sale of
 * each kind in a new database, asks which of them the day-end would hold out, and sums their
 * lines. In both, a sale gets its products and tenders first, is then closed unless it is a quote,
 * and is written last; the rows are read back through a separate read-only Database.
 */
#include "../sale/SaleScreenFixture.h"

#include "BenchRegister.h"
#include "db/TextCollation.h"
#include "sale/SaleClose.h"
#include "tender/Tenders.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <functional>

namespace br {
namespace {

// A sale's lines as "LineNo|TransType|ProductID|Description|Qty|Price|Discount|Amount|VATCode|VATAmount|
// OriginalPrice|DiscountAmount|CheckSum", by line number.
QStringList linesOf(Database &db, qint64 sale)
{
    QStringList out;
    // The order matters, since callers compare the lists position by position. Columns not named
    // below, such as SalesID, take no part in the comparison.
    auto rs = db.OpenRecordset("SELECT * FROM SalesLines WHERE SalesID = ? ORDER BY LineNo", {Value(sale)},
                               dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext()) {
        QStringList cells;
        for (const char *column : {"LineNo", "TransType", "ProductID", "Description", "Qty", "Price", "Discount",
                                   "Amount", "VATCode", "VATAmount", "OriginalPrice", "DiscountAmount", "CheckSum"})
            cells << rs->value(QLatin1String(column)).toText();
        out << cells.join('|');
    }
    return out;
}

// The bench's sales beside the till's own: the same products rung up on the
// sale screen and paid with its tender keys, then closed by the till.
class TillSaleTest : public test::SaleScreenTest
{
protected:
    TillSaleTest()
    {
        // The test reads the rows a close stores, so the real CloseSale has to run here.
        recorder.replace(routines::CloseSale, &br::CloseSale);
        till.setOption("RoundOff", 3); // whole kroner
        till.setOption("DefaultCustomerID", 0);
    }

    // Kaffe and Te as the bench writes them.
    bench::TillSale benchSale(qint64 id)
    {
        bench::TillSaleHead head;
        head.id = id;
        head.when = QDateTime(QDate(2024, 2, 3), QTime(12, 0));
        head.type = SalesTypeCode::InProgress;
        bench::TillSale sale(head);
        bench::TillProduct kaffe;
        kaffe.id = QStringLiteral("1001");
        kaffe.description = QStringLiteral("Kaffe");
        kaffe.price = 49.90;
        kaffe.costPrice = 20;
        kaffe.vatCode = 3;
        kaffe.vatRate = 25;
        kaffe.salesAccount = kaffe.debitCostAccount = kaffe.creditCostAccount = 0;
        sale.product(kaffe);
        // Te starts as a copy, so whatever is not set below, such as the accounts of 0, stays as
        // for Kaffe.
        bench::TillProduct te = kaffe;
        te.id = QStringLiteral("3003");
        te.description = QStringLiteral("Te");
        te.price = 20;
        te.costPrice = 0;
        // 20 less 5% is 19.00; with Kaffe at 49.90 the sale comes to 68.90, which rounds to the 69
        // the card case charges.
        te.discountPercent = 5;
        te.vatCode = 31;
        te.vatRate = 15;
        sale.product(te);
        return sale;
    }
};

// Each case holds the same payment twice, once as keys and scripted answers at the till and once
// as calls on the bench sale. The wording, amounts and order of the two must match, because
// descriptions and line numbers are compared too.
TEST_F(TillSaleTest, TheBenchWritesASaleAsTheTillClosesIt)
{
    struct Case
    {
        const char *what;
        std::function<void()> tenders;                  // at the till
        std::function<void(bench::TillSale &)> paid;    // on the bench
    };
    const std::vector<Case> cases = {
        {"cash with change",
         [&] {
             script.expectInput("Kontanter (NOK):", QStringLiteral("100"));
             EditCash();
         },
         [](bench::TillSale &s) { s.pay(TransTypeCode::Cash, QStringLiteral("Kontant"), 100); }},
        {"a bank card, the amount due",
         [&] {
             script.expectInput("Belast bankkort med:", QStringLiteral("69"));
             EditBank();
         },
         [](bench::TillSale &s) { s.pay(TransTypeCode::BankCard, QStringLiteral("Bankkort"), s.roundedDue()); }},
        {"part cash, the rest by card",
         [&] {
             script.expectInput("Kontanter (NOK):", QStringLiteral("50"));
             EditCash();
             script.expectInput("Belast bankkort med:", QStringLiteral("19"));
             EditBank();
         },
         [](bench::TillSale &s) {
             s.pay(TransTypeCode::Cash, QStringLiteral("Kontant"), 50);
             // roundedDue() is asked after the 50 in cash is on the sale, so it gives the
             // remaining 19 that the till's script enters.
             s.pay(TransTypeCode::BankCard, QStringLiteral("Bankkort"), s.roundedDue());
         }},
    };
    // The same number finds the till's sale and names the bench's, so it has to follow the till's
    // own numbering: 1000 for the first case and one more for each case after it.
    qint64 id = 1000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        scan("1001");
        scan("3003");
        c.tenders();
        script.verify();

        bench::TillSale sale = benchSale(id);
        c.paid(sale);
        sale.close();
        QStringList written;
        {
            // Each case gets a database of its own, deleted with the folder at the end of this
            // block; the lines are therefore copied to written before that.
            QTemporaryDir dir;
            const QString path = dir.filePath("bench.mdb");
            CreateNewDatabase(path);
            sqlite3 *h = nullptr;
            sqlite3_open(path.toUtf8().constData(), &h);
            // This handle is opened directly through SQLite, so the text functions have to be
            // registered on it before the writer uses it.
            registerTextFunctions(h);
            bench::SalesWriter writer(h);
            writer.write(sale);
            sqlite3_close(h);
            Database db;
            db.open(path, Database::OpenMode::ReadOnly);
            written = linesOf(db, id);
        }
        EXPECT_EQ(written, linesOf(till.db(), id));
        // The type is stored on the Sales row, which linesOf does not read. The bench's type is
        // taken after close(), not as benchSale set it.
        EXPECT_EQ(till.scalar("SELECT SalesType FROM Sales WHERE ID = ?", {Value(id)}).toInteger(),
                  code(sale.head().type));
        ++id;
    }
}

// Every kind of sale the benches write: the day-end takes it as closed,
// and its money lines balance (the products and the rounding against the
// tenders and the change), as the day-end's vouchers need them to.
TEST(BenchRegisterTest, EveryKindOfClosedSaleIsTakenByTheDayEndAndBalances)
{
    // Three lines of 10.35, 2 x 20.70 less 10% = 37.26, and 3 x 31.05 = 93.15, in all 140.76. A
    // sign of -1 makes the quantities negative and marks the goods as returned to stock.
    const auto products = [](bench::TillSale &s, int sign) {
        for (int n = 1; n <= 3; ++n) {
            bench::TillProduct p;
            p.id = QString::number(100000 + n);
            p.description = QStringLiteral("Vare %1").arg(n);
            p.qty = sign * n;
            p.price = 10.35 * n;
            p.discountPercent = n == 2 ? 10 : 0;
            p.returnToStock = sign < 0;
            s.product(p);
        }
    };
    struct Kind
    {
        const char *what;
        std::function<void(bench::TillSale &)> ring;
        // False for a kind that takes no tender: its goods have nothing to balance against, so the
        // sum is not checked.
        bool balances = true;
    };
    const std::vector<Kind> kinds = {
        {"cash with change", [&](bench::TillSale &s) {
             products(s, 1);
             s.pay(TransTypeCode::Cash, "Kontant", 200);
         }},
        {"a named card", [&](bench::TillSale &s) {
             products(s, 1);
             s.pay(TransTypeCode::Card1, "Visa", s.roundedDue());
         }},
        {"a return paid back in cash", [&](bench::TillSale &s) {
             products(s, -1);
             // The goods are negative here, so the amount due is too, and the cash line pays money
             // out.
             s.pay(TransTypeCode::Cash, "Kontant", s.roundedDue());
         }},
        {"credit", [&](bench::TillSale &s) {
             products(s, 1);
             s.credit(s.roundedDue());
         }},
        {"invoice payments in cash", [&](bench::TillSale &s) {
             s.received(TransTypeCode::InvoicePayment, "Betaling, ref.: 7", 1234.56, "7");
             s.received(TransTypeCode::InvoicePayment, "Betaling, ref.: 8", 99.99, "8");
             // The two payments come to 1334.55, so 1400 leaves change to give.
             s.pay(TransTypeCode::Cash, "Kontant", 1400);
         }},
        {"a room charge", [&](bench::TillSale &s) {
             products(s, 1);
             // The type is changed while ringing, so it is in place before close() runs.
             s.head().type = SalesTypeCode::RoomBillOpen;
             s.pay(TransTypeCode::RoomCharge, "Rom", s.roundedDue());
         }},
        {"a loan", [&](bench::TillSale &s) {
             s.head().type = SalesTypeCode::Loan;
             products(s, 1);
         }, false},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.mdb");
    CreateNewDatabase(path);
    sqlite3 *h = nullptr;
    sqlite3_open(path.toUtf8().constData(), &h);
    registerTextFunctions(h);
    std::vector<bench::TillSale> sales;
    {
        bench::SalesWriter writer(h);
        qint64 id = 1;
        for (const Kind &k : kinds) {
            bench::TillSaleHead head;
            // Numbers run from 1 in the order of kinds; the balance loop relies on this when it
            // looks up kind i as sale i + 1.
            head.id = id++;
            head.when = QDateTime(QDate(2024, 6, 14), QTime(10, 0));
            head.customerId = 10001;
            head.customerName = QStringLiteral("Kunde AS");
            head.type = SalesTypeCode::InProgress;
            sales.emplace_back(head);
            k.ring(sales.back());
            sales.back().close();
            writer.write(sales.back());
        }
        // A quote is stored as it stands: no close, and the day-end knows it as open.
        bench::TillSaleHead quote;
        // The seven kinds used 1 to 7, so the quote is sale 8, the one expected to be held out
        // below.
        quote.id = id;
        quote.type = SalesTypeCode::Quote;
        quote.when = QDateTime(QDate(2024, 6, 14), QTime(11, 0));
        bench::TillSale stored(quote);
        products(stored, 1);
        writer.write(stored);
        EXPECT_EQ(writer.closedSales(), (std::vector<qint64>{1, 2, 3, 4, 5, 6, 7}));
    }
    sqlite3_close(h);

    Database db;
    db.open(path, Database::OpenMode::ReadOnly);
    EXPECT_TRUE(bench::salesHeldOut(db, {1, 2, 3, 4, 5, 6, 7}).empty());
    // Without a sale that must be reported, a check that found nothing at all would also pass the
    // line above.
    EXPECT_EQ(bench::salesHeldOut(db, {1, 8}), (std::vector<qint64>{8}))
        << "the check sees a sale the day-end would hold out";
    for (size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(kinds[i].what);
        // Text lines are left out of the sum, but the rounding line is let in by its ProductID
        // whatever its type, as the tenders match the goods only with the rounding counted.
        auto rs = db.OpenRecordset("SELECT SUM(Amount) FROM SalesLines WHERE SalesID = ? AND (TransType <> ? OR "
                                   "ProductID = 'Avrunding')",
                                   {Value(qint64(i + 1)), Value(code(TransTypeCode::Text))}, dbOpenSnapshot);
        if (kinds[i].balances) {
            // Rounding to whole øre keeps the tiny remainders of floating-point sums from failing
            // a sale that balances.
            EXPECT_EQ(std::llround(rs->value(0).toDouble() * 100), 0);
        }
    }
}

} // namespace
} // namespace br
