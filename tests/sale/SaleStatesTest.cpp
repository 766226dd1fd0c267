/*
 * Runs one table of stored sales through each road that reads sales and compares every road's
 * answer with the table's own columns. states() gives the rows and the expected answers, insert()
 * writes a row to Sales and SalesLines, and both tests draw on them. The recovery test stores one
 * state at a time, because RecoverOpenSales() asks questions and may change what it finds. The
 * day-end test stores all states together and compares sets of sale numbers. There the order
 * matters: CheckNegativeReceipts() rewrites state 10, so the first readings must come before it
 * and the second ones after.
 */
#include "base/Helpers.h"
#include "dayend/DayEndTotals.h"
#include "dayendfiles/DayEndOmissions.h"
#include "export/NegativeReceipts.h"
#include "sale/SaleClose.h"
#include "sale/SaleRecovery.h"
#include "SaleScreenFixture.h"
#include "TestHelpers.h"
#include "sales/Codes.h"

#include <set>

namespace br {
namespace {

using test::T;

// Every state a stored sale can be in, read by every road that reads sales:
// the start's recovery, the day-end's list of unfinished sales, the money the
// day-ends name and leave out, the dialog's calculated cash and the XML
// day-end's check. Each state is read as itself by each road.
class SaleStatesTest : public test::SaleScreenTest
{
protected:
    // The real close has to run here, since the recovery test counts the "TOTAL" row that closing
    // state 3 writes.
    SaleStatesTest() { recorder.replace(routines::CloseSale, &br::CloseSale); }

    // Amounts are signed so that a settled sale sums to zero: goods count up, returned goods and
    // payments count the other way, and change is positive again. State 4 gives 95 - 100 + 5 = 0,
    // and the exchange in state 10 gives -300 + 27 + 273 = 0, its cash being positive because it
    // is paid out.
    struct Line
    {
        int type;
        double amount;
        const char *product;
    };
    // Left means no question and no changed row, start after start. Shown means two messages, of
    // which the second asks whether to cancel and is answered No. Closed means one message and a
    // finished sale with its "TOTAL" line.
    enum class Recovery { Left, Shown, Closed };
    // One row of the table: first what is stored, then what each road must make of it. The rows in
    // states() are filled by position, so two bool fields that change places still compile and
    // quietly swap their meaning.
    struct State
    {
        // Also stored as RevID, and the number by which the sets and the expected messages
        // identify the sale.
        int id;
        const char *name;
        int salesType;
        const char *customerName;
        // False stores the sale on "Kasse 2". States 2 and 14 have the same lines and differ only
        // here: the recovery shows the first and leaves the second, while the day-end names the
        // money on both.
        bool ownTill;
        bool total; // the close's "TOTAL" line
        std::vector<Line> lines;
        Recovery recovery;
        bool listedUnfinished; // "Salg som ikke er avsluttet er holdt utenfor"
        bool moneyNamed;       // "Pengene på disse salgene er ikke med"
        bool counted;          // in the dialog's calculated cash
        bool checkTakesOut;    // the XML day-end's check sets it back
    };

