/*
 * Drives a room charge from one key press down to the database rows it leaves behind. The fixture
 * binds the till routines, installs a Qt prompt and shows the main form, while a helper queues the
 * operator's answers in advance. That queue has to exist before the key is sent, because the boxes
 * run their own event loops inside the key click. Once the click returns, the test reads the
 * receipt grid, the sales tables and the recorded calls.
 */
#include "sale/FrmMain.h"
#include "tillui/FrmMainView.h"
#include "core/GlobalState.h"
#include "sale/MainWindowRoutines.h"
#include "ui/QtOperatorPrompt.h"
#include "salemodel/ReceiptLineHub.h"
#include "RoutineRecorder.h"
#include "TillDatabase.h"
#include "app/TillRoutines.h"
#include "tillui/TillViews.h"
#include "salemodel/SaleModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace br {
namespace {

// Answers the boxes the operator is asked, in order, from the dialogs' own loops.
class OperatorHand : public QObject
{
public:
    using Answer = std::function<void(QWidget *)>;
    // Polling starts here, so build the object before the action that opens the first box.
    explicit OperatorHand(std::vector<Answer> answers) : m_answers(std::move(answers)) { poll(); }
    std::size_t answered() const { return m_next; }

private:
    // Looks for a modal box every 20 ms until the answers run out. The timer is tied to this
    // object, so polling ends with it.
    void poll()
    {
        QWidget *box = QApplication::activeModalWidget();
        if (box && box->isVisible() && !box->property("answered").toBool() && m_next < m_answers.size()) {
            // The mark keeps one box from using up two answers: it stays active during the 50 ms
            // delay below, so later polls see it again.
            box->setProperty("answered", true);
            const Answer answer = m_answers[m_next++];
            // With the box as context, the answer is dropped if the box is destroyed first. The
            // count has already moved on, so answered() counts boxes matched, not answers
            // completed.
            QTimer::singleShot(50, box, [box, answer] { answer(box); });
        }
        if (m_next < m_answers.size())
            QTimer::singleShot(20, this, [this] { poll(); });
    }
    std::vector<Answer> m_answers;
    std::size_t m_next = 0;
};

// The real main window; the close of the sale is recorded.
class AccountTendersViewTest : public ::testing::Test
{
protected:
    // The prompt is installed before Show(), and the view is looked up after it. The cast gives
    // null for another view class, which the test asserts against.
    AccountTendersViewTest()
    {
        bindTillRoutines();
        resetFrmMain();
        registerTillViews(qtPrompt);
        previousPrompt = setPrompt(&qtPrompt);
        frmMain().Show();
        view = qobject_cast<FrmMainView *>(qtPrompt.viewOf(frmMain()));
    }
    ~AccountTendersViewTest() override
    {
        // Restored here because qtPrompt is destroyed right after this body, and the global prompt
        // must not point to it.
        setPrompt(previousPrompt);
        resetFrmMain();
    }

    test::TillDatabase till;
    test::RoutineRecorder recorder;
    QtOperatorPrompt qtPrompt;
    OperatorPrompt *previousPrompt = nullptr;
    FrmMainView *view = nullptr;
};

// Ctrl+R charges the open sale to a room through the real input and message boxes.
TEST_F(AccountTendersViewTest, CtrlRChargesTheSaleToTheRoomTheOperatorTypes)
{
    recorder.passThrough({"ChargeToRoom"});
    ASSERT_NE(view, nullptr);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));

    frmMain().tbCustNo.setText(QStringLiteral("1001"));
    frmMain().tbCustNm.setText(QStringLiteral("Hansen AS"));
    AddReceiptLine(ReceiptLine::Text, QString(), QStringLiteral("Overnatting"), QStringLiteral("1250,00"), QStringLiteral(" "));
    // The total is set in both the global state and the open sale, matching the 1250,00 on the
    // line.
    gs().SaleTotal = 1250;
    openSale().setAmountDue(1250);

    OperatorHand hand({
        [](QWidget *box) {
            auto *input = qobject_cast<QInputDialog *>(box);
            ASSERT_NE(input, nullptr);
            EXPECT_EQ(input->windowTitle(), "Romnummer");
            EXPECT_EQ(input->textValue(), "0");
            input->setTextValue(QStringLiteral("12"));
            input->accept();
        },
        [](QWidget *box) {
            auto *question = qobject_cast<QMessageBox *>(box);
            ASSERT_NE(question, nullptr);
            EXPECT_EQ(question->text(), "Skal dette registreres på rommet?");
            question->button(QMessageBox::Yes)->click();
        },
    });
    QTest::keyClick(view->widgetFor(frmMain().tbProductID), Qt::Key_R, Qt::ControlModifier);

    // Two means that both the room input and the confirmation appeared.
    EXPECT_EQ(hand.answered(), 2u);
    auto *grid = qobject_cast<QTableView *>(view->widgetFor(frmMain().GridReceipt));
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->model()->rowCount(), 3);
    // Row 1 carries the typed room number. Row 2 joins customer number and name, with the name in
    // capitals: 1001 and Hansen AS give 1001HANSEN AS.
    EXPECT_EQ(grid->model()->index(1, 2).data().toString(), "Belastet rom 12");
    EXPECT_EQ(grid->model()->index(2, 2).data().toString(), "1001HANSEN AS");
    EXPECT_EQ(till.scalar("SELECT SalesType FROM Sales").toInteger(), 5);
    EXPECT_EQ(till.scalar("SELECT RoomNumber FROM SalesLines WHERE TransType = 30").toInteger(), 12);
    EXPECT_TRUE(recorder.calls.contains("CloseSale"));
    const QString dir = QStringLiteral(BR_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(view->grab().save(dir + QStringLiteral("/frmMain-room-charge.png"), "PNG"));
}

} // namespace
} // namespace br
