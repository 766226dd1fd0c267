#include "DesktopPrograms.h"
#include "XDesktop.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

namespace br::test {
namespace {

using Manager = XDesktop::WindowManager;
using Strokes = std::vector<XDesktop::Stroke>;

// A scanner's pace (ms between a code's keys) and the gaps between the keys
// that raise a box and the next code: 0 is the same stream (the box shows
// between two keys of it), the others a burst of its own that long after
// the raising keys, whether the box is up yet or not. A busy machine holds
// a scanner's keys back: one gap inside the code is stretched now and then.
const int scannerPaces[] = {0, 2, 5, 10, 20, 30};
const int gaps[] = {0, 10, 50, 150, 320, 500};
const int stretches[] = {0, 120, 0, 60, 200};
// A person's pace (ms between keys), how long each key is held (a hold
// longer than the pace rolls it over the next) and the last digit rolled
// onto Enter (ms; 0: at the pace); the last two a keyboard's macro.
struct Person
{
    int pace;
    int hold;
    int rollLast;
};
const Person persons[] = {{20, 60, 0}, {40, 90, 15}, {80, 70, 30}, {150, 90, 10}, {25, 25, 0}, {60, 120, 40},
                          {3, 2, 0},   {8, 5, 0}};

QStringList keysOf(const char *names)
{
    return QString::fromLatin1(names).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

struct Line
{
    const char *product;
    double qty;
    double amount;
};

// A box or question the till raises, or a box the cashier opens, with what
// the cashier types for it; the next code is scanned meanwhile.
struct Box
{
    const char *what;
    const char *before; // typed at a person's pace first, each key waited for
    const char *raise;  // a product number scanned (framed), or keys the cashier types
    bool scanned;
    const char *title;  // the box's title; the till's questions bear the sale screen's
    const char *answer; // typed by the cashier: once the box is up, or in one movement with the raising keys
    std::vector<Line> lines; // what the raising keys sell, before the next code
    double nextQty = 1;       // the next code's quantity and price (0: its own)
    double nextPrice = 0;
    bool newSale = false; // the next code begins a new sale
    bool ahead = false;   // the answer typed in one movement with the raising keys
};

const Box boxes[] = {
    {"a product without a price", "", "9001", true, "Pris", "2 5 Return", {{"9001", 1, 25}}},
    {"a product of standard quantity 0", "", "9002", true, "Antall", "3 Return", {{"9002", 3, 36}}},
    {"a weighed product", "", "9003", true, "Antall", "0 comma 5 Return", {{"9003", 0.5, 44.95}}},
    {"an amount too large for a line", "F6 9 9 9 9 9 9 9 9 Return", "2008", true, "BrastelPOS", "Return", {}},
    {"a return to stock", "F6 minus 1 Return", "1003", true, "Butikk for *", "n", {{"1003", -1, -29.90}}},
    {"the question whether to cancel the sale", "1 0 0 1 Return", "F4", false, "Butikk for *", "n", {}},
    {"the question whether to recalculate, after a customer is chosen", "F3 e k s e m p e l Return Tab", "alt+o",
     false, "Butikk for *", "n", {}},
    {"the question whether to cancel a sale that took money", "1 0 0 1 Return F10 5 Return", "F4", false,
     "Butikk for *", "n", {}},
    {"the receipt's failure once the sale is paid", "F10", "Return", false, "Butikk for *", "Return", {}, 1, 0, true},
    {"the quantity the cashier opens", "", "F6", false, "Antall", "2 Return", {}, 2},
    {"the price the cashier opens", "", "F7", false, "Pris", "1 0 Return", {}, 1, 10},
    {"the amount the cashier opens", "", "F10", false, "BETALING", "1 0 Return", {}},
    {"the quantity typed with its key", "", "F6", false, "Antall", "3 Return", {}, 3, 0, false, true},
    {"the price typed with its key", "", "F7", false, "Pris", "1 2 Return", {}, 1, 12, false, true},
    {"the amount typed with its key", "", "F10", false, "BETALING", "1 5 Return", {}, 1, 0, false, true},
};

// A cashier with a keyboard-wedge scanner set to frame its codes, typed
// through the X server in real time with the till running freely: every
// code is a product number sold once, after the box has closed; every box
// gets what the cashier typed for it, at any pace a person types.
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
        // The next codes' bar codes, for a scanner left without a frame.
        till.execute(QStringLiteral("UPDATE Products SET BarCode = '704000000' || ID WHERE ID BETWEEN '1004' AND '1020'"));
    }

