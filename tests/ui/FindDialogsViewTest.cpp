/*
 * Tests the product and customer search dialogs as an operator would use them with the keyboard.
 * Each test fills the database, registers with whenShown the steps to carry out once the dialog is
 * up, and then opens the dialog, which hands control back after a row is picked. The pick is
 * checked on the shared main window, whose fields must hold the chosen record. The seen flag
 * guards against a dialog that never appeared, in which case the checks inside the steps would
 * have been skipped silently.
 */
#include "core/Connections.h"
#include "sale/CustomerEntry.h"
#include "ui/FormView.h"
#include "sale/FrmFindCustomer.h"
#include "sale/FrmFindProduct.h"
#include "sale/FrmMain.h"
#include "sale/ProductEntry.h"
#include "ui/QtOperatorPrompt.h"
#include "TillDatabase.h"
#include "app/TillRoutines.h"
#include "tillui/TillViews.h"
#include "ViewTestHelpers.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace br {
namespace {

using namespace viewtest;

// Real key presses with the text they type, into the focused widget.
void typeText(const QString &text)
{
    // The key code is 0 and the letter travels as the event's text, which is what QLineEdit
    // inserts, so letters such as ø need no code of their own. Some widget must have the focus,
    // since the events go straight to it.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(QApplication::focusWidget(), &press);
    }
}

class FindDialogsViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bindTillRoutines();
        registerTillViews(qtPrompt);
        previous = setPrompt(&qtPrompt);
        // The main window outlives a single test, so it is reset here and again in TearDown to
        // keep picked values from leaking into the next test.
        resetFrmMain();
    }
    void TearDown() override
    {
        // The forms are unloaded while the test's prompt is still the installed one.
        UnloadDataForms();
        setPrompt(previous);
        resetFrmMain();
    }

    test::TillDatabase till;
    QtOperatorPrompt qtPrompt;
    OperatorPrompt *previous = nullptr;
};

TEST_F(FindDialogsViewTest, TheProductSearchFindsScrollsAndPicksByKeys)
{
    till.setOption("ProductSort", "Description");
    till.setOption("ViewCostPrice", 0);
    // Both names contain "røkt", one in small and one in capital letters, so the search has to
    // ignore case for ø as well.
    till.insert("Products", {{"ID", "1001"}, {"Description", QString::fromUtf8("Røkt laks 200g")}, {"Price", 89.9}});
    till.insert("Products", {{"ID", "1002"}, {"Description", QString::fromUtf8("RØKTE pølser")}, {"Price", 45.0}});
    // With these there are 152 products, enough for two full pages of 64 and part of a third.
    for (int i = 0; i < 150; ++i)
        till.insert("Products", {{"ID", QString::number(5000 + i)}, {"Description", QStringLiteral("Vare %1").arg(i)}});

    bool seen = false;
    // Registered before the dialog is opened, because FindProductForm does not return until the
    // dialog has closed.
    whenShown(QStringLiteral("frmFindProduct"), [&](FormView &view) {
        seen = true;
        EXPECT_EQ(view.windowTitle(), QString::fromUtf8("Søk etter produkter"));
        auto *search = view.findChild<QLineEdit *>(QStringLiteral("tbSearchText"));
        auto *grid = view.findChild<QTableView *>(QStringLiteral("SSDBGrid"));
        ASSERT_TRUE(search && grid);
        // The search box takes the focus when the dialog becomes active.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == search; }));
        EXPECT_EQ(grid->model()->rowCount(), 64) << "one page";
        // Reaching the end of the loaded rows makes the model fetch another page, taking it from
        // 64 rows to 128.
        grid->scrollToBottom();
        EXPECT_EQ(grid->model()->rowCount(), 128) << "the next page comes as the list scrolls";
        // ViewCostPrice was set to 0 above, so the cost column must be out of sight.
        EXPECT_TRUE(grid->isColumnHidden(FrmFindProduct::CostPriceColumn));

        typeText(QString::fromUtf8("røkt"));
        QTest::keyClick(search, Qt::Key_Return);
        ASSERT_EQ(grid->model()->rowCount(), 2);
        EXPECT_EQ(grid->model()->index(0, 2).data().toString(), "89,90");
        saveShot(view, QStringLiteral("frmFindProduct.png"));

        grid->setFocus();
        // Moves from the first hit, 1001, to the second, 1002; Ctrl+Enter then picks the row the
        // cursor is on.
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Return, Qt::ControlModifier);
    });
    FindProductForm();
    EXPECT_TRUE(seen);
    EXPECT_EQ(frmMain().tbProductID.text(), "1002");
}

TEST_F(FindDialogsViewTest, TheCustomerSearchFindsAndPicksByKeys)
{
    till.setOption("CustomerSort", "Name");
    till.insert("Customers", {{"ID", 1234}, {"Name", "Ola Hansen"}, {"Address1", "Storgata 1"},
                              {"PostalAddress", "Oslo"}, {"Discount", 10.0}});
    // This customer has "Hansen" in the street address and not in the name, which shows that the
    // search covers more than names.
    till.insert("Customers", {{"ID", 58}, {"Name", "Per Olsen"}, {"Address1", "Hansens gate 5"},
                              {"PostalAddress", "Bergen"}});
    till.insert("Customers", {{"ID", 60}, {"Name", QString::fromUtf8("Kari Østli")}, {"PostalAddress", "Molde"}});

    bool seen = false;
    whenShown(QStringLiteral("frmFindCustomer"), [&](FormView &view) {
        seen = true;
        EXPECT_EQ(view.windowTitle(), QString::fromUtf8("Søk etter kundenavn"));
        auto *search = view.findChild<QLineEdit *>(QStringLiteral("tbSearchText"));
        auto *grid = view.findChild<QTableView *>(QStringLiteral("SSDBGrid"));
        ASSERT_TRUE(search && grid);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == search; }));
        // All three customers are listed before anything has been searched for.
        EXPECT_EQ(grid->model()->rowCount(), 3);
        EXPECT_EQ(grid->model()->headerData(4, Qt::Horizontal).toString(), "Rab.%");

        typeText(QStringLiteral("hansen"));
        QTest::keyClick(search, Qt::Key_Return);
        // Ola Hansen matches by name and Per Olsen by "Hansens gate 5"; Kari Østli matches in
        // neither.
        ASSERT_EQ(grid->model()->rowCount(), 2);
        saveShot(view, QStringLiteral("frmFindCustomer.png"));
        // Ctrl+Enter works from the search box too and takes the first hit, customer 1234.
        QTest::keyClick(search, Qt::Key_Return, Qt::ControlModifier);
    });
    FindCustomerForm();
    EXPECT_TRUE(seen);
    EXPECT_EQ(frmMain().tbCustNo.text(), "1234");
    EXPECT_EQ(frmMain().tbCustNm.text(), "Ola Hansen");
    // The customer's discount of 10 follows the pick into the main window, written with two
    // decimals.
    EXPECT_EQ(frmMain().tbTotDcP.text(), "10,00");
}

} // namespace
} // namespace br
