// The sale line's services on a till of 100,000 products and 200,000 price
// rules: product look-up plus price search for products that have product,
// group and customer rules, and a whole product line through AddReceiptLine.
// Each call is timed on its own; the counters give the median and the 90th
// percentile in microseconds. Before the runs it prints the plan of each of
// the price search's queries.
//
// Then the road the operator waits for, on the real main window (offscreen
// unless QT_QPA_PLATFORM says otherwise): a random bar code of the register
// typed into the product field, Enter, and the clock stopped when the
// receipt grid has painted the new row (the line stored and committed
// before). A new sale every 20-50 lines; the end of a sale (cancelled,
// a full commit) is not timed. Sales alternate between the open sale's
// relaxed commits (the till's way) and a full sync at every commit, so the
// two are measured side by side.
//
//   sale_bench [--scans=N] [--sync=both|relaxed|full] [--window-only] [Google Benchmark flags]
//
// BR_BENCH_DIR names the folder for the database (default: a temporary
// folder). Every commit that syncs waits for the disk, so the folder's file
// system shows in the AddReceiptLine figure and in the full-sync scans.

#include "BenchMachine.h"
#include "BenchTill.h"
#include "app/TillRoutines.h"
#include "core/Connections.h"
#include "db/Database.h"
#include "db/DbConnection.h"
#include "salemodel/SaleModel.h"
#include "tillui/FrmMainView.h"
#include "tillui/TillViews.h"
#include "ui/QtOperatorPrompt.h"
#include "sale/FindPrice.h"
#include "sale/SaleStart.h"
#include "sale/FrmMain.h"
#include "core/GlobalState.h"
#include "core/NewDatabase.h"
#include "salemodel/ReceiptLineHub.h"
#include "sale/SeekProduct.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

using namespace br;

namespace {

constexpr int productCount = 100000;
constexpr int priceRuleCount = 200000;
constexpr int targetCount = 64;       // products with rules of every kind for the customer
constexpr int targetCustomer = 100;
constexpr int targetCustomerGroup = 7;
const QDateTime saleDate(QDate(2024, 6, 14), QTime(12, 0));

QString productId(int i) { return QStringLiteral("P%1").arg(i, 6, 10, QLatin1Char('0')); }
int productGroup(int i) { return 1 + i % 500; }
int productGroup2(int i) { return 1 + i % 50; }
int targetProduct(int k) { return 1000 + k * 1501; }
QString barCode(int i) { return QStringLiteral("704%1").arg(i * 7 + 11, 10, 10, QLatin1Char('0')); }

void check(int rc, sqlite3 *h, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(h));
        std::exit(2);
    }
}