    // BR_SCANNER_UNFRAMED=1: the next code comes unframed, as its bar
    // code; the sweep then counts what time alone told.
    static bool unframed() { return qEnvironmentVariableIntValue("BR_SCANNER_UNFRAMED") != 0; }

    qint64 lastLine() const { return till.count(QStringLiteral("SELECT COALESCE(MAX(ID), 0) FROM SalesLines")); }
    qint64 productLines() const
    {
        return till.count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE TransType = 1"));
    }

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

    // The X server's stamps of a movement's presses, for a failure's message.
    static QString spread(const std::vector<unsigned long> &stamps)
    {
        QStringList gaps;
        for (std::size_t i = 1; i < stamps.size(); ++i)
            gaps << QString::number(long(stamps[i] - stamps[i - 1]));
        return QStringLiteral("(the X server's gaps between the presses: %1 ms)").arg(gaps.join(QLatin1Char(' ')));
    }

    // When the last key of a movement is let go.
    static int end(const Strokes &strokes)
    {
        int last = 0;
        for (const auto &s : strokes)
            last = std::max(last, s.up);
        return last;
    }

    // A scanned code, framed, at the scanner's pace; one gap stretched
    // where `stretchMs` says.
    static Strokes code(const QString &number, int pace, int stretchMs, int startMs)
    {
        const QStringList keys = XDesktop::code(number);
        return XDesktop::scanned(keys, pace, stretchMs > 0 ? 1 + int(keys.size()) / 2 : 0, stretchMs, startMs);
    }

    // Whether the next code is waiting on the screen, told by its note.
    bool shownWaiting(const QString &number) const
    {
        return !desktop.windows(QStringLiteral("Skannet kode ") + number + QStringLiteral(" venter*")).empty();
    }

