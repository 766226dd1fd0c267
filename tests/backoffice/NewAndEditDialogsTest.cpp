/*
 * Tests the windows that create and edit customers and products, checking both what the operator
 * sees and what reaches the database. The creation tests load a window directly, fill its boxes,
 * press save and read the tables back. The edit tests go through a find window: it is loaded
 * first, its current row decides what the edit window shows, and a handler queued on the script
 * works the modal window while it is open. Expected forms and messages are therefore queued before
 * the call that raises them. Status ties the two halves together: creation stores 1, editing
 * stores 2, and the edit windows decide from it whether to open.
 */
#include "backoffice/EditDialogs.h"
#include "backoffice/FrmEditCustomer.h"
#include "backoffice/FrmEditProduct.h"
#include "backoffice/FrmNewCustomer.h"
#include "backoffice/FrmNewProduct.h"

#include "ScriptedPrompt.h"
#include "TestHelpers.h"
#include "TillDatabase.h"
#include "core/Connections.h"
#include "core/GlobalState.h"
#include "db/Database.h"
#include "sale/FrmFindCustomer.h"
#include "sale/FrmFindProduct.h"

#include <utility>

#include <gtest/gtest.h>

namespace br {
namespace {

using test::T;

// The members are built in the order declared, so script exists before prompts takes hold of it,
// and till outlives both. A new member that uses one of these belongs below it.
class NewAndEditDialogsTest : public ::testing::Test
{
protected:
    NewAndEditDialogsTest() : prompts(script) {}
    // The body runs before the members are destroyed, so the data forms are unloaded while the
    // database and the scripted prompts still exist.
    ~NewAndEditDialogsTest() override { UnloadDataForms(); }

    QStringList rows(const char *sql) { return till.rows(T(sql)); }

