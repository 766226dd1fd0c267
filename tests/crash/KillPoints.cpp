#include "KillPoints.h"

#include "base/EndProgram.h"
#include "form/Form.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <iostream>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

namespace br::test {

static std::string armedFolder; // with a trailing '/'; empty when not armed
static int killAt = 0;
static int passed = 0;
static int syncs = 0;
static int failAt = 0;
static int failError = 0;
static bool failOnward = false;
static int failedPoints = 0;
static std::string firstFailedCall; // "fsync /path" of the first point that failed
static unsigned armedKinds = AllPoints;

// The folder itself (its own fsync) or anything below it.
static bool pathBelowArmed(const char *path)
{
    if (armedFolder.empty() || !path)
        return false;
    std::string full = path;
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd))
            return false;
        full = std::string(cwd) + '/' + path;
    }
    full += '/';
    return full.compare(0, armedFolder.size(), armedFolder) == 0;
}

static bool fdBelowArmed(int fd)
{
    if (armedFolder.empty())
        return false;
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = '\0';
    // A pipe, socket or event counter ("pipe:[…]", "anon_inode:[eventfd]")
    // is no file of the folder, whatever the current folder is.
    if (target[0] != '/')
        return false;
    return pathBelowArmed(target);
}

// Whether a point of `kind` below the armed folder counts.
static bool armedFor(unsigned kind, bool below)
{
    return (armedKinds & kind) != 0 && below;
}

