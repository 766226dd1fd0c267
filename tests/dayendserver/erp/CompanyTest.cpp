/*
 * Tests the simulated company that stands in for the accounting system, so that day-end code can
 * rely on it to answer as a real one would. Business objects come from GetBusinessObject, are
 * filled through their fields and their current line, and are posted with Add, which returns 0 or
 * an error code. GetLastError keeps that outcome until the next changing call. The counts and
 * scalars from SimulatedCompany show committed rows only, which is how the tests tell a commit
 * from a rollback.
 */
#include "SimulatedCompany.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>

namespace br::erp {
namespace {

using test::SimulatedCompany;

// An invoice for a partner and an item of the sample company.
std::unique_ptr<Documents> invoice(Company &c, const QString &card = QStringLiteral("10001"))
{
    // A new document already has a first line to fill, so Lines().Add() is needed only from the
    // second on. The invoice is returned before it is added, so a test can spoil one field and see
    // that one refused.
    auto doc = c.GetBusinessObject<Documents>(BoObjectTypes::oInvoices);
    doc->CardCode = card;
    doc->DocDate = QDate(2026, 12, 14);
    doc->Lines()->ItemCode = QStringLiteral("A1");
    doc->Lines()->Quantity = 2;
    doc->Lines()->PriceAfterVAT = 125;
    return doc;
}

// Cash paid against the partner's receivable account.
std::unique_ptr<JournalEntries> payment(Company &c, double debit, double credit)
{
    // Debit and credit are separate arguments so that a test can make the entry unbalanced; 250
    // against 249.99 is already refused.
    auto entry = c.GetBusinessObject<JournalEntries>(BoObjectTypes::oJournalEntries);
    entry->Lines()->AccountCode = QStringLiteral("1500");
    // The account line of a partner carries both the receivable account and the partner's code.
    entry->Lines()->ShortName = QStringLiteral("10001");
    entry->Lines()->Credit = credit;
    entry->Lines().Add();
    entry->Lines()->AccountCode = QStringLiteral("1900");
    entry->Lines()->Debit = debit;
    entry->Lines().Add(); // the empty line left after the last Add is not posted
    return entry;
}

TEST(SimulatedCompanyTest, LogonTakesTheRightValuesOnlyAndForgetsThePasswords)
{
    SimulatedCompany sim;
    struct Case
    {
        const char *name;
        // Spoils one value of a company that could otherwise log on, so the code returned belongs
        // to that value.
        std::function<void(Company &)> change;
        int code;
        // An empty part is found in any text, so those cases check the code only.
        const char *textPart;
    };
    const Case cases[] = {
        {"all right", [](Company &) {}, 0, ""},
        {"server named in other case", [](Company &c) { c.Server = QStringLiteral("SAPSRV"); }, 0, ""},
        {"trusted: no database login needed",
         [](Company &c) {
             // With a trusted connection the database login is not looked at: neither the empty
             // user nor the wrong password stops the logon.
             c.UseTrusted = true;
             c.DbUserName.clear();
             c.DbPassword = QStringLiteral("feil");
         },
         0, ""},
        {"wrong server", [](Company &c) { c.Server = QStringLiteral("annen"); }, errors::ServerNotFound, "annen"},
        {"no such company", [](Company &c) { c.CompanyDB = QStringLiteral("Finnes.sqlite"); }, errors::CompanyNotFound,
         "Finnes.sqlite"},
        {"blank company", [](Company &c) { c.CompanyDB = QString(); }, errors::CompanyNotFound, ""},
        {"wrong database password", [](Company &c) { c.DbPassword = QStringLiteral("Db-feil"); },
         errors::DatabaseLogonRefused, "'sa'"},
        {"unknown user", [](Company &c) { c.UserName = QStringLiteral("ola"); }, errors::LogonRefused, "'ola'"},
        {"wrong password", [](Company &c) { c.Password = QStringLiteral("Hemmelig2"); }, errors::LogonRefused,
         "'manager'"},
        {"password in other case", [](Company &c) { c.Password = QStringLiteral("hemmelig1"); }, errors::LogonRefused,
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto company = sim.company();
        c.change(*company);
        // Copied before Connect, which empties both fields; the copies are needed to search the
        // error text for them.
        const QString typed = company->Password;
        const QString typedDb = company->DbPassword;
        EXPECT_EQ(company->Connect(), c.code);
        EXPECT_EQ(company->Connected(), c.code == 0);
        EXPECT_EQ(company->GetLastError().code, c.code);
        EXPECT_TRUE(company->GetLastError().text.contains(QString::fromUtf8(c.textPart)));
        for (const QString &secret : {typed, typedDb}) {
            // An empty text is contained in every text, so an empty password would make the check
            // fail for no reason.
            if (!secret.isEmpty()) {
                EXPECT_FALSE(company->GetLastError().text.contains(secret));
            }
        }
        // The passwords are wiped after a refused logon too, so a caller must set them again
        // before another try.
        EXPECT_TRUE(company->Password.isEmpty());
        EXPECT_TRUE(company->DbPassword.isEmpty());
    }
    // A full path names the company wherever it lies.
    auto company = sim.company();
    company->CompanyDB = sim.path();
    EXPECT_EQ(company->Connect(), 0);
    // A second logon on a connected company is an error, not a silent success.
    EXPECT_EQ(company->Connect(), errors::AlreadyConnected);
}

TEST(SimulatedCompanyTest, RefusesWhatARealCompanyRefuses)
{
    SimulatedCompany sim;
    // One company serves all the cases, so what a case manages to add stays and is counted after
    // the loop.
    auto c = sim.connected();
    struct Case
    {
        const char *name;
        std::function<int(Company &)> call;
        int code;
    };
    const Case cases[] = {
        {"unknown partner", [](Company &c) { return invoice(c, QStringLiteral("99999"))->Add(); }, errors::InvalidValue},
        {"blank partner", [](Company &c) { return invoice(c, QStringLiteral(" "))->Add(); }, errors::InvalidValue},
        {"unknown item",
         [](Company &c) {
             auto doc = invoice(c);
             doc->Lines()->ItemCode = QStringLiteral("ZZ");
             return doc->Add();
         },
         errors::InvalidValue},
        {"unknown line account",
         [](Company &c) {
             auto doc = invoice(c);
             doc->Lines()->AccountCode = QStringLiteral("0");
             return doc->Add();
         },
         errors::InvalidValue},
        {"a reference of 12 characters",
         [](Company &c) {
             auto doc = invoice(c);
             // One character too long: another test adds an entry with the 11 characters
             // "0123456789a".
             doc->Reference2 = QStringLiteral("0123456789ab");
             return doc->Add();
         },
         errors::InvalidValue},
        {"no lines",
         [](Company &c) {
             // The document's first line is there but untouched, and that does not count as a
             // line.
             auto doc = c.GetBusinessObject<Documents>(BoObjectTypes::oOrders);
             doc->CardCode = QStringLiteral("10001");
             return doc->Add();
         },
         errors::InvalidValue},
        {"document added twice",
         [](Company &c) {
             auto doc = invoice(c);
             // This first add succeeds and leaves the one invoice counted below; the second, on
             // the same object, is refused.
             doc->Add();
             return doc->Add();
         },
         errors::AlreadyAdded},
        {"unbalanced entry", [](Company &c) { return payment(c, 250, 249.99)->Add(); }, errors::Unbalanced},
        {"entry with an empty account",
         [](Company &c) {
             auto entry = payment(c, 250, 250);
             entry->Lines().SetCurrentLine(1);
             // The line keeps its debit of 250, so it is not passed over like the empty line at
             // the end but refused for its account.
             entry->Lines()->AccountCode = QString();
             return entry->Add();
         },
         errors::InvalidValue},
        {"entry with account 0",
         [](Company &c) {
             auto entry = payment(c, 250, 250);
             entry->Lines().SetCurrentLine(1);
             entry->Lines()->AccountCode = QStringLiteral("0");
             return entry->Add();
         },
         errors::InvalidValue},
        {"entry for an unknown partner",
         [](Company &c) {
             auto entry = payment(c, 250, 250);
             entry->Lines().SetCurrentLine(0);
             entry->Lines()->ShortName = QStringLiteral("77");
             return entry->Add();
         },
         errors::InvalidValue},
        {"existing partner",
         [](Company &c) {
             auto bp = c.GetBusinessObject<BusinessPartners>(BoObjectTypes::oBusinessPartners);
             bp->CardCode = QStringLiteral("10002");
             return bp->Add();
         },
         errors::AlreadyExists},
        {"existing item",
         [](Company &c) {
             auto item = c.GetBusinessObject<Items>(BoObjectTypes::oItems);
             item->ItemCode = QStringLiteral("B7");
             return item->Add();
         },
         errors::AlreadyExists},
        {"update of a partner not loaded",
         [](Company &c) {
             auto bp = c.GetBusinessObject<BusinessPartners>(BoObjectTypes::oBusinessPartners);
             bp->CardCode = QStringLiteral("10002");
             // Partner 10002 exists, but Update works on a record loaded with GetByKey; setting
             // the code alone is not enough.
             return bp->Update();
         },
         errors::NotFound},
        {"end without a transaction",
         [](Company &c) {
             // The outcome is read from GetLastError here, not from the call itself.
             c.EndTransaction(BoWfTransOpt::wf_Commit);
             return c.GetLastError().code;
         },
         errors::NoTransaction},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.call(*c), k.code);
        // The returned code and the last error must agree, and there must be a text the operator
        // can be shown.
        EXPECT_EQ(c->GetLastError().code, k.code);
        EXPECT_FALSE(c->GetLastError().text.isEmpty());
    }
    EXPECT_EQ(sim.count(QStringLiteral("OINV")), 1); // only the first of "added twice"
    EXPECT_EQ(sim.count(QStringLiteral("OJDT")), 0);

    // Without a logon nothing is taken.
    c->Disconnect();
    // An object can still be made and filled after the logoff; it is the add that is refused.
    EXPECT_EQ(invoice(*c)->Add(), errors::NotConnected);
    // Asking for a type that does not match the object's number is a mistake in the calling code,
    // so it throws instead of giving an error code.
    EXPECT_THROW(c->GetBusinessObject<Items>(BoObjectTypes::oInvoices), ErpCallError);
}

TEST(SimulatedCompanyTest, TheLastErrorStaysUntilTheNextChangingCall)
{
    SimulatedCompany sim;
    auto c = sim.connected();
    c->StartTransaction();
    auto refused = invoice(*c, QStringLiteral("99999"));
    EXPECT_NE(refused->Add(), 0);
    // A copy, held against the last error after the reads below.
    const ErpError error = c->GetLastError();
    EXPECT_EQ(error.code, errors::InvalidValue);
    EXPECT_TRUE(error.text.contains(QStringLiteral("99999")));
    // A refused add ends the transaction it was in.
    EXPECT_FALSE(c->InTransaction());

    // Reads and saves leave the error as it is.
    const QString file = QDir(sim.folder()).filePath(QStringLiteral("SAP_ERR_1_77.xml"));
    refused->SaveXML(file);
    EXPECT_TRUE(QFile::exists(file));
    c->GetNewObjectCode();
    // A key that is not found gives false and no error, so the result has to be tested by the
    // caller.
    EXPECT_FALSE(c->GetBusinessObject<Documents>(BoObjectTypes::oInvoices)->GetByKey(4711));
    auto bp = c->GetBusinessObject<BusinessPartners>(BoObjectTypes::oBusinessPartners);
    EXPECT_TRUE(bp->GetByKey(QStringLiteral("10001")));
    EXPECT_EQ(c->GetLastError().code, error.code);
    EXPECT_EQ(c->GetLastError().text, error.text);

    // The next add that succeeds clears it.
    EXPECT_EQ(invoice(*c)->Add(), 0);
    EXPECT_EQ(c->GetLastError().code, 0);
}

TEST(SimulatedCompanyTest, DocumentsAndEntriesAreKeptAsAddedAndTheTransactionDecides)
{
    SimulatedCompany sim;
    auto c = sim.connected();
    c->StartTransaction();
    EXPECT_TRUE(c->InTransaction());
    auto doc = invoice(*c);
    doc->NumAtCard = QStringLiteral("123");
    doc->JournalMemo = QStringLiteral("Salg 123 fra BrastelPOS.");
    doc->SalesPersonCode = 7;
    doc->Lines().Add();
    doc->Lines()->ItemCode = QStringLiteral("B7");
    doc->Lines()->Quantity = -1;
    doc->Lines()->PriceAfterVAT = 40;
    doc->Lines()->AccountCode = QStringLiteral("3000");
    ASSERT_EQ(doc->Add(), 0);
    // The new key comes back from the company as text, not from the document that was added.
    const int key = c->GetNewObjectCode().toInt();
    EXPECT_EQ(doc->DocNum(), 0); // known once loaded
    ASSERT_TRUE(doc->GetByKey(key));
    EXPECT_NE(doc->DocNum(), key); // the number is not the key
    EXPECT_EQ(doc->Lines().Count(), 2);
    // Lines are numbered from 0, so with two lines the last valid one is 1 and asking for 2
    // throws.
    doc->Lines().SetCurrentLine(1);
    EXPECT_EQ(doc->Lines()->ItemCode, "B7");
    EXPECT_EQ(doc->Lines()->Quantity, -1);
    EXPECT_THROW(doc->Lines().SetCurrentLine(2), ErpCallError);

    auto query = c->GetBusinessObject<Recordset>(BoObjectTypes::BoRecordset);
    query->DoQuery(QStringLiteral("SELECT * FROM OITM WHERE UPPER(ItemCode) = 'AVRUNDING'"));
    EXPECT_EQ(query->RecordCount(), 1);
    // The query runs inside the open transaction and finds the uncommitted invoice by its number,
    // not its key.
    query->DoQuery(QStringLiteral("UPDATE OINV SET Printed = 'Y' WHERE DocNum = %1").arg(doc->DocNum()));
    // A failed query throws and sets the last error but, unlike a refused add, leaves the
    // transaction open: the invoice and the entry are still committed below.
    EXPECT_THROW(query->DoQuery(QStringLiteral("SELECT * FROM OFINNESIKKE")), ErpCallError);
    EXPECT_EQ(c->GetLastError().code, errors::QueryFailed);

    auto entry = payment(*c, 250, 250);
    // 11 characters, the longest reference these tests see accepted.
    entry->Reference2 = QStringLiteral("0123456789a");
    ASSERT_EQ(entry->Add(), 0);
    // An entry knows its number right after Add, whereas the document above had to be loaded
    // first.
    EXPECT_GT(entry->JdtNum(), 0);
    auto loaded = c->GetBusinessObject<JournalEntries>(BoObjectTypes::oJournalEntries);
    ASSERT_TRUE(loaded->GetByKey(entry->JdtNum()));
    EXPECT_EQ(loaded->Reference2, "0123456789a");
    EXPECT_EQ(sim.count(QStringLiteral("OINV")), 0); // nothing is committed yet

    c->EndTransaction(BoWfTransOpt::wf_Commit);
    // Both lines of the invoice are now seen from outside, together with the Printed mark the
    // query set in the same transaction.
    EXPECT_EQ(sim.count(QStringLiteral("INV1")), 2);
    EXPECT_EQ(sim.scalar(QStringLiteral("SELECT Printed FROM OINV")), Value("Y"));
    EXPECT_EQ(sim.scalar(QStringLiteral("SELECT SlpCode FROM OINV")).toInteger(), 7);
    // Two, not three: the empty line at the end of the entry was left out.
    EXPECT_EQ(sim.count(QStringLiteral("JDT1")), 2);

    // A rollback, and a logoff inside a transaction, keep nothing.
    c->StartTransaction();
    ASSERT_EQ(invoice(*c)->Add(), 0);
    c->EndTransaction(BoWfTransOpt::wf_RollBack);
    c->StartTransaction();
    ASSERT_EQ(invoice(*c)->Add(), 0);
    c->Disconnect();
    // Still the one invoice committed before; neither of the two added since has stayed.
    EXPECT_EQ(sim.count(QStringLiteral("OINV")), 1);
}

// A line's price after VAT and its discount may not both be given: the one
// set last wins and the other follows; the gross total set last stands.
TEST(SimulatedCompanyTest, ALinesFiguresFollowTheOneSetLast)
{
    struct Case
    {
        const char *name;
        std::function<void(DocumentLine &)> fill;
        double price;
        double discount;
        // Where a case sets no quantity the line counts as one piece, so the total equals the
        // price.
        double total;
    };
    const Case cases[] = {
        {"price, then the discount: taken off again",
         [](DocumentLine &l) {
             // The discount comes last and is taken off the price: 62.10 less 10 % is 55.89.
             l.PriceAfterVAT = 62.10;
             l.DiscountPercent = 10;
         },
         55.89, 10, 55.89},
        {"the discount, then the price",
         [](DocumentLine &l) {
             // The same two figures the other way round: the price set last stands at 62.10, and
             // the 10 % is kept beside it without lowering it.
             l.DiscountPercent = 10;
             l.PriceAfterVAT = 62.10;
         },
         62.10, 10, 62.10},
        {"quantity times a price rounded to øre",
         [](DocumentLine &l) {
             l.Quantity = 2;
             l.PriceAfterVAT = 24.68;
         },
         24.68, 0, 49.36},
        {"the gross total set last stands",
         [](DocumentLine &l) {
             l.Quantity = 3;
             l.DiscountPercent = 7;
             l.PriceAfterVAT = 33.33;
             // 3 times 33.33 would be 99.99; the total given last stays at 100 and is not worked
             // out again.
             l.GrossTotal = 100;
         },
         33.33, 7, 100},
        {"a quantity set after the total counts again",
         [](DocumentLine &l) {
             l.PriceAfterVAT = 10;
             l.GrossTotal = 10;
             // The quantity makes the total count anew from the price, 3 times 10, and the 10 set
             // before is lost.
             l.Quantity = 3;
         },
         10, 0, 30},
    };
    SimulatedCompany sim;
    auto c = sim.connected();
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        auto doc = c->GetBusinessObject<Documents>(BoObjectTypes::oInvoices);
        doc->CardCode = QStringLiteral("10001");
        doc->Lines()->ItemCode = QStringLiteral("A1");
        // The line collection gives a pointer to its current line, which is turned into the
        // reference the function takes.
        t.fill(*doc->Lines().operator->());
        ASSERT_EQ(doc->Add(), 0);
        // Loaded again so that the figures checked are the stored ones, not those still held from
        // the filling.
        ASSERT_TRUE(doc->GetByKey(c->GetNewObjectCode().toInt()));
        EXPECT_NEAR(doc->Lines()->PriceAfterVAT, t.price, 1e-9);
        EXPECT_NEAR(doc->Lines()->DiscountPercent, t.discount, 1e-9);
        EXPECT_NEAR(doc->Lines()->GrossTotal, t.total, 1e-9);
        // The document has a single line, so its total is the line's.
        EXPECT_NEAR(doc->DocTotal(), t.total, 1e-9);
    }
}

// A company file made before the company kept a document's total and a
// line's gross total and price before the discount: the logon adds the
// columns, its documents are kept and new ones are added.
TEST(SimulatedCompanyTest, ACompanyFileOfAnEarlierVersionTakesTheColumnsItLacks)
{
    SimulatedCompany sim;
    {
        // The block lets go of the company before its file is opened directly and its columns are
        // dropped.
        auto c = sim.connected();
        auto doc = c->GetBusinessObject<Documents>(BoObjectTypes::oInvoices);
        doc->CardCode = QStringLiteral("10001");
        doc->Lines()->ItemCode = QStringLiteral("A1");
        doc->Lines()->PriceAfterVAT = 50;
        ASSERT_EQ(doc->Add(), 0);
        c->Disconnect();
    }
    // Header and line table of each kind of document. A kind added to the company with the same
    // columns belongs here too.
    const char *const kinds[][2] = {{"OINV", "INV1"}, {"ORIN", "RIN1"}, {"ODLN", "DLN1"}, {"ORDN", "RDN1"},
                                    {"ORDR", "RDR1"}};
    {
        // The columns as the earlier version made them.
        Database db;
        db.open(sim.path());
        for (const auto &[header, lines] : kinds) {
            db.DeleteField(QLatin1String(header), QStringLiteral("DocTotal"));
            db.DeleteField(QLatin1String(lines), QStringLiteral("GTotal"));
            db.DeleteField(QLatin1String(lines), QStringLiteral("PriceBefDi"));
        }
    }

    // The logon does the upgrade; the test calls nothing else for it.
    auto c = sim.connected();
    auto doc = c->GetBusinessObject<Documents>(BoObjectTypes::oInvoices);
    doc->CardCode = QStringLiteral("10002");
    doc->Lines()->ItemCode = QStringLiteral("B7");
    doc->Lines()->Quantity = 2;
    // Half of 49.35 is 24.675, which is no whole øre, so the total could not be rebuilt from a
    // rounded price. It comes back right only if it was stored in the new column.
    doc->Lines()->GrossTotal = 49.35;
    ASSERT_EQ(doc->Add(), 0) << c->GetLastError().text.toStdString();
    ASSERT_TRUE(doc->GetByKey(c->GetNewObjectCode().toInt()));
    EXPECT_NEAR(doc->DocTotal(), 49.35, 1e-9);
    auto old = c->GetBusinessObject<Documents>(BoObjectTypes::oInvoices);
    // The first document added to the file has key 1. Its price must still read as 50 although the
    // columns dropped above had held figures for it.
    ASSERT_TRUE(old->GetByKey(1));
    EXPECT_EQ(old->CardCode, QStringLiteral("10001"));
    EXPECT_EQ(old->Lines()->ItemCode, QStringLiteral("A1"));
    EXPECT_NEAR(old->Lines()->PriceAfterVAT, 50, 1e-9);
    c->Disconnect();

    Database db;
    // Opened for reading only after the logoff, to look at the tables themselves and not at what
    // the company reports.
    db.open(sim.path(), Database::OpenMode::ReadOnly);
    for (const auto &[header, lines] : kinds) {
        // Checked for all five kinds, although invoices alone were added, since the logon must
        // bring each table up to date.
        EXPECT_TRUE(db.fieldExists(QLatin1String(header), QStringLiteral("DocTotal"))) << header;
        EXPECT_TRUE(db.fieldExists(QLatin1String(lines), QStringLiteral("GTotal"))) << lines;
        EXPECT_TRUE(db.fieldExists(QLatin1String(lines), QStringLiteral("PriceBefDi"))) << lines;
    }
}

TEST(SimulatedCompanyTest, PartnersAndItemsAreAddedFoundAndUpdated)
{
    SimulatedCompany sim;
    auto c = sim.connected();
    auto bp = c->GetBusinessObject<BusinessPartners>(BoObjectTypes::oBusinessPartners);
    bp->CardCode = QStringLiteral("20001");
    bp->CardName = QStringLiteral("Åsen Rør AS");
    // A field of blanks only does not stop the add.
    bp->Phone1 = QStringLiteral(" ");
    ASSERT_EQ(bp->Add(), 0);
    auto found = c->GetBusinessObject<BusinessPartners>(BoObjectTypes::oBusinessPartners);
    ASSERT_TRUE(found->GetByKey(QStringLiteral("20001")));
    EXPECT_EQ(found->CardName, "Åsen Rør AS");
    // The account was never set on the partner; the company filled it in when adding.
    EXPECT_EQ(found->DebitorAccount, "1500"); // the company's default
    found->City = QStringLiteral("Tromsø");
    // Allowed here because GetByKey loaded the partner first.
    EXPECT_EQ(found->Update(), 0);
    EXPECT_EQ(sim.scalar(QStringLiteral("SELECT City FROM OCRD WHERE CardCode = '20001'")), Value("Tromsø"));

    auto item = c->GetBusinessObject<Items>(BoObjectTypes::oItems);
    item->ItemCode = QStringLiteral("C3");
    item->ItemName = QStringLiteral("Kost");
    ASSERT_EQ(item->PriceList().Count(), 2);
    item->PriceList().SetCurrentLine(0);
    item->PriceList()->Price = 99.5;
    item->PriceList().SetCurrentLine(1);
    item->PriceList()->Price = 40;
    ASSERT_EQ(item->Add(), 0);
    EXPECT_THROW(item->PriceList().SetCurrentLine(2), ErpCallError);
    auto again = c->GetBusinessObject<Items>(BoObjectTypes::oItems);
    ASSERT_TRUE(again->GetByKey(QStringLiteral("C3")));
    again->PriceList().SetCurrentLine(0);
    EXPECT_EQ(again->PriceList()->Price, 99.5);
    again->ItemName = QStringLiteral("Kost, stor");
    EXPECT_EQ(again->Update(), 0);
    EXPECT_FALSE(again->GetByKey(QStringLiteral("C4")));
}

TEST(SimulatedCompanyTest, TestsCanRefuseTheNextCallOrReportACodeWithoutEndingTheTransaction)
{
    SimulatedCompany sim;
    auto c = sim.connected();
    c->StartTransaction();
    c->refuseNextCall(0, QString()); // refused, yet no error to report
    // The return value alone shows this refusal, so a caller that looks only at the last error
    // would take the invoice as added. The transaction also stays open, unlike after an ordinary
    // refused add.
    EXPECT_NE(invoice(*c)->Add(), 0);
    EXPECT_EQ(c->GetLastError().code, 0);
    EXPECT_TRUE(c->InTransaction());

    c->reportOnNextCall(-5002, QStringLiteral("Something went wrong"));
    // The opposite case: the entry is added and 0 returned, yet the last error holds the given
    // code.
    EXPECT_EQ(payment(*c, 10, 10)->Add(), 0);
    EXPECT_EQ(c->GetLastError().code, -5002);
    EXPECT_TRUE(c->InTransaction());
    c->EndTransaction(BoWfTransOpt::wf_Commit);
    // The reported code did not undo the entry, which is committed, while the refused invoice left
    // no row.
    EXPECT_EQ(sim.count(QStringLiteral("OJDT")), 1);
    EXPECT_EQ(sim.count(QStringLiteral("OINV")), 0);
}

TEST(SimulatedCompanyTest, SaveXMLWritesTheObjectAsItStands)
{
    SimulatedCompany sim;
    auto c = sim.connected();
    // 100 against 90 does not balance, so the add is refused and the entry never gets a number.
    auto entry = payment(*c, 100, 90);
    entry->Memo = QStringLiteral("Betaling av salg 5 fra BrastelPOS.");
    EXPECT_NE(entry->Add(), 0);
    EXPECT_EQ(entry->JdtNum(), 0);
    const QString file = QDir(sim.folder()).filePath(QStringLiteral("SAP_ERR_JE_5.xml"));
    // Saving works on an entry that was refused, which is when its content is wanted for finding
    // the cause.
    entry->SaveXML(file);
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(xml.contains(QStringLiteral("<Object>30</Object>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<Memo>Betaling av salg 5 fra BrastelPOS.</Memo>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<Account>1900</Account>")));
    EXPECT_EQ(xml.count(QStringLiteral("<row>")), 4); // the head and the three lines as they stand
}

} // namespace
} // namespace br::erp