    test::TillDatabase till;
    ScriptedPrompt script;
    ScopedPrompt prompts;
};

// --- New customer ---

TEST_F(NewAndEditDialogsTest, ANewCustomerTakesTheCounterAndAdvancesIt)
{
    // The window shows the counter's value, 5000, in a locked box. Saving stores that number and
    // moves the counter on to 5001, ready for the next customer.
    till.setOption("NextCustomerNo", 5000);
    FrmNewCustomer window;
    window.Load();
    EXPECT_EQ(window.tbID.text(), "5000");
    EXPECT_TRUE(window.tbID.locked());
    window.tbName.setText(T("Åse Ødegård"));
    window.tbPostalCode.setText("0150");
    window.tbEMail.setText("ase@example.no");
    window.btSave.press();
    EXPECT_TRUE(window.isUnloaded());
    // Address1 was never filled in and is stored as a single space, not as an empty text or Null.
    // Status 1 marks the row as new, the state in which the edit window refuses it.
    EXPECT_EQ(rows("SELECT ID, Name, Address1, PostalCode, EMail, Status FROM Customers"),
              QStringList{T("5000|Åse Ødegård| |0150|ase@example.no|1")});
    EXPECT_EQ(till.scalar("SELECT NextCustomerNo FROM Options").toText(), "5001");
    script.verify();
}

// Another till took the number meanwhile: this customer takes the counter as
// it stands at saving, and the operator is told.
TEST_F(NewAndEditDialogsTest, ACounterMovedByAnotherTillGivesTheNextNumber)
{
    till.setOption("NextCustomerNo", 7);
    FrmNewCustomer window;
    window.Load();
    {
        // A second connection to the same database file plays the other till. It moves the counter
        // from 7 to 9 after the window has read 7, and is closed again before the save.
        Database other;
        other.open(till.path);
        other.Execute("UPDATE Options SET NextCustomerNo = 9");
        other.Close();
    }
    script.expectMessage(T("Kunden fikk nytt nummer!\nDet nye nummeret ble 9"), MsgResult::OK)
        .withIcon(MsgIcon::Information)
        .withTitle("Kasse 1");
    window.btSave.press();
    // The customer gets 9, the counter's value at saving, and not the 7 the window read on
    // loading. The counter then stands at 10.
    EXPECT_EQ(rows("SELECT ID, Name, Phone, Status FROM Customers"), QStringList{"9| | |1"}) << "every blank box a space";
    EXPECT_EQ(till.scalar("SELECT NextCustomerNo FROM Options").toText(), "10");
    script.verify();
}

// Numbers an imported register holds already are passed over: the window
// offers the first free one, the customer takes it and the counter moves on
// past it; a number taken meanwhile is told as any moved counter is.
TEST_F(NewAndEditDialogsTest, ANewCustomerPassesOverNumbersTheRegisterHolds)
{
    // With 20000, 20001 and 20003 held, the first window skips to 20002 and leaves the counter at
    // 20003. The second finds 20003 held, offers 20004 and leaves the counter at 20005, which the
    // third window then offers.
    for (const int id : {20000, 20001, 20003})
        till.insert("Customers", {{"ID", id}, {"Name", "Importert"}});
    till.setOption("NextCustomerNo", 20000);
    for (const char *expected : {"20002", "20004"}) {
        FrmNewCustomer window;
        window.Load();
        EXPECT_EQ(window.tbID.text(), expected);
        window.tbName.setText(T("Ny kunde"));
        window.btSave.press();
        EXPECT_TRUE(window.isUnloaded());
        EXPECT_EQ(till.scalar("SELECT Name FROM Customers WHERE ID = ?", {Value(T(expected))}).toText(), "Ny kunde");
        EXPECT_EQ(till.scalar("SELECT NextCustomerNo FROM Options").toInteger(), T(expected).toLongLong() + 1);
    }
    FrmNewCustomer window;
    window.Load();
    EXPECT_EQ(window.tbID.text(), "20005");
    // The number is taken while the window already shows it, and the counter is not touched. The
    // save must therefore look at the register again and not only compare counters: it passes over
    // 20005, stores 20006 and leaves the counter at 20007.
    till.insert("Customers", {{"ID", 20005}, {"Name", T("Fra en annen kasse")}});
    script.expectMessage(T("Kunden fikk nytt nummer!\nDet nye nummeret ble 20006"), MsgResult::OK)
        .withIcon(MsgIcon::Information);
    window.btSave.press();
    EXPECT_EQ(till.scalar("SELECT COUNT(*) FROM Customers WHERE ID = '20006'").toInteger(), 1);
    EXPECT_EQ(till.scalar("SELECT NextCustomerNo FROM Options").toInteger(), 20007);
    script.verify();
}

// An insert the database refuses stores nothing: no row, and the counter as
// it was.
TEST_F(NewAndEditDialogsTest, AFailedNewCustomerStoresNothing)
{
    till.setOption("NextCustomerNo", 12);
    const QStringList before = rows("SELECT ID, Name FROM Customers");
    FrmNewCustomer window;
    window.Load();
    // A name beyond the column's 128 characters is refused by the layer.
    window.tbName.setText(QString(200, u'x'));
    script.expectMessage(T(""), MsgResult::OK).withIcon(MsgIcon::Critical).withTitle("Kasse 1");
    window.btSave.press();
    EXPECT_TRUE(window.isUnloaded());
    EXPECT_EQ(rows("SELECT ID, Name FROM Customers"), before);
    EXPECT_EQ(till.scalar("SELECT NextCustomerNo FROM Options").toText(), "12");
    // Level 0 shows that the refused save closed its transaction. If it were left open, later
    // writes on this connection would become part of it.
    EXPECT_EQ(till.db().transactionLevel(), 0);
    script.verify();
}

// --- New product ---

TEST_F(NewAndEditDialogsTest, ANewProductStoresThePriceRowNetOrGross)
{
    till.db().Execute("DELETE FROM Tax");
    till.insert("Tax", {{"TaxCode", 3}, {"Description", T("Høy")}, {"Rate", 25.0}});
    struct Case
    {
        Value grossPrices;
        const char *taxCode;
        const char *salePrice;
        const char *vatCode;
    };
    // The price typed is 125 and code 3 has a rate of 25 %. When GrossPrices is 0 the price row
    // holds the net amount, 125 / 1.25 = 100. When it is 1 or Null the 125 is stored as typed.
    // Codes without a row in Tax count as rate 0, so net and gross are the same, 125.
    const Case cases[] = {
        {Value(0), "3", "100", "3"},
        {Value(1), "3", "125", "3"},
        {Value::null(), "3", "125", "3"},
        {Value(0), "4", "125", "4"},   // a code Tax does not hold: rate 0
        {Value(0), "mva", "125", "0"}, // not a number: stored as 0, looked up as typed
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.taxCode) + " " + c.grossPrices.toText().toStdString());
        // Each case saves number 4711 again, and a number that a product already holds would be
        // refused, so both tables are emptied first.
        till.db().Execute("DELETE FROM Products");
        till.db().Execute("DELETE FROM PriceMatrix");
        till.setOption("GrossPrices", c.grossPrices);
        FrmNewProduct window;
        EXPECT_EQ(window.tbTxCd.text(), "3");
        window.tbID.setText(" 4711");
        window.tbDescription.setText(T("Fårikål"));
        window.tbCostPrice.setText("60.5");
        window.tbPrice.setText("125");
        window.tbTxCd.setText(c.taxCode);
        window.btSave.press();
        EXPECT_TRUE(window.isUnloaded());
        // The leading blank typed before 4711 is gone, and the bar code left empty is stored as 0.
        // Price stays 125 in every case: only the SalePr of the price row, checked next, depends
        // on GrossPrices. The amounts read back use a decimal comma.
        EXPECT_EQ(rows("SELECT ID, Description, BarCode, CostPrice, Price, VATCode, Status FROM Products"),
                  QStringList{T("4711|Fårikål|0|60,5|125|%1|1").arg(c.vatCode)});
        EXPECT_EQ(rows("SELECT ProdNo, CustNo, CstPr, SalePr, Status FROM PriceMatrix"),
                  QStringList{T("4711|<null>|60,5|%1|1").arg(c.salePrice)});
    }
    script.verify();
}

