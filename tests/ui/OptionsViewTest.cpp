/*
 * Tests the options dialog on its real window: what the stored row shows, what OK writes back, and
 * where the keyboard focus goes. The fixture stores the option values before a dialog is opened,
 * and each test creates its own dialog and finds its view through the prompt. Several checks
 * compare three things: the Qt widget, the model's control, and the database or main window that
 * OK updates. Typing needs the right page in front, because a widget on a hidden page cannot hold
 * the focus.
 */
#include "backoffice/FrmOptions.h"
#include "core/GlobalState.h"
#include "sale/FrmMain.h"
#include "ui/FormView.h"
#include "ui/QtOperatorPrompt.h"
#include "TillDatabase.h"
#include "tillui/TillViews.h"
#include "KeyReach.h"
#include "ViewTestHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace br {
namespace {

using namespace viewtest;

class OptionsViewTest : public ::testing::Test
{
protected:
    // The prompt is already installed here, since the initializer of previous runs before this
    // body.
    OptionsViewTest()
    {
        registerTillViews(qtPrompt);
        resetFrmMain();
        till.setOption("Card1Name", "Visa");
        till.setOption("Card6Name", "Gavekort");
        // Chosen to be recognised on the dialog: 3 appears as the rounding text with 90 øre, 2 as
        // a partly checked box, and -1 as narrow print being on.
        till.setOption("RoundOffPrice", 3);
        till.setOption("MandatorySelBuy", 2);
        till.setOption("NarrowPrint", -1);
        till.setOption("TopText1", "BUTIKKEN AS");
        till.setOption("FgColor", 0x800000);
        till.setOption("BgColor", 0xE0FFFF);
        till.setOption("ProductImportQuery", "SELECT ProdNo, Descr FROM Prod");
        till.setOption("ConnectStringOLEDB", "Driver={PostgreSQL Unicode};Server=127.0.0.1");
    }
    ~OptionsViewTest() override
    {
        // The old prompt goes back before the member qtPrompt is destroyed, which happens after
        // this body.
        setPrompt(previous);
        resetFrmMain();
    }

