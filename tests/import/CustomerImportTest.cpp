#include "import/Import.h"
#include "TillTexts.h"

#include "AccountingServer.h"
#include "CustomerQueries.h"
#include "ScriptedPrompt.h"
#include "TestHelpers.h"
#include "TillDatabase.h"
#include "base/EndProgram.h"
#include "base/Password.h"
#include "core/CoreRoutines.h"
#include "db/Recordset.h"
#include "form/CommandLinePrompt.h"
#include "form/Form.h"
#include "recordset/PersistedRecordset.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace br {
namespace {

using br::test::EndImportQuestion;

using test::T;

const QString question = T("Skal import av kunder og selgere startes?\n(husk å ta sikkerhetskopi av databasen først)");
const QString saleOpen = T("Du må avslutte og nullstille (F4) salget før import kan startes.");
const QString noCustomers = T("Finner ingen kunder å importere.\nSkal kundene slettes fra BrastelPOS?");
const QString noSalespeople = T("Finner ingen selgere å importere.\nSkal selgere slettes fra BrastelPOS?");
const QString finished = T("Import er nå ferdig.\nProgrammet avsluttes og må startes på nytt.");

// A till with customers and salespeople of its own, reading the accounting
// fixture's actors over ODBC; an open sale's rows in Sales.
class CustomerImportTest : public ::testing::Test
{
protected:
    explicit CustomerImportTest(bool useSAP = false) : till(useSAP)
    {
        till.setOption(T("ConnectStringOLEDB"), test::AccountingServer::instance().connectString());
        till.setOption(T("CustomerImportQuery"), test::CustomerQuery);
        till.setOption(T("SelBuyImportQuery"), test::SelBuyQuery);
        till.insert(T("Customers"), {{T("ID"), useSAP ? Value(T("9001")) : Value(9001)}, {T("Name"), T("Gammel kunde")}});
        till.insert(T("SelBuy"), {{T("ID"), 99}, {T("Name"), T("Gammel selger")}, {T("Pwd"), T("gammel")}});
        for (qint64 id : {500, 501})
            till.insert(T("Sales"), {{T("ID"), id}, {T("RevID"), id}});
        routines::AmountDue.bind([this] { return amountDue; });
        routines::OpenSaleID.bind([this] { return amountDue != 0 ? std::optional<qint32>(501) : std::nullopt; });
        before = setEndProgramHandler(throwProgramEnded);
    }
    ~CustomerImportTest() override
    {
        setEndProgramHandler(before);
        routines::AmountDue.unbind();
        routines::OpenSaleID.unbind();
    }

    QStringList column(const char *sql) { return till.rows(T(sql)); }
    QStringList customers() { return column("SELECT ID, Name FROM Customers ORDER BY ID, Name"); }
    QStringList salespeople() { return column("SELECT ID, Name FROM SelBuy ORDER BY ID"); }

    // The exit status when the run ended the program.
    std::optional<int> run(bool silent, bool *result = nullptr)
    {
        try {
            const bool r = ImportCustomersVBus(silent);
            if (result)
                *result = r;
        } catch (const ProgramEnded &e) {
            return e.exitCode;
        }
        return std::nullopt;
    }

    void expectProgress() { script.expectForm(T("frmProgress"), [](Form &) {}).modal(false); }

