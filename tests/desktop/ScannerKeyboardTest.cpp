#include "DesktopPrograms.h"
#include "XDesktop.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <random>
#include <vector>

namespace br::test {
namespace {

using Manager = XDesktop::WindowManager;

// A scanner's pace (ms between a code's keys) and the gaps between the code
// that raises a box and the next one: 0 is the same stream (the box shows
// between two keys of it), the others a burst of its own that long after
// the raising key, whether the box is up yet or not.
const int speeds[] = {0, 2, 5, 10, 20, 30};
const int gaps[] = {0, 10, 50, 150, 320, 500};
// The longest gap the till takes between two keys of one code.
constexpr long codeGapMs = 50;

struct Line
{
    const char *product;
    double qty;
    double amount;
};

// A box or question the till raises, or a box the cashier opens, with what
// the cashier types for it once it is up; the next code is scanned meanwhile.
struct Box
{
    const char *what;
    const char *before; // typed at a person's pace first, each group waited for
    const char *raise;  // a code scanned, or keys the cashier types
    bool scanned;
    const char *title;  // the box's title; the till's questions bear the sale screen's
    const char *answer; // typed at a person's pace once the box is up
    std::vector<Line> lines; // what the raising keys sell, before the next code
    double nextQty = 1;       // the next code's quantity and price (0: its own)
    double nextPrice = 0;
    bool newSale = false; // the next code begins a new sale
};

const Box boxes[] = {
    {"a product without a price", "", "9 0 0 1", true, "Pris", "2 5 Return", {{"9001", 1, 25}}},
    {"a product of standard quantity 0", "", "9 0 0 2", true, "Antall", "3 Return", {{"9002", 3, 36}}},
    {"a weighed product", "", "9 0 0 3", true, "Antall", "0 comma 5 Return", {{"9003", 0.5, 44.95}}},
    {"an amount too large for a line", "F6 9 9 9 9 9 9 9 9 Return", "2 0 0 8", true, "BrastelPOS", "Return", {}},
    {"a return to stock", "F6 minus 1 Return", "1 0 0 3", true, "Butikk for *", "n", {{"1003", -1, -29.90}}},
    {"the question whether to cancel the sale", "", "F4", false, "Butikk for *", "n", {}},
    {"the question whether to recalculate, after a customer is chosen",
     "F3 e k s e m p e l Return Tab", "alt+o", false, "Butikk for *", "n", {}},
    {"the receipt's failure once the sale is paid", "F10", "Return", false, "Butikk for *", "Return", {}, 1, 0, true},
    {"the quantity the cashier opens", "", "F6", false, "Antall", "2 Return", {}, 2},
    {"the price the cashier opens", "", "F7", false, "Pris", "1 0 Return", {}, 1, 10},
    {"the amount the cashier opens", "", "F10", false, "BETALING", "1 0 Return", {}},
};

// A cashier with a keyboard-wedge scanner on the sample till, typed
// through the X server in real time with the till running freely: the
// scanner's keys 0 to 30 ms apart, the next code in the stream that raised
// a box or in a burst of its own 10 to 500 ms after it, the answers at a
// person's pace. Every code is sold once, after the box has closed, and
// every box gets only what the cashier typed for it. The boxes go through
// the speeds and gaps in turn, one round on a quiet machine and one on a
// busy one; BR_SCANNER_SWEEP=1 runs every box at every speed and gap, and
// prints how many went wrong.
class ScannerKeyboard : public TillDesktopTest
{
protected:
    ScannerKeyboard() : TillDesktopTest(QStringLiteral("scanner-")) {}

    void SetUp() override
    {
        TillDesktopTest::SetUp();
        const auto product = [this](const char *id, const char *description, double price, double qty, int sn) {
            till.execute(QStringLiteral("INSERT INTO Products (ID, Description, Price, CostPrice, DefaultQty, "
                                        "Factor, VATCode, UseSN, StockStatus, StockBalance, SalesAccount) "
                                        "SELECT ?, ?, ?, 1, ?, 1, VATCode, ?, 0, 10, SalesAccount FROM Products "
                                        "WHERE ID = '1001'"),
                         {Value(QString::fromLatin1(id)), Value(QString::fromUtf8(description)), Value(price), Value(qty),
                          Value(sn)});
        };
        product("9001", "Gave", 0, 1, 0);
        product("9002", "Spiker løs", 12.00, 0, 0);
        product("9003", "Røkt laks kg", 89.90, 0, 0);
        product("9004", "Mobiltelefon", 1990.00, 1, 1);
    }

