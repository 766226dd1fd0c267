#include "backoffice/EditDialogs.h"
#include "backoffice/FrmAbout.h"
#include "backoffice/FrmEditTax.h"
#include "backoffice/FrmKeyHelp.h"
#include "backoffice/FrmListDialog.h"
#include "backoffice/FrmNewCustomer.h"
#include "backoffice/FrmNewProduct.h"
#include "base/Password.h"
#include "core/Connections.h"
#include "core/CoreRoutines.h"
#include "core/GlobalState.h"
#include "core/FrmLogin.h"
#include "core/FrmProgress.h"
#include "dayend/FrmDayEnd.h"
#include "devices/FrmBAXI.h"
#include "report/FrmReportPreview.h"
#include "sale/CustomerEntry.h"
#include "sale/FindOrder.h"
#include "sale/FrmEditValue.h"
#include "sale/FrmFindCustomer.h"
#include "sale/FrmFindProduct.h"
#include "sale/FrmMain.h"
#include "sale/ProductEntry.h"
#include "ui/FormView.h"
#include "ui/QtOperatorPrompt.h"
#include "RoutineRecorder.h"
#include "Settle.h"
#include "TestClock.h"
#include "TillDatabase.h"
#include "app/TillRoutines.h"
#include "tillui/FrmMainView.h"
#include "tillui/TillViews.h"
#include "ViewTestHelpers.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace br {
namespace {

using namespace viewtest;

// A report page as the report control draws it: A4 at 96 dots per inch.
QImage a4Page()
{
    QImage page(794, 1123, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    p.setFont(font);
    p.drawText(QPointF(60, 80), QString::fromUtf8("Dagsoppgjør nr. 5 - BUTIKK AS"));
    for (int i = 0; i < 40; ++i)
        p.drawText(QPointF(60, 130 + 24 * i), QString::fromUtf8("Linje %1  Blåbærsyltetøy 400 g").arg(i + 1));
    p.drawText(QPointF(600, 130), QStringLiteral("1 234,50"));
    p.drawRect(40, 40, 714, 1043);
    return page;
}

// Every window of the till opened on the smallest screen it is made for,
// 1024x768, over the sale screen: the window with its frame lies inside the
// screen's free area, a dialog is the sale screen's child, centred on it.
class WindowsFitTheScreenTest : public ::testing::Test
{
protected:
    WindowsFitTheScreenTest()
    {
        bindTillRoutines();
        recorder.replace(routines::ShowLogin, [] { gs().IsAdministrator = gs().IsSuperuser = true; });
        resetFrmMain();
        gs().AppTitle = QStringLiteral("BUTIKK AS - Kasse 1");
        gs().OrdersFromVisma = QStringLiteral("0");
        // A day to settle, and an earlier day-end to reset.
        till.insert("Sales", {{"ID", 1}, {"SalesType", 1}, {"SalesDate", 20240201}, {"SalesStatus", 0}});
        till.insert("Sales", {{"ID", 2}, {"SalesType", 1}, {"SalesDate", 20240129}, {"SalesStatus", 1}, {"DayEndNo", 4}});
        till.insert("SalesLines", {{"SalesID", 1}, {"LineNo", 1}, {"TransType", 10}, {"Amount", -250.0}});
        registerTillViews(qtPrompt);
        previousPrompt = setPrompt(&qtPrompt);
        frmMain().Show();
        main = qobject_cast<FrmMainView *>(qtPrompt.viewOf(frmMain()));
        if (main) {
            main->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(main));
        }
    }
    ~WindowsFitTheScreenTest() override
    {
        UnloadDataForms();
        setPrompt(previousPrompt);
        resetFrmMain();
    }

    void expectFits(FormView &view)
    {
        // Once the window has settled at its place.
        settle(50);
        const std::string name = view.objectName().toStdString();
        QScreen *screen = view.screen();
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->geometry(), QRect(0, 0, 1024, 768)) << "the tests' screen (tests/fixtures)";
        const QRect area = screen->availableGeometry();
        const QRect frame = view.frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << name << " lies at " << frame.x() << "," << frame.y() << " "
                                          << frame.width() << "x" << frame.height();
        if (&view != main) {
            EXPECT_EQ(view.parentWidget(), main) << name;
            // Centred on the sale screen, unless the screen's edge stops it.
            QRect centred(QPoint(), frame.size());
            centred.moveCenter(main->frameGeometry().center());
            centred.moveLeft(std::max(area.left(), std::min(centred.left(), area.right() + 1 - centred.width())));
            centred.moveTop(std::max(area.top(), std::min(centred.top(), area.bottom() + 1 - centred.height())));
            EXPECT_LE((frame.topLeft() - centred.topLeft()).manhattanLength(), 2)
                << name << " lies at " << frame.x() << "," << frame.y() << ", not at " << centred.x() << ","
                << centred.y();
        }
        saveShot(view, QStringLiteral("screen1024-%1.png").arg(view.objectName()));
        const Form &form = view.form();
        const Control *enter = form.enterStaysInControl() ? form.activeControl() : form.defaultButton();
        enterOnOpening[name] = enter ? enter->name().toStdString() : std::string();
    }

