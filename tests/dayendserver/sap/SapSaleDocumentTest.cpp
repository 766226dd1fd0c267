#include "sap/SapPaymentEntry.h"
#include "sap/SapRunCheck.h"
#include "sap/SapSaleDocument.h"
#include "sap/SapSaleLines.h"
#include "sap/SapSession.h"

#include "dayendserver/ServerState.h"

#include "ScriptedPrompt.h"
#include "SimulatedCompany.h"

#include "db/Database.h"
#include "recordset/PersistedRecordset.h"
#include "sales/Codes.h"
#include "sales/SalesTables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <utility>
#include <vector>

namespace br {
namespace {

using test::SimulatedCompany;
using Fields = std::vector<std::pair<const char *, Value>>;

const QString ServerTitle = QStringLiteral("Dagsoppgjør for BrastelPOS (Kasse 1)");

std::vector<RecordsetField> recordsetFields(const TableSpec &table)
{
    std::vector<RecordsetField> fields;
    for (const ColumnSpec &c : table.columns)
    {
        RecordsetField f;
        f.name = c.name;
        f.type = c.type;
        f.size = c.type == FieldType::Text ? c.size : 0;
        fields.push_back(f);
    }
    return fields;
}

void setFields(PersistedRecordset &rs, const Fields &fields)
{
    rs.AddNew();
    for (const auto &[name, value] : fields)
        rs.setValue(QLatin1String(name), value);
    rs.Update();
}

// The till's sales and lines of one data set "Kasse1" in the server's program
// folder, the till's Options row, and a simulated company logged on with its
// transaction open. Sales are posted as the run hands them on: the sales
// recordset on the sale's row, the total of its product lines.
class SapSaleDocumentTest : public ::testing::Test
{
protected:
    SapSaleDocumentTest() : prompts(script)
    {
        resetServerState();
        resetSapSession();
        ServerState &s = server();
        s.programFolder = folder.path();
        s.AppTitle = ServerTitle;
        s.DataSetPrefix = QStringLiteral("Kasse1");
        s.db = std::make_shared<Database>();
        s.db->open(folder.filePath(QStringLiteral("BrastelPOS.mdb")), Database::OpenMode::Create);
        s.db->CreateTable({QStringLiteral("Options"),
                           {{QStringLiteral("DefaultCustomerID"), FieldType::Text, 20},
                            {QStringLiteral("SalesAccount"), FieldType::Long},
                            {QStringLiteral("DeptNo"), FieldType::Text, 50}},
                           {}});
        s.db->Execute(QStringLiteral("INSERT INTO Options (DefaultCustomerID, SalesAccount, DeptNo) "
                                     "VALUES ('10000', 3100, 'AVD1')"));
        s.rsOptions = s.db->OpenRecordset(QStringLiteral("Options"), dbOpenTable);
        s.rsDayEndSales = std::make_unique<PersistedRecordset>(recordsetFields(salesTable(true)));
        previousPoster = setTenderEntryPoster([this](int type, double amount, const QString &customer, int sale) {
            tenders << QStringLiteral("%1 %2 '%3' %4").arg(type).arg(amount).arg(customer).arg(sale);
        });
    }
    ~SapSaleDocumentTest() override
    {
        setTenderEntryPoster(previousPoster);
        resetSapSession();
        resetServerState();
    }

    // Logs on; the run opens the transaction for its postings, after what
    // it settles first.
    void logOn(bool transaction = true)
    {
        sap().oCompany = company.connected();
        if (transaction)
            sap().oCompany->StartTransaction();
    }

    void addSale(int id, int type, const Fields &extra = {})
    {
        Fields fields{{"ID", id}, {"SalesType", type}, {"SalesDate", 20241203}, {"CustomerID", "10001"}};
        fields.insert(fields.end(), extra.begin(), extra.end());
        setFields(*server().rsDayEndSales, fields);
    }
    void addLine(int sale, TransTypeCode type, const char *product, double qty, double amount, const Fields &extra = {})
    {
        Fields fields{{"SalesID", sale},       {"TransType", code(type)}, {"ProductID", product},
                      {"Description", product}, {"Qty", qty},              {"Amount", amount},
                      {"Discount", 0.0},        {"SalesAccount", 3000}};
        fields.insert(fields.end(), extra.begin(), extra.end());
        setFields(lines, fields);
    }
    // The lines file, written once the data set is complete.
    void saveLines() { lines.Save(folder.filePath(QStringLiteral("Kasse1DayEndSalesLines.XML")), PersistFormat::XML); }

    // Hands the sale on as the run does.
    void post(int id)
    {
        PersistedRecordset &sales = *server().rsDayEndSales;
        sales.MoveFirst();
        while (sales.value(QStringLiteral("ID")).toInteger() != id)
            sales.MoveNext();
        double total = 0;
        lines.setFilter(QStringLiteral("TransType >= 1 and TransType <= 2 and SalesID = %1").arg(id));
        for (; !lines.Eof(); lines.MoveNext())
            total += lines.value(QStringLiteral("Amount")).toDouble();
        lines.setFilter(QString());
        PostSaleToSAP(id, int(sales.value(QStringLiteral("SalesType")).toInteger()), total);
    }

    void setOption(const char *column, const Value &value)
    {
        Recordset &o = *server().rsOptions;
        o.Edit();
        o.setValue(QLatin1String(column), value);
        o.Update();
    }

    // Ends the company transaction as the run would: committed unless a sale failed.
    void endRun()
    {
        erp::Company &co = *sap().oCompany;
        if (co.InTransaction())
            co.EndTransaction(server().DayEndFailed ? erp::BoWfTransOpt::wf_RollBack : erp::BoWfTransOpt::wf_Commit);
        // What the postings told inside the transaction, in order.
        showHeldMessages();
    }

