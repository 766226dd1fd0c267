// The scan as the operator waits for it, on the till itself: the program
// started on a desktop of the bench's own (Xvfb, with or without openbox)
// over the sample register grown to 100,000 products and 200,000 price
// rules. Keys go through the X server's XTEST, as a scanner's do, and the
// clock runs from the key sent to the last repaint of the till's window the
// X server reports (XDamage): the repaint is done when the window has drawn
// nothing more for a quiet spell (--quiet, 40 ms). Side by side, in every
// scan of one sale:
//
//   echo   the first digit of a product number, typed into the empty
//          product-number box, to its echo: the floor of any key;
//   scan   Enter after the whole number, to the sale line shown in the grid
//          (stored and committed before), split into lines 1-20 of a sale
//          and lines 21 on, where the grid scrolls.
//
// The mouse is wherever a till's mouse was left: each round makes one sale
// with the pointer resting over the receipt grid (where the rows scroll
// under it), one with it over the entry fields and one with it in the
// screen's corner, in an order that turns from round to round, each sale on
// the till started afresh on the same register. A sale's ratios are its own
// medians, scan over echo; for each place of the pointer the bench prints
// the medians with the 90th percentile and the lowest and highest sample,
// and judges the goal of 2x by the median of the sales' ratios, with the
// lowest and highest of them and how many sales were over 2x.
//
//   till_scan_bench [--rounds=N] [--scans=N] [--quiet=MS] [--openbox] [--till=PROGRAM]...
//
// --till runs another build of the till (an earlier one, for a figure
// before a change) on the same data; given twice or more, every round runs
// each build's sales in turn, so that builds compared meet the same load. BR_BENCH_DIR names the folder for the
// register (default: a temporary folder).

#include "BenchMachine.h"
#include "XDesktop.h"

#include "db/Database.h"
#include "db/DbConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <iterator>
#include <numeric>
#include <random>
#include <vector>

using namespace br;

namespace {

constexpr int productCount = 100000;
constexpr int firstProduct = 5000000; // product numbers of seven digits, none of the sample's
constexpr int linesBeforeScrolling = 20;

QProcess *runningTill = nullptr; // stopped when the bench stops short
// The bench's desktop, a static so that it stops also when the bench does.
std::unique_ptr<test::XDesktop> theDesktop;

void fail(const QString &what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    if (runningTill) {
        runningTill->kill();
        runningTill->waitForFinished();
    }
    std::exit(2);
}

void check(int rc, sqlite3 *h, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromUtf8(sqlite3_errmsg(h))));
}