    test::TillDatabase till;
    QtOperatorPrompt qtPrompt;
    // Has to stay below qtPrompt: members are initialised in the order they are declared, and this
    // one installs that prompt.
    OperatorPrompt *previous = setPrompt(&qtPrompt);
};

TEST_F(OptionsViewTest, FourTabsShowTheRowAndOKSavesWhatIsTyped)
{
    FrmOptions dialog;
    dialog.Show(false);
    auto *view = qobject_cast<FormView *>(qtPrompt.viewOf(dialog));
    ASSERT_TRUE(view);
    view->show();
    QApplication::processEvents();
    EXPECT_EQ(view->windowTitle(), "Instillinger...");

    auto *tabs = view->findChild<QTabWidget *>("tabs");
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->currentIndex(), 0);
    const char *names[] = {"Diverse", "Tekster", "Database", "Regnskap"};
    // The access letters must differ, so Database uses its second letter, as D belongs to Diverse.
    const char *captions[] = {"&Diverse", "&Tekster", "D&atabase", "&Regnskap"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tabs->tabText(i), captions[i]);
        // Turning to each page before the shot makes its controls visible; the loop ends on the
        // last page, so later steps choose their own.
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        saveShot(*view, QStringLiteral("frmOptions-%1.png").arg(QString::fromLatin1(names[i])));
    }

    // The stored 2 is the third state of the box, which Qt calls PartiallyChecked and numbers 1,
    // so the state is compared by name.
    EXPECT_EQ(qobject_cast<QCheckBox *>(view->widgetFor(dialog.CheckMandatorySelBuy))->checkState(),
              Qt::PartiallyChecked);
    EXPECT_EQ(qobject_cast<QComboBox *>(view->widgetFor(dialog.ComboRoundOffPrice))->currentText(),
              QString::fromUtf8("Nærmeste sykologiske 90 øre"));
    // Narrow print is on in the stored row, which closes the total text and opens the top text;
    // the click further down reverses both.
    EXPECT_FALSE(view->widgetFor(dialog.tbTotalText)->isEnabled());
    EXPECT_TRUE(view->widgetFor(dialog.tbTopText1)->isEnabled());
    EXPECT_FALSE(view->widgetFor(dialog.tbConnectString)->isVisible());

    // A receipt line takes no more than a receipt prints, typed or pasted.
    tabs->setCurrentIndex(1);
    QApplication::processEvents();
    auto *top2 = qobject_cast<QLineEdit *>(view->widgetFor(dialog.tbTopText2));
    ASSERT_TRUE(top2);
    top2->setFocus();
    // The typed text replaces what the box held, so the 40 characters kept all come from the 45
    // typed.
    top2->selectAll();
    QTest::keyClicks(top2, QString(45, QLatin1Char('x')));
    EXPECT_EQ(top2->text(), QString(40, QLatin1Char('x')));
    EXPECT_EQ(dialog.tbTopText2.text(), QString(40, QLatin1Char('x')));
    // Backspace at position 5 leaves 39 characters and the cursor at 4, which is room for one
    // more. Of the pasted "12345" just the "1" goes in, giving 4 + 1 + 35 = 40.
    top2->setCursorPosition(5);
    QTest::keyClick(top2, Qt::Key_Backspace);
    QApplication::clipboard()->setText("12345");
    QTest::keySequence(top2, QKeySequence::Paste);
    EXPECT_EQ(top2->text(), "xxxx1" + QString(35, QLatin1Char('x')));
    EXPECT_EQ(dialog.tbTopText2.text(), top2->text());

    // The narrow-print box clicked on the real window swaps the boxes.
    tabs->setCurrentIndex(0);
    auto *narrow = qobject_cast<QCheckBox *>(view->widgetFor(dialog.CheckNarrowPrint));
    // Aimed near the left edge, where the tick box itself is, since the middle of a wide widget
    // may lie beyond its caption.
    QTest::mouseClick(narrow, Qt::LeftButton, Qt::NoModifier, QPoint(6, narrow->height() / 2));
    EXPECT_EQ(dialog.CheckNarrowPrint.value(), 0);
    EXPECT_TRUE(view->widgetFor(dialog.tbTotalText)->isEnabled());
    EXPECT_FALSE(view->widgetFor(dialog.tbTopText1)->isEnabled());

    // The page is turned first, as setFocus() on a hidden box would not bring the typed keys to
    // it.
    tabs->setCurrentIndex(3);
    QApplication::processEvents();
    auto *card2 = qobject_cast<QLineEdit *>(view->widgetFor(dialog.tbCard2Name));
    ASSERT_TRUE(card2);
    card2->setFocus();
    // An unset name is an empty box: what is typed is all it holds.
    EXPECT_EQ(card2->text(), "");
    QTest::keyClicks(card2, "Vipps");
    EXPECT_EQ(dialog.tbCard2Name.text(), "Vipps");
    qobject_cast<QPushButton *>(view->widgetFor(dialog.cmdOK))->click();
    EXPECT_TRUE(dialog.isUnloaded());
    // OK has three effects to check: the new name and the narrow-print change are in the row, and
    // the main window's menu item for the second card carries the name.
    EXPECT_EQ(till.scalar("SELECT Card2Name FROM Options"), Value("Vipps"));
    EXPECT_EQ(till.scalar("SELECT NarrowPrint FROM Options").toInteger(), 0);
    EXPECT_EQ(frmMain().mnuProcCtrlF2.caption(), "Vipps");
}

// The dialog's pages are the layout's: each control lies on the page of the
// layout that the dialog puts it on, so the keys never reach a control the
// operator does not see.
TEST_F(OptionsViewTest, EveryControlLiesOnThePageTheDialogPutsItOn)
{
    FrmOptions dialog;
    dialog.Show(false);
    auto *view = qobject_cast<FormView *>(qtPrompt.viewOf(dialog));
    ASSERT_TRUE(view);
    auto *tabs = view->findChild<QTabWidget *>("tabs");
    ASSERT_TRUE(tabs);
    // Counts the controls found on a page, so that the test cannot pass by skipping them all.
    int placed = 0;
    for (Control *c : dialog.controls()) {
        QWidget *widget = view->widgetFor(*c);
        ASSERT_TRUE(widget) << c->objectName().toStdString();
        if (!c->strip()) {
            // A control without a strip must lie outside the tabs. The tab widget itself is
            // exempt, because isAncestorOf() is also true for the widget it is called on.
            EXPECT_FALSE(tabs->isAncestorOf(widget) && widget != tabs) << c->objectName().toStdString();
            continue;
        }
        // The control's own strip is looked up instead of using tabs, because a control can sit on
        // an inner strip such as queryTabs.
        auto *pages = qobject_cast<QTabWidget *>(view->widgetFor(*c->strip()));
        ASSERT_TRUE(pages) << c->objectName().toStdString();
        EXPECT_TRUE(pages->widget(c->page())->isAncestorOf(widget))
            << c->objectName().toStdString() << " is not on page " << c->page();
        ++placed;
    }
    EXPECT_GT(placed, 100);
}

