/*
 * Drives the till's main window with real mouse and key events and compares what the widgets show
 * with what the form model holds. The fixture loads the model on a test database, finds its window
 * through the Qt prompt and waits until it is active, because focus and typed keys depend on that.
 * Checks run both ways: changes made on the model are read from the widgets, and clicks and keys
 * sent to the widgets are read from the model and the recorder. take() empties the recorder, so
 * tests call it before an action to drop earlier entries.
 */
#include "base/EndProgram.h"
#include "sale/FrmMain.h"
#include "tillui/FrmMainView.h"
#include "core/GlobalState.h"
#include "sale/MainWindowRoutines.h"
#include "ui/QtOperatorPrompt.h"
#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "TillDatabase.h"
#include "tillui/TillViews.h"
#include "ViewTestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace br {
namespace {

using namespace viewtest;

// The real main window, loaded on a fresh till database and shown through
// the program's Qt prompt, its outside routines recorded.
class FrmMainViewTest : public ::testing::Test
{
protected:
    // The title and the view types are set before Show(), since the view is looked up straight
    // after it. A constructor cannot use ASSERT_*, so a missing view leaves the pointer null and
    // each test starts by asserting it.
    FrmMainViewTest()
    {
        resetFrmMain();
        gs().AppTitle = QStringLiteral("BUTIKK AS - Kasse 1");
        qtPrompt = std::make_unique<QtOperatorPrompt>();
        registerTillViews(*qtPrompt);
        // setPrompt hands back the prompt it replaces, which the destructor puts back.
        previousPrompt = setPrompt(qtPrompt.get());
        frmMain().Show();
        view = qobject_cast<FrmMainView *>(qtPrompt->viewOf(frmMain()));
        if (view) {
            view->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
            EXPECT_TRUE(QTest::qWaitForWindowActive(view));
        }
    }

    ~FrmMainViewTest() override
    {
        // Widgets may be queued for deletion when the prompt goes, and no event loop runs between
        // tests to clear them. Sending the deferred deletes by hand removes them before the form
        // model is reset.
        qtPrompt.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setPrompt(previousPrompt);
        resetFrmMain();
    }

    // Gives null when the control's widget is of another class, so the type asked for is part of
    // what a test expects.
    template <class W>
    W *widget(const Control &c)
    {
        return qobject_cast<W *>(view->widgetFor(c));
    }

    FrmMain &w() { return frmMain(); }

    // Members are destroyed in reverse order after the destructor's body, so the database and the
    // recorder still exist while the prompt and the form are taken down.
    test::TillDatabase till;
    test::RoutineRecorder recorder;
    std::unique_ptr<QtOperatorPrompt> qtPrompt;
    OperatorPrompt *previousPrompt = nullptr;
    // Borrowed from the prompt, so it must not be used once the destructor has reset that.
    FrmMainView *view = nullptr;
};

TEST_F(FrmMainViewTest, TheLoadedWindowShowsThePartsControlsGridAndMenus)
{
    ASSERT_NE(view, nullptr);
    // No take() has run yet, so the list still holds the calls made during the fixture's Show().
    EXPECT_EQ(recorder.calls.last(), "SaleReset") << "loading started the first sale";

    // The window: the title, 1023 x 767 pixels at the top left, less what
    // its frame takes on the tests' 1024 x 768 screen.
    EXPECT_EQ(view->windowTitle(), "BUTIKK AS - Kasse 1");
    const QRect frame = view->frameGeometry();
    const QRect inner = view->geometry();
    // QRect::right() and bottom() lie one pixel inside the true edge, but in both rectangles
    // alike, so the differences are the exact frame widths.
    const QMargins frameMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                                frame.bottom() - inner.bottom());
    // The frame has to fit the screen too: with a 30-pixel title bar and 768 pixels available, the
    // height is held to 738 instead of 767.
    EXPECT_EQ(view->size(), QSize(1023, 767).boundedTo(view->screen()->availableGeometry().size().shrunkBy(frameMargins)));
    EXPECT_EQ(frame.topLeft(), QPoint(0, 0));
    EXPECT_EQ(w().caption(), "BUTIKK AS - Kasse 1");

