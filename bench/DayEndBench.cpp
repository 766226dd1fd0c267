// The day-end over a day's sales: the dialog's sums, the run's selection,
// the settlement marking and the report's data, each through the database
// layer and (where it is one statement) through raw SQLite on the same
// connection, interleaved; then the whole run, committed, with the order
// file, the voucher batch file and the report written to a PDF, once with
// payment totals and once with detailed payment vouchers, each with its peak
// memory above what the process held before it and the longest time it
// held the write lock, as another till trying to write saw it; and the
// GLOBAL day-end: its three voucher passes alone, and its whole run (the
// passes, the marking, the report and the voucher file). Three sizes
// (2,500, 5,000 and 10,000 unsettled sales of about fourteen lines, beside three
// times as many settled sales of the weeks before) show whether the times
// and the memory grow with the lines.
//
// The side-by-side roads run in rounds, the layer first in one round and raw
// SQLite first in the next, so that load on the machine falls on both alike;
// each prints the median with the lowest and highest round, and the ratio of
// the medians with the lowest and highest ratio of one round.
//
//   dayend_bench [repeats] [--marking]
//
// --marking runs only the settlement marking of 10,000 sales (for a profile).
// BR_BENCH_DIR names the folder for the database (default: a temporary
// folder); the whole run commits, so that folder's disk shows in its wall
// time (the CPU time is printed beside it). The XML day-end follows, over
// the same sales: its sales check, its two data-set files and its whole run.

#include "sales/Codes.h"
#include "core/Connections.h"
#include "db/Database.h"
#include "dayend/DayEndRoutines.h"
#include "dayend/DayEndRun.h"
#include "dayend/DayEndSettlement.h"
#include "dayend/DayEndSteps.h"
#include "dayend/DayEndTotals.h"
#include "export/DayEndDataSet.h"
#include "export/NegativeReceipts.h"
#include "export/XmlDayEnd.h"
#include "db/DbConnection.h"
#include "core/GlobalState.h"
#include "base/Helpers.h"
#include "core/NewDatabase.h"
#include "prompt/OperatorPrompt.h"
#include "dayend/OptionsSnapshot.h"
#include "export/GlobalDayEndRun.h"
#include "export/GlobalVoucherWriter.h"
#include "report/ReportEngine.h"
#include "report/ReportTemplate.h"
#include "BenchMachine.h"
#include "BenchRegister.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace br;

namespace {

const QDate firstDay(2024, 6, 8);
const QDate lastDay(2024, 6, 14);

const char *const words[] = {"Kaffe", "brød", "Melk", "smør", "Gulost", "epler", "Blåbær", "tomater", "Grønnsaker",
                             "kjøttdeig", "Laks", "rømme", "Havregryn", "sjokolade", "Brus", "løk"};

void check(int rc, sqlite3 *h, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(h));
        std::exit(2);
    }
}

int ymd(const QDate &d)
{
    return d.year() * 10000 + d.month() * 100 + d.day();
}

