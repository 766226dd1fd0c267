#include "DesktopPrograms.h"
#include "XDesktop.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace br::test {
namespace {

using Manager = XDesktop::WindowManager;


// Keys typed in one movement with the key that opens a box, with no pause
// between them and without waiting for any window, on the sample till:
// what the sale, the terminal and the register get is what was typed.
class TypeAheadKeyboard : public TillDesktopTest
{
protected:
    TypeAheadKeyboard() : TillDesktopTest(QStringLiteral("type-ahead-")) {}

    qint64 count(const QString &sql) const { return till.count(sql); }
    double sum(const QString &sql) const { return till.query(sql).toDouble(); }

    // A box the receipt's failure is told in (no printer in the sample) is
    // closed with Enter once it has the keys.
    void closeReceiptBox(unsigned long main)
    {
        if (desktop.waitForFocus(TillBox, {main}, 5000)) {
            desktop.key(QStringLiteral("Return"));
            EXPECT_TRUE(XDesktop::waitUntil([&] { return desktop.windows(TillBox).size() == 1; }, 10000));
        }
        ASSERT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back", 10000));
    }

    // One sale of 1001 (59,90, rounded 60,00) paid in cash typed in a burst.
    void cashSale(unsigned long main, int sale)
    {
        desktop.burst(QStringLiteral("1 0 0 1 Return F10 1 5 0 Return"));
        ASSERT_TRUE(XDesktop::waitUntil([&] { return count(QStringLiteral("SELECT COUNT(*) FROM Sales WHERE SalesType = 1")) == sale; }, 20000))
            << "the sale did not close: " << desktop.state().toStdString();
        closeReceiptBox(main);
        const QString of = QStringLiteral(" FROM SalesLines WHERE SalesID = (SELECT MAX(ID) FROM Sales)");
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*)") + of + QStringLiteral(" AND TransType = 1")), 1);
        EXPECT_EQ(sum(QStringLiteral("SELECT SUM(Amount)") + of + QStringLiteral(" AND TransType = 10")), -150.0);
        EXPECT_EQ(sum(QStringLiteral("SELECT SUM(Amount)") + of + QStringLiteral(" AND TransType = 11")), 90.0);
    }
};

// "F10 150 Enter" in one movement: the cash box gets 150 whole, on a quiet
// machine and on a busy one.
TEST_P(TypeAheadKeyboard, CashTypedWithItsKeyIsTheCashTaken)
{
    const auto main = till.start();
    ASSERT_TRUE(main);
    cashSale(main->id, 1);
    {
        const BusyMachine busy;
        cashSale(main->id, 2);
    }
    shot(QStringLiteral("cash"));
}

// Each box of the sale screen with what goes into it and the scan after it,
// one movement at a time: the quantity, the price, the product search (the
// list given the keys with Tab and its row picked with Alt+O), a card key
// (Ctrl+F1, "Gavekort"), the cash.
TEST_P(TypeAheadKeyboard, EachBoxOfTheSaleScreenGetsWhatWasTypedForIt)
{
    const auto main = till.start();
    ASSERT_TRUE(main);
    struct Step
    {
        const char *keys;
        const char *done;     // a count that reaches 1 once the step is taken
        const char *expected; // a value the step must have stored
        double value;
    };
    const Step steps[] = {
        {"F6 3 Return 1 0 0 1 Return", "SELECT COUNT(*) FROM SalesLines WHERE ProductID = '1001'",
         "SELECT Qty FROM SalesLines WHERE ProductID = '1001'", 3},
        {"F7 2 5 Return 1 0 0 2 Return", "SELECT COUNT(*) FROM SalesLines WHERE ProductID = '1002'",
         "SELECT Amount FROM SalesLines WHERE ProductID = '1002'", 25},
        {"F2 b r u n o s t Return Tab alt+o Return", "SELECT COUNT(*) FROM SalesLines WHERE ProductID = '1005'",
         "SELECT Qty FROM SalesLines WHERE ProductID = '1005'", 1},
        {"ctrl+F1 2 0 Return", "SELECT COUNT(*) FROM SalesLines WHERE TransType = 21",
         "SELECT SUM(Amount) FROM SalesLines WHERE TransType = 21", -20},
        {"F10 5 0 0 Return", "SELECT COUNT(*) FROM Sales WHERE SalesType = 1",
         "SELECT SUM(Amount) FROM SalesLines WHERE TransType = 10", -500},
    };
    int taken = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.keys);
        desktop.burst(QString::fromLatin1(step.keys));
        const bool done = XDesktop::waitUntil([&] { return count(QString::fromLatin1(step.done)) == 1; }, 20000);
        shot(QStringLiteral("box-%1").arg(++taken));
        ASSERT_TRUE(done) << desktop.state().toStdString();
        EXPECT_DOUBLE_EQ(sum(QString::fromLatin1(step.expected)), step.value);
    }
    closeReceiptBox(main->id);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE TransType = 1")), 3);
}

