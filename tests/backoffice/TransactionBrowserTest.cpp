/*
 * Tests the window that browses and edits SalesLines: its layout, the rows and columns it shows,
 * the right needed to write, and the search by typing. The layout test calls a plain function with
 * frame sizes. The others fill a test database, open FrmEditTrans with Load and work on the model
 * from Data1, which exists from Load until the window is unloaded. Login and logout are replaced,
 * so the grant flag decides whether a login succeeds.
 */
#include "backoffice/FrmEditTrans.h"

#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "TestClock.h"
#include "TillDatabase.h"
#include "core/CoreRoutines.h"
#include "core/GlobalState.h"
#include "db/Database.h"

#include <gtest/gtest.h>

namespace br {
namespace {

// The resize rules at each limit, past it and minimised; every other edge
// keeps what it had.
TEST(EditTransLayoutTest, TheGridAndButtonFollowTheFrame)
{
    const EditTransLayout design{{300, 540, 10635, 4155}, {300, 5040, 1155, 375}};
    struct Case
    {
        FrameGeometry frame;
        EditTransLayout expected;
    };
    // Each rule has its own limit. Above a width of 500 the grid is the frame's width less 600, so
    // 11190 gives 10590, and 501 gives 0 instead of -99. Above a height of 6000 the grid's height
    // is the frame's less 2300 and the button's top is the frame's less 1500, so 8000 gives 5700
    // and 6500. A frame left of more than 50 moves the button to 500. A minimised frame changes
    // nothing, whatever its numbers.
    const Case cases[] = {
        {{0, 0, 11190, 6000}, {{300, 540, 10590, 4155}, {300, 5040, 1155, 375}}},
        {{0, 0, 500, 6000}, design},
        {{0, 0, 501, 6000}, {{300, 540, 0, 4155}, {300, 5040, 1155, 375}}},
        {{0, 0, 400, 8000}, {{300, 540, 10635, 5700}, {300, 6500, 1155, 375}}},
        {{0, 0, 400, 6001}, {{300, 540, 10635, 3701}, {300, 4501, 1155, 375}}},
        {{51, 0, 400, 5000}, {{300, 540, 10635, 4155}, {500, 5040, 1155, 375}}},
        {{50, 0, 400, 5000}, design},
        {{2000, 0, 20000, 20000, true}, design},
    };
    for (const Case &c : cases)
        EXPECT_EQ(layOutEditTrans(c.frame, design), c.expected)
            << c.frame.left << " " << c.frame.width << "x" << c.frame.height << (c.frame.minimised ? " min" : "");
}

class TransactionBrowserTest : public ::testing::Test
{
protected:
    TransactionBrowserTest() : prompts(script)
    {
        recorder.replace(routines::ShowLogin, [this] { gs().IsAdministrator = gs().IsSuperuser = grant; });
        recorder.replace(routines::LogOut, [] { gs().IsAdministrator = gs().IsSuperuser = false; });
        till.insert("SalesLines", {{"ID", 1}, {"SalesID", 7}, {"Description", "Kaffe"}, {"Amount", 25.0}});
        till.insert("SalesLines", {{"ID", 2}, {"SalesID", 7}, {"Description", "Kanelbolle"}, {"Amount", 30.0}});
        till.insert("SalesLines", {{"ID", 3}, {"SalesID", 8}, {"Description", "Kaffe"}, {"Amount", 12.5}});
    }

    // Finds a column by its caption, which is the field's name in the table, with case counting.
    // Gives -1 when there is none, and that must not be used to build an index.
    static int colOf(EditableTableModel &m, const QString &name)
    {
        for (int c = 0; c < m.columnCount(); ++c)
            if (m.headerData(c, Qt::Horizontal).toString() == name)
                return c;
        return -1;
    }