    // Opens a modal window with `open`, checks it once it is up and closes it.
    void expectFitsWhenOpened(const QString &name, const std::function<void()> &open)
    {
        bool seen = false;
        whenShown(name, [&](FormView &view) {
            seen = true;
            expectFits(view);
            view.form().unload();
        });
        open();
        EXPECT_TRUE(seen) << name.toStdString();
    }

    // The same for a window that is not modal: it is up once `open` returns.
    void expectFitsWhenOpenedModeless(const QString &name, const std::function<void()> &open)
    {
        open();
        FormView *view = shownView(name);
        ASSERT_NE(view, nullptr) << name.toStdString();
        expectFits(*view);
        view->form().unload();
        QApplication::processEvents();
    }

    test::TillDatabase till;
    TestClock clock;
    test::RoutineRecorder recorder;
    QtOperatorPrompt qtPrompt;
    OperatorPrompt *previousPrompt = nullptr;
    FrmMainView *main = nullptr;
    // Each window's name and the control Enter presses as it opens.
    std::map<std::string, std::string> enterOnOpening;
};

TEST_F(WindowsFitTheScreenTest, EveryWindowOpensInsideTheScreen)
{
    ASSERT_NE(main, nullptr);
    expectFits(*main);

    till.db().Execute(QStringLiteral("UPDATE Options SET AdministratorPWD = ?"),
                      {Value(EncodePassword(QStringLiteral("Sjef"), 1000))}, dbFailOnError);
    FrmLogin login;
    expectFitsWhenOpened(QStringLiteral("frmLogin"), [&] { qtPrompt.showForm(login, true); });
    expectFitsWhenOpened(QStringLiteral("frmFindProduct"), [] { FindProductForm(); });
    expectFitsWhenOpened(QStringLiteral("frmFindCustomer"), [] { FindCustomerForm(); });
    expectFitsWhenOpenedModeless(QStringLiteral("frmFindOrder"), [] { FindOrderForm(); });

    FrmEditValue value(QStringLiteral("Antall"), QStringLiteral("Antall:"), QStringLiteral("1"));
    expectFitsWhenOpened(QStringLiteral("frmEditValue"), [&] { qtPrompt.showForm(value, true); });
    FrmListDialog list;
    list.setCaption(QStringLiteral("Butikk for TEST"));
    list.List1.AddItem(QStringLiteral("Satt inn toptekst 3."));
    expectFitsWhenOpened(QStringLiteral("frmListDialog"), [&] { qtPrompt.showForm(list, true); });
    FrmNewCustomer newCustomer;
    expectFitsWhenOpened(QStringLiteral("frmNewCustomer"), [&] { newCustomer.Show(true); });
    FrmNewProduct newProduct;
    expectFitsWhenOpened(QStringLiteral("frmNewProduct"), [&] { newProduct.Show(true); });
    till.insert("Products", {{"ID", "1001"}, {"Description", QString::fromUtf8("Røkt laks 200g")}, {"Price", 89.9}});
    till.insert("Customers", {{"ID", 10001}, {"Name", QString::fromUtf8("Åse Ødegård")}, {"Status", 0}});
    frmFindProduct().Load();
    expectFitsWhenOpened(QStringLiteral("frmEditProduct"), [] { EditProductForm(); });
    frmFindCustomer().Load();
    expectFitsWhenOpened(QStringLiteral("frmEditCustomer"), [] { EditCustomerForm(); });
    FrmEditTax tax;
    expectFitsWhenOpened(QStringLiteral("frmEditTax"), [&] { tax.Show(true); });
    FrmAbout about;
    expectFitsWhenOpened(QStringLiteral("frmAbout"), [&] { about.Show(true); });
    expectFitsWhenOpenedModeless(QStringLiteral("frmKeyHelp"), [] { frmKeyHelp().Show(false); });
    FrmBAXI terminal;
    expectFitsWhenOpenedModeless(QStringLiteral("frmBAXI"), [&] { qtPrompt.showForm(terminal, false); });
    FrmProgress progress;
    expectFitsWhenOpenedModeless(QStringLiteral("frmProgress"), [&] { qtPrompt.showForm(progress, false); });
    FrmReportPreview preview({a4Page(), a4Page()}, QStringLiteral("Dagsoppgjør"));
    expectFitsWhenOpened(QStringLiteral("frmReportPreview"), [&] { qtPrompt.showForm(preview, true); });

    // The day-end, and the reset opened from it over it.
    FrmDayEnd dayEnd;
    dayEnd.Show(false);
    FormView *dayEndView = shownView(QStringLiteral("frmDayEnd"));
    ASSERT_NE(dayEndView, nullptr);
    expectFits(*dayEndView);
    bool resetSeen = false;
    whenShown(QStringLiteral("frmResetDayEnd"), [&](FormView &reset) {
        resetSeen = true;
        QApplication::processEvents();
        EXPECT_TRUE(reset.screen()->availableGeometry().contains(reset.frameGeometry()));
        EXPECT_EQ(reset.parentWidget(), dayEndView);
        saveShot(reset, QStringLiteral("screen1024-frmResetDayEnd.png"));
        reset.form().unload();
    });
    dayEnd.btReset.press();
    EXPECT_TRUE(resetSeen);
    dayEnd.unload();

    // A habitual Enter as a window opens never prints, deletes or ends
    // anything: it presses nothing, closes, or is the OK of a dialog opened
    // for that one thing (the day-end's asks before it runs).
    const std::map<std::string, std::string> enter = {
        {"frmMain", ""}, {"frmLogin", "cmdOK"}, {"frmFindProduct", ""}, {"frmFindCustomer", ""},
        {"frmFindOrder", ""}, {"frmEditValue", "cmdOK"}, {"frmListDialog", "btClose"}, {"frmNewCustomer", ""},
        {"frmNewProduct", ""}, {"frmEditProduct", ""}, {"frmEditCustomer", ""}, {"frmEditTax", ""},
        {"frmAbout", "cmdOK"}, {"frmKeyHelp", "cmdOK"}, {"frmBAXI", ""}, {"frmProgress", ""},
        {"frmReportPreview", "cmdClose"}, {"frmDayEnd", "btOK"},
    };
    EXPECT_EQ(enterOnOpening, enter);
}

