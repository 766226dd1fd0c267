/*
 * Checks the question that ShowError puts to the operator and what follows from the answer. The
 * showError helper installs a prompt and an end handler that throws, so ending the program shows
 * up as an exit code in Outcome and the test process lives on. One test scripts the operator's
 * answers; the other uses the command line prompt and reads standard error.
 */
#include "core/ShowError.h"

#include "base/EndProgram.h"
#include "form/CommandLinePrompt.h"
#include "ScriptedPrompt.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace br {
namespace {

using test::T;

const QString question = T("3314 Feltet Products.ID kan ikke være Null.\n\n"
                           "Skal programmet avslutte (data blir ikke lagret)?");

// One of the two is set: returned when ShowError came back, ended when it ended the program.
struct Outcome
{
    std::optional<bool> returned;
    std::optional<int> ended;
};

Outcome showError(OperatorPrompt &prompt)
{
    ScopedPrompt scoped{prompt};
    const EndProgramHandler before = setEndProgramHandler(throwProgramEnded);
    Outcome out;
    try {
        out.returned = ShowError(NumberedError(3314, T("Feltet Products.ID kan ikke være Null.")));
    } catch (const ProgramEnded &e) {
        out.ended = e.exitCode;
    }
    setEndProgramHandler(before);
    return out;
}

TEST(ShowError, YesEndsTheProgramNoGoesOn)
{
    struct Case { MsgResult answer; std::optional<bool> returned; std::optional<int> ended; };
    // No goes on and gives true; Yes ends with status 1, so there is no return value.
    const Case cases[] = {
        {MsgResult::No, true, std::nullopt},
        {MsgResult::Yes, std::nullopt, 1},
    };
    for (const Case &c : cases) {
        ScriptedPrompt script;
        script.expectMessage(question, c.answer)
            .withTitle(T("Feilmelding"))
            .withButtons(MsgButtons::YesNo)
            .withIcon(MsgIcon::Critical)
            .withDefaultButton(MsgResult::No);
        const Outcome out = showError(script);
        EXPECT_EQ(out.returned, c.returned) << toString(c.answer);
        EXPECT_EQ(out.ended, c.ended) << toString(c.answer);
        // Asserted, because the next line indexes the first entry.
        ASSERT_EQ(script.asked().size(), 1u);
        EXPECT_EQ(script.asked()[0].text, question);
    }
}

TEST(ShowError, ACommandLineJobEndsWithStatusOne)
{
    CommandLinePrompt job(T("BrastelPOS"));
    testing::internal::CaptureStderr();
    const Outcome out = showError(job);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.ended, 1);
    // Tests that returned is unset; a stored false would fail here.
    EXPECT_FALSE(out.returned);
    EXPECT_NE(written.find("BrastelPOS: 3314 Feltet Products.ID kan ikke være Null."), std::string::npos) << written;
    EXPECT_NE(written.find("BrastelPOS: Skal programmet avslutte (data blir ikke lagret)?"), std::string::npos) << written;
}

} // namespace
} // namespace br