// Tab typed on the real window visits only what the page shown holds and
// the two buttons, in the order they stand on the screen; Ctrl+Tab turns
// the page and takes the keys there.
TEST_F(OptionsViewTest, TabVisitsTheShownPageOnlyAndCtrlTabTurnsIt)
{
    FrmOptions dialog;
    dialog.Show(false);
    auto *view = qobject_cast<FormView *>(qtPrompt.viewOf(dialog));
    ASSERT_TRUE(view);
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    auto *tabs = view->findChild<QTabWidget *>("tabs");
    EXPECT_EQ(dialog.activeControl(), &dialog.CheckAutoNewLine);
    EXPECT_EQ(QApplication::focusWidget(), view->widgetFor(dialog.CheckAutoNewLine));

    QStringList visited;
    // Tab is pressed until Cancel has the focus; the limit of 40 ends the loop if it is never
    // reached.
    for (int i = 0; i < 40 && !visited.contains("cmdCancel"); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        EXPECT_TRUE(focus->isVisible()) << focus->objectName().toStdString();
        // Qt's focus and the model's active control have to move together at every step.
        EXPECT_EQ(focus, view->widgetFor(*dialog.activeControl()));
        visited << dialog.activeControlName();
    }
    EXPECT_EQ(tabs->currentIndex(), 0);
    // CheckAutoNewLine is missing from the list because it had the focus at the start and the
    // first Tab left it.
    EXPECT_EQ(visited.mid(0, 8), (QStringList{"CheckMandatorySelBuy", "CheckSelBuyPwd", "CheckNarrowPrint",
                                              "CheckViewCostPrice", "CheckDynamicFindProduct",
                                              "CheckProductNotFound", "ComboRoundOff", "ComboRoundOffPrice"}));
    EXPECT_EQ(visited.mid(visited.size() - 4), (QStringList{"btFgColor", "btBgColor", "cmdOK", "cmdCancel"}));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(dialog.activeControl(), &dialog.tbTopText1) << dialog.activeControlName().toStdString();
    EXPECT_EQ(QApplication::focusWidget(), view->widgetFor(dialog.tbTopText1));
    // Ctrl+PageUp turns back from page 1 to page 0, and the focus has to return to that page's
    // first control.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(QApplication::focusWidget(), view->widgetFor(dialog.CheckAutoNewLine));
    dialog.unload();
}

// The page titles' access letters typed on the real window, from each page
// and each inner tab: the keys land in the page's first control even when
// that page is the one shown, and what is typed next goes there.
TEST_F(OptionsViewTest, EveryAccessLetterTakesTheKeysToItsPageFromEveryPage)
{
    FrmOptions dialog;
    dialog.Show(false);
    auto *view = qobject_cast<FormView *>(qtPrompt.viewOf(dialog));
    ASSERT_TRUE(view);
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));

    // Events are processed before the key, so it goes to the widget that really has the focus by
    // then, and again after it, so a page turn is finished before the result is read.
    const auto typeAlt = [](QChar letter) {
        QApplication::processEvents();
        QTest::keyClick(QApplication::focusWidget(), char(letter.toLower().toLatin1()), Qt::AltModifier);
        QApplication::processEvents();
    };
    // Returns an empty string when the expected control has the focus and is visible, and
    // otherwise says where the keys went.
    const auto where = [view](const Control &expected) {
        QWidget *focus = QApplication::focusWidget();
        if (focus != view->widgetFor(expected))
            return QStringLiteral("in the widget %1").arg(focus ? focus->objectName() : QStringLiteral("none"));
        return focus->isVisible() ? QString() : QStringLiteral("in a widget not shown");
    };
    // The misses are joined into one text and compared with an empty one, so a failure prints them
    // all at once.
    EXPECT_EQ(test::accessLetterMisses(dialog, typeAlt, where).join(u'\n').toStdString(), "");

    // Typed as the keyboard table reads: the query takes it, the connection
    // string keeps its password.
    const QString connect = dialog.tbConnectStringOLEDB.text();
    // The inner strip is set to its first tab and the focus put in the connection string, so Alt+P
    // has to move the keys out of that box and into the query.
    dialog.queryTabs.setTab(0);
    ASSERT_TRUE(dialog.tbConnectStringOLEDB.SetFocus());
    typeAlt(u'p');
    // Ctrl+End puts the cursor after the stored query and drops any selection, so the typed text
    // is added and does not replace it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), " SELECT 1");
    EXPECT_EQ(dialog.tbConnectStringOLEDB.text(), connect);
    EXPECT_EQ(dialog.tbProductImportQuery.text(), "SELECT ProdNo, Descr FROM Prod SELECT 1");
    dialog.unload();
}

} // namespace
} // namespace br