    test::TillDatabase till;
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    EndProgramHandler before = nullptr;
    double amountDue = 0;
    const QStringList oldCustomers{T("9001|Gammel kunde")};
    const QStringList oldSalespeople{T("99|Gammel selger")};
    const QStringList importedCustomers{T("10001|Kunde AS"),       T("10002|Blåbær & Ærfugl Øst AS "),
                                        T("10003| "),              T("10004|Stengt Kreditt AS"),
                                        T("10005|Dobbel Andre"),   T("10005|Dobbel Første"),
                                        T("10006|Både Og")};
    const QStringList importedSalespeople{T("1|Åse Ødegård"), T("2|Per Uten Passord"), T("3|Kari Tomt"),
                                          T("4|Ola Blank"),   T("5|<null>"),           T("6|Både Og")};
};

TEST_F(CustomerImportTest, NoChangesNothingAndLeavesTheCursorsAlone)
{
    script.expectMessage(question, MsgResult::No)
        .withButtons(MsgButtons::YesNo)
        .withIcon(MsgIcon::Question)
        .withTitle(T("Kasse 1"));
    const Recordset *cursor = gs().rsCustomers.get();
    gs().IsAdministrator = true;
    bool result = true;
    EXPECT_EQ(run(false, &result), std::nullopt);
    EXPECT_FALSE(result);
    script.verify();
    EXPECT_EQ(customers(), oldCustomers);
    EXPECT_EQ(salespeople(), oldSalespeople);
    EXPECT_EQ(gs().rsCustomers.get(), cursor);
    EXPECT_TRUE(gs().IsAdministrator);
}

// Both tables replaced, each in its window; the indexes rebuilt, the end
// said and the program ended.
TEST_F(CustomerImportTest, YesReplacesCustomersAndSalespeopleAndEndsTheProgram)
{
    script.expectMessage(question, MsgResult::Yes);
    expectProgress();
    expectProgress();
    script.expectMessage(finished, MsgResult::OK).withIcon(MsgIcon::Information).withTitle(T("Kasse 1"));
    gs().IsAdministrator = true;
    EXPECT_EQ(run(false), 0);
    script.verify();
    EXPECT_EQ(customers(), importedCustomers);
    EXPECT_EQ(salespeople(), importedSalespeople);
    EXPECT_TRUE(Form::loadedForms(T("frmProgress")).empty());
    EXPECT_FALSE(gs().IsAdministrator);
    EXPECT_EQ(gs().rsCustomers->Index(), T("PrimaryKey"));
    EXPECT_EQ(gs().rsSelBuy->Index(), T("PrimaryKey"));
    // The salesperson logs in with the password the accounting system holds;
    // the table holds no clear text.
    const QString stored = till.scalar(T("SELECT Pwd FROM SelBuy WHERE ID = 1")).toText();
    EXPECT_TRUE(PasswordMatches(T("Hemmelig 1"), stored));
    EXPECT_TRUE(till.scalar(T("SELECT COUNT(*) FROM SelBuy WHERE Pwd LIKE '%Hemmelig%' OR Pwd = 'pw5'")).toInteger() == 0);
    EXPECT_EQ(column("SELECT ID, Pwd FROM SelBuy WHERE ID IN (2, 3, 4) ORDER BY ID"),
              (QStringList{T("2|<null>"), T("3| "), T("4| ")}));
}

// While a sale is open nothing changes: the refusal comes from the customer
// and, unless its query is blank, the salesperson part; the cursors are
// reopened (and, without Silent, the indexes rebuilt) with rsSales back on
// the open sale's row.
TEST_F(CustomerImportTest, AnOpenSaleIsRefusedByBothPartsAndKeepsItsRow)
{
    struct Case { bool silent; Value selBuyQuery; int refusals; };
    const Case cases[] = {{false, test::SelBuyQuery, 2}, {true, test::SelBuyQuery, 2}, {false, T("  "), 1},
                          {true, Value::null(), 1}};
    amountDue = 12.5;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.silent ? "silent, " : "") + c.selBuyQuery.toText().toStdString());
        ScriptedPrompt local;
        ScopedPrompt scoped2{local};
        till.setOption(T("SelBuyImportQuery"), c.selBuyQuery);
        if (!c.silent)
            local.expectMessage(question, MsgResult::Yes);
        for (int i = 0; i < c.refusals; ++i)
            local.expectMessage(saleOpen, MsgResult::OK).withIcon(MsgIcon::Critical).withTitle(T("Kasse 1"));
        gs().IsAdministrator = true;
        // The old cursor is left past its last row; a reopened one stands on
        // its row. (Its address tells nothing: a new one may take it.)
        gs().rsCustomers->MoveLast();
        gs().rsCustomers->MoveNext();
        ASSERT_TRUE(gs().rsCustomers->Eof());
        bool result = true;
        EXPECT_EQ(run(c.silent, &result), std::nullopt);
        EXPECT_FALSE(result);
        local.verify();
        EXPECT_EQ(customers(), oldCustomers);
        EXPECT_EQ(salespeople(), oldSalespeople);
        EXPECT_FALSE(gs().rsCustomers->Eof());
        EXPECT_EQ(gs().IsAdministrator, c.silent);
        EXPECT_EQ(gs().rsSales->value(T("ID")).toInteger(), 501);
    }
}

