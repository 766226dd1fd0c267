#include "form/Form.h"
#include "RoutineRecorder.h"
#include "TestForm.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>

namespace br {
namespace {

using test::TestForm;

QStringList loadedNames()
{
    QStringList names;
    for (const Form *form : Form::loadedForms())
        names << form->name();
    return names;
}

TEST(LoadedForms, FollowLoadUnloadShowAndDestruction)
{
    ASSERT_TRUE(Form::loadedForms().empty());
    Form main(QStringLiteral("frmMain"));
    auto find = std::make_unique<Form>(QStringLiteral("frmFindProduct"));
    Form edit(QStringLiteral("frmEditProduct"));
    EXPECT_EQ(loadedNames(), (QStringList{"frmMain", "frmFindProduct", "frmEditProduct"}));

    main.unload();
    EXPECT_FALSE(Form::isLoaded(&main));
    EXPECT_EQ(loadedNames(), (QStringList{"frmFindProduct", "frmEditProduct"}));

    // Showing an unloaded window loads it again, at the end of the list;
    // hiding a loaded one keeps it loaded.
    main.setVisible(true);
    edit.setVisible(true);
    edit.setVisible(false);
    EXPECT_EQ(loadedNames(), (QStringList{"frmFindProduct", "frmEditProduct", "frmMain"}));

    find.reset();
    EXPECT_EQ(loadedNames(), (QStringList{"frmEditProduct", "frmMain"}));
    ASSERT_EQ(Form::loadedForms(QStringLiteral("frmMain")).size(), 1u);
    EXPECT_EQ(Form::loadedForms(QStringLiteral("frmMain")).front(), &main);
    EXPECT_TRUE(Form::loadedForms(QStringLiteral("frmmain")).empty()); // names compared exactly
}

TEST(Form, ControlsKnowTheirNamesAndMenusTheirPlace)
{
    TestForm f;
    EXPECT_EQ(f.control(QStringLiteral("TBCODE")), &f.tbCode);
    EXPECT_EQ(f.tbCode.name(), "tbCode");
    EXPECT_EQ(f.lblCode.caption(), "&Kode:");
    ASSERT_EQ(f.menuBar().size(), 1u);
    EXPECT_EQ(f.menuItem(QStringLiteral("mnuFileSave"))->parent(), &f.mnuFile);
    EXPECT_EQ(f.allMenuItems().size(), 2u);
}

class FormKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        f.setKeyPreview(true);
        f.tbCode.SetFocus();
        f.log.clear();
    }
    TestForm f;
};

TEST_F(FormKeys, TypedCharactersPassTheCharacterHandlerAndRunTheChangeHandlingEachTime)
{
    f.typeKeys(QStringLiteral("a1"));
    EXPECT_EQ(f.tbCode.text(), "A1");
    EXPECT_EQ(f.log, (QStringList{"Form_KeyDown(65,0)", "tbCode_Change:A", "Form_KeyDown(49,0)", "tbCode_Change:A1"}));
    f.log.clear();
    EXPECT_TRUE(f.typeKey(vbKeyBack));
    EXPECT_EQ(f.tbCode.text(), "A");
    // A key that types nothing is left to the widget.
    EXPECT_FALSE(f.typeKey(37));
}

// Delete, Home, End, the arrows and Insert edit in the widget; the control
// character a key may carry beside its code (Delete's 127, a C1 control) is
// never typed into the field.
TEST_F(FormKeys, AnEditingKeyIsLeftToTheWidgetAndItsControlCharacterIsNeverText)
{
    f.typeKeys(QStringLiteral("12"));
    f.log.clear();
    const struct
    {
        int code;
        char16_t character;
    } keys[] = {{46, 127}, {36, 0}, {35, 0}, {37, 0}, {39, 0}, {45, 0}, {0x9B, 0x9B}, {'X', 0x85}};
    for (const auto &k : keys) {
        SCOPED_TRACE(k.code);
        EXPECT_FALSE(f.typeKey(k.code, 0, k.character ? QChar(k.character) : QChar()));
        EXPECT_EQ(f.tbCode.text(), "12");
    }
    EXPECT_TRUE(std::none_of(f.log.begin(), f.log.end(), [](const QString &l) { return l.startsWith("tbCode_Change"); }));
}

