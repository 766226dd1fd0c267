/*
 * Drives the product search dialog through FindProductForm with seven fixed products, and checks
 * what a search lists, what a pick writes to the main window and what the dialog keeps between
 * openings. The dialog is hidden when it closes and stays loaded, so search text, current row and
 * a hidden cost price column carry over to the next open() in the same test until UnloadDataForms
 * or CloseTables unloads it. Several tests rely on that order of openings. The recorder's list is
 * emptied by take(), which is called just before the step under test so that earlier calls do not
 * count.
 */
#include "core/Connections.h"
#include "core/CoreRoutines.h"
#include "sale/FrmFindProduct.h"
#include "sale/FrmMain.h"
#include "prompt/Hourglass.h"
#include "sale/MainWindowRoutines.h"
#include "sale/ProductEntry.h"
#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "sale/SearchDialogRoutines.h"
#include "TestHelpers.h"
#include "TillDatabase.h"

#include <gtest/gtest.h>

namespace br {
namespace {

using test::T;

// Every ID the list holds, read to its end as a scrolling view would.
QStringList foundIds(FindDialog &f)
{
    QueryListModel &list = f.list();
    while (list.canFetchMore())
        list.fetchMore();
    QStringList ids;
    for (int r = 0; r < list.rowCount(); ++r)
        ids << list.index(r, 0).data().toString();
    return ids;
}

// Keeps the order of on and off, so that a test can see the hourglass taken down again and not
// just put up.
std::vector<bool> hourglassSeen;

class FrmFindProductTest : public ::testing::Test
{
protected:
    FrmFindProductTest() : prompts(script)
    {
        resetFrmMain();
        Hourglass::setHandler([](bool shown) { hourglassSeen.push_back(shown); });
        hourglassSeen.clear();
        // Inserted out of number order, so that the table's own order starts with 1002 and the
        // sorted one with 1001. 7038 is a product number and also the start of a bar code, and
        // "50%" has the near miss "50 stk" beside it.
        const char *rows[][3] = {
            {"1002", "RØKTE pølser", "7040000000028"},
            {"1001", "Røkt laks 200g", "7038000000011"},
            {"7038", "Brunost", "7040000000035"},
            {"2001", "Smør 500g", "7040000000042"},
            {"2002", "O'Haras kake", "7040000000059"},
            {"3003", "50% rabatt-pose", "7040000000066"},
            {"3004", "50 stk poser", "7040000000073"},
        };
        for (const auto &r : rows)
            till.insert("Products", {{"ID", r[0]},
                                     {"Description", T(r[1])},
                                     {"BarCode", r[2]},
                                     {"Price", 49.9},
                                     {"CostPrice", 20.0}});
        till.setOption("ProductSort", "ID");
    }
    ~FrmFindProductTest() override
    {
        // The dialog is unloaded here, while the database it reads is still a living member.
        UnloadDataForms();
        Hourglass::setHandler(nullptr);
        resetFrmMain();
    }

    // Opens the dialog from the main window and plays the operator in it.
    void open(std::function<void(FrmFindProduct &)> operate)
    {
        script.expectForm<FrmFindProduct>("frmFindProduct", [&](FrmFindProduct &f) {
            f.activate();
            operate(f);
            if (f.isVisible())
                f.Hide();
        }).modal();
        FindProductForm();
        // Checked at every opening, so that a later open() in the same test starts with nothing
        // left over in the script.
        script.verify();
    }

    QStringList search(FrmFindProduct &f, const QString &text)
    {
        f.tbSearchText.setText(text);
        f.typeKey(vbKeyReturn);
        return foundIds(f);
    }

