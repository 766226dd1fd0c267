/*
 * Drives the prompt's real Qt dialogs and checks what they show and what each call answers. A
 * modal call does not return until its dialog closes, so a test first creates an Operator, whose
 * timer ticks in the dialog's own event loop and acts on it from there, and then makes the call
 * and compares the answer. The window tests register view factories by form name and follow a
 * view's life through a QPointer, running processDeferredDeletes() where a deletion may still be
 * queued. The last test replaces shared hooks with lambdas over its own locals, so it has to put
 * them back before it ends.
 */
#include "ui/QtOperatorPrompt.h"

#include "form/Form.h"
#include "prompt/OpenWrite.h"
#include "ui/FormView.h"
#include "TestForm.h"
#include "ScriptedPrompt.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHash>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace br;

namespace {

// Plays the operator: once the prompt's modal dialog is up, hands it to `act`.
// If the dialog is still open long after, it is closed so the test cannot hang.
class Operator
{
public:
    // Must be created before the blocking prompt call, since nothing after that call runs until
    // the dialog has closed.
    explicit Operator(std::function<void(QWidget *)> act) : m_act(std::move(act))
    {
        // The timer first fires when an event loop runs, which the modal dialog provides. Polling
        // spares the test from knowing when the dialog appears.
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        // Counts from construction, so the ten seconds cover both the wait for the dialog and the
        // time it takes to close.
        m_clock.start();
        m_timer.start();
    }
    bool acted() const { return m_acted; }

private:
    // The first visible modal widget goes to m_act, once. Every later tick just watches the clock,
    // and after ten seconds fails the test and closes whatever modal widget is still up, so that
    // the blocked call can return. The message tells a dialog that never came from one that stayed
    // open.
    void tick()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!m_acted && modal && modal->isVisible()) {
            // Set before the call because m_act may run an event loop itself, as typeInto() does
            // while it waits for the box to become active. A tick arriving there would otherwise
            // hand over the same dialog a second time.
            m_acted = true;
            m_act(modal);
        } else if (m_clock.hasExpired(10000)) {
            // Stopped first, so one overdue dialog gives one failure and not a new one every 10
            // ms.
            m_timer.stop();
            ADD_FAILURE() << (m_acted ? "the dialog did not close" : "no dialog came up");
            if (modal)
                modal->close();
        }
    }

    std::function<void(QWidget *)> m_act;
    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_acted = false;
};

// sendEvent() delivers at once and leaves the event with the caller, so it can live on the stack
// and the widget has handled the key when this returns.
void pressEscape(QWidget *w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

// deleteLater() posts an event that waits for the event loop. The test bodies run outside one, so
// a view released that way would still exist when its QPointer is checked unless these events are
// sent by hand.
void processDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A view whose model may react to being shown, as an activation handler does.
class TestView : public QDialog
{
public:
    // Left empty, the view is a plain dialog. When set, it runs inside the show itself, before the
    // dialog has been handed to any Operator.
    std::function<void()> onShow;

protected:
    void showEvent(QShowEvent *event) override
    {
        // The base class goes first, so that QDialog has done its own work for the show before the
        // handler possibly hides the view again.
        QDialog::showEvent(event);
        if (onShow)
            onShow();
    }
};

} // namespace