// Fills the master data through the layer's own handle in one transaction:
// the filling is not measured.
void fill(sqlite3 *h)
{
    check(sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr), h, "begin");
    check(sqlite3_exec(h, "INSERT INTO Tax (TaxCode, Rate) VALUES (3, 25)", nullptr, nullptr, nullptr), h, "tax");

    sqlite3_stmt *p = nullptr;
    check(sqlite3_prepare_v2(h,
                             "INSERT INTO Products (ID, BarCode, Description, Price, CostPrice, ProdPrGr, ProdPrG2, "
                             "VATCode, SalesAccount, StockStatus, DefaultQty, Factor) VALUES (?, ?, ?, ?, ?, ?, ?, 3, 3000, 0, 1, 1)",
                             -1, &p, nullptr),
          h, "products");
    for (int i = 0; i < productCount; ++i) {
        const std::string id = productId(i).toStdString();
        const std::string bar = barCode(i).toStdString();
        const std::string desc = "Vare " + std::to_string(i);
        sqlite3_bind_text(p, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(p, 2, bar.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(p, 3, desc.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(p, 4, 50 + i % 200);
        sqlite3_bind_double(p, 5, 20 + i % 100);
        sqlite3_bind_int(p, 6, productGroup(i));
        sqlite3_bind_int(p, 7, productGroup2(i));
        check(sqlite3_step(p), h, "product");
        sqlite3_reset(p);
    }
    sqlite3_finalize(p);

    sqlite3_stmt *r = nullptr;
    check(sqlite3_prepare_v2(h,
                             "INSERT INTO PriceMatrix (ProdNo, CustNo, CustPrGr, CustPrG2, ProdPrGr, ProdPrG2, R1, R2, "
                             "R3, R4, R5, R6, FrDt, ToDt, SalePr, CstPr, SaleDcP, SaleDcAm, Fixed) VALUES "
                             "(?, ?, ?, 0, ?, ?, 0, 0, 0, 0, 0, 0, ?, ?, ?, ?, ?, 0, ?)",
                             -1, &r, nullptr),
          h, "rules");
    std::mt19937 random(42);
    auto below = [&](int n) { return int(random() % unsigned(n)); };
    int written = 0;
    auto rule = [&](const QString &prodNo, int custNo, int custPrGr, int prodPrGr, int prodPrG2, int frDt, int toDt,
                    double price, double cost, double discount, int fixed) {
        const std::string prod = prodNo.toStdString();
        sqlite3_bind_text(r, 1, prod.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(r, 2, custNo);
        sqlite3_bind_int(r, 3, custPrGr);
        sqlite3_bind_int(r, 4, prodPrGr);
        sqlite3_bind_int(r, 5, prodPrG2);
        sqlite3_bind_int(r, 6, frDt);
        sqlite3_bind_int(r, 7, toDt);
        sqlite3_bind_double(r, 8, price);
        sqlite3_bind_double(r, 9, cost);
        sqlite3_bind_double(r, 10, discount);
        sqlite3_bind_int(r, 11, fixed);
        check(sqlite3_step(r), h, "rule");
        sqlite3_reset(r);
        ++written;
    };

    // The target products: their own rules (one for the customer, one
    // without discount), a rule of the customer on their group, a rule of
    // the customer's price group on their group, and a dated group rule.
    for (int k = 0; k < targetCount; ++k) {
        const int t = targetProduct(k);
        rule(productId(t), 0, 0, 0, 0, 0, 0, 120, 60, 5, 0);
        rule(productId(t), targetCustomer, 0, 0, 0, 0, 0, 110, 0, 0, 256);
        rule(QString(), targetCustomer, 0, productGroup(t), 0, 0, 0, 0, 0, 12, 0);
        rule(QString(), 0, targetCustomerGroup, productGroup(t), 0, 0, 0, 105, 0, 8, 0);
        rule(QString(), 0, 0, productGroup(t), 0, 20240101, 20241231, 115, 55, 3, 0);
    }
    // One plain rule per product.
    for (int i = 0; i < productCount; ++i)
        rule(productId(i), 0, 0, 0, 0, 0, 0, 60 + i % 150, 25 + i % 80, 0, 0);
    // Customer prices of single products.
    for (int n = 0; n < 40000; ++n)
        rule(productId(below(productCount)), 1 + below(5000), 0, 0, 0, 0, 0, 40 + below(100), 0, below(20), 0);
    // Customer discounts on product groups.
    for (int n = 0; n < 30000; ++n)
        rule(QString(), 1 + below(5000), 0, 1 + below(500), 0, 0, 0, 0, 0, 1 + below(30), 0);
    // Customer price groups, by product group or for everything.
    for (int n = 0; n < 20000; ++n)
        rule(QString(), 0, 1 + below(100), below(20) ? 1 + below(500) : 0, 0, 0, 0, 0, 0, 1 + below(25), 0);
    // Campaigns on product groups, dated.
    while (written < priceRuleCount) {
        const int from = 20240101 + below(6) * 100;
        rule(QString(), 0, 0, 1 + below(500), below(2) ? 1 + below(50) : 0, from, from + 130, 30 + below(200), 0,
             below(15), 0);
    }
    sqlite3_finalize(r);
    check(sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr), h, "commit");
}

void openTill(const QString &path)
{
    GlobalState &g = gs();
    g.db = std::make_shared<Database>();
    g.db->open(path);
    g.ws = g.db;
    g.cn = g.db;
    g.AppTitle = QStringLiteral("BrastelPOS");
    g.CurrencyCode = QStringLiteral("NOK");
    auto table = [&](const char *name, const char *index) {
        auto rs = g.db->OpenRecordset(QString::fromLatin1(name), dbOpenTable);
        if (index)
            rs->setIndex(QString::fromLatin1(index));
        return rs;
    };
    g.rsProducts = table("Products", "PrimaryKey");
    g.rsCustomers = table("Customers", "PrimaryKey");
    g.rsPriceMatrix = table("PriceMatrix", nullptr);
    g.rsSelBuy = table("SelBuy", "PrimaryKey");
    g.rsSales = table("Sales", nullptr);
    g.rsSalesLines = table("SalesLines", nullptr);
    g.rsOptions = table("Options", nullptr);
    g.rsTax = table("Tax", nullptr);
    // Prices held without VAT, so the search also reads the tax rate.
    g.rsOptions->Edit();
    g.rsOptions->setValue(QStringLiteral("GrossPrices"), Value(0));
    g.rsOptions->Update();
}

// The plan of each of the search's queries on the filled table, with the rows
// it gives and its median time through the database layer.
void printPlans()
{
    const qint32 r[6] = {0, 0, 0, 0, 0, 0};
    const int t = targetProduct(0);
    const auto queries = priceMatrixQueries(productId(t), QString::number(targetCustomer), false, targetCustomerGroup,
                                            0, productGroup(t), productGroup2(t), 20240614, r);
    Database view;
    view.open(gs().db->path(), Database::OpenMode::ReadOnly);
    for (const PriceQuery &q : queries) {
        auto plan = view.OpenRecordset(QStringLiteral("EXPLAIN QUERY PLAN ") + q.sql, q.params, dbOpenSnapshot);
        QStringList details;
        for (; !plan->Eof(); plan->MoveNext())
            details << plan->value(3).toText();
        qint64 rows = 0;
        std::vector<double> micros;
        for (int i = 0; i < 201; ++i) {
            QElapsedTimer timer;
            timer.start();
            auto rs = gs().db->OpenRecordset(q.sql, q.params, dbOpenForwardOnly);
            rows = rs->RecordCount();
            micros.push_back(timer.nsecsElapsed() / 1000.0);
        }
        std::sort(micros.begin(), micros.end());
        std::fprintf(stderr, "  %lld rows, median %.0f us: %s\n", rows, micros[micros.size() / 2],
                     qPrintable(details.join(QStringLiteral(" | "))));
    }
}

void setPercentiles(benchmark::State &state, std::vector<double> &micros)
{
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p90_us"] = micros[micros.size() * 9 / 10];
}

void BM_SeekProductAndFindPrice(benchmark::State &state)
{
    std::vector<double> micros;
    int k = 0;
    for (auto _ : state) {
        const int t = targetProduct(k++ % targetCount);
        QElapsedTimer timer;
        timer.start();
        SeekProduct(productId(t));
        Recordset &product = *gs().rsProducts;
        QString productNo = product.value(QStringLiteral("ID")).toText();
        QString customerNo = QString::number(targetCustomer);
        double price = 0, discount = 0, discountAmount = 0, costPrice = 0;
        FindPrice(productNo, customerNo, targetCustomerGroup, 0, qint32(product.value(QStringLiteral("ProdPrGr")).toInteger()),
                  qint32(product.value(QStringLiteral("ProdPrG2")).toInteger()), saleDate, 0, 0, 0, 0, 0, 0, price,
                  discount, discountAmount, costPrice);
        micros.push_back(timer.nsecsElapsed() / 1000.0);
        benchmark::DoNotOptimize(price);
        if (!gs().ProductFound || price == 0)
            state.SkipWithError("the product or its price was not found");
    }
    setPercentiles(state, micros);
}
BENCHMARK(BM_SeekProductAndFindPrice)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_AddReceiptLineProduct(benchmark::State &state)
{
    FrmMain &w = frmMain();
    std::vector<double> micros;
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (k % 50 == 0)
            gs().CurrentLineNo = 0; // the next sale
        const int t = targetProduct(k++ % targetCount);
        SeekProduct(productId(t));
        w.tbFactor.setText(QStringLiteral("1"));
        w.tbQty.setText(QStringLiteral("2"));
        w.tbPrice.setText(QStringLiteral("125,00"));
        w.tbDiscount.setText(QStringLiteral("0"));
        w.tbCostPrice.setText(QStringLiteral("60,00"));
        w.tbAmount.setText(QStringLiteral("250,00"));
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        AddReceiptLine(1, productId(t), QStringLiteral("Vare"), QStringLiteral("250,00"), QStringLiteral("+"));
        micros.push_back(timer.nsecsElapsed() / 1000.0);
    }
    setPercentiles(state, micros);
}
BENCHMARK(BM_AddReceiptLineProduct)->Unit(benchmark::kMicrosecond)->MinTime(2.0);


double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The real dialogs, but a sale set aside is cancelled without a question,
// and any other question is printed and answered with its default.
class BenchPrompt : public QtOperatorPrompt
{
public:
    MsgResult messageBox(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title) override
    {
        if (text == QLatin1String("Skal salget avbrytes?"))
            return MsgResult::Yes;
        std::fprintf(stderr, "question: %s\n", qPrintable(text));
        Q_UNUSED(buttons);
        Q_UNUSED(icon);
        Q_UNUSED(title);
        return MsgResult::OK;
    }
    std::optional<QString> inputBox(const QString &prompt, const QString &title, const QString &defaultText,
                                    bool masked) override
    {
        std::fprintf(stderr, "input: %s\n", qPrintable(prompt));
        Q_UNUSED(title);
        Q_UNUSED(masked);
        return defaultText;
    }
};

// Counts the paintings of a widget.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

struct ScanSamples
{
    std::vector<double> wallMs, cpuMs;
};

void printSpread(const char *what, const ScanSamples &samples)
{
    const bench::Spread wall = bench::spreadOf(samples.wallMs);
    const bench::Spread cpu = bench::spreadOf(samples.cpuMs);
    std::printf("  %-26s %4zu scans: wall median %6.2f ms, p90 %6.2f, low %6.2f, high %7.2f; "
                "CPU median %5.2f ms, p90 %5.2f\n",
                what, wall.count, wall.median, wall.p90, wall.low, wall.high, cpu.median, cpu.p90);
}

// Scan -> line stored and shown on the real main window. `sync`: "both"
// alternates sales between relaxed and full commits.
void scanRoad(const QString &folder, int scans, const QString &sync)
{
    // The sales the services above left open would each be shown at the
    // start as a sale left by a crash.
    gs().db->Execute(QStringLiteral("DELETE FROM SalesLines"));
    gs().db->Execute(QStringLiteral("DELETE FROM Sales"));
    bench::openTillIn(folder);
    GlobalState &g = gs();
    BenchPrompt prompt;
    registerTillViews(prompt);
    OperatorPrompt *previous = setPrompt(&prompt);

    FrmMain &w = frmMain();
    w.Show();
    auto *view = qobject_cast<FrmMainView *>(prompt.viewOf(w));
    if (!view) {
        std::fprintf(stderr, "the main window was not shown\n");
        std::exit(2);
    }
    view->activateWindow();
    if (!QTest::qWaitForWindowExposed(view))
        std::fprintf(stderr, "the main window was not exposed\n");
    auto *productID = qobject_cast<QLineEdit *>(view->widgetFor(w.tbProductID));
    auto *grid = qobject_cast<QTableView *>(view->widgetFor(w.GridReceipt));
    PaintCounter painted;
    grid->viewport()->installEventFilter(&painted);
    QCoreApplication::processEvents();

    std::mt19937 random(7);
    ScanSamples relaxed, full, typing;
    int saleNo = 0, left = 0;
    bool fullSync = false;
    for (int n = 0; n < scans + 10; ++n) {
        if (left == 0) {
            // The sale so far is cancelled (a full commit) and the next begins.
            if (g.CurrentLineNo > 0)
                SaleReset();
            left = 20 + int(random() % 31);
            fullSync = sync == QLatin1String("full") || (sync == QLatin1String("both") && saleNo % 2 == 1);
            g.db->connection()->mayRelaxCommits = !fullSync;
            ++saleNo;
            QCoreApplication::processEvents();
        }
        --left;
        productID->setFocus();
        productID->selectAll();
        const QString code = barCode(int(random() % productCount));
        QElapsedTimer typed;
        typed.start();
        const double typedCpu = cpuMs();
        QTest::keyClicks(productID, code);
        const double typingMs = typed.nsecsElapsed() / 1e6, typingCpu = cpuMs() - typedCpu;
        QCoreApplication::processEvents();

        const int rowsBefore = grid->model()->rowCount();
        const int paintsBefore = painted.paints;
        QElapsedTimer timer;
        timer.start();
        const double cpu0 = cpuMs();
        QTest::keyClick(productID, Qt::Key_Return);
        // The line is stored and in the model once the key is handled; the
        // grid paints it with the next update of the window.
        while (painted.paints == paintsBefore && timer.elapsed() < 2000)
            QCoreApplication::processEvents();
        const double wall = timer.nsecsElapsed() / 1e6, cpu = cpuMs() - cpu0;
        if (grid->model()->rowCount() <= rowsBefore || painted.paints == paintsBefore) {
            std::fprintf(stderr, "scan %d (%s): no row added or painted\n", n, qPrintable(code));
            std::exit(2);
        }
        if (n < 10)
            continue; // warming up
        ScanSamples &into = fullSync ? full : relaxed;
        into.wallMs.push_back(wall);
        into.cpuMs.push_back(cpu);
        typing.wallMs.push_back(typingMs);
        typing.cpuMs.push_back(typingCpu);
    }
    if (g.CurrentLineNo > 0)
        SaleReset();

    std::printf("Scan -> line stored and shown, real main window (%s), %d products, %d sales:\n",
                qPrintable(QGuiApplication::platformName()), productCount, saleNo);
    if (!relaxed.wallMs.empty())
        printSpread("relaxed line commits", relaxed);
    if (!full.wallMs.empty())
        printSpread("full sync at every commit", full);
    printSpread("typing the 13 digits", typing);
    if (!relaxed.wallMs.empty() && !full.wallMs.empty())
        std::printf("  the sync costs %.2f ms of the median scan\n",
                    bench::spreadOf(full.wallMs).median - bench::spreadOf(relaxed.wallMs).median);
    bench::printMachine("Scan road", folder);

    g.db->connection()->mayRelaxCommits = true;
    setPrompt(previous);
    resetFrmMain();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

int main(int argc, char **argv)
{
    // The bench's own flags; the rest are Google Benchmark's.
    int scans = 400;
    QString sync = QStringLiteral("both");
    bool windowOnly = false;
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--scans=")))
            scans = arg.mid(8).toInt();
        else if (arg.startsWith(QLatin1String("--sync=")))
            sync = arg.mid(7);
        else if (arg == QLatin1String("--window-only"))
            windowOnly = true;
        else
            rest.push_back(argv[i]);
    }
    if (sync != QLatin1String("both") && sync != QLatin1String("relaxed") && sync != QLatin1String("full")) {
        std::fprintf(stderr, "--sync takes both, relaxed or full\n");
        return 1;
    }
    argc = int(rest.size());
    argv = rest.data();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    QTemporaryDir tmp;
    const QString folder = qEnvironmentVariableIsSet("BR_BENCH_DIR") ? qEnvironmentVariable("BR_BENCH_DIR") : tmp.path();
    const QString path = QDir(folder).filePath(QStringLiteral("BrastelPOS.mdb"));
    QFile::remove(path);
    std::fprintf(stderr, "Filling %s with %d products and %d price rules...\n", qPrintable(path), productCount,
                 priceRuleCount);
    CreateNewDatabase(path);
    openTill(path);
    fill(gs().db->connection()->handle());
    bench::printMachine("At the start", folder);
    if (!windowOnly) {
        printPlans();
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    std::fflush(stdout);
    if (scans > 0)
        scanRoad(folder, scans, sync);
    resetGlobalState();
    return 0;
}
