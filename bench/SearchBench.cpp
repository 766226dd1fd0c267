// The product and customer search dialogs on a till of 100,000 products and
// 50,000 customers: the time from the search text (Enter in the search box)
// to the first screenful of rows painted in the real list, for a word that
// begins descriptions, a part inside words ("*røkt*") and a number, under
// each sort setting; and the memory the open result holds.
//
// Five ways are run interleaved, 31 times each after 3 warm-up runs (the
// whole read every fifth run):
//   road   Enter in the dialog, its list read, the window painted (offscreen)
//   model  the list's first page through the database layer, no window
//   raw    the same first-page SQL on a raw SQLite handle, 64 rows stepped
//   floor  the raw read with each LIKE replaced by SQLite's instr() on the
//          bare text: what walking the rows costs without the LIKE function
//   whole  every matching row read through the layer's snapshot, as a list
//          that reads its whole result would
// Figures are medians in milliseconds with the 10th-90th percentile. Memory is
// the heap the result holds (glibc's allocated bytes before and after).
//
//   search_bench        BR_BENCH_DIR names the folder for the database.

#include "core/Connections.h"
#include "db/Database.h"
#include "db/DbConnection.h"
#include "ui/FormView.h"
#include "sale/FrmFindCustomer.h"
#include "sale/FrmFindProduct.h"
#include "core/GlobalState.h"
#include "core/NewDatabase.h"
#include "ui/QtOperatorPrompt.h"
#include "tillui/TillViews.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace br;

namespace {

constexpr int productCount = 100000;
constexpr int customerCount = 50000;
constexpr int runs = 31;
constexpr int warmUps = 3;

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

// Mixed case as the register has it: as written, all capitals, or all small.
QString mixedCase(const QString &text)
{
    switch (below(6)) {
    case 0: return text.toUpper();
    case 1: return text.toLower();
    default: return text;
    }
}

QString productDescription()
{
    static const char *const adjectives[] = {"Røkt", "Kaldrøkt", "Varmrøkt", "Gravet", "Fersk", "Frossen",
                                             "Økologisk", "Grov", "Lett", "Ekstra", "Søt", "Hjemmelaget",
                                             "Norsk", "Italiensk", "Spansk", "Fin"};
    static const char *const nouns[] = {
        "laks", "ørret", "makrell", "sild", "torsk", "skinke", "pølse", "bacon", "kylling", "kjøttdeig",
        "brunost", "gulost", "smør", "melk", "fløte", "rømme", "yoghurt", "brød", "knekkebrød", "flatbrød",
        "lefse", "epler", "pærer", "bananer", "jordbær", "blåbær", "bringebær", "tyttebær", "poteter",
        "gulrøtter", "løk", "hvitløk", "agurk", "tomater", "paprika", "brokkoli", "kål", "sjokolade", "kjeks",
        "boller", "kaffe", "te", "juice", "saft", "syltetøy", "honning", "ris", "pasta", "mel", "sukker"};
    static const char *const sizes[] = {"100g", "200g", "250g", "400g", "500g", "1kg", "0,5l", "1l", "1,5l",
                                        "6 stk", "12 stk"};
    QString d;
    if (below(2))
        d = QString::fromUtf8(pick(adjectives)) + QLatin1Char(' ') + QString::fromUtf8(pick(nouns));
    else {
        d = QString::fromUtf8(pick(nouns));
        d[0] = d[0].toUpper();
    }
    if (below(3) == 0)
        d += QStringLiteral(" med ") + QString::fromUtf8(pick(nouns));
    return mixedCase(d + QLatin1Char(' ') + QString::fromUtf8(pick(sizes)));
}

QString ean13()
{
    int digits[13];
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        digits[i] = i == 0 ? 7 : below(10);
        sum += digits[i] * (i % 2 ? 3 : 1);
    }
    digits[12] = (10 - sum % 10) % 10;
    QString out;
    for (int d : digits)
        out += QChar(u'0' + d);
    return out;
}

