#include "sales/Codes.h"
#include "base/Helpers.h"
#include "base/NumberText.h"
#include "salemodel/ReceiptLineHub.h"
#include "sale/SaleClose.h"
#include "sale/SaleRecovery.h"
#include "SaleScreenFixture.h"
#include "salemodel/CardPayments.h"
#include "salemodel/SalesLineRow.h"
#include "tender/Tenders.h"
#include "salemodel/SaleModel.h"

#include <algorithm>

namespace br {
namespace {

// Sales that an earlier run of the till left open, found at the next start.
class SaleRecoveryTest : public test::SaleScreenTest
{
protected:
    SaleRecoveryTest()
    {
        product("P95", "Vare", 95.0);
        recorder.replace(routines::CloseSale, &br::CloseSale);
    }

    // A tender's row as the tenders store it, without the close.
    void storeCash(double amount)
    {
        AddReceiptLine(ReceiptLine::Tender, QString(), "Kontanter", formatFixed(amount, 2), "-");
        SalesLineRow row = newSalesLine(w().tbSalesID.text().toLongLong(), gs().CurrentLineNo - 1, TransTypeCode::Cash);
        row.ProductID = "Kontant";
        row.Description = "Kontant";
        row.Qty = -1.0;
        row.Price = amount;
        row.Amount = -amount;
        appendSalesLine(row);
    }

    // A till with no sales and no card records, started again, with a sale
    // of P95 open as receipt 1000.
    void openSaleOnAnEmptyTill()
    {
        till.db().Execute("DELETE FROM Sales");
        till.db().Execute("DELETE FROM SalesLines");
        till.db().Execute("DELETE FROM CardPayments");
        till.setOption("NextReceiptNo", 1000);
        restart();
        scan("P95");
    }