// `settled` sales of the 60 days before the period, then `open` unsettled
// sales of its seven days, as the till leaves them: six products, then the
// tender (cash with change, a bank card or a named card, or credit; a loan
// takes none), and the close's rounding, TOTAL, VAT and change lines; goods
// received are stored without a close. Shuffled product numbers, Norwegian
// descriptions in mixed case. Returns the numbers of the sales closed.
std::vector<qint64> fill(sqlite3 *h, int open, int settled)
{
    std::mt19937 random(4711);
    auto below = [&](int n) { return int(random() % unsigned(n)); };
    std::vector<int> products(100000);
    for (int i = 0; i < 100000; ++i)
        products[size_t(i)] = 100000 + i * 7;
    std::shuffle(products.begin(), products.end(), random);

    check(sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr), h, "begin");
    bench::SalesWriter writer(h);
    const int total = settled + open;
    for (int id = 1; id <= total; ++id) {
        const bool isOpen = id > settled;
        const QDate day = isOpen ? firstDay.addDays((id - settled - 1) * 7 / open)
                                 : firstDay.addDays(-60 + (id - 1) * 60 / settled);
        const int kind = below(100);
        const SalesTypeCode type = kind < 85 ? SalesTypeCode::InProgress
                                   : kind < 92 ? SalesTypeCode::Credit
                                   : kind < 96 ? SalesTypeCode::Loan
                                               : SalesTypeCode::GoodsReceived;
        const int customer = type == SalesTypeCode::InProgress && below(4) ? 0 : 10000 + below(5000);
        bench::TillSaleHead head;
        head.id = id;
        const int hhmm = 900 + below(900);
        head.when = QDateTime(day, QTime(hhmm / 100 % 24, hhmm % 100 % 60));
        head.pointId = QStringLiteral("Kasse 1");
        head.customerId = customer;
        head.customerName = customer ? QStringLiteral("Kunde %1").arg(customer) : QStringLiteral("Kontant");
        head.type = type == SalesTypeCode::Credit ? SalesTypeCode::InProgress : type;
        if (!isOpen) {
            head.dayEndNo = 1 + (id - 1) * 60 / settled;
            head.dayEndDate = QDateTime(day, QTime(21, 30));
        }
        bench::TillSale sale(head);
        for (int p = 0; p < 6; ++p) {
            bench::TillProduct product;
            product.id = QString::number(products[size_t(below(100000))]);
            product.description =
                QString::fromUtf8(words[below(16)]) + QLatin1Char(' ') + QString::fromUtf8(words[below(16)]);
            product.qty = 1 + below(3);
            product.price = 10 + below(40000) / 100.0;
            product.costPrice = std::round(product.price * 60) / 100;
            product.salesAccount = 0;
            product.debitCostAccount = 0;
            product.creditCostAccount = 0;
            sale.product(product);
        }
        const double due = sale.roundedDue();
        if (type == SalesTypeCode::GoodsReceived) {
            writer.write(sale);
            continue;
        }
        if (type == SalesTypeCode::Credit)
            sale.credit(due);
        else if (type == SalesTypeCode::Loan)
            ;
        else if (below(2))
            sale.pay(below(3) ? TransTypeCode::BankCard : TransTypeCode(21 + below(7)), QStringLiteral("Bankkort"), due);
        else
            sale.pay(TransTypeCode::Cash, QStringLiteral("Kontant"), due + 100);
        sale.close();
        writer.write(sale);
    }
    check(sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr), h, "commit");
    return writer.closedSales();
}