    static std::vector<State> states()
    {
        const Line product{1, 95, "P95"};
        // Near pairs show what each column depends on. States 2 and 3 differ in the cash: 95 - 40
        // leaves 55 owing, so the sale is shown, while 95 - 100 covers it, so the sale is closed.
        // States 9 and 10 have equal lines and differ only in the sales type, 0 against 1, which
        // decides whether the money is counted or named as left out. A new state needs an unused
        // id, because the day-end test stores all rows at once.
        return {
            {1, "in progress, nothing paid", 0, "Kontant", true, false, {product}, Recovery::Shown, false, false, false, false},
            {2, "in progress, part paid", 0, "Kontant", true, false, {product, {10, -40, "Kontant"}}, Recovery::Shown, false,
             true, false, false},
            {3, "interrupted after payment", 0, "Kontant", true, false, {product, {10, -100, "Kontant"}}, Recovery::Closed,
             false, true, false, false},
            {4, "completed", 1, "Kontant", true, true, {product, {10, -100, "Kontant"}, {11, 5, "Tilbake"}}, Recovery::Left,
             false, false, true, false},
            {5, "credit", 2, "Hansen AS", true, true, {product, {13, -95, "Kreditt"}}, Recovery::Left, false, false, false,
             false},
            {6, "card-completed, not closed", 1, "Kontant", true, false, {product, {22, -50, "Bankkort"}}, Recovery::Shown,
             true, true, false, false},
            {7, "cancelled, no money", 0, "<*** AVBRUTT ***>", true, false, {product}, Recovery::Left, false, false, false,
             false},
            {8, "cancelled after cash", 0, "<*** AVBRUTT ***>", true, false, {product, {10, -40, "Kontant"}}, Recovery::Left,
             false, true, false, false},
            {9, "taken out by a check", 0, "Kontant", true, true,
             {{2, -300, "P95"}, {1, 27, "P95"}, {10, 273, "Kontant"}}, Recovery::Left, false, true, false, false},
            {10, "exchange, completed", 1, "Kontant", true, true,
             {{2, -300, "P95"}, {1, 27, "P95"}, {10, 273, "Kontant"}}, Recovery::Left, false, false, true, true},
            {11, "quote", 3, "Kontant", true, false, {product}, Recovery::Left, false, false, false, false},
            {12, "loan", 4, "Kontant", true, true, {product, {14, 300, "Forskudd"}, {10, -300, "Kontant"}}, Recovery::Left,
             false, true, false, false},
            {13, "goods received", 6, "Kontant", true, false, {product}, Recovery::Left, false, false, false, false},
            {14, "another till's, part paid", 0, "Kontant", false, false, {product, {10, -40, "Kontant"}}, Recovery::Left,
             false, true, false, false},
            {15, "another till's exchange, card part approved", 1, "Kontant", false, false,
             {{2, -300, "P95"}, {1, 27, "P95"}, {22, 50, "Bankkort"}}, Recovery::Left, true, true, false, false},
            // F4 leaves a sale owing nothing unmarked, and a start cannot
            // tell it from one cut off: both are left.
            {16, "exchange left before the payout", 0, "Kontant", true, false, {{2, -300, "P95"}, {1, 27, "P95"}},
             Recovery::Left, false, false, false, false},
        };
    }

    void insert(const State &s)
    {
        // The till's own name takes the same NullToSpace() conversion as a sale compared with it
        // would need, so a Null PointID is not stored as Null.
        const Value point = s.ownTill ? Value(NullToSpace(Value(gs().PointID))) : Value(T("Kasse 2"));
        till.insert("Sales", {{"ID", s.id}, {"RevID", s.id}, {"SalesType", s.salesType}, {"SalesStatus", 0},
                              {"SalesDate", 20240202}, {"CustomerID", 0}, {"CustomerName", s.customerName},
                              {"PointID", point}});
        int lineNo = 0;
        // Lines are numbered from 1 in table order. Quantity is 1 for types 1 and 2 and -1 for the
        // rest; the sign of the amount stays in Amount, and Price is stored without it.
        for (const Line &l : s.lines)
            till.insert("SalesLines", {{"SalesID", s.id}, {"LineNo", ++lineNo}, {"TransType", l.type},
                                       {"Amount", l.amount}, {"Qty", l.type == 1 || l.type == 2 ? 1.0 : -1.0},
                                       {"Price", std::abs(l.amount)}, {"ProductID", l.product},
                                       {"Description", l.product}, {"SalesDate", 20240202}});
        // The closing line takes the next free number and an amount of 0, so it marks the sale as
        // closed without moving its sum.
        if (s.total)
            till.insert("SalesLines", {{"SalesID", s.id}, {"LineNo", ++lineNo}, {"TransType", 0}, {"Amount", 0.0},
                                       {"ProductID", "TOTAL"}, {"SalesDate", 20240202}});
    }

