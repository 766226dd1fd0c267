// The export server's road from the accounting database to its data files:
// 100,000 products (grouped over the price rules) and the price rules
// themselves, 200,000 and 1,000,000 of them, from the accounting test
// server over ODBC. Beside each export, its floor: the same query's rows
// fetched through the same driver (Qt's ODBC driver, forward only, the
// statement prepared as the export's connection prepares it, on the
// connection string the export uses) and dropped.
// The ratio is export over floor, medians of interleaved rounds.
// Each sample runs in a child process of its own and gives its peak
// resident memory (growth over the sample): the export streams its rows to
// the file, so its peak is the driver's. The export asks psqlODBC for the
// result in pieces (UseDeclareFetch=1), so its peak does not grow with the
// rows; with a connection string that sets UseDeclareFetch=0 the driver
// holds the whole result, and so does the floor. Each road runs three
// ways: as the export connects with the string naming the driver (Driver=,
// as the tests connect) and naming a data source of odbc.ini (DSN=, the
// data source written without UseDeclareFetch), and with the Driver=
// string setting UseDeclareFetch=0.

#include "BenchMachine.h"

#include "accounting/AccountingConnection.h"
#include "exportserver/MasterDataExport.h"
#include "AccountingServer.h"
#include "OdbcDataSources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryDir>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace br;

constexpr int Products = 100000;
constexpr int Rounds = 3;

const QString productQuery = QStringLiteral(
    "SELECT Max(p.ProdNo) as ID, Max(p.EANItmNo) as BarCode, Max(p.Descr) as Description, Max(m.SalePr) as Price, "
    "Max(p.ProdPrGr) as ProdPrGr, Max(p.ProdPrG2) as ProdPrG2, Max(m.CstPr) as CostPrice, Max(1) as DefaultQty, "
    "case Max(p.ProdGr) when 0 then 3 else Max(t.VatNo) end as VATCode, Max(0) as DefaultDiscount, "
    "case Max((p.ProcMt & 32768)) when 32768 then 1 else 0 end as UseSN, "
    "case Max(p.ProdGr) when 0 then 0 else Max(t.ObSaleAc) end as SalesAccount, "
    "case Max(p.ProdGr) when 0 then 0 else Max(t.DbPrCst) end as DebitCostAccount, "
    "case Max(p.ProdGr) when 0 then 0 else Max(t.CrPrCst) end as CreditCostAccount, "
    "isnull(Max(s.Bal),0) as StockBalance "
    "FROM bench_prod p JOIN bench_prdcmat m ON p.ProdNo = m.ProdNo "
    "JOIN TaxAcInf t ON t.ProdGr = case p.ProdGr when 0 then 1 else p.ProdGr end "
    "JOIN TxCd ON TxCd.TxCdNo = t.VatNo LEFT JOIN Vat ON Vat.VatNo = TxCd.VatNo "
    "LEFT JOIN bench_stcbal s ON s.ProdNo = p.ProdNo AND s.StcNo = case p.NrmStc when 0 then 1 else p.NrmStc end "
    "GROUP BY p.ProdNo");
const QString priceQuery = QStringLiteral("SELECT * FROM bench_prdcmat");

void fill(const QString &connectString, int priceRules)
{
    QSqlDatabase pg = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("benchfill"));
    pg.setDatabaseName(connectString);
    if (!pg.open())
        throw std::runtime_error(pg.lastError().text().toStdString());
    auto run = [&](const QString &sql) {
        QSqlQuery q(pg);
        if (!q.exec(sql))
            throw std::runtime_error((sql.left(80) + QStringLiteral(": ") + q.lastError().text()).toStdString());
    };
    run(QStringLiteral("DROP TABLE IF EXISTS bench_prod, bench_prdcmat, bench_stcbal"));
    // Shuffled product numbers, random EAN-13 codes, Norwegian descriptions in mixed case.
    run(QStringLiteral(
            "CREATE TABLE bench_prod AS SELECT lpad(((i * 7919) %% %1 + 100000)::text, 7, '0') AS ProdNo, "
            "(ARRAY['Blåbærsyltetøy', 'KAFFE hele bønner', 'Ål i gelé', 'Brunost Gudbrandsdal', 'Rømme lett'])"
            "[1 + i %% 5] || ' ' || (i %% 997) || ' g' AS Descr, "
            "lpad((floor(random() * 1e13))::bigint::text, 13, '0') AS EANItmNo, i %% 3 AS ProdGr, i %% 40 AS ProdPrGr, "
            "i %% 7 AS ProdPrG2, CASE WHEN i %% 10 = 0 THEN 32768 ELSE 0 END AS ProcMt, 0 AS NrmStc "
            "FROM generate_series(0, %1 - 1) AS i")
            .arg(Products)
            .replace(QStringLiteral("%%"), QStringLiteral("%")));
    run(QStringLiteral("ALTER TABLE bench_prod ADD PRIMARY KEY (ProdNo)"));
    run(QStringLiteral(
            "CREATE TABLE bench_prdcmat AS SELECT i AS LnNo, lpad((((i %% %2) * 7919) %% %2 + 100000)::text, 7, '0') AS ProdNo, "
            "CASE WHEN i %% 4 = 0 THEN 10000 + i %% 500 ELSE 0 END AS CustNo, i %% 5 AS CustPrGr, 0 AS CustPrG2, "
            "0 AS ProdPrGr, 0 AS ProdPrG2, 20260101 AS FrDt, 20261231 AS ToDt, 0 AS R1, 0 AS R2, 0 AS R3, 0 AS R4, "
            "0 AS R5, 0 AS R6, round((random() * 1000)::numeric, 2) AS SalePr, round((random() * 500)::numeric, 2) AS CstPr, "
            "round((random() * 480)::numeric, 2) AS PurcPr, (i %% 20)::numeric AS SaleDcP, 0::numeric AS SaleDcAm, "
            "0 AS Fixed FROM generate_series(1, %1) AS i")
            .arg(priceRules)
            .arg(Products)
            .replace(QStringLiteral("%%"), QStringLiteral("%")));
    run(QStringLiteral("CREATE INDEX ON bench_prdcmat (ProdNo)"));
    run(QStringLiteral("CREATE TABLE bench_stcbal AS SELECT ProdNo, 1 AS StcNo, (random() * 100)::numeric(28, 6) AS Bal "
                       "FROM bench_prod"));
    run(QStringLiteral("ANALYZE"));
    pg.close();
    pg = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("benchfill"));
}