// A new product typed in one movement with the menu key that opens its
// window and the administrator's log-in before it: every field gets its own,
// with no pause between the keys and at a fast cashier's 5 ms.
TEST_P(TypeAheadKeyboard, ANewProductTypedAheadIsStoredAsTyped)
{
    till.setPassword(QStringLiteral("administrator"), QStringLiteral("Sjef-1"));
    const auto main = till.start();
    ASSERT_TRUE(main);
    const int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        const int delay = round == 0 ? 0 : 5;
        const QString id = QString::number(7771 + round);
        SCOPED_TRACE(id.toStdString() + " at " + std::to_string(delay) + " ms");
        QString keys = QStringLiteral("alt+f k Return shift+s j e f minus 1 Return");
        for (const QChar c : id)
            keys += QLatin1Char(' ') + c;
        keys += QStringLiteral(" Tab shift+t e s t v a r e Tab Tab 2 0 Tab 4 9 Tab Tab Return");
        desktop.burst(keys, delay);
        const QString where = QStringLiteral(" FROM Products WHERE ID = '%1'").arg(id);
        const bool stored = XDesktop::waitUntil([&] { return count(QStringLiteral("SELECT COUNT(*)") + where) == 1; }, 20000);
        if (round == 0)
            shot(QStringLiteral("new-product"));
        ASSERT_TRUE(stored) << desktop.state().toStdString() << "\n"
                            << till.query(QStringLiteral("SELECT GROUP_CONCAT(ID || '|' || Description) FROM Products WHERE ID > '7' OR Description LIKE '*estvare*'")).toText().toStdString();
        EXPECT_EQ(till.query(QStringLiteral("SELECT Description") + where).toText(), QStringLiteral("Testvare"));
        EXPECT_EQ(sum(QStringLiteral("SELECT Price") + where), 49.0);
        EXPECT_EQ(sum(QStringLiteral("SELECT CostPrice") + where), 20.0);
        ASSERT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back", 10000));
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SalesLines")), 0);
}

