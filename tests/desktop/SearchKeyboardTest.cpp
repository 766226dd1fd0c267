#include "DesktopPrograms.h"
#include "QtPrinters.h"
#include "XDesktop.h"

#include <QThread>

#include <gtest/gtest.h>

namespace br::test {
namespace {

using Manager = XDesktop::WindowManager;

const QString ProductSearch = QStringLiteral("Søk etter produkter");

// The sale screen's search windows typed at through the X server, with and
// without a window manager.
class SearchKeyboard : public TillDesktopTest
{
protected:
    SearchKeyboard() : TillDesktopTest(QStringLiteral("search-")) {}

    // Where the window's keys went last, by the focus log: a control's name.
    QString keysIn(const QString &window)
    {
        QString last;
        for (const QString &line : till.process().focusLog())
            if (line.startsWith(window + QLatin1Char(' ')))
                last = line.mid(window.size() + 1);
        return last;
    }

    // Waits until the window's keys are in that control.
    bool keysReach(const QString &window, const QString &control)
    {
        return XDesktop::waitUntil([&] { return keysIn(window) == control; }, 5000);
    }
};

// In each search window, with the list given the keys (Tab from the search
// box): function keys and Enter leave them there and type nothing, and
// Alt+V is the access letter of "A&vbryt", which closes the window.
TEST_P(SearchKeyboard, FunctionKeysAndAccessLettersInTheListTypeNothing)
{
    const auto main = till.start();
    ASSERT_TRUE(main);
    struct Case
    {
        const char *opening;
        const char *title;
        const char *window;
    };
    const Case cases[] = {
        {"F2", "Søk etter produkter", "frmFindProduct"},
        {"F3", "Søk etter kundenavn", "frmFindCustomer"},
        {"alt+h", "Søk etter ufakturerte ordre", "frmFindOrder"},
    };
    for (const Case &c : cases) {
        const QString title = QString::fromUtf8(c.title);
        const QString window = QString::fromLatin1(c.window);
        SCOPED_TRACE(c.window);
        desktop.key(QString::fromLatin1(c.opening));
        ASSERT_TRUE(focusOn(title, {}, "the search window did not open", 10000));
        ASSERT_TRUE(keysReach(window, QStringLiteral("tbSearchText")));
        desktop.key(QStringLiteral("Tab"));
        ASSERT_TRUE(keysReach(window, QStringLiteral("SSDBGrid")));

        desktop.key(QStringLiteral("F1 F5 F12 Return"));
        QThread::msleep(700);
        shot(QStringLiteral("function-keys-") + window);
        EXPECT_EQ(keysIn(window), "SSDBGrid") << "a key was typed into the search box";
        EXPECT_EQ(desktop.windows(title).size(), 1u);

        desktop.key(QStringLiteral("alt+v"));
        EXPECT_TRUE(desktop.waitUntilGone(title, 5000)) << "Alt+V did not close the window";
        ASSERT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back", 10000));
    }
    EXPECT_EQ(till.count(QStringLiteral("SELECT COUNT(*) FROM SalesLines")), 0);
}

// In the product search's list, Alt+E is "&Endre produkt" (which asks for
// the administrator's login first) and Alt+O is "&OK", which picks the
// current row; a letter typed there starts the search text.
TEST_P(SearchKeyboard, TheProductListsAccessLettersPressTheirButtons)
{
    till.setPassword(QStringLiteral("administrator"), QStringLiteral("Sjef-1"));
    const auto main = till.start();
    ASSERT_TRUE(main);
    desktop.key(QStringLiteral("F2"));
    const auto search = focusOn(ProductSearch, {}, "the product search did not open", 10000);
    ASSERT_TRUE(search);
    desktop.key(QStringLiteral("Tab"));
    ASSERT_TRUE(keysReach(QStringLiteral("frmFindProduct"), QStringLiteral("SSDBGrid")));
    desktop.key(QStringLiteral("alt+e"));
    ASSERT_TRUE(focusOn(Login, {}, "Alt+E did not press \"Endre produkt\"", 10000));
    shot(QStringLiteral("edit-login"));
    desktop.key(QStringLiteral("Escape"));
    ASSERT_TRUE(focusOn(ProductSearch, {}, "the search did not get the keys back", 10000));

    // The list, then a search typed from it, found with Enter.
    desktop.key(QStringLiteral("Tab"));
    ASSERT_TRUE(keysReach(QStringLiteral("frmFindProduct"), QStringLiteral("SSDBGrid")));
    desktop.type(QStringLiteral("brunost"));
    ASSERT_TRUE(keysReach(QStringLiteral("frmFindProduct"), QStringLiteral("tbSearchText")));
    desktop.key(QStringLiteral("Return"));
    QThread::msleep(500);
    desktop.key(QStringLiteral("Tab"));
    ASSERT_TRUE(keysReach(QStringLiteral("frmFindProduct"), QStringLiteral("SSDBGrid")));
    shot(QStringLiteral("found"));
    desktop.key(QStringLiteral("alt+o"));
    EXPECT_TRUE(desktop.waitUntilGone(ProductSearch, 5000)) << "Alt+O did not pick";
    ASSERT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back", 10000));
    desktop.key(QStringLiteral("Return"));
    EXPECT_TRUE(XDesktop::waitUntil(
        [&] { return till.count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE ProductID = '1005'")) == 1; },
        10000))
        << "the product picked is not the one searched for";
}

INSTANTIATE_TEST_SUITE_P(, SearchKeyboard, ::testing::Values(Manager::Absent, Manager::Openbox), testName);

} // namespace
} // namespace br::test
