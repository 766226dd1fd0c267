/*
 * Checks the scripted operator that answers message boxes, input boxes and windows in place of a
 * person. Expectations are queued in order; a question takes the next one, is recorded, and gets
 * the scripted answer. A question that does not fit makes one test failure and gets a harmless
 * answer, so the asking code can go on. EXPECT_NONFATAL_FAILURE catches these failures and passes
 * only if its statement makes exactly one, with the given text in it. Expectations left over are
 * reported by verify() or when the script is destroyed.
 */
#include "ScriptedPrompt.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace br;

namespace {

// A window that its own button hides without unloading it; the tests tell the two apart by
// isVisible() and isUnloaded().
class LoginModel : public Form
{
public:
    LoginModel() : Form(QStringLiteral("frmLogin")) {}
    void cmdCancel_Click() { setVisible(false); }
    QString txtPassword;
};

// Keeps a cancelled box apart from an empty answer: no value gives the bare word, an empty text
// gives two quotes.
std::string answerText(const std::optional<QString> &answer)
{
    if (!answer)
        return "cancelled";
    std::string text(1, '"');
    text += answer->toStdString();
    text += '"';
    return text;
}

} // namespace

TEST(ScriptedPrompt, AnswersTheScriptInOrderAndRecordsTheQuestions)
{
    // The outer script is only there to be found again: it gets no expectations, and its address
    // shows that the inner ScopedPrompt puts back what it replaced.
    OperatorPrompt *before = nullptr;
    ScriptedPrompt outerScript;
    ScopedPrompt outer(outerScript);
    before = &prompt();

    ScriptedPrompt script;
    {
        ScopedPrompt installed(script);
        // A part of the question is enough: this fits "Vil du avslutte programmet?". Names of
        // windows must match in full.
        script.expectMessage(QStringLiteral("Vil du avslutte"), MsgResult::No)
            .withButtons(MsgButtons::YesNo)
            .withIcon(MsgIcon::Question)
            .withTitle(QStringLiteral("BrastelPOS"));
        script.expectInput(QStringLiteral("Passord"), QStringLiteral("hemmelig")).masked();
        script.expectInput(QStringLiteral("Antall"), std::nullopt).withDefault(QStringLiteral("1"));
        // The action runs while showForm is under way, with the window already visible, and has to
        // close it because it is modal.
        script.expectForm<LoginModel>(QStringLiteral("frmLogin"), [](LoginModel &f) {
            EXPECT_TRUE(f.isVisible());
            f.txtPassword = QStringLiteral("x");
            f.cmdCancel_Click();
        }).modal();
        // No action is needed here: a window that is not modal may stay open, as is checked below.
        script.expectForm(QStringLiteral("frmMain")).modal(false);

        EXPECT_EQ(prompt().messageBox(QStringLiteral("Vil du avslutte programmet?"), MsgButtons::YesNo,
                                      MsgIcon::Question, QStringLiteral("BrastelPOS")),
                  MsgResult::No);
        EXPECT_EQ(prompt().inputBox(QStringLiteral("Passord:"), QStringLiteral("Pålogging"), {}, true),
                  QStringLiteral("hemmelig"));
        EXPECT_EQ(prompt().inputBox(QStringLiteral("Antall:"), QString(), QStringLiteral("1")),
                  std::nullopt);
        LoginModel login;
        prompt().showForm(login, true);
        EXPECT_EQ(login.txtPassword, QStringLiteral("x"));
        EXPECT_FALSE(login.isVisible());
        EXPECT_FALSE(login.isUnloaded());
        Form mainForm(QStringLiteral("frmMain"));
        prompt().showForm(mainForm, false);
        EXPECT_TRUE(mainForm.isVisible());
        // The five expectations are used up by now, so this sixth question finds none.
        EXPECT_NONFATAL_FAILURE(msgBox(QStringLiteral("Ferdig."), MsgIcon::Information, QString()),
                                "nothing more was scripted");
    }
    EXPECT_EQ(&prompt(), before);

    // The last box was not scripted: one failure, and it is still recorded.
    EXPECT_EQ(script.pendingCount(), 0u);
    // Five scripted questions and the unscripted one, numbered from 0 in the order asked: the
    // password is 1 and the login window 3.
    ASSERT_EQ(script.asked().size(), 6u);
    EXPECT_EQ(script.asked()[1].kind, ScriptedPrompt::Kind::Input);
    EXPECT_TRUE(script.asked()[1].masked);
    EXPECT_EQ(script.asked()[1].title, QStringLiteral("Pålogging"));
    EXPECT_EQ(script.asked()[3].text, QStringLiteral("frmLogin"));
    EXPECT_TRUE(script.asked()[3].modal);
    EXPECT_EQ(script.messageTexts(),
              QStringList({QStringLiteral("Vil du avslutte programmet?"), QStringLiteral("Ferdig.")}));
}