TEST_F(FormKeys, AMenuShortcutRunsBeforeTheKeyHandlerAndAKeyTheHandlerTakesGoesNoFurther)
{
    EXPECT_TRUE(f.typeKey('S', vbCtrlMask, QChar(u's')));
    EXPECT_EQ(f.log, QStringList{"mnuFileSave_Click"});
    EXPECT_TRUE(f.takesKey('S', vbCtrlMask));
    EXPECT_TRUE(f.takesKey(keyF(5), 0));
    EXPECT_FALSE(f.takesKey(keyF(6), 0));

    f.log.clear();
    f.mnuFile.setEnabled(false);
    f.typeKey('S', vbCtrlMask, QChar(u's'));
    EXPECT_EQ(f.log, QStringList{"Form_KeyDown(83,2)"}) << "an unreachable item does not run";
    EXPECT_EQ(f.tbCode.text(), "") << "Ctrl with a letter types nothing";

    f.log.clear();
    f.typeKey(keyF(5));
    f.typeKey('K', vbAltMask, QChar(u'k'));
    EXPECT_EQ(f.tbCode.text(), "") << "a taken key and Alt with a letter type nothing";
}

TEST_F(FormKeys, TabRunsTheLeaveCheckWhichMayKeepTheFocus)
{
    f.refuseLeavingCode = true;
    f.typeKey(vbKeyTab);
    EXPECT_EQ(f.activeControl(), &f.tbCode);
    EXPECT_EQ(f.log, (QStringList{"Form_KeyDown(9,0)", "tbCode_Validate"}));

    f.refuseLeavingCode = false;
    f.log.clear();
    f.typeKey(vbKeyTab);
    EXPECT_EQ(f.activeControl(), &f.tbName);
    EXPECT_EQ(f.log, (QStringList{"Form_KeyDown(9,0)", "tbCode_Validate", "tbName_GotFocus"}));
    f.typeKey(vbKeyTab, vbShiftMask);
    EXPECT_EQ(f.activeControl(), &f.tbCode);

    // A click on the button moves the focus first, so a refusing check stops it.
    f.refuseLeavingCode = true;
    f.log.clear();
    EXPECT_FALSE(f.cmdSave.press());
    EXPECT_EQ(f.log, QStringList{"tbCode_Validate"});
}

TEST_F(FormKeys, TabPassesAControlThatIsNoTabStopButAClickStillReachesIt)
{
    f.tbName.setTabStop(false);
    f.typeKey(vbKeyTab);
    EXPECT_EQ(f.activeControl(), &f.cmdSave);
    f.typeKey(vbKeyTab, vbShiftMask);
    EXPECT_EQ(f.activeControl(), &f.tbCode);
    EXPECT_TRUE(f.tbName.SetFocus());
    EXPECT_EQ(f.activeControl(), &f.tbName);

    f.tbName.setTabStop(true);
    f.tbCode.SetFocus();
    f.typeKey(vbKeyTab);
    EXPECT_EQ(f.activeControl(), &f.tbName);
}

TEST_F(FormKeys, EnterAndEscapeClickTheDefaultAndCancelButtons)
{
    f.setKeyPreview(false);
    f.typeKey(vbKeyReturn);
    EXPECT_TRUE(f.log.isEmpty()) << "no default button";
    f.setDefaultButton(&f.cmdSave);
    f.typeKey(vbKeyReturn);
    EXPECT_EQ(f.log, QStringList{"cmdSave_Click"});

    f.log.clear();
    f.setCancelButton(&f.cmdSave);
    f.typeKey(vbKeyEscape);
    EXPECT_EQ(f.log, QStringList{"cmdSave_Click"});

    // With the focus on a button, Enter and Space press that button.
    f.setDefaultButton(nullptr);
    f.cmdSave.SetFocus();
    f.log.clear();
    f.typeKey(vbKeySpace, 0, QChar(u' '));
    EXPECT_EQ(f.log, (QStringList{"cmdSave_Click"}));
}

