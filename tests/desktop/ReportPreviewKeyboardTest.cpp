#include "DesktopPrograms.h"
#include "QtPrinters.h"
#include "XDesktop.h"

#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

namespace br::test {
namespace {

using Manager = XDesktop::WindowManager;

const QString SaleScreen = SaleScreenTitle;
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
// keys on a button, PgDn, PgUp, Up, Down, Home, End, Ctrl+Home and Ctrl+End
// scroll the page shown, and the keys stay on the button; Alt+N still turns
// to the next page and Escape closes the preview.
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

    QImage foot;
    struct Step
    {
        const char *keys;
        const QImage *same;  // the preview shows this again
        const QImage *other; // else it shows something other than this
    };
    const Step steps[] = {
        {"Page_Down", nullptr, &top}, {"Home", &top, nullptr},     {"Down", nullptr, &top},
        {"Up", &top, nullptr},        {"End", nullptr, &top},      {"ctrl+Home", &top, nullptr},
        {"ctrl+End", nullptr, &top},  {"Page_Up", nullptr, &foot},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.keys);
        desktop.key(QString::fromLatin1(s.keys));
        if (s.same)
            EXPECT_TRUE(XDesktop::waitUntil([&] { return shown() == *s.same; }, 3000));
        else
            EXPECT_TRUE(XDesktop::waitUntil([&] { return shown() != *s.other; }, 3000)) << "the page did not move";
        QThread::msleep(200);
        if (QLatin1String(s.keys) == QLatin1String("ctrl+End")) {
            foot = shown();
            shot(QStringLiteral("foot"));
        }
        EXPECT_EQ(keysIn(), keys) << "the keys left the button";
    }

    desktop.key(QStringLiteral("Home alt+n"));
    EXPECT_TRUE(XDesktop::waitUntil([&] { return shown() != top; }, 3000)) << "Alt+N did not turn the page";
    shot(QStringLiteral("next-page"));
    desktop.key(QStringLiteral("Escape"));
    EXPECT_TRUE(desktop.waitUntilGone(Labels, 5000));
    ASSERT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back"));
}

INSTANTIATE_TEST_SUITE_P(, ReportPreviewKeyboard, ::testing::Values(Manager::Absent, Manager::Openbox), testName);

} // namespace
} // namespace br::test
