/*
 * Tests the data editor on a small filled till, with the clipboard held in memory and the login
 * routines replaced. Most tests begin with open(), which scripts the frame and its table windows,
 * opens them and returns the frame; window() then finds a table window by name. A table window
 * pairs the grid fg with the model Data1 and, where it has a detail, fg2 with Data2. The tests act
 * on the grids or the models and read the outcome from the model, the clipboard or the database
 * itself. The resize rules at the end are plain functions and need no editor.
 */
#include "backoffice/Clipboard.h"
#include "backoffice/DataEditLayout.h"
#include "backoffice/FrmDataEdit2.h"

#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "TestClock.h"
#include "TestHelpers.h"
#include "TillDatabase.h"
#include "base/Password.h"
#include "core/CoreRoutines.h"
#include "core/GlobalState.h"
#include "db/Database.h"
#include "prompt/Hourglass.h"

#include <gtest/gtest.h>

namespace br {
namespace {

using test::T;

// A clipboard in memory. It counts its writes, so a key that copied nothing can be told from one
// that copied the text already there.
class TextClipboard : public Clipboard
{
public:
    QString text() const override { return held; }
    void setText(const QString &text) override
    {
        held = text;
        ++writes;
    }
    // Tests assign this directly to prepare a paste, which does not count as a write.
    QString held;
    int writes = 0;
};

class DataEditorTest : public ::testing::Test
{
protected:
    DataEditorTest() : prompts(script)
    {
        // The clipboard in force until now is kept for the destructor. clip is a member, so
        // leaving it set would leave a pointer to a dead object.
        before = setClipboard(&clip);
        // Sets both rights to grant, so with grant false a login leaves the user without them. The
        // count tells how often a write asked.
        recorder.replace(routines::ShowLogin, [this] {
            ++logins;
            gs().IsAdministrator = gs().IsSuperuser = grant;
        });
        recorder.replace(routines::LogOut, [] { gs().IsAdministrator = gs().IsSuperuser = false; });
        // Logged in from the start, so a write asks for a login only in a test that takes the
        // right away first.
        gs().IsAdministrator = true;
        till.insert("Products", {{"ID", "100"}, {"Description", T("Kaffe")}, {"Price", 30.0}});
        // The number has blanks around it and an apostrophe in it, while its price rows below are
        // stored under O'B. The detail is found only if the number is trimmed, and the apostrophe
        // would end a quoted text in SQL.
        till.insert("Products", {{"ID", " O'B "}, {"Description", T("Øl")}, {"Price", 45.0}});
        till.insert("Products", {{"ID", "300"}, {"Description", T("Kakao")}, {"Price", 25.0}});
        till.insert("PriceMatrix", {{"ProdNo", "100"}, {"SalePr", 28.0}});
        till.insert("PriceMatrix", {{"ProdNo", "O'B"}, {"SalePr", 40.0}});
        till.insert("PriceMatrix", {{"ProdNo", "O'B"}, {"SalePr", 41.0}});
        till.insert("Sales", {{"ID", 7}});
        till.insert("Sales", {{"ID", 8}});
        // Each line has its own amount, so the amounts shown tell which sale they belong to: 10
        // for sale 7, 20 and 21 for sale 8.
        till.insert("SalesLines", {{"SalesID", 7}, {"Amount", 10.0}});
        till.insert("SalesLines", {{"SalesID", 8}, {"Amount", 20.0}});
        till.insert("SalesLines", {{"SalesID", 8}, {"Amount", 21.0}});
        // A single blank is also what the editor stores when a password is emptied.
        till.insert("SelBuy", {{"ID", 1}, {"Name", "Kari"}, {"Pwd", " "}});
    }
    ~DataEditorTest() override
    {
        // This body runs before the members are destroyed, so the editor goes while the till, the
        // prompt and the clipboard still exist.
        if (FrmDataEdit2 *open = dataEditor())
            open->unload();
        setClipboard(before);
    }