// An empty customer source is asked about, also when silent; the
// salesperson part runs whatever the answer.
TEST_F(CustomerImportTest, AnEmptyCustomerSourceAsksWhetherToDeleteTheCustomers)
{
    till.setOption(T("CustomerImportQuery"), test::NoCustomerQuery);
    struct Case { bool silent; MsgResult answer; };
    for (const Case c : {Case{false, MsgResult::Yes}, Case{false, MsgResult::No}, Case{true, MsgResult::Yes},
                         Case{true, MsgResult::No}}) {
        SCOPED_TRACE(std::string(c.silent ? "silent, " : "") + (c.answer == MsgResult::Yes ? "Yes" : "No"));
        till.db().Execute(T("DELETE FROM Customers"));
        till.insert(T("Customers"), {{T("ID"), 9001}, {T("Name"), T("Gammel kunde")}});
        till.db().Execute(T("DELETE FROM SelBuy"));
        ScriptedPrompt local;
        ScopedPrompt scoped2{local};
        if (!c.silent)
            local.expectMessage(question, MsgResult::Yes);
        local.expectForm(T("frmProgress"), [](Form &) {});
        local.expectMessage(noCustomers, c.answer)
            .withButtons(MsgButtons::YesNo)
            .withIcon(MsgIcon::Question)
            .withTitle(T("Kasse 1"));
        local.expectForm(T("frmProgress"), [](Form &) {});
        if (!c.silent)
            local.expectMessage(finished, MsgResult::OK);
        EXPECT_EQ(run(c.silent), c.silent ? std::nullopt : std::optional<int>(0));
        local.verify();
        EXPECT_EQ(customers(), c.answer == MsgResult::Yes ? QStringList() : oldCustomers);
        EXPECT_EQ(salespeople(), importedSalespeople);
    }
}

// Every cash sale is booked on the default customer: an import that leaves
// it out (or empties the register) keeps its row and tells the owner, naming
// the customer; one that brings it, or a till without one, says nothing.
TEST_F(CustomerImportTest, TheDefaultCustomerIsNeverRemovedAndTheOwnerIsTold)
{
    const QString kept =
        T("Kunde 9001 er standardkunde for kontantsalg ('Standard kundenummer' i innstillingene), men finnes ikke "
          "blant kundene som ble importert.\nKunde 9001 er beholdt i BrastelPOS, så neste salg bokføres på den som "
          "før. Legg kunden inn i regnskapssystemet igjen, eller velg en annen standardkunde i innstillingene.");
    struct Case { const char *defaultCustomer; bool emptySource; bool told; };
    const Case cases[] = {
        {"9001", false, true}, {" 9001 ", true, true}, {"10001", false, false}, {" ", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.defaultCustomer) + (c.emptySource ? ", empty source" : ""));
        till.db().Execute(T("DELETE FROM Customers"));
        till.insert(T("Customers"), {{T("ID"), 9001}, {T("Name"), T("Gammel kunde")}, {T("Discount"), 5}});
        till.setOption(T("DefaultCustomerID"), T(c.defaultCustomer));
        till.setOption(T("CustomerImportQuery"), c.emptySource ? test::NoCustomerQuery : test::CustomerQuery);
        ScriptedPrompt local;
        ScopedPrompt scoped2{local};
        local.expectMessage(question, MsgResult::Yes);
        local.expectForm(T("frmProgress"), [](Form &) {});
        if (c.emptySource)
            local.expectMessage(noCustomers, MsgResult::Yes);
        if (c.told)
            local.expectMessage(kept, MsgResult::OK).withIcon(MsgIcon::Exclamation).withTitle(T("Kasse 1"));
        local.expectForm(T("frmProgress"), [](Form &) {});
        local.expectMessage(finished, MsgResult::OK);

        EXPECT_EQ(run(false), 0);

        local.verify();
        QStringList expected = c.emptySource ? QStringList() : importedCustomers;
        if (c.told)
            expected.prepend(T("9001|Gammel kunde"));
        EXPECT_EQ(customers(), expected);
        if (c.told) {
            EXPECT_EQ(till.scalar(T("SELECT Discount FROM Customers WHERE ID = 9001")).toDouble(), 5)
                << "the row as it was";
        }
    }
}

