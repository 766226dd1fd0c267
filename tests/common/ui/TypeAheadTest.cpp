#include "ui/TypeAhead.h"

#include "form/Form.h"
#include "ui/FormView.h"
#include "ui/QtOperatorPrompt.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QTest>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace br;

namespace {

// A window of the program's own opened as a box (the quantity, the price).
class ValueForm : public Form
{
public:
    explicit ValueForm(const QString &name = QStringLiteral("frmValue")) : Form(name, QStringLiteral("Antall"))
    {
        tbValue.setText(QStringLiteral("0"));
        tbValue.setTabIndex(0);
        cmdOK.setTabIndex(1);
        setDefaultButton(&cmdOK);
        connectHandlers();
        moveFocus(&tbValue);
    }

    BR_CONTROL(TextBox, tbValue);
    BR_CONTROL(CommandButton, cmdOK, "OK");
    BR_HANDLER(cmdOK_Click);
    BR_HANDLER(tbValue_GotFocus);

    QString answer;
};

inline void ValueForm::cmdOK_Click()
{
    answer = tbValue.text();
    unload();
}

inline void ValueForm::tbValue_GotFocus()
{
    tbValue.setSelection(0, int(tbValue.text().size()));
}

// A sale screen in small: a product field, and keys that open boxes as the
// till's tender and log-in keys do. What each box was given is noted.
class TypingForm : public Form
{
public:
    TypingForm() : Form(QStringLiteral("frmTyping"), QStringLiteral("Typing"))
    {
        setKeyPreview(true);
        tbProductID.setTabIndex(0);
        tbQty.setTabIndex(1);
        // The sale screen takes a scanner's code, into its product field.
        setCodeField(&tbProductID);
        connectHandlers();
    }

    BR_CONTROL(TextBox, tbProductID);
    BR_CONTROL(TextBox, tbQty);

    void Form_KeyDown(qint16 &KeyCode, qint16 &Shift) override
    {
        if (Shift != 0)
            return;
        const int key = KeyCode;
        if (key != keyF(10) && key != keyF(9) && key != keyF(8) && key != keyF(6) && key != vbKeyReturn)
            return;
        KeyCode = 0;
        if (key == vbKeyReturn && tbProductID.text() == QLatin1String("9001")) {
            // A product without a price: it asks for one itself.
            const RaisedByProgram asked;
            ValueForm box;
            box.Show(true);
            answers << box.answer;
            scanned << tbProductID.text();
            tbProductID.setSelection(0, int(tbProductID.text().size()));
        } else if (key == vbKeyReturn && tbProductID.text() == QLatin1String("9003")) {
            // A product with a serial number: a code, which may be scanned.
            const RaisedByProgram asked;
            const AsksForACode code;
            answers << prompt().inputBox(QStringLiteral("Serienummer?"), QStringLiteral("Serienummer")).value_or(QStringLiteral("<avbrutt>"));
            scanned << tbProductID.text();
            tbProductID.setSelection(0, int(tbProductID.text().size()));
        } else if (key == vbKeyReturn && tbProductID.text() == QLatin1String("9002")) {
            // A product that fails: the program tells it.
            msgBox(QStringLiteral("Kvitteringen for bong nr. 1 ble ikke skrevet ut helt."), MsgIcon::Exclamation, QStringLiteral("Typing"));
            answers << QStringLiteral("<lest>");
            scanned << tbProductID.text();
            tbProductID.setSelection(0, int(tbProductID.text().size()));
        } else if (key == keyF(6)) {
            ValueForm box;
            box.Show(true);
            answers << box.answer;
            tbProductID.SetFocus();
        } else if (key == keyF(10)) {
            // A tender: the amount box.
            answers << prompt().inputBox(QStringLiteral("Beløp:"), QStringLiteral("BETALING")).value_or(QStringLiteral("<avbrutt>"));
        } else if (key == keyF(9)) {
            // A log-in and then the window it lets the operator into: two
            // boxes in a row from one key.
            answers << prompt().inputBox(QStringLiteral("Passord:"), QStringLiteral("Logg inn")).value_or(QStringLiteral("<avbrutt>"));
            answers << prompt().inputBox(QStringLiteral("Telling:"), QStringLiteral("Dagsoppgjør")).value_or(QStringLiteral("<avbrutt>"));
        } else if (key == keyF(8)) {
            const MsgResult answer = prompt().messageBox(QStringLiteral("Skal salget avbrytes?"), MsgButtons::YesNo,
                                                         MsgIcon::Question, QStringLiteral("Typing"));
            answers << (answer == MsgResult::Yes ? QStringLiteral("Ja") : QStringLiteral("Nei"));
        } else {
            // A scan: the product field's number is taken and offered again.
            scanned << tbProductID.text();
            tbProductID.setSelection(0, int(tbProductID.text().size()));
        }
    }