TEST(FormFocus, AWindowOpensInTheFirstControlOfItsTabOrderUnlessItsCodeChoseAnother)
{
    TestForm f;
    f.tbCode.setEnabled(false);
    f.setVisible(true);
    EXPECT_EQ(f.activeControl(), &f.tbName) << "the first control that can take the keys";

    TestForm chosen;
    chosen.cmdSave.SetFocus();
    chosen.setVisible(true);
    EXPECT_EQ(chosen.activeControl(), &chosen.cmdSave);
}

// A window opens with its field offering its text, as Tab offers it: the
// first field, or the field its loading chose, so typing replaces what it
// shows rather than going in front of it. A field given the keys once the
// window is open keeps its caret.
TEST(FormFocus, AWindowOpensWithItsFieldsTextSelected)
{
    struct Opening : TestForm
    {
        void Form_Load() override
        {
            tbName.setText(QStringLiteral("Røkt laks"));
            tbName.SetFocus();
        }
    };
    Opening chosen;
    chosen.Load();
    chosen.setVisible(true);
    EXPECT_EQ(chosen.activeControl(), &chosen.tbName);
    EXPECT_EQ(chosen.tbName.selText(), QStringLiteral("Røkt laks"));
    chosen.typeKeys(QStringLiteral("4002"));
    EXPECT_EQ(chosen.tbName.text(), QStringLiteral("4002"));

    TestForm first;
    first.tbCode.setText(QStringLiteral("4001"));
    first.setVisible(true);
    EXPECT_EQ(first.activeControl(), &first.tbCode);
    EXPECT_EQ(first.tbCode.selText(), QStringLiteral("4001"));
    first.tbName.setText(QStringLiteral("Te"));
    first.tbName.SetFocus();
    EXPECT_EQ(first.tbName.selLength(), 0) << "the code moves the keys in an open window";
}

// A scan field offers its text again at the operator's click while it has
// the keys (its got-focus handler, else the whole text); another field
// leaves the caret where the click put it.
TEST(FormFocus, AClickIntoAScanFieldOffersItsText)
{
    TestForm f;
    f.setVisible(true);
    f.tbCode.setText(QStringLiteral("1002"));
    f.tbCode.setSelection(4, 0);
    f.tbCode.clicked();
    EXPECT_EQ(f.tbCode.selLength(), 0) << "no scan field";
    f.tbCode.setOffersTextOnClick(true);
    f.tbCode.clicked();
    EXPECT_EQ(f.tbCode.selText(), QStringLiteral("1002"));
    f.typeKeys(QStringLiteral("1003"));
    EXPECT_EQ(f.tbCode.text(), QStringLiteral("1003"));
    f.tbName.setOffersTextOnClick(true);
    f.tbName.setText(QStringLiteral("x"));
    f.tbName.clicked();
    EXPECT_EQ(f.tbName.selLength(), 0) << "a field without the keys is not offered";
}

TEST_F(FormKeys, TabOffersAFieldsWholeTextSoTypingReplacesIt)
{
    f.setKeyPreview(false);
    f.tbName.setText(QStringLiteral("0,00"));
    f.typeKey(vbKeyTab);
    EXPECT_EQ(f.tbName.selText(), "0,00");
    f.typeKeys(QStringLiteral("1"));
    EXPECT_EQ(f.tbName.text(), "1");
    // The code or the mouse leaves the text as it is; so does a box of
    // several lines, where a whole text typed over would be lost.
    f.tbCode.setText(QStringLiteral("AB"));
    f.tbCode.setSelection(2, 0);
    f.tbCode.SetFocus();
    EXPECT_EQ(f.tbCode.selLength(), 0);
    f.tbName.setMultiLine(true);
    f.tbName.setSelection(1, 0);
    f.typeKey(vbKeyTab);
    EXPECT_EQ(f.activeControl(), &f.tbName);
    EXPECT_EQ(f.tbName.selLength(), 0);
}

