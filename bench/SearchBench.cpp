// The product and customer search dialogs on a till of 100,000 products and
// 50,000 customers: from Enter in the search box to the first screenful of
// rows painted in the real list (offscreen), beside the same first page read
// on raw SQLite handles, for a word that begins descriptions, a part inside
// words, a number and a text that nothing holds, under each sort setting.
//
// Each round runs every way once, in an order that turns from round to round:
//   road    Enter in the dialog, its list read, the window's events handled
//           (which paint the list's rows)
//   list    the list's first page read again through the layer, no window
//   LIKE    the same SQL on a raw handle with the layer's LIKE function
//   sqlite  the same on a raw handle with SQLite's own LIKE (% for *; folds
//           ASCII letters only)
//   instr   the same with each LIKE replaced by instr(column, text) > 0 (case
//           sensitive): the floor of walking the rows and looking at the texts
// The raw handles get the layer's page cache (fitPageCache), so every way
// reads the same pages the same way. Figures are wall-clock milliseconds:
// the median of the rounds with the lowest and highest round; "x instr" is a
// median divided by instr's.
//
// Then the page cache, on the search that reads every product (nothing
// matches): a new handle with the file dropped from the OS cache (cold) or
// not (warm), the same search again on that handle, and again after the
// till's connection committed a change, with SQLite's default cache, a cache
// for the file, the file mapped, both, and the layer's choice; and the
// dialog's road in the same states (a new handle: the dialog loaded anew).
// Wall and CPU time: the cold read waits for the disk.
//
//
//   search_bench [rounds]    BR_BENCH_DIR names the folder for the database.
//   BR_BENCH_DROP_ALL=1      drop the whole OS cache (/proc/sys/vm/drop_caches)
//                            for a cold read, not only the database's files
//   BR_BENCH_EDITOR_ONLY=1   the database editor and the transaction browser alone

#include "BenchMachine.h"
#include "BenchRegister.h"
#include "BigShop.h"

#include "core/Connections.h"
#include "core/GlobalState.h"
#include "core/NewDatabase.h"
#include "backoffice/FrmDataEdit2.h"
#include "base/Clock.h"
#include "db/Database.h"
#include "db/DbConnection.h"
#include "db/TextCollation.h"
#include "backoffice/FrmEditTrans.h"
#include "backoffice/FrmTimeChart.h"
#include "base/Helpers.h"
#include "sale/FrmFindCustomer.h"
#include "sale/FrmFindProduct.h"
#include "form/Controls.h"
#include "tillui/TillViews.h"
#include "ui/QtOperatorPrompt.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace br;

namespace {

// BR_BENCH_SMALLEST: a small register, one round, as CI's check that the bench still measures.
const int productCount = bench::sized(100000, 5000);
const int customerCount = bench::sized(50000, 2500);
// Rounds run first and left out of the figures, so that caches are filled and code is loaded
// before anything counts. With the smallest register there are none, and the single round is
// recorded.
const int warmUps = bench::sized(2, 0);
// Not const, since main replaces it with the first argument. The page cache section keeps its own
// count below and does not follow that argument.
int rounds = bench::sized(15, 1);
int cacheRounds = 7;

// The seed is fixed, so the same sequence of draws gives the same shop on every run. One draw more
// or less anywhere shifts all that come after it. It must stand above words, which is built from
// it during the same static initialisation.
std::mt19937 rng(20240614);
// Gives 0 to n - 1, so below(500) is 0 to 499. n must be above 0, as 0 would be a division by
// zero.
int below(int n) { return int(rng() % unsigned(n)); }

// Takes the result codes of exec, prepare and step alike, which is why DONE and ROW pass beside
// OK. Any other code prints the handle's own message and ends the program with status 2, so
// callers go on without testing anything.
void check(int rc, sqlite3 *h, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(h));
        std::exit(2);
    }
}

// The shop's words, as every bench that fills a big shop makes them (BigShop).
bench::ShopWords words(rng);

QString productDescription()
{
    return words.productDescription();
}

QString ean13()
{
    return words.ean13();
}

std::vector<int> shuffledNumbers(int count, int from, int to)
{
    return words.shuffledNumbers(count, from, to);
}