TEST_F(NewAndEditDialogsTest, ANewProductsBarCodeIsStoredAsText)
{
    // Stored as a number, the first code would lose its two leading zeros. A code of blanks only
    // is stored as "0".
    const char *cases[][2] = {{"0012345678905", "0012345678905"}, {"   ", "0"}};
    for (const auto &c : cases) {
        till.db().Execute("DELETE FROM Products");
        FrmNewProduct window;
        window.tbID.setText("1");
        window.tbBarCode.setText(c[0]);
        window.btSave.press();
        EXPECT_EQ(till.scalar("SELECT BarCode FROM Products").toText(), c[1]);
    }
}

// A blank number is refused; a number a product holds stores nothing; the
// window closes either way.
TEST_F(NewAndEditDialogsTest, ANewProductIsRefusedWithoutANewNumber)
{
    till.insert("Products", {{"ID", "1001"}, {"Description", "Laks"}});
    // The two messages are queued in the order the loop raises them: the blank number first, then
    // 1001, which the register holds.
    script.expectMessage(T("Produktnummer må være utfylt!"), MsgResult::OK)
        .withIcon(MsgIcon::Exclamation)
        .withTitle("Kasse 1");
    script.expectMessage(T("Produktnummeret finnes fra før. Produktet er ikke lagret."), MsgResult::OK)
        .withIcon(MsgIcon::Critical)
        .withTitle("Kasse 1");
    for (const char *id : {"  ", "1001"}) {
        FrmNewProduct window;
        window.tbID.setText(id);
        window.tbDescription.setText("Ny");
        window.btSave.press();
        EXPECT_TRUE(window.isUnloaded());
    }
    // The stored product keeps its description, so the refused save did not overwrite it, and
    // neither attempt left a price row behind.
    EXPECT_EQ(rows("SELECT ID, Description FROM Products"), QStringList{"1001|Laks"});
    EXPECT_TRUE(rows("SELECT ProdNo FROM PriceMatrix").isEmpty());
    script.verify();
}

// --- Edit windows ---