    // One box with one cashier and one scanner: an empty text when all went
    // as the cashier meant, else what went wrong.
    QString scenario(const Box &box, const Person &person, int scannerPace, int gap, int stretch, const QString &next,
                     unsigned long main)
    {
        const double nextPrice = box.nextPrice != 0 ? box.nextPrice
                                                    : till.query(QStringLiteral("SELECT Price FROM Products WHERE ID = ?"),
                                                                 {Value(next)}).toDouble();
        if (*box.before) {
            for (const QString &key : keysOf(box.before))
                desktop.key(key);
            QThread::msleep(400);
        }
        const qint64 from = lastLine();
        Strokes strokes = box.scanned ? code(QString::fromLatin1(box.raise), scannerPace, 0, 0)
                                      : XDesktop::typed(keysOf(box.raise), person.pace, person.hold);
        int after = end(strokes);
        if (box.ahead) {
            const Strokes answer = XDesktop::typed(keysOf(box.answer), person.pace, person.hold, person.rollLast,
                                                   after + person.pace);
            strokes.insert(strokes.end(), answer.begin(), answer.end());
            after = end(strokes);
        }
        const QString scannedAs = unframed() ? QStringLiteral("704000000") + next : next;
        const Strokes scan = unframed() ? XDesktop::scanned(XDesktop::code(scannedAs, false), scannerPace,
                                                            stretch > 0 ? 7 : 0, stretch, after + gap)
                                        : code(next, scannerPace, stretch, after + gap);
        strokes.insert(strokes.end(), scan.begin(), scan.end());
        const std::vector<unsigned long> stamps = desktop.play(strokes);
        if (!box.ahead) {
            const QString title = QString::fromUtf8(box.title);
            const bool sameTitle = title == SaleScreenTitle;
            if (!desktop.waitForFocus(title, sameTitle ? std::vector<unsigned long>{main} : std::vector<unsigned long>{},
                                      15000))
                return QStringLiteral("the box did not come up: ") + desktop.state() + QStringLiteral("; stored: ")
                       + describe(linesSince(from)) + QLatin1Char(' ') + spread(stamps);
            // The cashier reads the box, and the note of the code waiting.
            QThread::msleep(300);
            if (const auto early = linesSince(from); !early.empty())
                return QStringLiteral("sold while the box was up: ") + describe(early) + QLatin1Char(' ') + spread(stamps);
            if (!XDesktop::waitUntil([&] { return shownWaiting(scannedAs); }, 3000))
                return QStringLiteral("the code waiting for the box was not shown: ") + desktop.state();
            desktop.play(XDesktop::typed(keysOf(box.answer), person.pace, person.hold, person.rollLast));
        }
        const std::size_t wanted = box.lines.size() + 1;
        XDesktop::waitUntil([&] { return linesSince(from).size() >= wanted; }, 15000);
        QThread::msleep(400);
        const auto stored = linesSince(from);
        QString wrong;
        if (stored.size() != wanted) {
            wrong = QStringLiteral("stored ") + describe(stored);
        } else {
            for (std::size_t i = 0; i < box.lines.size(); ++i) {
                const Line &l = box.lines[i];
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
        if (!wrong.isEmpty())
            wrong += QLatin1Char(' ') + spread(stamps);
        if (!desktop.waitForFocus(SaleScreen, {}, 10000))
            wrong += QStringLiteral("; the sale screen did not get the keys back: ") + desktop.state();
        else if (shownWaiting(scannedAs))
            wrong += QStringLiteral("; the note of the code stayed once it was sold");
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
    const auto run = [&](const Box &box, const Person &person, int pace, int gap, int stretch, bool busy) {
        SCOPED_TRACE(std::string(box.what) + "; the cashier " + std::to_string(person.pace) + " ms a key, held "
                     + std::to_string(person.hold) + ", the last rolled " + std::to_string(person.rollLast)
                     + "; the scanner " + std::to_string(pace) + " ms a key, a gap stretched "
                     + std::to_string(stretch) + ", next code after " + std::to_string(gap) + " ms"
                     + (busy ? ", busy" : ", quiet"));
        const QString next = codes[std::size_t(turn++) % codes.size()];
        QString result;
        {
            std::unique_ptr<BusyMachine> load = busy ? std::make_unique<BusyMachine>() : nullptr;
            result = scenario(box, person, pace, gap, stretch, next, main->id);
        }
        ++runs;
        if (!result.isEmpty() && unframed()) {
            ++wrong;
            std::cout << "unframed, wrong: " << result.toStdString() << std::endl;
        } else if (!result.isEmpty()) {
            ++wrong;
            shot(QStringLiteral("wrong-%1").arg(runs));
            // With BR_KEYS_TRACE set, the till's own account of the keys.
            const QStringList log = till.process().output().split(QLatin1Char('\n'));
            ADD_FAILURE() << result.toStdString()
                          << (qEnvironmentVariableIsSet("BR_KEYS_TRACE")
                                  ? "\n" + log.mid(std::max<qsizetype>(0, log.size() - 80)).join(QLatin1Char('\n')).toStdString()
                                  : std::string());
        }
        settle(main->id);
    };
    if (sweep) {
        int k = 0;
        for (const Box &box : boxes)
            for (const int pace : scannerPaces)
                for (const int gap : gaps) {
                    run(box, persons[k % std::size(persons)], pace, gap, stretches[k % std::size(stretches)], k % 2 != 0);
                    ++k;
                }
        std::cout << "scanner sweep on " << XDesktop::name(GetParam()).toStdString()
                  << (unframed() ? ", unframed bar codes" : ", framed codes") << ": " << wrong << " of " << runs
                  << " wrong" << std::endl;
        return;
    }
    // Each box in turn with the next cashier, scanner pace, gap and
    // stretch, so each of them meets several boxes: once on a quiet
    // machine, once on a busy one.
    // BR_SCANNER_BOX=<n> or <from>-<to> runs those boxes alone (from 1).
    const QStringList only = qEnvironmentVariable("BR_SCANNER_BOX").split(QLatin1Char('-'));
    const int first = only.front().toInt();
    const int last = only.back().toInt();
    int k = 0;
    for (const bool busy : {false, true}) {
        for (const Box &box : boxes) {
            const int n = int(&box - boxes) + 1;
            if (first == 0 || (n >= first && n <= last))
                run(box, persons[k % std::size(persons)], scannerPaces[k % std::size(scannerPaces)],
                    gaps[(k / 2 + k) % std::size(gaps)], stretches[k % std::size(stretches)], busy);
            ++k;
        }
    }
    if (unframed())
        std::cout << "scanner on " << XDesktop::name(GetParam()).toStdString() << ", unframed bar codes: " << wrong
                  << " of " << runs << " wrong" << std::endl;
    shot(QStringLiteral("done"));
}

// A product with a serial number asks for it, in a box whose value is a
// code: the code scanned right behind the product (in its stream, or
// before anyone could have seen the box) is the next product, sold after
// the serial number the cashier types; a code scanned once the cashier has
// seen the box is the serial number, whole and without its frame, and then
// not sold.
TEST_P(ScannerKeyboard, ASerialNumberBoxTakesTheCodeScannedForItAndNeverTheNextItems)
{
    const auto main = till.start();
    ASSERT_TRUE(main);
    const auto serialSince = [this](qint64 from) {
        return till.query(QStringLiteral("SELECT SerialNumber FROM SalesLines WHERE ProductID = '9004' AND ID > ?"),
                          {Value(from)}).toText();
    };
    // Scanned once the box is up: the serial number.
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy" : "quiet");
        std::unique_ptr<BusyMachine> load = busy ? std::make_unique<BusyMachine>() : nullptr;
        const qint64 from = lastLine();
        desktop.play(code(QStringLiteral("9004"), 5, 0, 0));
        ASSERT_TRUE(focusOn(QStringLiteral("Serienummer"), {}, "no serial number box", 15000));
        QThread::msleep(600);
        desktop.play(code(QStringLiteral("704000123"), 5, busy ? 120 : 0, 0));
        ASSERT_TRUE(XDesktop::waitUntil([&] { return linesSince(from).size() >= 1; }, 10000)) << desktop.state().toStdString();
        QThread::msleep(500);
        EXPECT_EQ(serialSince(from), QStringLiteral("704000123"));
        EXPECT_EQ(linesSince(from).size(), 1u) << describe(linesSince(from)).toStdString();
        settle(main->id);
    }
    // The next item's code behind the product, at a scanner's pace, in one
    // stream or 100 ms on: the next product.
    int k = 0;
    for (const int pace : {0, 5, 30}) {
        for (const int gap : {0, 100}) {
            const bool busy = k++ % 2 != 0;
            SCOPED_TRACE(std::to_string(pace) + " ms a key, next code after " + std::to_string(gap) + " ms"
                         + (busy ? ", busy" : ", quiet"));
            std::unique_ptr<BusyMachine> load = busy ? std::make_unique<BusyMachine>() : nullptr;
            const qint64 from = lastLine();
            Strokes strokes = code(QStringLiteral("9004"), pace, 0, 0);
            const Strokes next = code(QStringLiteral("1005"), pace, 0, end(strokes) + gap);
            strokes.insert(strokes.end(), next.begin(), next.end());
            desktop.play(strokes);
            ASSERT_TRUE(focusOn(QStringLiteral("Serienummer"), {}, "no serial number box", 15000));
            QThread::msleep(400);
            desktop.play(XDesktop::typed(keysOf("a b 1 2 Return"), 40, 60, 15));
            XDesktop::waitUntil([&] { return linesSince(from).size() >= 2; }, 10000);
            QThread::msleep(500);
            const auto stored = linesSince(from);
            EXPECT_EQ(serialSince(from), QStringLiteral("ab12"));
            EXPECT_TRUE(stored.size() == 2 && stored[1].product == QLatin1String("1005")) << describe(stored).toStdString();
            settle(main->id);
        }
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
    desktop.play(code(QStringLiteral("1001"), 5, 0, 0));
    QThread::msleep(300);
    desktop.play(XDesktop::typed(keysOf("9 9 Return"), 30, 60, 20));
    ASSERT_TRUE(desktop.waitForFocus(TillBox, {}, 10000)) << desktop.state().toStdString();
    QThread::msleep(300);
    desktop.play(code(QStringLiteral("1002"), 10, 120, 0));
    QThread::msleep(300);
    shot(QStringLiteral("operator-not-found"));
    EXPECT_EQ(till.count(QStringLiteral("SELECT COUNT(*) FROM SalesLines")), 0);
    EXPECT_FALSE(desktop.windows(QStringLiteral("Skannede koder 1001, 1002 venter*")).empty()) << desktop.state().toStdString();
    desktop.key(QStringLiteral("Return"));
    ASSERT_TRUE(desktop.waitForFocus(operatorBox, {}, 15000)) << desktop.state().toStdString();
    QThread::msleep(300);
    desktop.play(XDesktop::typed(keysOf("7 Return"), 20, 40, 10));
    ASSERT_TRUE(XDesktop::waitUntil([&] { return productLines() == 2; }, 15000)) << desktop.state().toStdString();
    QThread::msleep(400);
    const auto stored = linesSince(0);
    ASSERT_EQ(stored.size(), 2u) << describe(stored).toStdString();
    EXPECT_EQ(stored[0].product, QStringLiteral("1001"));
    EXPECT_EQ(stored[1].product, QStringLiteral("1002"));
    EXPECT_EQ(stored[0].sale, stored[1].sale);
    EXPECT_EQ(till.query(QStringLiteral("SELECT SelBuy FROM Sales")).toInteger(), 7);
}

// Every window the cashier opens that is not the sale screen or a search
// takes no code, whichever window the cashier has chosen meanwhile (through
// the window manager, with a click, or none): a code scanned there never
// reaches it (its Enter never presses OK, saves or closes it, a change the
// cashier has not saved stays unsaved), is shown waiting, and is sold once
// the window has closed.
TEST_P(ScannerKeyboard, AWindowTheCashierOpenedTakesNoCodeAndTheCodeIsSoldOnceItIsClosed)
{
    till.setPassword(QStringLiteral("administrator"), QStringLiteral("Sjef-1"));
    const auto main = till.start();
    ASSERT_TRUE(main);
    enum class Leave { Not, Manager, Click, Focus };
    struct Case
    {
        const char *open;
        const char *title;
        const char *change; // keys the cashier types in it first, left unsaved
        const char *close;
        Leave leave;
    };
    const Case cases[] = {
        {"alt+r d", "BrastelPOS - Dagsoppgjør", "1 2", "Escape", Leave::Not},
        {"alt+s i", "Instillinger...", "space", "Escape", Leave::Not},
        {"alt+s i", "Instillinger...", "space", "Escape", Leave::Manager},
        {"alt+s i", "Instillinger...", "space", "Escape", Leave::Click},
        {"alt+s i", "Instillinger...", "", "Escape", Leave::Focus},
        {"alt+r h", "Hyllekantetiketter", "", "Escape", Leave::Click},
        {"alt+f k Return", "Opprett produkt", "", "Escape", Leave::Not},
        {"alt+f k Return", "Opprett produkt", "", "Escape", Leave::Manager},
        {"alt+f k k Return", "Opprett kunde...", "", "alt+F4", Leave::Not},
        {"F1", "Hurtigtaster", "", "Escape", Leave::Not},
        {"ctrl+e", "Transaksjoner", "", "Escape", Leave::Not},
        {"alt+r t", "BrastelPOS - Chart", "", "Escape", Leave::Not},
    };
    const auto options = [this] {
        return till.query(QStringLiteral("SELECT AutoNewLine FROM Options")).toText();
    };
    int sold = 0;
    int n = 0;
    for (const Case &c : cases) {
        const QString title = QString::fromUtf8(c.title);
        const QString number = QString::number(1002 + n++);
        SCOPED_TRACE(std::string(c.title) + ", left " + std::to_string(int(c.leave)));
        const QString before = options();
        for (const QString &key : keysOf(c.open))
            desktop.key(key);
        // A login first where the window needs one, and a word before it (a
        // new shop has no sales to settle).
        for (int i = 0; i < 3; ++i) {
            std::optional<XDesktop::Window> shown;
            XDesktop::waitUntil([&] {
                shown = desktop.focused();
                return shown && shown->id != main->id;
            }, 10000);
            if (!shown || XDesktop::titleMatches(shown->title, title))
                break;
            QThread::msleep(300);
            if (shown->title == Login)
                desktop.type(QStringLiteral("Sjef-1"));
            desktop.key(QStringLiteral("Return"));
            // Looked at again once it has gone, however slowly the till goes.
            XDesktop::waitUntil([&] { return desktop.focused().value_or(XDesktop::Window{}).id != shown->id; }, 10000);
        }
        const auto window = focusOn(title, {}, "the window did not open", 20000);
        ASSERT_TRUE(window);
        QThread::msleep(400);
        if (*c.change)
            desktop.key(QString::fromLatin1(c.change));
        switch (c.leave) {
        case Leave::Not:
            break;
        case Leave::Manager:
            desktop.activate(main->id);
            break;
        case Leave::Click:
            desktop.click(main->inner.center().x(), main->inner.top() + 200);
            break;
        case Leave::Focus:
            desktop.focusWindow(main->id);
            break;
        }
        QThread::msleep(500);
        desktop.play(code(number, 5, n % 2 == 0 ? 120 : 0, 0));
        QThread::msleep(1500);
        shot(QStringLiteral("code-waits-") + QString::number(n));
        EXPECT_EQ(desktop.windows(title).size(), 1u) << "the code closed the window";
        EXPECT_EQ(productLines(), sold) << "sold while the window was up";
        EXPECT_EQ(options(), before) << "the code saved the window";
        EXPECT_TRUE(shownWaiting(number)) << "the code waiting was not shown: " << desktop.state().toStdString();
        // The cashier goes back to the window and closes it.
        if (c.leave != Leave::Not) {
            if (desktop.manager() == Manager::Openbox)
                desktop.activate(window->id);
            else
                desktop.focusWindow(window->id);
            ASSERT_TRUE(focusOn(title, {}, "the window did not get the keys back", 10000));
            QThread::msleep(300);
        }
        desktop.key(QString::fromLatin1(c.close));
        if (const auto asked = desktop.waitForFocus(QStringLiteral("*"), {main->id, window->id}, 1500);
            asked && desktop.windows(title).size() == 1)
            desktop.key(QStringLiteral("n")); // "Lagre endringene?": no
        ASSERT_TRUE(desktop.waitUntilGone(title, 10000)) << desktop.state().toStdString();
        ++sold;
        EXPECT_TRUE(XDesktop::waitUntil([&] { return productLines() == sold; }, 10000))
            << "the code was not sold once the window had closed: " << desktop.state().toStdString();
        EXPECT_EQ(till.count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE TRIM(ProductID) = ?"), {Value(number)}), 1);
        EXPECT_EQ(options(), before) << "the change the cashier did not save was saved";
        ASSERT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back", 10000));
        EXPECT_FALSE(shownWaiting(number));
    }
}

// A code scanned into the login (its password box has the keys) never goes
// into the password and never presses OK: it waits, shown waiting, and is
// sold once the cashier has logged in and left the window behind it.
TEST_P(ScannerKeyboard, AScanNeverGoesIntoTheLoginsPassword)
{
    till.setPassword(QStringLiteral("administrator"), QStringLiteral("Sjef-1"));
    const auto main = till.start();
    ASSERT_TRUE(main);
    desktop.key(QStringLiteral("alt+s"));
    desktop.key(QStringLiteral("i"));
    const auto login = focusOn(Login, {}, "no login");
    ASSERT_TRUE(login);
    QThread::msleep(400);
    desktop.play(code(QStringLiteral("1003"), 5, 0, 0));
    QThread::msleep(1200);
    shot(QStringLiteral("code-at-the-login"));
    EXPECT_EQ(desktop.focused().value_or(XDesktop::Window{}).id, login->id) << desktop.state().toStdString();
    EXPECT_TRUE(shownWaiting(QStringLiteral("1003"))) << desktop.state().toStdString();
    EXPECT_EQ(productLines(), 0);
    desktop.play(XDesktop::typed(keysOf("S j e f minus 1 Return"), 60, 90, 20));
    ASSERT_TRUE(focusOn(QStringLiteral("Instillinger..."), {}, "the password was not taken", 10000));
    QThread::msleep(300);
    EXPECT_EQ(productLines(), 0);
    desktop.key(QStringLiteral("Escape"));
    ASSERT_TRUE(XDesktop::waitUntil([&] { return productLines() == 1; }, 10000)) << desktop.state().toStdString();
    EXPECT_EQ(till.query(QStringLiteral("SELECT TRIM(ProductID) FROM SalesLines WHERE TransType = 1")).toText(),
              QStringLiteral("1003"));
}

// A code scanned while the card terminal has the payment (its window up,
// the till waiting for the card), also right behind the F11 Enter that
// started it, is not lost: it is sold once the payment has ended, in the
// next sale.
TEST_P(ScannerKeyboard, ACodeScannedWhileTheTerminalWaitsIsSoldAfterThePayment)
{
    till.terminalAnswers("Answer=Approved\r\nReadyDelay=0.3\r\nAnswerDelay=3\r\n");
    const auto main = till.start();
    ASSERT_TRUE(main);
    int payments = 0;
    for (const int behind : {0, 2, 1500}) {
        SCOPED_TRACE(std::to_string(behind) + " ms behind F11 Enter");
        const qint64 from = lastLine();
        desktop.play(code(QStringLiteral("1001"), 5, 0, 0));
        ASSERT_TRUE(XDesktop::waitUntil([&] { return linesSince(from).size() == 1; }, 10000));
        QThread::msleep(300);
        // F11 Enter from a keyboard's macro, the next code right behind it.
        Strokes strokes = XDesktop::scanned(keysOf("F11 Return"), 1);
        const Strokes next = code(QStringLiteral("1002"), 5, 0, 2 + behind);
        strokes.insert(strokes.end(), next.begin(), next.end());
        desktop.play(strokes);
        ++payments;
        // The receipt's failure (no printer in the sample) is read and closed.
        if (desktop.waitForFocus(TillBox, {main->id}, 20000))
            desktop.key(QStringLiteral("Return"));
        if (!XDesktop::waitUntil([&] { return till.count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE TransType = 12 "
                                                                        "OR TransType BETWEEN 21 AND 27")) == payments; }, 10000)) {
            shot(QStringLiteral("no-payment-%1").arg(behind));
            FAIL() << "no card payment: " << desktop.state().toStdString();
        }
        EXPECT_TRUE(XDesktop::waitUntil([&] { return linesSince(from).size() == 2; }, 10000))
            << "the code scanned during the wait was lost: " << desktop.state().toStdString();
        const auto stored = linesSince(from);
        ASSERT_EQ(stored.size(), 2u) << describe(stored).toStdString();
        EXPECT_EQ(stored[1].product, QStringLiteral("1002"));
        EXPECT_GT(stored[1].sale, stored[0].sale) << "sold in the paid sale";
        // The next round starts on a sale of its own.
        desktop.key(QStringLiteral("F4"));
        if (desktop.waitForFocus(TillBox, {main->id}, 3000))
            desktop.key(QStringLiteral("j"));
        ASSERT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back", 10000));
    }
}

// A code scanned while another control of the sale screen has the keys
// (the receipt, the operator field) goes into the product field and is
// sold: never typed into that control, its Enter never crediting the
// receipt's chosen line.
TEST_P(ScannerKeyboard, ACodeGoesIntoTheProductFieldWhereverTheKeysAreOnTheSaleScreen)
{
    const auto main = till.start();
    ASSERT_TRUE(main);
    desktop.play(code(QStringLiteral("1001"), 5, 0, 0));
    ASSERT_TRUE(XDesktop::waitUntil([&] { return productLines() == 1; }, 10000));
    int sold = 1;
    for (const char *keys : {"alt+k", "alt+o"}) {
        SCOPED_TRACE(keys);
        desktop.key(QString::fromLatin1(keys));
        QThread::msleep(400);
        const QString number = QString::number(1002 + sold);
        desktop.play(code(number, 5, sold % 2 == 0 ? 120 : 0, 0));
        ++sold;
        // The field left may say something first (an operator number not
        // found); the code waits for it, shown waiting, and is read.
        if (desktop.waitForFocus(TillBox, {main->id}, 1500)) {
            shot(QStringLiteral("code-behind-the-field-left"));
            EXPECT_TRUE(shownWaiting(number)) << desktop.state().toStdString();
            EXPECT_EQ(productLines(), sold - 1);
            desktop.key(QStringLiteral("Return"));
        }
        EXPECT_TRUE(XDesktop::waitUntil([&] { return productLines() == sold; }, 10000))
            << "the code was not sold: " << desktop.state().toStdString();
        QThread::msleep(400);
        EXPECT_EQ(productLines(), sold) << "a line was credited or sold twice";
        EXPECT_EQ(till.count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE TRIM(ProductID) = ? AND Qty = 1"),
                             {Value(number)}), 1);
        EXPECT_EQ(till.count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE Qty < 0")), 0);
        settle(main->id);
    }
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
        // The quantity window's field, then a code typed by hand.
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