    // Products is not emptied, so the product stored once ahead of the loop serves every state.
    void empty()
    {
        till.db().Execute("DELETE FROM Sales");
        till.db().Execute("DELETE FROM SalesLines");
        till.db().Execute("DELETE FROM CardPayments");
    }

    // Lines and header in one list, so a single comparison notices a changed line, an added one,
    // or a new sales type or customer name.
    QStringList rowsOf(int id)
    {
        return till.rows(QStringLiteral("SELECT LineNo, TransType, Amount, ProductID FROM SalesLines WHERE SalesID = %1 "
                                        "ORDER BY LineNo").arg(id))
               + till.rows(QStringLiteral("SELECT SalesType, CustomerName FROM Sales WHERE ID = %1").arg(id));
    }
};

TEST_F(SaleStatesTest, TheStartsRecoveryTakesOnlyItsOwnUnfinishedSales)
{
    product("P95", "Vare", 95.0);
    for (const State &s : states()) {
        SCOPED_TRACE(s.name);
        empty();
        insert(s);
        const QStringList before = rowsOf(s.id);
        restart();
        // The list of questions grows through the whole loop, so "nothing asked" is measured
        // against its length at this point, not against zero.
        const size_t asked = script.asked().size();
        if (s.recovery == Recovery::Closed)
            script.expectMessage(T("Bong nr. %1 ble betalt, men salget ble ikke avsluttet.").arg(s.id), MsgResult::OK);
        // Answering No keeps the sale, so the script needs no further messages for a cancellation.
        if (s.recovery == Recovery::Shown) {
            script.expectMessage(T("Bong nr. %1 ble ikke avsluttet.").arg(s.id), MsgResult::OK);
            script.expectMessage(T("Skal salget avbrytes?"), MsgResult::No);
        }
        // Twice: a start after a start reads the sale as the first did.
        for (int start = 0; start < 2 && s.recovery == Recovery::Left; ++start) {
            EXPECT_FALSE(RecoverOpenSales());
            restart();
        }
        // Sales that are shown or closed get a single recovery here, as the messages above are
        // scripted once.
        if (s.recovery != Recovery::Left) {
            EXPECT_TRUE(RecoverOpenSales());
        }
        script.verify();
        if (s.recovery == Recovery::Left) {
            EXPECT_EQ(script.asked().size(), asked) << "nothing asked";
            EXPECT_EQ(rowsOf(s.id), before) << "left as it was";
            EXPECT_TRUE(recorder.calls.filter("PrintReceipt").isEmpty());
        }
        if (s.recovery == Recovery::Closed) {
            EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM SalesLines WHERE SalesID = ? AND ProductID = 'TOTAL'",
                                  {Value(s.id)}).toInteger(), 1);
            // Closed, it is left alone at the next start.
            restart();
            EXPECT_FALSE(RecoverOpenSales());
        }
    }
}

