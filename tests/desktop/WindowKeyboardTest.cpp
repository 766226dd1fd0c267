#include "DesktopPrograms.h"
#include "TestHelpers.h"
#include "QtPrinters.h"
#include "XDesktop.h"

#include "db/Database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace br::test {
namespace {

using Manager = XDesktop::WindowManager;

const QString Settings = QStringLiteral("Instillinger...");
const QString DayEnd = QString::fromUtf8("BrastelPOS - Dagsoppgjør");
const QString Password = QStringLiteral("Sjef-1");

// The till's windows worked from the keyboard alone, on a desktop of the
// test's own, with and without a window manager. The pointer rests over the
// sale screen, away from where the windows open.
class WindowKeyboard : public TillDesktopTest
{
protected:
    WindowKeyboard() : TillDesktopTest(QString(), QPoint(300, 700)) {}

    void SetUp() override
    {
        TillDesktopTest::SetUp();
        till.setPassword(QStringLiteral("administrator"), Password);
    }

    // Waits for the window of that title, typing the administrator's
    // password at a login that comes first.
    std::optional<XDesktop::Window> openBehindLogin(const QString &title)
    {
        std::optional<XDesktop::Window> shown;
        XDesktop::waitUntil([&] {
            shown = desktop.focused();
            return shown && (XDesktop::titleMatches(shown->title, title) || shown->title == Login);
        });
        if (shown && shown->title == Login) {
            QThread::msleep(300);
            desktop.type(Password);
            desktop.key(QStringLiteral("Return"));
            return focusOn(title, {}, "the window did not open after the login");
        }
        if (!shown || !XDesktop::titleMatches(shown->title, title)) {
            ADD_FAILURE() << "neither the window nor a login: " << desktop.state().toStdString();
            return std::nullopt;
        }
        QThread::msleep(300);
        return shown;
    }