// Fills both tables in one transaction; without it each inserted row would be a commit of its own
// and wait for the disk. The handle must not be inside a transaction already, since BEGIN does not
// nest.
void fill(sqlite3 *h)
{
    check(sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr), h, "begin");
    sqlite3_stmt *p = nullptr;
    check(sqlite3_prepare_v2(h,
                             "INSERT INTO Products (ID, BarCode, Description, Price, CostPrice, StockBalance, VATCode, "
                             "UseSN, SalesAccount, DebitCostAccount, CreditCostAccount, Status) "
                             "VALUES (?, ?, ?, ?, ?, ?, 3, 0, 3000, 4300, 1460, 0)",
                             -1, &p, nullptr),
          h, "products");
    for (int id : shuffledNumbers(productCount, 100000, 1000000)) {
        // A product's number is bound as text, while a customer's further down is bound as an
        // integer. The searches follow this: a product's ID is matched with LIKE, a customer's
        // with =.
        const std::string sid = std::to_string(id);
        const std::string bar = ean13().toStdString();
        const std::string desc = productDescription().toStdString();
        sqlite3_bind_text(p, 1, sid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(p, 2, bar.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(p, 3, desc.c_str(), -1, SQLITE_TRANSIENT);
        // Prices run from 10.00 to 999.99: below(99000) is at most 98999, which gives 989.99 on
        // top of 10. The cost price is drawn on its own from 5.00 to 504.99 and has no tie to the
        // price.
        sqlite3_bind_double(p, 4, 10 + below(99000) / 100.0);
        sqlite3_bind_double(p, 5, 5 + below(50000) / 100.0);
        sqlite3_bind_double(p, 6, below(500));
        check(sqlite3_step(p), h, "product");
        // A statement that has been stepped must be reset before its parameters can be bound
        // again. The old values stay bound until the next round overwrites them, so every
        // parameter has to be set each time.
        sqlite3_reset(p);
    }
    // Finalised here because the same pointer takes the customers' statement next.
    sqlite3_finalize(p);

    check(sqlite3_prepare_v2(h,
                             "INSERT INTO Customers (ID, Name, Address1, PostalCode, PostalAddress, Discount, CrSusp, "
                             "Status) VALUES (?, ?, ?, ?, ?, ?, 0, 0)",
                             -1, &p, nullptr),
          h, "customers");
    for (int id : shuffledNumbers(customerCount, 10000, 100000)) {
        const std::string n = words.personName().toStdString();
        const std::string a = words.street().toStdString();
        // Padded to four digits and bound as text, so 42 is stored as "0042" and keeps its leading
        // zeros.
        const std::string code = QStringLiteral("%1").arg(below(10000), 4, 10, QLatin1Char('0')).toStdString();
        const std::string place = words.place().toStdString();
        sqlite3_bind_int(p, 1, id);
        sqlite3_bind_text(p, 2, n.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(p, 3, a.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(p, 4, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(p, 5, place.c_str(), -1, SQLITE_TRANSIENT);
        // About one customer in four draws a discount of 0 to 19; the rest get 0.
        sqlite3_bind_double(p, 6, below(4) == 0 ? below(20) : 0);
        check(sqlite3_step(p), h, "customer");
        sqlite3_reset(p);
    }
    sqlite3_finalize(p);
    check(sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr), h, "commit");
}

// Adds the bytes in use inside the allocator's arenas to the blocks it mapped one by one; large
// allocations are found only in the second number. Freed memory is not counted, so the difference
// between two calls is what the code between them kept, not what it used on the way.
qint64 heapInUse()
{
    const auto m = mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
}

// Goes by nanoseconds because many raw reads take less than a millisecond, which elapsed() would
// round down to 0.
double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Shows a median of 12.34 with rounds from 11 to 15.2 as "12.3 (11.0-15.2)".
QString cell(const bench::Spread &s)
{
    return QStringLiteral("%1 (%2-%3)").arg(s.median, 0, 'f', 1).arg(s.low, 0, 'f', 1).arg(s.high, 0, 'f', 1);
}

// One search of a dialog: its text, the WHERE of the same rows with the
// dialog's parameters for the raw reads.
struct Search
{
    // Printed as the row's name, but measure also reads its first word: a label that begins with
    // "blank" or "prefix" must find rows.
    const char *label;
    QString text;
    // Empty for a search that takes every row; params must then be empty as well, as no question
    // mark is left to bind.
    QString where;
    // One value for each question mark of where, in the same order.
    std::vector<Value> params;
};

// Binds by position, and SQLite counts parameters from 1. A value that is not text is bound as a
// whole number, so the params of a Search should hold nothing but texts and integers.
void bindRaw(sqlite3_stmt *s, const std::vector<Value> &params)
{
    int i = 1;
    for (const Value &v : params) {
        if (v.isText()) {
            // The bytes live only to the end of this turn of the loop, while the statement is
            // stepped after the function returns. SQLITE_TRANSIENT makes SQLite take its own copy.
            const QByteArray u = v.toText().toUtf8();
            sqlite3_bind_text(s, i++, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(s, i++, v.toInteger());
        }
    }
}

// The caller owns the statement and must finalise it before closing the handle, since
// sqlite3_close refuses while a statement is alive. SQL that does not compile ends the program
// through check, so the result needs no test.
sqlite3_stmt *prepare(sqlite3 *h, const QString &sql)
{
    sqlite3_stmt *s = nullptr;
    check(sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &s, nullptr), h, "prepare");
    return s;
}

// Steps the statement to its end reading every column, as the list reads a
// page; the time it took.
double readAll(sqlite3_stmt *s, const std::vector<Value> &params)
{
    QElapsedTimer t;
    t.start();
    // Reset comes before binding, because SQLite refuses to bind to a statement that is under way.
    // Both are inside the timed stretch.
    sqlite3_reset(s);
    bindRaw(s, params);
    // Stepping to the end also ends the statement's read transaction, so the next run on this
    // handle sees what others have committed since. Asking for each column as text makes SQLite
    // fetch and convert every value instead of only finding the row.
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(s); ++c)
            (void)sqlite3_column_text(s, c);
    }
    return msSince(t);
}

// Hands SQLite's collation call on to the layer's compareText. The lengths are in bytes, and the
// texts need not end in a zero, so they must be passed along.
int compareNoCase(void *, int len1, const void *s1, int len2, const void *s2)
{
    return compareText(static_cast<const char *>(s1), len1, static_cast<const char *>(s2), len2);
}

// A handle with SQLite's own LIKE and instr(): only the layer's collation,
// which the tables' text columns name.
sqlite3 *plainHandle(const QString &path)
{
    sqlite3 *h = nullptr;
    // Read-only, so the handle used for comparison cannot change the database under the other
    // ways.
    check(sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr), h, "open");
    // Without this registration, a statement that has to compare or sort by a column with this
    // collation would not compile on the handle.
    sqlite3_create_collation(h, "NOCASE_NO", SQLITE_UTF8, nullptr, compareNoCase);
    return h;
}

// The first page the dialog's list reads (QueryListModel): the rows a filter
// finds are sorted rather than read along the sort column's index.
QString firstPage(const QString &table, const QString &columns, const QString &where, const QString &sort)
{
    // A plus sign before a column makes it an expression to SQLite, which then does not use an
    // index for that order, yet the column keeps its collation. With a filter and the sort
    // Description the order is "+Description, rowid"; without a filter it is "Description, rowid"
    // and an index may serve it.
    const QString mark = where.isEmpty() ? QString() : QStringLiteral("+");
    // rowid settles the order between rows with equal sort values, so the page is the same each
    // time. It is the whole order when no sort is set.
    const QString order = (sort.isEmpty() ? QString() : mark + sort + QStringLiteral(", ")) + QStringLiteral("rowid");
    // The texts go in through one call of arg, which replaces all the markers at once; a percent
    // sign inside one of them is therefore not taken for a marker.
    return QStringLiteral("SELECT rowid, %1 FROM %2%3 ORDER BY %4 LIMIT 64")
        .arg(columns, table, where.isEmpty() ? QString() : QStringLiteral(" WHERE (%1)").arg(where), order);
}

// The same first page three ways: the layer's LIKE, SQLite's own LIKE and instr().
struct RawReads
{
    // likeSql serves both LIKE ways: which LIKE runs depends on the handle it is prepared on, and
    // only the parameters differ.
    QString likeSql, instrSql;
    // All three lists have the same length and order, because the rewriting leaves the number and
    // order of the question marks alone.
    std::vector<Value> likeParams, sqliteParams, instrParams;
};

RawReads rawReads(const QString &sql, const std::vector<Value> &params)
{
    RawReads r;
    r.likeSql = sql;
    r.instrSql = sql;
    // Turns "Description LIKE ? ESCAPE '\'" into "instr(Description, ?) > 0". The match is on this
    // exact spelling, so a condition written otherwise stays as it is, as "ID = ?" in the
    // customers' search does on purpose.
    r.instrSql.replace(QRegularExpression(QStringLiteral(R"((\w+) LIKE \? ESCAPE '\\')")),
                       QStringLiteral("instr(\\1, ?) > 0"));
    r.likeParams = params;
    for (const Value &v : params) {
        if (!v.isText()) {
            // Numbers are the same for every way and are copied unchanged.
            r.sqliteParams.push_back(v);
            r.instrParams.push_back(v);
            continue;
        }
        QString own = v.toText();
        // The layer's wildcards become SQLite's own: "*røkt*" is bound as "%røkt%". For instr the
        // stars are taken out and "røkt" is left, as instr looks anywhere in the text without
        // wildcards.
        own.replace(u'*', u'%').replace(u'?', u'_');
        r.sqliteParams.push_back(Value(own));
        r.instrParams.push_back(Value(v.toText().remove(u'*')));
    }
    return r;
}

// Counts the paint events of the list's rows.
class PaintCounter : public QObject
{
public:
    // Starts at 0 with each counter; road makes a new one for every search, so it tells of that
    // search alone.
    int painted = 0;
    // Returning false lets the event go on to the list, which paints as usual; returning true
    // would swallow the paint that is being timed.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++painted;
        return false;
    }
};