    // What the company holds after the run, rows joined by "|".
    QStringList rows(const QString &sql) const
    {
        Database db;
        db.open(company.path(), Database::OpenMode::ReadOnly);
        QStringList out;
        auto rs = db.OpenRecordset(sql, dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            QStringList row;
            for (int i = 0; i < rs->fieldCount(); ++i)
                row << (rs->value(i).isNull() ? QStringLiteral("<null>") : rs->value(i).toText());
            out << row.join(QLatin1Char('|'));
        }
        return out;
    }
    void inCompany(const std::function<void(Database &)> &change) const
    {
        Database db;
        db.open(company.path());
        change(db);
    }

    QTemporaryDir folder;
    SimulatedCompany company;
    ScriptedPrompt script;
    ScopedPrompt prompts;
    PersistedRecordset lines{recordsetFields(salesLinesTable(true))};
    QStringList tenders;
    TenderEntryPoster previousPoster;
};

const char *const Header = "SELECT CardCode, NumAtCard, Ref1, Ref2, JrnlMemo, DocNum, Printed FROM %1 ORDER BY DocNum";
const char *const Lines = "SELECT ItemCode, Dscription, AcctCode, Project, OcrCode, Quantity, PriceAfVAT, DiscPrcnt "
                          "FROM %1 ORDER BY DocEntry, LineNum";

TEST_F(SapSaleDocumentTest, ACompletedSaleBecomesAPrintedInvoiceOrCreditNoteByItsTotal)
{
    addSale(123, code(SalesTypeCode::Completed));
    addLine(123, TransTypeCode::Product, "A1", 2, 250);
    addLine(123, TransTypeCode::ReturnToStock, "B7", -1, -40, {{"SalesAccount", 0}});
    addLine(123, TransTypeCode::Text, "TOTAL", 0, 210);
    addSale(124, code(SalesTypeCode::Completed), {{"CustomerID", Value::null()}, {"OurRef", "  retur  "}});
    addLine(124, TransTypeCode::Product, "A1", -2, -250);
    saveLines();
    logOn();
    post(123);
    post(124);
    ASSERT_FALSE(server().DayEndFailed);
    endRun();

    // The printed flag stands on each document's own number (1000), not on
    // the key the company gave back (1).
    EXPECT_EQ(rows(QLatin1String(Header).arg("OINV")),
              QStringList{"10001|123|123|123|Salg 123 fra BrastelPOS.|1000|Y"});
    EXPECT_EQ(rows(QLatin1String(Lines).arg("INV1")),
              (QStringList{"A1|A1|3000|        |AVD1|2|125|0", "B7|B7|3100|        |AVD1|-1|40|0"}));
    EXPECT_EQ(rows(QStringLiteral("SELECT CardCode, Comments, DocNum, Printed FROM ORIN")),
              QStringList{"10000|retur|1000|Y"});
    EXPECT_EQ(rows(QLatin1String(Lines).arg("RIN1")), QStringList{"A1|A1|3000|        |AVD1|2|125|0"});
    EXPECT_TRUE(script.asked().empty());
}

TEST_F(SapSaleDocumentTest, ACreditSaleBecomesAnOrderADeliveryNoteOrAReturn)
{
    const Fields ref{{"YourRef", "PO-77"}};
    addSale(300, code(SalesTypeCode::Credit), ref);
    addLine(300, TransTypeCode::Product, "A1", 2, 400);
    addLine(300, TransTypeCode::Product, "B7", 1, 100, {{"Discount", 10.0}});
    addSale(301, code(SalesTypeCode::Credit));
    addLine(301, TransTypeCode::Product, "A1", -2, -400);
    saveLines();
    logOn();
    server().SAPOrders = QStringLiteral("1");
    post(300);
    post(301);
    server().SAPOrders = QString();
    post(300);
    ASSERT_FALSE(server().DayEndFailed);
    endRun();

    const QStringList creditSaleLines{"A1|A1|<null>|        |AVD1|2|200|0", "B7|B7|<null>|        |AVD1|1|100|10"};
    EXPECT_EQ(rows(QLatin1String(Header).arg("ORDR")), QStringList{"10001|PO-77|300|300|Salg 300 fra BrastelPOS.|1000|N"});
    EXPECT_EQ(rows(QLatin1String(Lines).arg("RDR1")), creditSaleLines);
    EXPECT_EQ(rows(QLatin1String(Header).arg("ODLN")), QStringList{"10001|PO-77|300|300|Salg 300 fra BrastelPOS.|1000|N"});
    EXPECT_EQ(rows(QLatin1String(Lines).arg("DLN1")), creditSaleLines);
    EXPECT_EQ(rows(QLatin1String(Header).arg("ORDN")), QStringList{"10001||301|301|Salg 301 fra BrastelPOS.|1000|N"});
    EXPECT_EQ(rows(QLatin1String(Lines).arg("RDN1")), QStringList{"A1|A1|<null>|        |AVD1|2|200|0"});
}

// The company works out each line's total from the figures as sent: it must
// come to the till's line amount to the øre, the discount shown, on every
// kind of document.
TEST_F(SapSaleDocumentTest, EachLineComesToTheTillsAmountWithItsDiscount)
{
    const Fields tenPercent{{"Discount", 10.0}};
    const Fields sevenPercent{{"Discount", 7.0}};
    // 69,00 less 10 % is 62,10; two less 7 % come to 49,35 (24,675 each);
    // 3 for 100 is 33,33 each.
    const auto day = [&](int sale, int type, double sign) {
        addSale(sale, type);
        addLine(sale, sign > 0 ? TransTypeCode::Product : TransTypeCode::ReturnToStock, "A1", sign * 1, sign * 62.10,
                tenPercent);
        addLine(sale, sign > 0 ? TransTypeCode::Product : TransTypeCode::ReturnToStock, "B7", sign * 2, sign * 49.35,
                sevenPercent);
        addLine(sale, sign > 0 ? TransTypeCode::Product : TransTypeCode::ReturnToStock, "A1", sign * 3, sign * 100);
    };
    day(1, code(SalesTypeCode::Completed), 1);
    day(2, code(SalesTypeCode::Completed), -1);
    day(3, code(SalesTypeCode::Credit), 1);
    day(4, code(SalesTypeCode::Credit), -1);
    saveLines();
    logOn();
    for (const int sale : {1, 2, 3, 4})
        post(sale);
    ASSERT_FALSE(server().DayEndFailed);
    endRun();

    const QStringList expected{"A1|1|10|62,1", "B7|2|7|49,35", "A1|3|0|100"};
    for (const char *table : {"INV1", "RIN1", "DLN1", "RDN1"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(rows(QStringLiteral("SELECT ItemCode, Quantity, DiscPrcnt, GTotal FROM %1 ORDER BY LineNum")
                           .arg(QLatin1String(table))),
                  expected);
    }
    for (const char *header : {"OINV", "ORIN", "ODLN", "ORDN"})
        EXPECT_EQ(rows(QStringLiteral("SELECT DocTotal FROM %1").arg(QLatin1String(header))), QStringList{"211,45"})
            << header;
}

TEST_F(SapSaleDocumentTest, HeaderRules)
{
    struct Case
    {
        const char *what;
        int type;
        Fields sale;
        Value defaultCustomer;
        QString cardCode;
        QString numAtCard;
        int salesPerson;
    };
    const int completed = code(SalesTypeCode::Completed);
    const int credit = code(SalesTypeCode::Credit);
    const std::vector<Case> cases{
        {"blank customer, completed", completed, {{"CustomerID", "   "}}, Value(" 500"), "500", "1", -1},
        {"blank customer, credit", credit, {{"CustomerID", ""}}, Value(" 500"), " 500", "", -1},
        {"no default customer, completed", completed, {{"CustomerID", Value::null()}}, Value::null(), " ", "3", -1},
        {"no default customer, credit", credit, {{"CustomerID", Value::null()}}, Value::null(), "", "", -1},
        {"leading blank kept", completed, {{"CustomerID", " 10001"}}, Value("10000"), " 10001", "5", -1},
        {"leading blank kept, credit", credit, {{"CustomerID", " 10001"}}, Value("10000"), " 10001", "", -1},
        {"sales person 0", completed, {{"SelBuy", 0}}, Value("10000"), "10001", "7", -1},
        {"sales person 7", credit, {{"SelBuy", 7}}, Value("10000"), "10001", "", 7},
        {"your reference cut to 16", credit, {{"YourRef", " ABCDEFGHIJKLMNOPQR "}}, Value("10000"), "10001",
         "ABCDEFGHIJKLMNOP", -1},
        {"your reference of a completed sale", completed, {{"YourRef", "ABC"}, {"SelBuy", 7}}, Value("10000"), "10001",
         "10", 7},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        addSale(int(i) + 1, cases[i].type, cases[i].sale);
        addLine(int(i) + 1, TransTypeCode::Product, "A1", 1, 100);
    }
    saveLines();
    // Partners for every code the rules send, so that each document is added.
    inCompany([](Database &db) {
        for (const char *card : {"500", " 500", " ", "", " 10001"})
            erp::addPartner(db, QLatin1String(card), QStringLiteral("Kunde"), QStringLiteral("1500"));
    });
    logOn();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        setOption("DefaultCustomerID", c.defaultCustomer);
        post(int(i) + 1);
        const erp::Documents &doc = *sap().oDocument;
        ASSERT_GT(doc.DocNum(), 0);
        EXPECT_EQ(doc.CardCode, c.cardCode);
        EXPECT_EQ(doc.NumAtCard, c.numAtCard);
        EXPECT_EQ(doc.SalesPersonCode, c.salesPerson);
        EXPECT_EQ(doc.DocDate, QDate(2024, 12, 3));
        EXPECT_EQ(doc.DocDueDate, QDate(2024, 12, 3));
    }
    EXPECT_FALSE(server().DayEndFailed);
}

TEST_F(SapSaleDocumentTest, LineRules)
{
    struct Case
    {
        const char *what;
        int type;
        Fields sale;
        std::vector<std::tuple<const char *, double, double, Fields>> lines; // product, Qty, Amount
        QStringList expected; // of the first line: account|project|quantity|price
    };
    const int completed = code(SalesTypeCode::Completed);
    const int credit = code(SalesTypeCode::Credit);
    const std::vector<Case> cases{
        {"account 0 takes the setting's", completed, {}, {{"A1", 1, 10, {{"SalesAccount", 0}}}}, {"3100|        |1|10"}},
        {"account kept", completed, {}, {{"A1", 1, 10, {}}}, {"3000|        |1|10"}},
        {"no account on a credit sale", credit, {}, {{"A1", 1, 10, {}}}, {"<null>|        |1|10"}},
        {"project", credit, {{"Project", "P1"}}, {{"A1", 1, 10, {}}}, {"<null>|P1      |1|10"}},
        {"100 over 3", completed, {}, {{"A1", 3, 100, {}}}, {"3000|        |3|33.33"}},
        {"quantity 0 sets no price", completed, {}, {{"A1", 0, 5, {}}, {"B7", 1, 5, {}}},
         {"3000|        |0|0", "3000|        |1|5"}},
        {"negative unit price on an invoice", completed, {},
         {{"A1", 2, 200, {}}, {"B7", 1, -50, {}}},
         {"3000|        |2|100", "3000|        |-1|50"}},
        // A negative price goes out positive and the line keeps the till's
        // sign on every document: a deposit slip paid out on a return adds
        // to the credit note, one on a credit sale takes off what is owed.
        {"negative unit price on a credit note", completed, {}, {{"B7", 1, -50, {}}}, {"3000|        |1|50"}},
        {"negative unit price on an order", credit, {},
         {{"A1", 2, 200, {}}, {"B7", 1, -50, {}}},
         {"<null>|        |2|100", "<null>|        |-1|50"}},
        {"deposit slip on a return paid back", completed, {},
         {{"A1", -1, -300, {}}, {"B7", 1, -20, {}}},
         {"3000|        |1|300", "3000|        |1|20"}},
        {"deposit slip on a credit sale's return", credit, {},
         {{"A1", -1, -300, {}}, {"B7", 1, -20, {}}},
         {"<null>|        |1|300", "<null>|        |1|20"}},
        // A weight goes as the till sold it, to the gram, the price after it.
        {"weights to the gram", completed, {},
         {{"A1", 0.235, 70.27, {}}, {"B7", 0.005, 1.5, {}}, {"A1", 1.0, 299, {}}},
         {"3000|        |0.235|299.02", "3000|        |0.005|300", "3000|        |1|299"}},
        {"a weight returned", completed, {}, {{"A1", -0.125, -37.38, {}}}, {"3000|        |0.125|299.04"}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        addSale(int(i) + 1, cases[i].type, cases[i].sale);
        for (const auto &[product, qty, amount, extra] : cases[i].lines)
            addLine(int(i) + 1, TransTypeCode::Product, product, qty, amount, extra);
    }
    saveLines();
    logOn();
    server().SAPOrders = QStringLiteral("1");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        post(int(i) + 1);
        erp::Documents &doc = *sap().oDocument;
        ASSERT_GT(doc.DocNum(), 0);
        QStringList got;
        for (const erp::DocumentLine &line : doc.Lines().lines()) {
            got << QStringLiteral("%1|%2|%3|%4")
                       .arg(line.AccountCode.value_or(QStringLiteral("<null>")), line.ProjectCode)
                       .arg(line.Quantity)
                       .arg(line.PriceAfterVAT);
        }
        EXPECT_EQ(got, c.expected);
        // The document comes to what the till took, with the customer's sign.
        double till = 0;
        bool priced = true;
        for (const auto &[product, qty, amount, extra] : c.lines) {
            till += amount;
            priced = priced && qty != 0;
        }
        const bool creditKind = doc.kind() == erp::BoObjectTypes::oCreditNotes || doc.kind() == erp::BoObjectTypes::oReturns;
        double document = 0;
        for (const erp::DocumentLine &line : doc.Lines().lines())
            document += line.Quantity * line.PriceAfterVAT * (100 - line.DiscountPercent) / 100;
        if (priced) {
            EXPECT_NEAR(document, creditKind ? -till : till, 0.03);
        }
    }
    // A negative price is converted as it should be: nothing to fail, no
    // box to wait for, inside the transaction or after it.
    EXPECT_FALSE(server().DayEndFailed);
    EXPECT_TRUE(script.asked().empty());
    endRun();
    script.verify();
}

TEST_F(SapSaleDocumentTest, RoundingLines)
{
    const int completed = code(SalesTypeCode::Completed);
    addSale(1, completed);
    addLine(1, TransTypeCode::Product, "A1", 1, 99);
    addLine(1, TransTypeCode::Product, "Avrunding", 1, 0.4); // left out by its exact name
    addLine(1, TransTypeCode::Product, "AVRUNDING", 1, 0.6);
    addLine(1, TransTypeCode::Product, "B7", 1, 40);
    addSale(2, code(SalesTypeCode::Credit));
    addLine(2, TransTypeCode::Product, "Avrunding", 1, 0.4);
    addLine(2, TransTypeCode::Text, "Avrunding", 1, 0.6); // a credit sale's goes on its document
    addSale(3, completed); // posted where the company has no rounding item
    addLine(3, TransTypeCode::Product, "A1", 1, 99);
    addLine(3, TransTypeCode::Product, "avrunding", 1, 0.6);
    addLine(3, TransTypeCode::Product, "B7", 1, 40);
    saveLines();
    logOn();

    const auto itemsOf = [] {
        QStringList items;
        for (const erp::DocumentLine &line : sap().oDocument->Lines().lines())
            items << line.ItemCode + QLatin1Char('|') + line.ItemDescription + QLatin1Char('|')
                         + QString::number(line.PriceAfterVAT);
        return items;
    };
    post(1);
    EXPECT_EQ(itemsOf(), (QStringList{"A1|A1|99", "Avrunding|Avrunding fra BrastelPOS|0.6", "B7|B7|40"}));
    post(2);
    EXPECT_EQ(itemsOf(), (QStringList{"Avrunding|Avrunding|0.4", "Avrunding|Avrunding fra BrastelPOS|0.6"}));

    endRun();
    sap().oCompany->Disconnect();
    inCompany([](Database &db) {
        db.Execute(QStringLiteral("DELETE FROM ITM1 WHERE ItemCode = 'Avrunding'"));
        db.Execute(QStringLiteral("DELETE FROM OITM WHERE ItemCode = 'Avrunding'"));
    });
    logOn();
    tenders.clear();
    post(3);
    EXPECT_EQ(itemsOf(), (QStringList{"A1|A1|99", "B7|B7|40"}));
    // What the document leaves out goes to the rounding account, so the
    // customer is square once the tenders are posted.
    EXPECT_EQ(tenders, (QStringList{"0 -0.6 '10001' 3"}));
    EXPECT_FALSE(server().DayEndFailed);
    EXPECT_TRUE(script.asked().empty());
}

TEST_F(SapSaleDocumentTest, ARefusedDocumentIsSavedAndTheDataSetRollsBack)
{
    struct Case
    {
        int type;
        const char *message;
        const char *file;
    };
    const Case cases[] = {{code(SalesTypeCode::Completed), "Fikk ikke lagt til bong  77", "SAP_ERR_1_77.xml"},
                          {code(SalesTypeCode::Credit), "Fikk ikke lagt til dokument  77", "SAP_ERR_2_77.xml"}};
    // A good sale of each type, then sale 77, posted as each type in turn:
    // its unknown product is refused.
    for (const Case &c : cases) {
        addSale(76 + 100 * c.type, c.type);
        addLine(76 + 100 * c.type, TransTypeCode::Product, "A1", 1, 100);
    }
    addSale(77, code(SalesTypeCode::Completed));
    addLine(77, TransTypeCode::Product, "X9", 1, 100);
    addLine(77, TransTypeCode::Cash, "", 0, -100);
    saveLines();

    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        server().DayEndFailed = false;
        logOn();
        post(76 + 100 * c.type);
        script.expectMessage(QString::fromUtf8(c.message), MsgResult::OK).withIcon(MsgIcon::Exclamation).withTitle(ServerTitle);
        script.expectMessage("Found error:-5002,Invalid item code 'X9' on line 0", MsgResult::OK)
            .withIcon(MsgIcon::Exclamation)
            .withTitle(ServerTitle);
        server().rsDayEndSales->MoveFirst();
        while (server().rsDayEndSales->value(QStringLiteral("ID")).toInteger() != 77)
            server().rsDayEndSales->MoveNext();
        PostSaleToSAP(77, c.type, 100);
        script.verify();
        EXPECT_TRUE(server().DayEndFailed);
        EXPECT_TRUE(sap().oCompany->InTransaction()); // a new one for the rest of the data set
        EXPECT_TRUE(QFile::exists(folder.filePath(QString::fromLatin1(c.file))));
        EXPECT_TRUE(tenders.isEmpty()); // no document, no payment entry
        endRun();
        sap().oCompany->Disconnect();
    }
    for (const char *table : {"OINV", "ODLN", "ORDR"})
        EXPECT_EQ(company.count(QLatin1String(table)), 0) << table;
}

TEST_F(SapSaleDocumentTest, ALastErrorAfterAnAddedDocumentFailsTheDataSet)
{
    addSale(300, code(SalesTypeCode::Credit));
    addLine(300, TransTypeCode::Product, "A1", 1, 100);
    saveLines();
    logOn();
    sap().oCompany->reportOnNextCall(-5012, QStringLiteral("Simulated"));
    script.expectMessage("Found error:-5012,Simulated", MsgResult::OK).withIcon(MsgIcon::Exclamation).withTitle(ServerTitle);
    post(300);
    EXPECT_TRUE(server().DayEndFailed);
    EXPECT_GT(sap().oDocument->DocNum(), 0);
    endRun();
    EXPECT_EQ(company.count(QStringLiteral("ODLN")), 0);
}

TEST_F(SapSaleDocumentTest, MissingNumbersRefuseTheSaleBeforeAnythingIsSent)
{
    const int completed = code(SalesTypeCode::Completed);
    addSale(80, completed, {{"SalesDate", Value::null()}});
    addLine(80, TransTypeCode::Product, "A1", 1, 100);
    addSale(81, code(SalesTypeCode::Credit));
    addLine(81, TransTypeCode::Product, "A1", 1, 100);
    addLine(81, TransTypeCode::Product, "B7", 0, 40, {{"Qty", Value::null()}});
    addSale(82, completed);
    addLine(82, TransTypeCode::Product, "A1", 1, 100, {{"Amount", Value::null()}});
    addSale(83, completed, {{"SalesDate", 20241341}});
    addLine(83, TransTypeCode::Product, "A1", 1, 100);
    addSale(84, completed); // a missing discount counts as 0
    addLine(84, TransTypeCode::Product, "A1", 1, 100, {{"Discount", Value::null()}});
    saveLines();
    logOn();
    for (const auto &[sale, message] : {std::pair{80, "Bong nr. 80 kan ikke overføres: SalesDate mangler."},
                                        std::pair{81, "Bong nr. 81 kan ikke overføres: Qty mangler på linjen med produkt B7."},
                                        std::pair{82, "Bong nr. 82 kan ikke overføres: Amount mangler på linjen med produkt A1."},
                                        std::pair{83, "Bong nr. 83 kan ikke overføres: SalesDate 20241341 er ingen dato."}}) {
        SCOPED_TRACE(sale);
        server().DayEndFailed = false;
        script.expectMessage(QString::fromUtf8(message), MsgResult::OK).withIcon(MsgIcon::Exclamation).withTitle(ServerTitle);
        post(sale);
        EXPECT_TRUE(server().DayEndFailed);
        EXPECT_EQ(sap().oDocument->DocNum(), 0);
    }
    server().DayEndFailed = false;
    post(84);
    EXPECT_FALSE(server().DayEndFailed);
    EXPECT_TRUE(script.asked().empty()) << "nothing told inside the transaction";
    endRun();
    script.verify();
    EXPECT_EQ(rows(QStringLiteral("SELECT Ref1, DiscPrcnt FROM OINV, INV1 WHERE OINV.DocEntry = INV1.DocEntry")),
              QStringList{"84|0"});
}

TEST_F(SapSaleDocumentTest, SalesWithoutADocument)
{
    // Tender lines only; a sale number of 0; a sale type that posts nothing.
    addSale(1, code(SalesTypeCode::Completed));
    addLine(1, TransTypeCode::Cash, "", 0, -100);
    addLine(1, TransTypeCode::Text, "Avrunding", 0, 0.4);
    addSale(0, code(SalesTypeCode::Completed));
    addLine(0, TransTypeCode::Product, "A1", 1, 100);
    addSale(2, code(SalesTypeCode::Quote));
    addLine(2, TransTypeCode::Product, "A1", 1, 100);
    saveLines();
    logOn();
    post(1);
    post(0);
    post(2);
    EXPECT_FALSE(server().DayEndFailed);
    EXPECT_TRUE(script.asked().empty());
    EXPECT_TRUE(tenders.isEmpty());
    endRun();
    EXPECT_EQ(company.count(QStringLiteral("OINV")) + company.count(QStringLiteral("ORIN")), 0);
}

// Each tender line of a completed sale, and its rounding line (type 0, on
// the rounding account), posts an entry of its own; other text lines, the
// unnamed card 28 and a credit sale's tenders post none.
TEST_F(SapSaleDocumentTest, EachTenderLineOfACompletedSalePostsItsOwnPaymentEntry)
{
    const int completed = code(SalesTypeCode::Completed);
    addSale(90, completed); // 479,60 rounded to 480 paid with 500 in cash, 20 back
    addLine(90, TransTypeCode::Product, "A1", 4, 479.6);
    addLine(90, TransTypeCode::Text, "Avrunding", 0, 0.4);
    addLine(90, TransTypeCode::Text, "TOTAL", 0, 480);
    addLine(90, TransTypeCode::Cash, "", 0, -500);
    addLine(90, TransTypeCode::Change, "", 0, 20);
    addSale(91, completed, {{"CustomerID", ""}}); // half cash, half the first named card; 28 without an entry
    addLine(91, TransTypeCode::Product, "A1", 4, 480);
    addLine(91, TransTypeCode::Cash, "", 0, -240);
    addLine(91, TransTypeCode::Card1, "", 0, -240);
    addLine(91, TransTypeCode::BankCard, "", 0, 0);
    addLine(91, TransTypeCode(28), "", 0, -10);
    addLine(91, TransTypeCode::IOU, "", 0, -10);
    addLine(91, TransTypeCode::Card7, "", 0, 20);
    addSale(92, completed); // a refund in cash on a credit note
    addLine(92, TransTypeCode::ReturnToStock, "B7", -1, -40);
    addLine(92, TransTypeCode::Cash, "", 0, 40);
    addSale(93, code(SalesTypeCode::Credit)); // a deposit on a credit sale goes to the customer
    addLine(93, TransTypeCode::Product, "A1", 1, 100);
    addLine(93, TransTypeCode::Cash, "", 0, -20);
    addLine(93, TransTypeCode::Credit, "", 0, -80);
    saveLines();
    logOn();
    for (const int sale : {90, 91, 92, 93})
        post(sale);
    EXPECT_EQ(tenders, (QStringList{"0 -0.4 '10001' 90", "10 500 '10001' 90", "10 -20 '10001' 90", "10 240 '10000' 91",
                                    "21 240 '10000' 91", "16 10 '10000' 91", "27 -20 '10000' 91", "10 -40 '10001' 92",
                                    "10 20 '10001' 93"}));
}

// The tenders' entries as the company keeps them, through the real payment
// entry: the cash account takes 500 and gives 20 back; an entry the company
// refuses rolls the data set back.
TEST_F(SapSaleDocumentTest, TenderEntriesReachTheCompanyAndARefusedOneRollsTheDataSetBack)
{
    setTenderEntryPoster({});
    for (const char *account : {"CashAccount", "Card1Account"})
        server().db->AppendField(QStringLiteral("Options"), {QString::fromLatin1(account), FieldType::Text, 50});
    server().rsOptions = server().db->OpenRecordset(QStringLiteral("Options"), dbOpenTable);
    setOption("CashAccount", "1900");
    setOption("Card1Account", "9999"); // not in the company's chart
    const int completed = code(SalesTypeCode::Completed);
    addSale(90, completed);
    addLine(90, TransTypeCode::Product, "A1", 4, 480);
    addLine(90, TransTypeCode::Cash, "", 0, -500);
    addLine(90, TransTypeCode::Change, "", 0, 20);
    addSale(91, completed);
    addLine(91, TransTypeCode::Product, "A1", 1, 120);
    addLine(91, TransTypeCode::Card1, "", 0, -120);
    saveLines();

    logOn();
    post(90);
    EXPECT_FALSE(server().DayEndFailed);
    endRun();
    EXPECT_EQ(rows(QStringLiteral("SELECT Account, ShortName, Debit, Credit FROM JDT1 ORDER BY TransId, Line_ID")),
              (QStringList{"1500|10001|0|500", "1900||500|0", "1500|10001|20|0", "1900||0|20"}));

    sap().oCompany->StartTransaction();
    script.expectMessage("Klarte ikke opprette betaling", MsgResult::OK);
    script.expectMessage("Feil:", MsgResult::OK).withIcon(MsgIcon::Exclamation);
    post(91);
    script.verify();
    EXPECT_TRUE(server().DayEndFailed);
    endRun();
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM OINV")), QStringList{"1"}); // sale 91's invoice went back
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM OJDT")), QStringList{"2"});
}

// A completed sale's product lines without a sales account stay out of its
// invoice while its tenders reach the customer; a sale with no other
// product line gets no document, its tenders still do.
TEST_F(SapSaleDocumentTest, LinesWithoutASalesAccountStayOutOfTheDocumentButTheTendersPost)
{
    setTenderEntryPoster({});
    server().db->AppendField(QStringLiteral("Options"), {QStringLiteral("CashAccount"), FieldType::Text, 50});
    server().rsOptions = server().db->OpenRecordset(QStringLiteral("Options"), dbOpenTable);
    setOption("CashAccount", "1900");
    const int completed = code(SalesTypeCode::Completed);
    addSale(10, completed);
    addLine(10, TransTypeCode::Product, "A1", 1, 250);
    addLine(10, TransTypeCode::Product, "B7", 1, 409, {{"SalesAccount", -1}});
    addLine(10, TransTypeCode::Cash, "", 0, -659);
    addSale(11, completed);
    addLine(11, TransTypeCode::Product, "A1", 1, 100, {{"SalesAccount", Value::null()}});
    addLine(11, TransTypeCode::Cash, "", 0, -100);
    saveLines();
    logOn();
    post(10);
    post(11);
    ASSERT_FALSE(server().DayEndFailed);
    endRun();

    EXPECT_EQ(rows(QStringLiteral("SELECT ItemCode, AcctCode, GTotal FROM INV1")), QStringList{"A1|3000|250"});
    EXPECT_EQ(company.count(QStringLiteral("OINV")), 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT Account, ShortName, Debit, Credit FROM JDT1 ORDER BY TransId, Line_ID")),
              (QStringList{"1500|10001|0|659", "1900||659|0", "1500|10001|0|100", "1900||100|0"}));
    EXPECT_TRUE(script.asked().empty());
}

// A credit sale's rounding goes on its delivery note as the item
// "Avrunding", so that the note holds what the till's credit line says the
// customer owes; a company without the item takes it as an entry between
// the customer and the rounding account instead, never both.
TEST_F(SapSaleDocumentTest, ACreditSalesRoundingReachesTheCustomerOnce)
{
    setTenderEntryPoster({});
    server().db->AppendField(QStringLiteral("Options"), {QStringLiteral("Long1"), FieldType::Text, 50});
    server().rsOptions = server().db->OpenRecordset(QStringLiteral("Options"), dbOpenTable);
    setOption("Long1", "7790");
    const auto sale = [&](int id, double products, double rounding) {
        addSale(id, code(SalesTypeCode::Credit));
        addLine(id, TransTypeCode::Product, "A1", 1, products);
        addLine(id, TransTypeCode::Text, "Avrunding", 1, rounding);
        addLine(id, TransTypeCode::Credit, "Kreditt", -1, -(products + rounding));
        addLine(id, TransTypeCode::Text, "TOTAL", 1, products + rounding);
    };
    sale(1001, 386.99, 0.01);
    sale(1002, 120.40, -0.40);
    saveLines();
    logOn();
    post(1001);
    post(1002);
    ASSERT_FALSE(server().DayEndFailed);
    endRun();
    EXPECT_EQ(rows(QStringLiteral("SELECT Ref1, DocTotal FROM ODLN ORDER BY DocEntry")),
              (QStringList{"1001|387", "1002|120"}));
    EXPECT_EQ(rows(QStringLiteral("SELECT ItemCode, Quantity, PriceAfVAT, GTotal FROM DLN1 ORDER BY DocEntry, LineNum")),
              (QStringList{"A1|1|386,99|386,99", "Avrunding|1|0,01|0,01", "A1|1|120,4|120,4",
                           "Avrunding|-1|0,4|-0,4"}));
    EXPECT_EQ(company.count(QStringLiteral("OJDT")), 0);

    sap().oCompany->Disconnect();
    inCompany([](Database &db) {
        db.Execute(QStringLiteral("DELETE FROM ITM1 WHERE ItemCode = 'Avrunding'"));
        db.Execute(QStringLiteral("DELETE FROM OITM WHERE ItemCode = 'Avrunding'"));
    });
    logOn();
    post(1001);
    ASSERT_FALSE(server().DayEndFailed);
    endRun();
    EXPECT_EQ(rows(QStringLiteral("SELECT Ref1, DocTotal FROM ODLN ORDER BY DocEntry")),
              (QStringList{"1001|387", "1002|120", "1001|386,99"}));
    EXPECT_EQ(rows(QStringLiteral("SELECT Account, ShortName, Debit, Credit FROM JDT1 ORDER BY TransId, Line_ID")),
              (QStringList{"1500|10001|0,01|0", "7790||0|0,01"}));
}

// Before anything is posted the run settles the rounding account, asking
// once when the settings lack it, and finds every account, item and
// customer its postings name in the company, or names what is missing.
TEST_F(SapSaleDocumentTest, TheRunFindsWhatItPostsOnBeforeItPostsAnything)
{
    for (const char *account : {"Long1", "CashAccount", "BankAccount", "Card1Account"})
        server().db->AppendField(QStringLiteral("Options"), {QString::fromLatin1(account), FieldType::Text, 50});
    server().rsOptions = server().db->OpenRecordset(QStringLiteral("Options"), dbOpenTable);
    setOption("CashAccount", "1900");
    setOption("BankAccount", "1921"); // not in the company's chart
    setOption("Card1Account", "1941"); // nor this
    const int completed = code(SalesTypeCode::Completed);
    addSale(1, completed);
    addLine(1, TransTypeCode::Product, "A1", 1, 99.6);
    addLine(1, TransTypeCode::Text, "Avrunding", 0, 0.4);
    addLine(1, TransTypeCode::Cash, "", 0, -100);
    addSale(2, completed, {{"CustomerID", "20005"}});
    addLine(2, TransTypeCode::Product, "X9", 1, 50, {{"SalesAccount", 4000}});
    // Posted on the company's rounding item, or left out of the document
    // and taken to the rounding account: never a reason to refuse.
    addLine(2, TransTypeCode::Product, "AVRUNDING", 1, 0.6);
    addLine(2, TransTypeCode::Card1, "", 0, -50.6);
    // Money alone (a bank card's cash-back): its tenders' accounts, no customer.
    addSale(3, completed, {{"CustomerID", "20006"}});
    addLine(3, TransTypeCode::BankCard, "", 0, -200);
    addLine(3, TransTypeCode::Change, "", 0, 200);
    saveLines();
    logOn(false);
    const DataSetLines &all = DataSetLines::read(folder.filePath(QStringLiteral("Kasse1DayEndSalesLines.XML")));

    script.expectInput("'Konto for avrunding' mangler i innstillingene, og disse salgene er avrundet:\n"
                       "Bong nr. 1: avrunding 0,40\nHvilken konto skal avrundingen inn på?",
                       std::nullopt)
        .withTitle("Konto for avrunding");
    script.expectMessage("Ingen konto for avrunding. Ingenting er overført", MsgResult::OK).withTitle(ServerTitle);
    EXPECT_FALSE(settleRoundingAccount(all, *server().rsDayEndSales));
    script.expectInput("Konto for avrunding", QStringLiteral("7790"));
    EXPECT_TRUE(settleRoundingAccount(all, *server().rsDayEndSales));
    script.verify();
    EXPECT_EQ(sap().roundingAccount, "7790");

    script.expectMessage("Regnskapet mangler det dagsoppgjøret skal føres på:\nKonto 1921 (betalingsmiddel)\n"
                         "Konto 1941 (betalingsmiddel)\n"
                         "Konto 4000 (salgskonto)\nVare X9\nKunde 20005 (bong nr. 2 50,60)\n\nIngenting er overført",
                         MsgResult::OK)
        .withIcon(MsgIcon::Exclamation)
        .withTitle(ServerTitle);
    EXPECT_FALSE(companyHoldsWhatTheRunPostsOn(all, *server().rsDayEndSales));
    script.verify();

    // The rounding account from the settings, and a company holding all.
    setOption("Long1", "7790");
    setOption("BankAccount", "1920");
    setOption("Card1Account", "1940");
    endRun();
    inCompany([](Database &db) {
        erp::addAccount(db, QStringLiteral("4000"), QStringLiteral("Salg"));
        erp::addItem(db, QStringLiteral("X9"), QStringLiteral("Vare"));
        erp::addPartner(db, QStringLiteral("20005"), QStringLiteral("Ny kunde"), QStringLiteral("1500"));
    });
    EXPECT_TRUE(settleRoundingAccount(all, *server().rsDayEndSales));
    EXPECT_TRUE(sap().roundingAccount.isEmpty());
    EXPECT_TRUE(companyHoldsWhatTheRunPostsOn(all, *server().rsDayEndSales));
    // A company without the rounding item: the line "AVRUNDING" goes to the
    // rounding account, which the company holds.
    sap().oCompany->Disconnect();
    inCompany([](Database &db) {
        db.Execute(QStringLiteral("DELETE FROM ITM1 WHERE ItemCode = 'Avrunding'"));
        db.Execute(QStringLiteral("DELETE FROM OITM WHERE ItemCode = 'Avrunding'"));
    });
    logOn(false);
    EXPECT_TRUE(companyHoldsWhatTheRunPostsOn(all, *server().rsDayEndSales));
    script.verify();
    EXPECT_EQ(company.count(QStringLiteral("OJDT")) + company.count(QStringLiteral("OINV")), 0);
}

// A means of payment the settings give no account is asked once before the
// run posts anything, with the sales and the money that wait for it, not
// halfway through the postings.
TEST_F(SapSaleDocumentTest, AMissingTenderAccountIsAskedOnceBeforeAnythingIsPosted)
{
    for (const char *account : {"CashAccount", "BankAccount", "Card1Account"})
        server().db->AppendField(QStringLiteral("Options"), {QString::fromLatin1(account), FieldType::Text, 50});
    server().rsOptions = server().db->OpenRecordset(QStringLiteral("Options"), dbOpenTable);
    setOption("CashAccount", "1900");
    setOption("BankAccount", "0"); // missing, but no sale pays by bank card
    const int completed = code(SalesTypeCode::Completed);
    addSale(1, completed);
    addLine(1, TransTypeCode::Product, "A1", 1, 100);
    addLine(1, TransTypeCode::Card1, "", 0, -60);
    addLine(1, TransTypeCode::Cash, "", 0, -40);
    addSale(2, completed);
    addLine(2, TransTypeCode::Product, "A1", 1, 50);
    addLine(2, TransTypeCode::Card1, "", 0, -50);
    addSale(3, completed); // an invoice paid on credit: no setting for the credit line
    addLine(3, TransTypeCode::InvoicePayment, "", 1, 30);
    addLine(3, TransTypeCode::Credit, "", 0, -30);
    addSale(4, completed); // money alone: a card's cash-back
    addLine(4, TransTypeCode::Card1, "", 0, -500);
    addLine(4, TransTypeCode::Change, "", 0, 500);
    saveLines();
    logOn(false);
    const DataSetLines &all = DataSetLines::read(folder.filePath(QStringLiteral("Kasse1DayEndSalesLines.XML")));

    script.expectInput("Mangler kontonummer for betalingsmiddel (Kreditt) på disse salgene:\nBong nr. 3: 30,00\nHvilken",
                       QStringLiteral("2400"))
        .withTitle("Kontonummer")
        .withDefault("9999");
    script.expectInput("Mangler kontonummer for betalingsmiddel ('Konto for betalingsmiddel 1' i innstillingene) på disse salgene:\n"
                       "Bong nr. 1: 60,00\nBong nr. 2: 50,00\nBong nr. 4: 500,00\nHvilken",
                       std::nullopt);
    script.expectMessage("Ingen konto for betalingsmiddel ('Konto for betalingsmiddel 1' i innstillingene). Ingenting er overført",
                         MsgResult::OK)
        .withTitle(ServerTitle);
    EXPECT_FALSE(settleTenderAccounts(all, *server().rsDayEndSales));
    script.verify();
    EXPECT_TRUE(sap().tenderAccounts.empty());

    // An account the company's chart lacks is told and asked again.
    script.expectInput("(Kreditt)", QStringLiteral("9999"));
    script.expectMessage("Kontoen '9999' finnes ikke i regnskapet.", MsgResult::OK).withTitle(ServerTitle);
    script.expectInput("(Kreditt)", QStringLiteral("2400")).withDefault("9999");
    script.expectInput("('Konto for betalingsmiddel 1' i innstillingene)", QStringLiteral("1940"));
    EXPECT_TRUE(settleTenderAccounts(all, *server().rsDayEndSales));
    script.verify();
    EXPECT_EQ(paymentAccount(code(TransTypeCode::Card1)), QStringLiteral("1940"));
    EXPECT_EQ(paymentAccount(code(TransTypeCode::Credit)), QStringLiteral("2400"));
    EXPECT_EQ(company.count(QStringLiteral("OJDT")) + company.count(QStringLiteral("OINV")), 0);
}

TEST_F(SapSaleDocumentTest, TheLinesFileIsFoundInAnyCaseAndReadAgainWhenItChanges)
{
    const QString file = folder.filePath(QStringLiteral("KASSE1DAYENDSALESLINES.xml"));
    addSale(1, code(SalesTypeCode::Completed));
    addLine(1, TransTypeCode::Product, "A1", 1, 100);
    lines.Save(file, PersistFormat::XML);
    logOn();
    post(1);
    EXPECT_EQ(sap().oDocument->Lines().Count(), 1);

    addLine(1, TransTypeCode::Product, "B7", 1, 40);
    lines.Save(file, PersistFormat::XML);
    post(1);
    EXPECT_EQ(sap().oDocument->Lines().Count(), 2);

    // The name found before is gone: the folder is looked through again.
    ASSERT_TRUE(QFile::remove(file));
    addLine(1, TransTypeCode::Product, "A1", 2, 200);
    saveLines();
    post(1);
    EXPECT_EQ(sap().oDocument->Lines().Count(), 3);
}

} // namespace
} // namespace br
