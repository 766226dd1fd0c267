/*
 * Runs the back office menu handlers against a test till, a scripted prompt and a recorder of
 * routine calls, and compares what each handler shows and calls with what its table row promises.
 * The largest test works out the expected boxes, calls and login state from a row, a start state
 * and whether a sale is open, then runs the handler and checks all of them. start() has to run
 * before a case's expectations count, because it resets login and sale and empties the recorder.
 * Login and log-out go through routines the fixture replaces, so the rights in the global state
 * and the main window's check mark move together.
 */
#include "backoffice/BackOfficeMenu.h"
#include "TestHelpers.h"
#include "backoffice/BackOfficeRoutines.h"
#include "backoffice/FrmKeyHelp.h"
#include "base/EndProgram.h"
#include "core/CoreRoutines.h"
#include "core/GlobalState.h"
#include "core/Login.h"
#include "dayend/FrmDayEnd.h"
#include "sale/FrmMain.h"
#include "sale/MainWindowRoutines.h"
#include "salemodel/SaleModel.h"
#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "TestClock.h"
#include "TillDatabase.h"

#include <gtest/gtest.h>

#include <functional>

namespace br {
namespace {

using br::test::T;

const QString SaleOpenText = T("Du må avslutte gjeldende salg før du kan endre i databasen.");
const QString NotAdministratorText = T("Du må være administrator for å endre instillinger.");

// Who is logged in when the item is chosen, and what the login dialog grants.
enum class Start { NoLogin, RefusedLogin, Superuser, Administrator };

// How an open sale stops an item: None ignores the sale, First shows the sale message and ends
// before a login is asked for, and FirstThenLogOut also logs out after the message.
enum class Guard { None, First, FirstThenLogOut };
// The right looked for before the action. An administrator also meets Superuser, since that login
// sets both rights.
enum class Need { None, Administrator, Superuser };
// What follows when the login asked for did not give the right: LogOut ends the login in force,
// Stay ends quietly and keeps it, Warn shows NotAdministratorText and keeps it.
enum class Refusal { LogOut, Stay, Warn };

// One row of the menu table: its guards, and what its action shows and calls.
struct Item
{
    // Goes only into the trace of a failing case; the handler is called through its pointer.
    const char *name;
    void (*handler)();
    Guard sale;
    Need right;
    Refusal refused;
    // The log-out after an action that was let through. The one after a refusal is decided by
    // refused instead.
    bool logOutAfter;
    // Scripts the action's boxes and windows. It is called only when the guards let the case
    // through, so nothing is scripted for a blocked item.
    std::function<void(ScriptedPrompt &)> expectAction;
    // The action's own calls in their order, arguments included. ShowLogin before them and LogOut
    // after them are added by the test.
    QStringList actionCalls;
};

// Holds the till, the prompt and the recorder for one test, and puts back what is global at the
// end: open windows and the handler for the program's end.
class BackOfficeMenuTest : public ::testing::Test
{
protected:
    BackOfficeMenuTest()
    {
        // The end of the program becomes a ProgramEnded exception, which lets the exit item be
        // tested without ending the test run.
        previousEnd = setEndProgramHandler(throwProgramEnded);
        // A positive counter, without which mnuFileNewCustomer_Click shows a message instead of
        // its window.
        till.setOption(QStringLiteral("NextCustomerNo"), Value(qint64(501)));
        // Makes the customers item choose UpdateCustomersVBus. The products setting is not touched
        // here, and the row for the prices expects ImportProductsVBus.
        gs().UpdateCustomers = QStringLiteral("1");
        // The real log-out, the main window's mark; a login dialog that
        // grants what the case says, as the real one sets the mark.
        recorder.replace(routines::LogOut, [] { LogOut(); });
        // Passes the role on to the real main window, so its check mark follows the login. taken()
        // leaves this call out of the comparison.
        recorder.replace(routines::ShowLoginState, [](LoginRole role) { frmMain().ShowLoginState(role); });
        recorder.replace(routines::ShowLogin, [this] {
            if (!grantAdministrator)
                return;
            // Both rights are given at once, so a granted login is enough for items that need
            // either of them.
            gs().IsAdministrator = gs().IsSuperuser = true;
            routines::ShowLoginState(LoginRole::Administrator);
        });
        // Differs from the 76 typed in the receipt copy row, so the number in PrintReceipt(76,1,0)
        // can only come from the answer and not from this result.
        recorder.setResult("LastSalesID", qint32(77));
    }
    ~BackOfficeMenuTest() override
    {
        // The day end window is not modal and stays open after its handler returns, so it has to
        // be closed before the next test.
        if (FrmDayEnd *open = openDayEndDialog())
            open->unload();
        frmKeyHelp().unload();
        setEndProgramHandler(previousEnd);
    }