    qint64 lastLine() const { return till.count(QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM SalesLines")); }

    // The product lines stored since `after`, as "product qty amount sale".
    struct Stored
    {
        QString product;
        double qty = 0;
        double amount = 0;
        qint64 sale = 0;
    };
    std::vector<Stored> linesSince(qint64 after) const
    {
        std::vector<Stored> out;
        const qint64 n = till.count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE TransType = 1 AND ID > ?"),
                                    {Value(after)});
        for (qint64 i = 0; i < n; ++i) {
            const QString row = QStringLiteral(" FROM SalesLines WHERE TransType = 1 AND ID > ? ORDER BY ID LIMIT 1 OFFSET ?");
            const std::vector<Value> at{Value(after), Value(i)};
            out.push_back({till.query(QStringLiteral("SELECT TRIM(ProductID)") + row, at).toText(),
                           till.query(QStringLiteral("SELECT Qty") + row, at).toDouble(),
                           till.query(QStringLiteral("SELECT Amount") + row, at).toDouble(),
                           till.query(QStringLiteral("SELECT SalesID") + row, at).toInteger()});
        }
        return out;
    }

    static QString describe(const std::vector<Stored> &lines)
    {
        QStringList out;
        for (const Stored &l : lines)
            out << QStringLiteral("%1 x%2 = %3 (sale %4)").arg(l.product).arg(l.qty).arg(l.amount).arg(l.sale);
        return out.join(QStringLiteral(", "));
    }

    static QString spaced(const QString &digits)
    {
        QStringList keys;
        for (const QChar c : digits)
            keys << QString(c);
        return keys.join(QLatin1Char(' '));
    }

    // One box at one speed and gap, with the code `next`: an empty text
    // when all went as the cashier meant, else what went wrong.
    // `held`: the longest gap the X server put between two keys of a
    // scanned code (ms), -1 when it is not known.
    QString scenario(const Box &box, int speed, int gap, const QString &next, unsigned long main, long &held)
    {
        const double nextPrice = box.nextPrice != 0 ? box.nextPrice
                                                    : till.query(QStringLiteral("SELECT Price FROM Products WHERE ID = ?"),
                                                                 {Value(next)}).toDouble();
        if (*box.before) {
            desktop.key(QString::fromUtf8(box.before));
            QThread::msleep(400);
        }
        const qint64 from = lastLine();
        const QString code = spaced(next) + QStringLiteral(" Return");
        const QString raise = QString::fromUtf8(box.raise) + (box.scanned ? QStringLiteral(" Return") : QString());
        if (gap == 0 && box.scanned) {
            held = desktop.burst(raise + QLatin1Char(' ') + code, speed);
        } else {
            const long raised = desktop.burst(raise, box.scanned ? speed : XDesktop::personMs);
            QThread::msleep(gap);
            held = desktop.burst(code, speed);
            if (box.scanned && held >= 0)
                held = raised < 0 ? -1 : std::max(held, raised);
        }
        const QString title = QString::fromUtf8(box.title);
        const bool sameTitle = title == SaleScreenTitle;
        if (!desktop.waitForFocus(title, sameTitle ? std::vector<unsigned long>{main} : std::vector<unsigned long>{}, 15000))
            return QStringLiteral("the box did not come up: ") + desktop.state() + QStringLiteral("; stored: ")
                   + describe(linesSince(from));
        QThread::msleep(300);
        if (const auto early = linesSince(from); !early.empty())
            return QStringLiteral("sold while the box was up: ") + describe(early);
        desktop.key(QString::fromUtf8(box.answer));

        std::vector<Line> expected = box.lines;
        const std::string nextId = next.toStdString();
        const std::size_t wanted = expected.size() + 1;
        XDesktop::waitUntil([&] { return linesSince(from).size() >= wanted; }, 15000);
        QThread::msleep(400);
        // A receipt's failure after a box that closed a sale, or the
        // message of a refused line, is closed as the cashier reads it.
        const auto stored = linesSince(from);
        QString wrong;
        if (stored.size() != wanted) {
            wrong = QStringLiteral("stored ") + describe(stored);
        } else {
            for (std::size_t i = 0; i < expected.size(); ++i) {
                const Line &l = expected[i];
                if (stored[i].product != QLatin1String(l.product) || std::abs(stored[i].qty - l.qty) > 1e-9
                    || std::abs(stored[i].amount - l.amount) > 0.005)
                    wrong = QStringLiteral("stored ") + describe(stored);
            }
            const Stored &last = stored.back();
            if (last.product != next || std::abs(last.qty - box.nextQty) > 1e-9
                || std::abs(last.amount - box.nextQty * nextPrice) > 0.005)
                wrong = QStringLiteral("the next code stored as ") + describe(stored);
            const qint64 before = till.count(QStringLiteral("SELECT COALESCE(MAX(SalesID), 0) FROM SalesLines WHERE ID <= ?"),
                                             {Value(from)});
            if (box.newSale != (last.sale > before) && before > 0)
                wrong = QStringLiteral("the next code in the wrong sale: ") + describe(stored);
        }
        if (!desktop.waitForFocus(SaleScreen, {}, 10000))
            wrong += QStringLiteral("; the sale screen did not get the keys back: ") + desktop.state();
        return wrong;
    }

    // Closes what a scenario that went wrong leaves up, so the next starts
    // from the sale screen.
    void settle(unsigned long main)
    {
        for (int i = 0; i < 5; ++i) {
            QThread::msleep(300);
            const auto focused = desktop.focused();
            if (focused && focused->id == main)
                return;
            desktop.key(QStringLiteral("Escape"));
        }
    }
};

TEST_P(ScannerKeyboard, EveryCodeIsSoldOnceAfterTheBoxAndEveryBoxGetsWhatWasTypedForIt)
{
    const bool sweep = qEnvironmentVariableIntValue("BR_SCANNER_SWEEP") != 0;
    const auto main = till.start();
    ASSERT_TRUE(main);
    std::vector<QString> codes;
    for (int id = 1004; id <= 1020; ++id)
        codes.push_back(QString::number(id));
    int runs = 0;
    int wrong = 0;
    int turn = 0;
    const auto run = [&](const Box &box, int speed, int gap, bool busy) {
        SCOPED_TRACE(std::string(box.what) + ", " + std::to_string(speed) + " ms a key, next code after "
                     + std::to_string(gap) + " ms" + (busy ? ", busy" : ", quiet"));
        const QString next = codes[std::size_t(turn++) % codes.size()];
        QString result;
        // A scanner stamps its keys at its own pace; the X server here stamps
        // them as it reads them from the sender, and a busy machine may hold
        // either back: where it put a code's keys further apart than the till
        // takes a code's keys, they were no scanner's, and the scenario
        // goes again.
        for (int attempt = 0;; ++attempt) {
            long held = -1;
            {
                std::unique_ptr<BusyMachine> load = busy ? std::make_unique<BusyMachine>() : nullptr;
                result = scenario(box, speed, gap, next, main->id, held);
            }
            if (result.isEmpty() || held <= codeGapMs || attempt == 2)
                break;
            std::cout << "the X server stamped two keys of a code " << held << " ms apart (" << box.what << ", " << speed
                      << " ms a key): again" << std::endl;
            settle(main->id);
        }
        ++runs;
        if (!result.isEmpty()) {
            ++wrong;
            shot(QStringLiteral("wrong-%1").arg(runs));
            ADD_FAILURE() << result.toStdString();
        }
        settle(main->id);
    };
    if (sweep) {
        for (const Box &box : boxes)
            for (const int speed : speeds)
                for (const int gap : gaps)
                    run(box, speed, gap, (speed + gap) % 2 != 0);
        std::cout << "scanner sweep on " << XDesktop::name(GetParam()).toStdString() << ": " << wrong << " of "
                  << runs << " wrong" << std::endl;
        return;
    }
    // Each box in turn at the next speed and gap, so every speed and every
    // gap meets several boxes: once on a quiet machine, once on a busy one.
    int k = 0;
    for (const bool busy : {false, true}) {
        for (const Box &box : boxes) {
            run(box, speeds[k % std::size(speeds)], gaps[(k / 2 + k) % std::size(gaps)], busy);
            ++k;
        }
    }
    shot(QStringLiteral("done"));
}

// A product with a serial number asks for it, in a box whose value is a
// code: a code scanned right behind the product is either the next product
// (it began before the box showed), sold after the serial number the
// cashier types, or, begun once the box was up, the serial number, whole,
// and then not sold. Never a part of a code in the box, nor a code lost.
TEST_P(ScannerKeyboard, ASerialNumberBoxTakesAWholeCodeOrNone)
{
    const auto main = till.start();
    ASSERT_TRUE(main);
    const auto serialSince = [this](qint64 from) {
        return till.query(QStringLiteral("SELECT SerialNumber FROM SalesLines WHERE ProductID = '9004' AND ID > ?"),
                          {Value(from)}).toText();
    };
    // Scanned once the box is up: the serial number.
    {
        const qint64 from = lastLine();
        desktop.burst(QStringLiteral("9 0 0 4 Return"), 5);
        ASSERT_TRUE(focusOn(QStringLiteral("Serienummer"), {}, "no serial number box", 15000));
        QThread::msleep(300);
        const long held = desktop.burst(QStringLiteral("7 0 4 0 0 0 1 2 3 Return"), 5);
        ASSERT_TRUE(XDesktop::waitUntil([&] { return linesSince(from).size() >= 1; }, 10000));
        if (held <= codeGapMs)
            EXPECT_EQ(serialSince(from), QStringLiteral("704000123"));
        else
            std::cout << "the X server stamped two keys of the code " << held << " ms apart: not judged" << std::endl;
        settle(main->id);
    }
    for (const int speed : {0, 5, 30}) {
        SCOPED_TRACE(std::to_string(speed) + " ms a key");
        const qint64 from = lastLine();
        const long held = desktop.burst(QStringLiteral("9 0 0 4 Return 1 0 0 5 Return"), speed);
        XDesktop::waitUntil([&] {
            return !linesSince(from).empty() || desktop.focused().value_or(XDesktop::Window{}).title == QLatin1String("Serienummer");
        }, 15000);
        if (linesSince(from).empty()) {
            QThread::msleep(300);
            desktop.type(QStringLiteral("ab12"));
            desktop.key(QStringLiteral("Return"));
        }
        XDesktop::waitUntil([&] { return !linesSince(from).empty(); }, 10000);
        QThread::msleep(600);
        const QString serial = serialSince(from);
        const auto stored = linesSince(from);
        const bool codeSold = stored.size() == 2 && stored[1].product == QLatin1String("1005");
        // Keys the X server stamped further apart than a code's were no
        // scanner's (a busy machine held the sender or the server back).
        if (held > codeGapMs) {
            std::cout << "the X server stamped two keys of a code " << held << " ms apart (" << speed
                      << " ms a key): not judged" << std::endl;
            // What the keys left in the product field is no scan's: the
            // next round starts on an empty one.
            settle(main->id);
            desktop.key(QStringLiteral("End shift+Home BackSpace"));
            settle(main->id);
            continue;
        }
        EXPECT_TRUE((serial == QLatin1String("ab12") && codeSold) || (serial == QLatin1String("1005") && stored.size() == 1))
            << "serial '" << serial.toStdString() << "', stored " << describe(stored).toStdString();
        settle(main->id);
    }
}

// A new sale asks for the operator when the shop says so: a code scanned
// into that box, or into the message that an operator is not found, waits,
// and is sold once the cashier has given an operator.
TEST_P(ScannerKeyboard, AScanNeverAnswersTheOperatorsBox)
{
    till.execute(QStringLiteral("UPDATE Options SET MandatorySelBuy = 1"));
    till.execute(QStringLiteral("INSERT INTO SelBuy (ID, Name) VALUES (7, 'Kari')"));
    // The operator's box shows as the till starts, before its sale screen.
    till.process().start(QStringLiteral(BR_TILL_PROGRAM));
    const QString operatorBox = QStringLiteral("Selger");
    ASSERT_TRUE(desktop.waitForFocus(operatorBox, {}, 30000)) << desktop.state().toStdString();
    QThread::msleep(300);
    desktop.burst(QStringLiteral("1 0 0 1 Return"), 5);
    QThread::msleep(300);
    desktop.key(QStringLiteral("9 9 Return"));
    ASSERT_TRUE(desktop.waitForFocus(TillBox, {}, 10000)) << desktop.state().toStdString();
    QThread::msleep(300);
    desktop.burst(QStringLiteral("1 0 0 2 Return"), 10);
    QThread::msleep(300);
    shot(QStringLiteral("operator-not-found"));
    EXPECT_EQ(till.count(QStringLiteral("SELECT COUNT(*) FROM SalesLines")), 0);
    desktop.key(QStringLiteral("Return"));
    ASSERT_TRUE(desktop.waitForFocus(operatorBox, {}, 15000)) << desktop.state().toStdString();
    QThread::msleep(300);
    desktop.key(QStringLiteral("7 Return"));
    ASSERT_TRUE(XDesktop::waitUntil([&] { return till.count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE TransType = 1")) == 2; }, 15000))
        << desktop.state().toStdString();
    QThread::msleep(400);
    const auto stored = linesSince(0);
    ASSERT_EQ(stored.size(), 2u) << describe(stored).toStdString();
    EXPECT_EQ(stored[0].product, QStringLiteral("1001"));
    EXPECT_EQ(stored[1].product, QStringLiteral("1002"));
    EXPECT_EQ(stored[0].sale, stored[1].sale);
    EXPECT_EQ(till.query(QStringLiteral("SELECT SelBuy FROM Sales")).toInteger(), 7);
}

// A modal window (the settings, a report's preview) that the cashier
// leaves for the sale screen (the window system gives the sale screen the
// keys, as a window manager may; openbox gives them back to the modal
// window itself): a code scanned
// there never reaches the modal window (its Enter never presses OK or
// Lukk), and waits for the sale screen until the modal window is closed.
TEST_P(ScannerKeyboard, ACodeScannedInTheWindowTheCashierChoseWaitsForIt)
{
    till.setPassword(QStringLiteral("administrator"), QStringLiteral("Sjef-1"));
    const auto main = till.start();
    ASSERT_TRUE(main);
    struct Case
    {
        const char *open;
        const char *title;
        const char *code;
    };
    const Case cases[] = {
        {"alt+r h", "Hyllekantetiketter", "1 0 0 2"},
        {"alt+s i shift+s j e f minus 1 Return", "Instillinger...", "1 0 0 3"},
    };
    int sold = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        desktop.key(QString::fromLatin1(c.open));
        const auto modal = focusOn(QString::fromLatin1(c.title), {}, "the window did not open", 20000);
        ASSERT_TRUE(modal);
        QThread::msleep(500);
        desktop.focusWindow(main->id);
        // Openbox gives the keys back to the modal window (at once, or as
        // soon as a busy machine lets it): what is typed then goes there,
        // as the window manager shows.
        if (desktop.manager() == Manager::Openbox && XDesktop::waitUntil([&] {
                return desktop.focused().value_or(XDesktop::Window{}).id == modal->id;
            }, 3000))
            GTEST_SKIP() << "the window manager gave the keys back to the modal window";
        ASSERT_TRUE(desktop.waitForFocus(SaleScreen, {}, 10000)) << desktop.state().toStdString();
        QThread::msleep(300);
        desktop.burst(QString::fromLatin1(c.code) + QStringLiteral(" Return"), 5);
        QThread::msleep(1500);
        shot(QStringLiteral("chosen-") + QString::fromLatin1(c.title).left(8));
        EXPECT_EQ(desktop.windows(QString::fromLatin1(c.title)).size(), 1u) << "the scan's Enter closed the window";
        EXPECT_EQ(till.count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE TransType = 1")), sold)
            << "sold while the modal window was up";
        desktop.focusWindow(modal->id);
        ASSERT_TRUE(desktop.waitForFocus(QString::fromLatin1(c.title), {}, 10000)) << desktop.state().toStdString();
        QThread::msleep(300);
        desktop.key(QStringLiteral("Escape"));
        ++sold;
        EXPECT_TRUE(XDesktop::waitUntil([&] { return till.count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE TransType = 1")) == sold; }, 10000))
            << "the scan was not sold once the window had closed: " << desktop.state().toStdString();
        ASSERT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back", 10000));
    }
    EXPECT_EQ(till.count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE ProductID IN ('1002', '1003') AND Qty = 1")), 2);
}

// A code scanned while the card terminal has the payment (its window up,
// the till waiting for the card) is not lost: it is sold once the payment
// has ended, in the next sale.
TEST_P(ScannerKeyboard, ACodeScannedWhileTheTerminalWaitsIsSoldAfterThePayment)
{
    till.terminalAnswers("Answer=Approved\r\nReadyDelay=0.3\r\nAnswerDelay=4\r\n");
    const auto main = till.start();
    ASSERT_TRUE(main);
    desktop.burst(QStringLiteral("1 0 0 1 Return"), 5);
    ASSERT_TRUE(XDesktop::waitUntil([&] { return till.count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE TransType = 1")) == 1; }, 10000));
    desktop.key(QStringLiteral("F11"));
    ASSERT_TRUE(focusOn(QStringLiteral("BETALING"), {}, "no amount box", 10000));
    desktop.key(QStringLiteral("Return"));
    ASSERT_TRUE(focusOn(QStringLiteral("Betalingsterminal"), {}, "the terminal window did not open", 10000));
    QThread::msleep(1500);
    desktop.burst(QStringLiteral("1 0 0 2 Return"), 5);
    ASSERT_TRUE(XDesktop::waitUntil([&] { return till.count(QStringLiteral("SELECT COUNT(*) FROM CardPayments")) == 1; }, 15000))
        << desktop.state().toStdString();
    // The receipt's failure (no printer in the sample) is read and closed.
    if (desktop.waitForFocus(TillBox, {main->id}, 5000))
        desktop.key(QStringLiteral("Return"));
    EXPECT_TRUE(XDesktop::waitUntil([&] { return till.count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE ProductID = '1002'")) == 1; }, 10000))
        << "the code scanned during the wait was lost: " << desktop.state().toStdString();
    EXPECT_GT(till.count(QStringLiteral("SELECT SalesID FROM SalesLines WHERE ProductID = '1002'")),
              till.count(QStringLiteral("SELECT SalesID FROM SalesLines WHERE ProductID = '1001'")))
        << "sold in the paid sale";
}

// Every editing key edits, in the fields of the sale screen, of its boxes
// and of its searches: Delete, Backspace, Home, End, the arrows, Shift with
// them; none types a character into the field.
TEST_P(ScannerKeyboard, EveryEditingKeyEditsAndTypesNothing)
{
    const auto main = till.start();
    ASSERT_TRUE(main);
    struct Case
    {
        const char *keys;    // typed by hand
        const char *product; // the product sold
        double qty;
    };
    const Case cases[] = {
        {"9 1 0 0 2 Home Delete Return", "1002", 1},
        {"1 0 0 3 7 End BackSpace Return", "1003", 1},
        {"1 0 9 0 5 Left Left BackSpace Return", "1005", 1},
        {"1 0 6 Left 0 Return", "1006", 1},
        {"7 7 Home shift+End Delete 1 0 0 7 Return", "1007", 1},
        {"1 0 0 8 Delete Delete Return", "1008", 1},
        // The quantity window's field, then a scan.
        {"F6 9 2 Home Delete Return 1 0 0 9 Return", "1009", 2},
        {"F6 End BackSpace BackSpace BackSpace BackSpace 3 Return 1 0 1 0 Return", "1010", 3},
        // The product search: the search text edited, the list, its row picked.
        {"F2 x b r u n o s t Home Delete Return Tab alt+o Return", "1005", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        const qint64 from = lastLine();
        desktop.key(QString::fromLatin1(c.keys));
        const bool sold = XDesktop::waitUntil([&] { return !linesSince(from).empty(); }, 10000);
        QThread::msleep(400);
        const auto stored = linesSince(from);
        EXPECT_TRUE(sold && stored.size() == 1 && stored[0].product == QLatin1String(c.product)
                    && std::abs(stored[0].qty - c.qty) < 1e-9)
            << describe(stored).toStdString() << "; " << desktop.state().toStdString();
        settle(main->id);
    }
    shot(QStringLiteral("editing-keys"));
}

INSTANTIATE_TEST_SUITE_P(, ScannerKeyboard, ::testing::Values(Manager::Absent, Manager::Openbox), testName);

} // namespace
} // namespace br::test

