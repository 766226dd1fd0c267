// The report menus over a shop's register: the price list and the shelf
// labels of 100,000 products (shuffled numbers, random EAN-13 bar codes,
// Norwegian descriptions in mixed case, two tax codes, twenty product price
// groups) with 200,000 price rules held without VAT: every product has a
// price for everyone and a price for one of 40 customers (their own price
// lists, 2,500 products each), beside a discount per customer group and
// product group. Each label shows the price a sale gives the product. The
// full register also holds 50,000 customers and a year of sales as the till
// leaves them: 100,000 sales of about six lines, settled by a day-end each
// evening but the last day's 300, with a few stored quotes and cancelled
// sales (which no day-end settles) among them. For every report of the menu
// (price list, shelf labels, quote list, stock report, sales report):
// - the first page in the preview: the menu item chosen to the preview
//   window shown with its first page drawn, the whole road the operator
//   waits (the item's own pause of 0.2 s included, and printed apart);
//   then every page laid out behind it on the event loop;
// - the whole document to PDF on the same set-up (the report control with
//   destination 2): its time and the PDF's size;
// - for both, the peak resident memory of the process while it ran (the
//   peak is reset before each; the resident size before the first report
//   is printed as the base).
// Each is run in rounds, the reports in turn, and printed as the median with
// the lowest and highest round. Then each report's query plan, and what the
// planner's statistics (ANALYZE) cost on the full register and change: on a
// copy of it, the ANALYZE's time and each report's query and first page again.
//
// Then the labels at a quarter, half and all of the register (25,000, 50,000
// and 100,000 products, two rules for each), side by side in each round: the
// first page in the preview, beside its floor, the labels' prices alone as
// the report has them (one query for every product's own rules, each price
// group's search once), and the till's price search run for each product
// alone, as the sale screen runs it.
//
//   report_menu_bench [rounds] [products]
//
// BR_BENCH_DIR names the folder for the databases (default: a temporary folder).

#include "backoffice/BackOfficeMenu.h"
#include "core/Connections.h"
#include "core/GlobalState.h"
#include "core/NewDatabase.h"
#include "db/ColumnTypes.h"
#include "db/TextCollation.h"
#include "prompt/OperatorPrompt.h"
#include "report/FrmReportPreview.h"
#include "report/ReportControl.h"
#include "report/ReportEngine.h"
#include "report/ReportOutput.h"
#include "report/ReportTemplate.h"
#include "sale/SalePrices.h"
#include "db/Database.h"
#include "BenchMachine.h"
#include "BigShop.h"
#include "BenchRegister.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace br;

namespace {

std::mt19937 rng(20240614);
int below(int n) { return int(rng() % unsigned(n)); }
template <class T, std::size_t N>
const T &pick(const T (&list)[N])
{
    return list[below(int(N))];
}

void check(int rc, sqlite3 *h, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(h));
        std::exit(2);
    }
}

// The shop's words, the big shop's own, drawn from the bench's one sequence.
bench::ShopWords words(rng);