// On the command line nobody answers: the job ends with status 1 at the
// question, with nothing deleted and the salesperson part not run.
TEST_F(CustomerImportTest, AnEmptyCustomerSourceEndsACommandLineJob)
{
    till.setOption(T("CustomerImportQuery"), test::NoCustomerQuery);
    CommandLinePrompt job(T("BrastelPOS"));
    ScopedPrompt scoped2{job};
    testing::internal::CaptureStderr();
    const std::optional<int> status = run(true);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(written.find("Skal kundene slettes fra BrastelPOS?"), std::string::npos) << written;
    EXPECT_EQ(customers(), oldCustomers);
    EXPECT_EQ(salespeople(), oldSalespeople);
    EXPECT_EQ(till.db().transactionLevel(), 0);
}

// An empty salesperson source asks only when not silent; No or silence
// keeps the salespeople.
TEST_F(CustomerImportTest, AnEmptySalespersonSourceAsksOnlyWhenNotSilent)
{
    till.setOption(T("SelBuyImportQuery"), test::NoSelBuyQuery);
    expectProgress();
    expectProgress();
    EXPECT_EQ(run(true), std::nullopt);
    script.verify();
    EXPECT_EQ(customers(), importedCustomers);
    EXPECT_EQ(salespeople(), oldSalespeople);

    script.expectMessage(question, MsgResult::Yes);
    expectProgress();
    expectProgress();
    script.expectMessage(noSalespeople, MsgResult::Yes).withButtons(MsgButtons::YesNo).withTitle(T("Kasse 1"));
    script.expectMessage(finished, MsgResult::OK);
    EXPECT_EQ(run(false), 0);
    script.verify();
    EXPECT_EQ(salespeople(), QStringList());
}

// A blank salesperson query turns the salesperson part off, a data file
// named or not; the cursors are still reopened.
TEST_F(CustomerImportTest, ABlankSalespersonQueryLeavesTheSalespeopleEvenWithAFile)
{
    gs().XMLFileNameForSelBuy = T("/finnes/ikke/SelBuy.DAT");
    till.setOption(T("SelBuyImportQuery"), T("   "));
    expectProgress();
    // The file left out is named, and why.
    script.expectMessage(T("Filen '/finnes/ikke/SelBuy.DAT' er ikke importert: spørringen under 'Selgere' i "
                           "innstillingene er tom"),
                         MsgResult::OK)
        .withIcon(MsgIcon::Exclamation);
    EXPECT_EQ(run(true), std::nullopt);
    script.verify();
    EXPECT_EQ(customers(), importedCustomers);
    EXPECT_EQ(salespeople(), oldSalespeople);
    // The customer section left rsCustomers without an index; the reopen
    // gave it back.
    EXPECT_EQ(gs().rsCustomers->Index(), T("PrimaryKey"));
}

// A salesperson source that cannot be opened is asked about; after No the
// window is unloaded, the cursors reopened and the indexes rebuilt, the
// salespeople left as they were. A customer source that cannot be opened
// deletes nothing either, and the salesperson part still runs.
TEST_F(CustomerImportTest, ASourceThatCannotBeOpenedChangesNothingAndTheRunGoesOn)
{
    gs().XMLFileNameForSelBuy = T("/finnes/ikke/SelBuy.DAT");
    script.expectMessage(question, MsgResult::Yes);
    expectProgress();
    expectProgress();
    script.expectMessage(EndImportQuestion, MsgResult::No).withTitle(T("Feilmelding"));
    script.expectMessage(finished, MsgResult::OK);
    gs().IsAdministrator = true;
    EXPECT_EQ(run(false), 0);
    script.verify();
    EXPECT_TRUE(script.messageTexts()[1].startsWith(T("3024 "))) << script.messageTexts()[1].toStdString();
    EXPECT_EQ(customers(), importedCustomers);
    EXPECT_EQ(salespeople(), oldSalespeople);
    EXPECT_TRUE(Form::loadedForms(T("frmProgress")).empty());
    EXPECT_EQ(gs().rsCustomers->Index(), T("PrimaryKey"));
    EXPECT_FALSE(gs().IsAdministrator);

    gs().XMLFileNameForSelBuy.clear();
    gs().XMLFileNameForCustomers = T("/finnes/ikke/Customer.DAT");
    expectProgress();
    script.expectMessage(EndImportQuestion, MsgResult::No);
    expectProgress();
    till.insert(T("Customers"), {{T("ID"), 9001}, {T("Name"), T("Gammel kunde")}});
    EXPECT_EQ(run(true), std::nullopt);
    script.verify();
    EXPECT_EQ(customers(), oldCustomers + importedCustomers);
    EXPECT_EQ(salespeople(), importedSalespeople);
}

