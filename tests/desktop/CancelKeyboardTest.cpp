#include "DesktopPrograms.h"
#include "XDesktop.h"

#include <QRect>
#include <QThread>

#include <gtest/gtest.h>

namespace br::test {
namespace {

using Manager = XDesktop::WindowManager;

// "Skal salget avbrytes?" (F4) typed at through X, the till running freely:
// on a sale that has taken money the question names it and No is its
// default; on one that has not, Yes is.
class CancelKeyboard : public TillDesktopTest
{
protected:
    CancelKeyboard() : TillDesktopTest(QStringLiteral("cancel-")) {}

    qint64 count(const QString &sql, const std::vector<Value> &params = {}) const { return till.count(sql, params); }
    qint64 lastSale() const { return count(QStringLiteral("SELECT MAX(ID) FROM Sales")); }
    qint64 productLines(qint64 sale) const
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE SalesID = ? AND TransType = 1"),
                     {Value(sale)});
    }
    bool cancelled(qint64 sale) const
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM Sales WHERE ID = ? AND CustomerName = '<*** AVBRUTT ***>'"),
                     {Value(sale)})
               == 1;
    }
    qint64 cashRows(qint64 sale) const
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE SalesID = ? AND TransType = 10 AND Amount = -100"),
                     {Value(sale)});
    }

    // The cancel question over the sale screen, once it has the keys; with
    // a name, its picture a moment later, once it is drawn.
    std::optional<XDesktop::Window> question(unsigned long main, const QString &name = QString())
    {
        const auto box = focusOn(TillBox, {main}, "the cancel question did not take the keys", 15000);
        if (box && !name.isEmpty()) {
            QThread::msleep(400);
            shot(name);
        }
        return box;
    }

    // The question answered and gone, the sale screen with the keys again.
    void answered(const char *how)
    {
        ASSERT_TRUE(XDesktop::waitUntil([&] { return desktop.windows(TillBox).size() == 1; }, 10000))
            << how << ": the question stayed: " << desktop.state().toStdString();
        ASSERT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back", 10000));
    }

    // Two of 1011 (129,80) scanned and 100 taken in cash, typed as a cashier
    // types them; the sale stays open with 29,80 due. Returns the sale.
    qint64 saleWithCashTaken()
    {
        const qint64 before = lastSale();
        desktop.burst(QStringLiteral("1 0 1 1 Return 1 0 1 1 Return"), 5);
        EXPECT_TRUE(XDesktop::waitUntil([&] { return lastSale() > before && productLines(lastSale()) == 2; }, 15000))
            << "the scans were not sold: " << desktop.state().toStdString();
        const qint64 sale = lastSale();
        desktop.burst(QStringLiteral("F10 1 0 0 Return"));
        EXPECT_TRUE(XDesktop::waitUntil([&] { return cashRows(sale) == 1; }, 15000))
            << "the cash was not taken: " << desktop.state().toStdString();
        EXPECT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back after the cash", 10000));
        return sale;
    }
};

// One till, three cancels, each question typed at as a cashier does:
// - money taken, F4 and Enter in one movement: the Enter, typed before the
//   question showed, does not answer it; Enter typed once it is up is No.
//   The sale stays open with its lines and its cash.
// - money taken, F4, Yes by its letter J: the sale is stored cancelled with
//   its cash row, and the next scan begins a new sale.
// - nothing taken, F4 and Enter in one movement, then Enter: Yes, the sale
//   is cancelled.
// The Enters typed ahead reach the sale screen once the question has gone
// and sell nothing there: the next scan is a sale of its one line.
TEST_P(CancelKeyboard, EnterKeepsASaleThatTookMoneyAndCancelsOneThatTookNone)
{
    const auto main = till.start();
    ASSERT_TRUE(main);
    const QRect screen(0, 0, 1024, 768);

    const qint64 paid = saleWithCashTaken();
    desktop.burst(QStringLiteral("F4 Return"));
    const auto named = question(main->id, QStringLiteral("money-taken"));
    ASSERT_TRUE(named);
    EXPECT_TRUE(screen.contains(named->frame)) << "the question with the money does not fit the screen";
    EXPECT_EQ(desktop.windows(TillBox).size(), 2u) << "the Enter typed before the question answered it";
    EXPECT_FALSE(cancelled(paid));
    desktop.key(QStringLiteral("Return"));
    answered("Enter");
    EXPECT_FALSE(cancelled(paid)) << "Enter cancelled a sale that took money";
    EXPECT_EQ(lastSale(), paid);

    desktop.key(QStringLiteral("F4"));
    ASSERT_TRUE(question(main->id));
    desktop.key(QStringLiteral("j"));
    answered("J");
    EXPECT_TRUE(XDesktop::waitUntil([&] { return cancelled(paid); }, 5000)) << "J did not cancel the sale";
    EXPECT_EQ(cashRows(paid), 1) << "the cancelled sale lost its cash";
    // The Enter typed with the first F4 was read before this F4: had it
    // sold a line, the sale would show it.
    EXPECT_EQ(productLines(paid), 2);

    desktop.burst(QStringLiteral("1 0 0 1 Return"), 5);
    ASSERT_TRUE(XDesktop::waitUntil([&] { return lastSale() > paid && productLines(lastSale()) == 1; }, 15000))
        << "the scan after the cancel began no sale: " << desktop.state().toStdString() << "\n"
        << till.process().output().toStdString();
    const qint64 unpaid = lastSale();
    desktop.burst(QStringLiteral("F4 Return"));
    ASSERT_TRUE(question(main->id, QStringLiteral("nothing-taken")));
    EXPECT_EQ(desktop.windows(TillBox).size(), 2u) << "the Enter typed before the question answered it";
    EXPECT_FALSE(cancelled(unpaid));
    desktop.key(QStringLiteral("Return"));
    answered("Enter");
    EXPECT_TRUE(XDesktop::waitUntil([&] { return cancelled(unpaid); }, 5000)) << "Enter did not cancel the sale";
    EXPECT_EQ(productLines(unpaid), 1);

    desktop.burst(QStringLiteral("1 0 0 2 Return"), 5);
    ASSERT_TRUE(XDesktop::waitUntil([&] { return lastSale() > unpaid && productLines(lastSale()) == 1; }, 15000))
        << "the scan after the cancel began no sale: " << desktop.state().toStdString() << "\n"
        << till.process().output().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE SalesID = ? AND ProductID = '1002'"),
                    {Value(lastSale())}),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Sales")), 3);
}

INSTANTIATE_TEST_SUITE_P(, CancelKeyboard, ::testing::Values(Manager::Absent, Manager::Openbox), testName);

} // namespace
} // namespace br::test