// Enter in the dialog's search box with the text, then the window's events
// handled, as the program's loop does next: they paint what the search
// changed (the list's rows) and show it. Should no paint of the rows have
// come, they are painted then.
double road(FindDialog &dialog, QWidget &view, const QString &text)
{
    auto *list = view.findChild<QAbstractItemView *>();
    PaintCounter counter;
    // An item view paints its rows on its viewport, so the filter has to sit there and not on the
    // list itself.
    list->viewport()->installEventFilter(&counter);
    dialog.tbSearchText.setText(text);
    // Work left over from before, and what setting the text brings about, is done here so that it
    // does not fall inside the timed stretch.
    QCoreApplication::processEvents();
    QElapsedTimer t;
    t.start();
    dialog.typeKey(vbKeyReturn);
    QCoreApplication::processEvents();
    if (counter.painted == 0)
        list->viewport()->repaint();
    // The time is taken before the filter is removed, so the clean-up is not counted.
    const double ms = msSince(t);
    list->viewport()->removeEventFilter(&counter);
    return ms;
}

// Measures each search under one sort setting and prints a table of them. sortOption is the column
// of Options that holds the setting and sort its value; the same value goes into the raw SQL, so
// that both sides order alike. raw must carry the layer's LIKE and plain SQLite's own.
void measure(FindDialog &dialog, QWidget &view, const QString &table, const QString &columns,
             const QString &sortOption, const QString &sort, const std::vector<Search> &searches, sqlite3 *raw,
             sqlite3 *plain)
{
    // A column's name cannot be bound as a parameter, so it is put into the text and only the
    // value is bound. This has to come before the first search, which is to run under the new
    // sort.
    gs().db->Execute(QStringLiteral("UPDATE Options SET %1 = ?").arg(sortOption), {Value(sort)}, dbFailOnError);
    dialog.tbSearchText.SetFocus();
    std::printf("\n%s, sorted by %s; %s\n", qPrintable(table),
                sort.isEmpty() ? "the table's order" : qPrintable(sort), bench::machineLoad().c_str());
    std::printf("  %-24s %7s %17s %17s %17s %17s %17s %8s %8s %10s\n", "search", "matches", "road", "list", "LIKE",
                "sqlite", "instr", "road", "LIKE", "list holds");
    std::printf("  %-24s %7s %17s %17s %17s %17s %17s %8s %8s\n", "", "", "", "", "", "", "", "x instr", "x instr");
    for (const Search &s : searches) {
        const QString sql = firstPage(table, columns, s.where, sort);
        const RawReads r = rawReads(sql, s.params);
        // Prepared once and run in every round, so compiling the SQL is not part of the raw
        // figures.
        sqlite3_stmt *like = prepare(raw, r.likeSql);
        sqlite3_stmt *own = prepare(plain, r.likeSql);
        sqlite3_stmt *instr = prepare(plain, r.instrSql);
        qint64 matches = 0;
        {
            // The reads stop at 64 rows, so the full number of matches has to be counted apart.
            // This runs before the rounds and is not timed.
            sqlite3_stmt *count = prepare(
                raw, QStringLiteral("SELECT COUNT(*) FROM %1%2")
                         .arg(table, s.where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + s.where));
            bindRaw(count, s.params);
            if (sqlite3_step(count) == SQLITE_ROW)
                matches = sqlite3_column_int64(count, 0);
            sqlite3_finalize(count);
        }

        // Indexed by way: 0 is the road, 1 the list, 2 the layer's LIKE, 3 SQLite's own and 4
        // instr. The printing below relies on this order.
        std::vector<double> ms[5];
        for (int run = 0; run < warmUps + rounds; ++run) {
            for (int k = 0; k < 5; ++k) {
                // Run 0 goes 0, 1, 2, 3, 4 and run 1 goes 1, 2, 3, 4, 0, so over five runs each
                // way has every place in the order once.
                const int way = (k + run) % 5;
                double t = 0;
                switch (way) {
                case 0:
                    t = road(dialog, view, s.text);
                    break;
                case 1: {
                    QElapsedTimer timer;
                    timer.start();
                    // Reads again whatever search the dialog holds, so the road must have run for
                    // this search first. It has: way 0 opens run 0, and in later runs the text is
                    // still there from the run before.
                    dialog.list().requery();
                    t = msSince(timer);
                    break;
                }
                case 2:
                    t = readAll(like, r.likeParams);
                    break;
                case 3:
                    t = readAll(own, r.sqliteParams);
                    break;
                default:
                    t = readAll(instr, r.instrParams);
                    break;
                }
                if (run >= warmUps)
                    ms[way].push_back(t);
            }
        }
        // The handles are closed by the caller, so the statements made here must be gone before
        // this function returns.
        sqlite3_finalize(like);
        sqlite3_finalize(own);
        sqlite3_finalize(instr);

        // The heap the list holds after its first page.
        dialog.tbSearchText.setText(QStringLiteral("intet treff her"));
        dialog.typeKey(vbKeyReturn);
        // Taken while the dialog shows a search meant to find nothing, so that the difference is
        // the rows of the page and not the dialog itself.
        const qint64 before = heapInUse();
        dialog.tbSearchText.setText(s.text);
        dialog.typeKey(vbKeyReturn);
        // Held at 0 or more: if the second search leaves less in use than the first, a negative
        // size would only confuse the table.
        const qint64 listBytes = std::max<qint64>(heapInUse() - before, 0);

        bench::Spread spread[5];
        for (int w = 0; w < 5; ++w)
            spread[w] = bench::spreadOf(ms[w]);
        // The ratios divide by this; the lower limit of 0.001 ms keeps a median of 0 from giving
        // infinity.
        const double floor = std::max(spread[4].median, 1e-3);
        // Every row, or a prefix the register is full of: a search that finds none of them measured nothing.
        const bool findsRows = QLatin1String(s.label).startsWith(QLatin1String("blank"))
                               || QLatin1String(s.label).startsWith(QLatin1String("prefix"));
        // The number and the other texts may rightly find nothing, so only the blank and prefix
        // searches are held to finding rows.
        bench::requireWork(matches > 0 || !findsRows, "search_bench",
                           QStringLiteral("the search %1 found nothing").arg(QLatin1String(s.label)));
        std::printf("  %-24s %7lld %17s %17s %17s %17s %17s %8.2f %8.2f %7lld kB\n", s.label, matches,
                    qPrintable(cell(spread[0])), qPrintable(cell(spread[1])), qPrintable(cell(spread[2])),
                    qPrintable(cell(spread[3])), qPrintable(cell(spread[4])), spread[0].median / floor,
                    spread[2].median / floor, listBytes / 1024);
        // Output sent to a file or a pipe is buffered in large blocks; flushing lets each row be
        // seen as soon as it is measured in a long run.
        std::fflush(stdout);
    }
}

// Keep the spelling "LIKE ? ESCAPE '\'" exactly, as rawReads finds the conditions by it when it
// makes the instr version.
QString productWhere()
{
    return QStringLiteral("Description LIKE ? ESCAPE '\\' OR ID LIKE ? ESCAPE '\\' OR BarCode LIKE ? ESCAPE '\\'");
}

// The same pattern is given three times, once for each column in productWhere.
Search productSearch(const char *label, const QString &text)
{
    const Value pattern(containsPattern(text));
    return {label, text, productWhere(), {pattern, pattern, pattern}};
}

// The values follow the question marks: name, number, street, place. A text that is not a number
// is passed with id 0, which lies below the range fill asks customer numbers from.
Search customerSearch(const char *label, const QString &text, qint64 id)
{
    const Value pattern(containsPattern(text));
    return {label, text,
            QStringLiteral("Name LIKE ? ESCAPE '\\' OR ID = ? OR Address1 LIKE ? ESCAPE '\\' OR PostalAddress LIKE ? "
                           "ESCAPE '\\'"),
            {pattern, Value(id), pattern, pattern}};
}