    bool hasKeyRule(int keyCode, int shift) const override
    {
        return shift == 0 && (keyCode == keyF(10) || keyCode == keyF(6) || keyCode == keyF(9) || keyCode == keyF(8) || keyCode == vbKeyReturn);
    }

    QStringList answers;
    QStringList scanned;
};

struct Key
{
    Qt::Key key;
    QString text;
};

// Keys as xdotool names them, as the window system reads them: "F10 1 5 0 Return".
std::vector<Key> keys(const QString &names)
{
    std::vector<Key> out;
    for (const QString &name : names.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (name == QLatin1String("Return"))
            out.push_back({Qt::Key_Return, QStringLiteral("\r")});
        else if (name == QLatin1String("Escape"))
            out.push_back({Qt::Key_Escape, QString(QChar(27))});
        else if (name == QLatin1String("Tab"))
            out.push_back({Qt::Key_Tab, QStringLiteral("\t")});
        else if (name.size() > 1 && name.startsWith(QLatin1Char('F')))
            out.push_back({Qt::Key(Qt::Key_F1 + name.mid(1).toInt() - 1), QString()});
        else
            out.push_back({Qt::Key(name.at(0).toUpper().unicode()), name});
    }
    return out;
}

class TypeAheadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_before = setPrompt(&m_prompt);
        m_prompt.registerView(form.name(), [](Form &f) {
            auto *view = new FormView(f);
            view->placeControls(6000, 2000, {{"tbProductID", 120, 120, 2000, 300}, {"tbQty", 2300, 120, 900, 300}});
            return view;
        });
        m_prompt.registerView(QStringLiteral("frmNote"), [](Form &f) {
            auto *view = new FormView(f);
            view->placeControls(3000, 1000, {{"tbValue", 120, 120, 1500, 300}, {"cmdOK", 1800, 120, 900, 300}});
            return view;
        });
        m_prompt.registerView(QStringLiteral("frmValue"), [](Form &f) {
            auto *view = new FormView(f, FormView::dialogOwner());
            view->placeControls(3000, 1000, {{"tbValue", 120, 120, 1500, 300}, {"cmdOK", 1800, 120, 900, 300}});
            return view;
        });
        form.Show();
        m_view = FormView::of(form);
        ASSERT_TRUE(m_view);
        FormView::setMainWindow(m_view);
        m_view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_view));
        ASSERT_EQ(form.activeControlName(), QStringLiteral("tbProductID"));
    }

    void TearDown() override
    {
        form.unload();
        FormView::setMainWindow(nullptr);
        setPrompt(m_before);
    }

    // The keys reach the program as the window system reads them, all at
    // once, for the window that has the keyboard when the first is read.
    void burst(const QString &names)
    {
        QWindow *window = QGuiApplication::focusWindow();
        ASSERT_TRUE(window);
        for (const Key &k : keys(names)) {
            QWindowSystemInterface::handleKeyEvent(window, QEvent::KeyPress, k.key, Qt::NoModifier, k.text);
            QWindowSystemInterface::handleKeyEvent(window, QEvent::KeyRelease, k.key, Qt::NoModifier, k.text);
        }
    }

    // Keys typed in real time, `paceMs` apart, each handed to the window
    // that has the keyboard as it is typed, while the program runs on.
    // With `to`, the keys go to that window, as the window system sends
    // them to the window the operator chose.
    void typeAtPace(const QString &names, int paceMs, QPointer<QWindow> to = nullptr)
    {
        int at = 0;
        const bool aimed = !to.isNull();
        for (const Key &k : keys(names)) {
            QTimer::singleShot(at, qApp, [k, to, aimed] {
                QWindow *window = aimed ? to.data() : QGuiApplication::focusWindow();
                if (!window)
                    return;
                QWindowSystemInterface::handleKeyEvent(window, QEvent::KeyPress, k.key, Qt::NoModifier, k.text);
                QWindowSystemInterface::handleKeyEvent(window, QEvent::KeyRelease, k.key, Qt::NoModifier, k.text);
            });
            at += paceMs;
        }
    }

    // A person's pace at the keyboard, and a scanner's.
    static constexpr int personMs = 120;
    static constexpr int scannerMs = 5;

    // Keys the operator types once `when` holds, from inside whatever wait
    // the program is in then (a box's own), at a person's pace unless told.
    struct Then
    {
        std::function<bool()> when;
        QString keys;
        int paceMs = personMs;
        // Done instead of typing, when set.
        std::function<void()> act = {};
    };

    // True once a box has been up this long: time enough for every key
    // typed before it to have reached it, were that wrong.
    static std::function<bool()> boxUpFor(int ms)
    {
        auto since = std::make_shared<QElapsedTimer>();
        return [since, ms] {
            if (!QApplication::activeModalWidget()) {
                since->invalidate();
                return false;
            }
            if (!since->isValid())
                since->start();
            return since->elapsed() >= ms;
        };
    }

    // Runs the program until `done`; a box still open long after is
    // cancelled (from inside its own wait), so a lost key fails the test
    // instead of hanging it.
    bool runUntil(const std::function<bool()> &done, std::vector<Then> thens = {})
    {
        bool late = false;
        QTimer watchdog;
        watchdog.setInterval(5000);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            late = true;
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        watchdog.start();
        // The program waits in its event loop, as it does for the operator.
        QEventLoop waiting;
        QTimer check;
        check.setInterval(5);
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (!thens.empty() && thens.front().when()) {
                const Then then = thens.front();
                thens.erase(thens.begin());
                // Stamped later than the box that is up.
                QThread::msleep(2);
                if (then.act)
                    then.act();
                else
                    typeAtPace(then.keys, then.paceMs);
            }
            if (done() || late)
                waiting.quit();
        });
        check.start();
        waiting.exec();
        watchdog.stop();
        // Whatever came after the last key has come too.
        QTest::qWait(100);
        return !late;
    }

    TypingForm form;