TEST_F(NewAndEditDialogsTest, TheEditWindowsRefuseRowsNotYetTransferred)
{
    struct Case
    {
        bool product;
        Value status;
        bool refused;
    };
    // Products and customers differ at Status 2, the value an edit stores: a product is then
    // refused, while a customer can be edited again. Status 1, stored at creation, is refused for
    // both. 0 and Null open for both.
    const Case cases[] = {
        {true, Value(0), false},  {true, Value::null(), false}, {true, Value(1), true}, {true, Value(2), true},
        {false, Value(0), false}, {false, Value::null(), false}, {false, Value(1), true}, {false, Value(2), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.product ? "product " : "customer ") + c.status.toText().toStdString());
        // The find windows outlive a single call, so they are unloaded for each case; the one
        // loaded below then reads the row inserted here.
        UnloadDataForms();
        till.db().Execute(c.product ? "DELETE FROM Products" : "DELETE FROM Customers");
        till.insert(c.product ? "Products" : "Customers", {{"ID", "100"}, {"Status", c.status}});
        bool openAfterActivation = false;
        // The refusal comes on activation, not on loading, so the handler activates the window and
        // notes whether it is still open. It then unloads the window, because the modal call below
        // returns only once the window is gone.
        script.expectForm(c.product ? "frmEditProduct" : "frmEditCustomer", [&](Form &window) {
            window.activate();
            openAfterActivation = !window.isUnloaded();
            window.unload();
        }).modal();
        if (c.refused)
            script
                .expectMessage(c.product ? T("Kan ikke endre på et nytt produkt før det er overført til "
                                             "regnskapssystemet.")
                                         : T("Kan ikke endre på en ny kunde før den er overført til "
                                             "regnskapssystemet."),
                               MsgResult::OK)
                .withIcon(MsgIcon::Exclamation)
                .withTitle("Kasse 1");
        if (c.product) {
            // The edit window takes its row from the find window, which must be loaded and have a
            // current row before the edit call.
            frmFindProduct().Load();
            EditProductForm();
        } else {
            frmFindCustomer().Load();
            EditCustomerForm();
        }
        EXPECT_EQ(openAfterActivation, !c.refused);
        script.verify();
    }
}

// Only the listed columns of the row shown are written, Status 2; the
// list is read again with its first row current.
TEST_F(NewAndEditDialogsTest, SavingAnEditedProductWritesItsColumnsAndRereadsTheList)
{
    // Sorting by ID puts 1001 in row 0 and 1002 in row 1, so setRow(1) below selects 1002.
    till.setOption("ProductSort", "ID");
    till.insert("Products", {{"ID", "1001"}, {"Description", "Laks"}, {"Price", 99.0}, {"CostPrice", 40.0}});
    till.insert("Products", {{"ID", "1002"},
                             {"Description", T("Pølser")},
                             {"BarCode", "7040000000028"},
                             {"VATCode", 3},
                             {"Factor", 1.5},
                             {"Price", 49.9},
                             {"CostPrice", 20.0},
                             {"Status", 0}});
    FrmFindProduct &find = frmFindProduct();
    find.Load();
    find.SSDBGrid.setRow(1);
    // The handler does not run here but inside EditProductForm() further down, while the window is
    // open. It checks the boxes first, then changes them and saves.
    script.expectForm<FrmEditProduct>("frmEditProduct", [&](FrmEditProduct &w) {
        w.activate();
        EXPECT_EQ(w.tbID.text(), "1002");
        EXPECT_EQ(w.activeControl(), &w.tbDescription);
        EXPECT_EQ(w.tbDescription.selText(), T("Pølser")) << "typing replaces the description";
        EXPECT_EQ(w.tbBarCode.text(), "7040000000028");
        EXPECT_EQ(w.tbTxCd.text(), "3");
        EXPECT_EQ(w.tbFactor.text(), "1,5");
        // The row has no DefaultQty, and the box shows an unset quantity as 0. The price boxes
        // below always show two decimals, so 49.9 appears as 49,90.
        EXPECT_EQ(w.tbDefaultQty.text(), "0");
        EXPECT_EQ(w.tbCostPrice.text(), "20,00");
        EXPECT_EQ(w.tbPrice.text(), "49,90");
        // The shown prices are not written, even when changed.
        w.tbPrice.setText("1");
        w.tbDescription.setText(T("Grillpølser"));
        w.tbBarCode.setText("");
        w.tbTxCd.setText("mva");
        w.tbDefaultQty.setText("2");
        w.btSave.press();
        EXPECT_TRUE(w.isUnloaded());
    }).modal();
    EditProductForm();
    // Product 1002 keeps its price of 49,9 although 1 was typed. The emptied bar code became a
    // single space, and "mva", which is not a number, became 0. The Nulls of 1001 show that the
    // other row was not written.
    EXPECT_EQ(rows("SELECT ID, Description, BarCode, VATCode, Factor, DefaultQty, Price, CostPrice, Status "
                   "FROM Products ORDER BY ID"),
              (QStringList{"1001|Laks|<null>|<null>|<null>|<null>|99|40|<null>",
                           T("1002|Grillpølser| |0|1,5|2|49,9|20|2")}));
    // The edit began on row 1; reading the list again moves the current row to 0, so code that
    // runs after an edit can't rely on the earlier selection.
    EXPECT_EQ(find.SSDBGrid.row(), 0);
    EXPECT_EQ(find.currentRecord()->value("ID").toText(), "1001");
    EXPECT_EQ(find.list().index(1, 1).data().toString(), T("Grillpølser")) << "the list is read again";
    script.verify();
}

