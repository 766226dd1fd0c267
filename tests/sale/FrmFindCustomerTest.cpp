/*
 * Drives the customer search dialog through FindCustomerForm, the routine that opens it, against a
 * script that plays the operator. The fixture fills a till database, queues what happens in the
 * dialog and which messages follow, and then opens it. Results are read from the dialog's list,
 * from the fields of the main window and from the recorder, which notes or replaces outside
 * routines. The main window and the hourglass handler are shared by the process, so the fixture
 * resets them on both sides of a test. Expectations go into the script before the form is opened;
 * script.verify() comes after.
 */
#include "core/Connections.h"
#include "core/CoreRoutines.h"
#include "sale/CustomerEntry.h"
#include "sale/FrmFindCustomer.h"
#include "sale/FrmMain.h"
#include "prompt/Hourglass.h"
#include "sale/MainWindowRoutines.h"
#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "sale/SearchDialogRoutines.h"
#include "TestHelpers.h"
#include "TillDatabase.h"

#include <gtest/gtest.h>

namespace br {
namespace {

using test::T;

const QString CreditBlocked = QStringLiteral(
    "Kunden er kredittsperret. Sjekk interne rutiner for fremgangsmåte for salg til kunde med kredittsperre.");
const QString RecalcQuestion = QStringLiteral("Skal salget rekalkuleres og priser overskrives?");

// The model hands its rows out in portions and rowCount() covers just those fetched so far, so
// without the loop a long result would be compared by its first portion.
QStringList listedIds(FindDialog &f)
{
    QueryListModel &list = f.list();
    while (list.canFetchMore())
        list.fetchMore();
    QStringList ids;
    for (int r = 0; r < list.rowCount(); ++r)
        ids << list.index(r, 0).data().toString();
    return ids;
}

// Counts the times the hourglass goes on, not off. It lives outside the fixture because the
// handler captures nothing; the constructor sets it back to 0.
int hourglassShows = 0;

class FrmFindCustomerTest : public ::testing::Test
{
protected:
    explicit FrmFindCustomerTest(bool useSAP = false) : till(useSAP), prompts(script)
    {
        resetFrmMain();
        hourglassShows = 0;
        Hourglass::setHandler([](bool shown) { hourglassShows += shown ? 1 : 0; });
        // In the ordinary till this is number order: 55 comes before 1234, where text order would
        // put 1234 first.
        till.setOption("CustomerSort", "ID");
    }
    ~FrmFindCustomerTest() override
    {
        // Members are destroyed after this body, so the forms are gone while the database and the
        // script still exist.
        UnloadDataForms();
        Hourglass::setHandler(nullptr);
        resetFrmMain();
    }

    // The number may be an integer or a text, to suit both kinds of till. An address or place not
    // given is stored as Null rather than left out.
    void customer(const Value &id, const Value &name, const Value &address = Value::null(),
                  const Value &place = Value::null(), test::Fields more = {})
    {
        test::Fields f{{"ID", id}, {"Name", name}, {"Address1", address}, {"PostalAddress", place}};
        f.insert(f.end(), more.begin(), more.end());
        till.insert("Customers", f);
    }

    // Opens the dialog as the main window does; the questions it asks come
    // after the dialog in the script (`thenExpect`).
    void open(std::function<void(FrmFindCustomer &)> operate, std::function<void()> thenExpect = {})
    {
        script.expectForm<FrmFindCustomer>("frmFindCustomer", [&](FrmFindCustomer &f) {
            f.activate();
            // A pick or Cancel hides the form by itself. If the operation leaves it showing, the
            // Hide after it ends the modal dialog so that FindCustomerForm can return.
            operate(f);
            if (f.isVisible())
                f.Hide();
        }).modal();
        if (thenExpect)
            thenExpect();
        FindCustomerForm();
    }

    QStringList search(FrmFindCustomer &f, const QString &text)
    {
        f.tbSearchText.setText(text);
        f.typeKey(vbKeyReturn);
        return listedIds(f);
    }

