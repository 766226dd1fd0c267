#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace br::test {

// Kill tests: a scenario runs in a child process that is killed (SIGKILL) just
// before its n-th write, rename, link, unlink, truncate, fsync or fdatasync of a
// file below a folder, for n = 1, 2, … until it runs to its end; after each
// kill the parent restarts on what is left on the disk and judges it. The
// points are the system calls themselves (this executable stands in for them),
// so SQLite's writes of its log and database, Qt's file writes and our own
// renames all count, whoever makes them.

// In this process: from now on, the n-th point below `folder` kills it
// (killAt 0: count only).
void armKillPoints(const QString &folder, int killAt);
void disarmKillPoints();
// The points passed since armKillPoints.
int killPointsPassed();
// Of those, the fsync and fdatasync calls: what a power cut cannot undo.
int syncPointsPassed();

enum class KillOutcome {
    Whole,      // the scenario's change stands whole
    RolledBack, // nothing of it stands
    Broken,     // anything else: a fault
};

struct KillTally
{
    int kills = 0;      // runs killed at a point
    int whole = 0;      // of the kills: found whole after the restart
    int rolledBack = 0; // of the kills: found rolled back
    int broken = 0;
    QStringList faults; // "point n: why" of each broken run
    int points = 0;     // the points a run passes when nothing kills it

    QString summary() const;
};

struct KillSweep
{
    // Makes a fresh starting state in a new folder (in the parent) and returns
    // the folder. Nothing of it may stay open across the fork.
    std::function<QString()> prepare;
    // The scenario, in the child, in that folder. Its return is the child's
    // exit status; 0 for a run that ended as it should.
    std::function<int(const QString &folder)> scenario;
    // In the parent, after the child ended (killed or not): the restart and
    // the judgement. `why` says what is broken.
    std::function<KillOutcome(const QString &folder, bool killed, QString *why)> judge;
    int maxPoints = 20000;
};

// Runs the sweep; the run that nothing kills is judged too (it must be whole)
// and ends the sweep.
KillTally runKillSweep(const KillSweep &sweep);

} // namespace br::test