// Drops the database's files from the OS cache (all of the OS cache with
// BR_BENCH_DROP_ALL=1); the share of the file still cached after it.
double dropOsCache(const QString &path)
{
    // Read once, at the first call; changing the variable later in the run has no effect.
    static const bool all = qEnvironmentVariableIntValue("BR_BENCH_DROP_ALL") == 1;
    if (all) {
        ::sync();
        // The kernel drops only pages already written, which is why sync comes first. Writing here
        // needs root; when the file cannot be opened nothing is dropped, and the share returned at
        // the end is what tells.
        if (FILE *f = std::fopen("/proc/sys/vm/drop_caches", "w")) {
            std::fputs("3\n", f);
            std::fclose(f);
        }
    } else {
        // The write-ahead log is dropped too, because committed pages may still be read from it.
        // It may not exist, and a file that cannot be opened is passed over.
        for (const QString &p : {path, path + QStringLiteral("-wal")}) {
            const int fd = ::open(QFile::encodeName(p).constData(), O_RDONLY);
            if (fd < 0)
                continue;
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    const off_t size = fd >= 0 ? ::lseek(fd, 0, SEEK_END) : 0;
    // Stays at -1 when the share cannot be found out: the file is missing or empty, or cannot be
    // mapped or asked about.
    double share = -1;
    if (size > 0) {
        // Mapping the file reads none of it, so the question can be asked without bringing pages
        // back into the cache.
        void *map = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            const long page = ::sysconf(_SC_PAGESIZE);
            // One byte for each page, with the last partial page counted as a whole one: 10,000
            // bytes in pages of 4,096 give 3.
            std::vector<unsigned char> in(size_t((size + page - 1) / page));
            // The lowest bit of each byte says whether that page is in memory; the other bits
            // carry no promise and are masked away.
            if (::mincore(map, size_t(size), in.data()) == 0)
                share = double(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; }))
                        / double(in.size());
            ::munmap(map, size_t(size));
        }
    }
    if (fd >= 0)
        ::close(fd);
    return share;
}

// A commit by the till's own connection, as a sold line makes one.
void commitElsewhere()
{
    gs().db->Execute(QStringLiteral("UPDATE Options SET ViewCostPrice = -1"), {}, dbFailOnError);
}

// Counts the processor time of the calling thread only. Waiting for the disk does not add to it,
// and neither does work done by other threads.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

void pageCache(const QString &path, QtOperatorPrompt &prompt)
{
    const Search s = productSearch("no match", QStringLiteral("tyttebærsaft"));
    // The searches before this left their last sort in Options. It is emptied so that the dialog
    // reads in the table's order, as the raw SQL below does.
    gs().db->Execute(QStringLiteral("UPDATE Options SET ProductSort = ''"), {}, dbFailOnError);
    const QString productColumns = QStringLiteral(
        "ID, Description, Price, StockBalance, CostPrice, VATCode, UseSN, SalesAccount, DebitCostAccount, "
        "CreditCostAccount, Double1");
    const QString sql = firstPage(QStringLiteral("Products"), productColumns, s.where, QString());
    const qint64 fileBytes = QFile(path).size();
    // The size fitPageCache gives: the file rounded up to whole 8 MB, at most 64 MB.
    const qint64 fitted = std::clamp<qint64>((fileBytes + (8 << 20) - 1) / (8 << 20) * (8 << 20), 8 << 20, 64 << 20);
    // Makes a function that sets the two sizes on a handle. A negative cache_size is in KiB and
    // not in pages, while mmap_size is in bytes, with 0 turning mapping off. A fitted size of 24
    // MB gives "cache_size = -24576".
    const auto pragmas = [](qint64 cacheBytes, qint64 mapBytes) {
        return [=](sqlite3 *h) {
            const QByteArray sql = QStringLiteral("PRAGMA cache_size = -%1; PRAGMA mmap_size = %2")
                                       .arg(cacheBytes / 1024)
                                       .arg(mapBytes)
                                       .toUtf8();
            sqlite3_exec(h, sql.constData(), nullptr, nullptr, nullptr);
        };
    };
    struct Setting
    {
        const char *label;
        std::function<void(sqlite3 *)> apply;
    };
    // The place in this array is the row in the figures. The index one past its end stands for the
    // dialog, so a new setting needs only a line here.
    const Setting settings[] = {
        {"SQLite's default (2 MB cache)", pragmas(2000 * 1024, 0)},
        {"cache for the file", pragmas(fitted, 0)},
        {"2 MB cache, file mapped", pragmas(2000 * 1024, fitted)},
        {"cache for the file, mapped", pragmas(fitted, fitted)},
        {"the layer's (fitPageCache)", [&path](sqlite3 *h) { fitPageCache(h, path); }},
    };
    constexpr int settingCount = int(std::size(settings));
    // The names are the columns in the order they are printed. States is their count and must stay
    // last.
    enum { Cold, Warm, Again, AfterCommit, States };
    std::vector<double> wall[settingCount + 1][States], cpu[settingCount + 1][States];
    double stillCached = 0;
    // Keeps the highest share over all drops, so that one drop with little effect shows in the
    // closing line.
    const auto drop = [&] { stillCached = std::max(stillCached, dropOsCache(path)); };

    std::printf("\nPage cache: the products' search that reads every row (nothing matches), %lld kB file, %d rounds; "
                "%s\n",
                fileBytes / 1024, cacheRounds, bench::machineLoad().c_str());
    for (int run = 0; run < cacheRounds; ++run) {
        for (int k = 0; k <= settingCount; ++k) {
            const int which = (k + run) % (settingCount + 1);
            // The wall time is what the work itself returns, while the CPU time is taken around
            // the whole call. For the dialog it therefore includes what road does before it starts
            // its timer.
            const auto sample = [&](int state, const std::function<double()> &work) {
                const double c = cpuMs();
                wall[which][state].push_back(work());
                cpu[which][state].push_back(cpuMs() - c);
            };
            if (which < settingCount) {
                // Cold has to come first: its reads fill the OS cache, and the second pass then
                // opens a new handle whose own cache is empty over a file that is in memory.
                for (bool cold : {true, false}) {
                    if (cold)
                        drop();
                    sqlite3 *h = openHandle(path, SQLITE_OPEN_READONLY);
                    settings[which].apply(h);
                    // Compiling the statement makes the handle read the schema from the file, so
                    // those pages are fetched before the timer starts, even in the cold pass.
                    sqlite3_stmt *stmt = prepare(h, sql);
                    const auto read = [&] { return readAll(stmt, s.params); };
                    sample(cold ? Cold : Warm, read);
                    if (cold) {
                        // Same handle and same statement, so this read can use whatever the
                        // handle's own cache kept from the first.
                        sample(Again, read);
                        commitElsewhere();
                        sample(AfterCommit, read);
                    }
                    // The handle is closed after each pass, so neither its cache nor its map of
                    // the file lasts into the next. A page that is still mapped would stay in the
                    // OS cache through a drop.
                    sqlite3_finalize(stmt);
                    sqlite3_close(h);
                }
                continue;
            }
            // The dialog: its first search after it is loaded, cold and warm.
            for (bool cold : {true, false}) {
                if (cold)
                    drop();
                FrmFindProduct &dialog = frmFindProduct();
                dialog.Show(false);
                QWidget *view = prompt.viewOf(dialog);
                // Showing the dialog has work of its own; it is handled here so that the first
                // search is timed without it.
                QCoreApplication::processEvents();
                const auto enter = [&] { return road(dialog, *view, s.text); };
                sample(cold ? Cold : Warm, enter);
                if (cold) {
                    sample(Again, enter);
                    commitElsewhere();
                    sample(AfterCommit, enter);
                }
                // Unloading closes its connection and the file's map with it.
                dialog.unload();
                // Objects given to deleteLater are not deleted by a plain processEvents() outside
                // a running event loop, so the events are sent by hand. Otherwise old views would
                // pile up from pass to pass.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
    }

    std::printf("  ms wall (lowest-highest), cpu %-5s %23s %23s %23s %23s\n", "", "cold, new handle",
                "warm, new handle", "again, same handle", "after another's commit");
    for (int w = 0; w <= settingCount; ++w) {
        std::printf("  %-36s", w < settingCount ? settings[w].label : "dialog's road (the layer's)");
        for (int st = 0; st < States; ++st) {
            const bench::Spread sw = bench::spreadOf(wall[w][st]);
            const bench::Spread sc = bench::spreadOf(cpu[w][st]);
            std::printf(" %17s %5.1f", qPrintable(cell(sw)), sc.median);
        }
        std::printf("\n");
    }
    std::printf("  (after each drop at most %.0f%% of the file stayed in the OS cache)\n", stillCached * 100);
}

const int lineCount = bench::sized(1000000, 20000);
constexpr int lineDays = 100;

// A million lines of sales over 100 days, as the till leaves them (four
// products, the tender and the close), the sales' times spread over the
// opening hours.
void fillLines(sqlite3 *h)
{
    check(sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr), h, "begin");
    bench::SalesWriter writer(h);
    // An estimate of eight lines a sale, used only to spread the sales over the days: 125,000
    // sales for a million lines. The loop itself stops at the number of lines.
    const int sales = lineCount / 8;
    qint64 lines = 0;
    for (int s = 1; lines < lineCount; ++s) {
        // With 125,000 sales the day changes every 1,250 sales: s = 1250 gives 1250 * 100 / 125000
        // = 1. The remainder keeps the index below 100 if more sales than estimated are needed.
        const int dayIndex = (s * lineDays / sales) % lineDays;
        bench::TillSaleHead head;
        head.id = s;
        // Each month gets 28 days, so every date exists: index 30 is 3 February and index 99 is 16
        // April. The hours run from 8 to 20.
        head.when = QDateTime(QDate(2024, 1 + dayIndex / 28, 1 + dayIndex % 28), QTime(8 + below(13), below(60)));
        head.type = SalesTypeCode::InProgress;
        bench::TillSale sale(head);
        for (int l = 1; l <= 4; ++l) {
            bench::TillProduct product;
            // Drawn from the range of product numbers without looking the product up, so a line
            // may name a number that Products does not hold.
            product.id = QString::number(100000 + below(900000));
            product.description = productDescription();
            product.price = 10 + below(99000) / 100.0;
            sale.product(product);
        }
        // About half the sales are paid in cash, with the amount rounded up to a whole hundred:
        // 1,234 due is paid with 1,300. The payment needs the products already added, as it goes
        // by the sum due.
        if (below(2))
            sale.pay(TransTypeCode::Cash, QStringLiteral("Kontant"), std::ceil(sale.roundedDue() / 100) * 100);
        else
            sale.pay(TransTypeCode::BankCard, QStringLiteral("Bankkort"), sale.roundedDue());
        sale.close();
        writer.write(sale);
        // Counted after the close, so the lines for payment and closing are included. The last
        // sale is written whole, and the total may go past lineCount by part of a sale.
        lines += qint64(sale.lines().size());
    }
    check(sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr), h, "commit");
    // This is given the file's name and not the handle, and another connection sees the sales only
    // after the COMMIT above.
    bench::requireClosed(QString::fromUtf8(sqlite3_db_filename(h, "main")), writer.closedSales(), "the transactions");
}

