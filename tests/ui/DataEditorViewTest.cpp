/*
 * Runs the data editor's frame and its table windows on real Qt widgets, over a till database the
 * fixture fills with products, sales, a customer and a seller. Each test opens the editor with
 * ShowDataEditor, takes the form objects from dataEditor() and reaches their widgets through
 * FormView. Input goes in as key events, resizes or closes, the event loop is then pumped, and the
 * result is checked on the form side, the widget side or both. The fixture swaps in its own prompt
 * and clipboard for the length of a test and puts the earlier ones back after the editor is
 * unloaded.
 */
#include "backoffice/Clipboard.h"
#include "backoffice/FrmDataEdit2.h"
#include "core/GlobalState.h"
#include "ui/FormView.h"
#include "ui/QtOperatorPrompt.h"
#include "TestHelpers.h"
#include "TillDatabase.h"
#include "tillui/TillViews.h"
#include "ViewTestHelpers.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace br {
namespace {

using namespace viewtest;
using test::T;

// Keeps copied text in a member, so a test can read back what Ctrl+C stored without touching the
// desktop's clipboard.
class HeldText : public Clipboard
{
public:
    QString text() const override { return held; }
    void setText(const QString &text) override { held = text; }
    QString held;
};

class DataEditorViewTest : public ::testing::Test
{
protected:
    DataEditorViewTest()
    {
        registerTillViews(qtPrompt);
        // Both setters hand back the object they replace; the destructor needs these to restore
        // the state for the next test.
        previous = setPrompt(&qtPrompt);
        before = setClipboard(&clip);
        gs().IsAdministrator = true;
        // Row i gets ID 1000 + i and price 10 + i. Row 30 alone is "Kakao" and the others are
        // "Vare 0" to "Vare 39", so a search for "kak" has a single possible hit.
        for (int i = 0; i < 40; ++i)
            till.insert("Products", {{"ID", QString::number(1000 + i)},
                                     {"Description", i == 30 ? T("Kakao") : QStringLiteral("Vare %1").arg(i)},
                                     {"Price", 10.0 + i}});
        // The one price-matrix row belongs to product 1000, so any other product must show an
        // empty matrix grid.
        till.insert("PriceMatrix", {{"ProdNo", "1000"}, {"SalePr", 9.0}});
        // Three sales on the same date with twelve lines each, the amounts running from 0 to 110
        // in steps of ten.
        for (int s = 1; s <= 3; ++s) {
            till.insert("Sales", {{"ID", s}, {"SalesDate", 20240203}});
            for (int l = 0; l < 12; ++l)
                till.insert("SalesLines", {{"SalesID", s}, {"Amount", 10.0 * l}});
        }
        till.insert("Customers", {{"ID", 1}, {"Name", T("Ærlig AS")}});
        till.insert("SelBuy", {{"ID", 1}, {"Name", "Kari"}, {"Pwd", "x"}});
    }
    ~DataEditorViewTest() override
    {
        // A test may end with the editor open or already closed, so it is unloaded only when
        // dataEditor() still gives one.
        if (FrmDataEdit2 *open = dataEditor())
            open->unload();
        // Carries out pending deleteLater calls now, while the fixture's clipboard, prompt and
        // database still exist; otherwise they would wait for a later event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setClipboard(before);
        setPrompt(previous);
    }

    // Needs an open editor, so a test calls ShowDataEditor before using this or the two helpers
    // below.
    QMdiArea &area()
    {
        FormView *frame = FormView::of(*dataEditor());
        EXPECT_NE(frame, nullptr);
        return *frame->mdiArea();
    }
    FormView &viewOf(const char *name) { return *FormView::of(*dataEditor()->table(QString::fromLatin1(name))); }
    // Gives null when the control's widget is not a table view, which is why a caller asserts on
    // the result.
    QTableView *grid(const char *window, const Control &control)
    {
        return qobject_cast<QTableView *>(viewOf(window).widgetFor(control));
    }

    test::TillDatabase till;
    QtOperatorPrompt qtPrompt;
    OperatorPrompt *previous = nullptr;
    HeldText clip;
    Clipboard *before = nullptr;
};

TEST_F(DataEditorViewTest, TheFrameHoldsTheSevenWindowsWithTheSalesWindowActive)
{
    ShowDataEditor();
    QApplication::processEvents();
    FormView *frame = FormView::of(*dataEditor());
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->mdiArea(), nullptr);
    QStringList titles;
    // Creation order stays the same whichever window is active, so the titles can be compared as a
    // fixed list.
    for (QMdiSubWindow *sub : area().subWindowList(QMdiArea::CreationOrder))
        titles << sub->windowTitle();
    EXPECT_EQ(titles, QStringList({"Kunder", "Produkter", "Strekkoder", "Selgere", "Avgiftskoder", "Rabattmatrise",
                                   "Salgstranser"}));
    ASSERT_NE(area().activeSubWindow(), nullptr);
    // The subwindow wraps the form's view, so the form's name is found on the inner widget and not
    // on the subwindow itself.
    EXPECT_EQ(area().activeSubWindow()->widget()->objectName(), "frmDataSales");
    frame->resize(1100, 900);
    QApplication::processEvents();
    saveShot(*frame, QStringLiteral("frmDataEdit2.png"));
    area().tileSubWindows();
    QApplication::processEvents();
    saveShot(*frame, QStringLiteral("frmDataEdit2-tiled.png"));
    // Each window is activated and maximised in turn, and its picture is named after the inner
    // widget, for example frmDataSales.png.
    for (QMdiSubWindow *sub : area().subWindowList(QMdiArea::CreationOrder)) {
        ASSERT_NE(sub->widget(), nullptr) << sub->windowTitle().toStdString();
        area().setActiveSubWindow(sub);
        sub->showMaximized();
        QApplication::processEvents();
        saveShot(*frame, sub->widget()->objectName() + QStringLiteral(".png"));
    }
    // Minimised and maximised, the windows stay open.
    for (const auto &t : dataEditor()->tables())
        EXPECT_FALSE(t->isUnloaded()) << t->name().toStdString();