    // The order of declaration counts: prompts is built from script, so script has to come first,
    // and it is then also destroyed last of the two.
    test::TillDatabase till;
    ScriptedPrompt script;
    ScopedPrompt prompts;
    test::RoutineRecorder recorder;
};

// A text is looked for in name, address and place; as a number also as the
// customer number, and any other text as the customer numbered 0.
TEST_F(FrmFindCustomerTest, ASearchFindsNameAddressPlaceOrTheNumber)
{
    customer(0, "Kontantsalg");
    customer(1234, "Ola Hansen", "Storgata 1", "Oslo");
    customer(55, "Firma 1234 AS", "Postboks 9", "Bergen");
    customer(56, T("Kari Østli"), T("Ålesundvegen 3"), T("ÅLESUND"));
    customer(57, "Tom O'Neil", "Kaia 2", "Molde");
    customer(58, "Per", "Hansens gate 5", "Bergen");
    struct Case
    {
        const char *text;
        QStringList ids;
    };
    // "hansen" gives 58 by its address and 1234 by its name, with 0 in front. "12,5" is taken as a
    // number, so customer 0 stays out and nothing is found. The number of 24 digits gives an empty
    // list too, and a blank text lists the whole table.
    const Case cases[] = {
        {"1234", {"55", "1234"}},
        {"hansen", {"0", "58", "1234"}},
        {"østli", {"0", "56"}},
        {"ØSTLI", {"0", "56"}},
        {"ålesund", {"0", "56"}},
        {"O'Neil", {"0", "57"}},
        {"12,5", {}},
        {"123456789012345678901234", {}},
        {" ", {"0", "55", "56", "57", "58", "1234"}},
    };
    open([&](FrmFindCustomer &f) {
        for (const Case &c : cases)
            EXPECT_EQ(search(f, T(c.text)), c.ids) << c.text;
    });
    script.verify();
    // Nine searches, eight shows: the blank text adds none.
    EXPECT_EQ(hourglassShows, 8) << "no hourglass while every customer is listed";
}

class FrmFindCustomerSAPTest : public FrmFindCustomerTest
{
protected:
    FrmFindCustomerSAPTest() : FrmFindCustomerTest(true) {}
};

TEST_F(FrmFindCustomerSAPTest, TextNumbersAreSearchedLikeNames)
{
    // Text numbers are searched inside: "10" hits 110 and A10B as well as 10 itself, and 20
    // through its name. The order is that of texts, so 110 comes before 20.
    customer("10", "Alfa");
    customer("110", "Beta");
    customer("A10B", "Gamma");
    customer("20", "Delta 10");
    customer("30", "Epsilon");
    open([&](FrmFindCustomer &f) { EXPECT_EQ(search(f, "10"), (QStringList{"10", "110", "20", "A10B"})); });
    script.verify();
}

TEST_F(FrmFindCustomerTest, APickSetsTheSalesCustomerWarnsAndShowsItsTexts)
{
    customer(7, "Ola Hansen", "Storgata 1", "Oslo",
             {{"Discount", 7.5}, {"CrSusp", 1}, {"MemoFileName", "  /memo/ola.txt "},
              {"NotificationText", "  Husk rekvisisjon"}});
    Value memo = "unset";
    recorder.replace(routines::LoadMemo, [&memo](const Value &file) { memo = file; });
    open(
        [&](FrmFindCustomer &f) {
            f.SSDBGrid.dblClick(0);
            EXPECT_FALSE(f.isVisible());
        },
        [&] {
            // Queued in the order they are to come, the credit warning before the notification,
            // whose leading spaces are gone.
            script.expectMessage(CreditBlocked, MsgResult::OK).withIcon(MsgIcon::Exclamation).withTitle("Kasse 1");
            script.expectMessage("Melding: Husk rekvisisjon", MsgResult::OK)
                .withIcon(MsgIcon::Information)
                .withTitle("Kasse 1");
        });
    script.verify();
    EXPECT_EQ(frmMain().tbCustNo.text(), "7");
    EXPECT_EQ(frmMain().tbCustNm.text(), "Ola Hansen");
    EXPECT_EQ(frmMain().tbTotDcP.text(), "7,50");
    EXPECT_EQ(memo.toText(), "/memo/ola.txt");
    EXPECT_EQ(frmMain().activeControl(), &frmMain().tbProductID);
}

// A customer made in the till has no name or discount yet; a blank memo
// name hides the memo box, and a blank notification shows nothing.
TEST_F(FrmFindCustomerTest, ACustomerWithoutNameOrDiscountIsPickedWithEmptyTexts)
{
    customer(8, Value::null(), Value::null(), Value::null(),
             {{"Discount", Value::null()}, {"MemoFileName", "   "}, {"NotificationText", "   "}});
    // Starts as a text, so that the Null below shows LoadMemo was called; without a call "unset"
    // would remain.
    Value memo = "unset";
    recorder.replace(routines::LoadMemo, [&memo](const Value &file) { memo = file; });
    // An earlier name, so that an empty field afterwards means it was cleared.
    frmMain().tbCustNm.setText("Forrige");
    open([&](FrmFindCustomer &f) { f.typeKey(vbKeyReturn, vbCtrlMask); });
    script.verify();
    EXPECT_EQ(frmMain().tbCustNo.text(), "8");
    EXPECT_EQ(frmMain().tbCustNm.text(), "");
    EXPECT_EQ(frmMain().tbTotDcP.text(), "0,00");
    EXPECT_TRUE(memo.isNull());

    // With no row nothing is written.
    open([&](FrmFindCustomer &f) {
        search(f, "ingen slik");
        f.cmdOK.press();
    });
    script.verify();
    EXPECT_EQ(frmMain().tbCustNo.text(), "8");
}

// After the dialog a sale with lines is priced again, asked unless NoRecalc
// says not to, whether a customer was picked or not.
TEST_F(FrmFindCustomerTest, AfterTheDialogASaleWithLinesIsPricedAgain)
{
    struct Case
    {
        double saleTotal;
        const char *noRecalc;
        std::optional<MsgResult> answer;
        bool recalculated;
    };
    // A total of 0 asks nothing and prices nothing. A negative total counts as a sale with lines:
    // -20 with NoRecalc "1" is priced without a question. An empty NoRecalc asks just as "0" does.
    const Case cases[] = {
        {0, "0", std::nullopt, false},
        {100, "0", MsgResult::Yes, true},
        {100, "", MsgResult::No, false},
        {-20, "1", std::nullopt, true},
    };
    for (const Case &c : cases) {
        gs().SaleTotal = c.saleTotal;
        gs().NoRecalc = QString::fromLatin1(c.noRecalc);
        recorder.take();
        open([](FrmFindCustomer &f) { f.cmdCancel.press(); },
             [&] {
                 if (c.answer)
                     script.expectMessage(RecalcQuestion, *c.answer)
                         .withButtons(MsgButtons::YesNo)
                         .withIcon(MsgIcon::Question);
             });
        script.verify();
        EXPECT_EQ(recorder.take().contains("RecalcSale"), c.recalculated) << c.saleTotal << c.noRecalc;
    }
}

TEST_F(FrmFindCustomerTest, TheEditButtonOpensTheCustomerEditDialog)
{
    customer(7, "Ola Hansen");
    // With the administrator already logged in, the edit dialog is the one call recorded.
    gs().IsAdministrator = true;
    open([&](FrmFindCustomer &f) {
        recorder.take();
        f.btEditCustomer.press();
        EXPECT_EQ(recorder.take(), QStringList{"EditCustomerForm"});
        EXPECT_EQ(f.currentRecord()->value("Name").toText(), "Ola Hansen");
    });
    script.verify();
}

} // namespace
} // namespace br
