#pragma once

#include "prompt/OperatorPrompt.h"

#include <QString>
#include <QStringList>

#include <QMap>

#include <functional>
#include <utility>
#include <vector>

namespace br::test {

// Kill tests: a scenario runs in a child process that is killed (SIGKILL) just
// before its n-th write, rename, link, unlink, truncate, fsync or fdatasync of a
// file below a folder, or its n-th creation of a file there (an open with
// O_CREAT of a name not there yet: a log, a journal, a lock file), for
// n = 1, 2, … until it runs to its end; after each
// kill the parent restarts on what is left on the disk and judges it. The
// points are the system calls themselves (this executable stands in for them),
// so SQLite's writes of its log and database, Qt's file writes and our own
// renames all count, whoever makes them.
//
// A sweep runs several points at once (BR_SWEEP_JOBS, else as many as the
// machine has cores, at most the test's share set in tests/CMakeLists.txt):
// each point in a worker process of its own that forks the run and then
// judges it, the parent tallying the workers' verdicts in point order. So a
// judge runs in a process of its own too: what it counts beside its outcome
// it counts with countInTally, never in a variable of the test.
//
// The sanitizer build runs each sweep over a sample of its points: the
// first, the last, about one in sixteen of the rest and the run nothing
// stops.
// The sample changes from run to run; its seed is printed ("sweep sample
// seed N") and BR_SWEEP_SEED=N replays it. BR_SWEEP_SAMPLE=1 samples in any
// build, BR_FAULT_ALL_POINTS runs every point in any build. BR_SWEEP_TIMES=1
// prints where a sweep's time went (its folders made, its runs, its judges).

// The kinds of points. A sweep may count some kinds only: the removals and
// creations of a road are few beside its writes, so they can be swept at
// every point where a sweep of all points takes every tenth.
enum PointKind : unsigned {
    WritePoints = 1,     // write, writev, pwrite
    SyncPoints = 2,      // fsync, fdatasync
    RenamePoints = 4,    // rename, renameat, renameat2
    LinkPoints = 8,      // link
    UnlinkPoints = 16,   // unlink
    TruncatePoints = 32, // ftruncate
    CreatePoints = 64,   // open, openat with O_CREAT of a file not there
    AllPoints = 127,
};

// In this process: from now on, the n-th point below `folder` of the
// `kinds` kills it (killAt 0: count only).
void armKillPoints(const QString &folder, int killAt, unsigned kinds = AllPoints);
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
    // Over a sample of the points only: a check that some run ended so (a
    // kill on each side of a commit) holds over all of them only.
    bool sampled = false;
    QMap<QString, int> counted; // what the judges counted, by name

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
    unsigned kinds = AllPoints; // the points that count (PointKind)
};

// Runs the sweep; the run that nothing kills is judged too (it must be whole)
// and ends the sweep.
KillTally runKillSweep(const KillSweep &sweep);

// In a judge: counts one of `name` into the sweep's tally (`counted`).
void countInTally(const QString &name);

// Fault tests: the same points, but the n-th one fails instead of killing:
// the call is not carried out (a write writes nothing) and returns -1 with
// errno set to `error` (ENOSPC a full disk, EIO a failing one). The points
// after it are carried out, unless `onward` is set: then every point from
// the n-th on fails, as a disk that stays full.

// In this process: from now on, the n-th point below `folder` fails.
void armFaultPoints(const QString &folder, int failAt, int error, bool onward = false, unsigned kinds = AllPoints);
// The points that failed since armFaultPoints, and the first of them ("fsync
// /path/of/the/file").
int faultPointsFailed();
QString firstFailedPoint();

// The operator of a fault run: answers each message box by the first rule
// whose text the box's text starts with (OK otherwise, or the box's escape
// answer where it has no OK), each input box by its rules too (cancelled
// otherwise), and reads every text it is shown.
class FaultPrompt : public OperatorPrompt
{
public:
    FaultPrompt &answer(const QString &start, MsgResult result);
    FaultPrompt &type(const QString &start, const QString &text);
    // A window shown is handed to `show` (a modal one runs its course there).
    FaultPrompt &onForm(std::function<void(Form &, bool modal)> show);

    MsgResult messageBox(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title) override;
    std::optional<QString> inputBox(const QString &prompt, const QString &title, const QString &defaultText,
                                    bool masked) override;
    void showForm(Form &form, bool modal) override;

    QStringList told;

private:
    std::vector<std::pair<QString, MsgResult>> m_answers;
    std::vector<std::pair<QString, QString>> m_inputs;
    std::function<void(Form &, bool)> m_show;
};

