/*
 * Checks that a prompt opened while a connection of the same thread holds a write transaction is
 * reported, with the box and the database path, and that one opened outside a write is not. The
 * fixture swaps the current reaction for one that collects reports in a list, and puts the earlier
 * one back when it is destroyed. The first test calls the check directly, through a table of steps
 * run before and after it; the second brings the earlier reaction back and goes through the
 * scripted prompt, where a report becomes a test failure.
 */
#include "DatabaseTestSupport.h"

#include "prompt/OpenWrite.h"
#include "ScriptedPrompt.h"

#include <gtest/gtest-spi.h>

#include <thread>

namespace br::dbtest {
namespace {

// Records what the prompts report instead of failing the test.
class BoxInsideWriteTest : public DbFixture
{
protected:
    BoxInsideWriteTest()
    {
        // The setter returns the reaction it replaces. The destructor has to put that one back,
        // since this lambda captures the fixture and must not be called after it is gone.
        suiteReaction = setBoxInsideWriteReaction([this](const QString &box, const QString &holder) {
            reported << box + QStringLiteral(" @ ") + holder;
        });
    }
    ~BoxInsideWriteTest() override { setBoxInsideWriteReaction(suiteReaction); }

    BoxInsideWrite suiteReaction;
    QStringList reported;
};

TEST_F(BoxInsideWriteTest, ABoxIsFoundOnlyWhileAConnectionOfTheThreadHoldsAWrite)
{
    createItems();
    Database reader;
    reader.open(path, Database::OpenMode::ReadOnly);
    struct Case
    {
        const char *name;
        std::function<void()> before, after;
        bool found;
    };
    // The cases share db and reader, so each has to end with no transaction open; the nested one
    // therefore commits twice.
    const Case cases[] = {
        {"no transaction", [] {}, [] {}, false},
        {"a write transaction", [&] { db.BeginTrans(); }, [&] { db.Rollback(); }, true},
        {"a savepoint inside it",
         [&] {
             db.BeginTrans();
             db.BeginTrans();
         },
         [&] {
             db.CommitTrans();
             db.CommitTrans();
         },
         true},
        {"after its commit",
         [&] {
             db.BeginTrans();
             addItem(QStringLiteral("a"), QStringLiteral("A"));
             db.CommitTrans();
         },
         [] {}, false},
        {"a reader's transaction, which keeps no writer waiting", [&] { reader.BeginTrans(); },
         [&] { reader.Rollback(); }, false},
        {"a write begun in SQL", [&] { db.Execute(QStringLiteral("BEGIN IMMEDIATE")); },
         [&] { db.Execute(QStringLiteral("ROLLBACK")); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reported.clear();
        c.before();
        checkNoOpenWrite(QStringLiteral("message box \"Lagre?\""));
        c.after();
        EXPECT_EQ(reported, c.found ? QStringList{QStringLiteral("message box \"Lagre?\" @ ") + path} : QStringList());
    }

    // Another thread's connection is that thread's own business.
    std::thread([&] {
        Database other;
        other.open(path);
        other.BeginTrans();
        // The list is shared with the main thread, which waits in join() and touches it only
        // afterwards.
        reported.clear();
        checkNoOpenWrite(QStringLiteral("message box \"Lagre?\""));
        EXPECT_EQ(reported.size(), 1) << "its own";
        other.Rollback();
    }).join();
    reported.clear();
    checkNoOpenWrite(QStringLiteral("message box \"Lagre?\""));
    EXPECT_TRUE(reported.isEmpty());

    // So is a test's other till, in this thread.
    Database otherTill;
    otherTill.open(path);
    otherTill.standForAnotherProgram();
    otherTill.BeginTrans();
    checkNoOpenWrite(QStringLiteral("message box \"Lagre?\""));
    otherTill.Rollback();
    EXPECT_TRUE(reported.isEmpty());
}

// The suite's own reaction, reached through the scripted prompt: every test
// that opens a box inside a write fails.
TEST_F(BoxInsideWriteTest, TheScriptedPromptFailsATestThatAsksInsideAWrite)
{
    setBoxInsideWriteReaction(suiteReaction);
    ScriptedPrompt script;
    ScopedPrompt scoped(script);
    script.expectMessage(QStringLiteral("Skal salget avbrytes?"), MsgResult::Yes);
    script.expectInput(QStringLiteral("Antall"), QStringLiteral("2"));
    db.BeginTrans();
    // Passes only if the call raises exactly one nonfatal failure whose text contains the given
    // part.
    EXPECT_NONFATAL_FAILURE(prompt().messageBox(QStringLiteral("Skal salget avbrytes?"), MsgButtons::YesNo,
                                                MsgIcon::Question, QStringLiteral("BrastelPOS")),
                            "message box \"Skal salget avbrytes?\"");
    EXPECT_NONFATAL_FAILURE(prompt().inputBox(QStringLiteral("Antall"), QStringLiteral("Antall")),
                            "waits while a write transaction is open");
    // With the write gone, the same reaction must stay silent and the box is answered as scripted.
    db.Rollback();
    script.expectMessage(QStringLiteral("Lagret."), MsgResult::OK);
    msgBox(QStringLiteral("Lagret."), MsgIcon::Information, QStringLiteral("BrastelPOS"));
}

} // namespace
} // namespace br::dbtest
