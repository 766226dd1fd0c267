// The database layer against raw SQLite on the same file, road by road, as the
// operator and the day-end wait for them. In each round every road runs a
// layer sample and a raw sample, their order alternating from round to round,
// so load on the machine falls on both alike. The table gives per operation
// the median over the rounds with the lowest and highest round, and the ratio
// of the medians with the lowest and highest ratio of one round. Roads that
// commit give the CPU time beside the wall time: the disk's sync dominates the
// wall time there, and the disk is named above the table.
//
//   pos_bench [--rounds N] [--only TEXT]   (TEXT: part of the road names to run; several as A|B)
//             [--import-size PRODUCTS,RULES]  (the full import's register; 50000,200000 by default)
//
// BR_BENCH_DIR names the folder for the database (default: a temporary folder).
// With BR_BENCH_REUSE set, a database left there by an earlier run is used
// again (its statistics dropped) and kept.
//
// The data is a shop's: 100,000 products with shuffled numbers, random EAN-13
// bar codes and Norwegian descriptions in mixed case; 200,000 price rules and
// three customers with 1,000, 5,000 and 20,000 own prices; one day of 5,000
// sales of 20 lines.

#include "sales/Codes.h"
#include "db/ColumnTypes.h"
#include "db/Database.h"
#include "db/DbConnection.h"
#include "sale/FindPrice.h"
#include "core/GlobalState.h"
#include "core/NewDatabase.h"
#include "salemodel/SalesLineRow.h"
#include "sale/SeekProduct.h"
#include "db/TextCollation.h"
#include "base/TextOrder.h"
#include "BenchMachine.h"
#include "BenchRegister.h"
#include "ImportRoad.h"
#include "MaintenanceRoad.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <malloc.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace br;

namespace {

// BR_BENCH_SMALLEST: a smaller register, for the check that every road still runs.
const int productCount = bench::sized(100000, 25000);
// Counts the rules that fill writes before the three customers' own lists. Those lists come on
// top: 26,000 own prices and 20 group discounts for each of the three customers, so the full
// register holds 226,060 rules.
const int otherRuleCount = bench::sized(200000, 20000);
const int saleCount = bench::sized(5000, 500);
constexpr int linesPerSale = 20;
// The day as a yyyymmdd number, the form in which the lines' SalesDate and the rules' FrDt and
// ToDt are compared. It must name the same day as saleDate below: fill dates the sales with
// saleDate, and the roads look them up by dayYmd.
constexpr qint32 dayYmd = 20240614;
const QDateTime saleDate(QDate(2024, 6, 14), QTime(12, 0));

// Customers with own price lists, and the groups every rule set uses.
struct Customer
{
    int number;
    int ownPrices;
};
// The numbers lie above the 1 to 5000 that fill draws for other customers, so no rule drawn there
// falls on one of these three. A list must not be longer than productCount, since fill takes that
// many different products for it; 20,000 still fits the smaller register of 25,000.
const Customer customers[] = {{9001, 1000}, {9002, 5000}, {9003, 20000}};
// Given to both price searches as the customer's price group. fill spreads 20,000 group rules over
// the groups 1 to 100, so about 200 of them are for this one.
constexpr int customerGroup = 7;

// --- Timing ---

double now()
{
    // The steady clock does not jump when the system's time is set, so the difference of two
    // readings is a true duration. A single reading means nothing by itself.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Both figures are already divided by the number of operations, so samples that got through
// different numbers of them within the budget can be compared.
struct Sample
{
    double wall = 0; // seconds per operation
    double cpu = 0;
};

// Runs op until it says it is done, maxOps ran or the time budget is spent,
// then `finish` (a commit); the time per operation, `finish` included.
Sample timed(double budget, long maxOps, const std::function<bool(long)> &op, const std::function<void()> &finish = {})
{
    const double w0 = now(), c0 = bench::processCpuSeconds();
    // Counts the runs of op, including the last one that answers false, and divides the result.
    // maxOps must therefore be at least 1.
    long n = 0;
    while (n < maxOps) {
        const bool more = op(n);
        ++n;
        if (!more)
            break;
        // The clock is read after every 16th operation, which keeps its cost out of short ones. An
        // op that goes on answering true thus runs at least 16 times, however slow it is: a search
        // of 50 ms makes a sample of 0.8 s, although the budget is 0.15 s.
        if ((n & 15) == 0 && now() - w0 > budget)
            break;
    }
    // Runs before the closing readings, so its cost is shared by the operations: a commit of 8 ms
    // after 4,000 updates adds 2 us to each.
    if (finish)
        finish();
    return {(now() - w0) / double(n), (bench::processCpuSeconds() - c0) / double(n)};
}

// Runs `work` once: `count` operations; the time per operation.
Sample timedBatch(long count, const std::function<void()> &work)
{
    // There is no budget and no early end here, and count is taken on trust: it must be the number
    // of operations that work really does. The roads use this where a cost at the start, such as
    // opening a snapshot, is to be shared by a fixed number of finds.
    const double w0 = now(), c0 = bench::processCpuSeconds();
    work();
    return {(now() - w0) / double(count), (bench::processCpuSeconds() - c0) / double(count)};
}

// The same work done another way, timed in the same rounds and shown under
// the road (SQLite's own LIKE, the instr() floor).
struct Beside
{
    std::string name;
    // Called after the layer and the raw sample of a round, whichever of those two went first; its
    // own place does not alternate.
    std::function<Sample()> run;
    std::vector<Sample> samples;
};

// Two ways of doing the same work, with the samples that runRoads adds. layerSamples[i] and
// rawSamples[i] belong to the same round, and printTable relies on that for the ratio of a single
// round. A road that --only leaves out keeps both lists empty and is not printed.
struct Road
{
    std::string name;
    std::string unit; // what one operation is
    // Makes printTable add a second row with the CPU time.
    bool commits = false;
    // One call makes one whole sample and opens what it needs by itself. It is called once to warm
    // the caches and then once a round, so it must leave the data fit for the next call.
    std::function<Sample()> layer;
    std::function<Sample()> raw;
    std::vector<Sample> layerSamples, rawSamples;
    std::vector<Beside> beside = {};
};

// Takes the list by value, because sorting the caller's list would break its order by round. An
// even count gives the mean of the two middle values: 1, 2, 4, 9 gives 3. An empty list gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

std::string human(double seconds)
{
    // Three significant digits in a unit chosen by size: 0.0425 s becomes "42.5 ms" and 0.0000123
    // s becomes "12.3 us". Times below a microsecond stay in us.
    char buf[32];
    if (seconds >= 1)
        std::snprintf(buf, sizeof buf, "%.3g s", seconds);
    else if (seconds >= 1e-3)
        std::snprintf(buf, sizeof buf, "%.3g ms", seconds * 1e3);
    else
        std::snprintf(buf, sizeof buf, "%.3g us", seconds * 1e6);
    return buf;
}

// "median (lowest–highest)"
std::string spread(const std::vector<double> &v)
{
    if (v.empty())
        return "-";
    return human(median(v)) + " (" + human(*std::min_element(v.begin(), v.end())) + "-"
           + human(*std::max_element(v.begin(), v.end())) + ")";
}

// --- Raw SQLite helpers ---

void check(int rc, sqlite3 *h, const char *what)
{
    // Three codes pass because check serves two kinds of call: prepare and exec answer SQLITE_OK,
    // while a step answers SQLITE_ROW or SQLITE_DONE. Anything else ends the process with code 2;
    // the roads use code 3 when a look-up does not give the result they count on.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(h));
        std::exit(2);
    }
}

// The caller owns the statement and must finalize it; one left over would make sqlite3_close
// refuse the handle at the end of main. The PERSISTENT flag tells SQLite that the statement will
// be kept and used many times. SQL that does not compile ends the process in check, which prints
// the SQL with the error.
sqlite3_stmt *prepare(sqlite3 *h, const std::string &sql)
{
    sqlite3_stmt *s = nullptr;
    check(sqlite3_prepare_v3(h, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr), h, sql.c_str());
    return s;
}

void exec(sqlite3 *h, const char *sql)
{
    check(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), h, sql);
}

// SQLITE_STATIC makes SQLite keep the pointer and take no copy. The string must stay alive and
// unchanged until the statement has been stepped and then reset or bound anew. The length is given
// in bytes, so no terminating zero is looked for.
void bindText(sqlite3_stmt *s, int i, const std::string &t)
{
    sqlite3_bind_text(s, i, t.data(), int(t.size()), SQLITE_STATIC);
}

// What the roads read is added up here. Because it is volatile, the compiler has to carry out the
// writes and cannot drop the reads before them as unused. The sum itself has no meaning.
volatile long sink = 0;

// Reads every column of the row, as a program that keeps the row would.
void consumeRow(sqlite3_stmt *s)
{
    const int n = sqlite3_column_count(s);
    long x = 0;
    for (int c = 0; c < n; ++c) {
        // The type is asked first, so a value is fetched in the form it is stored in and SQLite
        // has nothing to convert. NULL and BLOB values go to the default branch and add nothing.
        switch (sqlite3_column_type(s, c)) {
        case SQLITE_INTEGER:
            x += sqlite3_column_int64(s, c);
            break;
        case SQLITE_FLOAT:
            x += long(sqlite3_column_double(s, c));
            break;
        case SQLITE_TEXT:
            // The address and the length both enter the sum, so the text is really requested from
            // SQLite; its characters are not walked through.
            x += reinterpret_cast<intptr_t>(sqlite3_column_text(s, c)) + sqlite3_column_bytes(s, c);
            break;
        default:
            break;
        }
    }
    sink = sink + x;
}

// The smallest text above every text that starts with prefix, in the
// collation's order: the prefix with its last character raised.
std::string upperBound(const QString &prefix)
{
    // Works on whole code points, so a character outside the 16-bit range counts as one. The
    // prefix must not be empty, since its last character is taken.
    QList<uint> ucs = prefix.toUcs4();
    const quint32 w = textSortWeight(ucs.back());
    uint next = ucs.back() + 1;
    // The next code point may have the same sort weight as the last one, or a lower one, and would
    // then not lie above the prefix in the collation's order. The loop goes on to the first code
    // point of higher weight. likeSearch uses the result as the open end of a range: Description
    // >= prefix AND Description < this text.
    while (textSortWeight(next) <= w)
        ++next;
    ucs.back() = next;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(ucs.constData()), ucs.size()).toStdString();
}

// --- The data ---

struct Data
{
    QString path;
    // The read and write handle of the raw side, with the layer's text functions registered on it.
    // The maintenance and import roads are given it too.
    sqlite3 *raw = nullptr;
    sqlite3 *plain = nullptr; // SQLite's own LIKE
    // The same values as rawIds and rawBarCodes below, position by position. Each side finds its
    // text ready in its own string type, so the bench need not convert it while the clock runs.
    std::vector<QString> ids, barCodes; // by product
    std::vector<std::string> rawIds, rawBarCodes;
    std::vector<int> groups, groups2;
    // Holds positions in ids, not product numbers. The outer list follows the order of customers.
    std::vector<std::vector<int>> ownPriceProducts; // per target customer
    // With a fixed seed, two fills of the same sizes draw the same data. A reused database depends
    // on this: its product numbers and bar codes are not read back from the file but drawn again,
    // so it must have been filled with the same sizes.
    std::mt19937 random{20240614};
};

