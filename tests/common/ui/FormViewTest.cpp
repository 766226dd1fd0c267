#include "ui/FormView.h"
#include "TestForm.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace br {
namespace {

using test::TestForm;

// The test window in the generic view, laid out by a table, shown and active.
class FormViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = std::make_unique<FormView>(f);
        view->placeControls(6000, 4000,
                            {{"lblCode", 120, 120, 900, 300},
                             {"tbCode", 1100, 120, 2000, 300},
                             {"tbName", 1100, 500, 2000, 300},
                             {"cmdSave", 3300, 120, 1200, 360},
                             {"Grid", 120, 1000, 5000, 2500}});
        f.setKeyPreview(true);
        f.tbCode.SetFocus();
        f.setVisible(true);
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        f.log.clear();
    }

    template <class W>
    W *widget(const Control &c)
    {
        return qobject_cast<W *>(view->widgetFor(c));
    }

    TestForm f;
    std::unique_ptr<FormView> view;
};

TEST_F(FormViewTest, EachControlHasAWidgetOfItsKindAtItsPlace)
{
    EXPECT_EQ(widget<QLabel>(f.lblCode)->text(), "&Kode:");
    EXPECT_EQ(widget<QPushButton>(f.cmdSave)->text(), "&Lagre");
    EXPECT_EQ(widget<QLineEdit>(f.tbCode)->geometry(), QRect(73, 8, 133, 20));
    EXPECT_EQ(widget<QTableView>(f.Grid)->model(), f.Grid.model());
    EXPECT_EQ(view->windowTitle(), "Test");
    EXPECT_EQ(view->menuBar()->actions().size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), view->widgetFor(f.tbCode));

    f.tbName.setVisible(false);
    EXPECT_FALSE(widget<QLineEdit>(f.tbName)->isVisible());
    f.cmdSave.setCaption(QStringLiteral("Lagre &alt"));
    EXPECT_EQ(widget<QPushButton>(f.cmdSave)->text(), "Lagre &alt");
}

TEST_F(FormViewTest, RealKeysTakeTheModelsRoad)
{
    auto *code = widget<QLineEdit>(f.tbCode);
    QTest::keyClicks(code, "ab");
    EXPECT_EQ(f.tbCode.text(), "AB") << "the character handler ran";
    EXPECT_EQ(code->text(), "AB");
    EXPECT_EQ(code->cursorPosition(), 2);

    f.log.clear();
    QTest::keyClick(code, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(f.log, QStringList{"mnuFileSave_Click"});

    // Keys that type nothing are the widget's own.
    QTest::keyClick(code, Qt::Key_Home);
    QTest::keyClick(code, Qt::Key_Delete);
    EXPECT_EQ(f.tbCode.text(), "B");

    // What the widget edits itself reaches the model.
    QApplication::clipboard()->setText(QStringLiteral("x1"));
    QTest::keyClick(code, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.tbCode.text(), "x1B");
}

// A field that offered its number selected offers it again when the keys
// come back from the menu bar or from another window, so the next scan
// replaces it instead of being added to it.
TEST_F(FormViewTest, TheKeysComingBackToAFieldFindItAsTheyLeftIt)
{
    auto *code = widget<QLineEdit>(f.tbCode);
    for (const Qt::FocusReason away : {Qt::MenuBarFocusReason, Qt::PopupFocusReason, Qt::ActiveWindowFocusReason}) {
        SCOPED_TRACE(int(away));
        f.tbCode.setText(QStringLiteral("1001"));
        f.tbCode.setSelection(0, 4);
        ASSERT_EQ(code->selectedText(), QStringLiteral("1001"));
        // The menu bar takes the keys (Alt+F), Escape gives them back.
        view->menuBar()->setFocus(away);
        code->setFocus(away);
        ASSERT_EQ(QApplication::focusWidget(), code);
        EXPECT_EQ(code->selectedText(), QStringLiteral("1001"));
        QTest::keyClicks(code, "1002");
        EXPECT_EQ(f.tbCode.text(), QStringLiteral("1002"));
    }
}

TEST_F(FormViewTest, ALeaveCheckThatRefusesKeepsTheFocusInTheWidgetToo)
{
    f.refuseLeavingCode = true;
    QTest::keyClick(view->widgetFor(f.tbCode), Qt::Key_Tab);
    EXPECT_EQ(f.activeControl(), &f.tbCode);
    EXPECT_EQ(QApplication::focusWidget(), view->widgetFor(f.tbCode));

    QTest::mouseClick(view->widgetFor(f.cmdSave), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.log.contains("cmdSave_Click"));

    f.refuseLeavingCode = false;
    QTest::mouseClick(view->widgetFor(f.cmdSave), Qt::LeftButton);
    EXPECT_TRUE(f.log.contains("cmdSave_Click"));
    EXPECT_EQ(f.activeControl(), &f.cmdSave);
}

TEST_F(FormViewTest, TheGridViewFollowsItsModelRowByRow)
{
    auto *table = widget<QTableView>(f.Grid);
    QSignalSpy resets(f.Grid.model(), &QAbstractItemModel::modelReset);
    for (int i = 0; i < 50; ++i)
        f.Grid.addItem(QStringLiteral("%1\tVare").arg(i));
    EXPECT_EQ(table->model()->rowCount(), 50);
    EXPECT_EQ(resets.count(), 0) << "no row is drawn again for another's change";

    f.Grid.setRow(7);
    EXPECT_EQ(table->currentIndex().row(), 7);
    table->setCurrentIndex(table->model()->index(3, 1));
    EXPECT_EQ(f.Grid.row(), 3);
    EXPECT_EQ(f.Grid.col(), 1);
}

// A grid shows that it has the keys even with no row to mark: a frame over
// its edge, there while it has them.
TEST_F(FormViewTest, AGridWithTheKeysIsFramedEvenWhenEmpty)
{
    auto *table = widget<QTableView>(f.Grid);
    auto *mark = table->findChild<QWidget *>(QStringLiteral("focusMark"));
    ASSERT_NE(mark, nullptr);
    EXPECT_FALSE(mark->isVisible());
    f.Grid.SetFocus();
    EXPECT_TRUE(table->hasFocus());
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->geometry(), table->rect());
    f.tbCode.SetFocus();
    EXPECT_FALSE(mark->isVisible());
}