// Goes through the button sets, pressing a button or Escape, and checks caption, icon, default
// button and button texts on the way. Two mappings are easy to miss: Exclamation shows Qt's
// Warning icon, and Escape answers differently from set to set.
TEST(QtOperatorPrompt, MessageBoxAnswersThePressedButton)
{
    struct Case
    {
        MsgButtons buttons;
        MsgIcon icon;
        QMessageBox::Icon qtIcon;
        QMessageBox::StandardButton defaultButton;
        std::optional<QMessageBox::StandardButton> press; // nullopt: Escape
        MsgResult answer;
    };
    // Escape gives OK when that is the sole button, No for YesNo, Cancel for YesNoCancel and Abort
    // for AbortRetryIgnore. The default is the first button of the set's name, for example Retry
    // for RetryCancel.
    const Case cases[] = {
        {MsgButtons::OK, MsgIcon::Critical, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, MsgResult::OK},
        {MsgButtons::OK, MsgIcon::None, QMessageBox::NoIcon, QMessageBox::Ok, std::nullopt, MsgResult::OK},
        {MsgButtons::OKCancel, MsgIcon::Information, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Cancel, MsgResult::Cancel},
        {MsgButtons::YesNo, MsgIcon::Question, QMessageBox::Question, QMessageBox::Yes, QMessageBox::No, MsgResult::No},
        {MsgButtons::YesNo, MsgIcon::Question, QMessageBox::Question, QMessageBox::Yes, std::nullopt, MsgResult::No},
        {MsgButtons::YesNoCancel, MsgIcon::Exclamation, QMessageBox::Warning, QMessageBox::Yes, QMessageBox::Yes, MsgResult::Yes},
        {MsgButtons::YesNoCancel, MsgIcon::Exclamation, QMessageBox::Warning, QMessageBox::Yes, std::nullopt, MsgResult::Cancel},
        {MsgButtons::AbortRetryIgnore, MsgIcon::Critical, QMessageBox::Critical, QMessageBox::Abort, QMessageBox::Ignore, MsgResult::Ignore},
        {MsgButtons::AbortRetryIgnore, MsgIcon::Critical, QMessageBox::Critical, QMessageBox::Abort, std::nullopt, MsgResult::Abort},
        {MsgButtons::RetryCancel, MsgIcon::Exclamation, QMessageBox::Warning, QMessageBox::Retry, QMessageBox::Retry, MsgResult::Retry},
    };
    const QString text = QStringLiteral("Oppgitt passord var hverken for superbruker eller administrator.\n"
                                        "Husk at det er forskjell mellom store og små bokstaver.");
    // Each with an access letter that differs within its set.
    const QHash<QMessageBox::StandardButton, QString> norwegian{
        {QMessageBox::Ok, QStringLiteral("&OK")},          {QMessageBox::Cancel, QStringLiteral("&Avbryt")},
        {QMessageBox::Yes, QStringLiteral("&Ja")},         {QMessageBox::No, QStringLiteral("&Nei")},
        {QMessageBox::Abort, QStringLiteral("&Avbryt")},   {QMessageBox::Retry, QStringLiteral("&Prøv igjen")},
        {QMessageBox::Ignore, QStringLiteral("&Ignorer")},
    };
    QtOperatorPrompt qtPrompt;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << toString(c.buttons) << " answered " << toString(c.answer));
        Operator op([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            // A fatal assertion here leaves just this lambda, not the test. The dialog then stays
            // up until the Operator's ten seconds have passed and it is closed from tick().
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), text);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Pålogging"));
            EXPECT_EQ(box->icon(), c.qtIcon);
            EXPECT_EQ(box->standardButton(box->defaultButton()), c.defaultButton);
            // Comparing the counts catches a missing button, which the loop below would not
            // notice, as it looks at the buttons that are there.
            EXPECT_EQ(box->buttons().size(), static_cast<qsizetype>(buttonsOf(c.buttons).size()));
            // A button outside the table is compared with "?" and so fails. Cancel and Abort share
            // the text "&Avbryt", which works because no set has both.
            for (QAbstractButton *b : box->buttons())
                EXPECT_EQ(b->text(), norwegian.value(box->standardButton(b), QStringLiteral("?")));
            if (c.press)
                box->button(*c.press)->click();
            else
                pressEscape(box);
        });
        // Blocks until the Operator has answered the box. The check of acted() afterwards shows
        // that the answer came through a dialog and not from a call that returned without one.
        EXPECT_EQ(qtPrompt.messageBox(text, c.buttons, c.icon, QStringLiteral("Pålogging")), c.answer);
        EXPECT_TRUE(op.acted());
    }
}

// YesNo has Yes as its default in the test above, so the answer No to a bare Enter proves that the
// caller's choice took effect.
TEST(QtOperatorPrompt, EnterPressesTheDefaultButtonTheCallerChose)
{
    QtOperatorPrompt qtPrompt;
    Operator op([](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->standardButton(box->defaultButton()), QMessageBox::No);
        // The key goes to the box and not to a button, which leaves it to the dialog to find its
        // default button.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &enter);
    });
    EXPECT_EQ(qtPrompt.messageBoxWithDefault(QStringLiteral("Skal den overskrives?"), MsgButtons::YesNo,
                                             MsgIcon::Question, QStringLiteral("BrastelPOS"), MsgResult::No),
              MsgResult::No);
    EXPECT_TRUE(op.acted());
}