// Returns null for a null view and for one without an item view; the caller has to know that there
// is a grid.
QAbstractItemView *gridOf(QWidget *view)
{
    return view ? view->findChild<QAbstractItemView *>() : nullptr;
}

void browserAndCharts(QtOperatorPrompt &prompt, const QString &path)
{
    std::fprintf(stderr, "Adding %d sales lines...\n", lineCount);
    fillLines(gs().db->connection()->handle());
    // Moves the new lines from the write-ahead log into the file, so the reads that follow find
    // them in one place.
    sqlite3_exec(gs().db->connection()->handle(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    gs().IsAdministrator = true;
    sqlite3 *raw = openHandle(path, SQLITE_OPEN_READONLY);
    fitPageCache(raw, path);
    sqlite3_stmt *page = prepare(raw, QStringLiteral("SELECT rowid, * FROM SalesLines ORDER BY ID, rowid LIMIT 64"));

    std::vector<double> open, rawPage, search, held;
    qint64 rows = 0;
    int inMemory = 0;
    FrmEditTrans *browser = nullptr;
    // Counts up from below zero: the rounds before 0 are the warm-ups, which do all the work but
    // are left out of the figures.
    for (int r = -warmUps; r < rounds; ++r) {
        const qint64 heapBefore = heapInUse();
        QElapsedTimer t;
        t.start();
        ShowEditTrans();
        QCoreApplication::processEvents();
        browser = dynamic_cast<FrmEditTrans *>(Form::loadedForms(QStringLiteral("frmEditTrans")).front());
        QWidget *view = prompt.viewOf(*browser);
        // repaint() paints at once, before it returns, so the painting is certain to be inside the
        // time taken on the next line.
        gridOf(view)->viewport()->repaint();
        const double ms = msSince(t);
        const double rawMs = readAll(page, {});
        // Taken before the search, which may bring in more rows, as it is printed as the number
        // held at the first screenful.
        rows = browser->Data1()->rowCount();
        // A search typed in the ID column for a line half the table on.
        browser->fg.SetFocus();
        browser->fg.setCurrentCell(0, 0);
        QElapsedTimer s;
        s.start();
        browser->typeKeys(QString::number(lineCount / 2));
        QCoreApplication::processEvents();
        const double searchMs = msSince(s);
        const qint64 heapOpen = heapInUse() - heapBefore;
        inMemory = browser->Data1()->rowsInMemory();
        browser->unload();
        // The old window must be really gone before the next round reads the heap, or its memory
        // would be part of the starting point.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (r < 0)
            continue;
        open.push_back(ms);
        rawPage.push_back(rawMs);
        search.push_back(searchMs);
        held.push_back(double(heapOpen) / 1024);
    }
    std::printf("\nTransaction browser, %d lines; ms: median (lowest-highest round)\n", lineCount);
    std::printf("  %-44s %17s\n", "menu call to the first screenful painted", qPrintable(cell(bench::spreadOf(open))));
    std::printf("  %-44s %17s\n", "the first page on a raw handle", qPrintable(cell(bench::spreadOf(rawPage))));
    std::printf("  %-44s %17s  (the grid then keeps %d rows in memory)\n",
                qPrintable(QStringLiteral("typed search to line %1").arg(lineCount / 2)),
                qPrintable(cell(bench::spreadOf(search))), inMemory);
    bench::requireWork(rows > 0, "search_bench", QStringLiteral("the transaction browser showed no line"));
    std::printf("  rows held at the first screenful: %lld; heap kept while open, after the search (kB): %s\n", rows,
                qPrintable(cell(bench::spreadOf(held))));

    // The heap the open browser keeps, read before any search, on the full
    // table and on one of a thousand lines: flat when they are alike.
    auto heapOpened = [&] {
        const qint64 before = heapInUse();
        ShowEditTrans();
        QCoreApplication::processEvents();
        const qint64 kept = heapInUse() - before;
        browser->unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return double(kept) / 1024;
    };
    std::vector<double> full, small;
    for (int r = 0; r < 5; ++r)
        full.push_back(heapOpened());
    gs().db->Execute(QStringLiteral("CREATE TABLE KeptLines AS SELECT * FROM SalesLines WHERE ID > 1000"));
    gs().db->Execute(QStringLiteral("DELETE FROM SalesLines WHERE ID > 1000"));
    for (int r = 0; r < 5; ++r)
        small.push_back(heapOpened());
    // The lines are put back because the chart below is measured on the full table. SELECT * fits
    // here since KeptLines was made with the same columns in the same order.
    gs().db->Execute(QStringLiteral("INSERT INTO SalesLines SELECT * FROM KeptLines"));
    gs().db->Execute(QStringLiteral("DROP TABLE KeptLines"));
    std::printf("  heap kept by the open browser (kB): %s on %d lines, %s on 1,000 lines\n",
                qPrintable(cell(bench::spreadOf(full))), lineCount, qPrintable(cell(bench::spreadOf(small))));

    // A day's chart: the picked day's query and the chart painted.
    ShowTimeChart();
    QCoreApplication::processEvents();
    auto *chart = dynamic_cast<FrmTimeChart *>(Form::loadedForms(QStringLiteral("frmTimeChart")).front());
    QWidget *chartView = prompt.viewOf(*chart);
    QWidget *chartWidget = nullptr;
    for (QWidget *w : chartView->findChildren<QWidget *>())
        if (w->objectName() == QLatin1String("Chart"))
            chartWidget = w;
    // The whole-number division takes the last two digits off the time, so 1345 falls in group 13.
    // GROUP BY 1 means the first column of the result.
    sqlite3_stmt *group = prepare(
        raw, QStringLiteral("SELECT CAST(Sales.SalesTime AS INTEGER) / 100, sum(SalesLines.Amount), "
                            "avg(SalesLines.Amount) FROM SalesLines, Sales WHERE SalesLines.SalesDate = ? AND "
                            "SalesLines.SalesID = Sales.ID AND Sales.SalesType > 0 AND Sales.SalesType < 3 AND "
                            "(SalesLines.TransType = 1 OR SalesLines.TransType = 2) AND Sales.SalesTime IS NOT NULL "
                            "GROUP BY 1"));
    std::vector<double> draw, rawGroup;
    for (int r = -warmUps; r < rounds; ++r) {
        // Takes the days from 2 to 21 January in turn, all within the filled period, so that a
        // chart is not simply drawn again from the last round. Adding warmUps keeps the remainder
        // from being negative; the 17 runs of the usual setting all get different days.
        const QDate day = QDate(2024, 1, 2 + (r + warmUps) % 20);
        QElapsedTimer t;
        t.start();
        chart->DTPicker1.setValue(day);
        QCoreApplication::processEvents();
        chartWidget->repaint();
        const double ms = msSince(t);
        const double rawMs = readAll(group, {Value(qint64(DateToYMD(QDateTime(day, QTime(0, 0)))))});
        if (r < 0)
            continue;
        draw.push_back(ms);
        rawGroup.push_back(rawMs);
    }
    chart->unload();
    std::printf("\nHourly chart, a day of about %d lines; ms: median (lowest-highest round)\n", lineCount / lineDays);
    std::printf("  %-44s %17s\n", "day picked to chart painted", qPrintable(cell(bench::spreadOf(draw))));
    std::printf("  %-44s %17s\n", "the same query on a raw handle", qPrintable(cell(bench::spreadOf(rawGroup))));
    // Both statements belong to raw and have to go before it is closed.
    sqlite3_finalize(page);
    sqlite3_finalize(group);
    sqlite3_close(raw);
}

} // namespace

const int editorSales = bench::sized(100000, 2000);

// Needs a filled Products table, since the price rules and the sales draw their products from it;
// with no numbers to draw from, below would be called with 0.
void fillEditorTables(sqlite3 *h)
{
    check(sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr), h, "begin");
    std::vector<std::string> ids;
    {
        sqlite3_stmt *q = nullptr;
        check(sqlite3_prepare_v2(h, "SELECT ID FROM Products", -1, &q, nullptr), h, "ids");
        // SQLite's text pointer is valid only until the next step, so each number is copied into a
        // string at once.
        while (sqlite3_step(q) == SQLITE_ROW)
            ids.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)));
        sqlite3_finalize(q);
    }
    sqlite3_stmt *p = nullptr;
    check(sqlite3_prepare_v2(h, "INSERT INTO PriceMatrix (ProdNo, CustNo, SalePr, Status) VALUES (?, ?, ?, 0)", -1,
                             &p, nullptr),
          h, "price rules");
    for (int i = 0; i < 200000; ++i) {
        sqlite3_bind_text(p, 1, ids[std::size_t(below(int(ids.size())))].c_str(), -1, SQLITE_TRANSIENT);
        // A number from 10000 to 99999, drawn without looking whether such a customer exists.
        sqlite3_bind_int(p, 2, 10000 + below(90000));
        sqlite3_bind_double(p, 3, 5 + below(50000) / 100.0);
        check(sqlite3_step(p), h, "price rule");
        sqlite3_reset(p);
    }
    sqlite3_finalize(p);
    // 100,000 sales of eight products, paid and closed as the till leaves them.
    bench::SalesWriter writer(h);
    for (int id = 1; id <= editorSales; ++id) {
        bench::TillSaleHead head;
        head.id = id;
        // Puts 400 sales on a day and starts over after 28 days: sale 400 falls on 2 January and
        // sale 11200 on 1 January again.
        head.when = QDateTime(QDate(2024, 1, 1 + (id / 400) % 28), QTime(12, 0));
        head.type = SalesTypeCode::InProgress;
        bench::TillSale sale(head);
        for (int l = 0; l < 8; ++l) {
            bench::TillProduct product;
            product.id = QString::fromStdString(ids[std::size_t(below(int(ids.size())))]);
            product.description = QStringLiteral("Vare");
            product.price = 10 + below(99000) / 100.0;
            sale.product(product);
        }
        sale.pay(TransTypeCode::BankCard, QStringLiteral("Bankkort"), sale.roundedDue());
        sale.close();
        writer.write(sale);
    }
    check(sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr), h, "commit");
    bench::requireClosed(QString::fromUtf8(sqlite3_db_filename(h, "main")), writer.closedSales(), "the editor's sales");
}

