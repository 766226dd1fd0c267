#include "DesktopPrograms.h"
#include "XDesktop.h"

#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

namespace br::test {
namespace {

using Manager = XDesktop::WindowManager;

// The till's questions bear its application title, the sale screen's caption;
// a line's failure is told under the program's own name.
const QString FailureBox = QStringLiteral("BrastelPOS");

// The grid's text and ground in these tests: magenta ink (an OLE colour,
// red in the low byte) on black, which nothing else on the screen draws in
// wide runs.
constexpr int InkOle = 0xFF00FF;

// The ink, also where the edge of a glyph blends it with the black ground.
bool isInk(QRgb pixel)
{
    return qGreen(pixel) == 0 && qRed(pixel) == qBlue(pixel) && qRed(pixel) >= 64;
}

// A band of pixel rows in which the ink runs unbroken across a product text
// made of full blocks (U+2588): a line of the grid drawn whole shows as a
// band of the font's full height, a line cut by the edge of what the
// operator sees as a lower one, and a line out of sight not at all.
struct Band
{
    int top = 0;
    int height = 0;
};

std::vector<Band> inkBands(const QImage &screen)
{
    // Wider than any stroke of a letter, narrower than the block text.
    constexpr int minRun = 120;
    std::vector<Band> bands;
    bool inBand = false;
    for (int y = 0; y < screen.height(); ++y) {
        int run = 0;
        int longest = 0;
        for (int x = 0; x < screen.width(); ++x) {
            run = isInk(screen.pixel(x, y)) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        const bool inked = longest >= minRun;
        if (inked && !inBand)
            bands.push_back({y, 0});
        if (inked)
            ++bands.back().height;
        inBand = inked;
    }
    return bands;
}

std::string describe(const std::vector<Band> &bands)
{
    std::string out = std::to_string(bands.size()) + " bands:";
    for (const Band &b : bands)
        out += " " + std::to_string(b.top) + "+" + std::to_string(b.height);
    return out;
}

// The sale screen of the sample till, typed at through the X server on a
// desktop of its own, with or without a window manager.
class SaleScreenKeyboard : public TillDesktopTest
{
protected:
    SaleScreenKeyboard() : TillDesktopTest(QStringLiteral("sale-screen-")) {}

    std::optional<XDesktop::Window> focusOn(const QString &title, const std::vector<unsigned long> &except,
                                            const char *what)
    {
        return TillDesktopTest::focusOn(title, except, what, 10000);
    }

    // True when a question or a message came up over the sale screen
    // within a second.
    bool somethingAsked(unsigned long main)
    {
        return desktop.waitForFocus(TillBox, {main}, 1000) || desktop.waitForFocus(FailureBox, {main}, 200);
    }

    qint64 productLines() const
    {
        return till.count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE TransType IN (1, 2)"));
    }
    qint64 storedLines() const { return till.count(QStringLiteral("SELECT COUNT(*) FROM SalesLines")); }

    // Scans (types) product numbers, each followed by Enter; a few to a
    // call of xdotool, which the desktop gives half a minute.
    void scan(const QStringList &numbers)
    {
        for (qsizetype at = 0; at < numbers.size(); at += 20) {
            QString keys;
            for (const QString &number : numbers.mid(at, 20)) {
                for (QChar c : number)
                    keys += c + QLatin1Char(' ');
                keys += QStringLiteral("Return ");
            }
            desktop.key(keys);
        }
    }

};

// The line just added stays in sight as the sale outgrows the grid. The
// screen itself is read: 1002 is named in full blocks drawn in the grid's
// own ink, so its line shows as a band of ink exactly as high as the font
// when it is drawn whole. Its first line gives that height; after 30 lines
// the first is out of sight and the 30th, 1002 again, must be whole.
TEST_P(SaleScreenKeyboard, TheNewestLineStaysInSightAfterThirtyScans)
{
    till.execute(QStringLiteral("UPDATE Options SET BgColor = 0, FgColor = ?"), {Value(InkOle)});
    till.execute(QStringLiteral("UPDATE Products SET Description = ? WHERE ID = '1002'"),
                 {Value(QString(24, QChar(0x2588)))});
    // The entry line keeps the product after its line, so that it shows the
    // blocks beside the grid's.
    till.execute(QStringLiteral("UPDATE Options SET AutoNewLine = 0"));
    const auto main = till.start();
    ASSERT_TRUE(main);

    scan({QStringLiteral("1002")});
    ASSERT_TRUE(XDesktop::waitUntil([&] { return productLines() == 1; }));
    // The entry line shows the product above its line in the grid.
    std::vector<Band> bands;
    const bool both = XDesktop::waitUntil([&] { return (bands = inkBands(desktop.grab())).size() == 2; }, 10000);
    shot(QStringLiteral("first-line"));
    ASSERT_TRUE(both) << describe(bands);
    const Band entry = bands.front();
    const Band first = bands.back();

    QStringList numbers;
    for (int i = 2; i < 30; ++i)
        numbers << QStringLiteral("1001");
    numbers << QStringLiteral("1002");
    scan(numbers);
    ASSERT_TRUE(XDesktop::waitUntil([&] { return productLines() == 30; }, 60000)) << productLines();
    // Another product typed into the entry line takes the blocks from it;
    // once it has, the grid has drawn its last line too.
    desktop.type(QStringLiteral("1001"));
    EXPECT_TRUE(XDesktop::waitUntil([&] {
        bands = inkBands(desktop.grab());
        return std::none_of(bands.begin(), bands.end(), [&](const Band &b) { return b.top <= entry.top + entry.height; });
    }, 10000)) << describe(bands);
    shot(QStringLiteral("thirty-lines"));

    ASSERT_EQ(bands.size(), 1u) << "the first line left the grid's view and the 30th is in it; " << describe(bands);
    EXPECT_GT(bands.front().top, first.top) << "the band is the 30th line, not the first left where it was";
    EXPECT_EQ(bands.front().height, first.height) << "the 30th line is drawn whole; " << describe(bands);
}

// A bar code typed into the quantity field makes a line too large to
// store: it is refused, and it leaves nothing, however often it is typed;
// the quantity goes with the refused line. The quantity corrected, the
// line is the sale's first.
TEST_P(SaleScreenKeyboard, ARefusedLineLeavesNoRow)
{
    const auto main = till.start();
    ASSERT_TRUE(main);
    // Tab passes the description the product filled in.
    desktop.type(QStringLiteral("1001"));
    desktop.key(QStringLiteral("Tab"));

    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        desktop.key(QStringLiteral("Home shift+End"));
        desktop.type(QStringLiteral("2000000010014"));
        desktop.key(QStringLiteral("Return"));
        ASSERT_TRUE(focusOn(FailureBox, {main->id}, "the line was not refused"));
        shot(QStringLiteral("refused-line"));
        desktop.key(QStringLiteral("Return"));
        EXPECT_TRUE(desktop.waitUntilGone(FailureBox));
        ASSERT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back"));
        EXPECT_EQ(storedLines(), 0);
        EXPECT_EQ(till.count(QStringLiteral("SELECT COUNT(*) FROM Sales")), 0) << "no sale was begun";
    }

    desktop.key(QStringLiteral("Home shift+End"));
    desktop.type(QStringLiteral("2"));
    desktop.key(QStringLiteral("Return"));
    ASSERT_TRUE(XDesktop::waitUntil([&] { return productLines() == 1; }));
    shot(QStringLiteral("corrected-line"));
    EXPECT_EQ(storedLines(), 2);
    EXPECT_EQ(till.count(QStringLiteral("SELECT LineNo FROM SalesLines WHERE TransType = 0")), 1);
    EXPECT_EQ(till.count(QStringLiteral("SELECT LineNo FROM SalesLines WHERE ProductID = '1001' AND Qty = 2")), 2);
}

// The next scan replaces the number in the product field however the keys
// came back to it: after a line refused with its message, at a click into
// the field that has them and at a click from the description. Each scan
// is sold.
TEST_P(SaleScreenKeyboard, TheNextScanReplacesTheNumberAfterARefusalAndAClick)
{
    // A price too large for a line; the entry line kept after each line, so
    // the field holds the number sold when it is clicked.
    till.execute(QStringLiteral("UPDATE Products SET Price = 1e10 WHERE ID = '1002'"));
    till.execute(QStringLiteral("UPDATE Options SET AutoNewLine = 0"));
    const auto main = till.start();
    ASSERT_TRUE(main);
    // Inside the product field, whatever the menu bar's height; the
    // description field to its right.
    const QPoint product(main->inner.left() + 150, main->inner.top() + 150);
    const QPoint description(main->inner.left() + 400, main->inner.top() + 150);
    const auto clickAt = [this](QPoint p) {
        desktop.click(p.x(), p.y());
        QThread::msleep(300);
    };

    scan({QStringLiteral("1002")});
    ASSERT_TRUE(focusOn(FailureBox, {main->id}, "the line was not refused"));
    desktop.key(QStringLiteral("Return"));
    EXPECT_TRUE(desktop.waitUntilGone(FailureBox));
    ASSERT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back"));
    scan({QStringLiteral("1003")});
    EXPECT_TRUE(XDesktop::waitUntil([&] { return productLines() == 1; }, 10000)) << "after the refusal";

    clickAt(product);
    scan({QStringLiteral("1001")});
    EXPECT_TRUE(XDesktop::waitUntil([&] { return productLines() == 2; }, 10000)) << "after a click into the field";

    clickAt(description);
    clickAt(product);
    scan({QStringLiteral("1003")});
    EXPECT_TRUE(XDesktop::waitUntil([&] { return productLines() == 3; }, 10000))
        << "after a click from the description";
    shot(QStringLiteral("scans-after-click"));
    EXPECT_FALSE(somethingAsked(main->id));
    EXPECT_EQ(till.count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE ProductID = '1002'")), 0);
}

// Alt+K takes the keys to the receipt grid, asking nothing on the way, with
// the newest line chosen; Escape gives them back to the product field. Up
// chooses an earlier line and Enter credits it: the entry line takes its
// product with the quantity turned, and Enter there adds it.
TEST_P(SaleScreenKeyboard, TheGridIsReachedByItsKeyAndEnterCreditsTheChosenLine)
{
    const auto main = till.start();
    ASSERT_TRUE(main);
    scan({QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("1003")});
    ASSERT_TRUE(XDesktop::waitUntil([&] { return productLines() == 3; }));

    desktop.key(QStringLiteral("alt+k"));
    EXPECT_FALSE(somethingAsked(main->id)) << desktop.state().toStdString();
    shot(QStringLiteral("grid-has-the-keys"));
    desktop.key(QStringLiteral("Escape"));
    scan({QStringLiteral("1004")});
    ASSERT_TRUE(XDesktop::waitUntil([&] { return productLines() == 4; }, 5000))
        << "the product field did not get the keys back";
    EXPECT_FALSE(somethingAsked(main->id)) << desktop.state().toStdString();

    desktop.key(QStringLiteral("alt+k Up Up Return"));
    const auto question = focusOn(TillBox, {main->id}, "Enter on the grid did not credit the line");
    ASSERT_TRUE(question);
    shot(QStringLiteral("credit-question"));
    desktop.key(QStringLiteral("alt+j"));
    ASSERT_TRUE(XDesktop::waitUntil([&] { return desktop.windows(TillBox).size() == 1; }));
    ASSERT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back"));
    desktop.key(QStringLiteral("Return"));
    // The till keeps stock: the returned product may go back into it.
    ASSERT_TRUE(focusOn(TillBox, {main->id}, "no stock question"));
    desktop.key(QStringLiteral("alt+n"));
    ASSERT_TRUE(XDesktop::waitUntil([&] { return productLines() == 5; }));
    shot(QStringLiteral("credited-line"));
    EXPECT_EQ(till.count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE ProductID = '1002' AND Qty = -1")), 1);
    EXPECT_EQ(till.count(QStringLiteral("SELECT MAX(LineNo) FROM SalesLines WHERE ProductID = '1002'")), 6);
}

INSTANTIATE_TEST_SUITE_P(, SaleScreenKeyboard, ::testing::Values(Manager::Absent, Manager::Openbox), testName);

} // namespace
} // namespace br::test