    // The entry line and its captions, in tab order from the product number.
    EXPECT_EQ(QApplication::focusWidget(), view->widgetFor(w().tbProductID));
    EXPECT_EQ(widget<QLabel>(w().Label2)->text(), "Produkt");
    EXPECT_EQ(widget<QLabel>(w().Label6)->text(), "Beløp");
    EXPECT_EQ(widget<QLabel>(w().lblSalesID)->text(), "Bong nr.:");
    EXPECT_EQ(widget<QLineEdit>(w().tbSalesID)->text(), "<new>");
    EXPECT_EQ(widget<QLineEdit>(w().tbCustNm)->text(), "<KONTANTSALG>");
    EXPECT_EQ(widget<QLineEdit>(w().tbTotalAmount)->text(), "0,00");
    EXPECT_EQ(widget<QPushButton>(w().cmdCash)->text(), "Kontant [F10]");
    EXPECT_EQ(widget<QPushButton>(w().cmdCredit)->text(), "Kredittsalg [F12]");
    EXPECT_FALSE(widget<QLineEdit>(w().tbFactor)->isVisible());
    EXPECT_FALSE(widget<QRadioButton>(w().OptionCur[0])->isVisible()) << "no exchange rates in a fresh database";
    // The mask drops the vertical flag that a line edit's alignment also carries; without it the
    // comparison would fail.
    EXPECT_EQ(widget<QLineEdit>(w().tbQty)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    // The grid: five columns, no title row, empty, Courier 12 points.
    auto *grid = widget<QTableView>(w().GridReceipt);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->model()->columnCount(), 5);
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_FALSE(grid->horizontalHeader()->isVisible());
    EXPECT_FALSE(grid->verticalHeader()->isVisible());
    const int widths[5] = {40, 133, 400, 167, 40};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(grid->columnWidth(c), widths[c]) << c;
    EXPECT_EQ(grid->font().pointSizeF(), 12);

    // The keypad at its design place, below the visible part (reached by scrolling).
    auto *enterKey = widget<QToolButton>(w().Image[12]);
    ASSERT_NE(enterKey, nullptr);
    // The key's top edge at 944 is beyond the window's greatest height of 767, so it is checked by
    // its geometry and not by whether it can be seen.
    EXPECT_EQ(enterKey->geometry(), QRect(304, 944, 64, 64));
    EXPECT_EQ(enterKey->text(), "Enter");

    // The status bar's three panels.
    for (int i = 1; i <= 3; ++i)
        ASSERT_NE(view->statusPanel(i), nullptr);
    // Panels are numbered from 1, as in the model's setPanelText.
    EXPECT_EQ(view->statusPanel(1)->width(), 706);
    EXPECT_EQ(view->statusPanel(3)->width(), 169);

    // The menus with their captions and shortcuts, hidden items hidden.
    QStringList titles;
    for (QAction *a : view->menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{"&Fil", "&Behandling", "&Rapporter", "&System", "&Hjelp"}));
    // Qt shows the text after the tab in the menu's shortcut column, so caption and shortcut are
    // checked as one string.
    EXPECT_EQ(view->actionFor(w().mnuFileExit)->text(), "E&xit\tCtrl+X");
    EXPECT_EQ(view->actionFor(w().mnuProcDiscountPercent)->text(), "Fordele totalrabatt i &%\tCtrl+Shift+F9");
    EXPECT_EQ(view->actionFor(w().mnuReportsReceiptCopy)->text(), "Kopi av tidligere &bong...\tCtrl+P");
    EXPECT_FALSE(view->actionFor(w().mnuFileChangeDate)->isVisible());
    EXPECT_FALSE(view->actionFor(w().mnuProcCtrlF1)->isVisible()) << "no payment name: hidden by SetupMenu";
    EXPECT_TRUE(view->actionFor(w().mnuProcCtrlF10)->isVisible());
    EXPECT_TRUE(view->actionFor(w().mnuProcSaveAs)->menu() != nullptr);

    const QString shot = saveShot(view->grab(), QStringLiteral("frmMain.png"));
    // Grabbing the inner widget also pictures the controls that the scroll area cuts off in the
    // first shot, such as the keypad.
    auto *area = view->findChild<QWidget *>(QStringLiteral("designArea"));
    ASSERT_NE(area, nullptr);
    saveShot(area->grab(), QStringLiteral("frmMain-design-area.png"));
    std::cout << "screenshot: " << shot.toStdString() << std::endl;
}