// An open that makes a file below the armed folder: O_CREAT, and no file
// of the name yet. `dir` is openat's folder (AT_FDCWD for open).
static bool createsBelowArmed(int dir, const char *path, int flags)
{
    if (!(flags & O_CREAT) || !(armedKinds & CreatePoints) || armedFolder.empty() || !path)
        return false;
    struct stat st;
    if (::fstatat(dir, path, &st, 0) == 0)
        return false;
    if (path[0] == '/' || dir == AT_FDCWD)
        return pathBelowArmed(path);
    char link[64];
    char folder[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
    const ssize_t n = ::readlink(link, folder, sizeof folder - 1);
    if (n <= 0)
        return false;
    folder[n] = '\0';
    return pathBelowArmed((std::string(folder) + '/' + path).c_str());
}

// Counts a point; true when it is to fail rather than be carried out.
static bool passPoint(bool counts, const char *call = "", const char *path = nullptr, int fd = -1)
{
    if (!counts)
        return false;
    ++passed;
    if (killAt > 0 && passed == killAt)
        ::kill(::getpid(), SIGKILL);
    if (failAt > 0 && (passed == failAt || (failOnward && passed > failAt))) {
        if (failedPoints++ == 0) {
            char target[PATH_MAX] = "";
            if (path) {
                std::snprintf(target, sizeof target, "%s", path);
            } else if (fd >= 0) {
                char link[64];
                std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
                const ssize_t n = ::readlink(link, target, sizeof target - 1);
                target[n > 0 ? n : 0] = '\0';
            }
            firstFailedCall = std::string(call) + ' ' + target;
        }
        return true;
    }
    return false;
}

// The value a failing point returns, errno set as the sweep asked.
static int failed()
{
    errno = failError;
    return -1;
}

template <typename F>
F real(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

void armKillPoints(const QString &folder, int n, unsigned kinds)
{
    const QString canonical = QDir(folder).canonicalPath();
    armedFolder = QFile::encodeName(canonical).toStdString() + '/';
    armedKinds = kinds;
    killAt = n;
    failAt = 0;
    passed = 0;
    syncs = 0;
}

void armFaultPoints(const QString &folder, int n, int error, bool onward, unsigned kinds)
{
    armKillPoints(folder, 0, kinds);
    failAt = n;
    failError = error;
    failOnward = onward;
    failedPoints = 0;
    firstFailedCall.clear();
}

int faultPointsFailed()
{
    return failedPoints;
}

QString firstFailedPoint()
{
    return QFile::decodeName(firstFailedCall.c_str());
}

void disarmKillPoints()
{
    armedFolder.clear();
    killAt = 0;
    failAt = 0;
}

int killPointsPassed()
{
    return passed;
}

int syncPointsPassed()
{
    return syncs;
}

static bool passSyncPoint(bool below, const char *call, int fd)
{
    const bool counts = armedFor(SyncPoints, below);
    if (counts)
        ++syncs;
    return passPoint(counts, call, nullptr, fd);
}

QString KillTally::summary() const
{
    return QStringLiteral("%1 points, %2 kills: %3 whole, %4 rolled back, %5 broken")
        .arg(points)
        .arg(kills)
        .arg(whole)
        .arg(rolledBack)
        .arg(broken);
}

namespace {

// The run nothing stops: armed beyond any point it passes.
constexpr int CleanRun = INT_MAX;

// What a point's worker hands the parent: its run judged, as the tally
// counts it.
struct PointVerdict
{
    bool tallied = false; // killed, or stopped by its failing point
    KillOutcome outcome = KillOutcome::Broken;
    QString fault;        // "point n: why" when the run is broken
    bool last = false;    // the sweep ends with this run
    int passed = -1;      // the points the run passed, when it ran to its end
    int points = -1;      // the tally's points, when this run sets them
    QMap<QString, int> counts;
    qint64 workMs = 0;    // the worker's time, of which
    qint64 judgeMs = 0;   // the judgement's
};

QDataStream &operator<<(QDataStream &out, const PointVerdict &v)
{
    return out << v.tallied << int(v.outcome) << v.fault << v.last << v.passed << v.points << v.counts << v.workMs
               << v.judgeMs;
}

QDataStream &operator>>(QDataStream &in, PointVerdict &v)
{
    int outcome = 0;
    in >> v.tallied >> outcome >> v.fault >> v.last >> v.passed >> v.points >> v.counts >> v.workMs >> v.judgeMs;
    v.outcome = KillOutcome(outcome);
    return in;
}

// What the judge of this worker counted.
QMap<QString, int> judgeCounts;

// The failed checks of the running test so far.
int failedChecks()
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test)
        return 0;
    int failed = 0;
    for (int i = 0; i < test->result()->total_part_count(); ++i)
        failed += test->result()->GetTestPartResult(i).failed();
    return failed;
}

// Runs `judge` in this worker: its counts go with the verdict, and a check
// of the test it fails makes the run broken (the check's own text is shown
// by the worker).
template <typename Judge>
KillOutcome judgeInWorker(PointVerdict &verdict, QString *why, const Judge &judge)
{
    judgeCounts.clear();
    const int before = failedChecks();
    QElapsedTimer clock;
    clock.start();
    KillOutcome outcome = judge();
    verdict.judgeMs = clock.elapsed();
    verdict.counts = judgeCounts;
    if (failedChecks() > before) {
        outcome = KillOutcome::Broken;
        *why = QStringLiteral("a check of the judgement failed (above); ") + *why;
    }
    return outcome;
}

int sweepJobs()
{
    const int asked = qEnvironmentVariableIntValue("BR_SWEEP_JOBS");
    if (asked > 0)
        return asked;
    cpu_set_t cpus;
    const int cores = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    return std::clamp(cores, 1, BR_SWEEP_JOBS_DEFAULT);
}

std::uint64_t mixed(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Which of a sweep's points run: every k-th from the first, all of them or
// a sample.
struct PointPlan
{
    int every = 1;
    int maxPoints = 0;
    bool sampled = false;
    std::uint64_t seed = 0;

    // The first point of the sequence after `passed` points: the one the
    // run nothing stops stands for.
    int after(int passed) const { return passed < 1 ? 1 : 1 + ((passed - 1) / every + 1) * every; }
    // The last point of the sequence within `passed` points (0: none).
    int lastWithin(int passed) const { return passed < 1 ? 0 : 1 + (passed - 1) / every * every; }
    bool drawn(int n) const { return n == 1 || mixed(seed ^ mixed(std::uint64_t(n))) % 16 == 0; }
};

PointPlan planOf(int every, int maxPoints)
{
    PointPlan plan;
    plan.maxPoints = maxPoints;
    if (qEnvironmentVariableIsSet("BR_FAULT_ALL_POINTS"))
        return plan;
    plan.every = std::max(1, every);
    // The sanitizer build (scripts/test-sanitizers) is there for what the
    // sanitizers find on the roads, which a sample covers.
#if defined(__SANITIZE_ADDRESS__)
    plan.sampled = true;
#endif
    if (qEnvironmentVariableIsSet("BR_SWEEP_SAMPLE"))
        plan.sampled = qEnvironmentVariableIntValue("BR_SWEEP_SAMPLE") != 0;
    if (plan.sampled) {
        bool given = false;
        plan.seed = qEnvironmentVariable("BR_SWEEP_SEED").toULongLong(&given);
        if (!given)
            plan.seed = std::random_device()() % 1000000000;
        std::cout << "sweep sample seed " << plan.seed << std::endl;
    }
    return plan;
}

// Runs the points of `plan` and the run nothing stops, several at once, each
// in a worker process of its own that returns `evaluate(n, folder)` on a
// folder `prepare` made in this process (in the order the points start).
// The verdicts in point order, up to the first that ends the sweep; the run
// nothing stops comes last and tells how many points there are, so no point
// beyond the last one runs but while that run is still going.
std::vector<std::pair<int, PointVerdict>> runPoints(const PointPlan &plan, const std::function<QString()> &prepare,
                                                    const std::function<PointVerdict(int n, const QString &)> &evaluate)
{
    struct Worker
    {
        pid_t pid;
        int fd;
        int n;
        QByteArray report;
    };
    std::vector<Worker> running;
    std::map<int, PointVerdict> verdicts;
    int known = -1;       // the points the run nothing stops passed, once known
    int stopAt = INT_MAX; // a run before this one ended the sweep
    int next = 1;
    int outOfTurn = 0;    // the last point, drawn or not, once known

    const auto stop = [](Worker &w) {
        ::kill(-w.pid, SIGKILL);
        ::waitpid(w.pid, nullptr, 0);
        ::close(w.fd);
    };
    const auto ended = [&](int n, const PointVerdict &v) {
        if (n == CleanRun) {
            known = v.passed;
            const int last = plan.lastWithin(known);
            if (plan.sampled && last > 0 && last < next && !plan.drawn(last))
                outOfTurn = last;
        } else if (v.last) {
            stopAt = std::min(stopAt, n);
        }
        // Points beyond the end stand for the run nothing stops, which
        // runs on whatever the others find.
        const int end = std::min(stopAt, known >= 0 ? known : INT_MAX);
        for (auto w = running.begin(); w != running.end();)
            if (w->n > end && w->n != CleanRun) {
                stop(*w);
                w = running.erase(w);
            } else {
                ++w;
            }
    };

    const int jobs = sweepJobs();
    QElapsedTimer clock;
    clock.start();
    qint64 prepareMs = 0;
    const auto launch = [&](int n) {
        const qint64 before = clock.elapsed();
        const QString folder = prepare();
        prepareMs += clock.elapsed() - before;
        // One at a time, this process judges as a worker would: a fork less.
        if (jobs == 1) {
            const qint64 start = clock.elapsed();
            PointVerdict v = evaluate(n, folder);
            v.workMs = clock.elapsed() - start;
            verdicts[n] = v;
            ended(n, v);
            return;
        }
        int fds[2];
        PointVerdict broken;
        broken.last = true;
        if (::pipe(fds) != 0) {
            broken.fault = QStringLiteral("point %1: no pipe").arg(n);
            verdicts[n] = broken;
            return;
        }
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            ::close(fds[0]);
            QElapsedTimer clock;
            clock.start();
            // Nothing may leave the worker: it would run on in the sweep's
            // own loop, among its siblings.
            PointVerdict verdict;
            try {
                verdict = evaluate(n, folder);
            } catch (const std::exception &e) {
                verdict.fault = QStringLiteral("point %1: an exception left the judgement: %2")
                                    .arg(n)
                                    .arg(QString::fromLocal8Bit(e.what()));
            } catch (...) {
                verdict.fault = QStringLiteral("point %1: an exception left the judgement").arg(n);
            }
            verdict.workMs = clock.elapsed();
            QByteArray bytes;
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << verdict;
            for (qsizetype at = 0; at < bytes.size();) {
                const ssize_t w = ::write(fds[1], bytes.constData() + at, size_t(bytes.size() - at));
                if (w <= 0)
                    break;
                at += w;
            }
            std::fflush(nullptr);
            ::_exit(0);
        }
        ::close(fds[1]);
        if (pid < 0) {
            ::close(fds[0]);
            broken.fault = QStringLiteral("point %1: the child could not be run").arg(n);
            verdicts[n] = broken;
            return;
        }
        ::setpgid(pid, pid);
        running.push_back({pid, fds[0], n, {}});
    };
    const auto nextPoint = [&]() -> int {
        if (outOfTurn > 0)
            return std::exchange(outOfTurn, 0);
        const int limit = std::min({plan.maxPoints, stopAt - 1, known >= 0 ? known : INT_MAX});
        while (next <= limit) {
            const int n = next;
            next += plan.every;
            if (!plan.sampled || plan.drawn(n) || n == plan.lastWithin(known))
                return n;
        }
        return 0;
    };
    try {
        launch(CleanRun);
        for (;;) {
            while (int(running.size()) < jobs) {
                const int n = nextPoint();
                if (n == 0)
                    break;
                launch(n);
            }
            if (running.empty())
                break;
            std::vector<pollfd> fds;
            for (const Worker &w : running)
                fds.push_back({w.fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                throw std::runtime_error("poll");
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                Worker &w = *std::find_if(running.begin(), running.end(), [&](const Worker &r) { return r.fd == fds[i].fd; });
                char buffer[4096];
                const ssize_t r = ::read(w.fd, buffer, sizeof buffer);
                if (r > 0) {
                    w.report.append(buffer, r);
                    continue;
                }
                ::close(w.fd);
                int raw = 0;
                ::waitpid(w.pid, &raw, 0);
                PointVerdict v;
                QDataStream in(w.report);
                in >> v;
                if (in.status() != QDataStream::Ok || !WIFEXITED(raw) || WEXITSTATUS(raw) != 0) {
                    v = PointVerdict();
                    v.fault = QStringLiteral("point %1: its judgement did not end in order (status %2)")
                                  .arg(w.n == CleanRun ? QStringLiteral("after the last") : QString::number(w.n))
                                  .arg(raw);
                }
                const int n = w.n;
                running.erase(std::find_if(running.begin(), running.end(), [&](const Worker &r) { return r.fd == fds[i].fd; }));
                verdicts[n] = v;
                ended(n, v);
                break; // `fds` no longer matches `running`
            }
        }
    } catch (...) {
        for (Worker &w : running)
            stop(w);
        throw;
    }

    // Where the time went, for whoever makes a sweep cheaper.
    if (qEnvironmentVariableIsSet("BR_SWEEP_TIMES")) {
        qint64 work = 0, judged = 0;
        for (const auto &[n, v] : verdicts) {
            work += v.workMs;
            judged += v.judgeMs;
        }
        std::cout << "sweep times: " << verdicts.size() << " runs in " << clock.elapsed() << " ms; summed: prepare "
                  << prepareMs << " ms, runs " << work - judged << " ms, judgements " << judged << " ms" << std::endl;
    }

    std::vector<std::pair<int, PointVerdict>> ordered;
    const int end = known >= 0 ? known : INT_MAX;
    for (const auto &[n, v] : verdicts) {
        if (n > end || n == CleanRun)
            break;
        ordered.emplace_back(n, v);
        if (v.last)
            return ordered;
    }
    if (const auto clean = verdicts.find(CleanRun); clean != verdicts.end()) {
        const int n = plan.after(clean->second.passed);
        if (n <= plan.maxPoints)
            ordered.emplace_back(n, clean->second);
    }
    return ordered;
}

// What every tally takes of a verdict alike.
template <typename Tally>
void addVerdict(Tally &tally, const PointVerdict &v)
{
    if (!v.fault.isEmpty()) {
        ++tally.broken;
        tally.faults << v.fault;
    }
    for (auto c = v.counts.begin(); c != v.counts.end(); ++c)
        tally.counted[c.key()] += c.value();
    if (v.points >= 0)
        tally.points = v.points;
}

PointVerdict evaluateKillPoint(const KillSweep &sweep, int n, const QString &folder)
{
    PointVerdict verdict;
    int fds[2];
    if (::pipe(fds) != 0) {
        verdict.last = true;
        verdict.fault = QStringLiteral("point %1: no pipe").arg(n);
        return verdict;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        armKillPoints(folder, n, sweep.kinds);
        const int status = sweep.scenario(folder);
        const int passedHere = killPointsPassed();
        disarmKillPoints();
        [[maybe_unused]] const ssize_t w = ::write(fds[1], &passedHere, sizeof passedHere);
        ::_exit(status);
    }
    ::close(fds[1]);
    int passedHere = -1;
    if (::read(fds[0], &passedHere, sizeof passedHere) != sizeof passedHere)
        passedHere = -1;
    ::close(fds[0]);
    if (n == CleanRun)
        n = passedHere + 1;
    verdict.passed = passedHere;
    int raw = 0;
    if (pid < 0 || ::waitpid(pid, &raw, 0) != pid) {
        verdict.fault = QStringLiteral("point %1: the child could not be run").arg(n);
        verdict.last = true;
        return verdict;
    }
    const bool killed = WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL;
    if (!killed && !(WIFEXITED(raw) && WEXITSTATUS(raw) == 0)) {
        verdict.fault = QStringLiteral("point %1: the run itself failed (status %2)").arg(n).arg(raw);
        verdict.last = true;
        return verdict;
    }
    QString why;
    const KillOutcome outcome = judgeInWorker(verdict, &why, [&] { return sweep.judge(folder, killed, &why); });
    verdict.tallied = killed;
    verdict.outcome = outcome;
    if (outcome == KillOutcome::Broken || (!killed && outcome != KillOutcome::Whole))
        verdict.fault = QStringLiteral("point %1%2: %3").arg(n).arg(killed ? QString() : QStringLiteral(" (not killed)"), why);
    if (!killed) {
        verdict.last = true;
        verdict.points = n - 1;
    }
    return verdict;
}

} // namespace

void countInTally(const QString &name)
{
    ++judgeCounts[name];
}

KillTally runKillSweep(const KillSweep &sweep)
{
    KillTally tally;
    const PointPlan plan = planOf(1, sweep.maxPoints);
    tally.sampled = plan.sampled;
    const auto verdicts
        = runPoints(plan, sweep.prepare, [&](int n, const QString &folder) { return evaluateKillPoint(sweep, n, folder); });
    for (const auto &[n, v] : verdicts) {
        if (v.tallied) {
            ++tally.kills;
            if (v.outcome == KillOutcome::Whole)
                ++tally.whole;
            else if (v.outcome == KillOutcome::RolledBack)
                ++tally.rolledBack;
        }
        addVerdict(tally, v);
    }
    return tally;
}

FaultPrompt &FaultPrompt::answer(const QString &start, MsgResult result)
{
    m_answers.emplace_back(start, result);
    return *this;
}

FaultPrompt &FaultPrompt::type(const QString &start, const QString &text)
{
    m_inputs.emplace_back(start, text);
    return *this;
}

FaultPrompt &FaultPrompt::onForm(std::function<void(Form &, bool)> show)
{
    m_show = std::move(show);
    return *this;
}

MsgResult FaultPrompt::messageBox(const QString &text, MsgButtons buttons, MsgIcon, const QString &)
{
    told << text;
    for (const auto &[start, result] : m_answers)
        if (text.startsWith(start))
            return result;
    const std::vector<MsgResult> offered = buttonsOf(buttons);
    return std::find(offered.begin(), offered.end(), MsgResult::OK) != offered.end() ? MsgResult::OK
                                                                                     : escapeAnswer(buttons);
}

std::optional<QString> FaultPrompt::inputBox(const QString &prompt, const QString &, const QString &, bool)
{
    told << prompt;
    for (const auto &[start, text] : m_inputs)
        if (prompt.startsWith(start))
            return text;
    return std::nullopt;
}

void FaultPrompt::showForm(Form &form, bool modal)
{
    if (m_show)
        m_show(form, modal);
}

QString FaultTally::summary() const
{
    return QStringLiteral("%1 points, %2 failed runs: %3 done all the same, %4 stopped and told, %5 broken")
        .arg(points)
        .arg(runs)
        .arg(done)
        .arg(stopped)
        .arg(broken);
}

namespace {

const QChar Separator(0x1e);

// The engine's or the system's own words, which may only stand below a
// Norwegian sentence that names the cause.
const QStringList ForeignWords{
    QStringLiteral("disk I/O error"),    QStringLiteral("database or disk is full"), QStringLiteral("No space left"),
    QStringLiteral("Input/output error"), QStringLiteral("Unknown error"),          QStringLiteral("SQLITE"),
    QStringLiteral("Permission denied"),  QStringLiteral("readonly database"),
};

qsizetype firstForeignWord(const QString &text)
{
    qsizetype first = -1;
    for (const QString &word : ForeignWords) {
        qsizetype at = text.indexOf(word, 0, Qt::CaseInsensitive);
        // A file's ending (the company's "….sqlite") is not the engine's words.
        while (at > 0 && text.at(at - 1) == QLatin1Char('.'))
            at = text.indexOf(word, at + 1, Qt::CaseInsensitive);
        if (at >= 0 && (first < 0 || at < first))
            first = at;
    }
    return first;
}

// Where the text names the cause of `error`, or -1.
qsizetype causeIn(const QString &text, int error)
{
    if (error == ENOSPC)
        return text.indexOf(QStringLiteral("Disken er full"), 0, Qt::CaseInsensitive);
    if (error == EACCES || error == EROFS)
        return text.indexOf(QStringLiteral("kan ikke skrive til"), 0, Qt::CaseInsensitive);
    const qsizetype disk = text.indexOf(QStringLiteral("Disken meldte en feil"), 0, Qt::CaseInsensitive);
    if (disk >= 0)
        return disk;
    // A road's own message about a file: a Norwegian lead, the system's
    // words after it.
    const QString system = QString::fromLocal8Bit(std::strerror(error));
    const qsizetype words = text.indexOf(system);
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    return words > 0 && lineEnd >= 0 && lineEnd < words ? 0 : -1;
}

// The child's side of a fault run: what it reports to the parent, once for
// the run (at its end or at the program's end), then, after a mark written
// as goOn begins, once for goOn.
struct ChildRun
{
    int fd = -1;
    int failAt = 0;
    FaultPrompt *op = nullptr;
    bool reported = false;
    bool wentOn = false;
    bool reportedAfter = false;
    qsizetype toldInRun = 0; // of op->told, the texts of the failing run
};
ChildRun *childRun = nullptr;

const QChar AfterMark(0x1d);

void sendToParent(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t w = ::write(childRun->fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (w <= 0)
            break;
        at += w;
    }
}

void reportToParent(bool endedProgram)
{
    ChildRun &run = *childRun;
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    if (run.wentOn) {
        if (run.reportedAfter)
            return;
        run.reportedAfter = true;
        sendToParent((QStringList{flag(endedProgram)} + run.op->told.mid(run.toldInRun)).join(Separator));
        return;
    }
    if (run.reported)
        return;
    run.reported = true;
    const int passedHere = killPointsPassed();
    sendToParent((QStringList{flag(passedHere >= run.failAt), QString::number(passedHere), firstFailedPoint(),
                              flag(endedProgram)}
                  + run.op->told)
                     .join(Separator));
}

// The program's end in the child, as the program's own: the report goes
// first, then EndProgram goes on to its end actions (the database closes its
// connections, on the disk as it is) and the exit, without unwinding.
void endInChild(int)
{
    reportToParent(true);
}

// Where the child keeps the folder as the failing run left it while goOn
// works in the folder itself.
QString runSnapshot(const QString &folder)
{
    return folder + QStringLiteral(".run");
}

bool copyFolder(const QString &from, const QString &to)
{
    QDir source(from);
    if (!QDir().mkpath(to))
        return false;
    bool copied = true;
    for (const QFileInfo &entry : source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        copied = (entry.isDir() ? copyFolder(entry.filePath(), target) : QFile::copy(entry.filePath(), target))
                 && copied;
    }
    return copied;
}

// Runs `work`; an exception that leaves it is told as the run's fault.
bool ranInOrder(FaultPrompt &op, const std::function<void()> &work)
{
    try {
        work();
        return true;
    } catch (const std::exception &e) {
        op.told << QStringLiteral("(an exception left the run: %1)").arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        op.told << QStringLiteral("(an exception left the run)");
    }
    return false;
}

// The child of point n: the program's start, the run with the n-th point
// failing, then (the faults cleared) the sweep's further work in the same
// process. Nothing may leave it: it would run on in the test's own code.
[[noreturn]] void runFaultChild(const FaultSweep &sweep, const QString &folder, int n, int fd)
{
    FaultPrompt op;
    ChildRun child{fd, n, &op};
    childRun = &child;
    setEndProgramHandler(endInChild);
    setPrompt(&op);
    int status = 0;
    if (!ranInOrder(op, [&] {
            if (sweep.open)
                sweep.open(folder);
            armFaultPoints(folder, n, sweep.error, sweep.onward, sweep.kinds);
            status = sweep.scenario(folder, op);
        }))
        status = 2;
    disarmKillPoints();
    if (status == 0 && sweep.goOn) {
        if (!copyFolder(folder, runSnapshot(folder)))
            op.told << QStringLiteral("(the folder could not be copied aside)");
        reportToParent(false);
        sendToParent(AfterMark);
        child.toldInRun = op.told.size();
        child.wentOn = true;
        if (!ranInOrder(op, [&] { sweep.goOn(folder, op); }))
            status = 3;
    }
    reportToParent(false);
    ::_exit(status);
}

// A text of goOn, where nothing failed, that names a failure of the disk
// or the engine; empty when there is none.
QString toldFailureAfter(const FaultRun &run)
{
    for (const QString &text : run.toldAfter)
        if (text.contains(QStringLiteral("Databasen meldte en feil")) || text.contains(QStringLiteral("Unknown error"))
            || text.contains(QStringLiteral("Disken er full")) || text.contains(QStringLiteral("Disken meldte en feil"))
            || text.contains(QStringLiteral("Programmet kan ikke skrive")) || firstForeignWord(text) >= 0
            || causeIn(text, run.error) >= 0)
            return QStringLiteral("told a failure where nothing failed: %1").arg(text);
    return QString();
}

// The parent's judgement of a run: what it and goOn left in the folder,
// then, on the run's own snapshot put back in its place, the sweep's judge.
KillOutcome judgeFaultRun(const FaultSweep &sweep, const QString &folder, const FaultRun &run, QString *why)
{
    QString after;
    bool afterRight = true;
    if (run.wentOn) {
        after = toldFailureAfter(run);
        afterRight = after.isEmpty();
        QString stored;
        if (sweep.judgeAfter && !sweep.judgeAfter(folder, run, &stored)) {
            afterRight = false;
            after += (after.isEmpty() ? QString() : QStringLiteral("; ")) + stored;
        }
        QDir(folder).removeRecursively();
        QDir().rename(runSnapshot(folder), folder);
    }
    const KillOutcome outcome = sweep.judge(folder, run, why);
    if (afterRight)
        return outcome;
    *why = QStringLiteral("after going on in the same process: %1, told [%2]; the run: %3")
               .arg(after, run.toldAfter.join(QStringLiteral(" | ")), *why);
    return KillOutcome::Broken;
}

} // namespace

void expectEveryFaultMode(const QString &name, const FaultSweep &sweep, int onwardEvery,
                          const std::vector<FaultMode> &more)
{
    std::vector<FaultMode> modes = faultModes();
    modes.insert(modes.end(), more.begin(), more.end());
    for (const FaultMode &mode : modes) {
        SCOPED_TRACE(mode.name);
        const FaultTally tally = runFaultSweep(withMode(sweep, mode, onwardEvery));
        std::cout << name.toStdString() << ", " << mode.name << ": " << tally.summary().toStdString() << std::endl;
        EXPECT_EQ(tally.broken, 0) << tally.faults.join(QLatin1Char('\n')).toStdString();
        if (!tally.sampled) {
            EXPECT_GT(tally.stopped, 0);
        }
    }
}

bool toldDoneWithNothingMarked(qint64 marked, const FaultRun &run, QString *why)
{
    if (marked != 0 || run.told.filter(QStringLiteral("er ført")).isEmpty())
        return false;
    *why = QStringLiteral("nothing marked, but told it was: %1").arg(run.told.join(QStringLiteral(" | ")));
    return true;
}

std::vector<FaultMode> faultModes()
{
    return {{"a full disk", ENOSPC, false}, {"a failing disk", EIO, false}, {"a disk full from then on", ENOSPC, true}};
}

FaultSweep withMode(FaultSweep sweep, const FaultMode &mode, int onwardEvery)
{
    sweep.error = mode.error;
    sweep.onward = mode.onward;
    if (mode.onward)
        sweep.every = onwardEvery;
    return sweep;
}

QString faultToldWrong(const FaultRun &run, bool stopped)
{
    for (const QString &text : run.told) {
        if (text.contains(QStringLiteral("Databasen meldte en feil")) || text.contains(QStringLiteral("Unknown error")))
            return QStringLiteral("told the unsorted failure: %1").arg(text);
        const qsizetype foreign = firstForeignWord(text);
        if (foreign >= 0) {
            const qsizetype cause = causeIn(text, run.error);
            if (cause < 0 || cause > foreign)
                return QStringLiteral("told the engine's or the system's words without the cause above them: %1")
                    .arg(text);
        }
    }
    if (!stopped)
        return QString();
    for (const QString &text : run.told)
        if (causeIn(text, run.error) >= 0)
            return QString();
    return QStringLiteral("stopped without naming the cause (%1)").arg(QString::fromLocal8Bit(std::strerror(run.error)));
}

namespace {


PointVerdict evaluateFaultPoint(const FaultSweep &sweep, const PointPlan &plan, int n, const QString &folder)
{
    PointVerdict verdict;
    int fds[2];
    if (::pipe(fds) != 0) {
        verdict.fault = QStringLiteral("point %1: no pipe").arg(n);
        verdict.last = true;
        return verdict;
    }
    // The child may end through EndProgram, which flushes what the
    // parent has buffered: nothing may be left to print twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        runFaultChild(sweep, folder, n, fds[1]);
    }
    ::close(fds[1]);
    QByteArray report;
    char buffer[4096];
    for (ssize_t r; (r = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, r);
    ::close(fds[0]);
    const QString text = QString::fromUtf8(report);
    const QStringList fields = text.section(AfterMark, 0, 0).split(Separator);
    if (n == CleanRun) {
        verdict.passed = report.isEmpty() ? -1 : fields.value(1).toInt();
        n = plan.after(verdict.passed);
    }
    int raw = 0;
    if (pid < 0 || ::waitpid(pid, &raw, 0) != pid) {
        verdict.fault = QStringLiteral("point %1: the child could not be run").arg(n);
        verdict.last = true;
        return verdict;
    }
    FaultRun run;
    run.point = n;
    run.error = sweep.error;
    run.failed = fields.value(0) == QLatin1String("1");
    run.call = fields.value(2);
    run.endedProgram = fields.value(3) == QLatin1String("1");
    run.told = fields.mid(4);
    run.wentOn = text.contains(AfterMark);
    const QStringList after = text.section(AfterMark, 1).split(Separator);
    const bool endedAfter = after.value(0) == QLatin1String("1");
    run.toldAfter = after.mid(1);
    // The program's own end is in order where the road may end so on a
    // failure; its exit code is the program's, not the run's.
    const bool endedInOrder = run.endedProgram && sweep.mayEndProgram && run.failed && WIFEXITED(raw);
    if (run.endedProgram && !endedInOrder) {
        verdict.fault = QStringLiteral("point %1 (%2): the run ended the program (status %3)%4, told [%5]")
                            .arg(n)
                            .arg(run.call)
                            .arg(raw)
                            .arg(run.failed ? QString() : QStringLiteral(" with nothing failing"))
                            .arg(run.told.join(QStringLiteral(" | ")));
        verdict.last = !run.failed;
        return verdict;
    }
    if (!endedInOrder && (!(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) || report.isEmpty() || endedAfter)) {
        verdict.fault = QStringLiteral("point %1 (%2): the run did not end in order (status %3), told [%4]")
                            .arg(n)
                            .arg(run.call)
                            .arg(raw)
                            .arg(run.told.join(QStringLiteral(" | ")));
        verdict.last = !run.failed && !report.isEmpty();
        return verdict;
    }
    QString why;
    KillOutcome outcome = judgeInWorker(verdict, &why, [&] { return judgeFaultRun(sweep, folder, run, &why); });
    if (outcome != KillOutcome::Broken) {
        const QString told = faultToldWrong(run, outcome == KillOutcome::RolledBack);
        if (!told.isEmpty()) {
            why = told + QStringLiteral("; ") + why;
            outcome = KillOutcome::Broken;
        }
    }
    verdict.tallied = run.failed;
    verdict.outcome = outcome;
    if (outcome == KillOutcome::Broken || (!run.failed && outcome != KillOutcome::Whole))
        verdict.fault = QStringLiteral("point %1 (%2)%3: %4")
                            .arg(n)
                            .arg(run.call, run.failed ? QString() : QStringLiteral(" (none failed)"), why);
    if (!run.failed) {
        verdict.last = true;
        verdict.points = fields.value(1).toInt();
    }
    return verdict;
}

} // namespace

FaultTally runFaultSweep(const FaultSweep &sweep)
{
    FaultTally tally;
    const PointPlan plan = planOf(sweep.every, sweep.maxPoints);
    tally.sampled = plan.sampled;
    const auto verdicts = runPoints(plan, sweep.prepare, [&](int n, const QString &folder) {
        return evaluateFaultPoint(sweep, plan, n, folder);
    });
    for (const auto &[n, v] : verdicts) {
        if (v.tallied) {
            ++tally.runs;
            if (v.outcome == KillOutcome::Whole)
                ++tally.done;
            else if (v.outcome == KillOutcome::RolledBack)
                ++tally.stopped;
        }
        addVerdict(tally, v);
    }
    return tally;
}

} // namespace br::test