// The peak resident memory since the last reset, in MB (Linux).
void resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double peakMemoryMB(const char *which = "VmHWM:")
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(which))
            return line.mid(int(std::strlen(which))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// One road's samples in milliseconds, one per round.
using Figures = std::vector<double>;

double timed(const std::function<void()> &work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

// A statement through raw SQLite on the layer's own connection, stepped to
// its end, the layer's values each bound as the type it holds.
void rawBound(sqlite3 *h, const char *sql, const std::vector<Value> &values)
{
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(h, sql, -1, &st, nullptr), h, sql);
    std::vector<std::string> texts(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const Value &v = values[i];
        const int at = int(i + 1);
        if (v.isNull()) {
            sqlite3_bind_null(st, at);
        } else if (v.type() == Value::Type::Integer) {
            sqlite3_bind_int64(st, at, v.toInteger());
        } else if (v.type() == Value::Type::Double) {
            sqlite3_bind_double(st, at, v.toDouble());
        } else {
            texts[i] = v.toText().toStdString();
            sqlite3_bind_text(st, at, texts[i].data(), int(texts[i].size()), SQLITE_STATIC);
        }
    }
    volatile double sink = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        sink = sink + sqlite3_column_double(st, 0);
    check(rc, h, sql);
    sqlite3_finalize(st);
}

void raw(sqlite3 *h, const char *sql, const std::vector<int> &values)
{
    rawBound(h, sql, std::vector<Value>(values.begin(), values.end()));
}

// The settlement marking as a program on raw SQLite writes it: one UPDATE
// by the sale's key, prepared once, bound with the same values the layer's
// marking binds and checked for the one row it must change.
void rawMarking(sqlite3 *h, const std::vector<qint32> &sales, qint32 dayEndNo)
{
    sqlite3_stmt *st = nullptr;
    const char *sql = "UPDATE Sales SET SalesStatus = ?, DayEndNo = ?, DayEndDate = ? WHERE ID = ? AND +SalesStatus = ?";
    check(sqlite3_prepare_v2(h, sql, -1, &st, nullptr), h, sql);
    const std::string now = GetNow().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    for (qint32 id : sales) {
        sqlite3_bind_int(st, 1, code(SalesStatusCode::Settled));
        sqlite3_bind_int(st, 2, dayEndNo);
        sqlite3_bind_text(st, 3, now.data(), int(now.size()), SQLITE_STATIC);
        sqlite3_bind_int(st, 4, id);
        sqlite3_bind_int(st, 5, code(SalesStatusCode::NotSettled));
        check(sqlite3_step(st), h, sql);
        if (sqlite3_changes(h) != 1)
            std::exit(3);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

// Another till's view of a run: a connection of its own tries to take the
// write lock every 0.2 ms (no busy wait) and lets go of it at once; the
// longest stretch in which it could not is the longest the run kept other
// tills waiting.
class LockProbe
{
public:
    explicit LockProbe(const QString &path)
    {
        check(sqlite3_open_v2(QFile::encodeName(path).constData(), &m_h, SQLITE_OPEN_READWRITE, nullptr), m_h, "probe");
        m_thread = std::thread([this] { run(); });
    }
    ~LockProbe() { stop(); }

    void stop()
    {
        if (!m_thread.joinable())
            return;
        m_stop = true;
        m_thread.join();
        sqlite3_close(m_h);
    }

    double longestMs = 0;
    double heldMs = 0;
    int spans = 0;

private:
    void run()
    {
        using Clock = std::chrono::steady_clock;
        bool busy = false;
        Clock::time_point since = Clock::now();
        const auto close = [&](Clock::time_point now) {
            const double ms = std::chrono::duration<double, std::milli>(now - since).count();
            longestMs = std::max(longestMs, ms);
            heldMs += ms;
            ++spans;
            busy = false;
        };
        while (!m_stop) {
            const Clock::time_point now = Clock::now();
            if (sqlite3_exec(m_h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
                sqlite3_exec(m_h, "COMMIT", nullptr, nullptr, nullptr);
                if (busy)
                    close(now);
            } else if (!busy) {
                busy = true;
                since = now;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (busy)
            close(Clock::now());
    }

    sqlite3 *m_h = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Answers Yes to every question and gives the report's file name.
class BenchPrompt : public OperatorPrompt
{
public:
    QString reportFile;
    int heldOut = 0; // runs told of sales they held out as not closed
    MsgResult messageBox(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &) override
    {
        if (icon == MsgIcon::Exclamation)
            std::fprintf(stderr, "  %s\n", qPrintable(text));
        if (text.contains(QString::fromUtf8("ikke er avsluttet")))
            ++heldOut;
        return buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::OK;
    }
    std::optional<QString> inputBox(const QString &prompt, const QString &, const QString &, bool) override
    {
        if (prompt.startsWith(QStringLiteral("Filnavn")))
            return reportFile;
        return std::nullopt;
    }
    void showForm(Form &, bool) override {}
};

void runSize(const QString &folder, int open, int repeats, bool markingOnly)
{
    const QString path = QDir(folder).filePath(QStringLiteral("BrastelPOS.mdb"));
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    resetGlobalState();
    CreateNewDatabase(path);
    GlobalState &g = gs();
    g.Datapath = folder;
    g.AppTitle = QStringLiteral("BrastelPOS");
    OpenConnections();
    OpenTables();
    sqlite3 *h = g.db->connection()->handle();
    const int settled = open * 3;
    const std::vector<qint64> closed = fill(h, open, settled);
    Database &db = *g.db;
    bench::requireClosed(db, closed, "the day-end's days");
    // The shop's accounts, before any pass: a voucher pass without them would post nothing.
    db.Execute(QStringLiteral("UPDATE Options SET Long4 = 2, NextDayEndNo = 100, NextVoucherNo = 500, DeptNo = '1', "
                              "VoTp = 88, SalesAccount = 3000, DefaultVATCode = '3', Long1 = 7790, "
                              "DebitCostAccount = 4300, CreditCostAccount = 1460, CostAccounting = -1, "
                              "CashAccount = 1900, BankAccount = '1920', Card1Account = 1930, Card2Account = 1931, "
                              "Card3Account = 1932, Card4Account = 1933, Card5Account = 1934, Card6Account = 1935, "
                              "Card7Account = 1936, DetailedCustomerTransactions = -1, "
                              "DetailedCustomerTransactionsAccount = 1550, DifferenceAccount = 7799"));
    const int lines = int(db.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE SalesID > ?"),
                                           {Value(settled)}, dbOpenSnapshot)
                              ->value(0)
                              .toInteger());
    const int settledLines = int(db.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM SalesLines WHERE SalesID <= ?"),
                                                  {Value(settled)}, dbOpenSnapshot)
                                     ->value(0)
                                     .toInteger());
    const int first = ymd(firstDay), last = ymd(lastDay);

    DayEndInput in;
    in.firstDate = firstDay;
    in.lastDate = lastDay;
    in.vouchers = true;
    in.orders = true;
    in.printReport = true;
    in.countedCash = QStringLiteral("12345,50");

    Figures sums, sumsRaw, select, selectRaw, mark, markRaw, report, globalPasses;
    // The raw side runs the dialog's own statement, the closed-sale check
    // included, so that the ratio is the layer's cost, not another query's.
    const TotalsQuery totals = calculatedTotalsQuery(first, last);
    const std::string totalsSql = totals.sql.toStdString();
    const std::string selectionSql = ("SELECT ID FROM Sales WHERE " + DayEndContext::salesCondition() +
                                      QStringLiteral(" ORDER BY ID")).toStdString();
    const std::string markSql =
        "UPDATE Sales SET SalesStatus = ?, DayEndNo = ?, DayEndDate = ? WHERE ID = ? AND +SalesStatus = ?";
    const std::vector<int> selectionValues{1, 2, 4, 6, 0, first, last};

    QFile templ(QStringLiteral(BR_REPORT_DIR) + QStringLiteral("/dayend.rpt"));
    templ.open(QIODevice::ReadOnly);
    const ReportTemplate layout = parseReportTemplate(QString::fromUtf8(templ.readAll()));
    const QString reportSelection =
        QStringLiteral("{Sales.SalesStatus} = 0 AND ({Sales.SalesDate} >= %1) AND ({Sales.SalesDate} <= %2)")
            .arg(first)
            .arg(last);
    qsizetype reportRows = 0;

    // "median (lowest-highest)" of a road's rounds, and beside it raw SQLite's
    // and the ratio of the medians (lowest-highest ratio of one round).
    const auto row = [&](const char *what, const Figures &layer, const Figures *rawFigures) {
        const bench::Spread l = bench::spreadOf(layer);
        std::printf("  %-20s %8.2f ms (%.2f-%.2f)", what, l.median, l.low, l.high);
        if (rawFigures) {
            const bench::Spread r = bench::spreadOf(*rawFigures);
            std::vector<double> ratios;
            for (size_t i = 0; i < layer.size() && i < rawFigures->size(); ++i)
                ratios.push_back(layer[i] / (*rawFigures)[i]);
            const bench::Spread q = bench::spreadOf(ratios);
            std::printf("   raw SQLite %8.2f ms (%.2f-%.2f)   layer/raw %5.2f (%.2f-%.2f)", r.median, r.low, r.high,
                        r.median > 0 ? l.median / r.median : 0, q.low, q.high);
        }
        std::printf("   %7.2f ms per 10,000 lines\n", l.median * 10000.0 / lines);
    };

    // Layer and raw side by side, the one first in one round and the other
    // in the next.
    const auto pair = [](int round, Figures &layerSide, const std::function<void()> &layerWork, Figures &rawSide,
                         const std::function<void()> &rawWork) {
        if (round % 2 == 0) {
            layerSide.push_back(timed(layerWork));
            rawSide.push_back(timed(rawWork));
        } else {
            rawSide.push_back(timed(rawWork));
            layerSide.push_back(timed(layerWork));
        }
    };
    // The marking changes nothing that stays: each side runs in a
    // transaction that is rolled back.
    const auto rolledBack = [&](const std::function<void()> &work) {
        return [&db, work] {
            db.BeginTrans();
            work();
            db.Rollback();
        };
    };
    DayEndContext ctx(in, db, OptionsSnapshot(*g.rsOptions));
    const auto selectSales = [&] {
        auto rs = db.OpenRecordset(QString::fromStdString(selectionSql), ctx.salesConditionValues(), dbOpenForwardOnly);
        std::vector<qint32> ids;
        for (; !rs->Eof(); rs->MoveNext())
            ids.push_back(qint32(rs->value(0).toInteger()));
        ctx.setSales(std::move(ids));
    };
    selectSales();
    // Both sides mark every sale with one time, read once per run.
    const auto markLayer = rolledBack([&] {
        const QDateTime settledAt = GetNow();
        for (qint32 id : ctx.sales())
            MarkSale(db, id, ctx.dayEndNo, settledAt);
    });
    const auto markRawSide = rolledBack([&] { rawMarking(h, ctx.sales(), ctx.dayEndNo); });
    // One round of each to warm the caches.
    markLayer();
    markRawSide();
    for (int r = 0; r < repeats; ++r) {
        if (!markingOnly) {
            pair(r, sums, [&] { calculatedTotals(db, first, last); }, sumsRaw, [&] { rawBound(h, totalsSql.c_str(), totals.values); });
            pair(r, select, selectSales, selectRaw, [&] { raw(h, selectionSql.c_str(), selectionValues); });
        }
        pair(r, mark, markLayer, markRaw, markRawSide);
        if (markingOnly)
            continue;
        report.push_back(timed([&] {
            Database own;
            own.open(path, Database::OpenMode::ReadOnly);
            const ReportRun run(layout, {}, reportSelection, own);
            reportRows = run.rowCount();
            if (run.textLines().isEmpty())
                std::exit(3);
        }));
        globalPasses.push_back(timed([&] {
            QByteArray vouchers;
            WriteGlobalVouchers(in, db, OptionsSnapshot(*g.rsOptions), vouchers);
            bench::requireWork(!vouchers.isEmpty(), "dayend_bench",
                               QStringLiteral("the GLOBAL voucher passes over %1 sales wrote nothing").arg(open));
        }));
    }
    if (markingOnly) {
        std::printf("%d unsettled sales; %d rounds\n", open, repeats);
        row("settlement marking", mark, &markRaw);
        CloseTables();
        CloseConnections();
        resetGlobalState();
        return;
    }

    // The whole run, committed: the sums, the first question, the selection,
    // the transaction, the order file, the vouchers and the marking, the
    // report to a PDF, the final question, the delivery and the commit.
    // Once with payment totals, then (the sales unsettled again) with
    // detailed payment vouchers.
    BenchPrompt prompt;
    prompt.reportFile = QDir(folder).filePath(QStringLiteral("dagsoppgjør.pdf"));
    OperatorPrompt *before = setPrompt(&prompt);
    routines::PrintDayEndReport.bind(&br::PrintDayEndReport);
    routines::RunDayEndReport.bind(&br::RunDayEndReport);
    g.VoucherFileName = QDir(folder).filePath(QStringLiteral("bilag.txt"));
    g.EDIFileName = QDir(folder).filePath(QStringLiteral("ordre.edi"));
    g.Overwrite = QStringLiteral("1");
    struct WholeRun
    {
        const char *what;
        bool details;
        bool global;
        double wall = 0, cpu = 0, peakMB = 0;
        qint64 marked = 0, voucherBytes = 0;
        double lockLongestMs = 0, lockHeldMs = 0;
        int lockSpans = 0;
    } runs[] = {{"whole run, totals", false, false},
                {"whole run, details", true, false},
                {"whole run, GLOBAL", false, true}};
    for (WholeRun &w : runs) {
        db.Execute(QStringLiteral("UPDATE Sales SET SalesStatus = 0, DayEndNo = 0 WHERE DayEndNo = 100"));
        db.Execute(QStringLiteral("UPDATE Options SET NextDayEndNo = 100, NextVoucherNo = 500"));
        QFile::remove(g.VoucherFileName);
        QFile::remove(g.EDIFileName);
        in.details = w.details;
        const double held = peakMemoryMB("VmRSS:");
        resetPeakMemory();
        const double cpu0 = cpuSeconds();
        LockProbe probe(path);
        w.wall = timed([&] {
            calculatedTotals(db, first, last);
            if (w.global) {
                DayEndInput global = in;
                global.orders = false;
                RunGlobalDayEnd(global);
            } else {
                RunDayEnd(in, defaultDayEndSections());
            }
        });
        probe.stop();
        w.cpu = cpuSeconds() - cpu0;
        w.lockLongestMs = probe.longestMs;
        w.lockHeldMs = probe.heldMs;
        w.lockSpans = probe.spans;
        w.peakMB = peakMemoryMB() - held;
        w.marked = db.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM Sales WHERE DayEndNo = 100"), dbOpenSnapshot)
                       ->value(0)
                       .toInteger();
        w.voucherBytes = QFileInfo(g.VoucherFileName).size();
    }

    // The XML day-end over the same days: the sales check over the whole
    // database, the two data-set files as read and saved, and the whole run
    // (check, files, the marking in one commit and the delivery), each from
    // unsettled sales again.
    struct XmlRun
    {
        Figures check, files, whole, cpu;
        double peakMB = 0, lockLongestMs = 0;
        qint64 marked = 0, bytes = 0;
    } xml;
    g.XMLPrefix = QStringLiteral("K1_");
    const auto removeDataSet = [&] {
        for (const QString &name : QDir(folder).entryList({QStringLiteral("K1_*")}, QDir::Files))
            QFile::remove(QDir(folder).filePath(name));
    };
    XmlDayEndInput xin;
    xin.day = in;
    xin.day.orders = true;
    xin.day.vouchers = xin.day.productsAndCustomers = xin.day.printReport = false;
    for (int r = 0; r < std::max(3, repeats / 3); ++r) {
        db.Execute(QStringLiteral("UPDATE Sales SET SalesStatus = 0, DayEndNo = 0 WHERE DayEndNo = 100"));
        db.Execute(QStringLiteral("UPDATE Options SET NextDayEndNo = 100"));
        removeDataSet();
        xml.check.push_back(timed([] {
            if (!CheckNegativeReceipts())
                std::exit(4);
        }));
        xml.files.push_back(timed([&] {
            xml.bytes = 0;
            for (DataSetFile file : {DataSetFile::Sales, DataSetFile::SalesLines})
                xml.bytes += dataSetRows(db, file, first, last, false).saved(PersistFormat::XML).size();
        }));
        const double held = peakMemoryMB("VmRSS:");
        resetPeakMemory();
        const double cpu0 = cpuSeconds();
        LockProbe probe(path);
        xml.whole.push_back(timed([&] { RunXmlDayEnd(xin); }));
        probe.stop();
        xml.cpu.push_back((cpuSeconds() - cpu0) * 1000);
        xml.lockLongestMs = std::max(xml.lockLongestMs, probe.longestMs);
        xml.peakMB = std::max(xml.peakMB, peakMemoryMB() - held);
        xml.marked = db.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM Sales WHERE DayEndNo = 100"), dbOpenSnapshot)
                         ->value(0)
                         .toInteger();
    }
    removeDataSet();
    setPrompt(before);
    for (const WholeRun &w : runs)
        bench::requireWork(w.marked > 0 && w.voucherBytes > 0, "dayend_bench",
                           QStringLiteral("%1 of %2 sales: marked %3 sales, wrote %4 bytes of vouchers")
                               .arg(QLatin1String(w.what))
                               .arg(open)
                               .arg(w.marked)
                               .arg(w.voucherBytes));
    bench::requireWork(xml.marked > 0, "dayend_bench",
                       QStringLiteral("the XML day-end of %1 sales marked none").arg(open));
    bench::requireWork(prompt.heldOut == 0, "dayend_bench",
                       QStringLiteral("the runs over %1 sales held out sales as not closed").arg(open));

    // How SQLite runs the three statements.
    if (open == 10000) {
        for (const std::string *sql : {&totalsSql, &selectionSql, &markSql}) {
            sqlite3_stmt *st = nullptr;
            check(sqlite3_prepare_v2(h, ("EXPLAIN QUERY PLAN " + *sql).c_str(), -1, &st, nullptr), h, "plan");
            QStringList steps;
            while (sqlite3_step(st) == SQLITE_ROW)
                steps << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
            sqlite3_finalize(st);
            std::printf("  plan: %s\n", qPrintable(steps.join(QStringLiteral(" | "))));
        }
    }
    std::printf("%d unsettled sales, %d lines (beside %d settled sales, %d lines); medians of %d\n", open, lines,
                settled, settledLines, repeats);
    row("dialog sums", sums, &sumsRaw);
    row("run selection", select, &selectRaw);
    row("settlement marking", mark, &markRaw);
    row("report data", report, nullptr);
    row("GLOBAL voucher passes", globalPasses, nullptr);
    std::printf("  report rows %lld\n", qlonglong(reportRows));
    for (const WholeRun &w : runs) {
        std::printf("  %-22s %9.3f s wall, %.3f s CPU, %7.2f s CPU per 100,000 lines, peak +%.1f MB, %lld sales "
                    "marked, voucher file %lld bytes\n",
                    w.what, w.wall / 1000, w.cpu, w.cpu * 100000.0 / lines, w.peakMB, w.marked, w.voucherBytes);
        std::printf("  %-22s write lock held at most %.1f ms at a time (%d times, %.1f ms in all; busy timeout "
                    "5000 ms)\n",
                    "", w.lockLongestMs, w.lockSpans, w.lockHeldMs);
    }
    row("XML sales check", xml.check, nullptr);
    row("XML data-set files", xml.files, nullptr);
    row("XML whole run", xml.whole, nullptr);
    row("XML whole run CPU", xml.cpu, nullptr);
    std::printf("  %-22s %lld sales marked, files %lld bytes, peak +%.1f MB, write lock held at most %.1f ms\n",
                "XML whole run", xml.marked, xml.bytes, xml.peakMB, xml.lockLongestMs);
    std::fflush(stdout);
    CloseTables();
    CloseConnections();
    resetGlobalState();
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the report's PDF needs fonts
    int repeats = 9;
    bool markingOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--marking") == 0)
            markingOnly = true;
        else
            repeats = std::max(3, std::atoi(argv[i]));
    }
    QTemporaryDir tmp;
    const QString folder = qEnvironmentVariableIsSet("BR_BENCH_DIR") ? qEnvironmentVariable("BR_BENCH_DIR") : tmp.path();
    QDir::setCurrent(folder);
    QFile::remove(QDir(folder).filePath(QStringLiteral("dayend.rpt")));
    QFile::copy(QStringLiteral(BR_REPORT_DIR) + QStringLiteral("/dayend.rpt"), QDir(folder).filePath(QStringLiteral("dayend.rpt")));
    std::printf("Day-end benchmark in %s\n", qPrintable(folder));
    bench::printMachine("At the start", folder);
    std::printf("\n");
    if (markingOnly) {
        runSize(folder, 10000, repeats, true);
    } else {
        const std::vector<int> sizes =
            bench::smallestSize() ? std::vector<int>{250} : std::vector<int>{2500, 5000, 10000};
        for (int open : sizes)
            runSize(folder, open, bench::smallestSize() ? 3 : repeats, false);
    }
    std::printf("\n");
    bench::printMachine("At the end", folder);
    return 0;
}