    // Opens the editor: the frame, then its seven windows in their order.
    FrmDataEdit2 &open()
    {
        // The expected names come from the design table itself, so a window added there is
        // expected here too.
        script.expectForm("frmDataEdit2");
        for (const DataTableDesign &design : dataTableDesigns())
            script.expectForm(QString::fromLatin1(design.name));
        ShowDataEditor();
        script.verify();
        EXPECT_NE(dataEditor(), nullptr);
        return *dataEditor();
    }
    // Needs an open editor and one of its window names. A table window closed on its own is still
    // found while the frame is open.
    FrmDataTable &window(const char *name) { return *dataEditor()->table(QString::fromLatin1(name)); }

    // The shown text of one column from the top row down. A missing model and a model without rows
    // both give an empty list.
    static QStringList column(EditableTableModel *m, int col)
    {
        QStringList out;
        for (int r = 0; m && r < m->rowCount(); ++r)
            out << m->index(r, col).data().toString();
        return out;
    }
    // Finds a column by its field name without regard to case, or gives -1.
    static int columnOf(EditableTableModel *m, const char *field)
    {
        for (int c = 0; c < m->columnCount(); ++c) {
            if (m->column(c).field.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                return c;
        }
        return -1;
    }

    test::TillDatabase till;
    ScriptedPrompt script;
    ScopedPrompt prompts;
    TextClipboard clip;
    Clipboard *before = nullptr;
    TestClock clock;
    test::RoutineRecorder recorder;
    // What the next ShowLogin gives; read when the routine is called, so a test may change it
    // after the editor is open.
    bool grant = true;
    int logins = 0;
};

TEST_F(DataEditorTest, OpensTheSevenWindowsWithTheSalesWindowActiveAndListsTheOpenOnes)
{
    // Static, so the handler below can reach it without a capture. It keeps its contents between
    // runs in one process and is therefore emptied first.
    static std::vector<bool> pointer;
    pointer.clear();
    Hourglass::setHandler([](bool shown) { pointer.push_back(shown); });
    FrmDataEdit2 &frame = open();
    // Taken off straight after the opening, so later use of the hourglass is not counted. One true
    // and one false are expected for all the windows together.
    Hourglass::setHandler(nullptr);
    EXPECT_EQ(pointer, (std::vector<bool>{true, false})) << "the hourglass while the windows open, once";
    QStringList names, items;
    for (const auto &t : frame.tables())
        names << t->name() + QLatin1Char(':') + t->caption();
    EXPECT_EQ(names, QStringList({"frmDataCustomers:Kunder", "frmDataProducts:Produkter", "frmDataBarCodes:Strekkoder",
                                  "frmDataSelBuy:Selgere", "frmDataTax:Avgiftskoder", "frmDataPrDcMat:Rabattmatrise",
                                  "frmDataSales:Salgstranser"}));
    // The sales window is the last one opened, and the last one opened is the active one.
    EXPECT_EQ(frame.activeTable(), &window("frmDataSales"));

    // Closing a table window closes only it; the list follows.
    window("frmDataTax").closeByFrame();
    // Items that are not visible are passed over, and the checked one gets a star. The list thus
    // shows that Avgiftskoder is gone and that Salgstranser is still the active window.
    for (MenuItem *item : frame.mnuTables.children()) {
        if (item->visible())
            items << item->caption() + (item->checked() ? QStringLiteral("*") : QString());
    }
    EXPECT_EQ(items, QStringList({"Kunder", "Produkter", "Strekkoder", "Selgere", "Rabattmatrise", "Salgstranser*"}));
    EXPECT_TRUE(window("frmDataSales").isVisible());

    // Choosing a window activates it.
    script.expectForm("frmDataCustomers");
    // The first item is Kunder, as in the list just compared.
    frame.mnuTables.children().front()->click();
    EXPECT_EQ(frame.activeTable(), &window("frmDataCustomers"));

    // Opening again brings the frame forward and changes nothing else.
    script.expectForm("frmDataEdit2");
    // Only the frame is scripted this time: no table window is shown again, and the closed tax
    // window stays closed.
    ShowDataEditor();
    script.verify();
    EXPECT_EQ(dataEditor(), &frame);
    EXPECT_TRUE(window("frmDataTax").isUnloaded());

    // Closing the frame closes every window and the editor's connection.
    frame.closeByFrame();
    // The frame object is still there after its closing, so its tables can be read through the
    // reference, although dataEditor() no longer gives it out.
    for (const auto &t : frame.tables())
        EXPECT_TRUE(t->isUnloaded()) << t->name().toStdString();
    EXPECT_EQ(frame.database(), nullptr);
    EXPECT_EQ(dataEditor(), nullptr);
}

TEST_F(DataEditorTest, ATableThatCannotBeOpenedShowsItsErrorInItsWindow)
{
    // Dropped before the editor opens, since the tables are read as the windows open. The failure
    // stays in its own window, where the label takes the grid's place, and the other windows open
    // as usual.
    till.db().Execute("DROP TABLE ScanCode");
    open();
    FrmDataTable &codes = window("frmDataBarCodes");
    EXPECT_TRUE(codes.lblError.visible());
    EXPECT_TRUE(codes.lblError.caption().startsWith(T("Tabellen kunne ikke åpnes: 3265")))
        << codes.lblError.caption().toStdString();
    EXPECT_FALSE(codes.fg.visible());
    // No customers are in the till, so this grid is empty without an error. The label is what
    // tells an empty table from one that could not be opened.
    EXPECT_EQ(column(window("frmDataCustomers").Data1(), 0), QStringList());
    EXPECT_FALSE(window("frmDataCustomers").lblError.visible());
    EXPECT_EQ(window("frmDataProducts").Data1()->rowCount(), 3);
}

TEST_F(DataEditorTest, TheDetailFollowsTheCurrentRowWithItsValueBound)
{
    open();
    FrmDataTable &products = window("frmDataProducts");
    const int salePr = columnOf(products.Data2(), "SalePr");
    // The first product's rows are shown from the start.
    EXPECT_EQ(column(products.Data2(), salePr), QStringList({"28"}));
    // A number with blanks and an apostrophe finds the rows of the trimmed number.
    products.fg.setRow(1);
    EXPECT_EQ(column(products.Data2(), salePr), QStringList({"40", "41"}));
    // Product 300 has no price rows, so the detail must be emptied and not keep those of the
    // product before it.
    products.fg.setRow(2);
    EXPECT_EQ(column(products.Data2(), salePr), QStringList());

    FrmDataTable &sales = window("frmDataSales");
    const int amount = columnOf(sales.Data2(), "Amount");
    EXPECT_EQ(column(sales.Data2(), amount), QStringList({"10"}));
    sales.fg.setRow(1);
    EXPECT_EQ(column(sales.Data2(), amount), QStringList({"20", "21"}));
    // Emptied from elsewhere, the table's rows and its grid's current row go:
    // the lines keep theirs.
    sales.Data1()->setQuery(QStringLiteral("ID = 0"), {}, {});
    EXPECT_EQ(sales.fg.row(), -1);
    EXPECT_EQ(column(sales.Data2(), amount), QStringList({"20", "21"}));
}

TEST_F(DataEditorTest, ABlankSaleNumberShowsNoLines)
{
    till.db().Execute("DELETE FROM Sales");
    // This sale without a number is the only one and so the current row from the start. Null
    // equals nothing, so no line may be found for it.
    till.insert("Sales", {{"ID", Value::null()}});
    till.insert("SalesLines", {{"SalesID", 0}, {"Amount", 99.0}});
    till.db().Execute("DELETE FROM SalesLines WHERE SalesID = 0");
    open();
    FrmDataTable &sales = window("frmDataSales");
    EXPECT_EQ(sales.Data2()->rowCount(), 0);
}

// One key press on a products cell and its effect. The shift state counts as a whole: key 45
// copies with Ctrl, pastes with Shift, and does nothing with both or with neither.
struct KeyCase
{
    int key;
    int shift;
    const char *does; // "copy", "paste" or ""
};

TEST_F(DataEditorTest, ClipboardKeysNeedTheirExactShiftStateAndTheKeyGoesOnToTheGrid)
{
    open();
    FrmDataTable &customers = window("frmDataCustomers");
    FrmDataTable &products = window("frmDataProducts");
    const int description = columnOf(products.Data1(), "Description");
    const int ctrl = vbCtrlMask, shift = vbShiftMask, alt = vbAltMask;
    const KeyCase cases[] = {
        {'C', ctrl, "copy"},         {'X', ctrl, "copy"},          {45, ctrl, "copy"},
        {'V', ctrl, "paste"},        {45, shift, "paste"},         {'C', ctrl | shift, ""},
        {'V', ctrl | shift, ""},     {'X', ctrl | alt, ""},        {'C', shift, ""},
        {'V', shift, ""},            {45, 0, ""},                  {45, ctrl | shift, ""},
        {'V', alt, ""},              {'C', ctrl | shift | alt, ""}, {'D', ctrl, ""},
    };
    (void)customers;
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " shift " << c.shift);
        // A paste in the case before may have written Te, so the cell is set back in the table and
        // read again before each key.
        till.db().Execute("UPDATE Products SET Description = 'Kaffe' WHERE ID = '100'");
        products.Data1()->requery();
        products.fg.setCurrentCell(0, description);
        ASSERT_TRUE(products.fg.SetFocus());
        // Te on the clipboard and Kaffe in the cell keep the outcomes apart: a copy leaves Kaffe
        // in both, a paste Te in both, and a key without effect leaves each as it was.
        clip.held = QStringLiteral("Te");
        clip.writes = 0;
        // The key types nothing: the grid still gets it.
        EXPECT_FALSE(products.typeKey(c.key, c.shift));
        const QString now = products.Data1()->index(0, description).data().toString();
        if (QLatin1String(c.does) == QLatin1String("copy")) {
            EXPECT_EQ(clip.held, "Kaffe");
            EXPECT_EQ(now, "Kaffe"); // Ctrl+X removes nothing
        } else if (QLatin1String(c.does) == QLatin1String("paste")) {
            EXPECT_EQ(now, "Te");
            EXPECT_EQ(clip.writes, 0);
        } else {
            EXPECT_EQ(clip.writes, 0);
            EXPECT_EQ(now, "Kaffe");
        }
    }
    // Neither the products window's price matrix nor the tax codes take the keys.
    clip.writes = 0;
    // The focus decides which grid gets the key, so it has to be on the price matrix before the
    // key is typed.
    ASSERT_TRUE(products.fg2.SetFocus());
    products.typeKey('C', ctrl);
    FrmDataTable &tax = window("frmDataTax");
    ASSERT_TRUE(tax.fg.SetFocus());
    tax.typeKey('C', ctrl);
    EXPECT_EQ(clip.writes, 0);
}

TEST_F(DataEditorTest, CopyTakesTheBlockWithTabsAndCarriageReturns)
{
    open();
    FrmDataTable &products = window("frmDataProducts");
    const int description = columnOf(products.Data1(), "Description");
    const int price = columnOf(products.Data1(), "Price");
    // The selection is one rectangle, so the two columns must be neighbours for the block to hold
    // just these two.
    ASSERT_EQ(price, description + 1);
    products.fg.setCurrentCell(0, description);
    // First row, first column, last row, last column: two products by two fields.
    products.fg.setSelection({0, description, 1, price});
    products.fg.SetFocus();
    products.typeKey('C', vbCtrlMask);
    // A tab stands between cells and a carriage return between rows, with none after the last row.
    // The prices 30.0 and 45.0 are copied as 30 and 45.
    EXPECT_EQ(clip.held, T("Kaffe\t30\rØl\t45"));
}

TEST_F(DataEditorTest, APasteWritesEveryCellButTheRefusedOneWhichIsShown)
{
    open();
    FrmDataTable &products = window("frmDataProducts");
    const int description = columnOf(products.Data1(), "Description");
    products.fg.setCurrentCell(0, description);
    products.fg.SetFocus();
    // Two rows of two cells, with a decimal comma in the first price and a word where the second
    // should be. The return at the end starts no third row: Kakao is left as it was.
    clip.held = QStringLiteral("Te\t12,5\rSaft\tmye\r");
    QString refusal;
    // Makes the same assignment directly on the table to get the database's own wording, so the
    // message below is compared with the real text and not with a copy of it.
    const int number = test::errorOf(
        [&] {
            auto rs = till.db().OpenRecordset(QStringLiteral("Products"), dbOpenTable);
            rs->Edit();
            rs->setValue(QStringLiteral("Price"), Value("mye"));
        },
        &refusal);
    ASSERT_EQ(number, 3421);
    // Rows are counted from 1 in the message: the refused cell is in row index 1 and is listed as
    // 2, with its field name. One box covers the whole paste.
    script.expectMessage(T("Disse cellene ble ikke lagret:\n2, Price: 3421 - ") + refusal, MsgResult::OK)
        .withIcon(MsgIcon::Critical)
        .withTitle("Kasse 1");
    products.typeKey('V', vbCtrlMask);
    script.verify();
    // Saft is stored although the price beside it is refused and stays 45. A refusal holds back
    // its own cell, not the row or the rest of the paste.
    EXPECT_EQ(till.rows("SELECT ID, Description, Price FROM Products ORDER BY rowid"),
              QStringList({"100|Te|12,5", T(" O'B |Saft|45"), "300|Kakao|25"}));
    EXPECT_EQ(column(products.Data1(), description), QStringList({"Te", "Saft", "Kakao"}));
    // A refused cell must not leave a transaction open, or later writes would hang on it.
    EXPECT_EQ(till.db().transactionLevel(), 0);
}

// One login state at the time of a write, and what the write and the closing of the editor should
// lead to.
struct RightCase
{
    const char *name;
    bool administrator; // logged in before the write
    bool grant;         // the login asked for succeeds
    bool written;
    // Logins asked for by the first write alone; the count is compared before the row is removed.
    int logins;
    // A right the user already had outlives the editor, while a login given for a write ends when
    // the frame closes.
    bool loggedInAfterClose;
};

TEST_F(DataEditorTest, EveryWriteNeedsTheAdministratorAndALoginGivenThereEndsWithTheEditor)
{
    const RightCase cases[] = {
        {"logged in", true, false, true, 0, true},
        {"refused login", false, false, false, 1, false},
        {"login given", false, true, true, 1, false},
    };
    for (const RightCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The editor is opened with the right in each case, and the case's own state is set
        // afterwards. It is then the write, not the opening, that asks for a login.
        gs().IsAdministrator = true;
        FrmDataEdit2 &frame = open();
        FrmDataTable &customers = window("frmDataCustomers");
        FrmDataTable &tax = window("frmDataTax");
        gs().IsAdministrator = c.administrator;
        grant = c.grant;
        logins = 0;
        // The table is changed past the editor, so the model has to be queried again before it
        // shows this one row.
        till.db().Execute("DELETE FROM Tax");
        till.insert("Tax", {{"TaxCode", 3}, {"Description", T("Høy")}, {"Rate", 25.0}});
        tax.Data1()->requery();
        const bool set = tax.Data1()->setData(tax.Data1()->index(0, 1), QStringLiteral("Ny"));
        EXPECT_EQ(set, c.written);
        EXPECT_EQ(tax.Data1()->index(0, 1).data().toString(), c.written ? "Ny" : T("Høy"));
        EXPECT_EQ(logins, c.logins);
        // Rows added and deleted go through the same gate.
        EXPECT_EQ(tax.Data1()->removeRows(0, 1), c.written);
        // Read from the table and not the model: after a refused removal the row must still be
        // stored.
        EXPECT_EQ(till.rows("SELECT COUNT(*) FROM Tax"), QStringList({c.written ? "0" : "1"}));
        (void)customers;
        frame.closeByFrame();
        EXPECT_EQ(gs().IsAdministrator, c.loggedInAfterClose);
    }
}

TEST_F(DataEditorTest, ThePasswordShowsMaskedIsNeverCopiedAndATypedOneIsStoredAsAHash)
{
    till.db().Execute("UPDATE SelBuy SET Pwd = 'hemmelig'");
    open();
    FrmDataTable &sellers = window("frmDataSelBuy");
    EditableTableModel &m = *sellers.Data1();
    const int pwd = columnOf(&m, "Pwd");
    const QModelIndex cell = m.index(0, pwd);
    // Six dots for the eight letters of hemmelig: the mask does not follow the length of the
    // password.
    EXPECT_EQ(cell.data().toString(), T("••••••"));
    // Editing starts from an empty text, so the stored password is not handed to the cell's editor
    // either.
    EXPECT_EQ(cell.data(Qt::EditRole).toString(), QString());

    sellers.fg.setCurrentCell(0, pwd - 1);
    // Takes in the name and the password beside it. In the copy the password is an empty cell
    // after the tab, so the columns keep their places.
    sellers.fg.setSelection({0, pwd - 1, 0, pwd});
    sellers.fg.SetFocus();
    sellers.typeKey('C', vbCtrlMask);
    EXPECT_EQ(clip.held, "Kari\t");
    // A paste passes the password by.
    clip.held = QStringLiteral("Ola\tsnik");
    sellers.typeKey('V', vbCtrlMask);
    // Ola is stored as the name, while snik, meant for the password column, is dropped and the old
    // password stays.
    EXPECT_EQ(till.rows("SELECT Name, Pwd FROM SelBuy"), QStringList({"Ola|hemmelig"}));

    ASSERT_TRUE(m.setData(cell, QStringLiteral("Ny123")));
    const QString stored = till.rows("SELECT Pwd FROM SelBuy").value(0);
    EXPECT_TRUE(isPasswordHash(stored)) << stored.toStdString();
    EXPECT_TRUE(PasswordMatches(QStringLiteral("Ny123"), stored));
    // An emptied password is stored as a single blank and not as a hash.
    ASSERT_TRUE(m.setData(cell, QString()));
    EXPECT_EQ(till.rows("SELECT Pwd FROM SelBuy"), QStringList({" "}));
}

TEST_F(DataEditorTest, TypingSearchesTheCurrentColumnWithinTheDelay)
{
    // Kunde 000 to Kunde 149 take rows 0 to 149, so a row's number equals the number in its name.
    // The name added after them gets row 150.
    for (int i = 0; i < 150; ++i)
        till.insert("Customers", {{"ID", 1000 + i}, {"Name", QStringLiteral("Kunde %1").arg(i, 3, 10, QLatin1Char('0'))}});
    till.insert("Customers", {{"ID", 5000}, {"Name", T("Ærlig 50% AS")}});
    open();
    FrmDataTable &customers = window("frmDataCustomers");
    // With pages of 20 rows, row 120 is not among the first ones read, so the search has to fetch
    // more to find it. The new query starts the reading over with this size.
    customers.Data1()->setPageSize(20);
    customers.Data1()->requery();
    const int name = columnOf(customers.Data1(), "Name");
    customers.fg.setCurrentCell(0, name);
    customers.fg.SetFocus();

    // Beyond the rows read so far: they are read up to the row found.
    customers.typeKeys(QStringLiteral("kunde 12"));
    EXPECT_EQ(customers.fg.row(), 120);
    // 1.5 is within the delay, so the 3 is added to what was typed and the search is for kunde
    // 123. After the 2.5 below, K stands alone and finds Kunde 000.
    clock.advance(1.5);
    customers.typeKeys(QStringLiteral("3"));
    EXPECT_EQ(customers.fg.row(), 123);
    // Past the delay a new search starts, from the first row in this window.
    clock.advance(2.5);
    customers.typeKeys(QStringLiteral("K"));
    EXPECT_EQ(customers.fg.row(), 0);
    // Case and wild cards: Norwegian letters without regard to case, % as itself.
    clock.advance(3);
    customers.typeKeys(T("ærlig 50%"));
    EXPECT_EQ(customers.fg.row(), 150);
    // No match leaves the current row.
    clock.advance(3);
    customers.typeKeys(QStringLiteral("Z"));
    EXPECT_EQ(customers.fg.row(), 150);

    // The products grid searches from its current row on.
    FrmDataTable &products = window("frmDataProducts");
    const int description = columnOf(products.Data1(), "Description");
    // From row 1, ka finds Kakao in row 2. A search from the first row, as in the customers
    // window, would have stopped at Kaffe in row 0.
    products.fg.setCurrentCell(1, description);
    products.fg.SetFocus();
    products.typeKeys(QStringLiteral("ka"));
    EXPECT_EQ(products.fg.row(), 2);
}

struct ResizeCase
{
    const char *name;
    // A rule takes the window's size and the present places of its grids and returns the new
    // places.
    GridPlaces (*rule)(const TableWindowSize &, GridPlaces);
    // Width, height, whether the window is minimised, and a fourth value that only the tax cases
    // set to something other than 0.
    TableWindowSize size;
    GridPlaces expected;
};

// The limits themselves do not count as past: a single grid stays as it is at 500 by 6000 and is
// resized at 501 by 6001. A minimised window keeps its places however large its size is.
TEST(DataEditLayoutTest, TheRulesActOnlyPastTheirLimitsAndNeverGiveANegativeSize)
{
    // The places before resizing, each as left, top, width and height in twips. Windows with one
    // grid have no second rectangle.
    const GridPlaces single{{225, 990, 12525, 5820}, std::nullopt};
    const GridPlaces products{{135, 1170, 14775, 6000}, TwipRect{135, 7290, 14820, 2940}};
    const GridPlaces sales{{120, 945, 12885, 4290}, TwipRect{135, 5355, 12930, 3030}};
    const GridPlaces tax{{105, 945, 7365, 1170}, std::nullopt};
    // In the sales case 13515 by 8790, the upper grid gets 13515 - 500 = 13015 in width and half
    // the height, 4395. The lines start 100 below it, at 945 + 4395 + 100 = 5440, and get the
    // remaining 3350. At height 1002 they would start at 1546, below the bottom edge, so their
    // height is 0 and not negative.
    const ResizeCase cases[] = {
        {"single at its limits", resizeSingleGridWindow, {500, 6000, false, 0}, single},
        {"single past them", resizeSingleGridWindow, {501, 6001, false, 0}, {{225, 990, 1, 4501}, std::nullopt}},
        {"single minimised", resizeSingleGridWindow, {20000, 20000, true, 0}, single},
        {"products at its limits", resizeProductsWindow, {500, 1000, false, 0}, products},
        {"products small: an empty price matrix",
         resizeProductsWindow,
         {600, 1200, false, 0},
         {{135, 1170, 100, 800}, TwipRect{135, 2070, 100, 0}}},
        {"products large",
         resizeProductsWindow,
         {15120, 12000, false, 0},
         {{135, 1170, 14620, 8000}, TwipRect{135, 9270, 14620, 2000}}},
        {"products minimised", resizeProductsWindow, {15120, 12000, true, 0}, products},
        {"sales at its limits", resizeSalesWindow, {500, 1001, false, 0}, sales},
        {"sales past them: the lines end at the bottom edge",
         resizeSalesWindow,
         {13515, 8790, false, 0},
         {{120, 945, 13015, 4395}, TwipRect{135, 5440, 13015, 3350}}},
        {"sales too low for its lines",
         resizeSalesWindow,
         {13515, 1002, false, 0},
         {{120, 945, 13015, 501}, TwipRect{135, 1546, 13015, 0}}},
        {"tax at its limits", resizeTaxWindow, {1050, 1500, false, 100}, tax},
        {"tax past them", resizeTaxWindow, {1051, 1501, false, 101}, {{140, 945, 251, 1}, std::nullopt}},
        {"tax minimised", resizeTaxWindow, {5000, 5000, true, 500}, tax},
    };
    for (const ResizeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The start places belong to the rule under test; the cases at the limits or minimised
        // expect exactly these back.
        const GridPlaces start = c.rule == resizeProductsWindow ? products
                                 : c.rule == resizeSalesWindow ? sales
                                 : c.rule == resizeTaxWindow   ? tax
                                                               : single;
        const GridPlaces got = c.rule(c.size, start);
        EXPECT_EQ(got.fg, c.expected.fg);
        // Compared as optionals, so a rule that gives a second grid to a window with one grid
        // fails as well.
        EXPECT_EQ(got.fg2, c.expected.fg2);
    }
}

} // namespace
} // namespace br