// The points: each call below the armed folder counts, then goes on to the
// C library (or whatever stands next in the lookup, a sanitizer's wrapper).
using br::test::armedFor;
using br::test::createsBelowArmed;
using br::test::failed;
using br::test::fdBelowArmed;
using br::test::pathBelowArmed;
using br::test::passPoint;
using br::test::passSyncPoint;
using br::test::LinkPoints;
using br::test::RenamePoints;
using br::test::TruncatePoints;
using br::test::UnlinkPoints;
using br::test::WritePoints;

extern "C" {

ssize_t write(int fd, const void *buf, size_t n)
{
    static const auto next = br::test::real<ssize_t (*)(int, const void *, size_t)>("write");
    if (passPoint(armedFor(WritePoints, fdBelowArmed(fd)), "write", nullptr, fd))
        return failed();
    return next(fd, buf, n);
}

ssize_t writev(int fd, const struct iovec *iov, int count)
{
    static const auto next = br::test::real<ssize_t (*)(int, const struct iovec *, int)>("writev");
    if (passPoint(armedFor(WritePoints, fdBelowArmed(fd)), "writev", nullptr, fd))
        return failed();
    return next(fd, iov, count);
}

ssize_t pwrite(int fd, const void *buf, size_t n, off_t offset)
{
    static const auto next = br::test::real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    if (passPoint(armedFor(WritePoints, fdBelowArmed(fd)), "pwrite", nullptr, fd))
        return failed();
    return next(fd, buf, n, offset);
}

ssize_t pwrite64(int fd, const void *buf, size_t n, off64_t offset)
{
    static const auto next = br::test::real<ssize_t (*)(int, const void *, size_t, off64_t)>("pwrite64");
    if (passPoint(armedFor(WritePoints, fdBelowArmed(fd)), "pwrite64", nullptr, fd))
        return failed();
    return next(fd, buf, n, offset);
}

int fsync(int fd)
{
    static const auto next = br::test::real<int (*)(int)>("fsync");
    if (passSyncPoint(fdBelowArmed(fd), "fsync", fd))
        return failed();
    return next(fd);
}

int fdatasync(int fd)
{
    static const auto next = br::test::real<int (*)(int)>("fdatasync");
    if (passSyncPoint(fdBelowArmed(fd), "fdatasync", fd))
        return failed();
    return next(fd);
}

int ftruncate(int fd, off_t length) noexcept
{
    static const auto next = br::test::real<int (*)(int, off_t)>("ftruncate");
    if (passPoint(armedFor(TruncatePoints, fdBelowArmed(fd)), "ftruncate", nullptr, fd))
        return failed();
    return next(fd, length);
}

int rename(const char *from, const char *to) noexcept
{
    static const auto next = br::test::real<int (*)(const char *, const char *)>("rename");
    if (passPoint(armedFor(RenamePoints, pathBelowArmed(from) || pathBelowArmed(to)), "rename", to))
        return failed();
    return next(from, to);
}

int renameat(int fromDir, const char *from, int toDir, const char *to) noexcept
{
    static const auto next = br::test::real<int (*)(int, const char *, int, const char *)>("renameat");
    if (passPoint(armedFor(RenamePoints, pathBelowArmed(from) || pathBelowArmed(to)), "renameat", to))
        return failed();
    return next(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags) noexcept
{
    static const auto next = br::test::real<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    if (passPoint(armedFor(RenamePoints, pathBelowArmed(from) || pathBelowArmed(to)), "renameat2", to))
        return failed();
    return next(fromDir, from, toDir, to, flags);
}

int link(const char *from, const char *to) noexcept
{
    static const auto next = br::test::real<int (*)(const char *, const char *)>("link");
    if (passPoint(armedFor(LinkPoints, pathBelowArmed(to)), "link", to))
        return failed();
    return next(from, to);
}

int unlink(const char *path) noexcept
{
    static const auto next = br::test::real<int (*)(const char *)>("unlink");
    if (passPoint(armedFor(UnlinkPoints, pathBelowArmed(path)), "unlink", path))
        return failed();
    return next(path);
}

// The creations of files. The mode is read only where the call carries one,
// as the C library does.
#define BR_OPEN_MODE(flags)                                                                                            \
    mode_t mode = 0;                                                                                                   \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                                                                             \
        va_list more;                                                                                                  \
        va_start(more, flags);                                                                                         \
        mode = mode_t(va_arg(more, int));                                                                              \
        va_end(more);                                                                                                  \
    }

int open(const char *path, int flags, ...)
{
    BR_OPEN_MODE(flags)
    static const auto next = br::test::real<int (*)(const char *, int, ...)>("open");
    if (passPoint(createsBelowArmed(AT_FDCWD, path, flags), "open", path))
        return failed();
    return next(path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    BR_OPEN_MODE(flags)
    static const auto next = br::test::real<int (*)(const char *, int, ...)>("open64");
    if (passPoint(createsBelowArmed(AT_FDCWD, path, flags), "open64", path))
        return failed();
    return next(path, flags, mode);
}

int openat(int dir, const char *path, int flags, ...)
{
    BR_OPEN_MODE(flags)
    static const auto next = br::test::real<int (*)(int, const char *, int, ...)>("openat");
    if (passPoint(createsBelowArmed(dir, path, flags), "openat", path))
        return failed();
    return next(dir, path, flags, mode);
}

int openat64(int dir, const char *path, int flags, ...)
{
    BR_OPEN_MODE(flags)
    static const auto next = br::test::real<int (*)(int, const char *, int, ...)>("openat64");
    if (passPoint(createsBelowArmed(dir, path, flags), "openat64", path))
        return failed();
    return next(dir, path, flags, mode);
}

#undef BR_OPEN_MODE

} // extern "C"