private:
    QtOperatorPrompt m_prompt;
    OperatorPrompt *m_before = nullptr;
    FormView *m_view = nullptr;
};

// The amount typed in one movement with the key that opens its box reaches
// the box whole, and the keys after the box go to the window under it.
TEST_F(TypeAheadTest, KeysTypedWithTheKeyThatOpensABoxReachTheBoxInOrder)
{
    burst(QStringLiteral("F10 1 5 0 Return 1 0 0 2 Return"));
    ASSERT_TRUE(runUntil([&] { return !form.scanned.isEmpty(); })) << form.answers.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(form.answers, QStringList{QStringLiteral("150")});
    EXPECT_EQ(form.scanned, QStringList{QStringLiteral("1002")});
    EXPECT_EQ(TypeAhead::held(), 0);
}

// The same with a box that is a window of the program's own.
TEST_F(TypeAheadTest, KeysTypedWithTheKeyThatOpensAWindowReachItInOrder)
{
    burst(QStringLiteral("F6 3 Return 1 0 0 1 Return"));
    ASSERT_TRUE(runUntil([&] { return !form.scanned.isEmpty(); })) << form.answers.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(form.answers, QStringList{QStringLiteral("3")});
    EXPECT_EQ(form.scanned, QStringList{QStringLiteral("1001")});
}

// Two boxes in a row from one key (a log-in, then the count): each gets
// what was typed for it, and nothing reaches the window under them.
TEST_F(TypeAheadTest, KeysTypedAheadOfTheNextBoxWaitForIt)
{
    burst(QStringLiteral("F9 k a s s e Return 1 2 Return"));
    ASSERT_TRUE(runUntil([&] { return form.answers.size() == 2; })) << form.answers.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(form.answers, (QStringList{QStringLiteral("kasse"), QStringLiteral("12")}));
    EXPECT_EQ(form.tbProductID.text(), QString());
    EXPECT_TRUE(form.scanned.isEmpty());
}