// Points at the Data in main. below() draws from it, so it must be set before fill makes its first
// value.
Data *data = nullptr;

// Gives 0 to n - 1; n must be above 0. Each call takes one number from the shared generator, so a
// call added to or dropped from the making of the data changes everything drawn after it.
int below(int n) { return int(data->random() % unsigned(n)); }

QString mixedCase(const QString &word)
{
    // About a third of the words come out in each form: brunost, BRUNOST, Brunost. The LIKE roads
    // thus meet the same word in different cases and have to fold them.
    switch (below(3)) {
    case 0:
        return word.toLower();
    case 1:
        return word.toUpper();
    default:
        return word.left(1).toUpper() + word.mid(1).toLower();
    }
}

QString description()
{
    // A result looks like "BRUNOST fersk 250 g". With 40 first words and 10 second words drawn
    // evenly, about 2,500 of 100,000 products begin with a given first word and about 10,000 hold
    // a given second word. The searches in main ask for such words, so a change to the lists
    // changes how many rows they return.
    static const char *const heads[] = {
        "Blåbær", "Brunost", "Øl", "Ærter", "Ål", "Laks", "Kjøttkaker", "Fiskeboller", "Rømme", "Smør",
        "Gulrøtter", "Epler", "Pærer", "Jordbær", "Multer", "Tyttebær", "Lefse", "Flatbrød", "Knekkebrød",
        "Sjokolade", "Kaffe", "Melk", "Yoghurt", "Pølse", "Skinke", "Sild", "Makrell", "Torsk", "Reker",
        "Potetgull", "Saft", "Brus", "Vaffel", "Kringle", "Boller", "Ost", "Egg", "Løk", "Hvitløk", "Nøtter"};
    static const char *const middles[] = {"røkt", "fersk", "økologisk", "lettsaltet", "hjemmelaget", "syltet",
                                          "tørket", "frossen", "original", "ekstra"};
    return mixedCase(QString::fromUtf8(heads[below(int(std::size(heads)))])) + QLatin1Char(' ')
           + mixedCase(QString::fromUtf8(middles[below(int(std::size(middles)))])) + QLatin1Char(' ')
           + QString::number(100 + below(900)) + QStringLiteral(" g");
}

QString ean13()
{
    // Two fixed digits and ten drawn ones make twelve, and the check digit is the thirteenth. A
    // bar code can therefore not equal a product number, which has six digits; barCodeScan counts
    // on that miss.
    QString digits = QStringLiteral("70");
    for (int i = 0; i < 10; ++i)
        digits += QChar(u'0' + below(10));
    // The check digit's sum: the digits are weighted 1, 3, 1, 3 and so on from the left.
    // 700000000000 sums to 7 and gets the check digit 3.
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (digits[i].unicode() - u'0') * (i % 2 ? 3 : 1);
    // The outer remainder is for a sum that ends in 0: a sum of 30 gives 10 - 0 = 10, which must
    // become the digit 0.
    return digits + QChar(u'0' + (10 - sum % 10) % 10);
}

// Makes the data; with `write` false only what the roads need to know of it
// (the file is filled already).
void fill(Data &d, bool write)
{
    // With write false the same loops run and draw the same random numbers in the same order; what
    // is left out is the storing of rows. A draw must not be made to depend on write, or the
    // product numbers in memory would no longer be those in the file.
    sqlite3 *h = d.raw;
    const auto store = [&](sqlite3_stmt *s, const char *what) {
        if (write)
            check(sqlite3_step(s), h, what);
        // The reset is needed before the statement can be bound again, and it does no harm to one
        // that was not stepped. It leaves the old bindings in place; the next row overwrites them.
        sqlite3_reset(s);
    };
    if (write) {
        // One transaction holds the whole fill. With synchronous=FULL, a commit for each row would
        // also mean a sync of the disk for each row.
        exec(h, "BEGIN");
        // The products below carry this tax code, and its 25 per cent is what RawFindPrice adds to
        // a price.
        exec(h, "INSERT INTO Tax (TaxCode, Rate) VALUES (3, 25)");
    }

    // Products, their numbers shuffled against the order they are added in.
    std::vector<int> numbers(productCount);
    // In the full register the numbers run from 100000 to 199999. They have six digits throughout,
    // so sorting them as text gives the same order as sorting them as numbers.
    for (int i = 0; i < productCount; ++i)
        numbers[size_t(i)] = 100000 + i;
    std::shuffle(numbers.begin(), numbers.end(), d.random);
    sqlite3_stmt *p = prepare(h, "INSERT INTO Products (ID, BarCode, Description, Price, CostPrice, ProdPrGr, ProdPrG2, "
                                 "VATCode, SalesAccount, StockStatus, Status) VALUES (?,?,?,?,?,?,?,3,3000,0,?)");
    std::vector<QString> seenBar;
    for (int i = 0; i < productCount; ++i) {
        d.ids.push_back(QString::number(numbers[size_t(i)]));
        d.barCodes.push_back(ean13());
        d.groups.push_back(1 + below(500));
        d.groups2.push_back(1 + below(50));
        d.rawIds.push_back(d.ids.back().toStdString());
        d.rawBarCodes.push_back(d.barCodes.back().toStdString());
        const std::string desc = description().toStdString();
        // bindText passes pointers, so these strings must last until store has stepped the
        // statement: desc lives to the end of this turn, and the other two stand in their lists,
        // which do not grow again before the next turn.
        bindText(p, 1, d.rawIds.back());
        bindText(p, 2, d.rawBarCodes.back());
        bindText(p, 3, desc);
        sqlite3_bind_double(p, 4, 10 + below(900));
        sqlite3_bind_double(p, 5, 5 + below(400));
        sqlite3_bind_int(p, 6, d.groups.back());
        sqlite3_bind_int(p, 7, d.groups2.back());
        sqlite3_bind_int(p, 8, code(ExportStatusCode::InStep));
        store(p, "product");
    }
    sqlite3_finalize(p);

    sqlite3_stmt *r = prepare(h, "INSERT INTO PriceMatrix (ProdNo, CustNo, CustPrGr, CustPrG2, ProdPrGr, ProdPrG2, R1, R2, "
                                 "R3, R4, R5, R6, FrDt, ToDt, SalePr, CstPr, SaleDcP, SaleDcAm, Fixed) VALUES "
                                 "(?, ?, ?, 0, ?, ?, 0, 0, 0, 0, 0, 0, ?, ?, ?, ?, ?, 0, 0)");
    // A 0 for a customer, a group or a date means that the rule is not limited by it; the
    // conditions in RawFindPrice read the rules the same way. A rule without a product number
    // applies by its customer or its groups.
    auto rule = [&](const QString &prodNo, int custNo, int custPrGr, int prodPrGr, int prodPrG2, int frDt, int toDt,
                    double price, double cost, double discount) {
        // A named string, because it has to outlive the step inside store; a temporary in the call
        // of bindText would be gone by then.
        const std::string prod = prodNo.toStdString();
        bindText(r, 1, prod);
        sqlite3_bind_int(r, 2, custNo);
        sqlite3_bind_int(r, 3, custPrGr);
        sqlite3_bind_int(r, 4, prodPrGr);
        sqlite3_bind_int(r, 5, prodPrG2);
        sqlite3_bind_int(r, 6, frDt);
        sqlite3_bind_int(r, 7, toDt);
        sqlite3_bind_double(r, 8, price);
        sqlite3_bind_double(r, 9, cost);
        sqlite3_bind_double(r, 10, discount);
        store(r, "rule");
    };
    // Counts the rules even when none are stored, since the campaign loop below runs until it
    // reaches otherRuleCount and must draw equally often in both cases. In the full register
    // 100,000 + 40,000 + 30,000 + 20,000 rules leave 10,000 for the campaigns; the smaller
    // register has passed its count by then and gets none.
    int written = 0;
    // One plain rule per product.
    for (int i = 0; i < productCount; ++i, ++written)
        rule(d.ids[size_t(i)], 0, 0, 0, 0, 0, 0, 60 + below(150), 25 + below(80), 0);
    // Prices of single products for 5,000 other customers.
    for (int n = 0; n < 40000; ++n, ++written)
        rule(d.ids[size_t(below(productCount))], 1 + below(5000), 0, 0, 0, 0, 0, 40 + below(100), 0, below(20));
    // Their discounts on product groups.
    for (int n = 0; n < 30000; ++n, ++written)
        rule(QString(), 1 + below(5000), 0, 1 + below(500), 0, 0, 0, 0, 0, 1 + below(30));
    // Customer price groups, by product group or for everything.
    for (int n = 0; n < 20000; ++n, ++written)
        rule(QString(), 0, 1 + below(100), below(20) ? 1 + below(500) : 0, 0, 0, 0, 0, 0, 1 + below(25));
    // Dated campaigns on product groups.
    while (written < otherRuleCount) {
        // The first day of a month from January to June 2024. Adding 130 moves one month on and to
        // day 31, which need not be a real date because the bounds are compared as numbers:
        // 20240501 gives 20240631. dayYmd, 20240614, lies within the campaigns that start in May
        // or June, while one from April ends at 20240531.
        const int from = 20240101 + below(6) * 100;
        rule(QString(), 0, 0, 1 + below(500), below(2) ? 1 + below(50) : 0, from, from + 130, 30 + below(200), 0,
             below(15));
        ++written;
    }
    // The three customers with own price lists, and a few group discounts each.
    for (const Customer &c : customers) {
        // Shuffling all positions and keeping the first ones gives products that are all
        // different. Drawing them one by one could pick a product twice, and the customer would
        // have fewer own prices than the road's name says.
        std::vector<int> products(static_cast<size_t>(productCount));
        for (int i = 0; i < productCount; ++i)
            products[size_t(i)] = i;
        std::shuffle(products.begin(), products.end(), d.random);
        products.resize(size_t(c.ownPrices));
        for (int i : products)
            rule(d.ids[size_t(i)], c.number, 0, 0, 0, 0, 0, 30 + below(100), 0, below(25));
        for (int n = 0; n < 20; ++n)
            rule(QString(), c.number, 0, 1 + below(500), 0, 0, 0, 0, 0, 1 + below(30));
        // priceProduct picks a list by the customer's position in customers, so the lists must be
        // added in that order.
        d.ownPriceProducts.push_back(std::move(products));
    }
    sqlite3_finalize(r);

    // One day: 5,000 sales of 20 products, paid in cash and closed as the till leaves them.
    std::optional<bench::SalesWriter> writer;
    // The writer exists only when rows are stored. The sales below are built in either case,
    // because choosing their products draws random numbers.
    if (write)
        writer.emplace(h);
    for (int s = 1; s <= saleCount; ++s) {
        bench::TillSaleHead head;
        head.id = s;
        // Sales are a minute apart from noon. s % 600 keeps them between 12:00 and 21:59, so the
        // clock does not pass midnight and the date stays that of saleDate. Sale 600 is at 12:00
        // again.
        head.when = QDateTime(saleDate.date(), QTime(12, 0).addSecs((s % 600) * 60));
        head.customerId = 10000;
        head.customerName = QStringLiteral("Kontantkunde");
        head.type = SalesTypeCode::InProgress;
        head.dayEndNo = 1;
        head.dayEndDate = QDateTime(saleDate.date(), QTime(21, 30));
        bench::TillSale sale(head);
        for (int n = 1; n <= linesPerSale; ++n) {
            bench::TillProduct product;
            product.id = d.ids[size_t(below(productCount))];
            product.description = QStringLiteral("Vare");
            product.price = 10 + below(500);
            product.costPrice = product.price / 2;
            sale.product(product);
        }
        // Payment comes after the last product, because the amount is asked of the sale itself and
        // has to take in all its lines. The sale is closed after the payment.
        sale.pay(TransTypeCode::Cash, QStringLiteral("Kontant"), sale.roundedDue());
        sale.close();
        if (writer)
            writer->write(sale);
    }
    if (write) {
        // The commit comes before the check: requireClosed is given the file's name and not this
        // handle, and another connection to the file would see committed rows only.
        exec(h, "COMMIT");
        bench::requireClosed(QString::fromUtf8(sqlite3_db_filename(h, "main")), writer->closedSales(), "the day");
    }
}

