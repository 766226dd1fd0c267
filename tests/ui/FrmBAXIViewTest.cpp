/*
 * Tests a card payment started with F11 in the main window, from the amount box through the
 * terminal window to the payment line on the receipt. Two polls are set up before the key is
 * pressed: one answers the amount box, the other inspects the terminal window while the payment
 * waits for the PIN. The key press returns when the payment is over, and only then are the receipt
 * grid, the closed terminal window and the recorded calls checked. The simulator and the recorder
 * stand in for the terminal and for the routines that are not let through.
 */
#include "ui/FormView.h"
#include "devices/FrmBAXI.h"
#include "sale/FrmMain.h"
#include "tillui/FrmMainView.h"
#include "core/GlobalState.h"
#include "sale/MainWindowRoutines.h"
#include "ui/QtOperatorPrompt.h"
#include "salemodel/ReceiptLineHub.h"
#include "RoutineRecorder.h"
#include "TerminalScript.h"
#include "TillDatabase.h"
#include "app/TillRoutines.h"
#include "tillui/TillViews.h"
#include "ViewTestHelpers.h"
#include "salemodel/SaleModel.h"

#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QListView>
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

// The real main window on a till with the card terminal switched on; the
// simulator stands in for the terminal and the operator types on the real
// widgets. The sale's close is recorded, not run.
class BankCardOnTheWindowTest : public ::testing::Test
{
protected:
    BankCardOnTheWindowTest()
    {
        bindTillRoutines();
        // EditBank has to run for real, since it is part of the payment under test; other recorded
        // routines, such as CloseSale, are only noted.
        recorder.passThrough({"EditBank"});
        // Clears what an earlier test may have left in the shared main window before this one
        // shows it.
        resetFrmMain();
        gs().AppTitle = QStringLiteral("BUTIKK AS - Kasse 1");
        gs().BAXIEnabled = true;
        gs().CardTerminal = QStringLiteral("Simulator");
        terminal.settings.readyDelay = 0.2;
        terminal.settings.answerDelay = 0.8;
        registerTillViews(qtPrompt);
        previousPrompt = setPrompt(&qtPrompt);
        frmMain().Show();
        view = qobject_cast<FrmMainView *>(qtPrompt.viewOf(frmMain()));
        // ASSERT macros cannot be used in a constructor, so a missing view is left as null for the
        // test to check first.
        if (view) {
            view->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(view));
        }
    }
    ~BankCardOnTheWindowTest() override
    {
        setPrompt(previousPrompt);
        resetFrmMain();
    }

    test::TillDatabase till;
    test::RoutineRecorder recorder;
    test::TerminalScript terminal;
    QtOperatorPrompt qtPrompt;
    OperatorPrompt *previousPrompt = nullptr;
    FrmMainView *view = nullptr;
};

TEST_F(BankCardOnTheWindowTest, F11PaysAtTheTerminalWhileItsWindowShowsTheTexts)
{
    ASSERT_NE(view, nullptr);
    AddReceiptLine(ReceiptLine::Text, QString(), QStringLiteral("Kaffe"), QStringLiteral("250,50"), QStringLiteral(" "));
    // The total and the amount due are set by hand to match the line of 250,50; this is the amount
    // the box must suggest.
    gs().SaleTotal = 250.5;
    openSale().setAmountDue(250.5);

    // The operator answers the amount box once; a second box is a fault.
    QObject operatorHand;
    // The counter is raised for each new box, so the check at the end can demand exactly one.
    int asked = 0;
    bool terminalSeen = false;
    // This callback returns false on every path, even after its answer, so it goes on watching and
    // would notice a second box.
    poll(&operatorHand, [&] {
        auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("answered").toBool())
            return false;
        // Marks the box at once, as the next poll may find it still on screen before the delayed
        // accept has run.
        box->setProperty("answered", true);
        if (++asked > 1) {
            ADD_FAILURE() << "asked again: " << box->labelText().toStdString();
            // An unexpected second box is also closed, since the payment would otherwise stay
            // waiting in it and the test would never end.
            QTimer::singleShot(50, box, [box] { box->reject(); });
            return false;
        }
        EXPECT_EQ(box->windowTitle(), "BETALING");
        EXPECT_EQ(box->labelText(), "Belast bankkort med:");
        EXPECT_EQ(box->textValue(), "250,50");
        // Answered from the dialog's own loop, which may not run yet while it is being shown.
        QTimer::singleShot(50, box, [box] { box->accept(); });
        return false;
    });
    // The terminal window, while the terminal asks for the PIN.
    poll(&operatorHand, [&] {
        // The form exists only during the payment, so it is looked up afresh at each poll, and
        // nothing is done until it has a view with a list.
        const auto forms = Form::loadedForms(QStringLiteral("frmBAXI"));
        QWidget *terminalView = forms.empty() ? nullptr : qtPrompt.viewOf(*forms.front());
        auto *list = terminalView ? terminalView->findChild<QListView *>(QStringLiteral("ListBaxi")) : nullptr;
        // The PIN prompt is the fifth text, at index 4, so with fewer than five rows it is too
        // early to look.
        if (!list || list->model()->rowCount() < 5)
            return false;
        terminalSeen = true;
        EXPECT_EQ(terminalView->windowTitle(), "Betalingsterminal");
        EXPECT_EQ(terminalView->windowModality(), Qt::ApplicationModal) << "no second tender inside the wait";
        EXPECT_EQ(list->model()->index(4, 0).data().toString(), "TAST PIN");
        auto *cancel = terminalView->findChild<QPushButton *>(QStringLiteral("CancelButton"));
        auto *ok = terminalView->findChild<QPushButton *>(QStringLiteral("OKButton"));
        EXPECT_TRUE(cancel && cancel->isVisible() && cancel->isEnabled());
        EXPECT_EQ(cancel ? cancel->text() : QString(), QStringLiteral("Cancel"));
        // The OK button exists but has to stay hidden at this point; cancelling is the one choice
        // the operator has.
        EXPECT_TRUE(ok && !ok->isVisible());
        saveShot(terminalView->grab(), QStringLiteral("frmBAXI.png"));
        return true;
    });
    // Both the amount box and the terminal window come and go within this one call, which is why
    // the polls had to be started above.
    QTest::keyClick(view->widgetFor(frmMain().tbProductID), Qt::Key_F11);

    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(terminalSeen);
    EXPECT_TRUE(Form::loadedForms(QStringLiteral("frmBAXI")).empty()) << "the window closes with the payment";
    auto *grid = qobject_cast<QTableView *>(view->widgetFor(frmMain().GridReceipt));
    ASSERT_NE(grid, nullptr);
    // The text line from the start plus the card payment, which therefore sits in row 1.
    ASSERT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->index(1, 2).data().toString(), "03 Visa, 123456000789");
    EXPECT_EQ(grid->model()->index(1, 3).data().toString().trimmed(), "250,50");
    // The 250,50 paid covers the whole amount due, so the sale must go on to its close.
    EXPECT_TRUE(recorder.calls.contains("CloseSale"));
    saveShot(view->grab(), QStringLiteral("frmMain-bank-card.png"));
}

} // namespace
} // namespace br