// Shuffled distinct numbers of the given number of digits.
std::vector<int> shuffledNumbers(int count, int from, int to)
{
    std::vector<int> all(std::size_t(to - from));
    for (int i = 0; i < to - from; ++i)
        all[std::size_t(i)] = from + i;
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(std::size_t(count));
    return all;
}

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
        const std::string sid = std::to_string(id);
        const std::string bar = ean13().toStdString();
        const std::string desc = productDescription().toStdString();
        sqlite3_bind_text(p, 1, sid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(p, 2, bar.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(p, 3, desc.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(p, 4, 10 + below(99000) / 100.0);
        sqlite3_bind_double(p, 5, 5 + below(50000) / 100.0);
        sqlite3_bind_double(p, 6, below(500));
        check(sqlite3_step(p), h, "product");
        sqlite3_reset(p);
    }
    sqlite3_finalize(p);

    static const char *const first[] = {"Ola", "Kari", "Per", "Anne", "Lars", "Ingrid", "Knut", "Siri", "Jon",
                                        "Marit", "Ole", "Hilde", "Bjørn", "Åse", "Øystein", "Tor", "Liv", "Nils",
                                        "Solveig", "Erik", "Ragnhild", "Arne", "Gro", "Håkon"};
    static const char *const last[] = {"Hansen", "Johansen", "Olsen", "Larsen", "Andersen", "Pedersen", "Nilsen",
                                       "Kristiansen", "Jensen", "Karlsen", "Johnsen", "Pettersen", "Eriksen", "Berg",
                                       "Haugen", "Hagen", "Dahl", "Jørgensen", "Halvorsen", "Lund", "Sørensen",
                                       "Moen", "Strand", "Solberg", "Eide", "Bakken", "Lie", "Nygård", "Sæther",
                                       "Ødegård", "Strøm", "Bøe", "Aas", "Næss", "Myklebust", "Rønning"};
    static const char *const streets[] = {"Storgata", "Kirkegata", "Skolevegen", "Fjordveien", "Bjørkeveien",
                                          "Granlia", "Sjøgata", "Åsveien", "Lønnebakken", "Industriveien"};
    static const char *const places[] = {"Oslo", "Bergen", "Trondheim", "Stavanger", "Tromsø", "Ålesund", "Bodø",
                                         "Molde", "Hamar", "Lillehammer", "Drammen", "Fredrikstad", "Skien",
                                         "Kristiansand", "Haugesund", "Sandnes", "Arendal", "Gjøvik", "Førde"};
    check(sqlite3_prepare_v2(h,
                             "INSERT INTO Customers (ID, Name, Address1, PostalCode, PostalAddress, Discount, CrSusp, "
                             "Status) VALUES (?, ?, ?, ?, ?, ?, 0, 0)",
                             -1, &p, nullptr),
          h, "customers");
    for (int id : shuffledNumbers(customerCount, 10000, 100000)) {
        QString name = QString::fromUtf8(pick(first)) + QLatin1Char(' ') + QString::fromUtf8(pick(last));
        if (below(5) == 0)
            name = QString::fromUtf8(pick(last)) + QStringLiteral(" Handel AS");
        const std::string n = mixedCase(name).toStdString();
        const std::string a = (QString::fromUtf8(pick(streets)) + QLatin1Char(' ') + QString::number(1 + below(140)))
                                  .toStdString();
        const std::string code = QStringLiteral("%1").arg(below(10000), 4, 10, QLatin1Char('0')).toStdString();
        const std::string place = QString::fromUtf8(pick(places)).toUpper().toStdString();
        sqlite3_bind_int(p, 1, id);
        sqlite3_bind_text(p, 2, n.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(p, 3, a.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(p, 4, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(p, 5, place.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(p, 6, below(4) == 0 ? below(20) : 0);
        check(sqlite3_step(p), h, "customer");
        sqlite3_reset(p);
    }
    sqlite3_finalize(p);
    check(sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr), h, "commit");
}

qint64 heapInUse()
{
    const auto m = mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
}

struct Spread
{
    double median = 0, p10 = 0, p90 = 0;
};

Spread spread(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() / 10], ms[ms.size() * 9 / 10]};
}

double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// One search of a dialog: its text, the WHERE of the same rows with the
// dialog's parameters for the raw and whole reads.
struct Search
{
    const char *label;
    QString text;
    QString where;
    std::vector<Value> params;
};

void bindRaw(sqlite3_stmt *s, const std::vector<Value> &params)
{
    int i = 1;
    for (const Value &v : params) {
        if (v.isText()) {
            const QByteArray u = v.toText().toUtf8();
            sqlite3_bind_text(s, i++, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(s, i++, v.toInteger());
        }
    }
}

void measure(FindDialog &dialog, QWidget &view, const QString &table, const QString &columns, const QString &sortOption,
             const QString &sort, const std::vector<Search> &searches, sqlite3 *raw, Database &whole)
{
    gs().db->Execute(QStringLiteral("UPDATE Options SET %1 = ?").arg(sortOption), {Value(sort)}, dbFailOnError);
    dialog.tbSearchText.SetFocus();
    const QString orderBy = (sort.isEmpty() ? QString() : sort + QStringLiteral(", ")) + QStringLiteral("rowid");
    // The list sorts the rows a filter finds rather than walk the sort index.
    const QString filteredOrderBy = (sort.isEmpty() ? QString() : QLatin1Char('+') + sort + QStringLiteral(", "))
                                    + QStringLiteral("rowid");
    std::printf("\n%s, sorted by %s\n", qPrintable(table), sort.isEmpty() ? "the table's order" : qPrintable(sort));
    std::printf("  %-26s %7s %18s %18s %18s %18s %22s %16s %12s\n", "search", "matches", "road ms", "model ms",
                "raw ms", "floor ms", "whole ms", "list holds", "whole holds");
    for (const Search &s : searches) {
        const QString where = s.where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + s.where;
        const QString firstPage = QStringLiteral("SELECT rowid, %1 FROM %2%3 ORDER BY %4 LIMIT 64")
                                      .arg(columns, table, where, s.where.isEmpty() ? orderBy : filteredOrderBy);
        sqlite3_stmt *stmt = nullptr;
        check(sqlite3_prepare_v2(raw, firstPage.toUtf8().constData(), -1, &stmt, nullptr), raw, "raw");
        QString floorPage = firstPage;
        floorPage.replace(QRegularExpression(QStringLiteral(R"((\w+) LIKE \? ESCAPE '\\')")),
                          QStringLiteral("instr(\\1, ?) > 0"));
        std::vector<Value> floorParams;
        for (const Value &v : s.params)
            floorParams.push_back(v.isText() ? Value(v.toText().remove(QLatin1Char('*'))) : v);
        sqlite3_stmt *floorStmt = nullptr;
        check(sqlite3_prepare_v2(raw, floorPage.toUtf8().constData(), -1, &floorStmt, nullptr), raw, "floor");
        const qint64 matches =
            whole.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM %1%2").arg(table, where), s.params, dbOpenSnapshot)
                ->value(0)
                .toInteger();

        std::vector<double> road, model, rawMs, floorMs, wholeMs;
        for (int run = 0; run < warmUps + runs; ++run) {
            QElapsedTimer t;
            // The operator's road: Enter in the search box, then the window painted.
            dialog.tbSearchText.setText(s.text);
            t.start();
            dialog.typeKey(vbKeyReturn);
            QCoreApplication::processEvents();
            view.repaint();
            const double roadMs = msSince(t);

            t.start();
            dialog.list().requery();
            const double modelMs = msSince(t);

            t.start();
            sqlite3_reset(stmt);
            bindRaw(stmt, s.params);
            int rows = 0;
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                    (void)sqlite3_column_text(stmt, c);
                ++rows;
            }
            const double rawTime = msSince(t);

            t.start();
            sqlite3_reset(floorStmt);
            bindRaw(floorStmt, floorParams);
            while (sqlite3_step(floorStmt) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(floorStmt); ++c)
                    (void)sqlite3_column_text(floorStmt, c);
            }
            const double floorTime = msSince(t);

            if (run >= warmUps) {
                road.push_back(roadMs);
                model.push_back(modelMs);
                rawMs.push_back(rawTime);
                floorMs.push_back(floorTime);
            }
            // The whole read is slow and its figure steady: every fifth run.
            if (run % 5 == 0) {
                t.start();
                auto all = whole.OpenRecordset(
                    QStringLiteral("SELECT * FROM %1%2 ORDER BY %3").arg(table, where, orderBy), s.params,
                    dbOpenSnapshot);
                const double wholeTime = msSince(t);
                all->Close();
                if (run >= warmUps)
                    wholeMs.push_back(wholeTime);
            }
        }
        sqlite3_finalize(stmt);
        sqlite3_finalize(floorStmt);

        // The heap the open result holds: the dialog's list after its first
        // page, and a whole read of the same rows.
        dialog.tbSearchText.setText(QStringLiteral("intet treff her"));
        dialog.typeKey(vbKeyReturn);
        qint64 before = heapInUse();
        dialog.tbSearchText.setText(s.text);
        dialog.typeKey(vbKeyReturn);
        const qint64 listBytes = std::max<qint64>(heapInUse() - before, 0);
        const int listRows = dialog.list().rowCount();
        before = heapInUse();
        qint64 wholeBytes = 0;
        {
            auto all = whole.OpenRecordset(QStringLiteral("SELECT * FROM %1%2 ORDER BY %3").arg(table, where, orderBy),
                                           s.params, dbOpenSnapshot);
            wholeBytes = std::max<qint64>(heapInUse() - before, 0);
        }

        auto cell = [](const Spread &x) {
            return QStringLiteral("%1 (%2-%3)").arg(x.median, 0, 'f', 1).arg(x.p10, 0, 'f', 1).arg(x.p90, 0, 'f', 1);
        };
        std::printf("  %-26s %7lld %18s %18s %18s %18s %22s %4d rows %3lld kB %9lld kB\n", s.label, matches,
                    qPrintable(cell(spread(road))), qPrintable(cell(spread(model))), qPrintable(cell(spread(rawMs))),
                    qPrintable(cell(spread(floorMs))), qPrintable(cell(spread(wholeMs))), listRows, listBytes / 1024,
                    wholeBytes / 1024);
        std::fflush(stdout);
    }
}

QString productWhere()
{
    return QStringLiteral("Description LIKE ? ESCAPE '\\' OR ID LIKE ? ESCAPE '\\' OR BarCode LIKE ? ESCAPE '\\'");
}

Search productSearch(const char *label, const QString &text)
{
    const Value pattern(QLatin1Char('*') + text + QLatin1Char('*'));
    return {label, text, productWhere(), {pattern, pattern, pattern}};
}

Search customerSearch(const char *label, const QString &text, qint64 id)
{
    const Value pattern(QLatin1Char('*') + text + QLatin1Char('*'));
    return {label, text,
            QStringLiteral("Name LIKE ? ESCAPE '\\' OR ID = ? OR Address1 LIKE ? ESCAPE '\\' OR PostalAddress LIKE ? "
                           "ESCAPE '\\'"),
            {pattern, Value(id), pattern, pattern}};
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir tmp;
    const QString folder = qEnvironmentVariableIsSet("BR_BENCH_DIR") ? qEnvironmentVariable("BR_BENCH_DIR") : tmp.path();
    GlobalState &g = gs();
    g.Datapath = folder;
    g.AppTitle = QStringLiteral("BrastelPOS");
    const QString path = DatabasePath();
    QFile::remove(path);
    std::fprintf(stderr, "Filling %s with %d products and %d customers...\n", qPrintable(path), productCount,
                 customerCount);
    CreateNewDatabase(path);
    g.db = std::make_shared<Database>();
    g.db->open(path);
    g.ws = g.db;
    g.cn = g.db;
    fill(g.db->connection()->handle());
    g.db->Execute(QStringLiteral("UPDATE Options SET ViewCostPrice = -1"));

    QtOperatorPrompt prompt;
    registerTillViews(prompt);
    setPrompt(&prompt);
    sqlite3 *raw = openHandle(path, SQLITE_OPEN_READONLY);
    Database whole;
    whole.open(path, Database::OpenMode::ReadOnly);

    std::printf("Search dialogs: %d products, %d customers; %d runs after %d warm-ups, medians (10th-90th "
                "percentile)\n",
                productCount, customerCount, runs, warmUps);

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
    productSearches[0].where.clear();
    productSearches[0].params.clear();
    for (const QString &sort : {QString(), QStringLiteral("Description"), QStringLiteral("ID")})
        measure(products, *productView, QStringLiteral("Products"), productColumns, QStringLiteral("ProductSort"),
                sort, productSearches, raw, whole);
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
                customerSearches, raw, whole);
    customers.unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    sqlite3_close(raw);
    whole.Close();
    resetGlobalState();
    return 0;
}