// Changes are made on the model alone, and the widgets are read afterwards without telling the
// view to refresh.
TEST_F(FrmMainViewTest, TheViewFollowsTheModel)
{
    ASSERT_NE(view, nullptr);
    // Each tab starts a new cell. The subtotal row opens with two tabs, so its first two cells are
    // empty and "Subtotal" lands in column 2 under the descriptions.
    w().GridReceipt.addItem("001\t4711\tKaffe 250 g\t    49,90\t   ");
    w().GridReceipt.addItem("002\t4712\tMelk 1 l\t    21,50\t   ");
    w().GridReceipt.addItem("\t\tSubtotal\t    71,40\t  =");
    w().tbTotalAmount.setText("71,40");
    w().tbSelBuy.setText("7");
    w().tbSelBuyNm.setText("Kari");
    w().StatusBar.setPanelText(1, "Lager: 12");
    w().StatusBar.setPanelText(3, "Logget på som SYSTEM");
    w().mnuFileLogin.setChecked(true);
    // The rate has to be stored before Form_Activate(): the currency button, hidden without a
    // rate, is then expected as "E&UR (11,50)", with a decimal comma and two decimals.
    till.setOption("RateEUR", 11.5);
    w().Form_Activate();
    // Both colours are stored as options first, because SetColors() takes no arguments and is
    // expected to bring them to the widgets.
    till.setOption("BgColor", qint64(rgbColor(0, 0, 96)));
    till.setOption("FgColor", qint64(rgbColor(255, 255, 0)));
    w().SetColors();

    auto *grid = widget<QTableView>(w().GridReceipt);
    const QAbstractItemModel *cells = grid->model();
    ASSERT_EQ(cells->rowCount(), 3);
    EXPECT_EQ(cells->index(0, 2).data().toString(), "Kaffe 250 g");
    EXPECT_TRUE(cells->index(0, 3).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
    EXPECT_TRUE(cells->index(2, 4).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHCenter);
    EXPECT_EQ(grid->visualRect(cells->index(2, 2)).isValid(), true) << "the new rows are drawn";
    EXPECT_EQ(grid->palette().color(QPalette::Base), QColor(0, 0, 96));
    EXPECT_EQ(widget<QLineEdit>(w().tbProductID)->palette().color(QPalette::Text), QColor(255, 255, 0));
    // The captions over the entry line keep their own colours on the painted frame.
    auto *caption = widget<QLabel>(w().Label2);
    EXPECT_TRUE(caption->autoFillBackground());
    // Compared with the application's own palette for a label, so the check holds under any
    // desktop theme while still ruling out the grid's dark blue.
    EXPECT_EQ(caption->palette().color(QPalette::Window), QApplication::palette(caption).color(QPalette::Window));
    EXPECT_EQ(view->statusPanel(3)->text(), "Logget på som SYSTEM");
    EXPECT_TRUE(view->actionFor(w().mnuFileLogin)->isChecked());
    EXPECT_TRUE(widget<QRadioButton>(w().OptionCur[1])->isVisible());
    EXPECT_EQ(widget<QRadioButton>(w().OptionCur[1])->text(), "E&UR (11,50)");
    saveShot(view->grab(), QStringLiteral("frmMain-sale.png"));
}

TEST_F(FrmMainViewTest, AClickOnAButtonAndAMenuItemReachTheModel)
{
    ASSERT_NE(view, nullptr);
    // Drops the calls made while the window was loading, so the next list holds the click's own
    // calls.
    recorder.take();
    QTest::mouseClick(view->widgetFor(w().cmdCash), Qt::LeftButton);
    EXPECT_EQ(recorder.take(), (QStringList{"tbProductID_Validate", "cmdCash_Click"}))
        << "the product number is checked as the focus leaves it";
    EXPECT_EQ(w().activeControlName(), "cmdCash");

    // The menu item as the operator picks it: open "Rapporter", click the item.
    QMenuBar *bar = view->menuBar();
    QAction *reports = view->actionFor(w().mnureports);
    // Menu entries are actions, not widgets, so the click is aimed at the centre of the entry's
    // rectangle in the bar, and below in the opened menu.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(reports).center());
    QMenu *menu = reports->menu();
    // The popup has to be on screen before its entry is clicked, or the click could miss it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QAction *copy = view->actionFor(w().mnuReportsReceiptCopy);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copy).center());
    EXPECT_EQ(recorder.take(), QStringList{"mnuReportsReceiptCopy_Click"});
    EXPECT_FALSE(menu->isVisible());

    QTest::mouseClick(view->widgetFor(w().cmdFindProduct), Qt::LeftButton);
    EXPECT_EQ(recorder.take(), QStringList{"FindProductForm"});
}

TEST_F(FrmMainViewTest, KeysReachTheModelBeforeTheFocusedField)
{
    ASSERT_NE(view, nullptr);
    auto *productID = widget<QLineEdit>(w().tbProductID);
    ASSERT_EQ(QApplication::focusWidget(), productID);
    recorder.take();

    // Each of the four digits is a change of its own. count() is used because other calls between
    // them do not matter here.
    QTest::keyClicks(productID, "4711");
    EXPECT_EQ(w().tbProductID.text(), "4711");
    EXPECT_EQ(recorder.take().count("tbProductID_Change"), 4);

    // Return checks the field before it adds the line, so the order in the list matters.
    QTest::keyClick(productID, Qt::Key_Return);
    EXPECT_EQ(recorder.take(), (QStringList{"tbProductID_Validate", "AddSalesLine(0)"}));
    // Ctrl+Enter types a line feed, not an Enter: no line is added.
    QTest::keyClick(productID, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(recorder.take().isEmpty());

    // The recorder is read once after three F7 combinations, so the single entry means that the
    // other two ran no recorded routine.
    QTest::keyClick(productID, Qt::Key_F7, Qt::AltModifier);
    QTest::keyClick(productID, Qt::Key_F7, Qt::ShiftModifier);
    QTest::keyClick(productID, Qt::Key_F7, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(recorder.take(), QStringList{"EditCostPrice"});

    // Alt+H is the open-order search, not the Help menu's access key.
    QTest::keyClick(productID, Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(recorder.take(), QStringList{"FindOrderForm"});
    // An open popup would mean that the menu bar had taken the key as well.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // Tab moves along the entry line, checking the field left.
    QTest::keyClick(productID, Qt::Key_Tab);
    // The model's idea of the active control and Qt's focus are kept separately, so both are
    // checked after the move.
    EXPECT_EQ(w().activeControlName(), "tbDescription");
    EXPECT_EQ(QApplication::focusWidget(), view->widgetFor(w().tbDescription));
    EXPECT_EQ(recorder.take(), QStringList{"tbProductID_Validate"});
}

TEST_F(FrmMainViewTest, CtrlXRunsExitInsteadOfCuttingTheText)
{
    ASSERT_NE(view, nullptr);
    auto *description = widget<QLineEdit>(w().tbDescription);
    w().tbDescription.SetFocus();
    QTest::keyClicks(description, "Kaffe");
    // With the text selected, a cut would empty the field and overwrite the clipboard. The word
    // "before" on the clipboard shows whether that happened.
    description->selectAll();
    QApplication::clipboard()->setText("before");
    recorder.take();

    QTest::keyClick(description, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(recorder.take(), QStringList{"mnuFileExit_Click"});
    EXPECT_EQ(description->text(), "Kaffe");
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
}

TEST_F(FrmMainViewTest, TheKeypadTypesIntoTheFocusedField)
{
    ASSERT_NE(view, nullptr);
    recorder.take();
    QString textAtAdd;
    recorder.replace(routines::AddSalesLine, [&](int) { textAtAdd = w().tbProductID.text(); });
    // Keys 1 and 2 type their digits and 12 is Enter: two changes give "12", then the field is
    // checked and the line added.
    for (int index : {1, 2, 12})
        QTest::mouseClick(view->widgetFor(w().Image[index]), Qt::LeftButton);
    // Lets queued events run before the results are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(textAtAdd, "12");
    EXPECT_EQ(recorder.take(), (QStringList{"tbProductID_Change", "tbProductID_Change", "tbProductID_Validate",
                                            "AddSalesLine(0)"}));
    EXPECT_EQ(QApplication::focusWidget(), view->widgetFor(w().tbProductID)) << "the keypad takes no focus";
}

} // namespace
} // namespace br