    // Sets up one case. LogOut comes first, so that rights and check mark from the case before are
    // gone when the new ones are set.
    void start(Start who, bool saleOpen)
    {
        // An amount due is what makes a sale open: 25.0 gives an open one, 0.0 none.
        openSale().setAmountDue(saleOpen ? 25.0 : 0.0);
        LogOut();
        // Only NoLogin gets a dialog that grants. RefusedLogin starts equally logged out but is
        // given nothing, and a superuser who is asked for the administrator's right is refused as
        // well.
        grantAdministrator = who == Start::NoLogin;
        if (who == Start::Superuser) {
            gs().IsSuperuser = true;
            frmMain().ShowLoginState(LoginRole::Superuser);
        } else if (who == Start::Administrator) {
            gs().IsAdministrator = gs().IsSuperuser = true;
            frmMain().ShowLoginState(LoginRole::Administrator);
        }
        // Drops whatever the set-up recorded, so that the next take holds the handler's calls
        // alone.
        recorder.take();
    }

    // The routines called, without the main window's login display.
    QStringList taken()
    {
        QStringList calls = recorder.take();
        // A call with arguments is recorded with them in brackets, as in
        // ImportProductsVBus(false), so the name is matched as a prefix.
        calls.removeIf([](const QString &c) { return c.startsWith("ShowLoginState"); });
        return calls;
    }

