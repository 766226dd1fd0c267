// The database layer against raw prepared SQLite statements on the same file:
// seeks on Products, the price search's product query, inserts of sale lines,
// and a whole 20-line sale.
//
//   pos_bench [Google Benchmark flags]
//
// BR_BENCH_DIR names the folder for the database (default: a temporary
// folder); the sale's commit waits for the disk, so the folder's file system
// shows in that figure.

#include "Codes.h"
#include "ColumnTypes.h"
#include "Database.h"
#include "DbConnection.h"
#include "FindPrice.h"
#include "NewDatabase.h"
#include "SalesLineRow.h"
#include "SqlDialect.h"
#include "TextCollation.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace br;

namespace {

constexpr int productCount = 100000;
constexpr int priceRowCount = 100000;
constexpr int keyCount = 4096; // looked-up keys, cycled
// Inserts share a transaction in batches of a few sales' worth, as at the
// till; one transaction for every row measured would outgrow the page cache.
constexpr int linesPerTransaction = 100;

struct Fixture
{
    QString path;
    Database db;
    sqlite3 *raw = nullptr;
    std::vector<QString> ids;
    std::vector<QString> barCodes;
    std::vector<std::string> rawIds;
    std::vector<std::string> rawBarCodes;
    std::vector<PriceQuery> priceQueries; // each matches one price row
};

Fixture *fx = nullptr;

QString productId(int i) { return QStringLiteral("P%1").arg(i, 6, 10, QLatin1Char('0')); }
QString barCode(int i) { return QStringLiteral("704%1").arg(i * 7 + 11, 10, 10, QLatin1Char('0')); }

void check(int rc, sqlite3 *h, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(h));
        std::exit(2);
    }
}

sqlite3_stmt *prepare(sqlite3 *h, const char *sql)
{
    sqlite3_stmt *s = nullptr;
    check(sqlite3_prepare_v3(h, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr), h, sql);
    return s;
}

void exec(sqlite3 *h, const char *sql)
{
    check(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), h, sql);
}

void bindText(sqlite3_stmt *s, int i, const std::string &t)
{
    sqlite3_bind_text(s, i, t.data(), int(t.size()), SQLITE_STATIC);
}

// Fills the master data through a raw connection: the filling is not measured.
void fill(sqlite3 *h)
{
    exec(h, "BEGIN");
    sqlite3_stmt *p = prepare(h, "INSERT INTO Products (ID, BarCode, Description, Price, CostPrice, ProdPrGr, VATCode, "
                                 "LinkedProductID, SupplierProductID, Status) VALUES (?,?,?,?,?,?,?,?,?,?)");
    for (int i = 0; i < productCount; ++i) {
        const std::string id = productId(i).toStdString();
        const std::string bc = barCode(i).toStdString();
        const std::string desc = QStringLiteral("Vare nr. %1 blåbær").arg(i).toStdString();
        const std::string sup = QStringLiteral("L-%1").arg(i % 5000).toStdString();
        bindText(p, 1, id);
        bindText(p, 2, bc);
        bindText(p, 3, desc);
        sqlite3_bind_double(p, 4, 10.0 + i % 900);
        sqlite3_bind_double(p, 5, 6.0 + i % 500);
        sqlite3_bind_int(p, 6, i % 40);
        sqlite3_bind_int(p, 7, 3);
        sqlite3_bind_null(p, 8);
        bindText(p, 9, sup);
        sqlite3_bind_int(p, 10, code(ExportStatusCode::InStep));
        check(sqlite3_step(p), h, "insert product");
        sqlite3_reset(p);
    }
    sqlite3_finalize(p);

    sqlite3_stmt *m = prepare(h, "INSERT INTO PriceMatrix (ProdNo, CustNo, CustPrGr, CustPrG2, ProdPrGr, ProdPrG2, "
                                 "FrDt, ToDt, SalePr, SaleDcP, Fixed, Status, R1, R2, R3, R4, R5, R6) "
                                 "VALUES (?,?,?,?,?,?,?,?,?,?,0,?,0,0,0,0,0,0)");
    for (int i = 0; i < priceRowCount; ++i) {
        const std::string prod = productId((i * 37) % productCount).toStdString();
        bindText(m, 1, prod);
        sqlite3_bind_int(m, 2, i % 2000);
        sqlite3_bind_int(m, 3, i % 30);
        sqlite3_bind_int(m, 4, i % 7);
        sqlite3_bind_int(m, 5, i % 40);
        sqlite3_bind_int(m, 6, i % 11);
        sqlite3_bind_int(m, 7, 20240101);
        sqlite3_bind_int(m, 8, 20251231);
        sqlite3_bind_double(m, 9, 99.5);
        sqlite3_bind_double(m, 10, 5);
        sqlite3_bind_int(m, 11, code(ExportStatusCode::InStep));
        check(sqlite3_step(m), h, "insert price row");
        sqlite3_reset(m);
    }
    sqlite3_finalize(m);
    exec(h, "COMMIT");
}