TEST_F(FormViewTest, ClosingByTheFrameAsksTheWindow)
{
    view->close();
    EXPECT_TRUE(f.isUnloaded());
}

// A window whose key handler has a rule for F6 that opens another window's
// view for a while and leaves the key as it is (as the till's tender keys do).
class OpeningForm : public Form
{
public:
    OpeningForm() : Form(QStringLiteral("frmOpening")) { tbCode.setTabIndex(0); }
    BR_CONTROL(TextBox, tbCode);

    void Form_KeyDown(qint16 &KeyCode, qint16 &Shift) override
    {
        if (KeyCode != keyF(6) || Shift != 0)
            return;
        ++runs;
        Form other(QStringLiteral("frmOther"));
        FormView otherView(other);
        otherView.show();
    }
    bool hasKeyRule(int keyCode, int shift) const override { return keyCode == keyF(6) && shift == 0; }

    int runs = 0;
};

TEST(FormViewKeys, AKeyWhoseRuleOpensAnotherViewReachesTheWindowOnce)
{
    OpeningForm f;
    FormView view(f);
    view.placeControls(3000, 1000, {{"tbCode", 100, 100, 2000, 300}});
    f.setKeyPreview(true);
    f.tbCode.SetFocus();
    f.setVisible(true);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QTest::keyClick(view.widgetFor(f.tbCode), Qt::Key_F6);
    EXPECT_EQ(f.runs, 1);
}

// A dialog with a default button, a second button and a note of several lines.
class ButtonsForm : public Form
{
public:
    ButtonsForm() : Form(QStringLiteral("frmButtons"))
    {
        tbNote.setMultiLine(true);
        int tab = 0;
        for (Control *c : controls())
            c->setTabIndex(tab++);
        setDefaultButton(&cmdOK);
    }
    BR_CONTROL(TextBox, tbCode);
    BR_CONTROL(TextBox, tbNote);
    BR_CONTROL(CommandButton, cmdOK, "&OK");
    BR_CONTROL(CommandButton, cmdCancel, "&Avbryt");
};