TEST_F(NewAndEditDialogsTest, SavingAnEditedCustomerWritesItsColumnsAndRereadsTheList)
{
    till.setOption("CustomerSort", "Name");
    // Status 2 does not stop a customer from being edited, unlike a product.
    till.insert("Customers", {{"ID", 10}, {"Name", "Berit"}, {"Discount", 5.0}, {"Status", 2}});
    FrmFindCustomer &find = frmFindCustomer();
    find.Load();
    script.expectForm<FrmEditCustomer>("frmEditCustomer", [&](FrmEditCustomer &w) {
        w.activate();
        EXPECT_EQ(w.tbID.text(), "10");
        EXPECT_EQ(w.tbName.text(), "Berit");
        EXPECT_EQ(w.tbAddress1.text(), "");
        EXPECT_EQ(w.tbCrSusp.text(), "");
        w.tbName.setText(T("Berit Ås"));
        w.tbEmail.setText("berit@example.no");
        w.tbCrSusp.setText("1");
        w.btSave.press();
    }).modal();
    EditCustomerForm();
    // Address1 was Null, showed as an empty box and is written back as a space even though nobody
    // typed in it. Discount keeps its 5.
    EXPECT_EQ(rows("SELECT ID, Name, Address1, EMail, CrSusp, Discount, Status FROM Customers"),
              QStringList{T("10|Berit Ås| |berit@example.no|1|5|2")});
    EXPECT_EQ(find.list().index(0, 1).data().toString(), T("Berit Ås"));
    script.verify();
}

// No index is unique: two rows may share a number. The window writes the row
// it shows and no other; a row gone since it was read is said, and nothing
// is written.
TEST_F(NewAndEditDialogsTest, TheEditWindowsWriteOnlyTheRowTheyShow)
{
    struct Case
    {
        bool product;
        bool goneMeanwhile;
        QStringList after;
    };
    // A and B share number 100, and B is the row being edited. A save that matched on the number
    // alone would also change A, or change A in place of B once B is gone. In each case A must
    // keep its text and its Null status.
    const Case cases[] = {
        {true, false, {"100|A|<null>", "100|B2|2", "101|C|<null>"}},
        {false, false, {"100|A|<null>", "100|B2|2", "101|C|<null>"}},
        {true, true, {"100|A|<null>", "101|C|<null>"}},
        {false, true, {"100|A|<null>", "101|C|<null>"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.product ? "product" : "customer") + (c.goneMeanwhile ? ", gone" : ""));
        UnloadDataForms();
        const QString table = c.product ? "Products" : "Customers";
        const QString name = c.product ? "Description" : "Name";
        till.db().Execute("DELETE FROM " + table);
        // Sorting by the text column fixes the order A, B, C, so row 1 is B. Sorting by ID would
        // leave the order of the two rows numbered 100 open.
        till.setOption(c.product ? "ProductSort" : "CustomerSort", name);
        for (const auto &[id, text] : {std::pair{100, "A"}, {100, "B"}, {101, "C"}})
            till.insert(table, {{"ID", c.product ? Value(QString::number(id)) : Value(id)}, {name, text}});
        // The cast gives both branches of the conditional the common base type FindDialog, so one
        // reference serves products and customers alike.
        FindDialog &find = c.product ? static_cast<FindDialog &>(frmFindProduct()) : frmFindCustomer();
        find.Load();
        find.SSDBGrid.setRow(1);
        script.expectForm(c.product ? "frmEditProduct" : "frmEditCustomer", [&](Form &w) {
            w.activate();
            auto *box = dynamic_cast<TextBox *>(w.control(c.product ? "tbDescription" : "tbName"));
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), "B");
            box->setText("B2");
            // The row is deleted after the window has read it and before the save, so the save
            // finds nothing left to write and has to say so.
            if (c.goneMeanwhile)
                till.db().Execute("DELETE FROM " + table + " WHERE " + name + " = 'B'");
            dynamic_cast<CommandButton &>(*w.control("btSave")).press();
        }).modal();
        if (c.goneMeanwhile)
            script
                .expectMessage(c.product ? "Produktet finnes ikke lenger i registeret. Endringene er ikke lagret."
                                         : "Kunden finnes ikke lenger i registeret. Endringene er ikke lagret.",
                               MsgResult::OK)
                .withIcon(MsgIcon::Exclamation);
        c.product ? EditProductForm() : EditCustomerForm();
        script.verify();
        // ID alone does not order the two rows numbered 100, so the text column settles which
        // comes first.
        EXPECT_EQ(till.rows(QStringLiteral("SELECT ID, %1, Status FROM %2 ORDER BY ID, %1").arg(name, table)), c.after);
    }
}

} // namespace
} // namespace br