long statusKb(const char *key)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key, n) == 0 && line[n] == ':') {
            kb = std::atol(line + n + 1);
            break;
        }
    }
    std::fclose(f);
    return kb;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Sample
{
    double wall = 0;
    double cpu = 0;
    double peakGrowth = 0; // bytes of resident-set growth
    qint64 rows = 0;
    char error[256] = {};
};

// Runs `work` in a child process and gives back what it measured.
template <class Work>
Sample inChild(Work work)
{
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe");
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        Sample s;
        try {
            malloc_trim(0);
            if (FILE *c = std::fopen("/proc/self/clear_refs", "w")) {
                std::fputs("5", c);
                std::fclose(c);
            }
            const long rss0 = statusKb("VmRSS");
            const double cpu0 = cpuSeconds();
            const auto t0 = std::chrono::steady_clock::now();
            work(s);
            s.wall = seconds(t0);
            s.cpu = cpuSeconds() - cpu0;
            s.peakGrowth = double(statusKb("VmHWM") - rss0) * 1024;
        } catch (const std::exception &e) {
            std::snprintf(s.error, sizeof s.error, "%s", e.what());
        }
        (void)!::write(fds[1], &s, sizeof s);
        ::_exit(0);
    }
    ::close(fds[1]);
    Sample s;
    if (::read(fds[0], &s, sizeof s) != ssize_t(sizeof s))
        std::snprintf(s.error, sizeof s.error, "the child gave nothing");
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    if (s.error[0])
        throw std::runtime_error(s.error);
    return s;
}

// The export server's export of one query, from the connection to the
// file in place: nothing else runs in the timed part.
Sample exportSample(const QString &connectString, const QString &sql, const QString &target)
{
    return inChild([&](Sample &) { exportQuery(connectString, sql, target); });
}

// The floor: the rows read through Qt's ODBC driver and dropped.
Sample floorSample(const QString &connectString, const QString &sql)
{
    return inChild([&](Sample &s) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("floor"));
            // Named to Qt as the export's connection names it (a data source without its key).
            db.setDatabaseName(qodbcDatabaseName(connectString));
            if (!db.open())
                throw std::runtime_error(db.lastError().text().toStdString());
            QSqlQuery q(db);
            q.setForwardOnly(true);
            // Prepared, as the export's connection prepares every query (so that it can be cancelled).
            if (!q.prepare(sql) || !q.exec())
                throw std::runtime_error(q.lastError().text().toStdString());
            const int columns = q.record().count();
            volatile qint64 touched = 0;
            while (q.next()) {
                for (int c = 0; c < columns; ++c)
                    touched = touched + q.value(c).typeId();
                ++s.rows;
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("floor"));
    });
}

} // namespace

// A connection string the export is given.
struct Driver
{
    const char *name;
    QString connect;
};