// A source without the optional columns leaves them at their defaults
// without a word.
TEST_F(CustomerImportTest, MissingOptionalColumnsKeepTheirDefaults)
{
    till.setOption(T("CustomerImportQuery"), test::CustomerQueryWithoutOptional);
    till.setOption(T("SelBuyImportQuery"), T("SELECT EmpNo, Nm FROM Actor WHERE EmpNo > 0"));
    expectProgress();
    expectProgress();
    EXPECT_EQ(run(true), std::nullopt);
    script.verify();
    EXPECT_EQ(column("SELECT ID, Name, CrSusp, NotificationText, Phone FROM Customers WHERE ID = 10004"),
              QStringList{T("10004|Stengt Kreditt AS|<null>|<null>|<null>")});
    EXPECT_EQ(column("SELECT COUNT(*) FROM SelBuy WHERE Pwd IS NULL"), QStringList{T("6")});
}

// A salesperson row the table refuses is told in the salesperson part's own
// message, with no question of ending and no transaction open while it is
// read; the other rows are stored.
TEST_F(CustomerImportTest, ARefusedSalespersonIsToldAndTheOthersAreStored)
{
    QTemporaryDir dir;
    std::vector<RecordsetField> fields(3);
    fields[0].name = T("EmpNo");
    fields[0].type = FieldType::Long;
    fields[1].name = T("Nm");
    fields[2].name = T("Pwd");
    PersistedRecordset rs(fields);
    rs.appendRow({Value(7), Value(T("Sju")), Value::null()});
    rs.appendRow({Value(8), Value(QString(60, u'Å')), Value::null()});
    rs.appendRow({Value(9), Value(T("Ni")), Value(T(""))});
    rs.Save(dir.filePath(T("SelBuy.DAT")));
    gs().XMLFileNameForSelBuy = dir.filePath(T("SelBuy.DAT"));
    expectProgress();
    expectProgress();
    script.expectMessage(T(""), MsgResult::OK)
        .withButtons(MsgButtons::OK)
        .withTitle(T("Feilmelding"))
        .whileShown([] { EXPECT_EQ(gs().db->transactionLevel(), 0); });
    EXPECT_EQ(run(true), std::nullopt);
    script.verify();
    EXPECT_FALSE(script.messageTexts().first().contains(EndImportQuestion)) << script.messageTexts().first().toStdString();
    EXPECT_EQ(column("SELECT ID, Name, Pwd FROM SelBuy ORDER BY ID").join(T("\n")).toStdString(),
              "7|Sju|<null>\n8|<null>|<null>\n9|Ni| ");
}

// A saved recordset in ADO's XML layout, as its documentation gives it: the
// schema, then one z:row per row, a Null value being an attribute left out.
void writeCustomerRowset(const QString &path, const QStringList &rows)
{
    QByteArray xml = "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\n"
                     "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\n"
                     "\txmlns:rs='urn:schemas-microsoft-com:rowset'\n"
                     "\txmlns:z='#RowsetSchema'>\n"
                     "<s:Schema id='RowsetSchema'>\n"
                     "\t<s:ElementType name='row' content='eltOnly' rs:updatable='true'>\n"
                     "\t\t<s:AttributeType name='ID' rs:number='1' rs:nullable='true' rs:writeunknown='true'>\n"
                     "\t\t\t<s:datatype dt:type='string' dt:maxLength='15'/>\n"
                     "\t\t</s:AttributeType>\n"
                     "\t\t<s:AttributeType name='Name' rs:number='2' rs:nullable='true' rs:writeunknown='true'>\n"
                     "\t\t\t<s:datatype dt:type='string' dt:maxLength='80'/>\n"
                     "\t\t</s:AttributeType>\n"
                     "\t\t<s:extends type='rs:rowbase'/>\n"
                     "\t</s:ElementType>\n"
                     "</s:Schema>\n"
                     "<rs:data>\n";
    for (const QString &row : rows)
        xml += "\t<z:row" + row.toUtf8() + "/>\n";
    xml += "</rs:data>\n</xml>\n";
    ASSERT_TRUE(test::writeBytes(path, xml));
}