sqlite3 *openRaw(const QString &path)
{
    sqlite3 *h = nullptr;
    // Without the CREATE flag a missing file is an error here. With it SQLite would make an empty
    // database, and the failure would show up later as missing tables.
    if (sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        std::exit(2);
    }
    // The schema's text columns use the Norwegian collation; the raw
    // connection needs it, and the layer's settings.
    registerTextFunctions(h);
    // Waits up to 5 seconds for a lock instead of failing at once; the layer and the raw handle
    // write to the same file in turn.
    sqlite3_busy_timeout(h, 5000);
    exec(h, "PRAGMA journal_mode=WAL");
    // In WAL mode FULL syncs the log at each commit, so a raw commit pays for the disk and can be
    // held against a commit of the layer.
    exec(h, "PRAGMA synchronous=FULL");
    return h;
}

int plainCompare(void *, int len1, const void *s1, int len2, const void *s2)
{
    // SQLite hands over the texts with their lengths in bytes and without a terminating zero, so
    // the lengths must go along. The first parameter is the pointer given at registration, which
    // is null.
    return compareText(static_cast<const char *>(s1), len1, static_cast<const char *>(s2), len2);
}

// A handle with only the collation the schema names: LIKE, upper() and the
// rest are SQLite's own, as on a program that knows nothing of the layer.
sqlite3 *openPlain(const QString &path)
{
    sqlite3 *h = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        std::exit(2);
    }
    // The name must be the one used in the schema, or statements that compare or sort such a
    // column do not compile. The order must be the one the indexes were built in, or a look-up
    // through them would miss rows.
    sqlite3_create_collation(h, "NOCASE_NO", SQLITE_UTF8, nullptr, plainCompare);
    sqlite3_busy_timeout(h, 5000);
    return h;
}