// Keys typed into a box opened over a window reach the box alone, though
// the window's view hears every key of the program and the box is its
// child: the window's field and its key handler see none of them.
TEST(QtOperatorPrompt, KeysTypedInABoxStayInTheBox)
{
    test::TestForm window;
    window.setKeyPreview(true);
    FormView view(window);
    view.placeControls(6000, 4000, {{"lblCode", 120, 120, 900, 300}, {"tbCode", 1100, 120, 2000, 300},
                                    {"tbName", 1100, 500, 2000, 300}, {"cmdSave", 3300, 120, 1200, 360},
                                    {"Grid", 120, 1000, 5000, 2500}});
    // The field has the window's focus, so a character that slipped past the box would end up in
    // its text, while the key handler would leave a trace in the log. Both are checked after each
    // box.
    window.tbCode.SetFocus();
    window.setVisible(true);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    // Registered once the view is active, and withdrawn at the end of the test because the view is
    // a local variable.
    FormView::setMainWindow(&view);
    QtOperatorPrompt qtPrompt;

    const auto typeInto = [](QWidget *box, const std::vector<std::pair<int, Qt::KeyboardModifiers>> &keys) {
        // A window's shortcuts (Alt+F4) work once the box is the active window,
        // as it is before the operator can type into it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(box));
        for (const auto &[key, modifiers] : keys) {
            // Looked up again for every key, since a key may move the focus. With "Tab, Space",
            // Tab goes from Yes to No, and Space must then reach No. The box itself takes the key
            // when nothing in it has the focus.
            QWidget *focused = box->focusWidget() ? box->focusWidget() : box;
            QTest::keyClick(focused, Qt::Key(key), modifiers);
        }
    };
    struct Case
    {
        const char *name;
        std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
        MsgResult answer;
    };
    // Yes is the default, so Enter alone answers Yes and each of the other rows has to get to No
    // by its own route: the escape button, the access letter of "&Nei" with or without Alt, moving
    // the focus, or closing the window.
    const Case cases[] = {
        {"Enter", {{Qt::Key_Return, Qt::NoModifier}}, MsgResult::Yes},
        {"Escape", {{Qt::Key_Escape, Qt::NoModifier}}, MsgResult::No},
        {"Alt+N", {{Qt::Key_N, Qt::AltModifier}}, MsgResult::No},
        {"N", {{Qt::Key_N, Qt::NoModifier}}, MsgResult::No},
        {"Right, Enter", {{Qt::Key_Right, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}}, MsgResult::No},
        {"Tab, Space", {{Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Space, Qt::NoModifier}}, MsgResult::No},
        // The window system's close key, which no window manager takes here.
        {"Alt+F4", {{Qt::Key_F4, Qt::AltModifier}}, MsgResult::No},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that an entry found afterwards belongs to the keys of this
        // case.
        window.log.clear();
        Operator op([&](QWidget *w) { typeInto(w, c.keys); });
        EXPECT_EQ(qtPrompt.messageBox(QStringLiteral("Skal salget avbrytes?"), MsgButtons::YesNo, MsgIcon::Question,
                                      QStringLiteral("BrastelPOS")),
                  c.answer);
        EXPECT_TRUE(op.acted());
        EXPECT_EQ(window.tbCode.text(), QString());
        EXPECT_EQ(window.log, QStringList());
    }

    // The box opens with "60,00" and the answer is expected to be exactly "100", so the typed
    // digits must replace the default text and not be added to it.
    Operator op([&](QWidget *w) {
        QTest::keyClicks(w->focusWidget(), QStringLiteral("100"));
        typeInto(w, {{Qt::Key_Return, Qt::NoModifier}});
    });
    EXPECT_EQ(qtPrompt.inputBox(QStringLiteral("Kontanter (NOK):"), QStringLiteral("BETALING"), QStringLiteral("60,00")),
              std::optional<QString>(QStringLiteral("100")));
    EXPECT_TRUE(op.acted());
    EXPECT_EQ(window.tbCode.text(), QString());
    EXPECT_EQ(window.log, QStringList());

    // An Operator acts once, so the second box needs a new one. Closing the box by its window
    // counts as cancelling and gives nullopt, not the default text.
    Operator closes([&](QWidget *w) { typeInto(w, {{Qt::Key_F4, Qt::AltModifier}}); });
    EXPECT_EQ(qtPrompt.inputBox(QStringLiteral("Kontanter (NOK):"), QStringLiteral("BETALING"), QStringLiteral("60,00")),
              std::nullopt);
    EXPECT_TRUE(closes.acted());
    // The view is about to be destroyed and must not remain registered as the main window for
    // later tests.
    FormView::setMainWindow(nullptr);
}