    // Opening again brings it forward: no second frame, no new windows.
    ShowDataEditor();
    QApplication::processEvents();
    // Still seven: a second ShowDataEditor must reuse the frame and the windows made by the first.
    EXPECT_EQ(area().subWindowList().size(), 7);
}

TEST_F(DataEditorViewTest, RealKeysSearchCopyAndStartAnEdit)
{
    ShowDataEditor();
    QApplication::processEvents();
    FrmDataTable &products = *dataEditor()->table(QStringLiteral("frmDataProducts"));
    FormView *frame = FormView::of(*dataEditor());
    frame->activateWindow();
    // Focus and key handling depend on an active window, so the test stops here if the window
    // system does not activate the frame.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    // The view's parent is the QMdiSubWindow around it, and that is what the MDI area can
    // activate.
    area().setActiveSubWindow(qobject_cast<QMdiSubWindow *>(viewOf("frmDataProducts").parentWidget()));
    QTableView *table = grid("frmDataProducts", products.fg);
    ASSERT_NE(table, nullptr);
    table->setFocus();
    // Looks the column up by field name, so the test does not depend on where Description stands
    // in the grid.
    int description = 0;
    while (products.Data1()->column(description).field != QLatin1String("Description"))
        ++description;
    // The cursor starts on row 0 in the Description column, so arriving at row 30 can only come
    // from the typed letters.
    table->setCurrentIndex(table->model()->index(0, description));
    QApplication::processEvents();

    QTest::keyClicks(table, "kak");
    QApplication::processEvents();
    // The form's grid and the Qt view each hold a current row, and the search must move both.
    EXPECT_EQ(products.fg.row(), 30);
    EXPECT_EQ(table->currentIndex().row(), 30);

    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clip.held, "Kakao");
    // The price-matrix rows of the product found: none.
    EXPECT_EQ(products.Data2()->rowCount(), 0);

    QTest::keyClick(table, Qt::Key_Return);
    QApplication::processEvents();
    // Qt creates a cell editor as a child of the table, so finding a QLineEdit below it shows that
    // Return started an edit.
    auto *editor = table->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    // Escape drops the edit and leaves the editor open.
    QTest::keyClick(editor, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(dataEditor()->isUnloaded());

    // Ctrl+Tab goes to the next table window and Ctrl+Shift+Tab back.
    QMdiSubWindow *productsWindow = area().activeSubWindow();
    // Only a change of window is checked here; the way back must then land on exactly the window
    // that was left.
    QTest::keyClick(table, Qt::Key_Tab, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_NE(area().activeSubWindow(), productsWindow);
    // Qt reports Tab with Shift as Key_Backtab. It goes to the focused widget because the keys now
    // belong to another table window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_EQ(area().activeSubWindow(), productsWindow);

    // Ctrl+F4 closes the table window that has the keys, Escape then the editor.
    QTest::keyClick(table, Qt::Key_F4, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_TRUE(products.isUnloaded());
    EXPECT_FALSE(dataEditor()->isUnloaded());
    FrmDataTable &sales = *dataEditor()->table(QStringLiteral("frmDataSales"));
    area().setActiveSubWindow(qobject_cast<QMdiSubWindow *>(viewOf("frmDataSales").parentWidget()));
    QTableView *salesGrid = grid("frmDataSales", sales.fg);
    salesGrid->setFocus();
    QTest::keyClick(salesGrid, Qt::Key_Escape);
    QApplication::processEvents();
    // After the Escape the editor may be gone altogether or still be there in an unloaded state;
    // both count as closed.
    EXPECT_TRUE(dataEditor() == nullptr || dataEditor()->isUnloaded());
}

TEST_F(DataEditorViewTest, ResizingLaysTheGridsOutAndClosingAWindowClosesOnlyIt)
{
    ShowDataEditor();
    QApplication::processEvents();
    FrmDataTable &sales = *dataEditor()->table(QStringLiteral("frmDataSales"));
    auto *sub = qobject_cast<QMdiSubWindow *>(viewOf("frmDataSales").parentWidget());
    ASSERT_NE(sub, nullptr);
    sub->resize(700, 560);
    QApplication::processEvents();
    FormView &view = viewOf("frmDataSales");
    QWidget *lines = view.widgetFor(sales.fg2);
    ASSERT_NE(lines, nullptr);
    // The lines grid ends at the window's bottom edge.
    EXPECT_NEAR(lines->geometry().bottom() + 1, view.height(), 2);
    // 500 / 15 is integer division and gives 33: in a view 690 wide the lines grid should be 657
    // wide, give or take 2.
    EXPECT_NEAR(lines->width(), view.width() - 500 / 15, 2);
    saveShot(*FormView::of(*dataEditor()), QStringLiteral("frmDataSales-resized.png"));

    sub->close();
    QApplication::processEvents();
    EXPECT_TRUE(sales.isUnloaded());
    // Six of the seven windows remain, and the products form checked next must still be loaded.
    EXPECT_EQ(area().subWindowList().size(), 6);
    EXPECT_FALSE(dataEditor()->table(QStringLiteral("frmDataProducts"))->isUnloaded());
}

} // namespace
} // namespace br