    test::TillDatabase till;
    ScriptedPrompt script;
    ScopedPrompt prompts;
    test::RoutineRecorder recorder;
};

TEST_F(FrmFindProductTest, ASearchFindsTheTextInDescriptionNumberOrBarCode)
{
    struct Case
    {
        const char *text;
        QStringList ids;
    };
    // Capital Ø matches small ø, and spaces round the text are dropped. "l*s" hits "laks" in 1001
    // and the "ls" of "pølser" in 1002, so the run may be empty. "50%" must not find 3004, which
    // it would if % stood for a run of characters; as a wildcard, "_" would list the whole table.
    const Case cases[] = {
        {"røkt", {"1001", "1002"}},
        {"RØKT", {"1001", "1002"}},
        {"  røKt ", {"1001", "1002"}},
        {"7038", {"1001", "7038"}}, // a bar code, a number
        {"l*s", {"1001", "1002"}},  // * is any run of characters
        {"r?kt", {"1001", "1002"}},
        {"O'Hara", {"2002"}},
        {"50%", {"3003"}}, // % and _ are plain characters
        {"_", {}},
        {"", {"1001", "1002", "2001", "2002", "3003", "3004", "7038"}},
    };
    open([&](FrmFindProduct &f) {
        for (const Case &c : cases)
            EXPECT_EQ(search(f, T(c.text)), c.ids) << c.text;
    });
    // The quote in "O'Hara" and the wildcard characters must not bring up a message either.
    EXPECT_TRUE(script.messageTexts().isEmpty());
}

// The sort clause is read at every search; one that names no column lists
// in the table's own order and runs nothing else.
TEST_F(FrmFindProductTest, TheListTakesTheSortOrderOfTheSettingsWhenItNamesColumns)
{
    open([&](FrmFindProduct &f) {
        EXPECT_EQ(foundIds(f).first(), "1001") << "the first list is in the configured order";
        till.setOption("ProductSort", "Description DESC");
        // Both descriptions begin with 50. The percent sign sorts after the space that follows in
        // 3004, so descending order puts 3003 first.
        EXPECT_EQ(search(f, "pose").join(','), "3003,3004");
        till.setOption("ProductSort", "Price; DELETE FROM Products");
        EXPECT_EQ(search(f, "").join(','), "1002,1001,7038,2001,2002,3003,3004");
        // Drops the shows of the searches above, leaving room for exactly one search.
        hourglassSeen.clear();
        search(f, "");
        EXPECT_EQ(hourglassSeen, (std::vector<bool>{true, false})) << "the hourglass shows while every product is listed";
    });
    // The seven rows of the constructor are still there, so the text after the semicolon was not
    // run.
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM Products").toInteger(), 7);
}

TEST_F(FrmFindProductTest, APickWritesTheProductNumberAndHidesTheDialog)
{
    frmMain().tbProductID.setText("999");
    // Writing "999" is itself recorded as a change. Taking it here leaves the pick's own write as
    // the one counted below.
    recorder.take();
    open([&](FrmFindProduct &f) {
        search(f, "røkt");
        // Rows count from 0: the search lists 1001 and 1002, so row 1 is 1002.
        f.SSDBGrid.setRow(1);
        f.typeKey(vbKeyReturn, vbCtrlMask);
        EXPECT_FALSE(f.isVisible());
    });
    EXPECT_EQ(frmMain().tbProductID.text(), "1002");
    EXPECT_EQ(recorder.take().count("tbProductID_Change"), 1);
    EXPECT_EQ(frmMain().activeControl(), &frmMain().tbProductID);

    // The next opening shows the same search and row; Cancel and Esc write nothing.
    open([&](FrmFindProduct &f) {
        EXPECT_EQ(f.tbSearchText.text(), T("røkt"));
        EXPECT_EQ(f.tbSearchText.selLength(), 4) << "typing replaces the last search";
        EXPECT_EQ(f.SSDBGrid.row(), 1);
        f.cmdCancel.press();
        EXPECT_FALSE(f.isVisible());
    });
    open([&](FrmFindProduct &f) {
        f.typeKey(vbKeyEscape);
        EXPECT_FALSE(f.isVisible());
    });
    EXPECT_EQ(frmMain().tbProductID.text(), "1002");

    // OK on an empty result empties the product number.
    open([&](FrmFindProduct &f) {
        // Here the product field is emptied, while the customer dialog leaves its number alone
        // when there is no row.
        search(f, "finnes ikke");
        f.cmdOK.press();
    });
    EXPECT_EQ(frmMain().tbProductID.text(), "");
}

TEST_F(FrmFindProductTest, KeysTypedInTheListContinueTheSearchText)
{
    open([&](FrmFindProduct &f) {
        const QStringList all = search(f, "");
        f.SSDBGrid.SetFocus();
        // The list passes the key on by its code, which has no case, so "r" arrives as "R". The
        // focus moves with it, and the letters that follow are typed straight into the box and
        // keep their case.
        f.typeKeys("r");
        EXPECT_EQ(f.tbSearchText.text(), "R") << "the key's code: a capital";
        EXPECT_EQ(f.activeControl(), &f.tbSearchText);
        // The caret stands behind the letter with nothing selected; otherwise the next key would
        // replace the "R" instead of following it.
        EXPECT_EQ(f.tbSearchText.selStart(), 1);
        EXPECT_EQ(f.tbSearchText.selLength(), 0);
        f.typeKeys(T("økt"));
        EXPECT_EQ(f.tbSearchText.text(), T("Røkt"));
        EXPECT_EQ(foundIds(f), all) << "no search before Enter";

        // Enter in the list, and Ctrl+Shift+Enter anywhere, do nothing.
        f.SSDBGrid.SetFocus();
        // The box now holds "Røkt", so a search started from the list would cut it down to two
        // rows. The full list below shows that none ran.
        f.typeKey(vbKeyReturn);
        f.typeKey(vbKeyReturn, vbCtrlMask | vbShiftMask);
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(foundIds(f), all);

        f.tbSearchText.SetFocus();
        f.typeKey(vbKeyReturn);
        EXPECT_EQ(foundIds(f), (QStringList{"1001", "1002"}));
    });
}

// A cost price column hidden at an activation stays hidden until the dialog
// is loaded again; a Null setting keeps it.
TEST_F(FrmFindProductTest, TheCostPriceShowsOnlyWhenTheSettingsAllowIt)
{
    const int cost = FrmFindProduct::CostPriceColumn;
    // Shown means both a width above 1 and a text in the cell. The text is also tested alone
    // further down, since a narrow column that still held the price would not be hidden.
    auto costShown = [cost](FrmFindProduct &f) {
        return f.SSDBGrid.colWidth(cost) > 1 && !f.list().index(0, cost).data().toString().isEmpty();
    };
    till.setOption("ViewCostPrice", Value::null());
    open([&](FrmFindProduct &f) { EXPECT_TRUE(costShown(f)); });
    till.setOption("ViewCostPrice", 0);
    open([&](FrmFindProduct &f) {
        EXPECT_FALSE(costShown(f));
        EXPECT_EQ(f.list().index(0, cost).data().toString(), "");
    });
    till.setOption("ViewCostPrice", -1);
    open([&](FrmFindProduct &f) {
        search(f, "");
        EXPECT_FALSE(costShown(f));
    });
    // The setting has been -1 since the opening before; it is the fresh load that brings the
    // column back.
    UnloadDataForms();
    open([&](FrmFindProduct &f) {
        EXPECT_EQ(f.tbSearchText.text(), "") << "loaded afresh";
        EXPECT_TRUE(costShown(f));
    });
}

// The edit dialog is the administrator's; a login made for it ends with it.
TEST_F(FrmFindProductTest, TheEditButtonOpensTheEditDialogForTheAdministrator)
{
    struct Case
    {
        bool administrator;
        bool loginGrants;
        QStringList calls;
    };
    // An administrator goes straight to the edit dialog. Anyone else gets the login, and LogOut
    // follows whether it was granted or not; when refused, the edit dialog is skipped between the
    // two.
    const Case cases[] = {
        {true, false, {"EditProductForm"}},
        {false, true, {"ShowLogin", "EditProductForm", "LogOut"}},
        {false, false, {"ShowLogin", "LogOut"}},
    };
    bool loginGrants = false;
    // Reads loginGrants by reference, so one replacement serves the whole table. A replaced
    // routine is still recorded.
    recorder.replace(routines::ShowLogin, [&] { gs().IsAdministrator = loginGrants; });
    for (const Case &c : cases) {
        loginGrants = c.loginGrants;
        gs().IsAdministrator = c.administrator;
        open([&](FrmFindProduct &f) {
            search(f, "røkt");
            recorder.take();
            f.btEditProduct.press();
            EXPECT_EQ(recorder.take(), c.calls);
            EXPECT_EQ(f.activeControl(), &f.tbSearchText) << "the search box has the focus again";
            // The edit dialog reads the row current in the list.
            EXPECT_EQ(f.currentRecord()->value("Description").toText(), T("Røkt laks 200g"));
        });
    }
    open([&](FrmFindProduct &f) {
        search(f, "finnes ikke");
        recorder.take();
        f.btEditProduct.press();
        EXPECT_TRUE(recorder.take().isEmpty()) << "no row, no edit and no login";
    });
}

// Maintenance unloads the dialog by its name: its connection is closed, and
// the next opening loads it afresh.
TEST_F(FrmFindProductTest, UnloadingTheDialogClosesItsConnection)
{
    // The shared pointer keeps the connection object alive after the form is gone, so that it can
    // still be asked whether it is open.
    std::shared_ptr<Database> connection;
    open([&](FrmFindProduct &f) {
        search(f, "røkt");
        connection = f.DataFindProduct().database();
    });
    // Hiding the dialog leaves the connection open; it is the unloading that has to close it.
    ASSERT_TRUE(connection && connection->isOpen());
    CloseTables();
    EXPECT_FALSE(connection->isOpen());
    EXPECT_TRUE(Form::loadedForms("frmFindProduct").empty());
    OpenTables();
    open([&](FrmFindProduct &f) {
        EXPECT_EQ(f.tbSearchText.text(), "");
        // A fresh dialog lists the seven products without a search.
        EXPECT_EQ(foundIds(f).size(), 7);
    });
}

} // namespace
} // namespace br