// A customer row without its number (left out, Null, or blank) is refused as
// a product without its description is: a command-line job ends there, the
// customers and salespeople as they were; from the menu Yes ends the program
// the same way and No leaves that row out. The table is the old one or the
// new one whole, never a register of customers "0".
TEST_F(CustomerImportTest, ARowWithoutACustomerNumberIsRefusedAndTheTableStaysWholeOldOrWholeNew)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(T("Customers.xml"));
    gs().XMLFileNameForCustomers = file;
    const QString refused = T("94 Mangler verdi: kolonnen 'ID' er tom, så raden blir ikke importert til Customers.\n"
                              "Gjelder rad %1 av %2 i filen '%3'.")
                                .arg(T("%1"), T("%2"), file);

    // Nothing but empty rows, on the command line.
    writeCustomerRowset(file, QStringList(5000, QString()));
    {
        CommandLinePrompt job(T("BrastelPOS"));
        ScopedPrompt scoped2{job};
        testing::internal::CaptureStderr();
        const std::optional<int> status = run(true);
        const std::string written = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 1);
        for (const QString &line : refused.arg(1).arg(5000).split(u'\n'))
            EXPECT_NE(written.find(line.toStdString()), std::string::npos) << written;
        EXPECT_EQ(customers(), oldCustomers);
        EXPECT_EQ(salespeople(), oldSalespeople);
        EXPECT_EQ(till.db().transactionLevel(), 0);
    }

    const QStringList mixed{T(" ID='10001' Name='Kunde'"), T(" Name='Uten nummer'"), T(" ID='  ' Name='Blank'")};
    struct Case
    {
        const char *name;
        QStringList rows;
        std::vector<MsgResult> answers; // to each refused row
        QStringList customers;
    };
    const Case cases[] = {
        {"empty rows, each answered No", QStringList(3, QString()), {MsgResult::No, MsgResult::No, MsgResult::No},
         oldCustomers},
        {"two rows of three without a number, No", mixed, {MsgResult::No, MsgResult::No}, {T("10001|Kunde")}},
        {"the same, Yes ends the program", mixed, {MsgResult::Yes}, oldCustomers},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeCustomerRowset(file, c.rows);
        till.db().Execute(T("DELETE FROM Customers"));
        till.insert(T("Customers"), {{T("ID"), 9001}, {T("Name"), T("Gammel kunde")}});
        ScriptedPrompt local;
        ScopedPrompt scoped2{local};
        local.expectMessage(question, MsgResult::Yes);
        local.expectForm(T("frmProgress"), [](Form &) {});
        const qsizetype first = c.rows.size() == 3 && !c.rows[0].isEmpty() ? 2 : 1;
        for (std::size_t i = 0; i < c.answers.size(); ++i)
            local.expectMessage(refused.arg(first + qsizetype(i)).arg(c.rows.size()), c.answers[i])
                .withTitle(T("Feilmelding"))
                .withDefaultButton(MsgResult::No);
        const bool ended = c.answers.back() == MsgResult::Yes;
        if (!ended) {
            local.expectForm(T("frmProgress"), [](Form &) {});
            local.expectMessage(finished, MsgResult::OK);
        }
        EXPECT_EQ(run(false), ended ? std::optional<int>(1) : std::optional<int>(0));
        local.verify();
        EXPECT_EQ(customers(), c.customers);
        EXPECT_EQ(till.db().transactionLevel(), 0);
    }
}

class SapCustomerImportTest : public CustomerImportTest
{
protected:
    SapCustomerImportTest() : CustomerImportTest(true) {}
};

// With SAP Business One the customer number is text, without its leading
// blanks.
TEST_F(SapCustomerImportTest, CustomerNumbersAreText)
{
    till.setOption(T("CustomerImportQuery"), test::SapCustomerQuery);
    expectProgress();
    expectProgress();
    EXPECT_EQ(run(true), std::nullopt);
    script.verify();
    EXPECT_EQ(column("SELECT ID, CrSusp FROM Customers WHERE ID IN ('10003', '10004') ORDER BY ID"),
              (QStringList{T("10003|<null>"), T("10004|1")}));
    EXPECT_EQ(column("SELECT COUNT(*) FROM Customers WHERE ID LIKE ' %'"), QStringList{T("0")});
}

} // namespace
} // namespace br
