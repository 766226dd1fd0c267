#include "KillPoints.h"

#include "base/EndProgram.h"
#include "base/FileFailure.h"
#include "base/ReplaceFile.h"
#include "TestHelpers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <memory>
#include <vector>

namespace br::test {
namespace {

// The harness itself, on the one rule for replacing a file: every kill leaves
// the old content or the new one, and the points are the file's write, fsync
// and rename (and the folder's fsync).
TEST(KillPointsTest, ReplaceFileLeavesTheOldOrTheNewContent)
{
    std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    KillSweep sweep;
    sweep.prepare = [&] {
        dirs.push_back(std::make_unique<QTemporaryDir>());
        const QString folder = dirs.back()->path();
        QFile f(folder + QStringLiteral("/target.txt"));
        f.open(QIODevice::WriteOnly);
        f.write("old");
        return folder;
    };
    sweep.scenario = [](const QString &folder) {
        return replaceFile(folder + QStringLiteral("/target.txt"), QByteArray("new content")) ? 0 : 1;
    };
    sweep.judge = [](const QString &folder, bool, QString *why) {
        const QByteArray now = fileBytes(folder + QStringLiteral("/target.txt"));
        if (now == "new content")
            return KillOutcome::Whole;
        if (now == "old")
            return KillOutcome::RolledBack;
        *why = QString::fromLatin1(now);
        return KillOutcome::Broken;
    };
    const KillTally tally = runKillSweep(sweep);
    EXPECT_EQ(tally.broken, 0) << tally.faults.join('\n').toStdString();
    EXPECT_GE(tally.points, 3); // write, fsync, rename at least
    EXPECT_EQ(tally.kills, tally.points);
    EXPECT_GE(tally.whole, 1);    // killed at the folder's sync, after the rename
    EXPECT_GE(tally.rolledBack, 2);
}

// A road that ends the program after telling a failed write (EndProgram)
// stops in order only where its sweep allows it; ending with nothing failed,
// or where the sweep does not allow it, is a fault, as is an end untold.
TEST(KillPointsTest, AnEndOfTheProgramIsAStopInOrderOnlyWhereTheSweepAllowsIt)
{
    std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    struct Case
    {
        const char *name;
        bool mayEnd;
        bool endAlways; // ends even when the write went through
        bool tell;
        bool stops;     // runs stopped in order, or none
        int broken;     // -1: some
        const char *fault;
    };
    const Case cases[] = {
        {"allowed", true, false, true, true, 0, ""},
        {"not allowed", false, false, true, false, -1, "the run ended the program"},
        {"allowed, ended with nothing failed", true, true, true, true, 1, "with nothing failing"},
        {"allowed, but untold", true, false, false, false, -1, "stopped without naming the cause"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FaultSweep sweep;
        sweep.error = ENOSPC;
        sweep.mayEndProgram = c.mayEnd;
        sweep.prepare = [&] {
            dirs.push_back(std::make_unique<QTemporaryDir>());
            return dirs.back()->path();
        };
        sweep.scenario = [c](const QString &folder, FaultPrompt &) {
            ReplaceFailure failure;
            const bool written = replaceFile(folder + QStringLiteral("/target.txt"), QByteArray("new"), &failure);
            if (!written && c.tell)
                prompt().messageBox(fileFailureText(QStringLiteral("Kan ikke skrive target.txt"), failure.code),
                                    MsgButtons::OK, MsgIcon::Critical, QString());
            if (!written || c.endAlways)
                EndProgram(1);
            return 0;
        };
        sweep.judge = [](const QString &folder, const FaultRun &, QString *) {
            return fileBytes(folder + QStringLiteral("/target.txt")) == "new" ? KillOutcome::Whole
                                                                              : KillOutcome::RolledBack;
        };
        const FaultTally tally = runFaultSweep(sweep);
        if (c.broken < 0)
            EXPECT_GT(tally.broken, 0);
        else
            EXPECT_EQ(tally.broken, c.broken) << tally.faults.join('\n').toStdString();
        EXPECT_EQ(tally.stopped > 0, c.stops) << tally.summary().toStdString();
        const QString faults = tally.faults.join('\n');
        EXPECT_TRUE(faults.contains(QString::fromUtf8(c.fault))) << faults.toStdString();
    }
}

// After each run the same process goes on, the disk freed: the judge still
// sees what the run left, and what the further work left is judged as well.
// A writer that stays broken after its failure, a failure told where none
// was, or an end of the program there is a fault of the run.
TEST(KillPointsTest, TheSameProcessGoesOnAfterEachRunAndItsFurtherWorkIsJudged)
{
    std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    enum class After { Sound, StaysBroken, TellsAFailure, EndsTheProgram };
    struct Case
    {
        const char *name;
        After after;
        const char *fault; // empty: no run broken
    };
    const Case cases[] = {
        {"sound", After::Sound, ""},
        {"a writer that stays broken", After::StaysBroken, "after going on in the same process"},
        {"a failure told after", After::TellsAFailure, "told a failure where nothing failed"},
        {"the program ended after", After::EndsTheProgram, "did not end in order"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        static bool writerBroken;
        writerBroken = false;
        const auto write = [](const QString &file, const QByteArray &bytes) {
            if (writerBroken)
                return true; // says written, as a writer that kept its failure would
            ReplaceFailure failure;
            writerBroken = !replaceFile(file, bytes, &failure);
            if (writerBroken)
                prompt().messageBox(fileFailureText(QStringLiteral("Kan ikke skrive"), failure.code), MsgButtons::OK,
                                    MsgIcon::Critical, QString());
            return !writerBroken;
        };
        FaultSweep sweep;
        sweep.error = ENOSPC;
        sweep.prepare = [&] {
            dirs.push_back(std::make_unique<QTemporaryDir>());
            return dirs.back()->path();
        };
        sweep.scenario = [write](const QString &folder, FaultPrompt &) {
            write(folder + QStringLiteral("/first.txt"), "first");
            return 0;
        };
        sweep.goOn = [write, c](const QString &folder, FaultPrompt &) {
            if (c.after != After::StaysBroken)
                writerBroken = false;
            write(folder + QStringLiteral("/second.txt"), "second");
            if (c.after == After::TellsAFailure)
                prompt().messageBox(QStringLiteral("Disken er full."), MsgButtons::OK, MsgIcon::Critical, QString());
            if (c.after == After::EndsTheProgram)
                EndProgram(0);
        };
        sweep.judge = [](const QString &folder, const FaultRun &, QString *why) {
            if (QFile::exists(folder + QStringLiteral("/second.txt"))) {
                *why = QStringLiteral("judged after the further work");
                return KillOutcome::Broken;
            }
            return fileBytes(folder + QStringLiteral("/first.txt")) == "first" ? KillOutcome::Whole
                                                                               : KillOutcome::RolledBack;
        };
        sweep.judgeAfter = [](const QString &folder, const FaultRun &, QString *why) {
            *why = QStringLiteral("second: '%1'").arg(QString::fromLatin1(fileBytes(folder + QStringLiteral("/second.txt"))));
            return fileBytes(folder + QStringLiteral("/second.txt")) == "second";
        };
        const FaultTally tally = runFaultSweep(sweep);
        const QString faults = tally.faults.join('\n');
        if (*c.fault == '\0') {
            EXPECT_EQ(tally.broken, 0) << faults.toStdString();
            EXPECT_GT(tally.stopped, 0);
        } else {
            EXPECT_GT(tally.broken, 0);
            EXPECT_TRUE(faults.contains(QString::fromUtf8(c.fault))) << faults.toStdString();
        }
    }
}

} // namespace
} // namespace br::test