namespace br {
namespace {

// Every text box of the edit windows that shows a stored text: an unset text
// (Null, or the blank stored for one) is an empty box, and what the operator
// types there is stored as typed, nothing added before or after it.
TEST_F(NewAndEditDialogsTest, TheEditWindowsShowAnUnsetTextEmptyAndStoreWhatIsTyped)
{
    struct Case
    {
        bool product;
        std::vector<std::pair<const char *, const char *>> columns; // column, box
    };
    // Each pair names the column read back and the box that edits it. The names do not always
    // match in case: the column EMail belongs to the box tbEmail. A new text box in an edit window
    // needs a pair here to be covered.
    const Case cases[] = {
        {true, {{"Description", "tbDescription"}, {"BarCode", "tbBarCode"}}},
        {false,
         {{"Name", "tbName"}, {"Address1", "tbAddress1"}, {"Address2", "tbAddress2"},
          {"PostalCode", "tbPostalCode"}, {"PostalAddress", "tbPostalAddress"}, {"Phone", "tbPhone"},
          {"Fax", "tbFax"}, {"BSNo", "tbBSNo"}, {"EMail", "tbEmail"}}},
    };
    const QString typed = T("Ås 12");
    for (const Case &c : cases) {
        // Saving an empty box stores a single space, so a row may hold either that or Null for an
        // unset text. Both must look the same to the operator.
        for (const Value &unset : {Value::null(), Value(" ")}) {
            SCOPED_TRACE(std::string(c.product ? "product" : "customer") + (unset.isNull() ? ", Null" : ", blank"));
            UnloadDataForms();
            const QString table = c.product ? "Products" : "Customers";
            till.db().Execute("DELETE FROM " + table);
            std::vector<std::pair<QString, Value>> row{{"ID", c.product ? Value("100") : Value(100)}};
            for (const auto &[column, box] : c.columns)
                row.emplace_back(QString::fromLatin1(column), unset);
            till.insert(table, row);
            FindDialog &find = c.product ? static_cast<FindDialog &>(frmFindProduct()) : frmFindCustomer();
            find.Load();
            script.expectForm(c.product ? "frmEditProduct" : "frmEditCustomer", [&](Form &w) {
                w.activate();
                for (const auto &[column, name] : c.columns) {
                    auto *box = dynamic_cast<TextBox *>(w.control(QString::fromLatin1(name)));
                    ASSERT_NE(box, nullptr) << name;
                    // A box that kept the stored space would turn the typed text into " Ås 12" or
                    // "Ås 12 ", so the box must be empty and not merely look it.
                    EXPECT_EQ(box->text(), QString()) << name;
                    // Keys go to the active control, so each box takes the focus before the text
                    // is typed. Typing, unlike setText, adds to whatever the box already holds.
                    ASSERT_TRUE(box->SetFocus()) << name;
                    w.typeKeys(typed);
                }
                dynamic_cast<CommandButton &>(*w.control("btSave")).press();
            }).modal();
            c.product ? EditProductForm() : EditCustomerForm();
            script.verify();
            // Every box got the same text, and each column is compared exactly, so a stray blank
            // on either side fails under that column's name.
            for (const auto &[column, box] : c.columns)
                EXPECT_EQ(till.scalar(QStringLiteral("SELECT %1 FROM %2").arg(QLatin1String(column), table)),
                          Value(typed))
                    << column;
        }
    }
}

} // namespace
} // namespace br