    qint64 productLines() const
    {
        return till.count(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE TransType = 1"));
    }

    // Types a product on the sale screen, waits for its line, and cancels
    // the sale (F4, Enter at "Skal salget avbrytes?"), so that the next
    // back-office window opens.
    void sellOneAndCancel(unsigned long main)
    {
        const qint64 before = productLines();
        desktop.type(QStringLiteral("1001"));
        desktop.key(QStringLiteral("Return"));
        EXPECT_TRUE(XDesktop::waitUntil([&] { return productLines() == before + 1; }, 10000))
            << "the sale screen did not take the product";
        desktop.key(QStringLiteral("F4"));
        ASSERT_TRUE(focusOn(SaleScreen, {main}, "the sale was not offered for cancelling"));
        desktop.key(QStringLiteral("Return"));
        ASSERT_TRUE(XDesktop::waitUntil([&] { return desktop.windows(SaleScreen).size() == 1; }, 5000));
        ASSERT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back"));
    }

    // The settings row, column by column.
    std::map<QString, QString> options() const
    {
        Database db;
        db.open(till.database(), Database::OpenMode::ReadOnly);
        auto rs = db.OpenRecordset(QStringLiteral("SELECT * FROM Options"), dbOpenSnapshot);
        std::map<QString, QString> row;
        for (int i = 0; i < rs->fieldCount(); ++i)
            row[rs->fieldName(i)] = rs->value(i).isNull() ? QStringLiteral("<Null>") : rs->value(i).toText();
        return row;
    }

    // The lines of the focus log written for one window.
    QStringList focusOf(const QString &window)
    {
        QStringList lines;
        for (const QString &line : till.process().focusLog())
            if (line.startsWith(window + QLatin1Char(' ')))
                lines << line.mid(window.size() + 1);
        return lines;
    }

};

// Where a point of the settings dialog lies on the screen: from its top
// left corner, or (negative) from its bottom right one.
QPoint at(const XDesktop::Window &dialog, int x, int y)
{
    return {x >= 0 ? dialog.inner.left() + x : dialog.inner.right() + 1 + x,
            y >= 0 ? dialog.inner.top() + y : dialog.inner.bottom() + 1 + y};
}

struct Spot
{
    int x;
    int y;
};
const Spot DiverseTab{44, 22};
const Spot RegnskapTab{270, 22};
const Spot OkButton{-135, -21};

// Keys typed in the settings dialog reach only what the page shown holds
// (and the buttons under the pages): a sequence that once changed a setting
// on a page the operator did not see now leaves every column it has no
// business with as it was, and OK saves what the operator saw change.
TEST_P(WindowKeyboard, TheSettingsKeysNeverReachAHiddenPage)
{
    const auto main = till.start();
    ASSERT_TRUE(main);

    struct Case
    {
        const char *name;
        std::function<void(const XDesktop::Window &dialog)> keys;
        std::map<QString, QString> changed; // column → its new value
    };
    const auto click = [this](const XDesktop::Window &dialog, Spot spot) {
        const QPoint p = at(dialog, spot.x, spot.y);
        desktop.click(p.x(), p.y());
        QThread::msleep(300);
        desktop.movePointer(300, 700);
    };
    const Case cases[] = {
        // From the first box of "Diverse", back past OK, a text typed where
        // the keys stand, then Space on the button after it.
        {"back-past-ok",
         [&](const XDesktop::Window &) {
             desktop.key(QStringLiteral("shift+Tab shift+Tab shift+Tab"));
             desktop.type(QStringLiteral("xyz"));
             desktop.key(QStringLiteral("Tab space"));
         },
         {}},
        // Forty-five Tabs round "Diverse" and Space, then OK.
        {"forty-five-tabs",
         [&](const XDesktop::Window &dialog) {
             QStringList tabs;
             for (int i = 0; i < 45; ++i)
                 tabs << QStringLiteral("Tab");
             desktop.key(tabs.join(QLatin1Char(' ')));
             desktop.key(QStringLiteral("space"));
             // A button there may ask (a password): that question is refused.
             if (desktop.waitForFocus(QStringLiteral("*"), {dialog.id, main->id}, 2000))
                 desktop.key(QStringLiteral("Escape"));
             ASSERT_TRUE(desktop.waitForFocus(Settings, {}, 5000));
             click(dialog, OkButton);
         },
         {}},
        // "Regnskap" clicked, ten Tabs and a 5: the tax code shown there.
        {"regnskap-ten-tabs",
         [&](const XDesktop::Window &dialog) {
             click(dialog, RegnskapTab);
             QStringList tabs;
             for (int i = 0; i < 10; ++i)
                 tabs << QStringLiteral("Tab");
             desktop.key(tabs.join(QLatin1Char(' ')));
             desktop.key(QStringLiteral("End"));
             desktop.type(QStringLiteral("5"));
             click(dialog, OkButton);
         },
         {{QStringLiteral("DefaultVATCode"), QStringLiteral("35")}}},
        // A refused receipt number typed on "Regnskap", OK pressed from
        // "Diverse": after the message the page with the box comes forward
        // with the keys, and the number typed there is saved.
        {"refused-number",
         [&](const XDesktop::Window &dialog) {
             click(dialog, RegnskapTab);
             const QImage regnskap = desktop.grab().copy(QRect(dialog.inner.topLeft(), QSize(dialog.inner.width(), 36)));
             QStringList tabs;
             for (int i = 0; i < 13; ++i)
                 tabs << QStringLiteral("Tab");
             desktop.key(tabs.join(QLatin1Char(' ')));
             desktop.key(QStringLiteral("End BackSpace BackSpace BackSpace"));
             desktop.type(QStringLiteral("-5"));
             click(dialog, DiverseTab);
             click(dialog, OkButton);
             const auto told = desktop.waitForFocus(QStringLiteral("*"), {dialog.id, main->id}, 5000);
             ASSERT_TRUE(told) << "the number was not refused";
             shot(QStringLiteral("settings-refused"));
             desktop.key(QStringLiteral("Return"));
             ASSERT_TRUE(desktop.waitForFocus(Settings, {}, 5000));
             QThread::msleep(300);
             shot(QStringLiteral("settings-after-refusal"));
             const QImage shown = desktop.grab().copy(QRect(dialog.inner.topLeft(), QSize(dialog.inner.width(), 36)));
             EXPECT_EQ(shown, regnskap) << "the page with the refused box did not come forward";
             desktop.key(QStringLiteral("BackSpace BackSpace"));
             desktop.type(QStringLiteral("7"));
             click(dialog, OkButton);
         },
         {{QStringLiteral("NextReceiptNo"), QStringLiteral("7")}}},
    };

    // OK saves a column the sample leaves Null as a blank: save the row
    // once as it stands, so that each case starts from what OK saves.
    desktop.key(QStringLiteral("alt+s"));
    desktop.key(QStringLiteral("i"));
    const auto first = openBehindLogin(Settings);
    ASSERT_TRUE(first);
    click(*first, OkButton);
    ASSERT_TRUE(desktop.waitUntilGone(Settings, 5000));
    ASSERT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back"));

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::map<QString, QString> before = options();
        desktop.key(QStringLiteral("alt+s"));
        desktop.key(QStringLiteral("i"));
        const auto dialog = openBehindLogin(Settings);
        ASSERT_TRUE(dialog);
        shot(QStringLiteral("settings-") + QString::fromLatin1(c.name));
        c.keys(*dialog);
        if (!desktop.waitUntilGone(Settings, 5000)) {
            ADD_FAILURE() << "the dialog is still open: " << desktop.state().toStdString();
            shot(QStringLiteral("settings-left-open-") + QString::fromLatin1(c.name));
            for (int i = 0; i < 3 && !desktop.windows(Settings).empty(); ++i) {
                desktop.key(QStringLiteral("Escape"));
                desktop.waitUntilGone(Settings, 2000);
            }
        }
        ASSERT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back"));

        const std::map<QString, QString> after = options();
        for (const auto &[column, value] : before) {
            const auto change = c.changed.find(column);
            const QString expected = change == c.changed.end() ? value : change->second;
            EXPECT_EQ(after.at(column), expected) << column.toStdString();
        }
    }
}

// The day-end dialog opens with the keys in the count of 0,50 kroner, so
// the drawer is counted from the keyboard at once. The reset dialog opened
// from it hands the keys back to it when it closes, not to the sale screen
// behind it; Escape then leaves the day-end, and the keys are the sale
// screen's again.
TEST_P(WindowKeyboard, TheDayEndIsCountedFromTheKeyboardAndTheResetGivesItTheKeysBack)
{
    const auto main = till.start();
    ASSERT_TRUE(main);
    desktop.key(QStringLiteral("alt+r"));
    desktop.key(QStringLiteral("d"));
    const auto login = focusOn(Login, {}, "no login");
    ASSERT_TRUE(login);
    desktop.type(Password);
    desktop.key(QStringLiteral("Return"));
    // A new shop has no sales to settle, and is told so first.
    const auto told = focusOn(QStringLiteral("*"), {main->id, login->id}, "no word of the dates");
    ASSERT_TRUE(told);
    if (told->title != DayEnd)
        desktop.key(QStringLiteral("Return"));
    const auto dayEnd = focusOn(DayEnd, {}, "the day-end dialog did not open");
    ASSERT_TRUE(dayEnd);
    shot(QStringLiteral("day-end-opened"));
    desktop.type(QStringLiteral("12"));
    desktop.key(QStringLiteral("Tab"));
    desktop.type(QStringLiteral("3"));
    shot(QStringLiteral("day-end-counted"));
    ASSERT_TRUE(XDesktop::waitUntil([&] { return focusOf(QStringLiteral("frmDayEnd")).size() >= 2; }, 5000));
    EXPECT_EQ(focusOf(QStringLiteral("frmDayEnd")).mid(0, 2), (QStringList{"FaceValue_0", "FaceValue_1"}));

    desktop.key(QStringLiteral("alt+r"));
    const auto reset = openBehindLogin(T("Tilbakestilling av dagsoppgjør"));
    ASSERT_TRUE(reset);
    shot(QStringLiteral("day-end-reset"));
    desktop.key(QStringLiteral("Escape"));
    ASSERT_TRUE(desktop.waitUntilGone(T("Tilbakestilling av dagsoppgjør"), 5000));
    ASSERT_TRUE(focusOn(DayEnd, {}, "the day-end dialog did not get the keys back"));
    // The keys are back on "Reset dagsoppgjør...", which now shows the
    // default frame: Enter opens the reset again (its login first).
    desktop.type(QStringLiteral("1001"));
    desktop.key(QStringLiteral("Return"));
    QThread::msleep(1000);
    EXPECT_EQ(productLines(), 0) << "a key reached the sale screen behind the day-end dialog";
    shot(QStringLiteral("day-end-after-reset"));
    EXPECT_EQ(focusOf(QStringLiteral("frmDayEnd")).last(), "btReset");
    if (const auto again = desktop.waitForFocus(QStringLiteral("*"), {main->id, dayEnd->id}, 3000)) {
        desktop.key(QStringLiteral("Escape"));
        ASSERT_TRUE(focusOn(DayEnd, {}, "the day-end dialog did not get the keys back"));
    }

    // Escape leaves the dialog, whatever control has the keys.
    desktop.key(QStringLiteral("Escape"));
    EXPECT_TRUE(desktop.waitUntilGone(DayEnd, 5000));
    ASSERT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back"));
    sellOneAndCancel(main->id);
}

// Every back-office window the operator opens starts with the keys in its
// first control (the focus log tells where they went) and is left from the
// keyboard, with or without a window manager: Escape where the window edits
// nothing unsaved, Alt+F4 anywhere; the keys are then the sale screen's again.
TEST_P(WindowKeyboard, EveryBackOfficeWindowStartsInItsFirstControlAndIsLeftFromTheKeyboard)
{
    const auto main = till.start();
    ASSERT_TRUE(main);
    struct Case
    {
        const char *opening; // the keys that open it, one xdotool key each
        const char *title;
        const char *window;  // the window whose first control has the keys
        const char *control;
        const char *closing;
    };
    const Case cases[] = {
        {"alt+s d", "Database editor for BrastelPOS", "frmDataSales", "fg", "Escape"},
        {"alt+s d", "Database editor for BrastelPOS", "frmDataSales", "fg", "alt+F4"},
        {"alt+r t", "BrastelPOS - Chart", "frmTimeChart", "DTPicker1", "Escape"},
        {"alt+r k", "BrastelPOS - Chart", "frmTimeChart2", "DTPicker1", "alt+F4"},
        {"ctrl+e", "Transaksjoner", "frmEditTrans", "btClose", "Escape"},
        {"ctrl+e", "Transaksjoner", "frmEditTrans", "btClose", "alt+F4"},
        {"alt+s i", "Instillinger...", "frmOptions", "CheckAutoNewLine", "Escape"},
        {"alt+f a", "Avgiftskoder", "frmEditTax", "fg", "Escape"},
        {"alt+f k Return", "Opprett produkt", "frmNewProduct", "tbID", "Escape"},
        {"alt+f k k Return", "Opprett kunde...", "frmNewCustomer", "tbName", "alt+F4"},
        {"F1", "Hurtigtaster", "frmKeyHelp", "cmdOK", "Escape"},
        {"alt+f Left o", "Om BrastelPOS", "frmAbout", "cmdOK", "alt+F4"},
    };
    for (const Case &c : cases) {
        const QString title = QString::fromLatin1(c.title);
        SCOPED_TRACE(std::string(c.title) + " " + c.closing);
        const qsizetype logged = till.process().focusLog().size();
        for (const QString &key : QString::fromLatin1(c.opening).split(QLatin1Char(' ')))
            desktop.key(key);
        const auto window = openBehindLogin(title);
        ASSERT_TRUE(window);
        shot(QStringLiteral("back-office-") + QString::fromLatin1(c.window));
        const QString start = QString::fromLatin1(c.window) + QLatin1Char(' ');
        const QStringList moves = till.process().focusLog().mid(logged).filter(start);
        ASSERT_FALSE(moves.isEmpty()) << "no control of " << c.window << " took the keys";
        EXPECT_EQ(moves.front(), start + QString::fromLatin1(c.control));
        desktop.key(QString::fromLatin1(c.closing));
        EXPECT_TRUE(desktop.waitUntilGone(title, 5000)) << "the window stayed";
        ASSERT_TRUE(focusOn(SaleScreen, {}, "the sale screen did not get the keys back"));
        sellOneAndCancel(main->id);
    }
}

// Closing a program's window ends the program: the window manager's close
// (Alt+F4 under openbox) or, without one, the window's own Alt+F4. The till
// ends with its database closed; the export server in its manual mode.
TEST_P(WindowKeyboard, EachProgramEndsWhenItsWindowCloses)
{
    const auto main = till.start();
    ASSERT_TRUE(main);
    desktop.key(QStringLiteral("alt+F4"));
    EXPECT_EQ(till.process().waitForEnd(10000), 0) << till.process().output().toStdString();

    QTemporaryDir folder;
    const QDir root(folder.path());
    const QString program = root.filePath(QStringLiteral("BRPServer"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(BR_EXPORT_SERVER_PROGRAM), program));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile out(root.filePath(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    };
    write(QStringLiteral("BRPServer.ini"), "[General]\r\nMode=Manual\r\n");
    for (const char *query : {"Product.sql", "PriceMatrix.sql", "Customers.sql", "SelBuy.sql"})
        write(QString::fromLatin1(query), "SELECT 1\r\n");

    ProgramOnDesktop server(desktop, folder.path());
    server.start(program);
    const auto window = desktop.waitForFocus(QStringLiteral("Export til BrastelPOS"));
    ASSERT_TRUE(window) << desktop.state().toStdString() << "\n" << server.output().toStdString();
    shot(QStringLiteral("export-server"));
    desktop.key(QStringLiteral("alt+F4"));
    EXPECT_EQ(server.waitForEnd(10000), 0) << server.output().toStdString();
}

INSTANTIATE_TEST_SUITE_P(, WindowKeyboard, ::testing::Values(Manager::Absent, Manager::Openbox), testName);

} // namespace
} // namespace br::test