sqlite3 *openRaw(const QString &path)
{
    sqlite3 *h = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        std::exit(2);
    }
    // The schema's text columns use the Norwegian collation; the raw
    // connection needs it as well, and the same settings as the layer.
    registerTextFunctions(h);
    sqlite3_busy_timeout(h, 5000);
    exec(h, "PRAGMA journal_mode=WAL");
    exec(h, "PRAGMA synchronous=FULL");
    return h;
}

// Reads every column of the row, as a program that uses the row would.
void consumeRow(sqlite3_stmt *s)
{
    const int n = sqlite3_column_count(s);
    for (int c = 0; c < n; ++c) {
        switch (sqlite3_column_type(s, c)) {
        case SQLITE_INTEGER:
            benchmark::DoNotOptimize(sqlite3_column_int64(s, c));
            break;
        case SQLITE_FLOAT:
            benchmark::DoNotOptimize(sqlite3_column_double(s, c));
            break;
        case SQLITE_TEXT:
            benchmark::DoNotOptimize(sqlite3_column_text(s, c));
            benchmark::DoNotOptimize(sqlite3_column_bytes(s, c));
            break;
        default:
            break;
        }
    }
}

// --- Seeks ---

void layerSeek(benchmark::State &state, const char *index, const std::vector<QString> &keys)
{
    auto rs = fx->db.OpenRecordset(QStringLiteral("Products"), dbOpenTable);
    rs->setIndex(QLatin1String(index));
    size_t i = 0;
    for (auto _ : state) {
        rs->Seek(QStringLiteral("="), {Value(keys[i++ % keys.size()])});
        if (rs->NoMatch())
            state.SkipWithError("key not found");
        benchmark::DoNotOptimize(rs->value(QStringLiteral("Price")));
    }
}

