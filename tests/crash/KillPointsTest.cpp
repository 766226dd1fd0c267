#include "KillPoints.h"

#include "base/ReplaceFile.h"
#include "TestHelpers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

} // namespace
} // namespace br::test