void fill(const QString &path, int products)
{
    sqlite3 *h = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &h), h, "open");
    registerTextFunctions(h); // the collation the text columns name
    check(sqlite3_exec(h,
                       "BEGIN; DELETE FROM Tax; "
                       "INSERT INTO Tax (TaxCode, Description, Rate) VALUES (3, 'Høy sats', 25); "
                       "INSERT INTO Tax (TaxCode, Description, Rate) VALUES (5, 'Næringsmidler', 15); "
                       "UPDATE Options SET GrossPrices = 0, TopText1 = 'Brastel Kolonial'",
                       nullptr, nullptr, nullptr),
          h, "tax");
    sqlite3_stmt *p = nullptr;
    check(sqlite3_prepare_v2(h,
                             "INSERT INTO Products (ID, BarCode, Description, Price, CostPrice, StockBalance, VATCode, "
                             "ProdPrGr, ProdPrG2, Status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 0)",
                             -1, &p, nullptr),
          h, "products");
    std::vector<int> numbers(900000);
    for (int i = 0; i < 900000; ++i)
        numbers[size_t(i)] = 100000 + i;
    std::shuffle(numbers.begin(), numbers.end(), rng);
    numbers.resize(size_t(products));
    for (int id : numbers) {
        const std::string sid = std::to_string(id);
        const std::string bar = words.ean13().toStdString();
        const std::string desc = words.productDescription().toStdString();
        sqlite3_bind_text(p, 1, sid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(p, 2, bar.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(p, 3, desc.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(p, 4, 10 + below(99000) / 100.0);
        sqlite3_bind_double(p, 5, 5 + below(50000) / 100.0);
        sqlite3_bind_double(p, 6, below(500));
        sqlite3_bind_int(p, 7, below(3) ? 5 : 3);
        sqlite3_bind_int(p, 8, 1 + below(20));
        check(sqlite3_step(p), h, "product");
        sqlite3_reset(p);
    }
    sqlite3_finalize(p);

    check(sqlite3_prepare_v2(h,
                             "INSERT INTO PriceMatrix (ProdNo, CustNo, CustPrGr, CustPrG2, ProdPrGr, ProdPrG2, R1, R2, "
                             "R3, R4, R5, R6, FrDt, ToDt, SalePr, CstPr, SaleDcP, SaleDcAm, Fixed, Status) "
                             "VALUES (?, ?, ?, 0, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0, ?, 0, ?, 0, 0, 0)",
                             -1, &p, nullptr),
          h, "rules");
    const auto rule = [&](const std::string &product, int customer, int customerGroup, int productGroup,
                          double price, double discount) {
        sqlite3_bind_text(p, 1, product.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(p, 2, customer);
        sqlite3_bind_int(p, 3, customerGroup);
        sqlite3_bind_int(p, 4, productGroup);
        sqlite3_bind_double(p, 5, price);
        sqlite3_bind_double(p, 6, discount);
        check(sqlite3_step(p), h, "rule");
        sqlite3_reset(p);
    };
    // Every product has its own price for everyone and a customer's own
    // price below it: the 40 customers' own lists share the register.
    for (int i = 0; i < products; ++i) {
        const std::string id = std::to_string(numbers[size_t(i)]);
        const double price = 10 + below(80000) / 100.0;
        rule(id, 0, 0, 0, price, 0);
        rule(id, 10001 + below(40), 0, 0, price * (80 + below(16)) / 100, 0);
    }
    for (int customerGroup = 1; customerGroup <= 5; ++customerGroup)
        for (int productGroup = 1; productGroup <= 20; ++productGroup)
            rule(std::string(), 0, customerGroup, productGroup, 0, 5 + below(20));
    sqlite3_finalize(p);
    check(sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr), h, "commit");
    sqlite3_close(h);
}

// --- The register's customers and its year of sales ---

// 50,000 customers with names, addresses and the price groups the rules use.
void fillCustomers(sqlite3 *h, int customers)
{
    static const char *const first[] = {"Ola", "Kari", "Per", "Anne", "Jens", "Ingrid", "Lars", "Solveig", "Øyvind",
                                        "Åse", "Bjørn", "Marit"};
    static const char *const last[] = {"Hansen", "Johansen", "Olsen", "Larsen", "Andersen", "Pedersen", "Nilsen",
                                       "Kristiansen", "Jensen", "Karlsen", "Berg", "Haugen", "Hagen", "Bakken"};
    sqlite3_stmt *c = nullptr;
    check(sqlite3_prepare_v2(h,
                             "INSERT INTO Customers (ID, Name, Address1, PostalCode, PostalAddress, Phone, CustPrGr, "
                             "CustPrG2, Discount, Status) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0, 0)",
                             -1, &c, nullptr),
          h, "customers");
    check(sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr), h, "begin");
    for (int i = 0; i < customers; ++i) {
        const std::string name = std::string(pick(last)) + " " + pick(first);
        const std::string street = "Storgata " + std::to_string(1 + below(200));
        const std::string postal = std::to_string(1000 + below(9000));
        const std::string phone = std::to_string(40000000 + below(59999999));
        sqlite3_bind_int(c, 1, 10001 + i);
        sqlite3_bind_text(c, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(c, 3, street.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(c, 4, postal.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(c, 5, "OSLO", -1, SQLITE_STATIC);
        sqlite3_bind_text(c, 6, phone.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(c, 7, below(6));
        check(sqlite3_step(c), h, "customer");
        sqlite3_reset(c);
    }
    sqlite3_finalize(c);
    check(sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr), h, "commit");
}

struct SoldProduct
{
    std::string id, description;
    double price, cost;
    int vat;
};

// A year of sales as the till writes them, `sales` of them spread over the
// days up to today (about 300 a day): each a Sales row (date yyyymmdd, time
// HHMM, the moment as the date column holds it) and its lines, about six:
// one to five products (now and then a product returned to stock), the
// tender (cash with its change, a bank card, a named card, or credit for a
// customer) and the close (BenchRegister.h). Every day's completed, credit,
// loan and goods-received sales are settled by that evening's day-end
// (SalesStatus 1, the day-end's number and moment), but the last day's
// `unsettled`. Stored quotes and cancelled sales keep status 0, as no
// day-end takes them.
void fillSalesHistory(sqlite3 *h, int sales, int unsettled, int customers)
{
    std::vector<SoldProduct> products;
    sqlite3_stmt *s = nullptr;
    check(sqlite3_prepare_v2(h, "SELECT ID, Description, Price, CostPrice, VATCode FROM Products", -1, &s, nullptr), h,
          "products");
    while (sqlite3_step(s) == SQLITE_ROW)
        products.push_back({reinterpret_cast<const char *>(sqlite3_column_text(s, 0)),
                            reinterpret_cast<const char *>(sqlite3_column_text(s, 1)), sqlite3_column_double(s, 2),
                            sqlite3_column_double(s, 3), sqlite3_column_int(s, 4)});
    sqlite3_finalize(s);

    check(sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr), h, "begin");
    bench::SalesWriter writer(h);
    const QDate today = QDate::currentDate();
    const int perDay = std::max(1, unsettled);
    const int days = (sales + perDay - 1) / perDay;
    for (int id = 1; id <= sales; ++id) {
        const int dayIndex = days - 1 - (sales - id) / perDay; // days - 1 today, with the last `perDay`
        const QDate day = today.addDays(dayIndex - (days - 1));
        const int kind = below(2000);
        const SalesTypeCode type = kind == 0    ? SalesTypeCode::InProgress // cancelled
                                   : kind <= 2  ? SalesTypeCode::Quote
                                   : kind < 1700 ? SalesTypeCode::Completed
                                   : kind < 1850 ? SalesTypeCode::Credit
                                   : kind < 1950 ? SalesTypeCode::Loan
                                                 : SalesTypeCode::GoodsReceived;
        const bool settles = type != SalesTypeCode::InProgress && type != SalesTypeCode::Quote && dayIndex < days - 1;
        const int customer = type == SalesTypeCode::Completed && below(5) ? 0 : 10001 + below(customers);
        bench::TillSaleHead head;
        head.id = id;
        head.when = QDateTime(day, QTime(8, 0).addSecs(((id - 1) % perDay) * 12 * 3600 / perDay));
        head.pointId = QStringLiteral("Kasse 1");
        head.sellerName = QStringLiteral("Kari");
        head.customerId = customer;
        head.customerName = customer ? QStringLiteral("Kunde %1").arg(customer) : QStringLiteral("Kontant");
        head.type = type == SalesTypeCode::Completed || type == SalesTypeCode::Credit ? SalesTypeCode::InProgress : type;
        if (settles) {
            head.dayEndNo = dayIndex + 1;
            head.dayEndDate = QDateTime(day, QTime(21, 30));
        }
        bench::TillSale sale(head);
        for (int n = 1 + below(5); n > 0; --n) {
            const SoldProduct &p = products[size_t(below(int(products.size())))];
            const bool back = below(50) == 0;
            bench::TillProduct product;
            product.id = QString::fromStdString(p.id);
            product.description = QString::fromStdString(p.description);
            product.qty = (back ? -1 : 1) * (1 + below(3));
            product.price = std::round(p.price * (p.vat == 3 ? 125 : 115)) / 100;
            product.costPrice = p.cost;
            product.vatCode = p.vat;
            product.vatRate = p.vat == 3 ? 25 : 15;
            product.returnToStock = back;
            sale.product(product);
        }
        if (type != SalesTypeCode::InProgress && type != SalesTypeCode::Quote
            && type != SalesTypeCode::GoodsReceived) {
            const double due = sale.roundedDue();
            if (type == SalesTypeCode::Credit || (type == SalesTypeCode::Completed && customer && below(2)))
                sale.credit(due);
            else if (type == SalesTypeCode::Loan)
                ;
            else if (below(3) == 0)
                sale.pay(TransTypeCode::Cash, QStringLiteral("Kontant"), std::ceil(due / 100) * 100);
            else if (below(4))
                sale.pay(TransTypeCode::BankCard, QStringLiteral("Bankkort"), due);
            else
                sale.pay(TransTypeCode(21 + below(7)), QStringLiteral("Visa"), due);
            sale.close();
        }
        writer.write(sale);
    }
    check(sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr), h, "commit");
    bench::requireClosed(QString::fromUtf8(sqlite3_db_filename(h, "main")), writer.closedSales(), "the year of sales");
}

// The full register's customers and sales; prints what the sales hold.
void fillShop(const QString &path, int products)
{
    const int customers = products / 2;
    const int sales = products;
    sqlite3 *h = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &h), h, "open");
    registerTextFunctions(h);
    QElapsedTimer t;
    t.start();
    fillCustomers(h, customers);
    fillSalesHistory(h, sales, 300, customers);
    sqlite3_stmt *s = nullptr;
    check(sqlite3_prepare_v2(h,
                             "SELECT (SELECT COUNT(*) FROM SalesLines), (SELECT COUNT(*) FROM Sales WHERE SalesStatus = 0),"
                             " (SELECT COUNT(*) FROM Sales WHERE SalesStatus = 0 AND SalesType IN (1, 2))",
                             -1, &s, nullptr),
          h, "count");
    sqlite3_step(s);
    std::printf("%d customers and %d sales filled in %.1f s: %d lines, %d sales not settled (%d of them completed or "
                "credit)\n",
                customers, sales, double(t.elapsed()) / 1000, sqlite3_column_int(s, 0), sqlite3_column_int(s, 1),
                sqlite3_column_int(s, 2));
    sqlite3_finalize(s);
    sqlite3_close(h);
}

void resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double memoryMB(const char *which)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(which))
            return line.mid(int(std::strlen(which))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The preview shown: the time it took and its pages; closed at once.
class BenchPrompt : public OperatorPrompt
{
public:
    QElapsedTimer started;
    double shownMs = 0;
    int pages = 0;
    bool pageDrawn = false;

    MsgResult messageBox(const QString &text, MsgButtons buttons, MsgIcon, const QString &) override
    {
        std::fprintf(stderr, "  box: %s\n", qPrintable(text));
        return buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::OK;
    }
    std::optional<QString> inputBox(const QString &, const QString &, const QString &, bool) override
    {
        return std::nullopt;
    }
    // Then every page laid out, on the event loop as the window has it.
    double allPagesMs = 0;
    void showForm(Form &form, bool) override
    {
        auto *preview = dynamic_cast<FrmReportPreview *>(&form);
        if (!preview)
            return;
        pageDrawn = !preview->currentImage().isNull();
        shownMs = double(started.nsecsElapsed()) / 1e6;
        while (!preview->layoutComplete() && !preview->isUnloaded())
            QCoreApplication::processEvents();
        allPagesMs = double(started.nsecsElapsed()) / 1e6;
        pages = preview->pageCount();
        preview->unload();
    }
};

struct Report
{
    const char *label;
    const char *file;
    void (*item)();
    std::vector<double> firstPageMs, allPagesMs, firstPageMB, pdfMs, pdfMB;
    int pages = 0;
    qint64 pdfBytes = 0;
};

QString cell(const std::vector<double> &samples, const char *format)
{
    const bench::Spread s = bench::spreadOf(samples);
    return QString::asprintf(format, s.median) + QString::asprintf(" (") + QString::asprintf(format, s.low) +
           QStringLiteral("..") + QString::asprintf(format, s.high) + QStringLiteral(")");
}

// A register of its own in a folder of its own, with the report files.
struct Register
{
    int products = 0;
    QString folder;
    QString path;
};

Register makeRegister(const QString &folder, int products, const std::vector<const char *> &files)
{
    QDir().mkpath(folder);
    for (const char *file : files) {
        QFile::remove(QDir(folder).filePath(QString::fromLatin1(file)));
        QFile::copy(QStringLiteral(BR_REPORT_DIR "/") + file, QDir(folder).filePath(QString::fromLatin1(file)));
    }
    gs().Datapath = folder;
    const QString path = DatabasePath();
    QFile::remove(path);
    CreateNewDatabase(path);
    QElapsedTimer fillTime;
    fillTime.start();
    fill(path, products);
    std::printf("%d products filled in %.1f s\n", products, double(fillTime.elapsed()) / 1000);
    return {products, folder, path};
}

void openRegister(const Register &r)
{
    QDir::setCurrent(r.folder);
    gs().Datapath = r.folder;
    OpenConnections();
    OpenTables();
}

void closeRegister()
{
    CloseTables();
    CloseConnections();
}

// The labels' products as the report reads them: ID, Price, VATCode,
// ProdPrGr, ProdPrG2.
std::vector<std::vector<Value>> labelProducts()
{
    std::vector<std::vector<Value>> rows;
    auto rs = gs().db->OpenRecordset(QStringLiteral("SELECT ID, Price, VATCode, ProdPrGr, ProdPrG2 FROM Products"),
                                     std::vector<Value>{}, dbOpenForwardOnly);
    for (; !rs->Eof(); rs->MoveNext())
        rows.push_back({rs->value(0), rs->value(1), rs->value(2), rs->value(3), rs->value(4)});
    rs->Close();
    return rows;
}

// Every label's price, by the pass the report makes or by each product's own
// search: the time in ms, and the sum of the prices (the two must agree).
std::pair<double, double> priceEveryLabel(const std::vector<std::vector<Value>> &products, bool alone)
{
    QElapsedTimer t;
    t.start();
    SalePrices prices;
    double sum = 0;
    for (const std::vector<Value> &p : products)
        sum += alone ? prices.searchedAlone(p[0], p[1], p[2], p[3], p[4]) : prices.price(p[0], p[1], p[2], p[3], p[4]);
    return {double(t.nsecsElapsed()) / 1e6, sum};
}

// Where each report's first page goes, read as the preview reads it: the
// query, page 1 laid out (with the rows it reads), and drawn; the rows read
// for page 1 of all; with the plan of its query.
template <std::size_t N>
void printPageOne(const Report (&reports)[N], const QString &folder, const QString &path, bool plans)
{
    std::printf("%-13s %12s %18s %14s %16s\n", "report", "query, ms", "page 1 laid out, ms", "page 1 drawn, ms",
                "rows read, page 1");
    QStringList planText;
    for (const Report &r : reports) {
        QFile file(QDir(folder).filePath(QString::fromLatin1(r.file)));
        file.open(QIODevice::ReadOnly);
        const ReportTemplate layout = parseReportTemplate(QString::fromUtf8(file.readAll()), QString::fromLatin1(r.file));
        Database own;
        own.open(path, Database::OpenMode::ReadOnly);
        {
            QElapsedTimer t;
            t.start();
            // As the preview reads it: the rows as the pages are laid out.
            const ReportRun run(layout, {}, QString(), own, saleReportFunctions(), ReportRows::AsLaidOut);
            const double query = double(t.nsecsElapsed()) / 1e6;
            t.restart();
            const ReportPageImages pages(run);
            const double laidOut = double(t.nsecsElapsed()) / 1e6;
            t.restart();
            const QImage first = pages.page(0);
            const double drawn = double(t.nsecsElapsed()) / 1e6;
            const qsizetype read = run.rowsRead();
            std::printf("%-13s %12.0f %18.0f %14.0f %9lld of %lld\n", r.label, query, laidOut, drawn,
                        static_cast<long long>(read), static_cast<long long>(run.rowCount()));
            if (plans) {
                auto plan = own.OpenRecordset(QStringLiteral("EXPLAIN QUERY PLAN ") + run.sql(), run.sqlParams(),
                                              dbOpenSnapshot);
                QStringList steps;
                for (; !plan->Eof(); plan->MoveNext())
                    steps << plan->value(3).toText();
                planText << QStringLiteral("  %1: %2").arg(QString::fromLatin1(r.label), steps.join(QStringLiteral("; ")));
            }
        }
        own.Close();
    }
    if (plans)
        std::printf("Query plans:\n%s\n", qPrintable(planText.join(QLatin1Char('\n'))));
}

// The planner's statistics on a copy of the register: what ANALYZE costs
// there (the write transaction it holds all the while), what it leaves in
// sqlite_stat1 for the sales, and each report's first page with them.
template <std::size_t N>
void statisticsOnCopy(const Report (&reports)[N], const QString &folder, const QString &path, const QString &copyFolder)
{
    QDir().mkpath(copyFolder);
    const QString copy = QDir(copyFolder).filePath(QStringLiteral("BrastelPOS.mdb"));
    QFile::remove(copy);
    Database::copyFile(path, copy);
    sqlite3 *h = nullptr;
    check(sqlite3_open(copy.toUtf8().constData(), &h), h, "open copy");
    registerTextFunctions(h); // the indexes' collation
    QElapsedTimer t;
    t.start();
    check(sqlite3_exec(h, "ANALYZE", nullptr, nullptr, nullptr), h, "analyze");
    const double analyzeMs = double(t.nsecsElapsed()) / 1e6;
    std::printf("\nWith the planner's statistics: ANALYZE of the whole register took %.0f ms; sqlite_stat1 holds for "
                "the sales:\n", analyzeMs);
    sqlite3_stmt *s = nullptr;
    check(sqlite3_prepare_v2(h, "SELECT tbl, idx, stat FROM sqlite_stat1 WHERE tbl IN ('Sales', 'SalesLines') "
                                "ORDER BY tbl, idx", -1, &s, nullptr),
          h, "stat1");
    while (sqlite3_step(s) == SQLITE_ROW)
        std::printf("  %s %s: %s\n", reinterpret_cast<const char *>(sqlite3_column_text(s, 0)),
                    reinterpret_cast<const char *>(sqlite3_column_text(s, 1)),
                    reinterpret_cast<const char *>(sqlite3_column_text(s, 2)));
    sqlite3_finalize(s);
    sqlite3_close(h);
    printPageOne(reports, folder, copy, true);
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // pages are drawn with fonts
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : bench::sized(5, 1);
    const int products = argc > 2 ? std::max(4, std::atoi(argv[2])) : bench::sized(100000, 4000);

    QTemporaryDir tmp;
    const QString base = qEnvironmentVariableIsSet("BR_BENCH_DIR") ? qEnvironmentVariable("BR_BENCH_DIR") : tmp.path();
    std::printf("Report menu benchmark in %s, %d products, %d rounds\n", qPrintable(base), products, rounds);
    bench::printMachine("At the start", base);

    Report reports[] = {{"Price list", "Pricelist.rpt", mnuReportsPriceList_Click, {}, {}, {}, {}, {}},
                        {"Shelf labels", "labels.rpt", mnuReportsLabels_Click, {}, {}, {}, {}, {}},
                        {"Quote list", "Quote.rpt", mnuReportQuote_Click, {}, {}, {}, {}, {}},
                        {"Stock report", "stock.rpt", mnuReportStock_Click, {}, {}, {}, {}, {}},
                        {"Sales report", "sales.rpt", mnuReportSales_Click, {}, {}, {}, {}, {}}};
    std::vector<const char *> files;
    for (const Report &r : reports)
        files.push_back(r.file);
    GlobalState &g = gs();
    g.AppTitle = QStringLiteral("Kasse 1");
    std::vector<Register> registers;
    for (int size : {products / 4, products / 2, products})
        registers.push_back(makeRegister(QDir(base).filePath(QString::number(size)), size, files));
    fillShop(registers.back().path, products);
    const Register &whole = registers.back();
    const QString folder = whole.folder;
    const QString path = whole.path;
    openRegister(whole);

    std::printf("Resident before the first report: %.0f MB\n", memoryMB("VmRSS:"));
    BenchPrompt prompt;
    setPrompt(&prompt);
    for (int round = 0; round < rounds; ++round) {
        for (Report &r : reports) {
            resetPeakMemory();
            prompt.started.start();
            prompt.shownMs = 0;
            r.item();
            bench::requireWork(prompt.shownMs > 0 && prompt.pageDrawn && prompt.pages > 0, "report_menu_bench",
                               QStringLiteral("%1: no first page in the preview").arg(QLatin1String(r.label)));
            r.firstPageMs.push_back(prompt.shownMs);
            r.allPagesMs.push_back(prompt.allPagesMs);
            r.firstPageMB.push_back(memoryMB("VmHWM:"));
            r.pages = prompt.pages;

            ReportControl &report = CrystalReport();
            report.begin();
            report.ReportFileName = QString::fromLatin1(r.file);
            report.setDataFiles(0, g.Datapath + QStringLiteral("\\BrastelPOS.mdb"));
            report.Functions = saleReportFunctions();
            report.OwnConnection = true;
            report.Destination = 2;
            report.PrintFileName = QDir(folder).filePath(QStringLiteral("bench.pdf"));
            resetPeakMemory();
            QElapsedTimer t;
            t.start();
            report.PrintReport(2);
            r.pdfMs.push_back(double(t.nsecsElapsed()) / 1e6);
            r.pdfMB.push_back(memoryMB("VmHWM:"));
            r.pdfBytes = QFileInfo(report.PrintFileName).size();
            bench::requireWork(r.pdfBytes > 0, "report_menu_bench",
                               QStringLiteral("%1: no PDF made").arg(QLatin1String(r.label)));
        }
    }

    std::printf("\n%-13s %6s  %-26s %-26s %-18s %-26s %-18s %8s\n", "report", "pages", "first page in preview, ms",
                "every page laid out, ms", "peak resident, MB", "whole document to PDF, ms", "peak resident, MB",
                "PDF, MB");
    for (const Report &r : reports)
        std::printf("%-13s %6d  %-26s %-26s %-18s %-26s %-18s %8.1f\n", r.label, r.pages,
                    qPrintable(cell(r.firstPageMs, "%.0f")), qPrintable(cell(r.allPagesMs, "%.0f")),
                    qPrintable(cell(r.firstPageMB, "%.0f")), qPrintable(cell(r.pdfMs, "%.0f")),
                    qPrintable(cell(r.pdfMB, "%.0f")), double(r.pdfBytes) / 1e6);
    std::printf("(the first page includes the item's pause of 200 ms before the report starts; every page: the\n"
                " first page and the rest laid out behind it on the event loop)\n\n");

    // Where the first page's time goes, once per report, and the plan of
    // its query; then the same on a copy of the register with the planner's
    // statistics, after what ANALYZE cost.
    printPageOne(reports, folder, path, true);
    statisticsOnCopy(reports, folder, path, QDir(base).filePath(QStringLiteral("analyzed")));
    closeRegister();

    // The labels at every register size, side by side in each round: the
    // first page in the preview, and its floors.
    struct Size
    {
        std::vector<double> firstPageMs, allPagesMs, passMs, aloneMs;
        bool agree = true;
    };
    std::vector<Size> sizes(registers.size());
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < registers.size(); ++i) {
            openRegister(registers[i]);
            Size &size = sizes[i];
            prompt.started.start();
            prompt.shownMs = 0;
            mnuReportsLabels_Click();
            size.firstPageMs.push_back(prompt.shownMs);
            size.allPagesMs.push_back(prompt.allPagesMs);
            const std::vector<std::vector<Value>> rows = labelProducts();
            const auto pass = priceEveryLabel(rows, false);
            const auto alone = priceEveryLabel(rows, true);
            size.passMs.push_back(pass.first);
            size.aloneMs.push_back(alone.first);
            size.agree = size.agree && pass.second == alone.second;
            closeRegister();
        }
    }
    setPrompt(nullptr);
    std::printf("\nShelf labels by register size (%d rounds, interleaved)\n", rounds);
    std::printf("%-9s %-24s %-24s %-26s %-26s %9s\n", "products", "first page, ms", "every page, ms",
                "prices, one pass, ms", "prices, each alone, ms", "same");
    for (size_t i = 0; i < registers.size(); ++i) {
        const Size &size = sizes[i];
        std::printf("%-9d %-24s %-24s %-26s %-26s %9s\n", registers[i].products,
                    qPrintable(cell(size.firstPageMs, "%.0f")), qPrintable(cell(size.allPagesMs, "%.0f")),
                    qPrintable(cell(size.passMs, "%.0f")), qPrintable(cell(size.aloneMs, "%.0f")),
                    size.agree ? "yes" : "NO");
    }
    std::printf("(first page: the menu item to the preview shown, its 200 ms pause included; prices: every\n"
                " product's label price, by the report's pass and by the sale screen's search for each product\n"
                " alone; same: whether the two sums of prices agree)\n\n");
    bench::printMachine("At the end", base);
    return 0;
}