void layOut(FormView &view)
{
    view.placeControls(4000, 2000, {{"tbCode", 100, 100, 2000, 300},
                                    {"tbNote", 100, 500, 2000, 600},
                                    {"cmdOK", 2300, 100, 1200, 360},
                                    {"cmdCancel", 2300, 500, 1200, 360}});
}

// The operator sees where the keys are and which button Enter presses: the
// default frame moves to the button that has the keys and leaves every
// button while a note takes Enter as a line break; the window draws the
// focus frame, whatever moved the focus.
TEST(FormViewFocus, TheDefaultFrameIsOnTheButtonEnterPresses)
{
    ButtonsForm f;
    FormView view(f);
    layOut(view);
    f.setVisible(true);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    auto *ok = qobject_cast<QPushButton *>(view.widgetFor(f.cmdOK));
    auto *cancel = qobject_cast<QPushButton *>(view.widgetFor(f.cmdCancel));
    EXPECT_EQ(QApplication::focusWidget(), view.widgetFor(f.tbCode)) << "the first of the tab order";
    EXPECT_TRUE(view.testAttribute(Qt::WA_KeyboardFocusChange)) << "the focus frame is drawn";

    struct Step
    {
        Control *focus;
        bool okFramed;
        bool cancelFramed;
    };
    const Step steps[] = {{&f.tbCode, true, false},
                          {&f.tbNote, false, false},
                          {&f.cmdOK, true, false},
                          {&f.cmdCancel, false, true},
                          {&f.tbCode, true, false}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.focus->name().toStdString());
        step.focus->SetFocus();
        EXPECT_EQ(QApplication::focusWidget(), view.widgetFor(*step.focus));
        EXPECT_EQ(ok->isDefault(), step.okFramed);
        EXPECT_EQ(cancel->isDefault(), step.cancelFramed);
    }
}

// A dialog opened while a window just shown has not yet been told by the
// window system that it is active belongs to that window, and hands the
// keys back to it when it closes.
TEST(FormViewFocus, ADialogBelongsToTheWindowShownLast)
{
    ButtonsForm mainForm;
    FormView main(mainForm);
    layOut(main);
    FormView::setMainWindow(&main);
    mainForm.setVisible(true);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));

    ButtonsForm opened;
    FormView openedView(opened, &main);
    layOut(openedView);
    opened.setVisible(true);
    openedView.show();
    EXPECT_EQ(FormView::dialogOwner(), &openedView) << "before the window system has answered";
    ASSERT_TRUE(QTest::qWaitForWindowActive(&openedView));

    {
        ButtonsForm dialog;
        FormView dialogView(dialog, FormView::dialogOwner());
        layOut(dialogView);
        EXPECT_EQ(dialogView.parentWidget(), &openedView);
        dialog.setVisible(true);
        dialogView.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialogView));
        dialogView.hide();
    }
    EXPECT_TRUE(QTest::qWaitForWindowActive(&openedView)) << "the keys go back to the opener, not the main window";
    FormView::setMainWindow(nullptr);
}

// A view deleted later than its window (a dialog's view goes at the next
// turn of the event loop, its window at the end of the routine) passes
// nothing its widgets still do to the window that is gone: not an edit, a
// moved caret or selection, a click, a key or a choice.
TEST(FormViewGone, WidgetsOutlivingTheirWindowReachNothingOfIt)
{
    auto form = std::make_unique<TestForm>();
    FormView view(*form);
    view.placeControls(6000, 4000, {{"tbCode", 1100, 120, 2000, 300}, {"cmdSave", 3300, 120, 1200, 360}});
    form->tbCode.setText(QStringLiteral("1001"));
    form->tbCode.SetFocus();
    form->setVisible(true);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    auto *edit = qobject_cast<QLineEdit *>(view.widgetFor(form->tbCode));
    auto *button = qobject_cast<QPushButton *>(view.widgetFor(form->cmdSave));
    ASSERT_TRUE(edit && button);

    form.reset();
    Q_EMIT edit->textEdited(QStringLiteral("10012"));
    edit->setSelection(0, 2);
    edit->setCursorPosition(1);
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A);
    button->click();
    QCoreApplication::processEvents();
}

} // namespace
} // namespace br
