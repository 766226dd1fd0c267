/*
 * Drives StepRunner with steps that throw numbered errors and checks which ones it passes over,
 * which ones it asks the operator about, and what follows each answer. A scripted prompt plays the
 * operator, and a settable clock measures waiting without real delay. The policy handed to the
 * runner decides how a number is treated, and a quiet stretch overrides that until it goes out of
 * scope.
 */
#include "import/StepRunner.h"
#include "TillTexts.h"

#include "base/Clock.h"
#include "base/EndProgram.h"
#include "db/DbError.h"
#include "ScriptedPrompt.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <optional>

namespace br {
namespace {

using br::test::EndImportQuestion;

using test::T;

// Each failure of a full import and of an update: shown or not, and how long
// the run waited before it went on.
TEST(StepRunner, PassesOverTheOperationsNumbersAndShowsTheRest)
{
    struct Case { int number; bool fullImport; bool shown; double paused; };
    // The policy matters for LockCountExceeded: a full import waits 2 seconds and goes on, an
    // update asks at once.
    const Case cases[] = {
        {DbErr::NoSuchItem, true, false, 0},          {DbErr::NoSuchItem, false, false, 0},
        {DbErr::NoCurrentRow, true, false, 0},        {DbErr::NoCurrentRow, false, false, 0},
        {DbErr::LockCountExceeded, true, false, 2},   {DbErr::LockCountExceeded, false, true, 0},
        {DbErr::RequiredNull, true, true, 0},         {94, false, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.number << (c.fullImport ? " full import" : " update"));
        SettableClock clock;
        // The clock is global to the program, so the one before is put back at the end of each
        // case. A pause shows as movement of this clock: 2 becomes 2000 ms, and 0 means it stood
        // still.
        Clock *const before = setClock(&clock);
        const QDateTime start = clock.now();
        ScriptedPrompt script;
        ScopedPrompt scoped{script};
        if (c.shown)
            script.expectMessage(QString::number(c.number) + T(" Feilen.\n\n") + EndImportQuestion, MsgResult::No)
                .withTitle(T("Feilmelding"))
                .withDefaultButton(MsgResult::No);

        StepRunner runner(c.fullImport ? fullImportPolicy() : updatePolicy());
        bool after = false;
        // A failed step gives false but does not stop the runner: after a passed-over error, or
        // the answer No, the next step still runs.
        EXPECT_FALSE(runner.step([&] { throw DbError(c.number, T("Feilen.")); }));
        EXPECT_TRUE(runner.step([&] { after = true; }));
        EXPECT_TRUE(after);
        EXPECT_EQ(runner.failures(), 1);
        EXPECT_EQ(start.msecsTo(clock.now()), qint64(c.paused * 1000));
        script.verify();
        setClock(before);
    }
}

// What was stored before the question is kept: the operation's own step
// before it runs first, and only before a question.
TEST(StepRunner, YesInTheErrorQuestionEndsTheProgram)
{
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
    int committed = 0;
    script.expectMessage(T("3022 Dobbel nøkkel."), MsgResult::Yes).whileShown([&] { EXPECT_EQ(committed, 1); });
    // Ending the program becomes an exception here, so the test process lives on and can read the
    // exit code.
    const EndProgramHandler before = setEndProgramHandler(throwProgramEnded);
    StepRunner runner(fullImportPolicy());
    runner.setBeforeQuestion([&] { ++committed; });
    runner.step([] { throw DbError(DbErr::NoSuchItem, T("Kolonnen finnes ikke.")); });
    // NoSuchItem was passed over without a question, so the step before a question has not run
    // yet.
    EXPECT_EQ(committed, 0);
    std::optional<int> ended;
    bool next = false;
    try {
        runner.step([] { throw DbError(DbErr::DuplicateKey, T("Dobbel nøkkel.")); });
        next = true;
    } catch (const ProgramEnded &e) {
        ended = e.exitCode;
    }
    setEndProgramHandler(before);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(next);
    EXPECT_EQ(committed, 1);
}

TEST(StepRunner, AQuietStretchPassesOverEveryFailure)
{
    ScriptedPrompt script; // no question may come
    ScopedPrompt scoped{script};
    StepRunner runner(updatePolicy());
    {
        StepRunner::QuietStretch quiet(runner);
        EXPECT_FALSE(runner.step([] { throw DbError(DbErr::RequiredNull, T("Null.")); }));
        EXPECT_FALSE(runner.step([] { throw NumberedError(94, T("Ugyldig bruk av Null")); }));
    }
    EXPECT_EQ(runner.failures(), 2);
    // The stretch has ended with its block, so the same error that was quiet above is asked about
    // again.
    script.expectMessage(T("3314 Null."), MsgResult::No);
    EXPECT_FALSE(runner.step([] { throw DbError(DbErr::RequiredNull, T("Null.")); }));
}

} // namespace
} // namespace br
