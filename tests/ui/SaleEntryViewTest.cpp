#include "sale/FrmMain.h"
#include "tillui/FrmMainView.h"
#include "core/GlobalState.h"
#include "ui/QtOperatorPrompt.h"
#include "TillDatabase.h"
#include "app/TillRoutines.h"
#include "tillui/TillViews.h"
#include "sale/SaleStart.h"
#include "SaleScreenOnQt.h"
#include "ViewTestHelpers.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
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
    const viewtest::SaleScreenOnQt screen;
    FrmMainView *view = screen.view();
    ASSERT_NE(view, nullptr);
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

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Answers the next message box with OK once it is up, from its own loop.
void answerTheNextBox(QObject *context, QString *text)
{
    viewtest::poll(context, [text] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return false;
        *text = box->text();
        box->button(QMessageBox::Ok)->click();
        return true;
    });
}

// The keys come back to the product field by every road, on the real
// window: after a line, after a line refused with its message, at a click
// from another field and at a click into the field itself. Each time it
// offers its number selected, so the next scan replaces it; a click into
// the description puts the caret where it was clicked.
TEST(SaleEntryView, TheProductFieldOffersItsNumberSelectedWhenTheKeysComeBack)
{
    test::TillDatabase till;
    till.insert("Tax", {{"TaxCode", 3}, {"Rate", 25.0}});
    for (const auto &[id, price] : {std::pair{"1001", 49.90}, std::pair{"1002", 89.90}})
        till.insert("Products", {{"ID", id}, {"Description", "Kaffe"}, {"Price", price}, {"CostPrice", 20.0},
                                 {"VATCode", 3}, {"DefaultQty", 1.0}, {"Factor", 1.0}, {"DefaultDiscount", 0.0},
                                 {"UseSN", 0}});
    gs().AppTitle = QStringLiteral("BUTIKK AS - Kasse 1");
    const viewtest::SaleScreenOnQt screen;
    FrmMain &w = frmMain();
    FrmMainView *view = screen.view();
    ASSERT_NE(view, nullptr);
    auto *productID = qobject_cast<QLineEdit *>(view->widgetFor(w.tbProductID));
    auto *description = qobject_cast<QLineEdit *>(view->widgetFor(w.tbDescription));
    ASSERT_TRUE(productID && description);
    const auto inTheField = [&](const char *what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(QApplication::focusWidget(), productID);
        EXPECT_EQ(productID->selectedText(), productID->text());
        const QString before = productID->text();
        QTest::keyClicks(productID, "1001");
        EXPECT_EQ(productID->text(), "1001") << "the next scan replaced " << before.toStdString();
        EXPECT_EQ(w.tbProductID.text(), "1001");
    };

    QTest::keyClicks(productID, "1001");
    QTest::keyClick(productID, Qt::Key_Return);
    inTheField("a line added");

    // A quantity too large for a line: the line is refused with a message.
    w.tbQty.setText("99999999999");
    gs().QtyEdited = true;
    productID->selectAll();
    QTest::keyClicks(productID, "1002");
    QString told;
    answerTheNextBox(view, &told);
    QTest::keyClick(productID, Qt::Key_Return);
    EXPECT_TRUE(told.contains(QString::fromUtf8("er for stort for en salgslinje"))) << told.toStdString();
    // As the window manager gives the window back its activation.
    QApplication::setActiveWindow(view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    EXPECT_EQ(productID->text(), "1002");
    inTheField("a line refused");
    gs().QtyEdited = false;
    LineReset();

    // A click from another field, then a click into the field that has the keys.
    QTest::keyClicks(productID, "1002");
    QTest::mouseClick(description, Qt::LeftButton, Qt::NoModifier, QPoint(description->width() - 4, 8));
    ASSERT_EQ(QApplication::focusWidget(), description);
    EXPECT_EQ(w.activeControl(), &w.tbDescription);
    QTest::mouseClick(productID, Qt::LeftButton, Qt::NoModifier, QPoint(productID->width() - 4, 8));
    inTheField("a click from the description");
    QTest::mouseClick(productID, Qt::LeftButton, Qt::NoModifier, QPoint(productID->width() - 4, 8));
    inTheField("a click into the field that has the keys");

    // The description takes the caret where it is clicked.
    w.tbDescription.setText("Kaffe");
    QTest::mouseClick(description, Qt::LeftButton, Qt::NoModifier, QPoint(description->width() - 4, 8));
    EXPECT_FALSE(description->hasSelectedText());
    EXPECT_EQ(description->cursorPosition(), 5);
    EXPECT_EQ(w.tbDescription.selStart(), 5);

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace br