TEST_F(SaleStatesTest, EveryDayEndRoadReadsEachStateAsItIs)
{
    // All states lie in the database together, so a road that mixes up two sales shows a wrong
    // number in its set.
    for (const State &s : states())
        insert(s);
    // A set drops repeats and order: a sale named on several lines counts once, and a road may
    // list its sales in any order.
    const auto ids = [](const auto &items, auto idOf) {
        std::set<int> out;
        for (const auto &item : items)
            out.insert(idOf(item));
        return out;
    };
    // Takes a pointer to one of the bool columns and collects the ids of the rows where it is
    // true; listedUnfinished gives 6 and 15.
    const auto expected = [](bool State::*field) {
        std::set<int> out;
        for (const State &s : states())
            if (s.*field)
                out.insert(s.id);
        return out;
    };
    // The values follow the order of the question marks in the condition below: lowest and highest
    // sales type, status, first and last date.
    const std::vector<Value> unsettled{code(SalesTypeCode::Completed), code(SalesTypeCode::Credit),
                                       code(SalesStatusCode::NotSettled), 20240202, 20240202};
    EXPECT_EQ(ids(openSales(till.db(), T("(Sales.SalesType >= ? AND Sales.SalesType <= ?) AND Sales.SalesStatus = ? "
                                          "AND Sales.SalesDate >= ? AND Sales.SalesDate <= ?"),
                            unsettled),
                  [](const OpenSale &o) { return int(o.id); }),
              expected(&State::listedUnfinished));
    const LeftOutGroup named = moneyOnSalesNotTaken(till.db(), {code(SalesTypeCode::Completed), code(SalesTypeCode::Credit)},
                                                    20240202, 20240202);
    // The sale number is read out of the line's text: whatever stands before the first colon, less
    // nine characters, so "Bong nr. 6" gives 6. Text in another form gives 0 or a wrong number,
    // and the comparison fails.
    EXPECT_EQ(ids(named.lines, [](const LeftOutLine &l) { return l.what.section(':', 0, 0).mid(9).toInt(); }),
              expected(&State::moneyNamed));
    // The dialog's cash: the cash and change of the sales it counts, nothing
    // of the rest.
    double cash = 0;
    // Only states 4 and 10 are counted: -100 + 5 from the first and 273 from the second make 178.
    for (const State &s : states())
        for (const Line &l : s.lines)
            if (s.counted && (l.type == code(TransTypeCode::Cash) || l.type == code(TransTypeCode::Change)))
                cash += l.amount;
    // Reading with at() throws if the cash or change entry is absent, so a missing tender cannot
    // pass as 0.
    const std::map<int, double> tenders = calculatedTenders(till.db(), 20240202, 20240202);
    EXPECT_DOUBLE_EQ(tenders.at(code(TransTypeCode::Cash)) + tenders.at(code(TransTypeCode::Change)), cash);

    // The XML day-end's check takes out the completed exchange alone; from
    // then on it reads as the receipt taken out by a check on every road.
    script.expectForm("frmListDialog", [](Form &form) { form.Hide(); });
    // From here on the stored data differs: state 10 has gone from sales type 1 to 0, and each
    // other sale must keep its type.
    EXPECT_FALSE(CheckNegativeReceipts());
    for (const State &s : states()) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(till.scalar("SELECT SalesType FROM Sales WHERE ID = ?", {Value(s.id)}).toInteger(),
                  s.checkTakesOut ? 0 : s.salesType);
    }
    const LeftOutGroup after = moneyOnSalesNotTaken(till.db(), {code(SalesTypeCode::Completed), code(SalesTypeCode::Credit)},
                                                    20240202, 20240202);
    // Money must move from one side to the other: what the cash no longer counts has to turn up
    // among the sales left out.
    std::set<int> namedAfter = expected(&State::moneyNamed);
    namedAfter.insert(10);
    EXPECT_EQ(ids(after.lines, [](const LeftOutLine &l) { return l.what.section(':', 0, 0).mid(9).toInt(); }), namedAfter);
    EXPECT_TRUE(after.lines.size() > 0);
    const std::map<int, double> afterCheck = calculatedTenders(till.db(), 20240202, 20240202);
    // Without the 273 of state 10 the cash falls from 178 to -95, which is state 4 alone.
    EXPECT_DOUBLE_EQ(afterCheck.at(code(TransTypeCode::Cash)) + afterCheck.at(code(TransTypeCode::Change)), cash - 273);
    product("P95", "Vare", 95.0);
    restart();
    empty();
    for (const State &s : states())
        if (s.id == 10)
            insert(s);
    // Sets the type as the check did. State 10 is the only sale stored at this point, so the
    // statement needs no condition.
    till.db().Execute("UPDATE Sales SET SalesType = 0");
    restart();
    EXPECT_FALSE(RecoverOpenSales()) << "a receipt the check set back is no interrupted sale";
}

} // namespace
} // namespace br