double megabytes(double bytes)
{
    return bytes / 1048576.0;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    bench::printMachine("export_bench", dir.path());
    // export_bench [rounds [price rules ...]]
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : Rounds;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = {200000, 1000000};
    QString connectString;
    try {
        connectString = test::AccountingServer::instance().connectString();
    } catch (const std::exception &e) {
        std::printf("skipped: the accounting test server: %s\n", e.what());
        return 0;
    }
    // The test server as a data source of the user's odbc.ini, as the
    // driver's examples give one: without UseDeclareFetch.
    const QString source = QStringLiteral("brbench");
    const test::OdbcDataSources dataSources(u'[' + source + QStringLiteral("]\n")
                                            + test::OdbcDataSources::serverAttributes());
    const Driver drivers[] = {
        {"Driver=, as the export connects", connectString},
        {"DSN=, as the export connects", QStringLiteral("DSN=%1;").arg(source) + test::OdbcDataSources::serverLogin()},
        {"Driver=, whole result (UseDeclareFetch=0)", connectString + QStringLiteral("UseDeclareFetch=0;")}};
    struct Road
    {
        const char *name;
        QString sql;
        QString target;
        std::vector<double> wall, cpu, floorWall, ratio, peak, floorPeak;
        qint64 rows = 0;
        std::string failure; // of the last sample that failed
    };
    QStringList idle; // roads that exported no row in any round
    std::printf("%-40s %-42s %9s %18s %8s %8s %8s %10s %10s %8s\n", "road", "driver", "rows", "export/floor",
                "export s", "CPU s", "floor s", "export MB", "floor MB", "file MB");
    for (const int priceRules : sizes) {
        try {
            std::fprintf(stderr, "Filling the accounting test server with %d price rules...\n", priceRules);
            fill(connectString, priceRules);
        } catch (const std::exception &e) {
            std::printf("failed: filling the accounting test server: %s\n", e.what());
            return 1;
        }
        for (const Driver &driver : drivers) {
            const QString &connect = driver.connect;
            std::vector<Road> roads;
            // The grouped product query at the register size of the other benches only.
            if (priceRules == 200000)
                roads.push_back({"products (grouped over the price rules)", productQuery,
                                 dir.filePath(QStringLiteral("Product")), {}, {}, {}, {}, {}, {}, 0, {}});
            roads.push_back({"price rules", priceQuery, dir.filePath(QStringLiteral("PriceMatrix")), {}, {}, {}, {}, {},
                             {}, 0, {}});
            for (int round = 0; round < rounds; ++round) {
                for (Road &r : roads) {
                    // A sample that fails (the export's time limit on a loaded machine) is left out and said.
                    try {
                        const Sample floor = floorSample(withResultInPieces(connect), r.sql);
                        const Sample s = exportSample(connect, r.sql, r.target);
                        r.wall.push_back(s.wall);
                        r.cpu.push_back(s.cpu);
                        r.floorWall.push_back(floor.wall);
                        r.ratio.push_back(s.wall / floor.wall);
                        r.peak.push_back(s.peakGrowth);
                        r.floorPeak.push_back(floor.peakGrowth);
                        r.rows = floor.rows;
                    } catch (const std::exception &e) {
                        r.failure = e.what();
                    }
                }
            }
            for (const Road &r : roads) {
                if (!r.failure.empty())
                    std::printf("%-40s %-42s %zu of %d rounds failed: %s\n", r.name, driver.name,
                                size_t(rounds) - r.wall.size(), rounds, r.failure.c_str());
                if (r.wall.empty() || r.rows == 0 || QFileInfo(r.target + QStringLiteral(".DAT")).size() == 0)
                    idle << QStringLiteral("%1, %2").arg(QLatin1String(r.name), QLatin1String(driver.name));
                if (r.wall.empty())
                    continue;
                const bench::Spread ratio = bench::spreadOf(r.ratio);
                const bench::Spread peak = bench::spreadOf(r.peak);
                char ratioText[64];
                std::snprintf(ratioText, sizeof ratioText, "%.2f [%.2f..%.2f]", ratio.median, ratio.low, ratio.high);
                char peakText[64];
                std::snprintf(peakText, sizeof peakText, "%.1f", megabytes(peak.median));
                std::printf("%-40s %-42s %9lld %18s %8.2f %8.2f %8.2f %10s %10.1f %8.1f\n", r.name, driver.name,
                            static_cast<long long>(r.rows), ratioText, bench::spreadOf(r.wall).median,
                            bench::spreadOf(r.cpu).median, bench::spreadOf(r.floorWall).median, peakText,
                            megabytes(bench::spreadOf(r.floorPeak).median),
                            megabytes(double(QFileInfo(r.target + QStringLiteral(".DAT")).size())));
            }
        }
    }
    std::printf("(%d rounds, medians; [lowest..highest] ratio of a round. MB: growth of the peak resident set of the "
                "process over the sample. The server runs on this machine, so its time is in the wall time, not the "
                "CPU time)\n",
                rounds);
    test::AccountingServer::stop();
    bench::requireWork(idle.isEmpty(), "export_bench",
                       QStringLiteral("no rows exported by %1").arg(idle.join(QStringLiteral("; "))));
    return 0;
}