void rawSeek(benchmark::State &state, const char *column, const std::vector<std::string> &keys)
{
    const std::string sql = std::string("SELECT rowid, * FROM Products WHERE ") + column + " = ?1 LIMIT 1";
    sqlite3_stmt *s = prepare(fx->raw, sql.c_str());
    size_t i = 0;
    for (auto _ : state) {
        bindText(s, 1, keys[i++ % keys.size()]);
        if (sqlite3_step(s) != SQLITE_ROW)
            state.SkipWithError("key not found");
        consumeRow(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
}

// --- The price search's product query, as the sale line runs it ---

// The selectors of price row i, as fill() wrote it.
PriceQuery priceQuery(int i)
{
    const qint32 r[6] = {};
    return priceMatrixQueries(productId((i * 37) % productCount), QString::number(i % 2000), false, i % 30, i % 7,
                              i % 40, i % 11, 20240615, r)
        .back();
}

void Layer_PriceQuery(benchmark::State &state)
{
    size_t i = 0;
    for (auto _ : state) {
        const PriceQuery &q = fx->priceQueries[i++ % fx->priceQueries.size()];
        auto rs = fx->db.OpenRecordset(q.sql, q.params, dbOpenForwardOnly);
        if (rs->Eof())
            state.SkipWithError("no price row");
        for (; !rs->Eof(); rs->MoveNext())
            benchmark::DoNotOptimize(rs->value(0));
        rs->Close();
    }
}

void Raw_PriceQuery(benchmark::State &state)
{
    // Every query has the same text; only the values differ.
    const std::string sql = translateSql(fx->priceQueries.front().sql).toStdString();
    sqlite3_stmt *s = prepare(fx->raw, sql.c_str());
    std::vector<std::vector<std::string>> texts;
    for (const PriceQuery &q : fx->priceQueries) {
        std::vector<std::string> t;
        for (const Value &v : q.params)
            t.push_back(v.isText() ? v.toText().toStdString() : std::string());
        texts.push_back(std::move(t));
    }
    size_t i = 0;
    for (auto _ : state) {
        const size_t k = i++ % fx->priceQueries.size();
        const std::vector<Value> &params = fx->priceQueries[k].params;
        for (size_t p = 0; p < params.size(); ++p) {
            if (params[p].isText())
                bindText(s, int(p) + 1, texts[k][p]);
            else
                sqlite3_bind_int64(s, int(p) + 1, params[p].toInteger());
        }
        int rc;
        int rows = 0;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            consumeRow(s);
            ++rows;
        }
        if (rc != SQLITE_DONE || rows == 0)
            state.SkipWithError("no price row");
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
}

void Layer_SeekPrimaryKey(benchmark::State &state) { layerSeek(state, "PrimaryKey", fx->ids); }
void Raw_SeekPrimaryKey(benchmark::State &state) { rawSeek(state, "ID", fx->rawIds); }
void Layer_SeekBarCodeIndex(benchmark::State &state) { layerSeek(state, "BarCodeIndex", fx->barCodes); }
void Raw_SeekBarCodeIndex(benchmark::State &state) { rawSeek(state, "BarCode", fx->rawBarCodes); }

// --- Sale lines ---

struct LineData
{
    QDateTime when = QDateTime(QDate(2024, 3, 5), QTime(14, 5, 9));
    QString product = QStringLiteral("P000042");
    QString description = QStringLiteral("Vare nr. 42 blåbær");
    std::string rawProduct = product.toStdString();
    std::string rawDescription = description.toStdString();
    std::string rawWhen = dateToStorage(when).toStdString();
};

void layerLine(Recordset &rs, const LineData &d, qint64 saleId, int lineNo)
{
    SalesLineRow row;
    row.SalesID = saleId;
    row.LineNo = lineNo;
    row.TransType = TransTypeCode::Product;
    row.ProductID = d.product;
    row.Description = d.description;
    row.Factor = 1.0;
    row.Qty = 2.0;
    row.Price = 49.9;
    row.OriginalPrice = 49.9;
    row.CostPrice = 30.0;
    row.Discount = 0.0;
    row.Amount = 99.8;
    row.VATCode = Value(3);
    row.VATAmount = 19.96;
    row.DateTime = d.when;
    row.SalesDate = 20240305;
    row.SalesTime = 1405;
    appendSalesLine(rs, row);
}

const char *rawLineSql =
    "INSERT INTO SalesLines (SalesID, LineNo, ProductID, Description, Factor, Qty, Price, OriginalPrice, CostPrice, "
    "Discount, Amount, VATCode, VATAmount, TransType, DateTime, SalesDate, SalesTime) "
    "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

void rawLine(sqlite3_stmt *s, const LineData &d, qint64 saleId, int lineNo)
{
    sqlite3_bind_int64(s, 1, saleId);
    sqlite3_bind_int(s, 2, lineNo);
    bindText(s, 3, d.rawProduct);
    bindText(s, 4, d.rawDescription);
    sqlite3_bind_double(s, 5, 1.0);
    sqlite3_bind_double(s, 6, 2.0);
    sqlite3_bind_double(s, 7, 49.9);
    sqlite3_bind_double(s, 8, 49.9);
    sqlite3_bind_double(s, 9, 30.0);
    sqlite3_bind_double(s, 10, 0.0);
    sqlite3_bind_double(s, 11, 99.8);
    sqlite3_bind_int(s, 12, 3);
    sqlite3_bind_double(s, 13, 19.96);
    sqlite3_bind_int(s, 14, code(TransTypeCode::Product));
    bindText(s, 15, d.rawWhen);
    sqlite3_bind_int(s, 16, 20240305);
    sqlite3_bind_int(s, 17, 1405);
    if (sqlite3_step(s) != SQLITE_DONE)
        check(SQLITE_ERROR, sqlite3_db_handle(s), "insert sale line");
    benchmark::DoNotOptimize(sqlite3_last_insert_rowid(sqlite3_db_handle(s)));
    sqlite3_reset(s);
}

void Layer_InsertSalesLine(benchmark::State &state)
{
    const LineData d;
    auto rs = fx->db.OpenRecordset(QStringLiteral("SalesLines"), dbOpenTable);
    fx->db.BeginTrans();
    int n = 0;
    for (auto _ : state) {
        layerLine(*rs, d, 1, ++n);
        benchmark::DoNotOptimize(rs->LastModified());
        if (n % linesPerTransaction == 0) {
            state.PauseTiming();
            fx->db.CommitTrans();
            fx->db.BeginTrans();
            state.ResumeTiming();
        }
    }
    fx->db.CommitTrans();
}

void Raw_InsertSalesLine(benchmark::State &state)
{
    const LineData d;
    sqlite3_stmt *s = prepare(fx->raw, rawLineSql);
    exec(fx->raw, "BEGIN IMMEDIATE");
    int n = 0;
    for (auto _ : state) {
        rawLine(s, d, 2, ++n);
        if (n % linesPerTransaction == 0) {
            state.PauseTiming();
            exec(fx->raw, "COMMIT");
            exec(fx->raw, "BEGIN IMMEDIATE");
            state.ResumeTiming();
        }
    }
    exec(fx->raw, "COMMIT");
    sqlite3_finalize(s);
}

// --- A whole sale: one Sales row and 20 lines, one transaction ---

void Layer_Sale20Lines(benchmark::State &state)
{
    const LineData d;
    auto sales = fx->db.OpenRecordset(QStringLiteral("Sales"), dbOpenTable);
    auto lines = fx->db.OpenRecordset(QStringLiteral("SalesLines"), dbOpenTable);
    qint64 id = 100000;
    for (auto _ : state) {
        fx->db.BeginTrans();
        sales->AddNew();
        sales->setValue(QStringLiteral("ID"), Value(++id));
        sales->setValue(QStringLiteral("DateTime"), Value(d.when));
        sales->setValue(QStringLiteral("SalesDate"), Value(20240305));
        sales->setValue(QStringLiteral("SalesTime"), Value(1405));
        sales->setValue(QStringLiteral("PointID"), Value(QStringLiteral("01")));
        sales->setValue(QStringLiteral("SelBuy"), Value(1));
        sales->setValue(QStringLiteral("CustomerID"), Value(10000));
        sales->setValue(QStringLiteral("CustomerName"), Value(QStringLiteral("Kontantkunde")));
        sales->setValue(QStringLiteral("SalesType"), Value(code(SalesTypeCode::Completed)));
        sales->setValue(QStringLiteral("SalesStatus"), Value(code(SalesStatusCode::Settled)));
        sales->Update();
        for (int line = 1; line <= 20; ++line)
            layerLine(*lines, d, id, line);
        fx->db.CommitTrans();
    }
}

void Raw_Sale20Lines(benchmark::State &state)
{
    const LineData d;
    sqlite3_stmt *sale = prepare(fx->raw, "INSERT INTO Sales (ID, DateTime, SalesDate, SalesTime, PointID, SelBuy, "
                                          "CustomerID, CustomerName, SalesType, SalesStatus) "
                                          "VALUES (?,?,?,?,?,?,?,?,?,?)");
    sqlite3_stmt *line = prepare(fx->raw, rawLineSql);
    sqlite3_stmt *begin = prepare(fx->raw, "BEGIN IMMEDIATE");
    sqlite3_stmt *commit = prepare(fx->raw, "COMMIT");
    const std::string point = "01", customer = "Kontantkunde";
    qint64 id = 900000;
    for (auto _ : state) {
        check(sqlite3_step(begin), fx->raw, "begin");
        sqlite3_reset(begin);
        sqlite3_bind_int64(sale, 1, ++id);
        bindText(sale, 2, d.rawWhen);
        sqlite3_bind_int(sale, 3, 20240305);
        sqlite3_bind_int(sale, 4, 1405);
        bindText(sale, 5, point);
        sqlite3_bind_int(sale, 6, 1);
        sqlite3_bind_int(sale, 7, 10000);
        bindText(sale, 8, customer);
        sqlite3_bind_int(sale, 9, code(SalesTypeCode::Completed));
        sqlite3_bind_int(sale, 10, code(SalesStatusCode::Settled));
        check(sqlite3_step(sale), fx->raw, "insert sale");
        sqlite3_reset(sale);
        for (int n = 1; n <= 20; ++n)
            rawLine(line, d, id, n);
        check(sqlite3_step(commit), fx->raw, "commit");
        sqlite3_reset(commit);
    }
    for (sqlite3_stmt *s : {sale, line, begin, commit})
        sqlite3_finalize(s);
}

BENCHMARK(Layer_SeekPrimaryKey);
BENCHMARK(Raw_SeekPrimaryKey);
BENCHMARK(Layer_SeekBarCodeIndex);
BENCHMARK(Raw_SeekBarCodeIndex);
BENCHMARK(Layer_PriceQuery);
BENCHMARK(Raw_PriceQuery);
BENCHMARK(Layer_InsertSalesLine);
BENCHMARK(Raw_InsertSalesLine);
BENCHMARK(Layer_Sale20Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(Raw_Sale20Lines)->Unit(benchmark::kMicrosecond);

// Shows the runs as usual and keeps their times for the summary.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // With repetitions the median stands for the benchmark.
        for (const Run &r : runs) {
            if (r.error_occurred)
                continue;
            const double us = r.GetAdjustedRealTime() * factor(r.time_unit);
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[r.run_name.function_name] = us;
            else if (r.run_type == Run::RT_Iteration)
                times[r.run_name.function_name] = us;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    static double factor(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond: return 1e-3;
        case benchmark::kMicrosecond: return 1;
        case benchmark::kMillisecond: return 1e3;
        case benchmark::kSecond: return 1e6;
        }
        return 1;
    }

    double time(const std::string &name) const
    {
        const auto m = medians.find(name);
        if (m != medians.end())
            return m->second;
        const auto t = times.find(name);
        return t != times.end() ? t->second : -1;
    }

private:
    std::map<std::string, double> times; // microseconds
    std::map<std::string, double> medians;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    QTemporaryDir tmp;
    const QString folder = qEnvironmentVariableIsSet("BR_BENCH_DIR") ? qEnvironmentVariable("BR_BENCH_DIR") : tmp.path();
    Fixture fixture;
    fx = &fixture;
    fixture.path = QDir(folder).filePath(QStringLiteral("BrastelPOS.mdb"));
    QFile::remove(fixture.path);
    std::fprintf(stderr, "Filling %s with %d products and %d price rows...\n", qPrintable(fixture.path), productCount,
                 priceRowCount);
    CreateNewDatabase(fixture.path);
    fixture.raw = openRaw(fixture.path);
    fill(fixture.raw);
    fixture.db.open(fixture.path);

    std::mt19937 random(42);
    std::uniform_int_distribution<int> pick(0, productCount - 1);
    for (int i = 0; i < keyCount; ++i) {
        const int p = pick(random);
        fixture.ids.push_back(productId(p));
        fixture.barCodes.push_back(barCode(p));
        fixture.rawIds.push_back(productId(p).toStdString());
        fixture.rawBarCodes.push_back(barCode(p).toStdString());
        fixture.priceQueries.push_back(priceQuery(std::uniform_int_distribution<int>(0, priceRowCount - 1)(random)));
    }

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-20s %12s %12s %8s\n", "operation", "layer (us)", "raw (us)", "ratio");
    for (const char *op : {"SeekPrimaryKey", "SeekBarCodeIndex", "PriceQuery", "InsertSalesLine", "Sale20Lines"}) {
        const double layer = reporter.time(std::string("Layer_") + op);
        const double raw = reporter.time(std::string("Raw_") + op);
        if (layer > 0 && raw > 0)
            std::printf("%-20s %12.3f %12.3f %7.2fx\n", op, layer, raw, layer / raw);
    }

    fixture.db.Close();
    sqlite3_close(fixture.raw);
    if (qEnvironmentVariableIsSet("BR_BENCH_DIR")) {
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(fixture.path + QLatin1String(suffix));
    }
    return 0;
}
