/*
 * Tests the search for open orders, a window that is not modal, so the test can work on it step by
 * step after FindOrderForm returns. The fixture stores five orders whose names are chosen for the
 * searches, and the test types a search, changes it, moves in the list and picks with Ctrl+Enter.
 * The pick reaches a recorder instead of a real sale, so the check is on the recorded call and its
 * order number.
 */
#include "sale/FindOrder.h"
#include "ui/FormView.h"
#include "core/GlobalState.h"
#include "ui/QtOperatorPrompt.h"
#include "RoutineRecorder.h"
#include "TillDatabase.h"
#include "app/TillRoutines.h"
#include "tillui/TillViews.h"

#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace br {
namespace {

// The open-order search on the real widgets: the operator types into the
// search box, presses Enter, then Ctrl+Enter; the pick is recorded.
class FindOrderViewTest : public ::testing::Test
{
protected:
    FindOrderViewTest()
    {
        bindTillRoutines();
        registerTillViews(qtPrompt);
        previousPrompt = setPrompt(&qtPrompt);
        gs().OrdersFromVisma = QStringLiteral("0");
        // Counted up before use, so the orders get 101 to 105 in the sequence of the names: Olsen
        // AS is 101, Karlsen Olav 104 and Nordmann Ola 105.
        int id = 100;
        for (const char *name : {"Olsen AS", "Berg Bygg", "O'Connor Pub", "Karlsen Olav", "Nordmann Ola"})
            till.insert("Sales", {{"ID", ++id}, {"SalesType", 3}, {"CustomerName", QString::fromUtf8(name)}});
    }
    ~FindOrderViewTest() override
    {
        // Closes a search window left over from a test that stopped early, before the earlier
        // prompt is put back.
        for (Form *form : Form::loadedForms(QStringLiteral("frmFindOrder")))
            form->unload();
        setPrompt(previousPrompt);
    }

    // Null when no search window is loaded, which the test uses at the end to see that the pick
    // closed it.
    FrmFindOrder *window()
    {
        const auto forms = Form::loadedForms(QStringLiteral("frmFindOrder"));
        return forms.empty() ? nullptr : dynamic_cast<FrmFindOrder *>(forms.front());
    }

    test::TillDatabase till;
    test::RoutineRecorder recorder;
    QtOperatorPrompt qtPrompt;
    OperatorPrompt *previousPrompt = nullptr;
};

TEST_F(FindOrderViewTest, TheOperatorSearchesAndPicksAQuoteWithTheKeys)
{
    FindOrderForm();
    FrmFindOrder *model = window();
    ASSERT_NE(model, nullptr);
    // A QPointer turns null when the view is deleted, so it can still be asked after the window
    // has closed.
    QPointer<FormView> view = qobject_cast<FormView *>(qtPrompt.viewOf(*model));
    ASSERT_NE(view, nullptr);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    EXPECT_FALSE(view->isModal());
    EXPECT_EQ(view->windowTitle(), "Søk etter ufakturerte ordre");

    auto *search = qobject_cast<QLineEdit *>(view->widgetFor(model->tbSearchText));
    auto *list = qobject_cast<QTableView *>(view->widgetFor(model->SSDBGrid));
    ASSERT_TRUE(search && list);
    EXPECT_TRUE(list->horizontalHeader()->isVisible());
    EXPECT_EQ(list->model()->rowCount(), 5);
    EXPECT_TRUE(search->hasFocus());

    // The apostrophe has to be searched for as an ordinary character; "O'Connor Pub" is the one
    // name with "o'" in it.
    QTest::keyClicks(search, "o'");
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(list->model()->index(0, 1).data().toString(), "O'Connor Pub");

    QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier); // select the text to replace it
    QTest::keyClicks(search, "ol");
    QTest::keyClick(search, Qt::Key_Return);
    // "ol" is found in Olsen AS, Karlsen Olav and Nordmann Ola, at the start of any word and not
    // just of the name.
    EXPECT_EQ(list->model()->rowCount(), 3);
    const QString dir = QStringLiteral(BR_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(view->grab().save(dir + QStringLiteral("/frmFindOrder.png"), "PNG"));

    // A letter typed in the list goes to the search box.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    // One step down from the first hit, 101, gives the second, 104.
    EXPECT_EQ(model->currentBong(), 104);
    QTest::keyClick(list, Qt::Key_X);
    EXPECT_TRUE(search->hasFocus());
    EXPECT_EQ(search->text().right(1), "X");

    // The X has changed the text, but no new search was run, so the list still stands on 104 and
    // that order is picked from the search box.
    QTest::keyClick(search, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(recorder.take(), QStringList{"SaleInsert(104)"});
    EXPECT_EQ(window(), nullptr) << "the pick closes the window";
    // The view may be deleted or just hidden shortly after the form unloads; the wait gives the
    // event loop time for either.
    QTest::qWait(50);
    EXPECT_TRUE(view.isNull() || !view->isVisible());
}

} // namespace
} // namespace br