TEST_F(FormKeys, ALabelsAccessLetterGivesTheFocusToTheControlAfterIt)
{
    f.lblCode.setTabIndex(2); // before the button, which has 2 too and comes later
    f.tbName.SetFocus();
    f.typeKey('K', vbAltMask, QChar(u'k'));
    EXPECT_EQ(f.activeControl(), &f.cmdSave);
    EXPECT_EQ(f.tbName.text(), "") << "Alt with a letter types nothing";
    // A label never takes the keys itself, and one that is hidden does nothing.
    EXPECT_FALSE(f.lblCode.canFocus());
    f.tbName.SetFocus();
    f.lblCode.setVisible(false);
    f.typeKey('K', vbAltMask, QChar(u'k'));
    EXPECT_EQ(f.activeControl(), &f.tbName);
    EXPECT_EQ(accessLetter(QStringLiteral("Salg && &retur")), QChar(u'r'));
}

TEST_F(FormKeys, EnterPressesTheFocusedButtonAndBreaksTheLineOfAMultiLineBox)
{
    f.setKeyPreview(false);
    f.setDefaultButton(&f.cmdSave);
    f.tbName.setMultiLine(true);
    f.tbName.SetFocus();
    f.log.clear();
    f.typeKeys(QStringLiteral("a\rb"));
    EXPECT_EQ(f.tbName.text(), "a\nb");
    EXPECT_TRUE(f.log.isEmpty()) << f.log.join(',').toStdString();
    EXPECT_TRUE(f.enterStaysInControl());
    // Locked, the box types nothing, and Enter is the default button's again.
    f.tbName.setLocked(true);
    EXPECT_FALSE(f.enterStaysInControl());
    f.typeKey(vbKeyReturn, 0, QChar(u'\r'));
    EXPECT_EQ(f.log, QStringList{"cmdSave_Click"});
}

TEST(FormEscape, ClosesAWindowThatSaysSoOrTheFrameOfItsChild)
{
    TestForm frame;
    TestForm child;
    child.setMdiParent(&frame);
    frame.setVisible(true);
    child.setVisible(true);
    child.tbCode.SetFocus();
    child.typeKey(vbKeyEscape);
    EXPECT_TRUE(Form::isLoaded(&frame)) << "Escape closes nothing unless the window says so";

    frame.setEscapeCloses(true);
    child.typeKey(vbKeyEscape);
    EXPECT_FALSE(Form::isLoaded(&frame)) << "Escape in a child closes its frame";

    // A cancel button comes first.
    TestForm dialog;
    dialog.setEscapeCloses(true);
    dialog.setCancelButton(&dialog.cmdSave);
    dialog.setVisible(true);
    dialog.typeKey(vbKeyEscape);
    EXPECT_TRUE(Form::isLoaded(&dialog));
    EXPECT_EQ(dialog.log, QStringList{"cmdSave_Click"});
}

// A window with two pages: the code and the button on the first, the name
// on the second, and the grid on no page.
class PagedForm : public TestForm
{
public:
    PagedForm()
    {
        pages.putOnPage(0, {&tbCode, &cmdSave});
        pages.putOnPage(1, {&tbName});
        pages.onClick = [this](int previous) { log << QStringLiteral("pages_Click(%1)").arg(previous); };
        cmdSave.setTabIndex(1);
        tbName.setTabIndex(2);
    }
    BR_CONTROL(TabStrip, pages, {"&Første", "&Andre"});
};

