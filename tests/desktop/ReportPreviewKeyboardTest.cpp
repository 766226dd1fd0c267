#include "DesktopPrograms.h"
#include "QtPrinters.h"
#include "XDesktop.h"

#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

namespace br::test {
namespace {

using Manager = XDesktop::WindowManager;

const QString Labels = QStringLiteral("Hyllekantetiketter");

// The report preview typed at through the X server, with and without a
// window manager.
class ReportPreviewKeyboard : public TillDesktopTest
{
protected:
    ReportPreviewKeyboard() : TillDesktopTest(QStringLiteral("report-preview-")) {}

    // Where the preview's keys went last, by the focus log.
    QString keysIn()
    {
        QString last;
        for (const QString &line : till.process().focusLog())
            if (line.startsWith(QStringLiteral("frmReportPreview ")))
                last = line.section(QLatin1Char(' '), 1);
        return last;
    }
};

// The sample's shelf labels fill pages taller than the screen. With the
// keys on a button, PgDn, PgUp, Up and Down scroll the page shown, and the
// keys stay on the button; Alt+N still turns to the next page and Escape
// closes the preview.
TEST_P(ReportPreviewKeyboard, ThePageShownScrollsFromTheKeyboard)
{
    const auto main = till.start();
    ASSERT_TRUE(main);
    desktop.key(QStringLiteral("alt+r"));
    desktop.key(QStringLiteral("h"));
    const auto preview = focusOn(Labels, {}, "the preview did not open", 20000);
    ASSERT_TRUE(preview);
    QThread::msleep(500);
    // The preview opens on Lukk, so a habitual Enter closes it unprinted.
    const QString keys = keysIn();
    ASSERT_EQ(keys, QStringLiteral("cmdClose"));
    const auto shown = [&] { return desktop.grab().copy(preview->inner); };
    const QImage top = shown();
    shot(QStringLiteral("top"));

    struct Step
    {
        const char *keys;
        bool top; // the top of the page shows again, else something else
    };
    const Step steps[] = {{"Page_Down", false}, {"Page_Up", true}, {"Down", false}, {"Up", true}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.keys);
        desktop.key(QString::fromLatin1(s.keys));
        if (s.top)
            EXPECT_TRUE(XDesktop::waitUntil([&] { return shown() == top; }, 3000));
        else
            EXPECT_TRUE(XDesktop::waitUntil([&] { return shown() != top; }, 3000)) << "the page did not move";
        QThread::msleep(200);
        EXPECT_EQ(keysIn(), keys) << "the keys left the button";
    }

    desktop.key(QStringLiteral("alt+n"));
    EXPECT_TRUE(XDesktop::waitUntil([&] { return shown() != top; }, 3000)) << "Alt+N did not turn the page";
    shot(QStringLiteral("next-page"));
    desktop.key(QStringLiteral("Escape"));
    EXPECT_TRUE(desktop.waitUntilGone(Labels, 5000));
    ASSERT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back"));
}

// A shop's shelf labels run to many hundred pages, laid out behind the
// first. Keys typed in bursts with the menu's, as a cashier types them:
// End reaches the foot of the last page once it is laid out, Home the top
// of the first, and a number in "Gå til side" its page (past the last page
// the last one), each in one movement; Escape closes from the page field.
TEST_P(ReportPreviewKeyboard, HomeEndAndAPageByNumberInOneMovement)
{
    till.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
                                "INSERT INTO Products (ID, Description, Price, VATCode) "
                                "SELECT 'T' || printf('%06d', i), 'Testvare ' || i, 10 + i % 50, 3 FROM n"));
    const auto main = till.start();
    ASSERT_TRUE(main);

    // The first page's top, with no key typed in the preview.
    desktop.burst(QStringLiteral("alt+r h"));
    auto preview = focusOn(Labels, {}, "the preview did not open", 30000);
    ASSERT_TRUE(preview);
    // The page alone: the bar under it tells the layout's progress.
    QRect page = preview->inner.adjusted(0, 0, 0, -70);
    const auto shown = [&] { return desktop.grab().copy(page); };
    // What the page area settles on, other than `other`: the same three
    // times running, so a window still being drawn, or a page passed on the
    // way (Home before Alt+N's click), does not count.
    const auto settled = [&](const QImage &other, int timeoutMs) {
        QImage previous;
        int same = 0;
        XDesktop::waitUntil(
            [&] {
                const QImage now = shown();
                same = now == previous && now != other ? same + 1 : 0;
                previous = now;
                return same == 2;
            },
            timeoutMs);
        return previous;
    };
    const QImage first = settled(QImage(), 10000);
    desktop.burst(QStringLiteral("Escape"));
    ASSERT_TRUE(desktop.waitUntilGone(Labels, 10000));
    ASSERT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back"));

    // End typed with the keys that open the preview waits for the last page.
    desktop.burst(QStringLiteral("alt+r h End"));
    preview = focusOn(Labels, {}, "the preview did not open", 30000);
    ASSERT_TRUE(preview);
    page = preview->inner.adjusted(0, 0, 0, -70);
    // The layout of every page comes first: a minute for a busy machine
    // and a sanitizer's build.
    const QImage end = settled(first, 60000);
    ASSERT_NE(end, first) << "End did not reach another page";
    shot(QStringLiteral("end"));
    EXPECT_EQ(keysIn(), QStringLiteral("cmdClose"));

    struct Step
    {
        const char *keys;
        const QImage *shows;
    };
    QImage last, second;
    const Step steps[] = {
        {"Home", &first},
        {"ctrl+End", &end},
        {"ctrl+Home", &first},
        {"End", &end},
        {"Home alt+n", nullptr},
        {"Home alt+g 2 Return", &second},
        {"alt+g 9 9 9 9 9 Return", nullptr},
        {"End", &end},
        // The last page reached by number is End's: End there shows what
        // End shows from the first page, the page's last printed line.
        {"Home alt+g 9 9 9 9 9 Return End", &end},
        {"Home", &first},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.keys);
        const QImage before = shown();
        desktop.burst(QString::fromLatin1(s.keys));
        if (s.shows) {
            EXPECT_TRUE(XDesktop::waitUntil([&] { return shown() == *s.shows; }, 10000));
            continue;
        }
        const QImage now = settled(before, 10000);
        EXPECT_NE(now, before) << "the page did not change";
        (QLatin1String(s.keys) == QLatin1String("Home alt+n") ? second : last) = now;
    }
    EXPECT_NE(second, first);
    EXPECT_NE(last, first);
    EXPECT_NE(last, second);
    EXPECT_NE(last, end) << "a page by number shows from its top";
    EXPECT_EQ(keysIn(), QStringLiteral("tbPage"));
    shot(QStringLiteral("page-field"));
    desktop.burst(QStringLiteral("Escape"));
    EXPECT_TRUE(desktop.waitUntilGone(Labels, 5000));
    ASSERT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back"));
}

INSTANTIATE_TEST_SUITE_P(, ReportPreviewKeyboard, ::testing::Values(Manager::Absent, Manager::Openbox), testName);

} // namespace
} // namespace br::test