TEST(QtOperatorPrompt, InputBoxGivesTheTextOrCancelled)
{
    struct Case
    {
        const char *name;
        bool masked;
        QString defaultText;
        std::optional<QString> typed; // nullopt: leave the default
        QDialogButtonBox::StandardButton press;
        std::optional<QString> answer;
    };
    // An emptied field accepted with OK is an answer, the empty text, and differs from the nullopt
    // of a cancelled box. The masked text ends in a blank that has to come back untrimmed, and the
    // cancelled row types "abc" first to show that it is dropped.
    const Case cases[] = {
        {"typed", false, QStringLiteral("1"), QStringLiteral("12,5"), QDialogButtonBox::Ok, QStringLiteral("12,5")},
        {"default kept", false, QStringLiteral("1"), std::nullopt, QDialogButtonBox::Ok, QStringLiteral("1")},
        {"emptied", false, QStringLiteral("1"), QString(), QDialogButtonBox::Ok, QString()},
        {"masked", true, QString(), QStringLiteral("Hemmelig æøå "), QDialogButtonBox::Ok, QStringLiteral("Hemmelig æøå ")},
        {"cancelled", true, QString(), QStringLiteral("abc"), QDialogButtonBox::Cancel, std::nullopt},
    };
    QtOperatorPrompt qtPrompt;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Operator op([&](QWidget *w) {
            auto *dialog = qobject_cast<QInputDialog *>(w);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->labelText(), QStringLiteral("Passord:"));
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Pålogging"));
            auto *edit = dialog->findChild<QLineEdit *>();
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->text(), c.defaultText);
            EXPECT_EQ(edit->echoMode(), c.masked ? QLineEdit::Password : QLineEdit::Normal);
            // A set but empty `typed` clears the field, while nullopt leaves the default in place.
            if (c.typed)
                edit->setText(*c.typed);
            auto *buttons = dialog->findChild<QDialogButtonBox *>();
            EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("&OK"));
            EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("&Avbryt"));
            buttons->button(c.press)->click();
        });
        const auto answer = qtPrompt.inputBox(QStringLiteral("Passord:"), QStringLiteral("Pålogging"),
                                              c.defaultText, c.masked);
        EXPECT_EQ(answer, c.answer);
        // QString's comparison treats a null and an empty string as equal, so the "emptied" case
        // would pass above with either. This check demands a text that is empty but not null.
        if (answer) {
            EXPECT_FALSE(answer->isNull());
        }
        EXPECT_TRUE(op.acted());
    }
}

TEST(QtOperatorPrompt, PrinterDialogOffersTheQueuesAndGivesTheOneChosen)
{
    const QStringList queues = {QStringLiteral("EPSON_TM_T88"), QStringLiteral("Kontor")};
    QtOperatorPrompt qtPrompt;
    // Both rounds select the same other queue before pressing, so Cancel has to discard a choice
    // already made in the list and not merely one left unchanged.
    for (const auto press : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel}) {
        Operator op([&](QWidget *w) {
            auto *dialog = qobject_cast<QInputDialog *>(w);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Skriveroppsett"));
            auto *list = dialog->findChild<QComboBox *>();
            ASSERT_NE(list, nullptr);
            EXPECT_FALSE(list->isEditable());
            EXPECT_EQ(list->count(), 2);
            EXPECT_EQ(list->currentText(), QStringLiteral("Kontor")); // it starts at the current printer
            // QPixmap::save() does not create directories, so the path is made first. The picture
            // is a by-product: neither result is checked.
            QDir().mkpath(QStringLiteral(BR_SCREENSHOT_DIR));
            w->grab().save(QStringLiteral(BR_SCREENSHOT_DIR "/printer-dialog.png"));
            // Moves from "Kontor" to the first queue, so the answer after OK cannot be mistaken
            // for the printer that was current at the start.
            list->setCurrentIndex(0);
            dialog->findChild<QDialogButtonBox *>()->button(press)->click();
        });
        const auto answer = qtPrompt.choosePrinter(QStringLiteral("Skriveroppsett"), queues, QStringLiteral("Kontor"));
        EXPECT_EQ(answer, press == QDialogButtonBox::Ok ? std::optional<QString>(QStringLiteral("EPSON_TM_T88"))
                                                        : std::nullopt);
        EXPECT_TRUE(op.acted());
    }
}