    test::TillDatabase till;
    ScriptedPrompt script;
    // Has to stand after script, which the constructor hands to it.
    ScopedPrompt prompts;
    test::RoutineRecorder recorder;
    bool grant = true;
};

TEST_F(TransactionBrowserTest, EveryLineWithEveryColumnInTheOrderOfItsID)
{
    // ID 2 is deleted and put in again so that the newest line has the middle ID. Ordered by ID it
    // is row 1; in the order of entry it would be last.
    till.db().Execute("DELETE FROM SalesLines WHERE ID = 2");
    till.insert("SalesLines", {{"ID", 2}, {"SalesID", 9}, {"Description", "Sist lagt inn"}});
    FrmEditTrans window;
    window.Load();
    EditableTableModel &m = *window.Data1();
    QStringList names;
    for (const ColumnSpec &c : till.db().Fields("SalesLines"))
        names << c.name;
    QStringList captions;
    for (int c = 0; c < m.columnCount(); ++c)
        captions << m.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(captions, names);
    const int desc = colOf(m, "Description");
    ASSERT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.index(1, desc).data().toString(), "Sist lagt inn");
    EXPECT_EQ(window.caption(), "Transaksjoner");
}

// The browser shows a quantity as stored: a weight to the gram.
TEST_F(TransactionBrowserTest, AWeightShowsAsStored)
{
    till.db().Execute("UPDATE SalesLines SET Qty = 0.235 WHERE ID = 1");
    till.db().Execute("UPDATE SalesLines SET Qty = 2 WHERE ID = 2");
    till.db().Execute("UPDATE SalesLines SET Qty = -0.005 WHERE ID = 3");
    FrmEditTrans window;
    window.Load();
    EditableTableModel &m = *window.Data1();
    const int qty = colOf(m, "Qty");
    // Without this stop a missing column would give -1, and the checks below would fail on empty
    // cells without telling why.
    ASSERT_GE(qty, 0);
    EXPECT_EQ(m.index(0, qty).data().toString(), "0,235");
    EXPECT_EQ(m.index(1, qty).data().toString(), "2");
    EXPECT_EQ(m.index(2, qty).data().toString(), "-0,005");
}

TEST_F(TransactionBrowserTest, AnEmptyTableGivesTheHeaderAndNoRows)
{
    till.db().Execute("DELETE FROM SalesLines");
    FrmEditTrans window;
    window.Load();
    EXPECT_EQ(window.Data1()->rowCount(), 0);
    // The columns must come from the table itself, as there is no row to take them from.
    EXPECT_GT(window.Data1()->columnCount(), 20);
}

// Each write asks for the administrator right as it stands then; a login
// given for a write ends when the window closes, one in force before stays.
TEST_F(TransactionBrowserTest, AWriteNeedsTheAdministratorRightWhenItHappens)
{
    struct Case
    {
        const char *name;
        bool loggedIn;
        bool grant;
        bool written;
        QStringList calls;
        bool loggedInAfterClose;
    };
    // The calls are those expected for the whole life of the window. A refused login is still
    // followed by LogOut at closing, while a user who was logged in before is neither asked nor
    // logged out.
    const Case cases[] = {
        {"logged in before", true, true, true, {}, true},
        {"login given", false, true, true, {"ShowLogin", "LogOut"}, false},
        {"login refused", false, false, false, {"ShowLogin", "LogOut"}, false},
    };
    for (const Case &c : cases) {
        // The cases share one database, and the first two change this amount, so each round starts
        // again from 25.
        till.db().Execute("UPDATE SalesLines SET Amount = 25 WHERE ID = 1");
        gs().IsAdministrator = c.loggedIn;
        // Must be set before the write, because the replaced ShowLogin reads it at that moment.
        grant = c.grant;
        FrmEditTrans window;
        window.Load();
        EditableTableModel &m = *window.Data1();
        const int amount = colOf(m, "Amount");
        EXPECT_EQ(m.setData(m.index(0, amount), "99,5"), c.written) << c.name;
        // After a refusal both the cell and the table must still hold 25, so the grid never shows
        // a value that was not stored.
        EXPECT_EQ(m.index(0, amount).data().toString(), c.written ? "99,5" : "25") << c.name;
        EXPECT_EQ(till.rows("SELECT Amount FROM SalesLines WHERE ID = 1"),
                  QStringList{c.written ? "99,5" : "25"})
            << c.name;
        // A second write in the same window asks no more.
        if (c.written) {
            EXPECT_TRUE(m.setData(m.index(1, amount), "31")) << c.name;
        }
        // The logout belongs to closing, so the window is closed before the calls are compared.
        window.btClose.click();
        EXPECT_EQ(recorder.take(), c.calls) << c.name;
        EXPECT_EQ(gs().IsAdministrator, c.loggedInAfterClose) << c.name;
    }
}

TEST_F(TransactionBrowserTest, AWrittenAmountIsThereWhenTheWindowOpensAgain)
{
    gs().IsAdministrator = true;
    FrmEditTrans window;
    window.Load();
    EditableTableModel &m = *window.Data1();
    const int amount = colOf(m, "Amount");
    ASSERT_TRUE(m.setData(m.index(2, amount), "14"));
    window.unload();
    EXPECT_EQ(window.Data1(), nullptr) << "the connection closes with the window";
    window.Load();
    // The model is fetched again because the one behind m belonged to the first opening.
    EXPECT_EQ(window.Data1()->index(2, amount).data().toString(), "14");
}

// Typed characters look down the current column from the current row for a
// cell that begins with them; 2 s without typing starts a new text.
TEST_F(TransactionBrowserTest, TypingLooksDownTheCurrentColumn)
{
    // Lets the test pass the 2 s limit by moving the clock instead of waiting.
    TestClock testClock;
    till.db().BeginTrans();
    // With the three lines of the fixture the IDs run from 1 to 2000 without a gap, so a line's
    // row is its ID less 1: "Vaffel" with ID 150 is row 149.
    for (int i = 4; i <= 2000; ++i)
        till.insert("SalesLines", {{"ID", i}, {"Description", i == 150 ? "Vaffel" : "Brus"}, {"Amount", 1.0}});
    till.db().CommitTrans();
    FrmEditTrans window;
    window.Load();
    EditableTableModel &m = *window.Data1();
    ASSERT_TRUE(window.fg.SetFocus());
    window.fg.setCol(colOf(m, "Description"));
    // The current row counts too, and case does not: "ka" stays on row 0 with Kaffe. The "n" that
    // follows without a pause makes the text "kan", which moves on to row 1.
    window.typeKeys("ka");
    EXPECT_EQ(window.fg.row(), 0) << "Kaffe";
    window.typeKeys("n");
    EXPECT_EQ(window.fg.row(), 1) << "Kan: Kanelbolle";
    testClock.advance(2.5);
    // The pause has dropped "kan". The search starts at row 1 and goes down, so it finds the Kaffe
    // on row 2 and not the one on row 0.
    window.typeKeys("kaf");
    EXPECT_EQ(window.fg.row(), 2) << "a new text from the current row: the next Kaffe";
    testClock.advance(2.5);
    window.typeKeys("v");
    EXPECT_EQ(window.fg.row(), 149) << "found beyond the rows read so far";
    EXPECT_EQ(m.index(149, colOf(m, "ID")).data().toString(), "150");
    testClock.advance(2.5);
    window.fg.setCurrentCell(0, colOf(m, "ID"));
    window.typeKeys("1999");
    EXPECT_EQ(window.fg.row(), 1998) << "far down: counted, not read";
    // Reaching row 1998 must not load the rows on the way; fewer than 1000 of the 2000 may be
    // held. The next check shows that a row near the target can still be read.
    EXPECT_LT(m.rowsInMemory(), 1000);
    EXPECT_EQ(m.index(1997, colOf(m, "ID")).data().toString(), "1998");
    testClock.advance(2.5);
    window.fg.setCurrentCell(149, colOf(m, "Description"));
    window.typeKeys("x");
    EXPECT_EQ(window.fg.row(), 149) << "nothing found: the row stays";
    testClock.advance(2.5);
    window.fg.setCurrentCell(0, colOf(m, "Amount"));
    // The amounts from the top show as 25, 30 and 12,5, so row 2 is the first to begin with this
    // text.
    window.typeKeys("12,");
    EXPECT_EQ(window.fg.row(), 2) << "a number as shown, with its decimal comma";
    EXPECT_EQ(till.rows("SELECT count(*) FROM SalesLines WHERE Description = 'Kaffe'"), QStringList{"2"})
        << "typing edits nothing";
}

} // namespace
} // namespace br