void openTill(const QString &path)
{
    // SeekProduct and the roads meet in this global state. The database has to be open before the
    // recordsets are taken from it. ws and cn are the same Database object as db. main calls this
    // at the start and again after the maintenance roads, for which the till was closed.
    GlobalState &g = gs();
    g.db = std::make_shared<Database>();
    g.db->open(path);
    g.ws = g.db;
    g.cn = g.db;
    g.AppTitle = QStringLiteral("BrastelPOS");
    g.CurrencyCode = QStringLiteral("NOK");
    auto table = [&](const char *name, const char *index) {
        auto rs = g.db->OpenRecordset(QString::fromLatin1(name), dbOpenTable);
        // Tables passed with a null index are opened without an index being chosen.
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

// Asked for at each use and not kept, because main closes the till and opens it again between
// roads, and a kept reference would be left pointing at the old database. It must not be called
// between resetGlobalState and openTill.
Database &layer() { return *gs().db; }

// --- Roads ---

constexpr double budget = 0.15; // seconds per sample

// Moves through the whole table in index order.
Road moveNextInIndexOrder()
{
    Road road{"MoveNext, Products in ID order", "row", false, {}, {}, {}, {}};
    road.layer = [] {
        auto rs = layer().OpenRecordset(QStringLiteral("Products"), dbOpenTable);
        rs->setIndex(QStringLiteral("PrimaryKey"));
        rs->MoveFirst();
        // The cursor is placed on the first row before the timing starts, as the raw side takes
        // its first step before it, so finding that row is not in the figure. One operation reads
        // two fields and moves on; reaching the end stops the sample before the budget does.
        return timed(budget, productCount, [&](long) {
            sink = sink + long(rs->value(QStringLiteral("Price")).toDouble()) + rs->value(QStringLiteral("ID")).toText().size();
            rs->MoveNext();
            return !rs->Eof();
        });
    };
    road.raw = [] {
        // INDEXED BY makes SQLite use this index or refuse the statement, so the raw side cannot
        // turn to a table scan and a sort. The rowid comes first and takes column 0, so the
        // table's own columns start at 1. As the second sort key it settles the order of equal
        // IDs.
        sqlite3_stmt *s = prepare(data->raw, "SELECT rowid, * FROM Products INDEXED BY \"Products.PrimaryKey\" ORDER BY ID, rowid");
        sqlite3_step(s);
        const Sample t = timed(budget, productCount, [&](long) {
            sink = sink + long(sqlite3_column_double(s, 4)) + sqlite3_column_bytes(s, 1);
            return sqlite3_step(s) == SQLITE_ROW;
        });
        sqlite3_finalize(s);
        return t;
    };
    return road;
}

Road movePreviousInIndexOrder()
{
    Road road{"MovePrevious, Products in ID order", "row", false, {}, {}, {}, {}};
    road.layer = [] {
        auto rs = layer().OpenRecordset(QStringLiteral("Products"), dbOpenTable);
        rs->setIndex(QStringLiteral("PrimaryKey"));
        // The mirror of the road before: start at the last row outside the timing, read, step
        // back, and stop when the cursor has passed the first row.
        rs->MoveLast();
        return timed(budget, productCount, [&](long) {
            sink = sink + long(rs->value(QStringLiteral("Price")).toDouble()) + rs->value(QStringLiteral("ID")).toText().size();
            rs->MovePrevious();
            return !rs->Bof();
        });
    };
    road.raw = [] {
        // Both sort keys run downwards, so SQLite can walk the same index from its far end and has
        // nothing to sort.
        sqlite3_stmt *s = prepare(data->raw, "SELECT rowid, * FROM Products INDEXED BY \"Products.PrimaryKey\" ORDER BY ID DESC, rowid DESC");
        sqlite3_step(s);
        const Sample t = timed(budget, productCount, [&](long) {
            sink = sink + long(sqlite3_column_double(s, 4)) + sqlite3_column_bytes(s, 1);
            return sqlite3_step(s) == SQLITE_ROW;
        });
        sqlite3_finalize(s);
        return t;
    };
    return road;
}

// A day's lines by date: every row has the same key.
Road moveNextOnOneKey()
{
    Road road{"MoveNext, a day's SalesLines by date (one key)", "row", false, {}, {}, {}, {}};
    road.layer = [] {
        auto rs = layer().OpenRecordset(QStringLiteral("SalesLines"), dbOpenTable);
        rs->setIndex(QStringLiteral("SalesDate"));
        rs->Seek(QStringLiteral("="), {Value(dayYmd)});
        return timed(budget, saleCount * linesPerSale, [&](long) {
            sink = sink + long(rs->value(QStringLiteral("Amount")).toDouble());
            rs->MoveNext();
            // Behind the day's last line the index goes on with the next date, where lines written
            // by sale20Lines may stand. The date must be tested as well as the end of the table.
            return !rs->Eof() && rs->value(QStringLiteral("SalesDate")).toInteger() == dayYmd;
        });
    };
    road.raw = [] {
        sqlite3_stmt *s = prepare(data->raw, "SELECT rowid, * FROM SalesLines WHERE SalesDate = ? ORDER BY SalesDate, rowid");
        sqlite3_bind_int(s, 1, dayYmd);
        sqlite3_step(s);
        const Sample t = timed(budget, saleCount * linesPerSale, [&](long) {
            sink = sink + long(sqlite3_column_double(s, 14));
            // The WHERE clause already ends the rows at the day. The date is read back all the
            // same, so that both sides look at it for each row.
            return sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int(s, 24) == dayYmd;
        });
        sqlite3_finalize(s);
        return t;
    };
    return road;
}

// Edit and Update of every line of a run of sales, one transaction.
Road editUpdateLoop()
{
    Road road{"Edit/Update loop, SalesLines by SalesID", "row", true, {}, {}, {}, {}};
    // One counter for both sides: the layer and the raw samples take its values in turn, so
    // successive samples start at different sales: 1, 98, 195 and so on.
    static int round = 0;
    road.layer = [] {
        auto rs = layer().OpenRecordset(QStringLiteral("SalesLines"), dbOpenTable);
        rs->setIndex(QStringLiteral("SalesID"));
        // The remainder keeps the first sale at saleCount - 200 or below. From sale 4,800 of 5,000
        // there are 201 sales with 4,020 product lines left, enough for the 4,000 steps of a
        // sample.
        rs->Seek(QStringLiteral("="), {Value(1 + (round++ * 97) % (saleCount - 200))});
        layer().BeginTrans();
        return timed(
            budget, 4000,
            [&](long i) {
                rs->Edit();
                // The quantity runs through 1, 2 and 3. The raw side writes the same values.
                rs->setValue(QStringLiteral("Qty"), Value(double(1 + i % 3)));
                rs->Update();
                rs->MoveNext();
                return !rs->Eof();
            },
            [] { layer().CommitTrans(); });
    };
    road.raw = [] {
        sqlite3_stmt *walk = prepare(data->raw, "SELECT rowid, * FROM SalesLines WHERE SalesID >= ? ORDER BY SalesID, rowid");
        sqlite3_stmt *update = prepare(data->raw, "UPDATE SalesLines SET Qty = ? WHERE rowid = ?");
        sqlite3_bind_int(walk, 1, 1 + (round++ * 97) % (saleCount - 200));
        // IMMEDIATE takes the write lock at once, so the transaction does not start as a reader
        // that has to become a writer at its first update.
        exec(data->raw, "BEGIN IMMEDIATE");
        sqlite3_step(walk);
        const Sample t = timed(
            budget, 4000,
            [&](long i) {
                sqlite3_bind_double(update, 1, double(1 + i % 3));
                // The walk's column 0 is the rowid, which names the row to change. The update
                // touches neither SalesID nor the rowid, so the walk, which goes by these two,
                // neither meets a row again nor skips one.
                sqlite3_bind_int64(update, 2, sqlite3_column_int64(walk, 0));
                check(sqlite3_step(update), data->raw, "update");
                sqlite3_reset(update);
                return sqlite3_step(walk) == SQLITE_ROW;
            },
            [&] {
                // The walk is ended first, since a read statement still open would keep its read
                // transaction going beyond the COMMIT.
                sqlite3_reset(walk);
                exec(data->raw, "COMMIT");
            });
        sqlite3_finalize(walk);
        sqlite3_finalize(update);
        return t;
    };
    return road;
}

// The bar-code scan: the product number misses, the cursor changes index and
// seeks the bar code.
Road barCodeScan()
{
    Road road{"SeekProduct by bar code (ID miss, index switch, seek)", "scan", false, {}, {}, {}, {}};
    road.layer = [] {
        return timed(budget, 1 << 20, [&](long i) {
            // 7919 is a prime that shares no factor with productCount, so the scans reach every
            // product before one comes again, and they jump about in the table instead of
            // following it: positions 0, 7919, 15838, and at the 14th scan 2947.
            SeekProduct(data->barCodes[size_t((i * 7919) % productCount)]);
            // SeekProduct leaves its answer in the global state. After a miss the road would be
            // timing something else, so the run ends.
            if (!gs().ProductFound)
                std::exit(3);
            return true;
        });
    };
    road.raw = [] {
        sqlite3_stmt *byId = prepare(data->raw, "SELECT rowid, * FROM Products WHERE ID = ? ORDER BY ID, rowid LIMIT 1");
        sqlite3_stmt *byBar = prepare(data->raw, "SELECT rowid, * FROM Products WHERE BarCode = ? ORDER BY BarCode, rowid LIMIT 1");
        const Sample t = timed(budget, 1 << 20, [&](long i) {
            const std::string &code = data->rawBarCodes[size_t((i * 7919) % productCount)];
            bindText(byId, 1, code);
            // A bar code has 13 digits and the product numbers have six, so this look-up comes
            // back empty. It stands for the first try by product number that the layer makes on
            // each scan.
            if (sqlite3_step(byId) == SQLITE_ROW)
                consumeRow(byId);
            sqlite3_reset(byId);
            bindText(byBar, 1, code);
            if (sqlite3_step(byBar) != SQLITE_ROW)
                std::exit(3);
            consumeRow(byBar);
            sqlite3_reset(byBar);
            return true;
        });
        sqlite3_finalize(byId);
        sqlite3_finalize(byBar);
        return t;
    };
    return road;
}

Road seekPrimaryKey()
{
    Road road{"Seek on Products.PrimaryKey", "seek", false, {}, {}, {}, {}};
    road.layer = [] {
        auto rs = layer().OpenRecordset(QStringLiteral("Products"), dbOpenTable);
        rs->setIndex(QStringLiteral("PrimaryKey"));
        // The recordset is opened and its index chosen once, outside the timing. One operation is
        // the seek and the reading of one field.
        return timed(budget, 1 << 20, [&](long i) {
            rs->Seek(QStringLiteral("="), {Value(data->ids[size_t((i * 7919) % productCount)])});
            sink = sink + long(rs->value(QStringLiteral("Price")).toDouble());
            return true;
        });
    };
    road.raw = [] {
        sqlite3_stmt *s = prepare(data->raw, "SELECT rowid, * FROM Products WHERE ID = ? ORDER BY ID, rowid LIMIT 1");
        const Sample t = timed(budget, 1 << 20, [&](long i) {
            bindText(s, 1, data->rawIds[size_t((i * 7919) % productCount)]);
            if (sqlite3_step(s) != SQLITE_ROW)
                std::exit(3);
            // Fetches every column of the row found, so the raw figure covers handing over the row
            // and not just the look-up in the index.
            consumeRow(s);
            sqlite3_reset(s);
            return true;
        });
        sqlite3_finalize(s);
        return t;
    };
    return road;
}

// A snapshot of one day's lines; the day-end finds each sale's lines in it.
std::unique_ptr<Recordset> dayLines()
{
    // Sorted by sale and then by line, so a find on SalesID lands on the sale's first line and its
    // other lines follow directly. dayEndLoop reads on until the SalesID changes and would lose
    // lines in any order that splits a sale.
    return layer().OpenRecordset(QStringLiteral("SELECT * FROM SalesLines WHERE SalesDate = ? ORDER BY SalesID, LineNo"),
                                 {Value(dayYmd)}, dbOpenSnapshot);
}

// The finds of a day-end: each sale's first line found in a snapshot of the
// day's lines, the snapshot opened (and the sorted column the finds use
// built) within the measured time. A program on raw SQLite asks the table,
// by its index, for the sale's first line.
Road findFirstOnDayLines()
{
    Road road{"FindFirst SalesID = n in a day's lines: snapshot opened + 5,000 finds", "find", false, {}, {}, {}, {}};
    road.layer = [] {
        return timedBatch(saleCount, [] {
            auto lines = dayLines();
            for (long i = 0; i < saleCount; ++i) {
                // 2741 shares no factor with saleCount, so each sale is asked for exactly once, in
                // a scattered order: 1, 2742, 483 and so on. The raw side asks in the same order.
                lines->FindFirst(QStringLiteral("SalesID = ?"), {Value(qint64(1 + (i * 2741) % saleCount))});
                if (lines->NoMatch())
                    std::exit(3);
                sink = sink + long(lines->value(QStringLiteral("Amount")).toDouble());
            }
        });
    };
    road.raw = [] {
        // The plus keeps SQLite on the sale's index without statistics, as
        // the day-end's own statements do.
        sqlite3_stmt *s = prepare(data->raw, "SELECT * FROM SalesLines WHERE +SalesDate = ? AND SalesID = ? ORDER BY LineNo LIMIT 1");
        const Sample t = timedBatch(saleCount, [&] {
            for (long i = 0; i < saleCount; ++i) {
                sqlite3_bind_int(s, 1, dayYmd);
                sqlite3_bind_int(s, 2, int(1 + (i * 2741) % saleCount));
                if (sqlite3_step(s) != SQLITE_ROW)
                    std::exit(3);
                consumeRow(s);
                sqlite3_reset(s);
            }
        });
        sqlite3_finalize(s);
        return t;
    };
    return road;
}

// The day-end: each sale's lines found and read in the day's snapshot,
// opened within the measured time; a program on raw SQLite asks the table
// for each sale's lines.
Road dayEndLoop()
{
    Road road{"Day-end: snapshot opened + FindFirst and lines of each of 5,000 sales", "sale", false, {}, {}, {}, {}};
    road.layer = [] {
        return timedBatch(saleCount, [] {
            auto lines = dayLines();
            for (long n = 0; n < saleCount; ++n) {
                const qint64 id = 1 + (n * 2741) % saleCount;
                lines->FindFirst(QStringLiteral("SalesID = ?"), {Value(id)});
                if (lines->NoMatch())
                    std::exit(3);
                // The end is tested before the value, because the lines of the last sale in the
                // snapshot are followed by no row. The loop leaves the cursor on another sale,
                // which does not matter: the next FindFirst searches from the start.
                for (; !lines->Eof() && lines->value(QStringLiteral("SalesID")).toInteger() == id; lines->MoveNext())
                    sink = sink + long(lines->value(QStringLiteral("Amount")).toDouble());
            }
        });
    };
    road.raw = [] {
        // The date is not asked for. The sales 1 to saleCount all belong to the one day, and those
        // that sale20Lines adds have numbers above 100000.
        sqlite3_stmt *s = prepare(data->raw, "SELECT * FROM SalesLines WHERE SalesID = ? ORDER BY SalesID, LineNo");
        const Sample t = timedBatch(saleCount, [&] {
            for (long n = 0; n < saleCount; ++n) {
                sqlite3_bind_int64(s, 1, 1 + (n * 2741) % saleCount);
                while (sqlite3_step(s) == SQLITE_ROW)
                    sink = sink + long(sqlite3_column_double(s, 13));
                sqlite3_reset(s);
            }
        });
        sqlite3_finalize(s);
        return t;
    };
    return road;
}

// A snapshot of all products, opened within the measured time, and finds
// that match nothing; raw SQLite asks the table, by its index where it has one.
Road findFirstOnAllProducts()
{
    constexpr long finds = 1000;
    Road road{"FindFirst Description = ?, no match: snapshot of 100,000 opened + 1,000 finds", "find", false, {}, {}, {}, {}};
    road.layer = [] {
        return timedBatch(finds, [] {
            auto products = layer().OpenRecordset(QStringLiteral("SELECT * FROM Products"), dbOpenSnapshot);
            for (long i = 0; i < finds; ++i) {
                // None of the first words in description() is "Ingen", so no product matches, and
                // the find has to establish that there is none. A match would mean other data than
                // the road is meant for, and the run ends.
                products->FindFirst(QStringLiteral("Description = ?"), {Value(QStringLiteral("Ingen slik vare"))});
                if (!products->NoMatch())
                    std::exit(3);
            }
        });
    };
    road.raw = [] {
        sqlite3_stmt *s = prepare(data->raw, "SELECT * FROM Products WHERE Description = ? LIMIT 1");
        const Sample t = timedBatch(finds, [&] {
            for (long i = 0; i < finds; ++i) {
                bindText(s, 1, "Ingen slik vare");
                if (sqlite3_step(s) != SQLITE_DONE)
                    std::exit(3);
                sqlite3_reset(s);
            }
        });
        sqlite3_finalize(s);
        return t;
    };
    return road;
}

// A condition that no column kept sorted can answer: every row is tested.
Road findFirstTestingEveryRow()
{
    constexpr long finds = 10;
    Road road{"FindFirst Price < 0, no match, every row tested: snapshot opened + 10 finds", "find", false, {}, {}, {}, {}};
    road.layer = [] {
        return timedBatch(finds, [] {
            auto products = layer().OpenRecordset(QStringLiteral("SELECT * FROM Products"), dbOpenSnapshot);
            for (long i = 0; i < finds; ++i) {
                // fill sets prices from 10 upwards, so no row passes and a find has to go through
                // the whole snapshot. In the full register ten finds already make a million tests,
                // hence the small count beside the 1,000 of the road before.
                products->FindFirst(QStringLiteral("Price < ?"), {Value(0.0)});
                if (!products->NoMatch())
                    std::exit(3);
            }
        });
    };
    road.raw = [] {
        sqlite3_stmt *s = prepare(data->raw, "SELECT * FROM Products WHERE Price < ? LIMIT 1");
        const Sample t = timedBatch(finds, [&] {
            for (long i = 0; i < finds; ++i) {
                sqlite3_bind_double(s, 1, 0.0);
                if (sqlite3_step(s) != SQLITE_DONE)
                    std::exit(3);
                sqlite3_reset(s);
            }
        });
        sqlite3_finalize(s);
        return t;
    };
    return road;
}

// A search of the product search window: ID, description and price of the matches.
Road likeSearch(const char *pattern, const char *prefix)
{
    Road road{std::string("Description LIKE '") + pattern + "'", "search", false, {}, {}, {}, {}};
    const QString pat = QString::fromUtf8(pattern);
    road.layer = [pat] {
        return timed(budget, 1 << 20, [&](long) {
            // One operation is a whole search: a new cursor is opened on each turn and its matches
            // are read to the end. The raw side compiles its statement once, before the timing,
            // and runs it again for each search.
            auto rs = layer().OpenRecordset(QStringLiteral("SELECT ID, Description, Price FROM Products WHERE Description LIKE ?"),
                                            {Value(pat)}, dbOpenSnapshot);
            for (; !rs->Eof(); rs->MoveNext())
                sink = sink + rs->value(1).toText().size();
            return true;
        });
    };
    const std::string rawPattern = pat.toStdString();
    // prefix must be the fixed text in front of the pattern's first wild card, as "blåbær" is for
    // "blåbær*", or null for a pattern that begins with a wild card. With null the range is left
    // out of the statement and the whole table is read.
    const std::string lo = prefix ? QString::fromUtf8(prefix).toStdString() : std::string();
    const std::string hi = prefix ? upperBound(QString::fromUtf8(prefix)) : std::string();
    // The same search on raw SQLite: `h` with the layer's LIKE or SQLite's
    // own, or `instr` in place of the LIKE (the floor of reading the rows).
    const auto search = [lo, hi, prefix](sqlite3 *const *h, const std::string &test, const std::string &value) {
        return [h, test, value, lo, hi, prefix] {
            // A fixed prefix is an index range in the collation's order.
            const std::string sql = std::string("SELECT ID, Description, Price FROM Products WHERE ")
                                    + (prefix ? "Description >= ?2 AND Description < ?3 AND " : "") + test;
            // The parameters are numbered, so the value tested stays ?1 although the range with ?2
            // and ?3 stands in front of it in the text.
            sqlite3_stmt *s = prepare(*h, sql);
            const Sample t = timed(budget, 1 << 20, [&](long) {
                bindText(s, 1, value);
                if (prefix) {
                    bindText(s, 2, lo);
                    bindText(s, 3, hi);
                }
                while (sqlite3_step(s) == SQLITE_ROW)
                    sink = sink + sqlite3_column_bytes(s, 1);
                sqlite3_reset(s);
                return true;
            });
            sqlite3_finalize(s);
            return t;
        };
    };
    road.raw = search(&data->raw, "Description LIKE ?1", rawPattern);
    // SQLite's own LIKE knows % and _ only; instr() takes the text between
    // the wild cards.
    std::string sqlitePattern = rawPattern, literal;
    // Replacing byte by byte is sound in UTF-8: the wild cards are ASCII, while the bytes of a
    // letter such as ø are all 0x80 or above. "*røkt*" becomes "%røkt%" here, and "røkt" as the
    // literal below.
    for (char &c : sqlitePattern) {
        if (c == '*')
            c = '%';
        else if (c == '?')
            c = '_';
    }
    for (char c : rawPattern) {
        if (c != '*' && c != '%' && c != '?' && c != '_')
            literal += c;
    }
    // These two need not return the rows that the layer returns. SQLite's own LIKE ignores case
    // for ASCII letters only, and instr() compares exactly, so "ØL" and "øl" are different to
    // both. Their figures tell of time, not of an equal result.
    road.beside.push_back({"SQLite's own LIKE", search(&data->plain, "Description LIKE ?1", sqlitePattern), {}});
    road.beside.push_back({"instr() floor", search(&data->plain, "instr(Description, ?1) > 0", literal), {}});
    return road;
}

Road openAllProducts()
{
    Road road{"Open a query cursor on all products, all columns", "open", false, {}, {}, {}, {}};
    road.layer = [] {
        // The cursor is opened and closed anew on each turn. timed looks at the clock after 16
        // turns, so a sample opens the whole table at least 16 times, whatever the budget.
        return timed(budget, 1 << 20, [&](long) {
            auto rs = layer().OpenRecordset(QStringLiteral("SELECT * FROM Products"), dbOpenSnapshot);
            sink = sink + long(rs->RecordCount());
            rs->Close();
            return true;
        });
    };
    road.raw = [] {
        sqlite3_stmt *s = prepare(data->raw, "SELECT * FROM Products");
        const Sample t = timed(budget, 1 << 20, [&](long) {
            while (sqlite3_step(s) == SQLITE_ROW)
                consumeRow(s);
            sqlite3_reset(s);
            return true;
        });
        sqlite3_finalize(s);
        return t;
    };
    return road;
}

// --- The price search ---

struct PriceRow
{
    // A price or a cost of 0 means that none has been found yet, which is how lowest reads it.
    double price, discount, discountAmount, cost;
};

void lowest(double &current, double candidate)
{
    // Keeps the lowest value above 0, with 0 standing for no value. From 0, a candidate of 49
    // gives 49; a following 0 leaves 49, and a following 30 gives 30.
    if ((candidate > 0 && candidate < current) || current == 0)
        current = candidate;
}

// The search as raw SQLite does it best: each query an index look-up of the
// rules that can match.
class RawFindPrice
{
public:
    explicit RawFindPrice(sqlite3 *h)
    {
        // The queries share one numbering: ?1 customer, ?2 and ?3 customer groups, ?4 and ?5
        // product groups, ?6 the day, ?7 the product. That lets a single bind() serve them. A plus
        // before a column keeps SQLite from using an index for that condition, so the columns
        // without it are the ones left for the look-up.
        const std::string others = " AND +CustPrG2 IN (?3, 0) AND +R1 = 0 AND +R2 = 0 AND +R3 = 0 AND +R4 = 0 AND +R5 = 0 "
                                   "AND +R6 = 0 AND (+FrDt <= ?6 OR +FrDt = 0) AND (+ToDt >= ?6 OR +ToDt = 0)";
        const std::string cols = "SELECT SalePr, CstPr, SaleDcP, SaleDcAm, CstPr FROM PriceMatrix WHERE ";
        const std::string anyProduct = " AND (+ProdNo = '' OR +ProdNo IS NULL)";
        m_product = prepare(h, "SELECT rowid, * FROM Products WHERE ID = ?1 ORDER BY ID, rowid LIMIT 1");
        // The customer's rules that name no product, in two halves, because a comparison with =
        // does not find NULL. Each half has equalities on ProdNo and CustNo for the index; one
        // condition joined by OR would not offer that.
        m_byCustomer = prepare(h, cols + "ProdNo = '' AND CustNo = ?1 AND +CustPrGr IN (?2, 0) AND +ProdPrGr IN (?4, 0) "
                                         "AND +ProdPrG2 IN (?5, 0)" + others + " UNION ALL " + cols
                                      + "ProdNo IS NULL AND CustNo = ?1 AND +CustPrGr IN (?2, 0) AND +ProdPrGr IN (?4, 0) "
                                        "AND +ProdPrG2 IN (?5, 0)" + others);
        // A rule that names both this customer group and a product group is returned by more than
        // one of the queries. That does no harm, since find keeps the lowest price and the highest
        // discount, and seeing a rule twice changes neither.
        m_byCustGroup = prepare(h, cols + "CustPrGr = ?2 AND CustNo IN (?1, 0) AND +ProdPrGr IN (?4, 0) AND +ProdPrG2 IN (?5, 0)"
                                       + others + anyProduct);
        m_byProdGroup = prepare(h, cols + "ProdPrGr = ?4 AND CustNo IN (?1, 0) AND +CustPrGr IN (?2, 0) AND +ProdPrG2 IN (?5, 0)"
                                       + others + anyProduct);
        m_byProdGroup2 = prepare(h, cols + "ProdPrG2 = ?5 AND CustNo IN (?1, 0) AND +CustPrGr IN (?2, 0) AND +ProdPrGr IN (?4, 0)"
                                        + others + anyProduct);
        m_byProduct = prepare(h, "SELECT SalePr, CstPr, SaleDcP, SaleDcAm, CstPr, Fixed, Bool1 FROM PriceMatrix WHERE "
                                 "ProdNo = ?7 AND CustNo IN (?1, 0) AND +CustPrGr IN (?2, 0) AND +ProdPrGr IN (?4, 0) "
                                 "AND +ProdPrG2 IN (?5, 0)" + others + " ORDER BY SalePr DESC, SaleDcP DESC");
        m_tax = prepare(h, "SELECT Rate FROM Tax WHERE TaxCode = ?");
    }
    ~RawFindPrice()
    {
        // The statements belong to the object and must be gone before the handle is closed.
        // findPrice makes one object for each raw sample, outside the timed part, so neither
        // compiling nor finalizing is in the figure.
        for (sqlite3_stmt *s : {m_product, m_byCustomer, m_byCustGroup, m_byProdGroup, m_byProdGroup2, m_byProduct, m_tax})
            sqlite3_finalize(s);
    }

    double find(const std::string &productId, int customer)
    {
        bindText(m_product, 1, productId);
        if (sqlite3_step(m_product) != SQLITE_ROW)
            std::exit(3);
        consumeRow(m_product);
        // Read before the reset below, which ends the row. The rowid takes column 0 here as well.
        const int g1 = sqlite3_column_int(m_product, 6), g2 = sqlite3_column_int(m_product, 7);
        const int vat = sqlite3_column_int(m_product, 10);
        sqlite3_reset(m_product);

        PriceRow f{0, 0, 0, 0};
        for (sqlite3_stmt *s : {m_byCustomer, m_byCustGroup, m_byProdGroup, m_byProdGroup2}) {
            bind(s, customer, g1, g2, productId);
            while (sqlite3_step(s) == SQLITE_ROW) {
                lowest(f.price, sqlite3_column_double(s, 0));
                lowest(f.cost, sqlite3_column_double(s, 1));
                f.discount = std::max(f.discount, sqlite3_column_double(s, 2));
                f.discountAmount = std::max(f.discountAmount, sqlite3_column_double(s, 3));
            }
            sqlite3_reset(s);
        }
        bind(m_byProduct, customer, g1, g2, productId);
        while (sqlite3_step(m_byProduct) == SQLITE_ROW) {
            lowest(f.price, sqlite3_column_double(m_byProduct, 0));
            lowest(f.cost, sqlite3_column_double(m_byProduct, 1));
            f.discount = std::max(f.discount, sqlite3_column_double(m_byProduct, 2));
            sink = sink + sqlite3_column_int(m_byProduct, 5);
        }
        sqlite3_reset(m_byProduct);
        sqlite3_bind_int(m_tax, 1, vat);
        // Stays 0 when the product's tax code has no row, and the price is then returned as it was
        // found.
        double rate = 0;
        if (sqlite3_step(m_tax) == SQLITE_ROW)
            rate = sqlite3_column_double(m_tax, 0);
        sqlite3_reset(m_tax);
        // Adds the tax to the price found: 80 at 25 per cent gives 100. Costs and discounts are
        // gathered in f as part of the search's work, but the price alone is returned.
        return f.price * (1 + rate / 100);
    }

private:
    static void bind(sqlite3_stmt *s, int customer, int g1, int g2, const std::string &productId)
    {
        sqlite3_bind_int(s, 1, customer);
        sqlite3_bind_int(s, 2, customerGroup);
        sqlite3_bind_int(s, 3, 0);
        sqlite3_bind_int(s, 4, g1);
        sqlite3_bind_int(s, 5, g2);
        sqlite3_bind_int(s, 6, dayYmd);
        // The count is the highest parameter number in the statement. The queries by customer and
        // by group end at ?6, and binding a seventh value to them would be refused as out of
        // range.
        if (sqlite3_bind_parameter_count(s) >= 7)
            bindText(s, 7, productId);
    }

    sqlite3_stmt *m_product, *m_byCustomer, *m_byCustGroup, *m_byProdGroup, *m_byProdGroup2, *m_byProduct, *m_tax;
};

// The products looked up for the customer: half of them with an own price.
int priceProduct(size_t customer, long i)
{
    const std::vector<int> &own = data->ownPriceProducts[customer];
    // Odd turns step through the customer's own list and even turns through all products. Since i
    // keeps its parity and the sizes are even, the odd turns reach the odd positions of the list:
    // 131, 393, 655 and so on. An even turn may also hit a product with an own price, for the
    // longest list about one time in five in the full register.
    return i % 2 ? own[size_t((i * 131) % long(own.size()))] : int((i * 7919) % productCount);
}

Road findPrice(size_t customer, const char *suffix)
{
    const Customer &c = customers[customer];
    Road road{"SeekProduct+FindPrice, " + std::to_string(c.ownPrices) + " own prices" + suffix, "line",
              false, {}, {}, {}, {}};
    road.layer = [customer, c] {
        return timed(budget, 1 << 20, [&](long i) {
            // SeekProduct puts the shared recordset on the product, and its number and groups are
            // read from there for FindPrice. The seek therefore has to come first.
            SeekProduct(data->ids[size_t(priceProduct(customer, i))]);
            Recordset &product = *gs().rsProducts;
            QString productNo = product.value(QStringLiteral("ID")).toText();
            QString customerNo = QString::number(c.number);
            double price = 0, discount = 0, discountAmount = 0, costPrice = 0;
            FindPrice(productNo, customerNo, customerGroup, 0, qint32(product.value(QStringLiteral("ProdPrGr")).toInteger()),
                      qint32(product.value(QStringLiteral("ProdPrG2")).toInteger()), saleDate, 0, 0, 0, 0, 0, 0, price,
                      discount, discountAmount, costPrice);
            // fill writes a plain rule of at least 60 for every product, and the prices it adds
            // for customers and campaigns are above 0 too. A price of 0 therefore means that the
            // search found nothing, and the run ends.
            if (!gs().ProductFound || price == 0)
                std::exit(3);
            sink = sink + long(price);
            return true;
        });
    };
    road.raw = [customer, c] {
        RawFindPrice search(data->raw);
        return timed(budget, 1 << 20, [&](long i) {
            const double price = search.find(data->rawIds[size_t(priceProduct(customer, i))], c.number);
            if (price == 0)
                std::exit(3);
            sink = sink + long(price);
            return true;
        });
    };
    return road;
}

// --- Writes ---

void layerLine(Recordset &rs, qint64 saleId, int lineNo)
{
    SalesLineRow row;
    row.SalesID = saleId;
    row.LineNo = lineNo;
    row.TransType = TransTypeCode::Product;
    // Both sides sell the same product on each line, the one at position 42. The values here and
    // those in rawLine must stay equal, or the two sides would store different rows.
    row.ProductID = data->ids[42];
    row.Description = QStringLiteral("Vare nr. 42 blåbær");
    row.Factor = 1.0;
    row.Qty = 2.0;
    row.Price = 49.9;
    row.OriginalPrice = 49.9;
    row.CostPrice = 30.0;
    row.Discount = 0.0;
    row.Amount = 99.8;
    row.VATCode = Value(3);
    // The tax contained in the amount at 25 per cent: 99.8 / 1.25 = 79.84, and 99.8 - 79.84 =
    // 19.96.
    row.VATAmount = 19.96;
    row.DateTime = saleDate;
    // The next day, as the raw side's lines: the day the finds read stays
    // the same size from run to run on a reused database.
    row.SalesDate = dayYmd + 1;
    row.SalesTime = 1405;
    appendSalesLine(rs, row);
}

// The numbers bound in rawLine follow the order of the columns in this text, which is not the
// order of the fields in layerLine. A column put in here moves the numbers of all that come after
// it.
const char *rawLineSql =
    "INSERT INTO SalesLines (SalesID, LineNo, ProductID, Description, Factor, Qty, Price, OriginalPrice, CostPrice, "
    "Discount, Amount, VATCode, VATAmount, TransType, DateTime, SalesDate, SalesTime) "
    "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

void rawLine(sqlite3_stmt *s, qint64 saleId, int lineNo)
{
    // Static, because bindText keeps only the pointer, and so that the date is turned into its
    // stored form once and not for each line.
    static const std::string desc = "Vare nr. 42 blåbær";
    static const std::string when = dateToStorage(saleDate).toStdString();
    sqlite3_bind_int64(s, 1, saleId);
    sqlite3_bind_int(s, 2, lineNo);
    bindText(s, 3, data->rawIds[42]);
    bindText(s, 4, desc);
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
    bindText(s, 15, when);
    sqlite3_bind_int(s, 16, dayYmd + 1);
    sqlite3_bind_int(s, 17, 1405);
    check(sqlite3_step(s), sqlite3_db_handle(s), "insert sale line");
    sink = sink + long(sqlite3_last_insert_rowid(sqlite3_db_handle(s)));
    sqlite3_reset(s);
}

// A whole sale: one Sales row and 20 lines, one transaction.
Road sale20Lines()
{
    Road road{"Sale of 20 lines, one commit", "sale", true, {}, {}, {}, {}};
    // New numbers above those of any earlier run on a reused database.
    static qint64 layerId = 0, rawId = 0;
    sqlite3_stmt *top = prepare(data->raw, "SELECT coalesce(max(ID), 0) FROM Sales");
    sqlite3_step(top);
    // Read when the road is built, with the file already filled. On a fresh file the layer's sales
    // start at 100001 and the raw ones at 5100001; the distance of 5,000,000 keeps the two apart
    // while both count up. On a reused file both start above the highest number found.
    layerId = std::max<qint64>(100000, sqlite3_column_int64(top, 0));
    rawId = layerId + 5000000;
    sqlite3_finalize(top);
    road.layer = [] {
        auto sales = layer().OpenRecordset(QStringLiteral("Sales"), dbOpenTable);
        auto lines = layer().OpenRecordset(QStringLiteral("SalesLines"), dbOpenTable);
        // The two recordsets are opened once for the sample, outside the timing. One operation
        // runs from BeginTrans to CommitTrans, so each sale pays for a commit of its own.
        return timed(budget, 1 << 20, [&](long) {
            layer().BeginTrans();
            sales->AddNew();
            // Raised once for each sale. The lines below take the number from the same variable,
            // which ties them to this row.
            sales->setValue(QStringLiteral("ID"), Value(++layerId));
            sales->setValue(QStringLiteral("DateTime"), Value(saleDate));
            sales->setValue(QStringLiteral("SalesDate"), Value(dayYmd + 1));
            sales->setValue(QStringLiteral("SalesTime"), Value(1405));
            sales->setValue(QStringLiteral("PointID"), Value(QStringLiteral("01")));
            sales->setValue(QStringLiteral("SelBuy"), Value(1));
            sales->setValue(QStringLiteral("CustomerID"), Value(10000));
            sales->setValue(QStringLiteral("CustomerName"), Value(QStringLiteral("Kontantkunde")));
            sales->setValue(QStringLiteral("SalesType"), Value(code(SalesTypeCode::Completed)));
            sales->setValue(QStringLiteral("SalesStatus"), Value(code(SalesStatusCode::Settled)));
            sales->Update();
            for (int line = 1; line <= linesPerSale; ++line)
                layerLine(*lines, layerId, line);
            layer().CommitTrans();
            return true;
        });
    };
    road.raw = [] {
        sqlite3_stmt *sale = prepare(data->raw, "INSERT INTO Sales (ID, DateTime, SalesDate, SalesTime, PointID, SelBuy, "
                                                "CustomerID, CustomerName, SalesType, SalesStatus) VALUES (?,?,?,?,?,?,?,?,?,?)");
        sqlite3_stmt *line = prepare(data->raw, rawLineSql);
        // BEGIN and COMMIT are prepared as well, so no SQL is compiled within the timing. Like the
        // inserts, they must be reset after a step before they can run again.
        sqlite3_stmt *begin = prepare(data->raw, "BEGIN IMMEDIATE");
        sqlite3_stmt *commit = prepare(data->raw, "COMMIT");
        // Kept for the whole sample, because the statement holds pointers to these texts and not
        // copies.
        const std::string point = "01", customer = "Kontantkunde", when = dateToStorage(saleDate).toStdString();
        const Sample t = timed(budget, 1 << 20, [&](long) {
            check(sqlite3_step(begin), data->raw, "begin");
            sqlite3_reset(begin);
            sqlite3_bind_int64(sale, 1, ++rawId);
            bindText(sale, 2, when);
            sqlite3_bind_int(sale, 3, dayYmd + 1);
            sqlite3_bind_int(sale, 4, 1405);
            bindText(sale, 5, point);
            sqlite3_bind_int(sale, 6, 1);
            sqlite3_bind_int(sale, 7, 10000);
            bindText(sale, 8, customer);
            sqlite3_bind_int(sale, 9, code(SalesTypeCode::Completed));
            sqlite3_bind_int(sale, 10, code(SalesStatusCode::Settled));
            check(sqlite3_step(sale), data->raw, "insert sale");
            sqlite3_reset(sale);
            for (int n = 1; n <= linesPerSale; ++n)
                rawLine(line, rawId, n);
            check(sqlite3_step(commit), data->raw, "commit");
            sqlite3_reset(commit);
            return true;
        });
        for (sqlite3_stmt *s : {sale, line, begin, commit})
            sqlite3_finalize(s);
        return t;
    };
    return road;
}

// --- Report ---

size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    // Blocks from the heap plus those large enough for malloc to map on their own. Without the
    // second term large buffers would be missing from the figure.
    return m.uordblks + m.hblkhd;
}

void reportMemory()
{
    // The data the rows hold: text bytes, 8 per number.
    size_t bytes = 0;
    long rows = 0;
    sqlite3_stmt *s = prepare(data->raw, "SELECT * FROM Products");
    while (sqlite3_step(s) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            const int t = sqlite3_column_type(s, c);
            // Text counts with its bytes, NULL with nothing, and any other value with 8.
            bytes += t == SQLITE_TEXT ? size_t(sqlite3_column_bytes(s, c)) : t == SQLITE_NULL ? 0 : 8;
        }
    }
    sqlite3_finalize(s);
    malloc_trim(0);
    // Taken after the statement is finalized and right before the cursor is opened, so the
    // difference is what the open cursor holds. The cursor must stay open until the second
    // reading.
    const size_t before = heapInUse();
    auto rs = layer().OpenRecordset(QStringLiteral("SELECT * FROM Products"), dbOpenSnapshot);
    const size_t held = heapInUse() - before;
    std::printf("Query cursor on all %ld products, all columns: holds %.1f MB (%.0f bytes a row); the data is %.1f MB "
                "(%.0f bytes a row)\n",
                rows, double(held) / 1e6, double(held) / double(rows), double(bytes) / 1e6, double(bytes) / double(rows));
    rs->Close();
}

