#include "DesktopPrograms.h"
#include "TestHelpers.h"
#include "XDesktop.h"

#include "base/Password.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace br::test {
namespace {

using Manager = XDesktop::WindowManager;

// The till's boxes bear its application title, the sale screen's caption.

// The till's boxes, menus and first login typed at through X.
class TillKeyboard : public TillDesktopTest
{
protected:
    // A box over the sale screen, once it has the keys.
    XDesktop::Window box(unsigned long under, const std::vector<unsigned long> &before = {})
    {
        std::vector<unsigned long> except = before;
        except.push_back(under);
        return focusOn(TillBox, except, "no box took the keys").value_or(XDesktop::Window{});
    }

    // With no printer set up the receipt's failure is told in a box once
    // the sale is stored; OK is the default, so Enter closes it.
    void closeReceiptBox(unsigned long main)
    {
        if (const auto told = desktop.waitForFocus(TillBox, {main}, 5000)) {
            shot(QStringLiteral("receipt-box"));
            desktop.key(QStringLiteral("Return"));
            EXPECT_TRUE(XDesktop::waitUntil([&] { return desktop.windows(TillBox).size() == 1; }));
        }
    }

    qint64 productLines() const
    {
        return till.count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE TransType = 1"));
    }
};

// 1001 (59,90 kr) is sold for cash: the amount is typed into the cash box
// over the offered one, and the sale closes with the change.
TEST_P(TillKeyboard, CashIsTypedIntoTheCashBox)
{
    const auto main = till.start();
    ASSERT_TRUE(main);
    desktop.type(QStringLiteral("1001"));
    desktop.key(QStringLiteral("Return"));
    ASSERT_TRUE(XDesktop::waitUntil([&] { return productLines() == 1; })) << "the product was not added";

    desktop.key(QStringLiteral("F10"));
    ASSERT_TRUE(focusOn(QStringLiteral("BETALING"), {main->id}, "no cash box"));
    shot(QStringLiteral("cash-box"));
    desktop.type(QStringLiteral("100"));
    desktop.key(QStringLiteral("Return"));
    ASSERT_TRUE(XDesktop::waitUntil([&] {
        return till.count(QStringLiteral("SELECT COUNT(*) FROM Sales WHERE SalesType = 1")) == 1;
    })) << "the sale did not close";
    EXPECT_TRUE(desktop.waitUntilGone(QStringLiteral("BETALING")));
    closeReceiptBox(main->id);
    EXPECT_EQ(desktop.focused().value_or(XDesktop::Window{}).id, main->id);
    shot(QStringLiteral("cash-paid"));

    EXPECT_EQ(productLines(), 1);
    EXPECT_EQ(till.query(QStringLiteral("SELECT SUM(Amount) FROM SalesLines WHERE TransType = 10")).toDouble(), -100.0);
    // 59,90 rounded to whole kroner is 60,00.
    EXPECT_EQ(till.query(QStringLiteral("SELECT SUM(Amount) FROM SalesLines WHERE TransType = 11")).toDouble(), 40.0);
    EXPECT_EQ(till.count(QStringLiteral("SELECT COUNT(*) FROM Sales")), 1);
}

// A new shop's first login chooses the administrator's password, typed
// twice into masked boxes; the settings the operator asked for then open.
TEST_P(TillKeyboard, TheFirstLoginTakesThePasswordTypedTwice)
{
    const auto main = till.start();
    ASSERT_TRUE(main);
    desktop.key(QStringLiteral("alt+s"));
    desktop.key(QStringLiteral("i"));
    const auto login = focusOn(TillBox, {main->id}, "no password was asked for");
    ASSERT_TRUE(login);
    shot(QStringLiteral("first-login"));
    desktop.type(QStringLiteral("Kasse-2026"));
    desktop.key(QStringLiteral("Return"));
    const auto again = focusOn(TillBox, {main->id, login->id}, "the password was not asked again");
    ASSERT_TRUE(again);
    desktop.type(QStringLiteral("Kasse-2026"));
    desktop.key(QStringLiteral("Return"));

    ASSERT_TRUE(focusOn(QStringLiteral("Instillinger..."), {}, "the settings did not open"));
    shot(QStringLiteral("first-login-settings"));
    EXPECT_TRUE(PasswordMatches(QStringLiteral("Kasse-2026"),
                                till.query(QStringLiteral("SELECT AdministratorPWD FROM Options")).toText()));
    desktop.key(QStringLiteral("Escape"));
    EXPECT_TRUE(desktop.waitUntilGone(QStringLiteral("Instillinger...")));
}

// "Skal salget avbrytes?" (Yes, No; Yes the default) answered from the
// keyboard in every way a desktop offers. A key the box takes never
// reaches the sale screen under it: the sale keeps its one line.
TEST_P(TillKeyboard, AYesNoBoxAnswersFromTheKeyboard)
{
    const auto main = till.start();
    ASSERT_TRUE(main);
    desktop.type(QStringLiteral("1001"));
    desktop.key(QStringLiteral("Return"));
    ASSERT_TRUE(XDesktop::waitUntil([&] { return productLines() == 1; }));
    const QString cancelled = QStringLiteral("SELECT COUNT(*) FROM Sales WHERE CustomerName = '<*** AVBRUTT ***>'");

    struct Case
    {
        const char *keys;
        bool yes;
    };
    const Case cases[] = {
        {"Escape", false}, {"alt+n", false}, {"n", false}, {"Right Return", false},
        {"Tab space", false}, {"Return", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        desktop.key(QStringLiteral("F4"));
        box(main->id);
        if (!c.yes)
            shot(QStringLiteral("yes-no-box"));
        desktop.key(QString::fromLatin1(c.keys));
        ASSERT_TRUE(XDesktop::waitUntil([&] { return desktop.windows(TillBox).size() == 1; }))
            << "the box did not close";
        EXPECT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back"));
        EXPECT_EQ(till.count(cancelled), c.yes ? 1 : 0);
        EXPECT_EQ(productLines(), 1);
    }
}

// An OK box answers Enter and the key goes no further: the sale under
// "Du må avslutte gjeldende salg …" keeps its one line.
TEST_P(TillKeyboard, EnterOnAnOkBoxGoesNoFurther)
{
    const auto main = till.start();
    ASSERT_TRUE(main);
    desktop.type(QStringLiteral("1001"));
    desktop.key(QStringLiteral("Return"));
    ASSERT_TRUE(XDesktop::waitUntil([&] { return productLines() == 1; }));
    desktop.key(QStringLiteral("alt+s"));
    desktop.key(QStringLiteral("d"));
    box(main->id);
    shot(QStringLiteral("ok-box"));
    desktop.key(QStringLiteral("Return"));
    ASSERT_TRUE(XDesktop::waitUntil([&] { return desktop.windows(TillBox).size() == 1; })) << "the box did not close";
    EXPECT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back"));
    EXPECT_EQ(productLines(), 1);
}

// A backup while another till has the database: the box that says so
// closes on Enter, and both tills go on; the one refused sells again.
TEST_P(TillKeyboard, ABackupRefusedIsToldAndTheTillGoesOn)
{
    till.setPassword(QStringLiteral("administrator"), QStringLiteral("Sjef-1"));
    const auto first = till.start();
    ASSERT_TRUE(first);
    // The second till is a point of sale of its own: its settings file, in
    // a folder of its own, names it "Kasse 2" on the shared data folder.
    const QString secondSettings = QDir(till.folder()).filePath(QStringLiteral("kasse2"));
    ASSERT_TRUE(QDir().mkpath(secondSettings));
    QFile firstIni(QDir(till.folder()).filePath(QStringLiteral("BrastelPOS.ini")));
    ASSERT_TRUE(firstIni.open(QIODevice::ReadOnly));
    QByteArray settings = firstIni.readAll();
    ASSERT_TRUE(settings.contains("PointID=Kasse 1"));
    settings.replace("PointID=Kasse 1", "PointID=Kasse 2");
    QFile secondIni(QDir(secondSettings).filePath(QStringLiteral("BrastelPOS.ini")));
    ASSERT_TRUE(secondIni.open(QIODevice::WriteOnly) && secondIni.write(settings) == settings.size());
    secondIni.close();
    ProgramOnDesktop second(desktop, secondSettings);
    second.start(QStringLiteral(BR_TILL_PROGRAM));
    const auto main = focusOn(SaleScreen, {first->id}, "the second till did not get the keys");
    ASSERT_TRUE(main);
    desktop.key(QStringLiteral("alt+s"));
    desktop.key(QStringLiteral("b"));
    ASSERT_TRUE(focusOn(T("Pålogging"), {}, "no login"));
    desktop.type(QStringLiteral("Sjef-1"));
    desktop.key(QStringLiteral("Return"));
    box(main->id, {first->id});
    shot(QStringLiteral("backup-refused"));
    desktop.key(QStringLiteral("Return"));
    ASSERT_TRUE(focusOn(SaleScreen, {first->id}, "the refused till did not get the keys back"));
    EXPECT_TRUE(second.running()) << second.output().toStdString();
    EXPECT_TRUE(till.process().running());
    const qint64 before = productLines();
    desktop.type(QStringLiteral("1001"));
    desktop.key(QStringLiteral("Return"));
    EXPECT_TRUE(XDesktop::waitUntil([&] { return productLines() == before + 1; })) << "the refused till stores a line";
    // The second till ends with the test, and the keys with its windows:
    // counted until here.
    EXPECT_EQ(desktop.keyboardWithNoWindow(), "");
    second.stop();
    desktop.watchKeyboard();
}

// A menu item reached with the arrow keys runs on Return: from the File
// menu left to Help (whose access letter is the open-order search's hot
// key), down to its second item, the about box, which Escape closes.
TEST_P(TillKeyboard, AMenuItemIsChosenWithTheArrowsAndReturn)
{
    const auto main = till.start();
    ASSERT_TRUE(main);
    desktop.key(QStringLiteral("alt+f"));
    desktop.key(QStringLiteral("Left Down"));
    shot(QStringLiteral("menu-help"));
    desktop.key(QStringLiteral("Return"));
    ASSERT_TRUE(focusOn(QStringLiteral("Om BrastelPOS"), {}, "the about box did not open"));
    desktop.key(QStringLiteral("Escape"));
    EXPECT_TRUE(desktop.waitUntilGone(QStringLiteral("Om BrastelPOS")));
    EXPECT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back"));
    EXPECT_EQ(productLines(), 0);
}

// The clean-up: reached through the System menu with the arrows, the
// administrator's password typed at the login, the date typed over the
// one offered, Yes chosen with its access letter; every sale up to the date
// goes and the till ends, as it says.
TEST_P(TillKeyboard, TheCleanUpDateIsTyped)
{
    till.setPassword(QStringLiteral("administrator"), QStringLiteral("Sjef-1"));
    const auto main = till.start();
    ASSERT_TRUE(main);
    desktop.type(QStringLiteral("1001"));
    desktop.key(QStringLiteral("Return"));
    desktop.key(QStringLiteral("F10"));
    ASSERT_TRUE(focusOn(QStringLiteral("BETALING"), {main->id}, "no cash box"));
    desktop.key(QStringLiteral("Return"));
    ASSERT_TRUE(XDesktop::waitUntil([&] {
        return till.count(QStringLiteral("SELECT COUNT(*) FROM Sales WHERE SalesType = 1")) == 1;
    }));
    closeReceiptBox(main->id);

    // Backup, Restore, Repair, Reindex, then the clean-up.
    desktop.key(QStringLiteral("alt+s"));
    desktop.key(QStringLiteral("Down Down Down Down"));
    desktop.key(QStringLiteral("Return"));
    ASSERT_TRUE(focusOn(T("Pålogging"), {}, "no login"));
    desktop.type(QStringLiteral("Sjef-1"));
    desktop.key(QStringLiteral("Return"));
    ASSERT_TRUE(focusOn(QStringLiteral("Sanering"), {}, "no date was asked for"));
    shot(QStringLiteral("clean-up-date"));
    desktop.type(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    desktop.key(QStringLiteral("Return"));
    const XDesktop::Window sure = box(main->id);
    shot(QStringLiteral("clean-up-sure"));
    desktop.key(QStringLiteral("alt+j"));
    box(main->id, {sure.id});
    shot(QStringLiteral("clean-up-done"));
    desktop.key(QStringLiteral("Return"));
    EXPECT_EQ(till.process().waitForEnd(), 0) << till.process().output().toStdString();
    EXPECT_EQ(till.count(QStringLiteral("SELECT COUNT(*) FROM Sales")), 0);
    EXPECT_EQ(till.count(QStringLiteral("SELECT COUNT(*) FROM SalesLines")), 0);
}

// The sale screen, frame and status bar included, lies inside the screen.
TEST_P(TillKeyboard, TheSaleScreenFitsTheScreenWithItsFrame)
{
    const auto main = till.start();
    ASSERT_TRUE(main);
    // The window manager frames the window a moment after it is shown.
    ASSERT_TRUE(XDesktop::waitUntil([&] {
        const auto shown = desktop.windows(SaleScreen);
        return !shown.empty() && QRect(0, 0, 1024, 768).contains(shown.front().frame);
    }, 5000)) << "frame " << desktop.windows(SaleScreen).front().frame.x() << ","
              << desktop.windows(SaleScreen).front().frame.y() << " "
              << desktop.windows(SaleScreen).front().frame.width() << "x"
              << desktop.windows(SaleScreen).front().frame.height();
    shot(QStringLiteral("sale-screen"));
}

INSTANTIATE_TEST_SUITE_P(, TillKeyboard, ::testing::Values(Manager::Absent, Manager::Openbox), testName);

} // namespace
} // namespace br::test