TEST(FormPages, TabStaysOnThePageShownAndAControlOfAHiddenPageBringsItForward)
{
    PagedForm f;
    f.setVisible(true);
    EXPECT_EQ(f.activeControl(), &f.tbCode);
    // Code, save, the grid, round to the code: the name's page is not shown.
    QStringList order;
    for (int i = 0; i < 4; ++i) {
        f.typeKey(vbKeyTab);
        order << f.activeControlName();
    }
    EXPECT_EQ(order, (QStringList{"cmdSave", "Grid", "tbCode", "cmdSave"}));
    f.typeKey(vbKeyTab, vbShiftMask);
    f.typeKey(vbKeyTab, vbShiftMask);
    EXPECT_EQ(f.activeControl(), &f.Grid) << "backwards round past the hidden name";

    // The window's own code (a check that points at the field) brings the
    // page forward with the field.
    f.log.clear();
    EXPECT_TRUE(f.tbName.SetFocus());
    EXPECT_EQ(f.pages.Tab(), 1);
    EXPECT_TRUE(f.tbName.onShownPage());
    EXPECT_FALSE(f.tbCode.onShownPage());
    EXPECT_EQ(f.log, QStringList{"tbName_GotFocus"}) << "no click: the operator chose no page";
}

TEST(FormPages, APageTheOperatorBringsForwardTakesTheKeysToItsFirstControl)
{
    PagedForm f;
    f.setVisible(true);
    f.log.clear();
    // Ctrl+Tab and Ctrl+PgDn turn forward, with Shift or Ctrl+PgUp back; round.
    struct Case
    {
        int key;
        int shift;
        int page;
        const char *focus;
    };
    const Case cases[] = {
        {vbKeyTab, vbCtrlMask, 1, "tbName"},
        {vbKeyTab, vbCtrlMask, 0, "tbCode"},
        {34, vbCtrlMask, 1, "tbName"},
        {33, vbCtrlMask, 0, "tbCode"},
        {vbKeyTab, vbCtrlMask | vbShiftMask, 1, "tbName"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(f.typeKey(c.key, c.shift));
        EXPECT_EQ(f.pages.Tab(), c.page);
        EXPECT_EQ(f.activeControlName(), c.focus);
    }
    // The focus moves before the click handler hears of the new page.
    EXPECT_EQ(f.log, (QStringList{"tbCode_Validate", "tbName_GotFocus", "pages_Click(0)", "pages_Click(1)",
                                  "tbCode_Validate", "tbName_GotFocus", "pages_Click(0)", "pages_Click(1)",
                                  "tbCode_Validate", "tbName_GotFocus", "pages_Click(0)"}));

    // A field that will not let the focus go keeps its page forward.
    f.tbCode.SetFocus();
    f.refuseLeavingCode = true;
    f.pages.setTab(1);
    EXPECT_EQ(f.pages.Tab(), 0);
    EXPECT_EQ(f.activeControl(), &f.tbCode);

    // From outside the pages too, the keys go to the page brought forward.
    f.refuseLeavingCode = false;
    f.Grid.SetFocus();
    f.pages.setTab(1);
    EXPECT_EQ(f.activeControl(), &f.tbName);

    // A page whose only box is disabled sends the keys on to the next
    // control that is seen.
    f.tbName.setEnabled(false);
    f.pages.setTab(0);
    f.tbCode.SetFocus();
    f.pages.setTab(1);
    EXPECT_EQ(f.activeControl(), &f.Grid);
}

// Alt with a page title's letter takes the keys to the page's first control,
// also when that page is shown already; a label's letter reaches its field on
// a page not shown. The window claims those keys before the platform does.
TEST(FormPages, AnAccessLetterReachesItsControlWhicheverPageIsShown)
{
    PagedForm f;
    Label lblName(&f, QStringLiteral("lblName"), QStringLiteral("&Navn:"));
    f.pages.putOnPage(1, {&lblName});
    lblName.setTabIndex(2);
    f.tbName.setTabIndex(3);
    f.Grid.setTabIndex(4);
    f.setVisible(true);
    struct Case
    {
        char letter;
        Control *from;
        int page;
        Control *lands;
    };
    const Case cases[] = {
        {'F', &f.cmdSave, 0, &f.tbCode}, {'F', &f.Grid, 0, &f.tbCode}, {'A', &f.tbCode, 1, &f.tbName},
        {'F', &f.tbName, 0, &f.tbCode},  {'N', &f.tbCode, 1, &f.tbName}, {'N', &f.Grid, 1, &f.tbName},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(1, c.letter) + " from " + c.from->name().toStdString());
        ASSERT_TRUE(c.from->SetFocus());
        EXPECT_TRUE(f.takesKey(c.letter, vbAltMask));
        const int before = f.pages.Tab();
        f.log.clear();
        EXPECT_TRUE(f.typeKey(c.letter, vbAltMask, QChar(c.letter).toLower()));
        EXPECT_EQ(f.pages.Tab(), c.page);
        EXPECT_EQ(f.activeControl(), c.lands);
        if (before == c.page) {
            EXPECT_TRUE(f.log.filter(QStringLiteral("pages_Click")).isEmpty()) << "the page shown stays as it was";
        }
    }
    EXPECT_FALSE(f.takesKey('Q', vbAltMask)) << "a letter nothing has stays the platform's";
}