// A box the program raises by itself (a price the product asks for, a
// failure it tells, a question) takes only the keys typed once it is up: a
// scanner's next code typed before it waits, is not its answer, and is
// sold once the box has closed.
TEST_F(TypeAheadTest, ABoxTheProgramRaisesTakesOnlyKeysTypedOnceItIsUp)
{
    struct Case
    {
        const char *typed;
        const char *answer; // typed once the box is up
        QStringList answers;
        QStringList scanned;
    };
    const Case cases[] = {
        {"9 0 0 1 Return 1 0 0 2 Return", "2 5 Return", {QStringLiteral("25")},
         {QStringLiteral("9001"), QStringLiteral("1002")}},
        {"9 0 0 2 Return 1 0 0 3 Return", "Return", {QStringLiteral("<lest>")},
         {QStringLiteral("9002"), QStringLiteral("1003")}},
        // The key that raised the question makes no difference.
        {"F8 Return 1 0 0 1 Return", "n", {QStringLiteral("Nei")}, {QString(), QStringLiteral("1001")}},
        // A question answered by its access letter, and the scan after it.
        {"F8", "n 1 0 0 4 Return", {QStringLiteral("Nei")}, {QStringLiteral("1004")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        form.answers.clear();
        form.scanned.clear();
        form.tbProductID.setText(QString());
        int heldWhileUp = -1;
        burst(QString::fromLatin1(c.typed));
        const auto up = boxUpFor(150);
        ASSERT_TRUE(runUntil([&] { return form.scanned.size() == c.scanned.size(); },
                             {{[&] {
                                   if (!up())
                                       return false;
                                   heldWhileUp = TypeAhead::held();
                                   // Nothing typed before the box has answered it.
                                   return form.answers.isEmpty();
                               },
                               QString::fromLatin1(c.answer)}}))
            << form.answers.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(form.answers, c.answers);
        EXPECT_EQ(form.scanned, c.scanned);
        EXPECT_EQ(TypeAhead::held(), 0);
        EXPECT_GE(heldWhileUp, 0) << "the box did not stay up for the operator";
    }
}

// A window the operator chose through the window system (the window
// manager's list, Alt+Tab) has the keys, though another was shown after it.
TEST_F(TypeAheadTest, TheWindowTheOperatorChoseHasTheKeys)
{
    ValueForm note(QStringLiteral("frmNote"));
    note.Show();
    QWidget *noteView = FormView::of(note);
    ASSERT_TRUE(noteView);
    ASSERT_TRUE(QTest::qWaitForWindowActive(noteView));
    QTest::qWait(50);
    QWindowSystemInterface::handleWindowActivated(FormView::of(form)->windowHandle(), Qt::ActiveWindowFocusReason);
    ASSERT_TRUE(QTest::qWaitForWindowActive(FormView::of(form)));
    burst(QStringLiteral("1 0 0 5 Return"));
    EXPECT_TRUE(runUntil([&] { return !form.scanned.isEmpty(); }));
    EXPECT_EQ(form.scanned, QStringList{QStringLiteral("1005")});
    EXPECT_EQ(note.tbValue.text(), QStringLiteral("0"));
    note.unload();
}

// A scanner's code (keys a few milliseconds apart, ended by Enter) is a
// product number: whenever it comes while a box that takes none is up (in
// the stream that raised the box, in a burst of its own once the box is
// up, into a box the program raised or one the operator opened), it never
// answers the box and is sold once the box has closed. A box whose value
// is a code takes one scanned once it is up. The box gets what the
// operator typed for it at a person's pace.
TEST_F(TypeAheadTest, AScannersCodeIsSoldAfterTheBoxAndNeverAnswersIt)
{
    struct Case
    {
        const char *what;
        const char *first;
        int firstPace;
        std::vector<Then> (*after)(); // once the box is up
        QStringList answers;
        QStringList scanned;
    };
    const Case cases[] = {
        {"the next code in the stream that raised the price box", "* 9 0 0 1 * Return * 1 0 0 2 * Return", 5,
         [] { return std::vector<Then>{{boxUpFor(150), QStringLiteral("2 5 Return")}}; },
         {QStringLiteral("25")}, {QStringLiteral("9001"), QStringLiteral("1002")}},
        {"the next code a burst of its own once the price box is up", "* 9 0 0 1 * Return", 10,
         [] {
             return std::vector<Then>{{boxUpFor(100), QStringLiteral("* 1 0 0 2 * Return"), scannerMs},
                                      {boxUpFor(500), QStringLiteral("2 5 Return")}};
         },
         {QStringLiteral("25")}, {QStringLiteral("9001"), QStringLiteral("1002")}},
        {"a framed code whose keys a busy machine spread", "* 9 0 0 1 * Return", 10,
         [] {
             return std::vector<Then>{{boxUpFor(100), QStringLiteral("* 1 0 0 2 * Return"), 120},
                                      {boxUpFor(1500), QStringLiteral("2 5 Return")}};
         },
         {QStringLiteral("25")}, {QStringLiteral("9001"), QStringLiteral("1002")}},
        {"an unframed bar code at a scanner's pace", "* 9 0 0 1 * Return", 10,
         [] {
             return std::vector<Then>{{boxUpFor(100), QStringLiteral("7 0 4 0 0 0 0 1 2 3 4 5 6 Return"), 2},
                                      {boxUpFor(500), QStringLiteral("2 5 Return")}};
         },
         {QStringLiteral("25")}, {QStringLiteral("9001"), QStringLiteral("7040000123456")}},
        {"a message the product raised", "* 9 0 0 2 * Return * 1 0 0 3 * Return", 20,
         [] { return std::vector<Then>{{boxUpFor(150), QStringLiteral("Return")}}; },
         {QStringLiteral("<lest>")}, {QStringLiteral("9002"), QStringLiteral("1003")}},
        {"a question", "F8", 0,
         [] {
             return std::vector<Then>{{boxUpFor(100), QStringLiteral("* 1 0 0 1 * Return"), 20},
                                      {boxUpFor(500), QStringLiteral("n")}};
         },
         {QStringLiteral("Nei")}, {QStringLiteral("1001")}},
        {"the quantity window the operator opened", "F6", 0,
         [] {
             return std::vector<Then>{{boxUpFor(100), QStringLiteral("* 1 0 0 4 * Return"), 2},
                                      {boxUpFor(500), QStringLiteral("3 Return")}};
         },
         {QStringLiteral("3")}, {QStringLiteral("1004")}},
        {"the amount box the operator opened", "F10", 0,
         [] {
             return std::vector<Then>{{boxUpFor(100), QStringLiteral("* 1 0 0 5 * Return"), 30},
                                      {boxUpFor(600), QStringLiteral("1 5 0 Return")}};
         },
         {QStringLiteral("150")}, {QStringLiteral("1005")}},
        {"a serial number, scanned once its box is up", "* 9 0 0 3 * Return", 5,
         [] { return std::vector<Then>{{boxUpFor(400), QStringLiteral("* 7 7 7 * Return"), scannerMs}}; },
         {QStringLiteral("777")}, {QStringLiteral("9003")}},
        {"the next item's code right behind the product that asks for a serial number", "* 9 0 0 3 * Return * 1 0 0 6 * Return", 5,
         [] { return std::vector<Then>{{boxUpFor(400), QStringLiteral("a b 1 2 Return")}}; },
         {QStringLiteral("ab12")}, {QStringLiteral("9003"), QStringLiteral("1006")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        form.answers.clear();
        form.scanned.clear();
        form.tbProductID.setText(QString());
        typeAtPace(QString::fromLatin1(c.first), c.firstPace);
        ASSERT_TRUE(runUntil([&] { return form.scanned.size() == c.scanned.size() && form.answers.size() == c.answers.size(); },
                             c.after()))
            << form.answers.join(QLatin1Char('|')).toStdString() << " / " << form.scanned.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(form.answers, c.answers);
        EXPECT_EQ(form.scanned, c.scanned);
        EXPECT_EQ(TypeAhead::held(), 0);
    }
}

// A person's value goes into the box it is typed in at any pace a person
// types (a fast typist's 10 ms a key, the last digit rolled onto Enter):
// never held as a code, never sold as a product. A code that waits for the
// box to close is shown waiting, with the code, until it is sold.
TEST_F(TypeAheadTest, APersonsQuickValueGoesIntoTheBoxAndAWaitingCodeIsShown)
{
    const auto note = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("waitingCodes") && w->isVisible())
                return static_cast<QLabel *>(w)->text();
        return QString();
    };
    for (const int pace : {10, 20, 40}) {
        SCOPED_TRACE(pace);
        form.answers.clear();
        form.scanned.clear();
        typeAtPace(QStringLiteral("* 9 0 0 1 * Return"), 3);
        ASSERT_TRUE(runUntil([&] { return form.scanned.size() == 1; },
                             {{boxUpFor(300), QStringLiteral("1 0 0 Return"), pace}}));
        EXPECT_EQ(form.answers, QStringList{QStringLiteral("100")});
        EXPECT_EQ(form.scanned, QStringList{QStringLiteral("9001")});
    }
    form.answers.clear();
    form.scanned.clear();
    QString shown;
    typeAtPace(QStringLiteral("* 9 0 0 1 * Return"), 3);
    ASSERT_TRUE(runUntil([&] { return form.scanned.size() == 2; },
                         {{boxUpFor(300), QStringLiteral("* 1 0 0 2 * Return"), 3},
                          {boxUpFor(700), QString(), 0, [&] { shown = note(); }},
                          {boxUpFor(800), QStringLiteral("2 5 Return")}}));
    EXPECT_EQ(shown.toStdString(), "Skannet kode 1002 venter: den selges når vinduet er lukket.");
    EXPECT_EQ(form.answers, QStringList{QStringLiteral("25")});
    EXPECT_EQ(form.scanned, (QStringList{QStringLiteral("9001"), QStringLiteral("1002")}));
    EXPECT_EQ(note().toStdString(), "") << "the note stayed once the code was sold";
}

// A code scanned while another field of the window that takes it has the
// keys (the sale screen's seller field, its receipt) goes into the window's
// code field, whole; a person's keys stay in the field they are typed in.
TEST_F(TypeAheadTest, ACodeGoesIntoItsFieldWhicheverFieldHasTheKeys)
{
    form.answers.clear();
    form.scanned.clear();
    form.tbProductID.setText(QString());
    form.moveFocus(&form.tbQty);
    typeAtPace(QStringLiteral("1 2"), 10);
    ASSERT_TRUE(runUntil([&] { return form.tbQty.text() == QLatin1String("12"); }));
    EXPECT_EQ(form.activeControlName(), QStringLiteral("tbQty"));
    typeAtPace(QStringLiteral("* 1 0 0 2 * Return"), 3);
    ASSERT_TRUE(runUntil([&] { return !form.scanned.isEmpty(); }));
    EXPECT_EQ(form.scanned, QStringList{QStringLiteral("1002")});
    EXPECT_EQ(form.tbQty.text(), QStringLiteral("12"));
    EXPECT_EQ(TypeAhead::held(), 0);
}

// A modal window the operator leaves for the window under it (through the
// window manager): what is typed there never reaches the modal window, and
// waits for the window it was typed in until the modal one has closed.
TEST_F(TypeAheadTest, KeysTypedInAWindowAModalOneBlocksWaitForIt)
{
    QPointer<QWindow> main = FormView::of(form)->windowHandle();
    QPointer<QWidget> modal;
    bool untouched = false;
    typeAtPace(QStringLiteral("F6"), 0);
    const std::vector<Then> thens{
        // The operator chooses the sale screen and scans there.
        {boxUpFor(100), QString(), 0,
         [&] {
             modal = QApplication::activeModalWidget();
             QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(main, Qt::ActiveWindowFocusReason);
             typeAtPace(QStringLiteral("1 0 0 7 Return"), scannerMs, main);
         }},
        // Then goes back to the quantity window and types its value.
        {boxUpFor(600), QString(), 0,
         [&] {
             untouched = form.answers.isEmpty() && form.scanned.isEmpty() && modal
                         && QApplication::activeModalWidget() == modal && TypeAhead::held() > 0;
             QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(modal->windowHandle(), Qt::ActiveWindowFocusReason);
             typeAtPace(QStringLiteral("2 Return"), personMs);
         }},
    };
    ASSERT_TRUE(runUntil([&] { return !form.scanned.isEmpty(); }, thens)) << form.answers.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(untouched) << "the scan reached the window the operator left, or was not held";
    EXPECT_EQ(form.answers, QStringList{QStringLiteral("2")});
    EXPECT_EQ(form.scanned, QStringList{QStringLiteral("1007")});
    EXPECT_EQ(TypeAhead::held(), 0);
}

} // namespace