    test::TillDatabase till;
    TestClock clock;
    ScriptedPrompt script;
    // Built from script, so it must be declared after it. Members are destroyed in reverse order,
    // which means script outlives it.
    ScopedPrompt scoped{script};
    test::RoutineRecorder recorder;
    EndProgramHandler previousEnd = nullptr;
    bool grantAdministrator = false;
};

// Expects one window by its form name and modality. The lambda keeps the pointer and not the text,
// so name has to be a literal or something else that outlives the row.
std::function<void(ScriptedPrompt &)> window(const char *name, bool modal)
{
    return [name, modal](ScriptedPrompt &s) { s.expectForm(QString::fromLatin1(name)).modal(modal); };
}

// Expects one input box; std::nullopt as the answer means that the box is cancelled. As in
// window(), only the pointer to the prompt is kept.
std::function<void(ScriptedPrompt &)> input(const char *prompt, std::optional<QString> answer)
{
    return [prompt, answer](ScriptedPrompt &s) { s.expectInput(T(prompt), answer); };
}

const std::function<void(ScriptedPrompt &)> nothingShown = [](ScriptedPrompt &) {};

// Builds the table, each row in the field order of Item. Some answers reach the call changed: "
// A-1 " is passed on as A-1, and 12,5 as customer 12.
std::vector<Item> items()
{
    using G = Guard;
    using N = Need;
    using R = Refusal;
    return {
        {"mnuGetPricesVBus_Click", mnuGetPricesVBus_Click, G::None, N::Administrator, R::LogOut, true, nothingShown,
         {"ImportProductsVBus(false)"}},
        {"mnuGetSpecificProductVBus_Click", mnuGetSpecificProductVBus_Click, G::None, N::Administrator, R::LogOut,
         true, input("Hvilket Produktnr skal hentes/oppdateres fra regnskapssystemet?", QStringLiteral(" A-1 ")),
         {"GetSpecificProductVBus(A-1)"}},
        {"mnuFileNewProduct_Click", mnuFileNewProduct_Click, G::None, N::Administrator, R::LogOut, true,
         window("frmNewProduct", true), {}},
        {"mnuGetCustomersVBus_Click", mnuGetCustomersVBus_Click, G::None, N::Administrator, R::LogOut, true,
         nothingShown, {"UpdateCustomersVBus(false)"}},
        {"mnuGetSpecificCustomerVBus_Click", mnuGetSpecificCustomerVBus_Click, G::None, N::Administrator, R::LogOut,
         true, input("Hvilket kundenummer skal hentes/oppdateres fra regnskapssystemet?", QStringLiteral("12,5")),
         {"GetSpecificCustomerVBus(12)"}},
        {"mnuFileNewCustomer_Click", mnuFileNewCustomer_Click, G::None, N::None, R::Stay, false,
         window("frmNewCustomer", true), {}},
        {"mnuFileChangeDate_Click", mnuFileChangeDate_Click, G::None, N::None, R::Stay, false,
         input("Registreringsdato skal settes til:", QStringLiteral("01.02.2027")), {}},
        {"mnuFileEditTax_Click", mnuFileEditTax_Click, G::None, N::Administrator, R::LogOut, true,
         window("frmEditTax", true), {}},
        {"mnuFileExit_Click", mnuFileExit_Click, G::None, N::None, R::Stay, false, nothingShown, {"<end 0>"}},
        {"mnuProcEditTrans_Click", mnuProcEditTrans_Click, G::None, N::Administrator, R::Stay, false, nothingShown,
         {"ShowEditTrans"}},
        {"mnuReportsReceiptCopy_Click", mnuReportsReceiptCopy_Click, G::None, N::Administrator, R::LogOut, true,
         input("Bongnummer som skal skrives på nytt:", QStringLiteral("76")), {"LastSalesID", "PrintReceipt(76,1,0)"}},
        {"mnuReportsDayEnd_Click", mnuReportsDayEnd_Click, G::First, N::Superuser, R::LogOut, true,
         [](ScriptedPrompt &s) {
             // The fixture adds no sales to the till, so the day end first says that it found no
             // dates. It opens its window all the same.
             s.expectMessage("Finner ingen datoer med transaksjoner.", MsgResult::OK);
             s.expectForm("frmDayEnd").modal(false);
         },
         {}},
        {"mnuSystemDatabaseEdit_Click", mnuSystemDatabaseEdit_Click, G::FirstThenLogOut, N::Administrator, R::LogOut,
         true, nothingShown, {"ShowDataEditor"}},
        {"mnuFileDataEdit2_Click", mnuFileDataEdit2_Click, G::FirstThenLogOut, N::Administrator, R::LogOut, true,
         nothingShown, {"ShowDataEditor"}},
        {"mnuSystemOptions_Click", mnuSystemOptions_Click, G::None, N::Administrator, R::Warn, true,
         window("frmOptions", true), {}},
        {"mnuReportsTimeChart_Click", mnuReportsTimeChart_Click, G::None, N::None, R::Stay, false, nothingShown,
         {"ShowTimeChart"}},
        {"mnuReportsTimeChart2_Click", mnuReportsTimeChart2_Click, G::None, N::None, R::Stay, false, nothingShown,
         {"ShowTimeChart2"}},
        {"mnuHelpContents_Click", mnuHelpContents_Click, G::None, N::None, R::Stay, false, window("frmKeyHelp", false),
         {}},
        {"mnuHelpAbout_Click", mnuHelpAbout_Click, G::None, N::None, R::Stay, false, window("frmAbout", true), {}},
    };
}

// Every item with no sale and with a sale open, from each login state: the
// routines it calls, the boxes and windows it shows, and whether a login is
// in force (with the menu's check mark) afterwards.
TEST_F(BackOfficeMenuTest, EachItemFollowsItsRowOfTheTable)
{
    for (const Item &item : items()) {
        for (const bool saleOpen : {false, true}) {
            for (const Start who : {Start::NoLogin, Start::RefusedLogin, Start::Superuser, Start::Administrator}) {
                SCOPED_TRACE(::testing::Message() << item.name << (saleOpen ? ", sale open" : ", no sale")
                                                  << ", start " << int(who));
                start(who, saleOpen);
                // From here on, administrator and superuser are the rights expected at each point
                // of the handler's run. They are changed along with calls and compared with the
                // global state at the end.
                bool administrator = who == Start::Administrator;
                bool superuser = administrator || who == Start::Superuser;
                QStringList calls;
                // A log-out takes both rights away, so the expected call and the two flags are
                // always changed together.
                const auto logOut = [&] {
                    calls << "LogOut";
                    administrator = superuser = false;
                };
                // The sale is looked at before the right. With a sale open, a guarded item
                // therefore never reaches ShowLogin, whoever is logged in.
                if (item.sale != Guard::None && saleOpen) {
                    script.expectMessage(SaleOpenText, MsgResult::OK)
                        .withIcon(MsgIcon::Information)
                        .withTitle("Kasse 1");
                    if (item.sale == Guard::FirstThenLogOut)
                        logOut();
                } else {
                    bool go = true;
                    // Asked twice, before and after the login, and so a lambda over the current
                    // flags. A superuser choosing mnuFileEditTax_Click fails the first time,
                    // ShowLogin grants nothing, the second time fails too, and LogOut then takes
                    // the superuser right as well.
                    const auto has = [&] { return item.right == Need::Superuser ? superuser : administrator; };
                    if (item.right != Need::None && !has()) {
                        calls << "ShowLogin";
                        // Mirrors the grant that start() turned on for this state and no other.
                        if (who == Start::NoLogin)
                            administrator = superuser = true;
                        if (!has()) {
                            go = false;
                            if (item.refused == Refusal::LogOut)
                                logOut();
                            else if (item.refused == Refusal::Warn)
                                script.expectMessage(NotAdministratorText, MsgResult::OK)
                                    .withIcon(MsgIcon::Exclamation)
                                    .withTitle("Kasse 1");
                        }
                    }
                    // Once through, the action's calls and the log-out follow. The receipt copy
                    // from NoLogin gives ShowLogin, LastSalesID, PrintReceipt(76,1,0), LogOut.
                    if (go) {
                        item.expectAction(script);
                        calls << item.actionCalls;
                        if (item.logOutAfter)
                            logOut();
                    }
                }
                try {
                    item.handler();
                } catch (const ProgramEnded &e) {
                    // Adds the end of the program to the recorded calls, so the exit code is
                    // compared in the same list. The exit row expects <end 0>.
                    recorder.calls << QStringLiteral("<end %1>").arg(e.exitCode);
                }
                script.verify();
                EXPECT_EQ(taken(), calls);
                EXPECT_EQ(gs().IsAdministrator, administrator);
                EXPECT_EQ(gs().IsSuperuser, superuser);
                // The mark stands for any login, a superuser's included, not just the
                // administrator's.
                EXPECT_EQ(frmMain().mnuFileLogin.checked(), administrator || superuser);
                // Without this, the day end window of one case would still be open when the next
                // one begins.
                if (FrmDayEnd *open = openDayEndDialog())
                    open->unload();
            }
        }
    }
}

// A not-modal window's item chosen again brings the one open window forward.
TEST_F(BackOfficeMenuTest, TheKeyHelpIsOneWindow)
{
    // Filled when the first window is shown and compared when the second is, so the same object
    // must be brought forward. Both lambdas hold it by reference until the clicks are done.
    FrmKeyHelp *first = nullptr;
    script.expectForm("frmKeyHelp", [&](Form &f) { first = dynamic_cast<FrmKeyHelp *>(&f); }).modal(false);
    script.expectForm("frmKeyHelp", [&](Form &f) { EXPECT_EQ(&f, first); }).modal(false);
    mnuHelpContents_Click();
    mnuHelpContents_Click();
    script.verify();
}

// Zero, a negative number and null all count as no counter: the message is shown, and neither a
// window nor a routine call follows. No login is needed to get that far, since the item asks for
// no right.
TEST_F(BackOfficeMenuTest, NewCustomerNeedsTheTillsCustomerCounter)
{
    for (const Value &counter : {Value(qint64(0)), Value(qint64(-3)), Value::null()}) {
        till.setOption(QStringLiteral("NextCustomerNo"), counter);
        script.expectMessage(T("Oppretting av kunde er ikke tilgjengelig på denne kassen."), MsgResult::OK)
            .withIcon(MsgIcon::Information);
        mnuFileNewCustomer_Click();
        script.verify();
    }
    EXPECT_TRUE(taken().isEmpty());
}

// The windows another part builds are bound by the program; unbound they do nothing.
TEST(BackOfficeWindowRoutines, UnboundOpenNothing)
{
    // The casts give the list one element type, whatever the signature of each routine.
    for (RoutineBase *r : {static_cast<RoutineBase *>(&routines::ShowDataEditor),
                           static_cast<RoutineBase *>(&routines::ShowEditTrans),
                           static_cast<RoutineBase *>(&routines::ShowTimeChart),
                           static_cast<RoutineBase *>(&routines::ShowTimeChart2)})
        EXPECT_FALSE(r->isBound()) << r->name().toStdString();
    // There is no result to compare; the test holds when each call returns without an exception.
    routines::ShowDataEditor();
    routines::ShowEditTrans();
    routines::ShowTimeChart();
    routines::ShowTimeChart2();
}

// "System &login": with the mark it logs out; with both rights nothing; else the login.
TEST_F(BackOfficeMenuTest, SystemLoginInItsThreeStates)
{
    // A superuser login sets the check mark, and a set mark makes the click log out without
    // opening the login.
    start(Start::Superuser, false);
    mnuFileLogin_Click();
    EXPECT_EQ(taken(), QStringList({"LogOut"}));
    EXPECT_FALSE(gs().IsSuperuser);
    EXPECT_FALSE(frmMain().mnuFileLogin.checked());

    // The start above left the dialog refusing. With the grant on and neither mark nor rights
    // left, the next click asks for a login and gets both rights and the mark.
    grantAdministrator = true;
    mnuFileLogin_Click();
    EXPECT_EQ(taken(), QStringList({"ShowLogin"}));
    EXPECT_TRUE(gs().IsAdministrator);
    EXPECT_TRUE(frmMain().mnuFileLogin.checked());

    // Both rights with no mark (a login the mark missed): nothing happens.
    frmMain().mnuFileLogin.setChecked(false);
    mnuFileLogin_Click();
    EXPECT_TRUE(taken().isEmpty());
    EXPECT_TRUE(gs().IsAdministrator);
}

// One answer given to both fetch boxes. The product number is text and the customer number a whole
// number, so the same answer may fetch a product and no customer.
struct AnswerCase
{
    const char *label;
    std::optional<QString> answer;
    const char *productCall;  // nullptr: nothing fetched
    const char *customerCall; // nullptr: nothing fetched
    // Concerns the customer box alone: 2147483647 is still fetched, 2147483648 gives the message
    // and no call. The product box passes both on as text.
    bool tooLarge = false;
};

// The two fetch boxes over one table of answers.
TEST_F(BackOfficeMenuTest, TheFetchBoxesAnswers)
{
    // Product numbers are trimmed and otherwise passed on as typed, 0 and -4 included. Customer
    // numbers are rounded half to even, 12,5 to 12 and 13,5 to 14, and text, zero and negative
    // numbers fetch nothing.
    const AnswerCase cases[] = {
        {"blank", QStringLiteral("   "), nullptr, nullptr},
        {"cancel", std::nullopt, nullptr, nullptr},
        {"text", QStringLiteral("kaffe"), "GetSpecificProductVBus(kaffe)", nullptr},
        {"zero", QStringLiteral("0"), "GetSpecificProductVBus(0)", nullptr},
        {"negative", QStringLiteral("-4"), "GetSpecificProductVBus(-4)", nullptr},
        {"half to even down", QStringLiteral("12,5"), "GetSpecificProductVBus(12,5)", "GetSpecificCustomerVBus(12)"},
        {"half to even up", QStringLiteral("13,5"), "GetSpecificProductVBus(13,5)", "GetSpecificCustomerVBus(14)"},
        {"fraction", QStringLiteral("7,4"), "GetSpecificProductVBus(7,4)", "GetSpecificCustomerVBus(7)"},
        {"largest", QStringLiteral("2147483647"), "GetSpecificProductVBus(2147483647)",
         "GetSpecificCustomerVBus(2147483647)"},
        {"too large", QStringLiteral("2147483648"), "GetSpecificProductVBus(2147483648)", nullptr, true},
        {"padded", QStringLiteral(" 42 "), "GetSpecificProductVBus(42)", "GetSpecificCustomerVBus(42)"},
    };
    for (const AnswerCase &c : cases) {
        SCOPED_TRACE(c.label);
        start(Start::Administrator, false);
        script.expectInput(T("Hvilket Produktnr skal hentes/oppdateres fra regnskapssystemet?"), c.answer)
            .withTitle(T("Hent spesifikt produkt"))
            .withDefault(QString());
        mnuGetSpecificProductVBus_Click();
        script.verify();
        QStringList expected;
        if (c.productCall)
            expected << c.productCall;
        // The log-out follows a cancelled or blank answer too, not only a fetch.
        expected << "LogOut";
        EXPECT_EQ(taken(), expected);

        // The product item has just logged out, so the administrator has to be set again, or the
        // customer item would ask for a login.
        start(Start::Administrator, false);
        script.expectInput(T("Hvilket kundenummer skal hentes/oppdateres fra regnskapssystemet?"), c.answer)
            .withTitle(T("Hent spesifikk kunde"))
            .withDefault("0");
        if (c.tooLarge)
            script.expectMessage(T("Kundenummeret er for stort."), MsgResult::OK);
        mnuGetSpecificCustomerVBus_Click();
        script.verify();
        expected.clear();
        if (c.customerCall)
            expected << c.customerCall;
        expected << "LogOut";
        EXPECT_EQ(taken(), expected);
    }
}

// The settings are text: empty, abc and 0 choose the import, 1 and 2 the update. A sale is open
// throughout, which these two items let pass.
TEST_F(BackOfficeMenuTest, TheImportsChooseByTheirSetting)
{
    struct Case
    {
        const char *setting;
        const char *products;
        const char *customers;
    };
    for (const Case &c : {Case{"", "ImportProductsVBus(false)", "ImportCustomersVBus(false)"},
                          Case{"abc", "ImportProductsVBus(false)", "ImportCustomersVBus(false)"},
                          Case{"0", "ImportProductsVBus(false)", "ImportCustomersVBus(false)"},
                          Case{"1", "UpdateProductsVBus(false)", "UpdateCustomersVBus(false)"},
                          Case{"2", "UpdateProductsVBus(false)", "UpdateCustomersVBus(false)"}}) {
        SCOPED_TRACE(c.setting);
        // Both settings get the same value, so each row can check the products and the customers
        // item.
        gs().UpdateProducts = gs().UpdateCustomers = QString::fromLatin1(c.setting);
        start(Start::Administrator, true);
        mnuGetPricesVBus_Click();
        EXPECT_EQ(taken(), QStringList({c.products, "LogOut"}));
        start(Start::Administrator, true);
        mnuGetCustomersVBus_Click();
        EXPECT_EQ(taken(), QStringList({c.customers, "LogOut"}));
    }
}

} // namespace
} // namespace br