TEST(FormPages, ControlsGoOnAPageByTheOrderTheWindowDeclaresThem)
{
    TestForm f;
    TabStrip outer(&f, QStringLiteral("outer"), {QStringLiteral("A"), QStringLiteral("B")});
    TabStrip inner(&f, QStringLiteral("inner"), {QStringLiteral("C"), QStringLiteral("D")});
    outer.putOnPage(0, f.tbCode, f.cmdSave);
    outer.putOnPage(1, {&inner});
    inner.putOnPage(1, {&f.Grid});
    for (Control *c : std::initializer_list<Control *>{&f.tbCode, &f.tbName, &f.cmdSave})
        EXPECT_EQ(c->strip(), &outer) << c->name().toStdString();
    EXPECT_TRUE(outer.holds(f.Grid));
    // The grid is seen only when both its page and the inner strip's are shown.
    EXPECT_FALSE(f.Grid.onShownPage());
    outer.setTab(1);
    EXPECT_FALSE(f.Grid.onShownPage());
    inner.setTab(1);
    EXPECT_TRUE(f.Grid.onShownPage());
    outer.setTab(0);
    EXPECT_FALSE(f.Grid.onShownPage());
    EXPECT_TRUE(f.Grid.SetFocus());
    EXPECT_EQ(outer.Tab(), 1) << "both pages come forward";
    EXPECT_EQ(inner.Tab(), 1);
}