// Grows the sample register: products shaped as the sample's coffee (1001),
// with their own numbers, bar codes and descriptions, a price rule each
// and one of a customer; through the layer's handle, which knows the
// register's collations.
void growRegister(const QString &path)
{
    Database db;
    db.open(path);
    sqlite3 *h = db.connection()->handle();
    check(sqlite3_exec(h, "BEGIN; CREATE TEMP TABLE Shape AS SELECT * FROM Products WHERE ID = '1001'", nullptr,
                       nullptr, nullptr),
          h, "shape");
    sqlite3_stmt *shape = nullptr;
    sqlite3_stmt *insert = nullptr;
    check(sqlite3_prepare_v2(h, "UPDATE temp.Shape SET ID = ?, BarCode = ?, Description = ?, Price = ?", -1, &shape,
                             nullptr),
          h, "shape");
    check(sqlite3_prepare_v2(h, "INSERT INTO Products SELECT * FROM temp.Shape", -1, &insert, nullptr), h, "insert");
    const char *names[] = {"Brunost", "kjøttkaker i brun saus", "Fiskeboller", "Lefse med kanel", "Rømmegrøt",
                           "blåbærsyltetøy", "Æblekake", "Surdeigsbrød, grovt"};
    for (int i = 0; i < productCount; ++i) {
        const QByteArray id = QByteArray::number(firstProduct + i);
        const QByteArray bar = QByteArray("704") + QByteArray::number(1000000000LL + i * 7LL + 11);
        const QByteArray text = QByteArray(names[i % 8]) + ' ' + QByteArray::number(i);
        sqlite3_bind_text(shape, 1, id.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(shape, 2, bar.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(shape, 3, text.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(shape, 4, 20 + i % 300);
        check(sqlite3_step(shape), h, "shape");
        sqlite3_reset(shape);
        check(sqlite3_step(insert), h, "product");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(shape);
    sqlite3_finalize(insert);
    check(sqlite3_exec(h,
                       "INSERT INTO PriceMatrix (ProdNo, CustNo, CustPrGr, CustPrG2, ProdPrGr, ProdPrG2, R1, R2, R3, "
                       "R4, R5, R6, FrDt, ToDt, SalePr, CstPr, SaleDcP, SaleDcAm, Fixed) "
                       "SELECT ID, CustNo, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, Price - Off, 0, 0, 0, 0 FROM "
                       "(SELECT ID, Price, 0 AS CustNo, 0 AS Off FROM Products WHERE ID >= '5000000' UNION ALL "
                       " SELECT ID, Price, 1 + rowid % 5000, 5 FROM Products WHERE ID >= '5000000'); "
                       "DROP TABLE temp.Shape; COMMIT",
                       nullptr, nullptr, nullptr),
          h, "rules");
    db.Close();
}

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The bench's own connection to the desktop: keys through XTEST and the
// till window's repaints through XDamage.
class Keyboard
{
public:
    Keyboard(const QString &display, unsigned long window) : m_x(XOpenDisplay(display.toLatin1().constData()))
    {
        int event = 0, error = 0, major = 0, minor = 0;
        if (!m_x || !XTestQueryExtension(m_x, &event, &error, &major, &minor))
            fail(QStringLiteral("the desktop has no XTEST"));
        if (!XDamageQueryExtension(m_x, &m_damageEvent, &error))
            fail(QStringLiteral("the desktop has no DAMAGE"));
        m_damage = XDamageCreate(m_x, window, XDamageReportRawRectangles);
        XSync(m_x, False);
    }
    ~Keyboard()
    {
        XDamageDestroy(m_x, m_damage);
        XCloseDisplay(m_x);
    }
    Keyboard(const Keyboard &) = delete;
    Keyboard &operator=(const Keyboard &) = delete;

    struct Repaint
    {
        double ms = -1; // key sent to the last damage; -1: the window drew nothing
        double pixels = 0; // the damaged rectangles' area, summed
    };

    // Sends the keys (press and release each) and waits until the window
    // has drawn nothing for `quietMs`, at most `timeoutMs` for the first
    // drawing.
    Repaint press(const std::vector<KeySym> &keys, int quietMs, int timeoutMs = 3000)
    {
        drain();
        if (m_trace)
            std::fprintf(stderr, "%zu key(s):\n", keys.size());
        const double sent = nowMs();
        for (KeySym key : keys) {
            const KeyCode code = XKeysymToKeycode(m_x, key);
            XTestFakeKeyEvent(m_x, code, True, CurrentTime);
            XTestFakeKeyEvent(m_x, code, False, CurrentTime);
        }
        XFlush(m_x);
        Repaint r;
        double last = -1;
        for (;;) {
            // A window that never stops drawing is a fault of the bench's
            // set-up (something blinks or moves), not a figure.
            if (nowMs() - sent > 10.0 * timeoutMs)
                fail(QStringLiteral("the till's window kept drawing for %1 ms after a key").arg(nowMs() - sent));
            const double deadline = last < 0 ? sent + timeoutMs : last + quietMs;
            const double left = deadline - nowMs();
            if (left <= 0)
                break;
            if (!XPending(m_x)) {
                pollfd fd{ConnectionNumber(m_x), POLLIN, 0};
                if (poll(&fd, 1, int(left) + 1) <= 0)
                    continue;
            }
            while (XPending(m_x)) {
                XEvent e;
                XNextEvent(m_x, &e);
                if (e.type != m_damageEvent + XDamageNotify)
                    continue;
                const auto &d = reinterpret_cast<const XDamageNotifyEvent &>(e);
                last = nowMs();
                r.pixels += double(d.area.width) * d.area.height;
                if (m_trace)
                    std::fprintf(stderr, "%8.2f ms: %dx%d at %d,%d\n", last - sent, d.area.width, d.area.height,
                                 d.area.x, d.area.y);
            }
        }
        r.ms = last < 0 ? -1 : last - sent;
        return r;
    }

    // Waits for the window to stay still for `quietMs`.
    void settle(int quietMs) { press({}, quietMs, quietMs); }

private:
    void drain()
    {
        while (XPending(m_x)) {
            XEvent e;
            XNextEvent(m_x, &e);
        }
    }

    Display *m_x;
    bool m_trace = qEnvironmentVariableIsSet("BR_BENCH_TRACE"); // every damage to standard error
    int m_damageEvent = 0;
    Damage m_damage = 0;
};

struct Samples
{
    std::vector<double> echo, early, late; // ms
    std::vector<double> echoPixels, earlyPixels, latePixels;
};

// The till on the register in `folder`, as the desktop tests start it.
void startTill(QProcess &till, const test::XDesktop &desktop, const QString &program, const QString &folder)
{
    till.setProcessEnvironment(desktop.programEnvironment(folder));
    till.setWorkingDirectory(folder);
    till.setStandardInputFile(QProcess::nullDevice());
    till.setStandardOutputFile(QProcess::nullDevice());
    till.setStandardErrorFile(QDir(folder).filePath(QStringLiteral("till.log")));
    till.start(program, {});
    if (!till.waitForStarted())
        fail(QStringLiteral("the till did not start: ") + till.errorString());
}

qint64 storedLines(const QString &path)
{
    Database db;
    db.open(path, Database::OpenMode::ReadOnly);
    auto rs = db.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE TransType IN (1, 2)"), std::vector<Value>{},
                               dbOpenSnapshot);
    const qint64 n = rs->value(0).toInteger();
    rs.reset();
    db.Close();
    return n;
}

std::vector<KeySym> digitsOf(const QByteArray &number)
{
    std::vector<KeySym> keys;
    for (char c : number)
        keys.push_back(XK_0 + (c - '0'));
    return keys;
}

// Where the pointer rests during a sale, in the till window's client area
// (the form below the menu bar: the grid from 200 to 690 pixels down, the
// entry fields from 114 to 144), or in the screen's corner.
struct Place
{
    const char *name;
    QPoint inWindow; // (-1, -1): the screen's corner
};
const Place places[] = {
    {"pointer over the grid", {400, 470}},
    {"pointer over the entry", {320, 152}},
    {"pointer in the corner", {-1, -1}},
};

// One sale's medians and its ratios to its own echo, and the processor
// time the till's main thread spent on a line (its digits, their echo and
// Enter), which the machine's load stretches less than the waits.
struct Sale
{
    double echo = 0, early = 0, late = 0;
    double cpuPerLine = 0; // ms
    double cpuEcho = 0, cpuEnter = 0; // ms, medians: the first digit, Enter on lines past the grid's height
};

// The processor time a process's main thread has run, in ms (the kernel's
// count in nanoseconds); -1 where the kernel does not keep it.
double mainThreadCpuMs(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const double ns = file.readAll().split(' ').value(0).toDouble(&ok);
    return ok ? ns / 1e6 : -1;
}

Sale sale(const test::XDesktop &desktop, const QString &program, const QString &folder, const QString &grown,
          const Place &place, int scans, int quietMs, std::mt19937 &random, Samples &all)
{
    const QString path = QDir(folder).filePath(QStringLiteral("BrastelPOS.mdb"));
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    if (!QFile::copy(grown, path))
        fail(QStringLiteral("cannot copy the register to ") + path);
    desktop.movePointer(1023, 767);
    QProcess till;
    runningTill = &till;
    startTill(till, desktop, program, folder);
    const auto window = desktop.waitForFocus(QStringLiteral("Butikk for *"), {}, 60000);
    if (!window)
        fail(QStringLiteral("the sale screen did not take the keys: ") + desktop.state());
    if (place.inWindow.x() >= 0)
        desktop.movePointer(window->inner.left() + place.inWindow.x(), window->inner.top() + place.inWindow.y());
    Samples mine;
    double cpuBefore = -1, cpuAfter = -1;
    std::vector<double> cpuEcho, cpuEnter; // the till's main thread, each key's wait (ms)
    {
        Keyboard keys(desktop.display(), window->id);
        keys.settle(200); // shorter than the caret's blink (half a second)
        cpuBefore = mainThreadCpuMs(till.processId());
        std::uniform_int_distribution<int> product(0, productCount - 1);
        for (int line = 1; line <= scans; ++line) {
            const std::vector<KeySym> digits = digitsOf(QByteArray::number(firstProduct + product(random)));
            const qint64 pid = till.processId();
            const double atEcho = mainThreadCpuMs(pid);
            const Keyboard::Repaint echo = keys.press({digits.front()}, quietMs);
            const double afterEcho = mainThreadCpuMs(pid);
            keys.press(std::vector<KeySym>(digits.begin() + 1, digits.end()), quietMs);
            const double atEnter = mainThreadCpuMs(pid);
            const Keyboard::Repaint scan = keys.press({XK_Return}, quietMs);
            const double afterEnter = mainThreadCpuMs(pid);
            if (atEcho >= 0 && afterEnter >= 0) {
                cpuEcho.push_back(afterEcho - atEcho);
                if (line > linesBeforeScrolling)
                    cpuEnter.push_back(afterEnter - atEnter);
            }
            if (echo.ms < 0 || scan.ms < 0)
                fail(QStringLiteral("line %1: the till drew nothing for a key").arg(line));
            mine.echo.push_back(echo.ms);
            mine.echoPixels.push_back(echo.pixels);
            (line <= linesBeforeScrolling ? mine.early : mine.late).push_back(scan.ms);
            (line <= linesBeforeScrolling ? mine.earlyPixels : mine.latePixels).push_back(scan.pixels);
        }
        cpuAfter = mainThreadCpuMs(till.processId());
    }
    const qint64 stored = storedLines(path);
    till.kill();
    till.waitForFinished();
    runningTill = nullptr;
    if (stored != scans)
        fail(QStringLiteral("the sale holds %1 product lines after %2 scans (see %3)")
                 .arg(stored)
                 .arg(scans)
                 .arg(QDir(folder).filePath(QStringLiteral("till.log"))));

    const Sale medians{bench::spreadOf(mine.echo).median, bench::spreadOf(mine.early).median,
                       bench::spreadOf(mine.late).median,
                       cpuBefore < 0 || cpuAfter < 0 ? -1 : (cpuAfter - cpuBefore) / scans,
                       cpuEcho.empty() ? -1 : bench::spreadOf(cpuEcho).median,
                       cpuEnter.empty() ? -1 : bench::spreadOf(cpuEnter).median};
    std::printf("%-24s echo %.2f ms, lines 1-%d %.2f ms (%.2fx), lines %d-%d %.2f ms (%.2fx); the till's main "
                "thread's processor: %.2f ms a line, %.2f ms for the echo's digit, %.2f ms for Enter past line %d "
                "(%.2fx)\n",
                place.name, medians.echo, linesBeforeScrolling, medians.early, medians.early / medians.echo,
                linesBeforeScrolling + 1, scans, medians.late, medians.late / medians.echo, medians.cpuPerLine,
                medians.cpuEcho, medians.cpuEnter, linesBeforeScrolling, medians.cpuEnter / medians.cpuEcho);
    std::fflush(stdout);
    for (auto [to, from] : {std::pair{&all.echo, &mine.echo}, {&all.early, &mine.early}, {&all.late, &mine.late},
                            {&all.echoPixels, &mine.echoPixels}, {&all.earlyPixels, &mine.earlyPixels},
                            {&all.latePixels, &mine.latePixels}})
        to->insert(to->end(), from->begin(), from->end());
    return medians;
}

// A row of the table: the samples of every sale with the pointer at one
// place, and the sales' own ratios to their echo, judged by their median.
void printRow(const char *what, const std::vector<double> &ms, const std::vector<double> &pixels,
              std::vector<double> ratios)
{
    const bench::Spread s = bench::spreadOf(ms);
    std::printf("  %-20s %6zu %8.2f %8.2f %7.2f-%-7.2f %9.0f", what, s.count, s.median, s.p90, s.low, s.high,
                bench::spreadOf(pixels).median);
    if (ratios.empty()) {
        std::printf("   floor\n");
        return;
    }
    const size_t over = size_t(std::count_if(ratios.begin(), ratios.end(), [](double r) { return r > 2; }));
    const bench::Spread r = bench::spreadOf(std::move(ratios));
    std::printf("   %5.2fx [%.2f-%.2f] %zu of %zu over   %s\n", r.median, r.low, r.high, over, r.count,
                r.median <= 2 ? "within 2x" : "over 2x");
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = 3;
    int scans = 200;
    int quietMs = 40;
    bool openbox = false;
    QStringList programs;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--rounds=")))
            rounds = arg.mid(9).toInt();
        else if (arg.startsWith(QLatin1String("--scans=")))
            scans = arg.mid(8).toInt();
        else if (arg.startsWith(QLatin1String("--quiet=")))
            quietMs = arg.mid(8).toInt();
        else if (arg == QLatin1String("--openbox"))
            openbox = true;
        else if (arg.startsWith(QLatin1String("--till=")))
            programs << QFileInfo(arg.mid(7)).absoluteFilePath(); // the till starts in the register's folder
        else {
            std::fprintf(stderr,
                         "till_scan_bench [--rounds=N] [--scans=N] [--quiet=MS] [--openbox] [--till=PROGRAM]...\n");
            return 1;
        }
    }
    if (rounds < 1 || scans <= linesBeforeScrolling || quietMs < 1) {
        std::fprintf(stderr, "--rounds takes 1 or more, --scans more than %d, --quiet 1 ms or more\n",
                     linesBeforeScrolling);
        return 1;
    }
    QCoreApplication app(argc, argv);

    QTemporaryDir tmp;
    const QString base = qEnvironmentVariableIsSet("BR_BENCH_DIR") ? qEnvironmentVariable("BR_BENCH_DIR") : tmp.path();
    const QString folder = QDir(base).filePath(QStringLiteral("till-scan"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QProcess setup;
    setup.start(QStringLiteral(BR_SETUP_PROGRAM), {QStringLiteral("--create-sample"), folder});
    if (!setup.waitForFinished(120000) || setup.exitCode() != 0)
        fail(QStringLiteral("the set-up tool failed: ") + QString::fromLocal8Bit(setup.readAllStandardError()));
    const QString grown = QDir(folder).filePath(QStringLiteral("grown.mdb"));
    std::fprintf(stderr, "Growing the sample register to %d more products and %d price rules...\n", productCount,
                 2 * productCount);
    growRegister(QDir(folder).filePath(QStringLiteral("BrastelPOS.mdb")));
    if (!QFile::copy(QDir(folder).filePath(QStringLiteral("BrastelPOS.mdb")), grown))
        fail(QStringLiteral("cannot keep the grown register"));

    theDesktop = std::make_unique<test::XDesktop>(openbox ? test::XDesktop::WindowManager::Openbox
                                                       : test::XDesktop::WindowManager::Absent);
    if (!theDesktop->failure().isEmpty())
        fail(theDesktop->failure());
    bench::printMachine("At the start", folder);
    if (programs.isEmpty())
        programs << QStringLiteral(BR_TILL_PROGRAM);
    std::printf("on %s, %s; %d rounds of one sale of %d scans at each place of the pointer for each till; a repaint "
                "is done after %d ms without one\n",
                qPrintable(theDesktop->display()), qPrintable(test::XDesktop::name(theDesktop->manager())), rounds, scans,
                quietMs);
    for (int t = 0; t < programs.size(); ++t)
        std::printf("till %c: %s\n", 'A' + t, qPrintable(programs[t]));

    constexpr size_t placeCount = std::size(places);
    const size_t tills = size_t(programs.size());
    std::mt19937 random(60);
    std::vector<std::array<Samples, placeCount>> all(tills);
    std::vector<std::array<std::vector<Sale>, placeCount>> sales(tills);
    for (int r = 0; r < rounds; ++r) {
        std::printf("round %d\n", r + 1);
        for (size_t i = 0; i < placeCount * tills; ++i) {
            const size_t p = (size_t(r) + i / tills) % placeCount;
            const size_t t = (size_t(r) + i) % tills;
            if (tills > 1)
                std::printf("till %c, ", char('A' + t));
            sales[t][p].push_back(
                sale(*theDesktop, programs[int(t)], folder, grown, places[p], scans, quietMs, random, all[t][p]));
        }
    }

    const QByteArray earlyName = QStringLiteral("scan, lines 1-%1").arg(linesBeforeScrolling).toLatin1();
    const QByteArray lateName = QStringLiteral("scan, lines %1-%2").arg(linesBeforeScrolling + 1).arg(scans).toLatin1();
    for (size_t t = 0; t < tills; ++t) {
        std::printf("\n%s  %-20s %6s %8s %8s %15s %9s   %s\n", tills > 1 ? QByteArray("till ").append(char('A' + t)).constData() : "",
                    "key to repaint done", "n", "median", "p90", "low-high", "pixels",
                    "scan/echo, median of the sales [low-high]   goal <= 2x");
        for (size_t p = 0; p < placeCount; ++p) {
            std::vector<double> early, late;
            for (const Sale &one : sales[t][p]) {
                early.push_back(one.early / one.echo);
                late.push_back(one.late / one.echo);
            }
            std::printf("%s\n", places[p].name);
            printRow("echo, one digit", all[t][p].echo, all[t][p].echoPixels, {});
            printRow(earlyName.constData(), all[t][p].early, all[t][p].earlyPixels, early);
            printRow(lateName.constData(), all[t][p].late, all[t][p].latePixels, late);
            std::vector<double> cpu, enterToEcho;
            for (const Sale &one : sales[t][p]) {
                if (one.cpuPerLine >= 0)
                    cpu.push_back(one.cpuPerLine);
                if (one.cpuEcho > 0 && one.cpuEnter >= 0)
                    enterToEcho.push_back(one.cpuEnter / one.cpuEcho);
            }
            if (!cpu.empty() && !enterToEcho.empty()) {
                const bench::Spread c = bench::spreadOf(std::move(cpu));
                const bench::Spread r = bench::spreadOf(std::move(enterToEcho));
                std::printf("  the till's main thread's processor: %.2f ms a line (digits and Enter) [%.2f-%.2f]; "
                            "Enter past line %d / the echo's digit %.2fx [%.2f-%.2f]\n",
                            c.median, c.low, c.high, linesBeforeScrolling, r.median, r.low, r.high);
            }
        }
    }
    bench::printMachine("At the end", folder);
    theDesktop.reset();
    return 0;
}
