#include "KillPoints.h"

#include "base/EndProgram.h"
#include "base/FileFailure.h"
#include "base/ReplaceFile.h"
#include "ScopedEnv.h"
#include "TestHelpers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <memory>
#include <stdexcept>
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
    ScopedEnv all("BR_FAULT_ALL_POINTS", "1");
    const KillTally tally = runKillSweep(sweep);
    EXPECT_EQ(tally.broken, 0) << tally.faults.join('\n').toStdString();
    EXPECT_GE(tally.points, 3); // write, fsync, rename at least
    EXPECT_EQ(tally.kills, tally.points);
    EXPECT_GE(tally.whole, 1);    // killed at the folder's sync, after the rename
    EXPECT_GE(tally.rolledBack, 2);
}

// A sweep counts the kinds of points it is given: here a file made, written
// three times, opened again (no creation: it is there), renamed and removed.
TEST(KillPointsTest, ASweepCountsOnlyTheKindsOfPointsItIsGiven)
{
    std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    struct Case
    {
        const char *name;
        unsigned kinds;
        int points;
    };
    const Case cases[] = {
        {"all", AllPoints, 6},
        {"removals and creations", UnlinkPoints | CreatePoints, 2},
        {"writes", WritePoints, 3},
    };
    ScopedEnv all("BR_FAULT_ALL_POINTS", "1");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KillSweep sweep;
        sweep.kinds = c.kinds;
        sweep.prepare = [&] {
            dirs.push_back(std::make_unique<QTemporaryDir>());
            return dirs.back()->path();
        };
        sweep.scenario = [](const QString &folder) {
            const QByteArray made = QFile::encodeName(folder + QStringLiteral("/made"));
            const QByteArray moved = QFile::encodeName(folder + QStringLiteral("/moved"));
            int fd = ::open(made.constData(), O_WRONLY | O_CREAT, 0600);
            for (int i = 0; i < 3; ++i)
                if (::write(fd, "x", 1) != 1)
                    return 1;
            ::close(fd);
            fd = ::open(made.constData(), O_WRONLY | O_CREAT, 0600);
            ::close(fd);
            return ::rename(made.constData(), moved.constData()) == 0 && ::unlink(moved.constData()) == 0 ? 0 : 1;
        };
        sweep.judge = [](const QString &, bool killed, QString *) {
            return killed ? KillOutcome::RolledBack : KillOutcome::Whole;
        };
        const KillTally tally = runKillSweep(sweep);
        EXPECT_EQ(tally.points, c.points);
        EXPECT_EQ(tally.kills, c.points);
        EXPECT_EQ(tally.broken, 0) << tally.faults.join('\n').toStdString();
    }
}

// A creation that fails makes nothing and gives the fault's error, through
// open and through openat on a folder.
TEST(KillPointsTest, AFailingCreationMakesNoFile)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("made")));
    armFaultPoints(dir.path(), 1, ENOSPC, true, CreatePoints);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0600);
    const int openError = errno;
    const int folder = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
    const int at = ::openat(folder, "made", O_WRONLY | O_CREAT, 0600);
    const int atError = errno;
    const QString first = firstFailedPoint();
    const int failures = faultPointsFailed();
    disarmKillPoints();
    ::close(folder);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(openError, ENOSPC);
    EXPECT_EQ(at, -1);
    EXPECT_EQ(atError, ENOSPC);
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(first, QStringLiteral("open ") + QFile::decodeName(path));
    EXPECT_FALSE(QFile::exists(QFile::decodeName(path)));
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


// A scenario of `Writes` points: one byte written at each. Killed at point
// n, the file holds n - 1 bytes, so a judge knows the point it judges.
constexpr int Writes = 24;

KillSweep byteSweep(std::vector<std::unique_ptr<QTemporaryDir>> &dirs)
{
    KillSweep sweep;
    // The file is there before the run: its creation would be a point too.
    sweep.prepare = [&dirs] {
        dirs.push_back(std::make_unique<QTemporaryDir>());
        QFile(dirs.back()->filePath(QStringLiteral("bytes"))).open(QIODevice::WriteOnly);
        return dirs.back()->path();
    };
    sweep.scenario = [](const QString &folder) {
        const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/bytes")).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC, 0600);
        for (int i = 0; i < Writes; ++i)
            if (::write(fd, "x", 1) != 1)
                return 1;
        ::close(fd);
        return 0;
    };
    return sweep;
}

int pointJudged(const QString &folder, bool killed)
{
    const int bytes = int(fileBytes(folder + QStringLiteral("/bytes")).size());
    return killed ? bytes + 1 : 0; // 0: the run nothing killed
}