// The day-end's layout fits 1024x768 whole: its buttons are in sight
// without scrolling, and Avbryt closes it.
TEST_F(WindowsFitTheScreenTest, TheDayEndsButtonsAreInSightOnASmallScreen)
{
    FrmDayEnd dayEnd;
    dayEnd.Show(false);
    FormView *view = shownView(QStringLiteral("frmDayEnd"));
    ASSERT_NE(view, nullptr);
    settle(50);
    ASSERT_NE(view->scrollArea(), nullptr);
    EXPECT_FALSE(view->scrollArea()->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(view->scrollArea()->verticalScrollBar()->isVisible());
    auto *cancel = qobject_cast<QPushButton *>(view->widgetFor(dayEnd.btCancel));
    ASSERT_NE(cancel, nullptr);
    const QRect onWindow(cancel->mapTo(view, QPoint()), cancel->size());
    EXPECT_TRUE(view->rect().contains(onWindow)) << "Avbryt lies at " << onWindow.x() << "," << onWindow.y();
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(dayEnd.isUnloaded());
}

// A layout larger than the screen scrolls inside a window that fits, and
// what lies beyond the screen's edge is scrolled into sight.
TEST_F(WindowsFitTheScreenTest, ALayoutLargerThanTheScreenScrolls)
{
    FrmListDialog list;
    list.setCaption(QStringLiteral("Butikk for TEST"));
    bool seen = false;
    whenShown(QStringLiteral("frmListDialog"), [&](FormView &view) {
        seen = true;
        settle(50);
        EXPECT_TRUE(view.screen()->availableGeometry().contains(view.frameGeometry()));
        // The layout grows past the screen while the window is up.
        view.scrollArea()->widget()->setMinimumSize(1400, 1000);
        view.resize(view.size() + QSize(0, 1));
        settle(50);
        EXPECT_TRUE(view.scrollArea()->horizontalScrollBar()->isVisible());
        EXPECT_TRUE(view.scrollArea()->verticalScrollBar()->isVisible());
        auto *close = view.findChild<QPushButton *>();
        ASSERT_NE(close, nullptr);
        view.scrollArea()->ensureWidgetVisible(close);
        settle();
        const QRect onWindow(close->mapTo(&view, QPoint()), close->size());
        EXPECT_TRUE(view.rect().contains(onWindow)) << onWindow.x() << "," << onWindow.y();
        saveShot(view, QStringLiteral("screen1024-scrolled.png"));
        QTest::mouseClick(close, Qt::LeftButton);
    });
    qtPrompt.showForm(list, true);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(list.isUnloaded());
}

// The preview shows the page as wide as its window leaves room for: no
// scrolling sideways, and the page's text read at its full width.
TEST_F(WindowsFitTheScreenTest, TheReportPreviewZoomsThePageToItsWidth)
{
    FrmReportPreview preview({a4Page()}, QStringLiteral("Salg"));
    bool seen = false;
    whenShown(QStringLiteral("frmReportPreview"), [&](FormView &view) {
        seen = true;
        QApplication::processEvents();
        auto *page = qobject_cast<QLabel *>(view.widgetFor(preview.imgPage));
        ASSERT_NE(page, nullptr);
        auto *area = qobject_cast<QScrollArea *>(page->parentWidget()->parentWidget()->parentWidget());
        ASSERT_NE(area, nullptr);
        const int shown = page->pixmap().width();
        EXPECT_GE(shown, area->viewport()->width() - 40);
        EXPECT_LE(shown, area->viewport()->width());
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
        EXPECT_TRUE(area->verticalScrollBar()->isVisible()) << "a page is taller than the screen";

        // A narrower window zooms the page out to its width.
        view.resize(600, view.height());
        QApplication::processEvents();
        EXPECT_LT(page->pixmap().width(), shown);
        EXPECT_LE(page->pixmap().width(), area->viewport()->width());
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
        view.form().unload();
    });
    qtPrompt.showForm(preview, true);
    EXPECT_TRUE(seen);
}

} // namespace
} // namespace br