    qint64 salesType(qint64 id)
    {
        return till.scalar("SELECT SalesType FROM Sales WHERE ID = ?", {Value(id)}).toInteger();
    }
    QString customerName(qint64 id)
    {
        return till.scalar("SELECT CustomerName FROM Sales WHERE ID = ?", {Value(id)}).toText();
    }
};

TEST_F(SaleRecoveryTest, APaidSaleIsClosedAndItsReceiptPrinted)
{
    scan("P95");
    storeCash(100);
    restart();
    script.expectMessage("Bong nr. 1000 ble betalt, men salget ble ikke avsluttet.", MsgResult::OK);
    EXPECT_TRUE(RecoverOpenSales());
    script.verify();
    EXPECT_EQ(salesType(1000), code(SalesTypeCode::Completed));
    EXPECT_EQ(customerName(1000), "<KONTANTSALG>") << "the till's own customer, as the sale had it";
    EXPECT_EQ(storedLines().mid(1), (QStringList{"Kontant|Kontant|-1|-100|10", "TOTAL|TOTAL|1|95|0",
                                                 "Herav MVA|Herav MVA|1|19|0", "Tilbake|Tilbake|-1|5|11"}));
    EXPECT_EQ(recorder.calls.filter("PrintReceipt"), QStringList{"PrintReceipt(1000,1,1)"});
    EXPECT_EQ(w().tbSalesID.text(), "<blank>") << "the next sale has started";
}

TEST_F(SaleRecoveryTest, AnOwedSaleIsPutToTheOperatorAsTheResetPutsIt)
{
    struct Case
    {
        const char *name;
        double paid;
        MsgResult cancel;
    };
    for (const Case &c : {Case{"nothing paid, cancelled", 0, MsgResult::Yes}, Case{"part paid, cancelled", 50, MsgResult::Yes},
                          Case{"nothing paid, kept", 0, MsgResult::No}}) {
        SCOPED_TRACE(c.name);
        scan("P95");
        const qint64 id = w().tbSalesID.text().toLongLong();
        if (c.paid > 0)
            storeCash(c.paid);
        const int rows = w().GridReceipt.rows();
        restart();
        script.expectMessage(QStringLiteral("Bong nr. %1 ble ikke avsluttet.").arg(id), MsgResult::OK);
        // Money taken is named, with what goes back.
        script.expectMessage(c.paid > 0 ? QStringLiteral("Skal salget avbrytes?\n\nBong nr. %1 har tatt imot betaling:\n"
                                                         "Kontanter 50,00\n\nAvbrytes salget, skal dette gis tilbake "
                                                         "til kunden: kontanter fra kassen. Betalingene")
                                              .arg(id)
                                        : QStringLiteral("Skal salget avbrytes?"),
                             c.cancel)
            .withButtons(MsgButtons::YesNo)
            .withDefaultButton(MsgResult::No);
        EXPECT_TRUE(RecoverOpenSales());
        script.verify();
        if (c.cancel == MsgResult::Yes) {
            EXPECT_EQ(customerName(id), "<*** AVBRUTT ***>");
            EXPECT_EQ(w().tbSalesID.text(), "<blank>");
            continue;
        }
        // Kept: the same sale goes on from where it stood.
        EXPECT_EQ(w().tbSalesID.text(), QString::number(id));
        EXPECT_EQ(w().GridReceipt.rows(), rows);
        EXPECT_EQ(w().GridReceipt.rowTexts(0).mid(0, 3), (QStringList{"001", "P95", "Vare"}));
        EXPECT_EQ(w().GridReceipt.scrollRequest().kind, FlexGrid::ScrollRequest::Kind::ShowRow) << "the newest line in sight";
        EXPECT_EQ(w().GridReceipt.scrollRequest().row, rows - 1);
        EXPECT_EQ(w().tbTotalAmount.text(), "95,00");
        script.expectInput("Kontanter (NOK):", QStringLiteral("95")).withDefault("95,00");
        EditCash();
        script.verify();
        EXPECT_EQ(salesType(id), code(SalesTypeCode::Completed));
        EXPECT_EQ(till.scalar("SELECT LineNo FROM SalesLines WHERE SalesID = ? AND TransType = 10", {Value(id)}).toInteger(), 2);
    }
}

// Only this till's unfinished sales are taken up; a receipt a day-end check
// set back after its close (an exchange whose total is below 0: paid, with
// its "TOTAL" line) is no interrupted sale, at this start or any later one.
TEST_F(SaleRecoveryTest, SalesNotOwedCancelledTakenOutOrOfAnotherTillAreLeftAlone)
{
    // Nothing owed and nothing paid: the reset leaves it without a question.
    till.insert("Sales", {{"ID", 2000}, {"SalesType", 0}, {"PointID", " "}});
    till.insert("SalesLines", {{"SalesID", 2000}, {"LineNo", 1}, {"TransType", 1}, {"Amount", 0.0}});
    // Cancelled, and left open by another till on the same folder.
    till.insert("Sales", {{"ID", 2001}, {"SalesType", 0}, {"CustomerName", "<*** AVBRUTT ***>"}, {"PointID", " "}});
    till.insert("Sales", {{"ID", 2002}, {"SalesType", 0}, {"PointID", "2"}});
    till.insert("SalesLines", {{"SalesID", 2002}, {"LineNo", 1}, {"TransType", 1}, {"Amount", 50.0}});
    till.insert("Sales", {{"ID", 2003}, {"SalesType", 0}, {"CustomerName", "Kontant"}, {"PointID", " "}});
    const struct
    {
        int type;
        double amount;
        const char *product;
    } exchange[] = {{2, -300.0, "P95"}, {1, 27.0, "P95"}, {10, 273.0, "Kontant"}, {0, -273.0, "TOTAL"}};
    int lineNo = 0;
    for (const auto &l : exchange)
        till.insert("SalesLines", {{"SalesID", 2003}, {"LineNo", ++lineNo}, {"TransType", l.type}, {"Amount", l.amount},
                                   {"ProductID", l.product}});
    for (int start = 0; start < 2; ++start) {
        restart();
        EXPECT_FALSE(RecoverOpenSales());
        EXPECT_EQ(script.asked().size(), 0u);
        EXPECT_EQ(recorder.calls.filter("PrintReceipt"), QStringList());
    }
    EXPECT_EQ(salesType(2002), 0);
    EXPECT_TRUE(customerName(2002).isEmpty());
    EXPECT_EQ(salesType(2003), 0);
    EXPECT_EQ(customerName(2003), "Kontant");
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM SalesLines WHERE SalesID = 2003").toInteger(), 4);
}

// What a stop left between the card terminal and the booking of its tender,
// at the next start: an approval is booked on its sale while the sale can
// take it and the sale is finished as any other; otherwise it is told, as is
// a payment the terminal never answered. Each record is gone afterwards
// (another till's is left to that till).
TEST_F(SaleRecoveryTest, ACardPaymentLeftUnbookedIsBookedOnItsSaleOrTold)
{
    struct Message
    {
        QString text;
        MsgResult answer = MsgResult::OK;
    };
    struct Case
    {
        const char *name;
        double amount;
        bool approved;
        bool numbered;   // the payment knows its sale's number
        bool saleClosed; // the sale was closed since
        std::vector<Message> said;
        QString cardLine; // empty: no card line
        qint64 salesType;
    };
    const QString open = "Bong nr. 1000 ble ikke avsluttet.";
    const Case cases[] = {
        {"approved, the whole amount", 95, true, true, false,
         {{"Kortbetalingen på 95,00 (03 Visa, 777) ble godkjent på terminalen, men kassen stoppet før den ble "
           "bokført. Den er nå bokført på bong nr. 1000."},
          {"Bong nr. 1000 ble betalt, men salget ble ikke avsluttet."}},
         "Bankkort|03 Visa, 777|-1|-95|22", code(SalesTypeCode::Completed)},
        {"approved, a part", 50, true, true, false,
         {{"Kortbetalingen på 50,00 (03 Visa, 777) ble godkjent"}, {open}, {"Skal salget avbrytes?", MsgResult::No}},
         "Bankkort|03 Visa, 777|-1|-50|22", 0},
        {"approved before the sale had a number", 95, true, false, false,
         {{"Kortbetalingen på 95,00 (03 Visa, 777) ble godkjent på terminalen den 03.02.2024 kl. 14:05, men er ikke "
           "bokført i kassen. Den må annulleres på terminalen."},
          {open},
          {"Skal salget avbrytes?", MsgResult::No}},
         QString(), 0},
        {"approved, the sale closed since", 95, true, true, true,
         {{"Kortbetalingen på 95,00 (03 Visa, 777) ble godkjent på terminalen den 03.02.2024 kl. 14:05, men er ikke"}},
         QString(), code(SalesTypeCode::Completed)},
        {"sent, never answered", 95, false, true, false,
         {{"En kortbetaling på 95,00 ble sendt til terminalen den 03.02.2024 kl. 14:05, men kassen stoppet før terminalen "
           "svarte, og betalingen er ikke bokført. Sjekk på terminalen om den ble godkjent, og annuller den der i "
           "så fall."},
          {open},
          {"Skal salget avbrytes?", MsgResult::No}},
         QString(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        till.db().Execute("DELETE FROM Sales");
        till.db().Execute("DELETE FROM SalesLines");
        till.setOption("NextReceiptNo", 1000);
        restart();
        scan("P95");
        ASSERT_EQ(w().tbSalesID.text(), "1000");
        if (c.saleClosed) {
            till.insert("SalesLines", {{"SalesID", 1000}, {"LineNo", 2}, {"TransType", 0}, {"ProductID", "TOTAL"}});
            till.db().Execute("UPDATE Sales SET SalesType = 1");
        }
        const qint64 payment = recordCardPaymentSent(c.numbered ? std::optional<qint64>(1000) : std::nullopt, c.amount, 95);
        if (c.approved)
            recordCardApproval(payment, TransTypeCode::Card2, "03 Visa", "777");
        // Another till's payment on the same folder is its own.
        const QString own = gs().PointID;
        gs().PointID = "2";
        recordCardPaymentSent(std::nullopt, 10, 10);
        gs().PointID = own;
        restart();
        for (const Message &m : c.said)
            script.expectMessage(m.text, m.answer);
        RecoverOpenSales();
        script.verify();
        const QStringList cards = storedLines().filter("Bankkort");
        EXPECT_EQ(cards, c.cardLine.isEmpty() ? QStringList() : QStringList{c.cardLine});
        EXPECT_EQ(salesType(1000), c.salesType);
        EXPECT_EQ(till.rows("SELECT PointID, Amount FROM CardPayments"), QStringList{"2|10"});
        till.db().Execute("DELETE FROM CardPayments");
    }
}

// A record the till cannot have written (edited by hand, or left by
// something else) is booked on nothing: the operator is told what it holds,
// the sale stays as it stood and the record stays for a person to look at.
TEST_F(SaleRecoveryTest, ACardRecordTheTillCannotHaveWrittenIsToldAndLeft)
{
    using Fields = std::vector<std::pair<QString, Value>>;
    // An approval of 95,00 on Visa for sale 1000, which owes 95,00, as the card tender writes it.
    // The key it is stored on is named as the tenders name it.
    till.setOption("Card2Name", "Visa/Mastercard");
    const auto approval = [](Fields changes) {
        Fields f{{"PointID", NullToSpace(Value(gs().PointID))},   {"SalesID", 1000},   {"Amount", 95.0},      {"Sent", QDateTime(QDate(2024, 2, 3), QTime(14, 5))},
                 {"State", 1},       {"TransType", 22},   {"Card", "03 Visa"},  {"Reference", "777"},
                 {"Due", 95.0}};
        for (const auto &[name, value] : changes)
            for (auto &field : f)
                if (field.first == name)
                    field.second = value;
        return f;
    };
    struct Case
    {
        const char *name;
        std::vector<Fields> records;
        QStringList told; // one refusal each, in the order of the records
        bool booked = false;
        const char *sent = nullptr; // SQL put in as it stands, past the file's checks
    };
    const QString held = "Bong nr.: 1000\nBeløp: 95,00\nBetalingsmiddel: Visa/Mastercard (type 22)\nKort og referanse: 03 Visa, 777\n"
                         "Sendt til terminalen: 03.02.2024 kl. 14:05\nStatus: godkjent på terminalen";
    const QString noTime = "tidspunktet den ble sendt, er ikke en dato.\n\n" +
                           QString(held).replace("03.02.2024 kl. 14:05", "(ukjent tid)");
    const QString above = "beløpet er større enn salget skyldte da betalingen ble sendt (95,00)";
    const Case cases[] = {
        {"as the till writes it", {approval({})}, {}, true},
        {"a record of an older till, without the due", {approval({{"Due", Value::null()}})}, {}, true},
        {"an amount no sale owes", {approval({{"Amount", 1e300}})}, {above + ".\n\nBong nr.: 1000\nBeløp: 1E+300\n"}},
        {"a refund", {approval({{"Amount", -60.0}})}, {"beløpet er ikke over 0.\n\nBong nr.: 1000\nBeløp: -60,00\n"}},
        {"nothing", {approval({{"Amount", 0.0}})}, {"beløpet er ikke over 0."}},
        {"sent for nothing", {approval({{"Amount", 0.0}, {"State", 0}})}, {"beløpet er ikke over 0."}},
        {"a credit line", {approval({{"TransType", 13}})}, {"betalingsmiddelet Kreditt (type 13) passer ikke til et bankkort som 03 Visa.\n\nBong nr.: 1000\nBeløp: 95,00\nBetalingsmiddel: Kreditt (type 13)\n"}},
        {"the type of another card", {approval({{"TransType", 12}})}, {"betalingsmiddelet Bank (type 12) passer ikke til et bankkort som 03 Visa"}},
        {"a state the till never writes", {approval({{"State", 7}})}, {"ukjent tilstand 7"}},
        {"more than the sale owed", {approval({{"Amount", 100.0}})}, {above + ".\n\n" + QString(held).replace("95,00", "100,00")}},
        {"more than an older till's sale owes", {approval({{"Amount", 100.0}, {"Due", Value::null()}})},
         {"beløpet er større enn bong nr. 1000 skylder (95,00)"}},
        {"one approval twice",
         {approval({}), approval({})},
         {"referansen 777 er godkjent 2 ganger på samme salg.\n\n" + held, "referansen 777 er godkjent 2 ganger"}},
        {"a second approval after the sale is paid",
         {approval({}), approval({{"Amount", 60.0}, {"Reference", "778"}})},
         {"beløpet er større enn bong nr. 1000 skylder nå (0,00)"}, true},
        {"sent at no time (Null)", {approval({})}, {noTime}, false, "NULL"},
        {"sent at no time (0)", {approval({})}, {noTime}, false, "0"},
        {"sent at no time (text)", {approval({})}, {noTime}, false, "'i går'"},
        {"sent at no time (30.12.1899)", {approval({})}, {noTime}, false, "'1899-12-30 00:00:00'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openSaleOnAnEmptyTill();
        ASSERT_EQ(w().tbSalesID.text(), "1000");
        const QStringList lines = storedLines();
        for (const Fields &record : c.records)
            till.insert("CardPayments", record);
        if (c.sent) {
            // As a tool that passes over the file's own checks writes it.
            till.db().Execute("PRAGMA ignore_check_constraints = ON", dbFailOnError);
            till.db().Execute(QStringLiteral("UPDATE CardPayments SET Sent = %1").arg(c.sent), dbFailOnError);
            till.db().Execute("PRAGMA ignore_check_constraints = OFF", dbFailOnError);
        }
        const QStringList records = till.rows("SELECT rowid, * FROM CardPayments");
        restart();
        if (c.booked)
            script.expectMessage("Den er nå bokført på bong nr. 1000.", MsgResult::OK);
        // No, the default, keeps each one as it was.
        for (const QString &refusal : c.told)
            script.expectMessage("Det er funnet en kortbetaling som kassen ikke kan ha lagret selv. Den er ikke bokført: " + refusal,
                                 MsgResult::No)
                .withButtons(MsgButtons::YesNo)
                .withDefaultButton(MsgResult::No);
        if (c.booked) {
            script.expectMessage("Bong nr. 1000 ble betalt, men salget ble ikke avsluttet.", MsgResult::OK);
        } else {
            script.expectMessage("Bong nr. 1000 ble ikke avsluttet.", MsgResult::OK);
            script.expectMessage("Skal salget avbrytes?", MsgResult::No);
        }
        RecoverOpenSales();
        script.verify();
        if (c.booked) {
            EXPECT_EQ(storedLines().filter("Bankkort"), QStringList{"Bankkort|03 Visa, 777|-1|-95|22"});
            EXPECT_EQ(salesType(1000), code(SalesTypeCode::Completed));
        } else {
            EXPECT_EQ(storedLines(), lines) << "the sale as it stood";
            EXPECT_EQ(salesType(1000), code(SalesTypeCode::InProgress));
            EXPECT_EQ(w().tbSalesID.text(), "1000") << "open on the screen";
        }
        // What was refused is there as it was; what was booked is gone.
        EXPECT_EQ(till.rows("SELECT rowid, * FROM CardPayments"), records.mid(c.booked ? 1 : 0));
    }
}

// A refused record stays shown at every start until the operator, having
// checked it at the terminal, answers Yes: then it is marked handled, kept in
// the table, and neither shown nor booked at any later start. A copy of an
// approval stays refused though the other copy is handled.
TEST_F(SaleRecoveryTest, ARefusedCardRecordMarkedHandledIsKeptAndNeverShownOrBookedAgain)
{
    using Fields = std::vector<std::pair<QString, Value>>;
    const auto approval = [](double amount) {
        return Fields{{"PointID", NullToSpace(Value(gs().PointID))}, {"SalesID", 1000}, {"Amount", amount},
                      {"Sent", QDateTime(QDate(2024, 2, 3), QTime(14, 5))}, {"State", 1}, {"TransType", 22},
                      {"Card", "03 Visa"}, {"Reference", "777"}, {"Due", 95.0}};
    };
    const QString refused = "Det er funnet en kortbetaling som kassen ikke kan ha lagret selv. Den er ikke bokført: ";
    const QString above = refused + "beløpet er større enn salget skyldte";
    const QString twice = refused + "referansen 777 er godkjent 2 ganger";
    struct Case
    {
        const char *name;
        std::vector<Fields> records;
        bool handledBeforeStart; // the first record marked by an earlier start
        std::vector<std::pair<QString, MsgResult>> firstStart, secondStart; // the refusals shown and the answers
        QStringList handled; // per record after both starts: "1" marked, "0" not
    };
    const Case cases[] = {
        {"Yes: handled", {approval(100)}, false, {{above, MsgResult::Yes}}, {}, {"1"}},
        {"No: shown again", {approval(100)}, false, {{above, MsgResult::No}}, {{above, MsgResult::No}}, {"0"}},
        {"one copy of an approval twice handled", {approval(95), approval(95)}, false,
         {{twice, MsgResult::Yes}, {twice, MsgResult::No}}, {{twice, MsgResult::No}}, {"1", "0"}},
        {"a handled record the sale could take", {approval(95)}, true, {}, {}, {"1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openSaleOnAnEmptyTill();
        for (const Fields &record : c.records)
            till.insert("CardPayments", record);
        if (c.handledBeforeStart)
            markCardPaymentHandled(till.scalar("SELECT MIN(rowid) FROM CardPayments").toInteger());
        const QStringList lines = storedLines();

        for (const auto &start : {c.firstStart, c.secondStart}) {
            restart();
            for (const auto &[text, answer] : start)
                script.expectMessage(text, answer)
                    .withButtons(MsgButtons::YesNo)
                    .withIcon(MsgIcon::Exclamation)
                    .withDefaultButton(MsgResult::No);
            script.expectMessage("Bong nr. 1000 ble ikke avsluttet.", MsgResult::OK);
            script.expectMessage("Skal salget avbrytes?", MsgResult::No);
            RecoverOpenSales();
            script.verify();
            EXPECT_EQ(storedLines(), lines) << "nothing booked";
        }
        EXPECT_EQ(till.rows("SELECT Handled IS NOT NULL FROM CardPayments ORDER BY rowid"), c.handled)
            << "every record kept";
    }
    // What the operator is asked.
    const auto &asked = script.asked();
    const auto question = std::find_if(asked.begin(), asked.end(), [&](const auto &q) { return q.text.startsWith(refused); });
    ASSERT_NE(question, asked.end());
    EXPECT_TRUE(question->text.endsWith("Status: godkjent på terminalen\n\nSjekk betalingen på terminalen. Er den sjekket, og "
                                        "skal den merkes som behandlet? Den blir da aldri bokført og vises ikke mer, men "
                                        "tas vare på i tabellen CardPayments. Nei: den vises igjen ved neste oppstart."))
        << question->text.toStdString();
}

// A card approval marks its sale completed at once; a sale such a payment did
// not pay in full and that was not closed is found as an unfinished one. Its
// card payment is named before the sale can be cancelled, and keeping the
// sale is the default answer of both questions: an Enter too many keeps it.
TEST_F(SaleRecoveryTest, ASaleACardPaidInPartIsFoundThoughMarkedCompleted)
{
    scan("P95");
    till.insert("SalesLines", {{"SalesID", 1000}, {"LineNo", 2}, {"TransType", 22}, {"ProductID", "Bankkort"},
                               {"Description", "03 Visa, 777"}, {"Qty", -1.0}, {"Amount", -50.0}});
    till.db().Execute("UPDATE Sales SET SalesType = 1");
    restart();
    const QString told = "Bong nr. 1000 har en kortbetaling som er godkjent på terminalen:\n50,00 på 03 Visa, referanse 777\n";
    script.expectMessage("Bong nr. 1000 ble ikke avsluttet.", MsgResult::OK);
    script.expectMessage("Skal salget avbrytes?", MsgResult::Yes).withDefaultButton(MsgResult::No);
    script.expectMessage(told, MsgResult::No).withDefaultButton(MsgResult::No);
    EXPECT_TRUE(RecoverOpenSales());
    script.verify();
    EXPECT_EQ(w().tbSalesID.text(), "1000");
    EXPECT_EQ(w().tbTotalAmount.text(), "45,00");
    EXPECT_EQ(customerName(1000), "");

    // Kept, it is still the recovered sale: F4 asks the same way.
    script.expectMessage("Skal salget avbrytes?", MsgResult::Yes).withDefaultButton(MsgResult::No);
    script.expectMessage(told, MsgResult::Yes).withDefaultButton(MsgResult::No);
    routines::SaleReset();
    script.verify();
    EXPECT_EQ(customerName(1000), "<*** AVBRUTT ***>");
    EXPECT_EQ(w().tbSalesID.text(), "<blank>");
    EXPECT_FALSE(gs().SaleRecovered) << "the next sale is a sale of its own";
}

} // namespace
} // namespace br
