/*
 * Checks how a prompt for jobs started from the command line behaves when nobody is there to
 * answer. Plain messages are written to standard error and the job goes on, but a real question,
 * an input box or a modal window ends the program with status 1. The ask helper runs one such call
 * and records the outcome, and the tests compare that record.
 */
#include "form/CommandLinePrompt.h"
#include "base/EndProgram.h"
#include "TestForm.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace br {
namespace {

using test::T;

// What a question to a job's prompt did: the answer it gave, or the status
// the program ended with; and what it wrote to standard error.
struct Asked
{
    std::optional<MsgResult> answer;
    std::optional<int> ended;
    std::string standardError;
};

// Ending the program would also end the test run, so the handler is swapped for one that throws
// ProgramEnded, and the exit code is taken from the exception. The former handler is put back
// before returning. Each call makes a new prompt, so nothing carries over from one question to the
// next.
Asked ask(const std::function<std::optional<MsgResult>(OperatorPrompt &)> &question)
{
    CommandLinePrompt prompt(T("BrastelPOS"));
    const EndProgramHandler before = setEndProgramHandler(throwProgramEnded);
    Asked out;
    testing::internal::CaptureStderr();
    try {
        out.answer = question(prompt);
    } catch (const ProgramEnded &e) {
        out.ended = e.exitCode;
    }
    out.standardError = testing::internal::GetCapturedStderr();
    setEndProgramHandler(before);
    return out;
}

const std::string endsTheJob = "BrastelPOS: Ingen kan svare på spørsmålet når jobben er startet fra kommandolinjen: "
                               "jobben avsluttes.\n";

TEST(CommandLinePrompt, MessagesGoToStandardErrorAndAQuestionEndsTheJob)
{
    const QString text = T("3078 - Cannot find the table or query 'Tax'.\n\nSkal programmet avsluttes?");
    // Each line of text gets the program name in front, and the blank line between the two
    // paragraphs is dropped.
    const std::string written = "BrastelPOS: 3078 - Cannot find the table or query 'Tax'.\n"
                                "BrastelPOS: Skal programmet avsluttes?\n";

    // With only an OK button there is nothing to choose, so the prompt answers OK itself. The
    // prefix is the name given to the prompt's constructor; the title "Kasse 1" is not written.
    Asked told = ask([&](OperatorPrompt &p) { return p.messageBox(text, MsgButtons::OK, MsgIcon::Critical, T("Kasse 1")); });
    EXPECT_EQ(told.answer, MsgResult::OK);
    EXPECT_EQ(told.standardError, written);

    for (const MsgButtons buttons : {MsgButtons::YesNo, MsgButtons::OKCancel, MsgButtons::YesNoCancel, MsgButtons::RetryCancel,
                                     MsgButtons::AbortRetryIgnore}) {
        const Asked asked = ask([&](OperatorPrompt &p) { return p.messageBox(text, buttons, MsgIcon::None, T("Kasse 1")); });
        EXPECT_EQ(asked.ended, 1);
        EXPECT_EQ(asked.standardError, written + endsTheJob);
    }

    // Should inputBox return, the lambda gives no answer and ended stays empty, so the check on
    // status 1 fails.
    const Asked input = ask([](OperatorPrompt &p) {
        p.inputBox(T("Passord:"), T("Pålogging"), QString(), true);
        return std::nullopt;
    });
    EXPECT_EQ(input.ended, 1);
    EXPECT_EQ(input.standardError, "BrastelPOS: Passord:\n" + endsTheJob);
}

// A job ends with a status that says whether it went on past an error, so
// the prompt counts the messages told with the error or the warning icon.
TEST(CommandLinePrompt, CountsTheErrorsItTold)
{
    CommandLinePrompt prompt(T("BrastelPOS"));
    testing::internal::CaptureStderr();
    prompt.messageBox(T("Import er ferdig."), MsgButtons::OK, MsgIcon::Information, T("Kasse 1"));
    prompt.messageBox(T("Merk."), MsgButtons::OK, MsgIcon::None, T("Kasse 1"));
    EXPECT_EQ(prompt.errorsTold(), 0);
    prompt.messageBox(T("3163 Feltet er for lite"), MsgButtons::OK, MsgIcon::Critical, T("Feilmelding"));
    // The variant with a default button is counted too: the Critical and the Exclamation message
    // together make 2, while Information and None added nothing.
    prompt.messageBoxWithDefault(T("Sjekk terminalen."), MsgButtons::OK, MsgIcon::Exclamation, T("Kasse 1"), MsgResult::OK);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(prompt.errorsTold(), 2);
}

TEST(CommandLinePrompt, AModalWindowEndsTheJobAndAnotherHasNoView)
{
    test::TestForm progress;
    const Asked shown = ask([&](OperatorPrompt &p) {
        p.showForm(progress, false);
        return std::nullopt;
    });
    // This asks whether the optional holds a value, so even an ending with status 0 would fail
    // here.
    EXPECT_FALSE(shown.ended);
    EXPECT_TRUE(progress.isVisible());
    EXPECT_EQ(shown.standardError, "");

    test::TestForm dialog;
    const Asked modal = ask([&](OperatorPrompt &p) {
        p.showForm(dialog, true);
        return std::nullopt;
    });
    EXPECT_EQ(modal.ended, 1);
    EXPECT_EQ(modal.standardError, "BrastelPOS: Test\n" + endsTheJob);
}

} // namespace
} // namespace br