// The window that had the keys leaves the screen while the operator types
// on, and the window manager moves the keys on only later (a busy machine
// holds it back): a window the keys go to next (the new-product window after
// its log-in), or the window under it (the sale screen after a log-in left
// with Escape). What is typed meanwhile reaches that window, and the keys
// belong to no window at no moment, with the pointer resting on the window
// manager's frame, where a key sent to no window would go.
TEST_P(TypeAheadKeyboard, KeysTypedAsAWindowLeavesTheScreenReachTheNextWindow)
{
    till.setPassword(QStringLiteral("administrator"), QStringLiteral("Sjef-1"));
    const auto main = till.start();
    ASSERT_TRUE(main);
    const QRect frame = main->frame;
    desktop.movePointer(frame.center().x(), frame.top() + std::max(1, (main->inner.top() - frame.top()) / 2));
    struct Case
    {
        const char *keys;       // typed while the window manager is held back
        const char *then;       // typed once the next window has the keys
        const char *next;       // that window's title
        const char *stored;     // a count that reaches 1 once all is taken
    };
    const Case cases[] = {
        {"Return 7 7 8 1 Tab shift+t e s t v a r e Tab Tab 2 0 Tab 4 9", "Tab Tab Return", "Opprett produkt",
         "SELECT COUNT(*) FROM Products WHERE ID = '7781' AND Description = 'Testvare' AND Price = 49 "
         "AND CostPrice = 20"},
        {"Escape 1 0 0 1 Return 1 0 0 2", "Return", "Butikk for*",
         "SELECT COUNT(*) FROM SalesLines WHERE ProductID = '1002' AND Qty = 1 AND EXISTS "
         "(SELECT * FROM SalesLines WHERE ProductID = '1001' AND Qty = 1)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        desktop.burst(QStringLiteral("alt+f k Return shift+s j e f minus 1"));
        ASSERT_TRUE(desktop.waitForFocus(Login, {main->id}, 15000)) << desktop.state().toStdString();
        QThread::msleep(500);
        desktop.watchKeyboard();
        desktop.pauseWindowManager();
        desktop.burst(QString::fromLatin1(c.keys), 5);
        QThread::msleep(1000);
        desktop.resumeWindowManager();
        ASSERT_TRUE(desktop.waitForFocus(QString::fromLatin1(c.next), {}, 15000)) << desktop.state().toStdString();
        desktop.burst(QString::fromLatin1(c.then));
        EXPECT_TRUE(XDesktop::waitUntil([&] { return count(QString::fromLatin1(c.stored)) == 1; }, 20000))
            << desktop.state().toStdString() << "\n"
            << till.query(QStringLiteral("SELECT GROUP_CONCAT(ID || '|' || Description || '|' || Price || '|' || CostPrice) FROM Products WHERE ID > '7'")).toText().toStdString();
        EXPECT_EQ(desktop.keyboardWithNoWindow(), "");
        ASSERT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back", 10000));
    }
}

// The day-end's log-in and what is typed after it: the keys go into the
// day-end window, never into the sale screen behind it.
TEST_P(TypeAheadKeyboard, KeysTypedAfterTheDayEndsLoginGoToTheDayEnd)
{
    till.setPassword(QStringLiteral("administrator"), QStringLiteral("Sjef-1"));
    const auto main = till.start();
    ASSERT_TRUE(main);
    // A day with a sale, so the day-end has a date to settle.
    cashSale(main->id, 1);
    desktop.burst(QStringLiteral("alt+r d shift+s j e f minus 1 Return 1 2 Tab 3"));
    ASSERT_TRUE(focusOn(QString::fromUtf8("BrastelPOS - Dagsoppgjør"), {}, "the day-end did not open", 15000));
    QThread::msleep(1000);
    shot(QStringLiteral("day-end"));
    // Leaving the day-end with Escape (Avbryt); then a scan shows that
    // nothing typed for the day-end reached the sale screen.
    desktop.key(QStringLiteral("Escape"));
    ASSERT_TRUE(desktop.waitForFocus(SaleScreen, {}, 10000)) << desktop.state().toStdString();
    desktop.burst(QStringLiteral("1 0 0 1 Return"));
    ASSERT_TRUE(XDesktop::waitUntil([&] { return count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE TransType = 1")) == 2; }, 10000))
        << desktop.state().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE TransType = 1 AND ProductID = '1001' AND Qty = 1")), 2);
}

// A menu opened and left between two scans: the second scan replaces the
// number the first left offered, and both products are sold.
TEST_P(TypeAheadKeyboard, AScanAfterAMenuIsAScan)
{
    const auto main = till.start();
    ASSERT_TRUE(main);
    desktop.burst(QStringLiteral("1 0 0 1 Return"));
    ASSERT_TRUE(XDesktop::waitUntil([&] { return count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE TransType = 1")) == 1; }, 15000));
    desktop.key(QStringLiteral("alt+f Escape"));
    shot(QStringLiteral("menu-left-once"));
    desktop.key(QStringLiteral("Escape"));
    desktop.burst(QStringLiteral("1 0 0 2 Return"));
    ASSERT_TRUE(XDesktop::waitUntil([&] { return count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE TransType = 1")) == 2; }, 15000))
        << desktop.state().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE TransType = 1 AND ProductID = '1002'")), 1);

    // The same through a menu item that tells something in a box ("Du må
    // avslutte gjeldende salg …"), in one movement: the box is closed only
    // by a key typed once it is up, and the scan typed with the menu waits
    // for the sale screen.
    till.process().pause();
    desktop.burst(QStringLiteral("alt+s d 1 0 0 3 Return"));
    till.process().resume();
    ASSERT_TRUE(XDesktop::waitUntil([&] { return desktop.windows(TillBox).size() == 2; }, 15000))
        << desktop.state().toStdString();
    QThread::msleep(500);
    shot(QStringLiteral("menu-box"));
    ASSERT_EQ(desktop.windows(TillBox).size(), 2u) << "a key typed before the box closed it";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE TransType = 1")), 2);
    desktop.key(QStringLiteral("Return"));
    const bool third = XDesktop::waitUntil([&] { return count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE TransType = 1")) == 3; }, 15000);
    ASSERT_TRUE(third) << desktop.state().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE TransType = 1 AND ProductID = '1003'")), 1);
    EXPECT_EQ(desktop.windows(TillBox).size(), 1u) << desktop.state().toStdString();
}

// The card key and its amount: the terminal is sent 50, what was typed.
TEST_P(TypeAheadKeyboard, ACardAmountTypedWithItsKeyIsTheAmountSent)
{
    till.terminalAnswers("Answer=Approved\r\nReadyDelay=0.2\r\nAnswerDelay=0.5\r\n");
    const auto main = till.start();
    ASSERT_TRUE(main);
    desktop.burst(QStringLiteral("1 0 0 1 Return F11 5 0 Return"));
    ASSERT_TRUE(XDesktop::waitUntil([&] { return count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE ProductID = 'Bankkort'")) > 0; }, 20000))
        << desktop.state().toStdString();
    QThread::msleep(500);
    shot(QStringLiteral("card"));
    EXPECT_EQ(sum(QStringLiteral("SELECT SUM(Amount) FROM SalesLines WHERE ProductID = 'Bankkort'")), -50.0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE ProductID = 'Bankkort' AND Amount = 0")), 0);
}

// A product without a price asks for it in a box of its own. The scanner's
// next code (framed, as the shop's scanner sends it), scanned in the same
// stream (so the box shows between two of its keys, the till running
// freely), is not the price: it waits, and is sold once the price the
// cashier types is given.
TEST_P(TypeAheadKeyboard, AScanTypedBeforeABoxTheProductRaisedIsSoldAfterIt)
{
    till.execute(QStringLiteral("UPDATE Products SET Price = 0 WHERE ID = '1003'"));
    const auto main = till.start();
    ASSERT_TRUE(main);
    const QString lines = QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE TransType = 1");
    desktop.burst(QStringLiteral("1 0 0 1 Return"), 5);
    ASSERT_TRUE(XDesktop::waitUntil([&] { return count(lines) == 1; }, 15000)) << desktop.state().toStdString();
    desktop.burst(QStringLiteral("asterisk 1 0 0 3 asterisk Return asterisk 1 0 0 2 asterisk Return"), 5);
    ASSERT_TRUE(focusOn(QStringLiteral("Pris"), {main->id}, "the price box did not open", 15000));
    QThread::msleep(500);
    shot(QStringLiteral("price-asked"));
    EXPECT_EQ(count(lines), 1) << "a key of the scan answered the box";
    desktop.burst(QStringLiteral("2 5 Return"), 150);
    ASSERT_TRUE(XDesktop::waitUntil([&] { return count(lines) == 3; }, 15000)) << desktop.state().toStdString();
    EXPECT_EQ(sum(QStringLiteral("SELECT Amount FROM SalesLines WHERE ProductID = '1003'")), 25.0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE ProductID = '1002' AND Qty = 1")), 1);
}

// A window beside the sale screen (the hour chart), and the sale screen
// chosen again through the window manager: the scan typed there is sold.
TEST_P(TypeAheadKeyboard, TheWindowChosenThroughTheWindowManagerHasTheKeys)
{
    if (GetParam() == Manager::Absent)
        GTEST_SKIP() << "without a window manager nothing switches between two windows";
    const auto main = till.start();
    ASSERT_TRUE(main);
    desktop.key(QStringLiteral("alt+r t"));
    ASSERT_TRUE(focusOn(QStringLiteral("BrastelPOS - Chart"), {}, "the chart did not open", 15000));
    desktop.activate(main->id);
    ASSERT_TRUE(focusOn(SaleScreen, {}, "the sale screen was not given the keys", 10000));
    desktop.burst(QStringLiteral("1 0 0 3 Return"));
    const bool sold = XDesktop::waitUntil([&] { return count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE ProductID = '1003'")) == 1; }, 10000);
    shot(QStringLiteral("chosen-through-the-window-manager"));
    EXPECT_TRUE(sold) << desktop.state().toStdString();
}

INSTANTIATE_TEST_SUITE_P(, TypeAheadKeyboard, ::testing::Values(Manager::Absent, Manager::Openbox), testName);

} // namespace
} // namespace br::test
