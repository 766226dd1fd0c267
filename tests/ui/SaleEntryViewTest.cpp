#include "sale/FrmMain.h"
#include "tillui/FrmMainView.h"
#include "core/GlobalState.h"
#include "ui/QtOperatorPrompt.h"
#include "TillDatabase.h"
#include "app/TillRoutines.h"
#include "tillui/TillViews.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace br {
namespace {

// The real main window with the till's own routines on a small register.
TEST(SaleEntryView, ABarCodeAndEnterInTheProductFieldAddTheLineWithItsPriceAndTotal)
{
    test::TillDatabase till;
    till.insert("Tax", {{"TaxCode", 3}, {"Rate", 25.0}});
    till.insert("Products", {{"ID", "1001"}, {"BarCode", "7040000000011"}, {"Description", "Kaffe"}, {"Price", 49.90},
                             {"CostPrice", 20.0}, {"VATCode", 3}, {"DefaultQty", 1.0}, {"Factor", 1.0},
                             {"DefaultDiscount", 0.0}, {"UseSN", 0}});
    gs().AppTitle = QStringLiteral("BUTIKK AS - Kasse 1");
    bindTillRoutines();
    resetFrmMain();
    QtOperatorPrompt qtPrompt;
    registerTillViews(qtPrompt);
    OperatorPrompt *previous = setPrompt(&qtPrompt);

    frmMain().Show();
    auto *view = qobject_cast<FrmMainView *>(qtPrompt.viewOf(frmMain()));
    ASSERT_NE(view, nullptr);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    auto *productID = qobject_cast<QLineEdit *>(view->widgetFor(frmMain().tbProductID));
    auto *grid = qobject_cast<QTableView *>(view->widgetFor(frmMain().GridReceipt));
    auto *total = qobject_cast<QLineEdit *>(view->widgetFor(frmMain().tbTotalAmount));
    ASSERT_TRUE(productID && grid && total);
    ASSERT_EQ(QApplication::focusWidget(), productID);

    QTest::keyClicks(productID, "7040000000011");
    QTest::keyClick(productID, Qt::Key_Return);

    ASSERT_EQ(grid->model()->rowCount(), 1);
    QStringList row;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        row << grid->model()->index(0, c).data().toString();
    EXPECT_EQ(row, (QStringList{"001", "1001", "Kaffe", "    49,90", "  +"}));
    EXPECT_EQ(total->text(), "49,90");
    EXPECT_EQ(qobject_cast<QLineEdit *>(view->widgetFor(frmMain().tbSalesID))->text(), "1");
    EXPECT_EQ(till.scalar("SELECT Amount FROM SalesLines WHERE ProductID = '1001'").toDouble(), 49.90);

    const QString dir = QStringLiteral(BR_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(view->grab().save(dir + QStringLiteral("/sale-entry.png"), "PNG"));

    setPrompt(previous);
    resetFrmMain();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace br