void printTable(const std::vector<Road> &roads, int rounds)
{
    std::printf("\n%-64s %-6s %-30s %-30s %-20s\n", "road (medians over rounds, lowest-highest)", "per", "layer", "raw SQLite",
                "ratio");
    for (const Road &r : roads) {
        if (r.layerSamples.empty())
            continue;
        std::vector<double> lw, rw, lc, rc, ratios, cpuRatios;
        // Goes by the layer's samples and reads the raw sample at the same position, so both lists
        // must be equally long; runRoads adds to both in each round.
        for (size_t i = 0; i < r.layerSamples.size(); ++i) {
            lw.push_back(r.layerSamples[i].wall);
            rw.push_back(r.rawSamples[i].wall);
            lc.push_back(r.layerSamples[i].cpu);
            rc.push_back(r.rawSamples[i].cpu);
            ratios.push_back(r.layerSamples[i].wall / r.rawSamples[i].wall);
            cpuRatios.push_back(r.layerSamples[i].cpu / r.rawSamples[i].cpu);
        }
        // The first figure divides the two medians, while the range in brackets comes from the
        // single rounds, where a burst of load shows. Medians of 12 us and 8 us print as 1.50x.
        auto ratioText = [](const std::vector<double> &a, const std::vector<double> &b, const std::vector<double> &per) {
            // Two decimals, or three digits where a ratio is far below 1.
            const auto number = [](double x) {
                char buf[32];
                std::snprintf(buf, sizeof buf, x < 0.01 ? "%.3g" : "%.2f", x);
                return std::string(buf);
            };
            return number(median(a) / median(b)) + "x (" + number(*std::min_element(per.begin(), per.end())) + "-"
                   + number(*std::max_element(per.begin(), per.end())) + ")";
        };
        std::printf("%-64s %-6s %-30s %-30s %-20s\n", r.name.c_str(), r.unit.c_str(), spread(lw).c_str(), spread(rw).c_str(),
                    ratioText(lw, rw, ratios).c_str());
        if (r.commits)
            std::printf("%-64s %-6s %-30s %-30s %-20s\n", "  (CPU time)", r.unit.c_str(), spread(lc).c_str(),
                        spread(rc).c_str(), ratioText(lc, rc, cpuRatios).c_str());
        // Beside: its time in the raw column, and layer / beside as the ratio.
        for (const Beside &b : r.beside) {
            std::vector<double> bw, bRatios;
            for (size_t i = 0; i < b.samples.size() && i < lw.size(); ++i) {
                bw.push_back(b.samples[i].wall);
                // Above 1 the layer took longer than the work beside it in that round, as with the
                // ratio to raw SQLite.
                bRatios.push_back(lw[i] / b.samples[i].wall);
            }
            std::printf("%-64s %-6s %-30s %-30s %-20s\n", ("  beside: " + b.name).c_str(), r.unit.c_str(), "",
                        spread(bw).c_str(), ratioText(lw, bw, bRatios).c_str());
        }
    }
    std::printf("(%d rounds)\n", rounds);
}