// Compares without regard to case. A field the model does not have gives 0, the first column, and
// not an error, so a misspelt name would measure the wrong column.
int columnNamed(EditableTableModel &m, const char *field)
{
    for (int c = 0; c < m.columnCount(); ++c) {
        if (m.column(c).field.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            return c;
    }
    return 0;
}

// Times opening the editor, then typed searches, then moves from row to row. The last two work in
// the editor that the last opening round leaves open.
void measureEditor(const QString &path, sqlite3 *raw)
{
    std::printf("\nDatabase editor: %d products, 200000 price rules, %d sales of ten lines or more; ms: median "
                "(lowest-highest round)\n",
                productCount, editorSales);
    // The places matter: the second statement takes a sale's number and the last a product's, and
    // both are used again further down as the raw counterpart of moving to a row.
    sqlite3_stmt *firstPages[] = {
        prepare(raw, QStringLiteral("SELECT rowid, * FROM Sales ORDER BY rowid LIMIT 64")),
        prepare(raw, QStringLiteral("SELECT rowid, * FROM SalesLines WHERE SalesID = ? ORDER BY rowid LIMIT 64")),
        prepare(raw, QStringLiteral("SELECT rowid, * FROM Products ORDER BY rowid LIMIT 64")),
        prepare(raw, QStringLiteral("SELECT rowid, * FROM PriceMatrix WHERE ProdNo = ? ORDER BY rowid LIMIT 64")),
    };
    std::vector<double> open, rawOpen, heap;
    int held = 0;
    QString firstProduct;
    {
        sqlite3_stmt *q = prepare(raw, QStringLiteral("SELECT ID FROM Products ORDER BY rowid LIMIT 1"));
        sqlite3_step(q);
        firstProduct = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)));
        sqlite3_finalize(q);
    }
    for (int r = -warmUps; r < rounds; ++r) {
        // Clears away the windows unloaded in the round before, so that their memory is not in the
        // starting figure.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        malloc_trim(0);
        const qint64 before = heapInUse();
        QElapsedTimer t;
        t.start();
        ShowDataEditor();
        QCoreApplication::processEvents();
        const double ms = msSince(t);
        const qint64 after = heapInUse();
        FrmDataEdit2 *editor = dataEditor();
        held = 0;
        // A window may lack one or both of its data models; a missing one counts as no rows.
        for (const auto &table : editor->tables())
            held += (table->Data1() ? table->Data1()->rowCount() : 0)
                    + (table->Data2() ? table->Data2()->rowCount() : 0);
        // The sum of the four pages. Sale 1 always exists here, as the filling numbers the sales
        // from 1.
        double rawMs = readAll(firstPages[0], {}) + readAll(firstPages[1], {Value(1)}) + readAll(firstPages[2], {})
                       + readAll(firstPages[3], {Value(firstProduct)});
        if (r >= 0) {
            open.push_back(ms);
            rawOpen.push_back(rawMs);
            heap.push_back(double(after - before) / 1024.0);
        }
        // The editor of the last round is not unloaded, because the searches and moves below use
        // it.
        if (r < rounds - 1) {
            editor->unload();
            QCoreApplication::processEvents();
        }
    }
    std::printf("  %-44s %-22s %-22s %s\n", "", "road", "raw first pages", "heap held (KiB)");
    std::printf("  %-44s %-22s %-22s %s (the windows hold %d rows)\n", "open the editor (7 windows, painted)",
                qPrintable(cell(bench::spreadOf(open))), qPrintable(cell(bench::spreadOf(rawOpen))),
                qPrintable(cell(bench::spreadOf(heap))), held);

    FrmDataEdit2 &editor = *dataEditor();
    FrmDataTable &products = *editor.table(QStringLiteral("frmDataProducts"));
    FrmDataTable &sales = *editor.table(QStringLiteral("frmDataSales"));
    SettableClock clock;
    // The program's clock is replaced by one that moves only when told. The old one is kept, to be
    // put back before the local clock goes out of scope.
    Clock *wasClock = setClock(&clock);
    const int description = columnNamed(*products.Data1(), "Description");

    // A near prefix and one of a product far down the table.
    QString farPrefix;
    {
        sqlite3_stmt *q = prepare(raw, QStringLiteral("SELECT Description FROM Products ORDER BY rowid LIMIT 1 OFFSET 90000"));
        sqlite3_step(q);
        farPrefix = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)));
        sqlite3_finalize(q);
    }
    struct TypeAhead
    {
        const char *label;
        QString text;
    };
    const TypeAhead searches[] = {{"search \"Fersk\" (near)", QStringLiteral("Fersk")},
                                  {"search the text at row 90,000 (far)", farPrefix},
                                  {"search \"tyttebærsaft\" (none)", QStringLiteral("tyttebærsaft")}};
    sqlite3_stmt *rawFind = prepare(
        raw, QStringLiteral("SELECT rowid FROM Products WHERE Description LIKE ? ESCAPE '\\' ORDER BY rowid LIMIT 1"));
    std::printf("  %-44s %-22s %-22s %s\n", "", "road", "raw find", "rows in memory after");
    for (const TypeAhead &s : searches) {
        std::vector<double> road, rawMs;
        int rowsHeld = 0;
        for (int r = -warmUps; r < rounds; ++r) {
            // Starts every round from a list read anew and from row 0, so a far search cannot
            // profit from the rows the round before brought in.
            products.Data1()->requery();
            products.fg.setCurrentCell(0, description);
            products.fg.SetFocus();
            // Only the program's clock moves here; the timer below runs on real time.
            clock.advance(10);
            QElapsedTimer t;
            t.start();
            products.typeKeys(s.text);
            QCoreApplication::processEvents();
            const double ms = msSince(t);
            rowsHeld = products.Data1()->rowsInMemory();
            const double rawOne = readAll(rawFind, {Value(s.text + QStringLiteral("%"))});
            if (r >= 0) {
                // The time is shared out over the keys: 10 ms for "Fersk" is 2 ms a key. The lower
                // limit of 1 keeps an empty text from dividing by zero.
                road.push_back(ms / double(std::max<qsizetype>(s.text.size(), 1)));
                rawMs.push_back(rawOne);
            }
        }
        std::printf("  %-44s %-22s %-22s %d\n", s.label, qPrintable(cell(bench::spreadOf(road))),
                    qPrintable(cell(bench::spreadOf(rawMs))), rowsHeld);
    }
    std::printf("  (road: per key typed; each key searches from the current row)\n");
    products.Data1()->requery();
    QCoreApplication::processEvents();

    std::printf("  %-44s %-22s %s\n", "", "road", "raw detail");
    struct Move
    {
        const char *label;
        FrmDataTable *window;
        sqlite3_stmt *rawDetail;
        // Tells how the key is bound for the raw read: a sale's number as an integer, a product's
        // as trimmed text.
        bool sale;
    };
    const Move moves[] = {{"move to a product: its price rules", &products, firstPages[3], false},
                          {"move to a sale: its lines", &sales, firstPages[1], true}};
    for (const Move &m : moves) {
        std::vector<double> road, rawMs;
        for (int r = -warmUps; r < rounds; ++r) {
            // Begins at row 1 and goes one further each round, wrapping before the end: with 65
            // rows it runs from 1 to 64. The lower limit of 1 keeps the remainder from dividing by
            // zero.
            const int row = 1 + (r + warmUps) % std::max(1, m.window->Data1()->rowCount() - 1);
            QElapsedTimer t;
            t.start();
            m.window->fg.setRow(row);
            QCoreApplication::processEvents();
            const double ms = msSince(t);
            // Read after the timed stretch, so that looking up the key for the raw read is not
            // counted as part of the move.
            const QString key = m.window->Data1()->index(row, 0).data(Qt::EditRole).toString();
            const double rawOne = readAll(m.rawDetail, {m.sale ? Value(key.toLongLong()) : Value(key.trimmed())});
            if (r >= 0) {
                road.push_back(ms);
                rawMs.push_back(rawOne);
            }
        }
        std::printf("  %-44s %-22s %s\n", m.label, qPrintable(cell(bench::spreadOf(road))),
                    qPrintable(cell(bench::spreadOf(rawMs))));
    }
    // Must come before this function returns, as the program would otherwise go on using a clock
    // that no longer exists.
    setClock(wasClock);
    editor.unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (sqlite3_stmt *s : firstPages)
        sqlite3_finalize(s);
    sqlite3_finalize(rawFind);
    (void)path;
}