TEST(FormGrid, TheItemModelTellsExactlyWhatChanged)
{
    TestForm f;
    QAbstractItemModel *model = f.Grid.model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);

    f.Grid.setCols(5);
    for (int i = 0; i < 100; ++i)
        f.Grid.addItem(QStringLiteral("%1\tVare %1\t\t12,50").arg(i));
    EXPECT_EQ(inserted.count(), 100) << "one insertion per row added";
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(model->rowCount(), 100);
    EXPECT_EQ(model->index(3, 1).data().toString(), "Vare 3");

    f.Grid.setTextMatrix(42, 3, QStringLiteral("99,00"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), model->index(42, 3));
    EXPECT_EQ(changed[0][1].toModelIndex(), model->index(42, 3));

    // General alignment: numbers right, texts left.
    EXPECT_EQ(model->index(42, 3).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_EQ(model->index(42, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);
    f.Grid.setColAlignment(3, GridAlign::CenterCenter);
    EXPECT_EQ(model->index(42, 3).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);

    f.Grid.setRow(99);
    f.Grid.setRows(10);
    EXPECT_EQ(model->rowCount(), 10);
    EXPECT_EQ(f.Grid.row(), 9) << "the current row stays inside the grid";
    f.Grid.setCols(2);
    EXPECT_EQ(f.Grid.rowTexts(3), (QStringList{"3", "Vare 3"}));
    f.Grid.clear();
    EXPECT_EQ(f.Grid.textMatrix(3, 1), "");
    f.Grid.setRows(0);
    EXPECT_EQ(model->rowCount(), 0);
}

TEST(FormListBox, SelectedEntriesFollowTheEntriesTheyBelongTo)
{
    Form f(QStringLiteral("frmList"));
    ListBox list(&f, QStringLiteral("lstSets"));
    list.setMultiSelect(2);
    for (const char *entry : {"A", "B", "C", "D"})
        list.AddItem(QLatin1String(entry));
    list.setSelected(1, true);
    list.setSelected(3, true);
    list.setSelected(7, true); // no such entry
    list.RemoveItem(0);
    EXPECT_EQ((QList<bool>{list.Selected(0), list.Selected(1), list.Selected(2), list.Selected(3)}),
              (QList<bool>{true, false, true, false}))
        << "B and D stay selected after A goes";
    list.Clear();
    list.AddItem(QStringLiteral("E"));
    EXPECT_FALSE(list.Selected(0)) << "a new entry starts unselected";
}

namespace routines {
Routine<void(int kind, bool &Cancel)> Check{"Check"};
Routine<qint32()> Last{"Last"};
Routine<QString(const QString &text, double amount)> Echo{"Echo"};
} // namespace routines

TEST(Routines, RunTheirBindingOrWhatTheRecorderSays)
{
    EXPECT_EQ(routines::Last(), 0) << "not bound: a default value";
    EXPECT_EQ(RoutineBase::find(QStringLiteral("Last")), &routines::Last);

    test::ScopedBinding bound(routines::Last, [] { return qint32(7); });
    test::ScopedBinding echo(routines::Echo, [](const QString &t, double a) { return t + QString::number(a); });
    EXPECT_EQ(routines::Last(), 7);
    {
        test::RoutineRecorder recorder;
        recorder.setResult("Last", qint32(1042));
        recorder.passThrough({"Echo"});
        bool cancel = false;
        routines::Check(3, cancel);
        EXPECT_EQ(routines::Last(), 1042);
        EXPECT_EQ(routines::Echo(QStringLiteral("x"), 2.5), "x2.5");
        EXPECT_EQ(recorder.take(), (QStringList{"Check(3)", "Last", "Echo(x,2.5)"}))
            << "results written back through a reference are not listed";
    }
    EXPECT_EQ(routines::Last(), 7);
}

namespace routines {
Routine<void()> cmdRoutine_Click{"cmdRoutine_Click"};
Routine<void(qint16 Index)> optPick_Click{"optPick_Click"};
} // namespace routines

// A window whose handlers are found by their names: its own, and the
// program's routines when it takes them.
class HandledForm : public Form
{
public:
    explicit HandledForm(Handlers from = Handlers::Own) : Form(QStringLiteral("frmHandled"))
    {
        // The design state, before the handlers are connected.
        tbCode.setText(QStringLiteral("design"));
        tbAmount.add(0);
        optPick.add(0);
        optPick.add(1);
        tbCode.setTabIndex(0);
        cmdOwn.setTabIndex(1);
        connectHandlers(from);
    }

    BR_CONTROL(TextBox, tbCode);
    BR_CONTROL_ARRAY(TextBox, tbAmount);
    BR_CONTROL(CommandButton, cmdOwn);
    BR_CONTROL(CommandButton, cmdRoutine);
    BR_CONTROL_ARRAY(OptionButton, optPick);
    BR_MENU(mnuFile, this, "&Fil");
    BR_MENU(mnuFileClose, &mnuFile, "&Lukk");

    BR_HANDLER(tbCode_Change);
    BR_HANDLER(tbCode_Validate, bool &Cancel);
    BR_HANDLER(tbAmount_Change, int Index);
    BR_HANDLER(cmdOwn_Click);
    BR_HANDLER(mnuFileClose_Click);

    QStringList log;
    bool refuse = false;
};

void HandledForm::tbCode_Change()
{
    log << QStringLiteral("tbCode_Change:") + tbCode.text();
}

void HandledForm::tbCode_Validate(bool &Cancel)
{
    log << QStringLiteral("tbCode_Validate");
    Cancel = refuse;
}

void HandledForm::tbAmount_Change(int Index)
{
    log << QStringLiteral("tbAmount_Change(%1)").arg(Index);
}

void HandledForm::cmdOwn_Click()
{
    log << QStringLiteral("cmdOwn_Click");
}

void HandledForm::mnuFileClose_Click()
{
    log << QStringLiteral("mnuFileClose_Click");
}

TEST(FormHandlers, EachEventRunsTheHandlerOfItsNameOnceTheWindowConnectsThem)
{
    HandledForm f;
    EXPECT_TRUE(f.log.isEmpty()) << "setting the design state runs no handler";

    f.tbCode.setText(QStringLiteral("A1"));
    f.tbAmount[0].setText(QStringLiteral("5"));
    f.cmdOwn.click();
    f.mnuFileClose.click();
    f.tbCode.SetFocus();
    f.refuse = true;
    EXPECT_FALSE(f.cmdOwn.SetFocus());
    EXPECT_EQ(f.log, (QStringList{"tbCode_Change:A1", "tbAmount_Change(0)", "cmdOwn_Click", "mnuFileClose_Click",
                                  "tbCode_Validate"}));

    f.log.clear();
    f.tbAmount.add(7).setText(QStringLiteral("1"));
    EXPECT_EQ(f.log, QStringList{"tbAmount_Change(7)"}) << "a member added later has the array's handler";

    f.tbCode.onChange = nullptr;
    f.tbCode.setText(QStringLiteral("B"));
    EXPECT_EQ(f.log.size(), 1) << "a handler set by hand replaces the one found";
}

TEST(FormHandlers, AWindowThatTakesRoutinesRunsTheRoutineOfTheEventsName)
{
    test::RoutineRecorder recorder;
    HandledForm own;
    own.cmdRoutine.click();
    own.optPick[1].setValue(true);
    EXPECT_TRUE(recorder.take().isEmpty()) << "only a window that takes routines runs them";

    HandledForm taking(Form::Handlers::OwnAndRoutines);
    taking.cmdRoutine.click();
    taking.optPick[1].setValue(true);
    taking.cmdOwn.click();
    EXPECT_EQ(recorder.take(), (QStringList{"cmdRoutine_Click", "optPick_Click(1)"}));
    EXPECT_EQ(taking.log, QStringList{"cmdOwn_Click"}) << "its own handlers come first";
}

class MisspeltHandlerForm : public Form
{
public:
    MisspeltHandlerForm() : Form(QStringLiteral("frmMisspelt")) { connectHandlers(); }
    BR_CONTROL(CommandButton, cmdOK);
    BR_HANDLER(cmdOk_Click);
};
void MisspeltHandlerForm::cmdOk_Click() {}

class WrongArgumentsForm : public Form
{
public:
    WrongArgumentsForm() : Form(QStringLiteral("frmWrongArguments")) { connectHandlers(); }
    BR_CONTROL(TextBox, tbCode);
    BR_HANDLER(tbCode_Validate);
};
void WrongArgumentsForm::tbCode_Validate() {}

class UnconnectedForm : public Form
{
public:
    UnconnectedForm() : Form(QStringLiteral("frmUnconnected")) {}
    BR_CONTROL(CommandButton, cmdOK);
    BR_HANDLER(cmdOK_Click);
};
void UnconnectedForm::cmdOK_Click() {}

TEST(FormHandlersDeathTest, AHandlerThatNoEventTakesEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(MisspeltHandlerForm(), "frmMisspelt has the event of the handler cmdOk_Click");
    EXPECT_DEATH(WrongArgumentsForm(), "tbCode_Validate does not take the arguments");
    EXPECT_DEATH(UnconnectedForm(), "frmUnconnected declares handlers but never connects them");
}

} // namespace
} // namespace br
