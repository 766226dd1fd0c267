/*
 * Moves new and changed customers and products from the till's tables into a simulated SAP company
 * and checks both sides afterwards. A row's Status drives the flow: 1 is sent as an add, 2 as an
 * update, 0 is passed over. An accepted row falls to 0, while a refused or unknown one keeps its
 * Status and so is tried again next run. The tests read Status from the till, and partners and
 * items from the company's OCRD and OITM. Message boxes are scripted before the call that raises
 * them, and script.asked() keeps adding up over the whole test.
 */
#include "sap/SapSync.h"

#include "SapPostingFixture.h"

namespace br {
namespace {

using test::SapPostingFixture;

// Sets only the number and the name; the other fields keep the defaults of SapCustomer. The
// literals are decoded as UTF-8 so that names with Norwegian letters compare equal.
SapCustomer named(const char *id, const char *name)
{
    SapCustomer c;
    c.ID = QString::fromUtf8(id);
    c.Name = QString::fromUtf8(name);
    return c;
}

class SapSyncTest : public SapPostingFixture
{
protected:
    qint64 customerStatus(const char *id)
    {
        return tillValue(QStringLiteral("SELECT Status FROM Customers WHERE ID = ?"), {Value(id)}).toInteger();
    }
    qint64 productStatus(const char *id)
    {
        return tillValue(QStringLiteral("SELECT Status FROM Products WHERE ID = ?"), {Value(id)}).toInteger();
    }
    // A column name cannot be bound as a parameter, so both arguments go into the SQL text: pass
    // plain literals without quotes. A code the company does not hold gives an empty text, which
    // the rollback test relies on.
    QString partner(const char *column, const char *code)
    {
        return company.scalar(QStringLiteral("SELECT %1 FROM OCRD WHERE CardCode = '%2'").arg(column, code)).toText();
    }
    // The item's prices by list, "sales|cost".
    std::string prices(const QString &code)
    {
        auto item = co().GetBusinessObject<erp::Items>(erp::BoObjectTypes::oItems);
        EXPECT_TRUE(item->GetByKey(code));
        QStringList out;
        // PriceList() works as a cursor: SetCurrentLine must come before each read, or the same
        // list would be read again. QString::number drops trailing zeros, so lists holding 129.5
        // and 60 give "129.5|60".
        for (int i = 0; i < item->PriceList().Count(); ++i) {
            item->PriceList().SetCurrentLine(i);
            out << QString::number(item->PriceList()->Price);
        }
        return out.join(QLatin1Char('|')).toStdString();
    }
    // Queues the second box of a refusal, the one with the company's error. The tests queue it
    // right after the box that names the customer or product. The code ends up before the comma,
    // as in "Found error:-5002,".
    void expectFoundError(int code)
    {
        script.expectMessage(QStringLiteral("Found error:%1,").arg(code), MsgResult::OK)
            .withButtons(MsgButtons::OK)
            .withIcon(MsgIcon::None)
            .withTitle("Kelvorn");
    }
};

TEST_F(SapSyncTest, NothingPendingMakesNoCall)
{
    insert(QStringLiteral("Customers"), {{"ID", "20001"}, {"Name", "Åsen Rør AS"}, {"Status", 0}});
    insert(QStringLiteral("Products"), {{"ID", "C3"}, {"Description", "Kost"}, {"Status", 0}});
    // A one-shot refusal used as a tripwire. Had the sync tried to change the company for a row
    // with Status 0, the refusal would be spent there and the Add further down would succeed.
    co().refuseNextCall(-1, QStringLiteral("ingen kall ventet"));
    SynchronizeWithSAP();
    EXPECT_TRUE(script.asked().empty());
    // The company starts with three partners; the next test counts from the same number.
    EXPECT_EQ(company.count(QStringLiteral("OCRD")), 3);
    // The refusal still waits for the first call that changes the company.
    auto bp = co().GetBusinessObject<erp::BusinessPartners>(erp::BoObjectTypes::oBusinessPartners);
    bp->CardCode = QStringLiteral("20001");
    EXPECT_NE(bp->Add(), 0);
    EXPECT_EQ(co().GetLastError().code, -1);
}

TEST_F(SapSyncTest, NewAndChangedRowsAreSentAndClearedWhenAccepted)
{
    setOption("SAPSalesPriceList", 1);
    setOption("SAPCostPriceList", 2);
    // New customers: one with Nulls and leading blanks.
    insert(QStringLiteral("Customers"), {{"ID", "20001"},
                                         {"Name", "  Åsen Rør AS "},
                                         {"Address1", "Storgata 1"},
                                         {"Address2", "Postboks 7"},
                                         {"PostalCode", "9008"},
                                         {"PostalAddress", "Tromsø"},
                                         {"EMail", "post@asen.no"},
                                         {"Fax", "   "},
                                         {"Status", 1}});
    // Changed customers: one known, one the company does not hold.
    insert(QStringLiteral("Customers"), {{"ID", "10002"}, {"Name", "Fjellheim Elektro AS"}, {"Phone", "77 00 00 00"}, {"Status", 2}});
    // An update needs a partner to load. 99999 is not in the company and is not added instead, so
    // the row keeps Status 2 and no box is shown.
    insert(QStringLiteral("Customers"), {{"ID", "99999"}, {"Name", "Ukjent"}, {"Status", 2}});
    insert(QStringLiteral("Customers"), {{"ID", "30000"}, {"Name", "I takt"}, {"Status", 0}});
    // New and changed products, one changed that the company does not know.
    insert(QStringLiteral("Products"), {{"ID", "C3"}, {"Description", "Kost"}, {"CostPrice", 40}, {"Status", 1}});
    // List 1 takes the sales price and list 2 the cost price, so this row must read back as
    // "129.5|60".
    insert(QStringLiteral("Products"), {{"ID", "A1"}, {"Description", "Skrue 4x40 pakke"}, {"Price", 129.5}, {"CostPrice", 60}, {"Status", 2}});
    insert(QStringLiteral("Products"), {{"ID", "ZZ"}, {"Description", "Ukjent"}, {"Status", 2}});

    SynchronizeWithSAP();
    EXPECT_TRUE(script.asked().empty());

    EXPECT_EQ(customerStatus("20001"), 0);
    EXPECT_EQ(customerStatus("10002"), 0);
    EXPECT_EQ(customerStatus("99999"), 2); // silently, every run
    EXPECT_EQ(productStatus("C3"), 0);
    EXPECT_EQ(productStatus("A1"), 0);
    EXPECT_EQ(productStatus("ZZ"), 2);

    // Only leading blanks are cut: "  Åsen Rør AS " loses the two in front and keeps the one
    // behind.
    EXPECT_EQ(partner("CardName", "20001"), "Åsen Rør AS ");
    // On an add, a value with nothing in it arrives as one blank, not as an empty text. An update
    // treats such values differently, see AnUpdateNeverBlanksTheCompanysValues.
    EXPECT_EQ(partner("Phone1", "20001"), " "); // Null
    EXPECT_EQ(partner("Fax", "20001"), " ");    // blanks
    EXPECT_EQ(partner("Address", "20001"), "Storgata 1");
    // The till's columns do not match the company's by name: Address2 lands in MailAddres, and
    // PostalAddress in City.
    EXPECT_EQ(partner("MailAddres", "20001"), "Postboks 7");
    EXPECT_EQ(partner("City", "20001"), "Tromsø");
    EXPECT_EQ(partner("ZipCode", "20001"), "9008");
    EXPECT_EQ(partner("E_Mail", "20001"), "post@asen.no");
    EXPECT_EQ(partner("CardName", "10002"), "Fjellheim Elektro AS");
    EXPECT_EQ(partner("Phone1", "10002"), "77 00 00 00");
    // Three from the start plus 20001. The changed rows 10002 and 99999 add none.
    EXPECT_EQ(company.count(QStringLiteral("OCRD")), 4);

    EXPECT_EQ(prices(QStringLiteral("C3")), "0|40"); // a Null price sends 0
    EXPECT_EQ(prices(QStringLiteral("A1")), "129.5|60");
    EXPECT_EQ(company.scalar(QStringLiteral("SELECT ItemName FROM OITM WHERE ItemCode = 'A1'")).toText(),
              "Skrue 4x40 pakke");
}

// A new row whose number the company holds is ours only when the company's
// object holds what the row sends: an add of a run stopped before the row
// was cleared. Another firm under that number is told and left alone, and
// the row stays new.
TEST_F(SapSyncTest, ANewRowIsTakenAsAddedBeforeOnlyWhenTheCompanyHoldsItsValues)
{
    setOption("SAPSalesPriceList", 1);
    setOption("SAPCostPriceList", 2);
    // Gives partner 10001 values that the till row below leaves out. If the sync wrongly wrote to
    // this partner, the phone, address and city would change as well as the name.
    auto other = co().GetBusinessObject<erp::BusinessPartners>(erp::BoObjectTypes::oBusinessPartners);
    ASSERT_TRUE(other->GetByKey(QStringLiteral("10001")));
    other->Phone1 = QStringLiteral("75 00 00 00");
    other->Address = QStringLiteral("Kaia 2");
    other->City = QStringLiteral("Bodø");
    ASSERT_EQ(other->Update(), 0);
    insert(QStringLiteral("Customers"), {{"ID", "10001"}, {"Name", "Nordlys Kafé"}, {"Status", 1}});
    insert(QStringLiteral("Customers"), {{"ID", "20001"}, {"Name", "Åsen Rør AS"}, {"Phone", "77 11 22 33"}, {"Status", 1}});
    // B7 exists in the company as "Bøtte 10 liter", so the differing description alone marks this
    // row as another product. C3 is unknown there and is simply added.
    insert(QStringLiteral("Products"), {{"ID", "B7"}, {"Description", "Bøtte 10 l"}, {"Price", 89}, {"Status", 1}});
    insert(QStringLiteral("Products"), {{"ID", "C3"}, {"Description", "Kost"}, {"Price", 49.9}, {"Status", 1}});

    // Customers are handled before products, and each refusal raises two boxes: first the name,
    // then the error. Two refused rows make four boxes.
    script.expectMessage("Fikk ikke opprettet kunde 10001 - Nordlys Kafé", MsgResult::OK)
        .withIcon(MsgIcon::Exclamation)
        .withTitle(appTitle);
    expectFoundError(erp::errors::AlreadyExists);
    script.expectMessage("Fikk ikke opprettet produkt B7 - Bøtte 10 l", MsgResult::OK);
    expectFoundError(erp::errors::AlreadyExists);
    SynchronizeWithSAP();
    script.verify();
    EXPECT_EQ(customerStatus("10001"), 1);
    EXPECT_EQ(productStatus("B7"), 1);
    EXPECT_EQ(partner("CardName", "10001"), "Nordlys Bygg AS");
    EXPECT_EQ(partner("Phone1", "10001"), "75 00 00 00");
    EXPECT_EQ(partner("Address", "10001"), "Kaia 2");
    EXPECT_EQ(partner("City", "10001"), "Bodø");
    EXPECT_EQ(company.scalar(QStringLiteral("SELECT ItemName FROM OITM WHERE ItemCode = 'B7'")).toText(), "Bøtte 10 liter");

    // As a run stopped after the company's add leaves them: added, and the
    // rows still new. The next run clears them without a word; a row
    // changed since (another price) is no longer what was added.
    server().db->Execute(QStringLiteral("UPDATE Customers SET Status = 1 WHERE ID = '20001'"));
    server().db->Execute(QStringLiteral("UPDATE Products SET Status = 1 WHERE ID = 'C3'"));
    // The two refused rows are removed, since they are still new and would raise their boxes again
    // in the next run.
    server().db->Execute(QStringLiteral("DELETE FROM Customers WHERE ID = '10001'"));
    server().db->Execute(QStringLiteral("DELETE FROM Products WHERE ID = 'B7'"));
    SynchronizeWithSAP();
    // Still the four boxes of the first run, so the second run asked nothing.
    EXPECT_EQ(script.asked().size(), 4u);
    EXPECT_EQ(customerStatus("20001"), 0);
    EXPECT_EQ(productStatus("C3"), 0);
    // The company holds 49.9 for C3. With 59.9 the row no longer matches, so it is refused as a
    // duplicate and not taken as added before.
    server().db->Execute(QStringLiteral("UPDATE Products SET Status = 1, Price = 59.9 WHERE ID = 'C3'"));
    script.expectMessage("Fikk ikke opprettet produkt C3 - Kost", MsgResult::OK);
    expectFoundError(erp::errors::AlreadyExists);
    SynchronizeWithSAP();
    script.verify();
    EXPECT_EQ(productStatus("C3"), 1);
    // The refused row left the old sales price in place. The 0 is the cost price, which the row
    // never gave.
    EXPECT_EQ(prices(QStringLiteral("C3")), "49.9|0");
}

// A blank value of a changed row leaves the company's value as it is.
TEST_F(SapSyncTest, AnUpdateNeverBlanksTheCompanysValues)
{
    auto bp = co().GetBusinessObject<erp::BusinessPartners>(erp::BoObjectTypes::oBusinessPartners);
    ASSERT_TRUE(bp->GetByKey(QStringLiteral("10002")));
    bp->Phone1 = QStringLiteral("77 00 00 00");
    bp->City = QStringLiteral("Tromsø");
    ASSERT_EQ(bp->Update(), 0);
    insert(QStringLiteral("Customers"),
           {{"ID", "10002"}, {"Name", "Fjellheim Elektro AS"}, {"Phone", "  "}, {"PostalCode", "9010"}, {"Status", 2}});
    // A Null description is the same case for products: the item keeps its name, yet the row
    // counts as accepted.
    insert(QStringLiteral("Products"), {{"ID", "B7"}, {"Description", Value::null()}, {"Status", 2}});
    SynchronizeWithSAP();
    EXPECT_TRUE(script.asked().empty());
    // Skipping blank values does not hold the row back; it is cleared like any other accepted
    // update.
    EXPECT_EQ(customerStatus("10002"), 0);
    EXPECT_EQ(partner("CardName", "10002"), "Fjellheim Elektro AS");
    EXPECT_EQ(partner("Phone1", "10002"), "77 00 00 00");
    // The row gives no PostalAddress, the column that feeds City, so the city set above must
    // survive. PostalCode has a value and is written.
    EXPECT_EQ(partner("City", "10002"), "Tromsø");
    EXPECT_EQ(partner("ZipCode", "10002"), "9010");
    EXPECT_EQ(company.scalar(QStringLiteral("SELECT ItemName FROM OITM WHERE ItemCode = 'B7'")).toText(), "Bøtte 10 liter");
}

TEST_F(SapSyncTest, PricesGoToTheListsTheSettingsName)
{
    struct Case
    {
        const char *name;
        Value salesList;
        Value costList;
        const char *added;
    };
    // Lists count from 1, so 0, Null and negative numbers name no list and that price is not sent.
    // When both settings name list 2, the cost price of 40 is what remains and the sales price of
    // 99.5 is lost.
    const Case cases[] = {
        {"sales 1, cost 2", 1, 2, "99.5|40"},
        {"sales 2, cost 1", 2, 1, "40|99.5"},
        {"both the same list: the cost price stays", 2, 2, "0|40"},
        {"none", 0, Value::null(), "0|0"},
        {"negative: none", -1, 0, "0|0"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setOption("SAPSalesPriceList", c.salesList);
        setOption("SAPCostPriceList", c.costList);
        // Each case gets a code of its own, P1 to P5. A code used twice would meet the check for
        // items the company already holds.
        const QString code = QStringLiteral("P%1").arg(++n);
        EXPECT_TRUE(SAPAddItem(code, QStringLiteral("Vare"), 99.5, 40));
        EXPECT_EQ(prices(code), c.added);
    }
    // An update changes the name and the lists named, nothing else.
    setOption("SAPSalesPriceList", 1);
    setOption("SAPCostPriceList", 0);
    // P1 holds "99.5|40" from the first case. Only the sales list is named now, so 120 replaces
    // 99.5 while the cost price of 55 goes nowhere and 40 stays.
    EXPECT_TRUE(SAPUpdateItem(QStringLiteral("P1"), QStringLiteral("Vare, ny"), 120, 55));
    EXPECT_EQ(prices(QStringLiteral("P1")), "120|40");
    EXPECT_EQ(company.scalar(QStringLiteral("SELECT ItemName FROM OITM WHERE ItemCode = 'P1'")).toText(), "Vare, ny");
    EXPECT_TRUE(script.asked().empty());
}

TEST_F(SapSyncTest, RefusedUpdatesAreToldByName)
{
    // Loaded, then refused by the company: the name, then the error.
    co().refuseNextCall(-5002, QStringLiteral("Ugyldig verdi"));
    script.expectMessage("Fikk ikke endret kunde 10002 - Fjellheim", MsgResult::OK).withIcon(MsgIcon::Exclamation);
    expectFoundError(-5002);
    EXPECT_FALSE(SAPUpdateCustomer(named("10002", "Fjellheim")));
    co().refuseNextCall(-5002, QStringLiteral("Ugyldig verdi"));
    script.expectMessage("Fikk ikke endret produkt B7 - Bøtte", MsgResult::OK).withTitle(appTitle);
    expectFoundError(-5002);
    EXPECT_FALSE(SAPUpdateItem(QStringLiteral("B7"), QStringLiteral("Bøtte"), 1, 1));
    // The company holds "B7": a new "b7" is no object added before, but a
    // code the company refuses.
    script.expectMessage("Fikk ikke opprettet produkt b7 - Bøtte", MsgResult::OK);
    // The code clashes without regard to case, but the check for an earlier add tells "b7" from
    // "B7". The existing item must keep its name.
    expectFoundError(erp::errors::AlreadyExists);
    EXPECT_FALSE(SAPAddItem(QStringLiteral("b7"), QStringLiteral("Bøtte"), 1, 1));
    EXPECT_EQ(company.scalar(QStringLiteral("SELECT ItemName FROM OITM WHERE ItemCode = 'B7'")).toText(), "Bøtte 10 liter");
    // Refused with no error to report counts as accepted.
    co().refuseNextCall(0, QString());
    script.expectMessage("Fikk ikke opprettet kunde 20002 - Ny", MsgResult::OK);
    // Only the box with the name is queued here: with error code 0 there is no "Found error" box,
    // and the call returns true.
    EXPECT_TRUE(SAPAddCustomer(named("20002", "Ny")));
    script.verify();
}

TEST_F(SapSyncTest, AcceptedRowsStayAcceptedWhenTheDocumentsRollBack)
{
    insert(QStringLiteral("Customers"), {{"ID", "20001"}, {"Name", "Åsen Rør AS"}, {"Status", 1}});
    SynchronizeWithSAP();
    // The sync has finished before this transaction opens, so the rollback takes 20009 and leaves
    // 20001. Were 20001 undone too, its till row would already be at 0 and no later run would send
    // it.
    co().StartTransaction();
    auto bp = co().GetBusinessObject<erp::BusinessPartners>(erp::BoObjectTypes::oBusinessPartners);
    bp->CardCode = QStringLiteral("20009");
    ASSERT_EQ(bp->Add(), 0);
    co().EndTransaction(erp::BoWfTransOpt::wf_RollBack);
    EXPECT_EQ(partner("CardName", "20001"), "Åsen Rør AS");
    EXPECT_EQ(partner("CardName", "20009"), "");
    EXPECT_EQ(customerStatus("20001"), 0);
}

} // namespace
} // namespace br