int main(int argc, char **argv)
{
    // Has to be set before QApplication is made, which picks its platform then. A platform chosen
    // from outside is kept, so the windows can be watched.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // atoi gives 0 for a text that is not a number, and max lifts that to 1, so "abc" runs a
    // single round.
    if (argc > 1)
        rounds = std::max(1, std::atoi(argv[1]));

    // Deleted with its contents when main ends. With BR_BENCH_DIR set the database is written to
    // that folder instead and is left there.
    QTemporaryDir tmp;
    const QString folder = qEnvironmentVariableIsSet("BR_BENCH_DIR") ? qEnvironmentVariable("BR_BENCH_DIR") : tmp.path();
    GlobalState &g = gs();
    g.Datapath = folder;
    g.AppTitle = QStringLiteral("BrastelPOS");
    const QString path = DatabasePath();
    // A database left at this path by an earlier run is deleted, so the folder must not hold one
    // that is worth keeping.
    QFile::remove(path);
    std::fprintf(stderr, "Filling %s with %d products and %d customers...\n", qPrintable(path), productCount,
                 customerCount);
    CreateNewDatabase(path);
    g.db = std::make_shared<Database>();
    g.db->open(path);
    // The same Database object under another name, not a second connection.
    g.ws = g.db;
    g.cn = g.db;
    fill(g.db->connection()->handle());
    g.db->Execute(QStringLiteral("UPDATE Options SET ViewCostPrice = -1"));
    // The day starts with the log written into the file, as a till opens it.
    sqlite3_exec(g.db->connection()->handle(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);

    // The program keeps a pointer to this local object, and the forms are shown through it, so it
    // has to live until the end of main.
    QtOperatorPrompt prompt;
    registerTillViews(prompt);
    setPrompt(&prompt);
    sqlite3 *raw = openHandle(path, SQLITE_OPEN_READONLY);
    fitPageCache(raw, path);
    sqlite3 *plain = plainHandle(path);
    fitPageCache(plain, path);

    std::printf("Search dialogs: %d products, %d customers; %d rounds after %d warm-ups; ms: median (lowest-highest "
                "round)\n",
                productCount, customerCount, rounds, warmUps);
    bench::printMachine("At the start", folder);

    // It is enough that the variable is set; its value is not looked at, so 0 turns this on as
    // well.
    const bool editorOnly = qEnvironmentVariableIsSet("BR_BENCH_EDITOR_ONLY");
    if (!editorOnly) {
        FrmFindProduct &products = frmFindProduct();
        products.Show(false);
        QWidget *productView = prompt.viewOf(products);
        QCoreApplication::processEvents();
        std::vector<Search> productSearches = {
            productSearch("blank (every product)", QString()),
            productSearch("prefix \"Fersk\"", QStringLiteral("Fersk")),
            productSearch("inside \"*røkt*\"", QStringLiteral("*røkt*")),
            productSearch("number \"4711\"", QStringLiteral("4711")),
            productSearch("no match \"tyttebærsaft\"", QStringLiteral("tyttebærsaft")),
        };
        const QString productColumns = QStringLiteral(
            "ID, Description, Price, StockBalance, CostPrice, VATCode, UseSN, SalesAccount, DebitCostAccount, "
            "CreditCostAccount, Double1");
        // The blank search must stay first in the list. Without a condition its raw SQL reads
        // every row and may follow the sort column's index, which a filtered search is kept from.
        productSearches[0].where.clear();
        productSearches[0].params.clear();
        for (const QString &sort : {QString(), QStringLiteral("Description"), QStringLiteral("ID")})
            measure(products, *productView, QStringLiteral("Products"), productColumns, QStringLiteral("ProductSort"),
                    sort, productSearches, raw, plain);
        // Unloaded before the customers are measured, so that its list is not part of the next
        // heap figures.
        products.unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        FrmFindCustomer &customers = frmFindCustomer();
        customers.Show(false);
        QWidget *customerView = prompt.viewOf(customers);
        QCoreApplication::processEvents();
        std::vector<Search> customerSearches = {
            customerSearch("blank (every customer)", QString(), 0),
            customerSearch("prefix \"Hans\"", QStringLiteral("Hans"), 0),
            customerSearch("inside \"*sen*\"", QStringLiteral("*sen*"), 0),
            customerSearch("number \"4711\"", QStringLiteral("4711"), 4711),
            customerSearch("no match \"Zyx\"", QStringLiteral("Zyx"), 0),
        };
        customerSearches[0].where.clear();
        customerSearches[0].params.clear();
        for (const QString &sort : {QString(), QStringLiteral("Name")})
            measure(customers, *customerView, QStringLiteral("Customers"),
                    QStringLiteral("ID, Name, Address1, PostalAddress, Discount"), QStringLiteral("CustomerSort"), sort,
                    customerSearches, raw, plain);
        customers.unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Closed before the page cache is measured: a map of the file that is still open would
        // hold pages in the OS cache through a drop.
        sqlite3_close(raw);
        sqlite3_close(plain);
        pageCache(path, prompt);
        browserAndCharts(prompt, path);
        // The editor fills the sales tables with sales of its own.
        gs().db->Execute(QStringLiteral("DELETE FROM SalesLines"));
        // Both fillings number their sales from 1, so the first ones must be gone before the next
        // are written.
        gs().db->Execute(QStringLiteral("DELETE FROM Sales"));
    } else {
        sqlite3_close(raw);
        sqlite3_close(plain);
    }

    // The editor last, so the figures above keep the file they always had.
    std::fprintf(stderr, "Adding 200000 price rules and %d sales...\n", editorSales);
    fillEditorTables(g.db->connection()->handle());
    sqlite3_exec(g.db->connection()->handle(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    g.IsAdministrator = true;
    // A new handle, as both branches above closed the old one. The file has grown since then, so
    // the cache is fitted to its present size.
    raw = openHandle(path, SQLITE_OPEN_READONLY);
    fitPageCache(raw, path);
    measureEditor(path, raw);
    sqlite3_close(raw);
    if (editorOnly) {
        // The browser fills the sales tables with lines of its own.
        gs().db->Execute(QStringLiteral("DELETE FROM SalesLines"));
        gs().db->Execute(QStringLiteral("DELETE FROM Sales"));
        browserAndCharts(prompt, path);
    }

    bench::printMachine("\nAt the end", folder);
    // Done while the application, the prompt and the temporary folder still exist, as locals are
    // destroyed only when main returns.
    resetGlobalState();
    return 0;
}
