/*
 * Takes one sale through the Qt main window against a test database: quantity 2 from the dialog, a
 * product by bar code, a cash payment of 100,00, then the close. Dialog and bar code are driven by
 * mouse and keys, while the payment is written straight into the receipt, the sales lines and the
 * open sale before CloseSale runs. The quantity has to come before the bar code, because it
 * applies to the line added next. The checks then compare the window with the stored rows.
 */
#include "ui/FormView.h"
#include "sale/FrmEditValue.h"
#include "sale/FrmMain.h"
#include "tillui/FrmMainView.h"
#include "core/GlobalState.h"
#include "sale/MainWindowRoutines.h"
#include "ui/QtOperatorPrompt.h"
#include "RoutineRecorder.h"
#include "salemodel/ReceiptLineHub.h"
#include "salemodel/SalesLineRow.h"
#include "TillDatabase.h"
#include "app/TillRoutines.h"
#include "tillui/TillViews.h"
#include "SaleScreenOnQt.h"
#include "ViewTestHelpers.h"
#include "salemodel/SaleModel.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace br {
namespace {

using namespace viewtest;

// The real main window with the till's own routines: "Endre antall [F6]"
// sets the quantity in its dialog, a bar code and Enter add the line, and the paid sale is closed.
TEST(SaleCloseView, TheQuantityDialogThenTheCloseOnTheRealWindow)
{
    test::TillDatabase till;
    till.insert("Tax", {{"TaxCode", 3}, {"Rate", 25.0}});
    // The default quantity is 1, so a line of 99,80 further down can only come from the 2 typed in
    // the dialog.
    till.insert("Products", {{"ID", "1001"}, {"BarCode", "7040000000011"}, {"Description", "Kaffe"}, {"Price", 49.90},
                             {"CostPrice", 20.0}, {"VATCode", 3}, {"DefaultQty", 1.0}, {"Factor", 1.0},
                             {"DefaultDiscount", 0.0}, {"UseSN", 0}});
    gs().AppTitle = QStringLiteral("BUTIKK AS - Kasse 1");
    // Declared after till, so the screen is taken down while the database still exists.
    const viewtest::SaleScreenOnQt screen;
    // The receipt has its own tests; here it would ask for a report file.
    test::ScopedBinding noReceipt(routines::PrintReceipt, [](qint32, qint32, qint32) {});
    FrmMain &w = frmMain();
    FrmMainView *view = screen.view();
    ASSERT_NE(view, nullptr);
    auto *productID = qobject_cast<QLineEdit *>(view->widgetFor(w.tbProductID));
    auto *grid = qobject_cast<QTableView *>(view->widgetFor(w.GridReceipt));
    auto *total = qobject_cast<QLineEdit *>(view->widgetFor(w.tbTotalAmount));
    auto *caption = qobject_cast<QLabel *>(view->widgetFor(w.tbTotalText));
    ASSERT_TRUE(productID && grid && total && caption);

    bool seen = false;
    // Armed before the click on the button, since the dialog opens and closes within that click.
    whenShown(QStringLiteral("frmEditValue"), [&](FormView &dialog) {
        seen = true;
        auto &model = dynamic_cast<FrmEditValue &>(dialog.form());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Antall"));
        auto *value = qobject_cast<QLineEdit *>(dialog.widgetFor(model.tbValue));
        // The offscreen platform has no window manager to activate a new window.
        QApplication::setActiveWindow(&dialog);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        EXPECT_EQ(QApplication::focusWidget(), value);
        EXPECT_EQ(value->selectedText(), QStringLiteral("0")) << "typing replaces the proposed value";
        QTest::keyClicks(value, QStringLiteral("2"));
        saveShot(dialog, QStringLiteral("frmEditValue.png"));
        QTest::keyClick(value, Qt::Key_Return);
        // Closes a dialog that Enter left open, so the test reports the failure and goes on rather
        // than waiting in the dialog.
        if (!model.isUnloaded()) {
            ADD_FAILURE() << "Enter did not close the dialog";
            model.unload();
        }
    });
    auto *editQty = qobject_cast<QPushButton *>(view->widgetFor(w.cmdEditQty));
    ASSERT_TRUE(editQty);
    QTest::mouseClick(editQty, Qt::LeftButton);
    ASSERT_TRUE(seen);
    // As the window manager gives the main window back its activation.
    QApplication::setActiveWindow(view);
    // A widget has the keyboard focus only in the active window, so the focus check below depends
    // on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    EXPECT_EQ(QApplication::focusWidget(), productID);
    EXPECT_EQ(w.tbQty.text(), QStringLiteral("2,00"));

    QTest::keyClicks(productID, QStringLiteral("7040000000011"));
    QTest::keyClick(productID, Qt::Key_Return);
    // With quantity 2 the receipt takes two rows, and the amount stands on the second: 2 x 49,90 =
    // 99,80, padded on the left to nine characters.
    ASSERT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->index(1, 3).data().toString(), QStringLiteral("    99,80"));
    EXPECT_EQ(total->text(), QStringLiteral("99,80"));
    EXPECT_EQ(caption->text(), QString::fromUtf8("Å betale"));
    saveShot(*view, QStringLiteral("sale-before-close.png"));

    // Paid with 100,00 in cash, as the cash tender writes it, then closed.
    AddReceiptLine(ReceiptLine::Tender, QString(), QStringLiteral("Kontant"), QStringLiteral("-100,00"),
                   QStringLiteral(" "));
    // The sale's number is read from the window, so the cash row joins the sale that is open
    // there.
    SalesLineRow cash = newSalesLine(w.tbSalesID.text().toLongLong(), gs().CurrentLineNo - 1, TransTypeCode::Cash);
    // Payments carry the opposite sign to goods: -1 x 100.00 = -100.00, set against the 99.80 of
    // the product line.
    cash.Qty = -1.0;
    cash.Price = 100.0;
    cash.Amount = -100.0;
    appendSalesLine(cash);
    // The rows above were written by hand, so the open sale is also told by hand what has been
    // paid.
    openSale().setPaidTotal(100);
    routines::CloseSale();

    EXPECT_EQ(grid->model()->rowCount(), 0) << "the next sale has started";
    EXPECT_EQ(qobject_cast<QLineEdit *>(view->widgetFor(w.tbSalesID))->text(), QStringLiteral("<blank>"));
    // The window still shows the closed sale's change, 99,80 - 100,00 = -0,20, although the
    // receipt is already empty.
    EXPECT_EQ(total->text(), QStringLiteral("-0,20"));
    EXPECT_EQ(caption->text(), QStringLiteral("Tilbake"));
    EXPECT_EQ(till.scalar("SELECT SalesType FROM Sales WHERE ID = 1").toInteger(), 1);
    // The change is stored as a positive amount, so the sale's lines sum to zero: 99.80 - 100.00 +
    // 0.20. The comparison is exact, and an unrounded 100 - 99.8 in doubles would fail it.
    EXPECT_EQ(till.scalar("SELECT Amount FROM SalesLines WHERE TransType = 11").toDouble(), 0.20);
    saveShot(*view, QStringLiteral("sale-closed.png"));

    // Objects given to deleteLater are normally freed by a running event loop; none follows here,
    // so their deletion is forced before screen and till go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace br
