#include "DesktopPrograms.h"
#include "QtPrinters.h"
#include "XDesktop.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace br::test {
namespace {

using Manager = XDesktop::WindowManager;

// The till's messages bear the sale screen's caption.
const QString Terminal = QStringLiteral("Betalingsterminal");
const QString AmountBox = QStringLiteral("BETALING");

// A bank-card payment of the sample till through its terminal simulator,
// typed at through the X server, with and without a window manager.
class CardTerminalKeyboard : public TillDesktopTest
{
protected:
    CardTerminalKeyboard() : TillDesktopTest(QStringLiteral("card-terminal-")) {}

    qint64 lines(const char *where) const
    {
        return till.count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE ") + QString::fromLatin1(where));
    }
};

// A terminal that never answers the card: Alt+F4 on its window (the window
// manager's close, or without one the window's own) cancels at the
// terminal as Cancel does. The window stays up until the terminal reports
// the cancel, keys typed meanwhile reach no other window (no cash tender
// starts on the sale screen), and the report books no transaction at once:
// nothing waits on unseen to pop up minutes later.
TEST_P(CardTerminalKeyboard, ClosingTheTerminalWindowCancelsThePaymentItShows)
{
    till.terminalAnswers("Answer=None\r\nReadyDelay=0.3\r\nCancelDelay=4\r\nAnswerCancel=1\r\n");
    const auto main = till.start();
    ASSERT_TRUE(main);
    desktop.type(QStringLiteral("1001"));
    desktop.key(QStringLiteral("Return"));
    ASSERT_TRUE(XDesktop::waitUntil([&] { return lines("TransType = 1") == 1; }, 10000));

    desktop.key(QStringLiteral("F11"));
    ASSERT_TRUE(focusOn(AmountBox, {}, "no amount box", 10000));
    desktop.key(QStringLiteral("Return"));
    const auto terminal = focusOn(Terminal, {}, "the terminal window did not open", 10000);
    ASSERT_TRUE(terminal);
    // The amount reaches the terminal, which then waits for the card.
    QThread::msleep(1500);

    desktop.key(QStringLiteral("alt+F4"));
    QThread::msleep(500);
    // Keys a cashier types meanwhile: a cash tender, a product.
    desktop.key(QStringLiteral("F10 Return"));
    desktop.type(QStringLiteral("1002"));
    desktop.key(QStringLiteral("Return"));
    shot(QStringLiteral("cancelling"));
    EXPECT_EQ(desktop.windows(Terminal).size(), 1u) << "the window went while the terminal had the payment";
    EXPECT_TRUE(desktop.windows(AmountBox).empty()) << "a key reached the sale screen";

    const auto told = focusOn(TillBox, {main->id}, "the terminal's cancel was not told", 15000);
    ASSERT_TRUE(told);
    shot(QStringLiteral("no-transaction"));
    EXPECT_TRUE(desktop.windows(Terminal).empty());
    desktop.key(QStringLiteral("Return"));
    ASSERT_TRUE(XDesktop::waitUntil([&] { return desktop.windows(TillBox).size() == 1; }, 5000))
        << desktop.state().toStdString();
    ASSERT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back", 10000));

    EXPECT_EQ(lines("TransType = 10"), 0) << "no cash tender";
    EXPECT_EQ(lines("TransType = 1"), 1) << "no product typed behind the terminal window";
    EXPECT_EQ(lines("ProductID = 'Bankkort' AND TransType = 0 AND Amount = 0"), 1) << "the card booked nothing";
    EXPECT_EQ(till.count(QStringLiteral("SELECT COUNT(*) FROM Sales WHERE SalesType = 0")), 1) << "the sale is open";
    EXPECT_EQ(till.count(QStringLiteral("SELECT COUNT(*) FROM CardPayments")), 0);
    // Nothing more comes of the payment.
    EXPECT_FALSE(desktop.waitForFocus(TillBox, {main->id}, 3000)) << desktop.state().toStdString();
}

INSTANTIATE_TEST_SUITE_P(, CardTerminalKeyboard, ::testing::Values(Manager::Absent, Manager::Openbox), testName);

} // namespace
} // namespace br::test