// One run of a fault sweep, as the parent sees it after the child ended.
struct FaultRun
{
    int point = 0;     // the point made to fail
    int error = 0;     // with this errno
    bool failed = false; // whether the run reached it
    QString call;      // the call that failed and its file
    QStringList told;  // every text the operator was shown, in order
    bool endedProgram = false; // the run ended the program (EndProgram)
    bool wentOn = false;       // the sweep's goOn ran after the run
    QStringList toldAfter;     // every text the operator was shown in goOn
};

struct FaultTally
{
    int points = 0; // the points a run passes when nothing fails
    int runs = 0;   // runs with a failing point
    int done = 0;   // of those: the run's work stands whole all the same
    int stopped = 0; // of those: stopped, the operator told why
    int broken = 0;
    QStringList faults; // "point n: why" of each broken run
    bool sampled = false; // as KillTally's
    QMap<QString, int> counted;

    QString summary() const;
};

struct FaultSweep
{
    // A fresh starting state in a new folder (in the parent); nothing of it
    // may stay open across the fork.
    std::function<QString()> prepare;
    // In the child, before any point counts: what stands before the run (the
    // program's start).
    std::function<void(const QString &folder)> open;
    // The scenario, in the child, in that folder, the operator `op` set as
    // the prompt. Its return is the child's exit status, 0 for a run that
    // ended in order; an exception that leaves it, or a child that dies,
    // is a fault.
    std::function<int(const QString &folder, FaultPrompt &op)> scenario;
    // In the parent: what the failing run left, judged before and after the
    // run is done again with nothing failing. Whole when the run's work
    // stood whole despite the fault; RolledBack when it did not (the
    // operator must then have been told the cause); Broken with `why`.
    std::function<KillOutcome(const QString &folder, const FaultRun &run, QString *why)> judge;
    // In the child, after a run that did not end the program: the faults
    // cleared (the disk freed), the same process does more work of the same
    // kind on the same objects, with the same operator. The child first
    // copies the folder aside, so `judge` still sees what the failing run
    // left, at the folder's own path.
    std::function<void(const QString &folder, FaultPrompt &op)> goOn;
    // In the parent, before `judge`: what the run and goOn left together.
    // True when all of it is stored, each once; `why` says what is not. No
    // text told in goOn may name a disk fault, as nothing failed there.
    std::function<bool(const QString &folder, const FaultRun &run, QString *why)> judgeAfter;
    int error = 0;
    bool onward = false;
    // Whether the road may end the program (EndProgram) on a failure, after
    // telling the operator: that is then a stop in order, judged as one. In
    // any other sweep, and in a run where nothing failed, it is a fault.
    bool mayEndProgram = false;
    // Every k-th point only (1, 1 + k, …) unless BR_FAULT_ALL_POINTS is set.
    int every = 1;
    int maxPoints = 20000;
    unsigned kinds = AllPoints; // the points that count (PointKind)
};

// Runs the sweep until a run passes no failing point. Beside the judge, every
// run is checked for what it told: a run stopped by the fault named its
// cause in Norwegian ("Disken er full" for ENOSPC, "Disken meldte en feil" or
// the file and the system's error for EIO); no text is the engine's own
// words alone or the database's unsorted failure.
FaultTally runFaultSweep(const FaultSweep &sweep);

// The faults every road is swept with: a full disk at one point, a failing
// disk at one point, and a disk that stays full from a point on (every
// `onwardEvery`-th point unless BR_FAULT_ALL_POINTS is set).
struct FaultMode
{
    const char *name;
    int error;
    bool onward;
};
std::vector<FaultMode> faultModes();
// A sweep of `mode` with the rest of `sweep`.
FaultSweep withMode(FaultSweep sweep, const FaultMode &mode, int onwardEvery = 3);

// Runs `sweep` in each of faultModes() (the disk full from a point on at
// every `onwardEvery`-th point), prints "<name>, <mode>: <tally>" and checks
// that no run is broken and, over all points, that the fault stopped some run.
// `more` adds modes of its own (a folder that cannot be written: EACCES
// from a point on).
void expectEveryFaultMode(const QString &name, const FaultSweep &sweep, int onwardEvery = 3,
                          const std::vector<FaultMode> &more = {});

// A day-end judge's first check: a run that left no sale marked must not have
// said the day-end was made ("er ført"). True, with `why`, when it did.
bool toldDoneWithNothingMarked(qint64 marked, const FaultRun &run, QString *why);

// The check above, for one run: empty when the texts are right.
QString faultToldWrong(const FaultRun &run, bool stopped);

} // namespace br::test
