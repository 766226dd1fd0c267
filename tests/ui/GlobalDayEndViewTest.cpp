/*
 * Runs the GLOBAL day-end from a click on the dialog's OK button through to the voucher file. The
 * click does not return until the day-end's message boxes are closed, so a timer-driven helper,
 * set up beforehand, answers them from inside their event loop. The database row and the file's
 * exact bytes then show the result.
 */
#include "core/CoreRoutines.h"
#include "dayend/DayEndRoutines.h"
#include "dayend/FrmDayEnd.h"
#include "core/GlobalState.h"
#include "export/DayEndExports.h"
#include "ui/FormView.h"
#include "ui/QtOperatorPrompt.h"
#include "RoutineRecorder.h"
#include "TestClock.h"
#include "TestHelpers.h"
#include "TillDatabase.h"
#include "tillui/TillViews.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace br {
namespace {

// Answers the real message boxes in turn as they open.
class GlobalOperatorHand : public QObject
{
public:
    using Answer = std::function<void(QMessageBox *)>;
    // Polling starts at once, so the object has to exist before the action that opens the first
    // box.
    explicit GlobalOperatorHand(std::vector<Answer> answers) : m_answers(std::move(answers)) { poll(); }
    std::size_t answered() const { return m_next; }

private:
    // Looks for a modal box every 20 ms until the answers are used up. The property marks a box as
    // dealt with, since polling goes on during the 50 ms before its answer runs and would
    // otherwise spend a second answer on it. With two answers m_next goes 0, 1, 2 and the timer is
    // not started again.
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && box->isVisible() && !box->property("answered").toBool() && m_next < m_answers.size()) {
            box->setProperty("answered", true);
            const Answer answer = m_answers[m_next++];
            // The box is the timer's context, so the answer is dropped if the box is gone by then.
            // The answer is captured by value.
            QTimer::singleShot(50, box, [box, answer] { answer(box); });
        }
        if (m_next < m_answers.size())
            QTimer::singleShot(20, this, [this] { poll(); });
    }
    std::vector<Answer> m_answers;
    // Index of the next answer and also the number handed out.
    std::size_t m_next = 0;
};

// The lambda keeps the pointer, so the question must outlive it, as a string literal does.
// EXPECT_EQ lets the click follow even when the text is wrong; otherwise the box would stay open
// and block the test.
GlobalOperatorHand::Answer yesTo(const char *question)
{
    return [question](QMessageBox *box) {
        EXPECT_EQ(box->text(), QString::fromUtf8(question));
        box->button(QMessageBox::Yes)->click();
    };
}

// The day-end dialog on its real window, with GLOBAL as the accounting
// system: the ticked voucher box and OK run the GLOBAL day-end, whose
// questions are real message boxes, and the voucher file is delivered.
TEST(GlobalDayEndView, OkOnTheDialogRunsTheGlobalDayEnd)
{
    test::TillDatabase till;
    TestClock clock;
    clock.set(QDateTime(QDate(2024, 2, 2), QTime(9, 0)));
    QtOperatorPrompt qtPrompt;
    OperatorPrompt *previous = setPrompt(&qtPrompt);
    registerTillViews(qtPrompt);
    test::RoutineRecorder recorder;
    recorder.replace(routines::ShowLogin, [] { gs().IsAdministrator = gs().IsSuperuser = true; });
    recorder.replace(routines::LogOut, [] { gs().IsAdministrator = gs().IsSuperuser = false; });
    // Puts the real routine in the recorder's place for it, so the day-end truly runs.
    recorder.replace(routines::GlobalDayEnd, &br::GlobalDayEnd);
    QTemporaryDir dir;
    GlobalState &g = gs();
    g.UseGlobal = true;
    g.VoucherFileName = dir.filePath("global.txt");
    g.Overwrite = "0";
    till.setOption("CashAccount", 1900);
    till.insert("Sales", {{"ID", 1}, {"SalesType", 1}, {"SalesDate", 20240201}, {"SalesStatus", 0}});
    till.insert("SalesLines", {{"SalesID", 1}, {"LineNo", 1}, {"TransType", 10}, {"Amount", -250.0}});
    till.insert("SalesLines", {{"SalesID", 1}, {"LineNo", 2}, {"TransType", 0}, {"ProductID", "TOTAL"}});

    FrmDayEnd dialog;
    dialog.Show(false);
    auto *view = qobject_cast<FormView *>(qtPrompt.viewOf(dialog));
    ASSERT_TRUE(view);
    view->show();
    QApplication::processEvents();
    auto *vouchers = qobject_cast<QCheckBox *>(view->widgetFor(dialog.CheckVouchers));
    auto *print = qobject_cast<QCheckBox *>(view->widgetFor(dialog.CheckPrintReport));
    ASSERT_TRUE(vouchers && print);
    // A click toggles the box, so it is sent only when the state is not yet the wanted one.
    if (vouchers->checkState() != Qt::Checked)
        vouchers->click();
    if (print->checkState() != Qt::Unchecked)
        print->click();
    ASSERT_EQ(dialog.CheckVouchers.value(), 1);
    ASSERT_EQ(dialog.CheckPrintReport.value(), 0);

    GlobalOperatorHand hand({yesTo("Skal det skrives et dagsoppgjør?"), yesTo("Skal transaksjonene merkes som overført?")});
    qobject_cast<QPushButton *>(view->widgetFor(dialog.btOK))->click();

    EXPECT_EQ(hand.answered(), 2u);
    EXPECT_TRUE(dialog.isUnloaded());
    // The sale was stored with status 0; the Yes to the second question has it marked as
    // transferred.
    EXPECT_EQ(till.scalar("SELECT SalesStatus FROM Sales WHERE ID = 1").toInteger(), 1);
    // Compared byte for byte, line ending included. The 1900 is the CashAccount option, and the
    // -250.0 of the sales line comes out as 250.
    EXPECT_EQ(test::fileBytes(g.VoucherFileName),
              "1,10224,1,10224,25,\"Kontanter\",0,0,1900,0,0,0,0,0,250,0,0,0,0,\"\"\r\n");
    setPrompt(previous);
}

} // namespace
} // namespace br