// Whether a road's name holds one of the texts of --only (A|B|...).
bool chosen(const std::string &name, const std::string &only)
{
    if (only.empty())
        return true;
    size_t from = 0;
    for (;;) {
        const size_t bar = only.find('|', from);
        // With "Seek|LIKE" the first turn takes "Seek" and the second starts behind the bar and
        // takes "LIKE", where no further bar ends the loop. The comparison heeds upper and lower
        // case.
        const std::string part = only.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
        // An empty part, as in "A||B", is passed over; an empty text is found in every name and
        // would choose every road.
        if (!part.empty() && name.find(part) != std::string::npos)
            return true;
        if (bar == std::string::npos)
            return false;
        from = bar + 1;
    }
}

void runRoads(std::vector<Road> &roads, int rounds, const std::string &only)
{
    for (Road &r : roads) {
        if (!chosen(r.name, only))
            continue;
        // The progress goes to standard error, which keeps it out of the report on standard
        // output.
        std::fprintf(stderr, "  %s\n", r.name.c_str());
        // One round to warm the caches, then the measured ones.
        r.layer();
        r.raw();
        for (Beside &b : r.beside)
            b.run();
        for (int i = 0; i < rounds; ++i) {
            if (i % 2 == 0) {
                r.layerSamples.push_back(r.layer());
                r.rawSamples.push_back(r.raw());
            } else {
                r.rawSamples.push_back(r.raw());
                r.layerSamples.push_back(r.layer());
            }
            for (Beside &b : r.beside)
                b.samples.push_back(b.run());
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 9;
    std::string only;
    int importProducts = 0, importRules = 0;
    // Options come in pairs of name and value, so a name without a value at the end is not looked
    // at. A round count below 1, or one that is not a number, becomes 1. The sizes are read inside
    // the condition itself: two numbers leave both set and go on, anything else ends with code 2.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::string(argv[i]) == "--only")
            only = argv[i + 1];
        else if (std::string(argv[i]) == "--import-size"
                 && std::sscanf(argv[i + 1], "%d,%d", &importProducts, &importRules) != 2) {
            std::fprintf(stderr, "--import-size takes PRODUCTS,RULES\n");
            return 2;
        }
    }

    // Must live until main ends, because the folder is removed with the object. By then the
    // handles on the database in it have been closed.
    QTemporaryDir tmp;
    const QString folder = qEnvironmentVariableIsSet("BR_BENCH_DIR") ? qEnvironmentVariable("BR_BENCH_DIR") : tmp.path();
    Data d;
    data = &d;
    d.path = QDir(folder).filePath(QStringLiteral("BrastelPOS.mdb"));
    // Without a file from an earlier run the database is filled as usual. It is still kept at the
    // end, since the removal there goes by the variable and not by this flag.
    const bool reuse = qEnvironmentVariableIsSet("BR_BENCH_REUSE") && QFile::exists(d.path);
    if (!reuse) {
        // The log and the shared memory file go as well: a log left beside a new database file
        // does not belong to it and could be taken for its own.
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(d.path + QLatin1String(suffix));
        std::fprintf(stderr, "Filling %s...\n", qPrintable(d.path));
        CreateNewDatabase(d.path);
    }
    d.raw = openRaw(d.path);
    // Also runs on a reused database, to draw again the numbers, bar codes and price lists that
    // the roads look up.
    fill(d, !reuse);
    d.plain = openPlain(d.path);
    // ANALYZE in an earlier run left this table. It is dropped before the till opens, so the
    // layer's connection starts on a file without statistics, as the first price roads need it;
    // ANALYZE for the later ones comes further down.
    if (reuse)
        exec(d.raw, "DROP TABLE IF EXISTS sqlite_stat1");
    openTill(d.path);
    bench::printMachine("At the start", folder);

    std::vector<Road> roads;
    // These calls describe the roads; the samples are taken in runRoads.
    roads.push_back(moveNextInIndexOrder());
    roads.push_back(movePreviousInIndexOrder());
    roads.push_back(moveNextOnOneKey());
    roads.push_back(editUpdateLoop());
    roads.push_back(barCodeScan());
    roads.push_back(seekPrimaryKey());
    roads.push_back(findFirstOnDayLines());
    roads.push_back(dayEndLoop());
    roads.push_back(findFirstOnAllProducts());
    roads.push_back(findFirstTestingEveryRow());
    roads.push_back(likeSearch("blåbær*", "blåbær"));
    roads.push_back(likeSearch("ØL%", "ØL"));
    roads.push_back(likeSearch("*røkt*", nullptr));
    roads.push_back(openAllProducts());
    for (size_t c = 0; c < std::size(customers); ++c)
        roads.push_back(findPrice(c, ""));
    // Stands at the end of the list because its samples add rows to Sales and SalesLines.
    roads.push_back(sale20Lines());
    runRoads(roads, rounds, only);

    // The statistics that PRAGMA optimize may gather by itself.
    std::vector<Road> analyzed;
    for (size_t c = 0; c < std::size(customers); ++c)
        analyzed.push_back(findPrice(c, ", after ANALYZE"));
    // ANALYZE reads the whole database, so it is skipped when --only leaves out these roads. It
    // has to come after the price roads without statistics. It runs on the raw connection, and the
    // layer is refreshed before its samples.
    if (std::any_of(analyzed.begin(), analyzed.end(), [&](const Road &r) { return chosen(r.name, only); })) {
        exec(d.raw, "ANALYZE");
        layer().Refresh();
        runRoads(analyzed, rounds, only);
    }

    // The System menu's work on the whole file: on a till of its own, a copy
    // with a million sales lines; the bench's till is opened again after.
    using MaintenanceKind = bench::MaintenanceRoad::Kind;
    const std::pair<MaintenanceKind, std::string> maintenance[] = {
        {MaintenanceKind::Backup, "Backup: copy, check, put in place; reopen"},
        {MaintenanceKind::Restore, "Restore: check the backup, keep the database as .bk~, put the backup in place"},
        {MaintenanceKind::Repair, "Repair: copy, compact, check, put in place"},
        {MaintenanceKind::Rebuild, "Index rebuild: five tables, each in one transaction, then the check"},
        {MaintenanceKind::CleanUp, "Clean-up of half the sales lines: copy, one delete transaction, the repair"},
    };
    const int maintenanceSales = bench::sized(50000, 2000);
    // Sets the thousands apart in the English way whatever the machine's language: 1000000 becomes
    // 1,000,000. The sizes are part of the road's name, so --only can match them too.
    const auto count = [](qint64 n) { return QLocale(QLocale::English).toString(n).toStdString(); };
    // Sales of 20 lines each.
    const std::string maintenanceData = " (" + count(maintenanceSales * 20LL) + " sales lines, " + count(productCount)
                                        + " products, " + count(otherRuleCount) + " price rules)";
    std::unique_ptr<bench::MaintenanceRoad> upkeep;
    for (const auto &[kind, title] : maintenance) {
        const std::string name = title + maintenanceData;
        if (!chosen(name, only))
            continue;
        if (!upkeep) {
            // The maintenance roads open and close a till of their own in the global state, so the
            // bench's till is closed first. This happens only when a road of this kind is chosen,
            // and once for all of them.
            resetGlobalState();
            upkeep = std::make_unique<bench::MaintenanceRoad>(d.raw, folder, maintenanceSales);
        }
        // A plain pointer for the lambdas. Their copies stay in roads after upkeep is gone, so
        // they must not be run again then; the table reads only the names and samples.
        bench::MaintenanceRoad *road = upkeep.get();
        Road r{name, "run", true, {}, {}, {}, {}};
        r.layer = [road, kind] {
            const bench::MaintenanceTimes t = road->layer(kind);
            return Sample{t.wall, t.cpu};
        };
        r.raw = [road, kind] {
            const bench::MaintenanceTimes t = road->raw(kind);
            return Sample{t.wall, t.cpu};
        };
        if (kind == MaintenanceKind::Backup)
            r.beside.push_back({"raw copy without the check", [road] {
                                    const bench::MaintenanceTimes t = road->rawCopyOnly();
                                    return Sample{t.wall, t.cpu};
                                },
                                {}});
        // runRoads adds the samples to the roads in its list, so the finished road is taken from
        // there; r itself stays without samples.
        std::vector<Road> one{r};
        runRoads(one, rounds, only);
        roads.push_back(one.front());
    }
    // Stays at -1 when no maintenance road ran, which leaves out the note on the System menu at
    // the end.
    long cleanUpGrowth = -1;
    if (upkeep) {
        cleanUpGrowth = upkeep->cleanUpMemoryGrowth();
        // The maintenance till is given up before the bench's own is opened, since both use the
        // one global state. The import roads that follow need the bench's till.
        upkeep.reset();
        openTill(d.path);
    }

    // The full import, after the other roads: it adds a year of sales to
    // the database, and every sample puts back the tables it replaces.
    // The register of the full import's road, the last of the update's.
    const std::vector<int> registers =
        bench::smallestSize() ? std::vector<int>{2000} : std::vector<int>{10000, 100000, 50000};
    // Without a number of rules there are four for each product: 50000 gives "50,000 products,
    // 200,000 price rules".
    const auto registerSize = [](int products, int rules = 0) {
        return QLocale(QLocale::English).toString(products).toStdString() + " products, "
               + QLocale(QLocale::English).toString(rules > 0 ? rules : 4 * products).toStdString() + " price rules";
    };
    // The full import's register: the update's last, or the one asked for.
    const int fullProducts = importProducts > 0 ? importProducts : registers.back();
    const std::string fullSize = registerSize(fullProducts, importRules);
    const std::string fileImportName = "Full import from data files: " + fullSize + ", index rebuild";
    const std::string odbcImportName = "Full import over ODBC: " + fullSize + ", index rebuild";
    std::unique_ptr<bench::ImportRoad> import;
    bool odbcRan = false;
    // Measures the road at once and keeps it for the table. The functions passed in may therefore
    // refer to objects that are gone later, as long as nobody runs the stored road again.
    auto importRoad = [&](const std::string &name, std::function<bench::ImportTimes()> layerRun,
                          std::function<bench::ImportTimes()> rawRun) {
        Road road{name, "run", true, {}, {}, {}, {}};
        road.layer = [layerRun] {
            const bench::ImportTimes t = layerRun();
            return Sample{t.wall, t.cpu};
        };
        road.raw = [rawRun] {
            const bench::ImportTimes t = rawRun();
            return Sample{t.wall, t.cpu};
        };
        std::vector<Road> one{road};
        runRoads(one, rounds, only);
        roads.push_back(one.front());
    };
    // The product update from the same kind of files, into a till that holds
    // the rows and into an empty one, each beside the full import of the same
    // files; three sizes of register, to show how the time grows.
    std::vector<bench::ImportRoad::Medians> updateSizes;
    // The sizes do not come in rising order: the last one is also the default size of the full
    // import, whose road can then take over the tables already prepared.
    for (const int products : registers) {
        const std::string size = registerSize(products);
        const std::string holdingName = "Update from data files into a till that holds them: " + size;
        const std::string emptyName = "Update from data files into an empty till: " + size;
        // Preparing a register is costly, so the size is passed over when neither of its two roads
        // is chosen.
        if (!chosen(holdingName, only) && !chosen(emptyName, only))
            continue;
        // One road at a time: each keeps its tables in an attached copy.
        std::unique_ptr<bench::ImportRoad> own =
            std::make_unique<bench::ImportRoad>(d.raw, folder, bench::ShopWords{&d.random, description, ean13}, products);
        own->prepare();
        // Stays valid when own is moved into import below, because the object itself keeps its
        // place in memory.
        bench::ImportRoad *road = own.get();
        for (const bool holding : {true, false}) {
            const std::string &name = holding ? holdingName : emptyName;
            if (!chosen(name, only))
                continue;
            // The name grows only at its end, so a text of --only found in the shorter name is
            // found in this one too, and runRoads does not drop the road.
            Road r{name + ", index rebuild", "run", true, {}, {}, {}, {}};
            r.layer = [road, holding] {
                const bench::ImportTimes t = road->updateFromFiles(holding);
                return Sample{t.wall, t.cpu};
            };
            r.raw = [road] {
                const bench::ImportTimes t = road->rawLoad();
                return Sample{t.wall, t.cpu};
            };
            r.beside.push_back({"the full import of the same files", [road] {
                                    const bench::ImportTimes t = road->layerFromFiles();
                                    return Sample{t.wall, t.cpu};
                                },
                                {}});
            std::vector<Road> one{r};
            runRoads(one, rounds, only);
            roads.push_back(one.front());
            // Compared right after this road's rounds, while the tables still hold what its last
            // run left; the road into the empty till follows.
            if (holding) {
                std::printf("The update into a till that holds the rows left:\n");
                road->sameRows(false);
            }
        }
        // Taken before own is moved away or given up at the end of this turn.
        updateSizes.push_back(road->medians());
        if (products == registers.back() && importProducts <= 0)
            import = std::move(own);
        else
            own->printParts(rounds);
    }
    // Back into rising order, so the printed sizes show how the time grows.
    std::sort(updateSizes.begin(), updateSizes.end(),
              [](const bench::ImportRoad::Medians &a, const bench::ImportRoad::Medians &b) { return a.products < b.products; });

    if (chosen(fileImportName, only) || chosen(odbcImportName, only)) {
        // Nothing was handed over when --only left out the update of that size, or when
        // --import-size asked for a register of its own.
        if (!import) {
            import = std::make_unique<bench::ImportRoad>(d.raw, folder, bench::ShopWords{&d.random, description, ean13},
                                                         fullProducts, importRules);
            import->prepare();
        }
        if (chosen(fileImportName, only)) {
            // The lambdas refer to the variable import, which is safe to follow here because
            // importRoad runs them before it returns.
            importRoad(fileImportName, [&] { return import->layerFromFiles(); }, [&] { return import->rawLoad(); });
            std::printf("The full import from data files left:\n");
            import->sameRows(false);
        }
        if (chosen(odbcImportName, only)) {
            std::string why;
            // A source that cannot be started does not end the bench: the reason is printed and
            // the other roads go on. odbcRan then stays false, which also leaves out the memory
            // figures for that source.
            if (import->startOdbc(&why)) {
                importRoad(odbcImportName, [&] { return import->layerOverOdbc(); }, [&] { return import->rawLoadWithTax(); });
                std::printf("The full import over ODBC left:\n");
                import->sameRows(true);
                odbcRan = true;
            } else {
                std::printf("Full import over ODBC skipped: %s\n", why.c_str());
            }
        }
    }

    // The full customer import from a data file: a shop's customers of the
    // accounting system into the till's Customers.
    const int customerFileRows = bench::smallestSize() ? 2000 : 200000;
    const std::string customerImportName =
        "Full customer import from a data file: " + QLocale(QLocale::English).toString(customerFileRows).toStdString()
        + " customers";
    // True from the start, so a run that leaves out the customer import does not end with an error
    // code.
    bool customersSame = true;
    if (chosen(customerImportName, only)) {
        // Lives to the end of this block, past the comparison, and is gone before the raw handle
        // is closed.
        bench::CustomerImportRoad customers(d.raw, folder, customerFileRows);
        customers.prepare();
        importRoad(customerImportName, [&] { return customers.layerFromFile(); }, [&] { return customers.rawLoad(); });
        std::printf("The full customer import from a data file left:\n");
        customersSame = customers.sameRows();
    }

    std::printf("\n");
    bench::printMachine("At the end", folder);
    // Goes by the word "memory" in place of a road's name: without --only the report is made, and
    // otherwise when one of its texts is part of that word.
    if (chosen("memory", only))
        reportMemory();
    // Joined after the measuring, so these roads stand at the end of the table.
    roads.insert(roads.end(), analyzed.begin(), analyzed.end());
    printTable(roads, rounds);
    if (import) {
        import->printParts(rounds);
        std::printf("\nFull import: layer = ImportProductsVBus(true), then RebuildIndexes(), on the till's connection.\n"
                    "Raw = on a raw connection, per table BEGIN IMMEDIATE, DELETE, prepared INSERTs of the rows already\n"
                    "converted (Products, PriceMatrix; over ODBC also Tax), COMMIT; then per table of the rebuild\n"
                    "(Customers, Products, Sales, SalesLines, PriceMatrix) BEGIN, DROP and CREATE of its indexes as the\n"
                    "layer makes them, COMMIT. Raw reads no source; it has the layer's page cache and map (64 MB each).\n"
                    "Every sample starts from the same tables, put back untimed, with the log emptied. The data files'\n"
                    "tax section reads over a connection string that no driver answers (it fails at once); the\n"
                    "bench's prompt answers its question No.\n");
        std::printf("Questions the layer's runs asked:\n");
        import->printQuestions();
        std::printf("The memory of a source (in a child process: heap in use after opening it, and the growth of the\n"
                    "peak resident set while it was opened and every value of every row read):\n");
        import->printSources(false);
        if (odbcRan)
            import->printSources(true);
        import.reset();
    }
    if (!updateSizes.empty()) {
        std::printf("\nProduct update: layer = UpdateProductsVBus(true), then RebuildIndexes(), from the data files into\n"
                    "a till whose Products and PriceMatrix hold the files' rows (as the raw load leaves them) or are\n"
                    "empty; raw = the raw load above; beside = the full import of the same files with its rebuild.\n"
                    "Whole runs by size (medians, wall), and the time per product:\n");
        std::printf("%-10s %-26s %-26s %-26s %s\n", "products", "full import", "update, till holds them",
                    "update, empty till", "update / full import");
        for (const bench::ImportRoad::Medians &m : updateSizes) {
            // The time of the whole run and its share for one product: 2.5 s for 50,000 products
            // prints as "2.50 s (50 us a product)".
            const auto cell = [&](double seconds) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.2f s (%.0f us a product)", seconds, seconds / m.products * 1e6);
                return std::string(buf);
            };
            std::printf("%-10d %-26s %-26s %-26s %.2fx / %.2fx\n", m.products, cell(m.fullImport).c_str(),
                        cell(m.updateHolding).c_str(), cell(m.updateEmpty).c_str(), m.updateHolding / m.fullImport,
                        m.updateEmpty / m.fullImport);
        }
    }

    if (cleanUpGrowth >= 0)
        std::printf("\nSystem menu: layer = the menu's handler as the operator waits for it (closing the till's\n"
                    "connections, the file work, reopening), answered Yes and OK; raw = the same file steps on raw\n"
                    "SQLite handles (backup API, integrity_check, VACUUM INTO, DROP/CREATE INDEX, DELETE), each file\n"
                    "synced and renamed into place, the till closed and reopened untimed. The clean-up starts each\n"
                    "sample from the same file (put back untimed) and deletes 2023's half; the growth of the peak\n"
                    "resident set over its layer samples: %ld kB.\n",
                    cleanUpGrowth);

    // The till goes first, then the two raw handles, and the files are removed after that, when
    // the bench no longer has them open.
    resetGlobalState();
    sqlite3_close(d.plain);
    sqlite3_close(d.raw);
    // Only a folder named by the user is cleaned by hand, and only when the database is not to be
    // kept; the temporary folder removes itself.
    if (qEnvironmentVariableIsSet("BR_BENCH_DIR") && !qEnvironmentVariableIsSet("BR_BENCH_REUSE")) {
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(d.path + QLatin1String(suffix));
    }
    // Tested after the report and the clearing up, so a failed comparison still leaves the figures
    // printed and the files removed, and shows in the exit code.
    if (!customersSame) {
        std::printf("THE CUSTOMER IMPORT DID NOT LEAVE THE ROWS OF ITS FILE: its figures are not those of the road\n");
        return 1;
    }
    return 0;
}