TEST(ScriptedPrompt, AnUnscriptedQuestionFailsTheTest)
{
    ScriptedPrompt script;
    // Starts as Yes, so that the No below can only come from the prompt.
    MsgResult answer = MsgResult::Yes;
    EXPECT_NONFATAL_FAILURE(answer = script.messageBox(QStringLiteral("Slette varen?"), MsgButtons::YesNo,
                                                       MsgIcon::Question, QStringLiteral("Varer")),
                            "Unexpected message box \"Slette varen?\", title \"Varer\", buttons YesNo");
    EXPECT_EQ(answer, MsgResult::No);
    ASSERT_EQ(script.asked().size(), 1u);
}

// The harmless answer depends on the buttons: Cancel where there is one, OK where it stands alone.
// An input box counts as cancelled.
TEST(ScriptedPrompt, AMismatchFailsTheTestAndGetsTheSafeAnswer)
{
    using Ask = std::function<std::string(ScriptedPrompt &)>;
    // Each Ask puts one fixed question and turns the reply into text, so that boxes with different
    // reply types fit one table.
    const Ask yesNoBox = [](ScriptedPrompt &s) {
        return std::string(toString(s.messageBox(QStringLiteral("Lagre endringene?"), MsgButtons::YesNoCancel,
                                                 MsgIcon::Question, QStringLiteral("Varer"))));
    };
    const Ask okBox = [](ScriptedPrompt &s) {
        return std::string(toString(s.messageBox(QStringLiteral("Feil i fil"), MsgButtons::OK,
                                                 MsgIcon::Critical, QStringLiteral("Import"))));
    };
    const Ask passwordBox = [](ScriptedPrompt &s) {
        return answerText(s.inputBox(QStringLiteral("Passord:"), QStringLiteral("Pålogging"), {}, false));
    };
    struct Case
    {
        const char *name;
        std::function<void(ScriptedPrompt &)> script;
        Ask ask;
        const char *failure;
        std::string answer;
    };
    // Each script differs from its question in one respect, and the failure has to name it. No
    // default button is passed in any question, yet the report says Yes for YesNoCancel: the first
    // button counts as the default.
    const Case cases[] = {
        {"other kind", [](ScriptedPrompt &s) { s.expectInput("Lagre", QStringLiteral("ja")); },
         yesNoBox, "kind: expected input box, got message box", "Cancel"},
        {"other text", [](ScriptedPrompt &s) { s.expectMessage("Slette", MsgResult::Yes); },
         yesNoBox, "text: expected \"Slette\", got \"Lagre endringene?\"", "Cancel"},
        {"other buttons",
         [](ScriptedPrompt &s) { s.expectMessage("Lagre", MsgResult::Yes).withButtons(MsgButtons::YesNo); },
         yesNoBox, "buttons: expected YesNo, got YesNoCancel", "Cancel"},
        {"other icon",
         [](ScriptedPrompt &s) { s.expectMessage("Feil", MsgResult::OK).withIcon(MsgIcon::Exclamation); },
         okBox, "icon: expected Exclamation, got Critical", "OK"},
        {"other title",
         [](ScriptedPrompt &s) { s.expectMessage("Feil", MsgResult::OK).withTitle("BrastelPOS"); },
         okBox, "title: expected \"BrastelPOS\", got \"Import\"", "OK"},
        {"other default button",
         [](ScriptedPrompt &s) { s.expectMessage("Lagre", MsgResult::Yes).withDefaultButton(MsgResult::No); },
         yesNoBox, "default button: expected No, got Yes", "Cancel"},
        {"answer not a button", [](ScriptedPrompt &s) { s.expectMessage("Feil", MsgResult::Yes); },
         okBox, "Scripted answer Yes is not a button of the message box", "OK"},
        {"unmasked password",
         [](ScriptedPrompt &s) { s.expectInput("Passord", QStringLiteral("x")).masked(); },
         passwordBox, "masked: expected yes, got no", "cancelled"},
        {"window in place of a box", [](ScriptedPrompt &s) { s.expectForm("frmLogin"); },
         passwordBox, "kind: expected window, got input box", "cancelled"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPrompt script;
        c.script(script);
        std::string answer;
        EXPECT_NONFATAL_FAILURE(answer = c.ask(script), c.failure);
        EXPECT_EQ(answer, c.answer);
        // A mismatch uses up its expectation; otherwise the script would report it a second time
        // when it is destroyed.
        EXPECT_EQ(script.pendingCount(), 0u);
    }
}

TEST(ScriptedPrompt, WindowsFollowTheirScriptedOperator)
{
    ScriptedPrompt script;
    // No action: the operator closes the window by its frame.
    script.expectForm("frmLogin");
    LoginModel closed;
    script.showForm(closed, true);
    // Closing by the frame unloads the window, unlike cmdCancel_Click, which only hides it.
    EXPECT_TRUE(closed.isUnloaded());

    // An action that leaves a modal window open would hang the program.
    script.expectForm("frmLogin", [](Form &) {});
    LoginModel leftOpen;
    EXPECT_NONFATAL_FAILURE(script.showForm(leftOpen, true), "Modal window frmLogin is still shown");
    // The prompt unloads the window itself after reporting it, so the caller does not go on with
    // an open modal window.
    EXPECT_TRUE(leftOpen.isUnloaded());

    // The typed action refuses a model of another type.
    script.expectForm<LoginModel>("frmMain", [](LoginModel &) { FAIL() << "must not run"; });
    // The name fits but the type is plain Form. Were the action run all the same, its FAIL would
    // be a second failure and break the check for exactly one.
    Form mainForm(QStringLiteral("frmMain"));
    EXPECT_NONFATAL_FAILURE(script.showForm(mainForm, false), "is not of the scripted model type");

    // A name must match in full.
    script.expectForm("frmLog");
    LoginModel other;
    EXPECT_NONFATAL_FAILURE(script.showForm(other, true), "name: expected \"frmLog\", got \"frmLogin\"");
    // After a mismatch the window is not shown at all.
    EXPECT_FALSE(other.isVisible());
}

TEST(ScriptedPrompt, ScriptLeftUnaskedFailsTheTest)
{
    ScriptedPrompt script;
    script.expectMessage("Lagre?", MsgResult::Yes);
    EXPECT_NONFATAL_FAILURE(script.verify(), "Scripted message box \"Lagre?\" was never asked");
    // verify() also empties the queue, so the end of the test does not report the same box again.
    EXPECT_EQ(script.pendingCount(), 0u);

    // The script goes out of scope inside the statement, so the failure from its destructor is
    // caught here.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompt dropped;
            dropped.expectInput("Antall", QStringLiteral("2"));
        },
        "Scripted input box \"Antall\" was never asked");
}