// Points run at once finish in any order: the tally, its faults and what the
// judges counted come out in point order, as from one point at a time. The
// judges of early points take longest here, so they finish last.
TEST(KillPointsTest, PointsRunAtOnceAreTalliedInPointOrder)
{
    std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    KillSweep sweep = byteSweep(dirs);
    sweep.judge = [](const QString &folder, bool killed, QString *why) {
        const int n = pointJudged(folder, killed);
        ::usleep(useconds_t(killed ? (Writes - n) * 2000 : 0));
        countInTally(n % 2 ? QStringLiteral("odd") : QStringLiteral("even"));
        *why = QStringLiteral("judged %1").arg(n);
        if (!killed)
            return KillOutcome::Whole;
        if (n % 10 == 0)
            return KillOutcome::Broken;
        return n <= Writes / 2 ? KillOutcome::RolledBack : KillOutcome::Whole;
    };
    ScopedEnv all("BR_FAULT_ALL_POINTS", "1");
    std::vector<KillTally> tallies;
    for (const char *jobs : {"1", "4"}) {
        ScopedEnv env("BR_SWEEP_JOBS", jobs);
        tallies.push_back(runKillSweep(sweep));
    }
    for (const KillTally &tally : tallies) {
        EXPECT_EQ(tally.summary(), QStringLiteral("24 points, 24 kills: 11 whole, 11 rolled back, 2 broken"));
        EXPECT_EQ(tally.faults, QStringList({"point 10: judged 10", "point 20: judged 20"}));
        EXPECT_EQ(tally.counted, (QMap<QString, int>{{"even", 13}, {"odd", 12}}));
    }
}

// A check a judge fails in its worker, or an exception out of it, breaks
// that point's run and no other: the test learns of it through the tally.
// (The worker prints the check's failure; one point at a time, the judge
// runs in the test's process and fails it.)
TEST(KillPointsTest, ACheckAJudgeFailsOrAnExceptionItThrowsBreaksItsPoint)
{
    std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    KillSweep sweep = byteSweep(dirs);
    sweep.judge = [](const QString &folder, bool killed, QString *why) {
        const int n = pointJudged(folder, killed);
        *why = QStringLiteral("judged %1").arg(n);
        EXPECT_NE(n, 3) << "(a check failed on purpose)";
        if (n == 5)
            throw std::runtime_error("thrown on purpose");
        return KillOutcome::RolledBack;
    };
    ScopedEnv all("BR_FAULT_ALL_POINTS", "1");
    ScopedEnv jobs("BR_SWEEP_JOBS", "2");
    const KillTally tally = runKillSweep(sweep);
    EXPECT_EQ(tally.faults, QStringList({"point 3: a check of the judgement failed (above); judged 3",
                                         "point 5: an exception left the judgement: thrown on purpose",
                                         "point 25 (not killed): judged 0"}));
    EXPECT_EQ(tally.kills, 23) << tally.summary().toStdString();
}

// A sampled sweep runs the first point, the last, about one in sixteen of
// the rest and the run nothing kills; the seed draws the sample and replays it.
TEST(KillPointsTest, ASampledSweepRunsTheFirstAndLastPointsAndAFewDrawnByItsSeed)
{
    std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    KillSweep sweep = byteSweep(dirs);
    sweep.judge = [](const QString &folder, bool killed, QString *) {
        countInTally(QString::number(pointJudged(folder, killed)));
        return killed ? KillOutcome::RolledBack : KillOutcome::Whole;
    };
    if (qEnvironmentVariableIsSet("BR_FAULT_ALL_POINTS"))
        GTEST_SKIP() << "BR_FAULT_ALL_POINTS runs every point";
    ScopedEnv sample("BR_SWEEP_SAMPLE", "1");
    const auto judged = [&](const char *seed) {
        ScopedEnv env("BR_SWEEP_SEED", seed);
        const KillTally tally = runKillSweep(sweep);
        EXPECT_TRUE(tally.sampled);
        EXPECT_EQ(tally.points, Writes);
        EXPECT_EQ(tally.broken, 0) << tally.faults.join('\n').toStdString();
        return tally.counted.keys();
    };
    const QStringList first = judged("1");
    for (const char *n : {"0", "1", "24"})
        EXPECT_TRUE(first.contains(QLatin1String(n))) << first.join(' ').toStdString();
    EXPECT_GE(first.size(), 3);
    EXPECT_LE(first.size(), 10);
    EXPECT_EQ(judged("1"), first);
    QStringList others;
    for (const char *seed : {"2", "3", "4", "5", "6"})
        others << judged(seed).join(' ');
    EXPECT_NE(others, QStringList(5, first.join(' ')));
}

} // namespace
} // namespace br::test