// Covers the three ways a modal show can end: the model is hidden by a handler, the operator
// closes the view, or the model is hidden while the view is still being shown. In all three the
// view must be gone as soon as showForm() returns, without help from processDeferredDeletes().
TEST(QtOperatorPrompt, ModalWindowLastsUntilItsModelHidesOrItIsClosed)
{
    QtOperatorPrompt qtPrompt;
    QPointer<TestView> lastView;
    Form *viewedModel = nullptr;
    std::function<void(Form &, TestView &)> buildView;
    // One factory serves all the scenes. Each scene sets buildView to equip the new view, and
    // lastView turns null by itself when that view is deleted.
    qtPrompt.registerView(QStringLiteral("frmLogin"), [&](Form &model) {
        auto *view = new TestView;
        lastView = view;
        viewedModel = &model;
        if (buildView)
            buildView(model, *view);
        return view;
    });

    // The OK button's handler hides the window; the show returns and the view goes.
    {
        Form login(QStringLiteral("frmLogin"));
        buildView = [](Form &model, TestView &view) {
            auto *ok = new QPushButton(QStringLiteral("OK"), &view);
            QObject::connect(ok, &QPushButton::clicked, [&model] { model.setVisible(false); });
        };
        Operator op([](QWidget *w) {
            EXPECT_TRUE(w->isModal() || w->windowModality() == Qt::ApplicationModal);
            w->findChild<QPushButton *>()->click();
        });
        qtPrompt.showForm(login, true);
        EXPECT_TRUE(op.acted());
        EXPECT_EQ(viewedModel, &login);
        EXPECT_FALSE(login.isVisible());
        // Hiding and closing differ: a window hidden by its own code stays loaded, whereas the
        // scenes below expect it unloaded once the operator has closed it.
        EXPECT_FALSE(login.isUnloaded());
        EXPECT_TRUE(lastView.isNull());
    }

    // Closed by the operator (window frame, Escape): the window is unloaded.
    for (bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Escape" : "frame");
        Form login(QStringLiteral("frmLogin"));
        // Clears the OK button's setup from the scene before, leaving a bare dialog.
        buildView = {};
        Operator op([byEscape](QWidget *w) {
            if (byEscape)
                pressEscape(w);
            else
                w->close();
        });
        qtPrompt.showForm(login, true);
        EXPECT_TRUE(op.acted());
        EXPECT_TRUE(login.isUnloaded());
        EXPECT_TRUE(lastView.isNull());
    }

    // A window that closes itself as it is shown (an automatic login) does
    // not leave the program waiting.
    {
        Form login(QStringLiteral("frmLogin"));
        bool wasVisibleWhenShown = false;
        buildView = [&wasVisibleWhenShown](Form &model, TestView &view) {
            // Runs inside the show, so the model is hidden before any waiting has begun. A wait
            // that started afterwards would have nothing left to end it.
            view.onShow = [&model, &wasVisibleWhenShown] {
                wasVisibleWhenShown = model.isVisible();
                model.setVisible(false);
            };
        };
        // Expected to stay idle. If the prompt does wait, this fails the test and closes the
        // dialog, so the call still returns.
        Operator watchdog([](QWidget *w) {
            ADD_FAILURE() << "the prompt waited on a window already hidden";
            w->close();
        });
        qtPrompt.showForm(login, true);
        EXPECT_FALSE(watchdog.acted());
        EXPECT_TRUE(wasVisibleWhenShown);
        EXPECT_FALSE(login.isVisible());
        EXPECT_TRUE(lastView.isNull());
        // A dialog left modal would keep blocking input to the other windows after the call had
        // returned.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// Hiding keeps the view for the next show, whereas closing it or destroying the model gives it up.
// The count of factory calls tells a reused view from a new one.
TEST(QtOperatorPrompt, ModelessWindowFollowsItsModel)
{
    QtOperatorPrompt qtPrompt;
    int viewsMade = 0;
    qtPrompt.registerView(QStringLiteral("frmMain"), [&viewsMade](Form &) {
        ++viewsMade;
        return new QWidget;
    });

    Form mainForm(QStringLiteral("frmMain"));
    qtPrompt.showForm(mainForm, false);
    QPointer<QWidget> view = qtPrompt.viewOf(mainForm);
    ASSERT_FALSE(view.isNull());
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(mainForm.isVisible());

    mainForm.setVisible(false);
    EXPECT_FALSE(view->isVisible());
    qtPrompt.showForm(mainForm, false);
    EXPECT_EQ(qtPrompt.viewOf(mainForm), view.data());
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(viewsMade, 1);

    // The operator closes it: the window is unloaded and its view goes.
    view->close();
    EXPECT_TRUE(mainForm.isUnloaded());
    // The prompt must have let go of the view already, even if the widget itself waits for its
    // deferred deletion. That is why the QPointer is checked after the queue has been processed.
    EXPECT_EQ(qtPrompt.viewOf(mainForm), nullptr);
    processDeferredDeletes();
    EXPECT_TRUE(view.isNull());

    // Shown again after unloading: a new view. A model that goes takes its view along.
    {
        // Another Form with the same name gets a view of its own, so the count rises to 2: views
        // belong to the model and not to its name. The inner scope destroys the model while the
        // prompt lives on.
        Form second(QStringLiteral("frmMain"));
        qtPrompt.showForm(second, false);
        view = qtPrompt.viewOf(second);
        ASSERT_FALSE(view.isNull());
        EXPECT_EQ(viewsMade, 2);
    }
    processDeferredDeletes();
    EXPECT_TRUE(view.isNull());
}

// No Operator is set up because no dialog should come. That the modal call returns at all is part
// of what is tested.
TEST(QtOperatorPrompt, WindowWithoutAViewIsNotShown)
{
    QtOperatorPrompt qtPrompt;
    Form unknown(QStringLiteral("frmUnknown"));
    qtPrompt.showForm(unknown, true);
    qtPrompt.showForm(unknown, false);
    EXPECT_FALSE(unknown.isVisible());
    EXPECT_EQ(qtPrompt.viewOf(unknown), nullptr);
}

// Every kind of box the real prompt shows is reported when it opens inside a
// write; a window that is not modal does not wait and is not.
TEST(QtOperatorPrompt, EveryBoxOpenedInsideAWriteIsReported)
{
    QStringList reported;
    // The setter hands back the reaction that was in force, which is kept and restored at the end.
    const BoxInsideWrite suite = setBoxInsideWriteReaction([&](const QString &box, const QString &holder) {
        reported << box + QStringLiteral(" @ ") + holder;
    });
    QString holder = QStringLiteral("/data/BrastelPOS.mdb");
    // The probe reads `holder` by reference at each call, so changing the variable later switches
    // between an open write and none. It has to be removed before the variable goes out of scope.
    setOpenWriteProbe([&] { return holder; });
    QtOperatorPrompt qtPrompt;
    qtPrompt.registerView(QStringLiteral("frmLogin"), [](Form &) { return new QDialog; });
    Form login(QStringLiteral("frmLogin"));
    const auto showAll = [&] {
        // An Operator cannot be copied or moved, as it holds a QTimer and its callback captures
        // `this`. Returning it works because it is built directly in the caller's variable.
        const auto escape = [] { return Operator([](QWidget *w) { pressEscape(w); }); };
        {
            auto op = escape();
            qtPrompt.messageBox(QStringLiteral("Skal salget avbrytes?"), MsgButtons::YesNo, MsgIcon::Question,
                                QStringLiteral("BrastelPOS"));
        }
        {
            auto op = escape();
            qtPrompt.inputBox(QStringLiteral("Antall:"), QStringLiteral("Antall"));
        }
        {
            auto op = escape();
            qtPrompt.chooseColor(QStringLiteral("Farge"), 0);
        }
        {
            auto op = escape();
            qtPrompt.choosePrinter(QStringLiteral("Skriveroppsett"), {QStringLiteral("Kontor")}, QString());
        }
        {
            auto op = escape();
            qtPrompt.showForm(login, true);
        }
        // Returns at once and should add no report, which is why the expected list ends with the
        // modal window.
        qtPrompt.showForm(login, false);
        // The same Form is used in both rounds, so it is unloaded and its view cleared away before
        // the next one.
        login.unload();
        processDeferredDeletes();
    };
    showAll();
    const QString at = QStringLiteral(" @ /data/BrastelPOS.mdb");
    // The order is that of the calls in showAll(), and each entry joins the box's description and
    // the holder with " @ ".
    EXPECT_EQ(reported, (QStringList{QStringLiteral("message box \"Skal salget avbrytes?\"") + at,
                                     QStringLiteral("input box \"Antall:\"") + at,
                                     QStringLiteral("colour dialog \"Farge\"") + at,
                                     QStringLiteral("printer dialog \"Skriveroppsett\"") + at,
                                     QStringLiteral("modal window frmLogin") + at}));

    reported.clear();
    // An empty holder stands for no open write. The same boxes are then shown again, and none may
    // be reported.
    holder.clear();
    showAll();
    EXPECT_TRUE(reported.isEmpty()) << "nothing is reported without a write";
    setOpenWriteProbe({});
    setBoxInsideWriteReaction(suite);
}
