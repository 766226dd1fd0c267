/*
 * Times the till's import of products, prices, taxes and customers against plain SQLite loading
 * the same rows already converted, and compares digests of the tables both leave.
 * ImportRoad::prepare() has to run first: it makes the source rows and files, learns the index
 * statements and keeps copies of the tables. startOdbc() comes after it, since it copies those
 * rows to the server, and before the samples that read over ODBC. Each sample closes the till's
 * cursors, puts the kept tables back and then runs one side. The layer works through the global
 * state and its cursors, the raw side through the sqlite3 handle it is given. CustomerImportRoad
 * follows the same pattern for one table, without an index rebuild.
 */
#include "ImportRoad.h"

#include "BenchRegister.h"

#include "BenchMachine.h"
#include "base/Helpers.h"
#include "core/Connections.h"
#include "core/GlobalState.h"
#include "core/Rounding.h"
#include "core/Schema.h"
#include "db/ColumnTypes.h"
#include "db/Database.h"
#include "db/Recordset.h"
#include "import/Import.h"
#include "import/ImportSource.h"
#include "prompt/OperatorPrompt.h"
#include "recordset/PersistedRecordset.h"
#include "recordset/RecordsetFormats.h"
#include "sales/Codes.h"

#ifdef BR_BENCH_ACCOUNTING_SERVER
#include "AccountingServer.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <malloc.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

namespace br::bench {

namespace {

// A year of sales before the day the other roads read: a shop's 300 sales of
// 6 products a day (a week of them at the smallest size). The rebuild makes
// the indexes of Sales and SalesLines again.
const int yearDays = bench::sized(365, 7);
constexpr int salesPerDay = 300;
constexpr int linesPerYearSale = 6;
// addYearOfSales() counts back from this day, and takes a sale dated on or before it as the sign
// that the year is already in the database.
const QDate lastYearDay(2024, 6, 13);

// The tax code of every product, with its rate in the Tax table pos_bench
// fills (prices are held without VAT there, so the import adds it).
constexpr int taxCode = 3;
// makeSources() applies this rate to the raw side's prices. It has to agree with the rate the
// layer finds for taxCode, or the two sides' Products differ.
constexpr double taxRate = 25;

// A connection string that no driver answers: the tax section, which always
// reads over the connection, fails at once and its question is answered No.
const char *const failingConnection = "Driver={BrastelBenchNoDriver};Server=127.0.0.1";

// The fixed query of the tax section, as the import sends it.
const char *const taxQuery = "SELECT TxCd.TxCdNo as TaxCode, SUBSTRING(TxCd.Descr,1,50) as Description, "
                             "isnull(Vat.Rt,0) as Rate, 0 as LinkedTaxCode FROM TxCd, Vat WHERE TxCd.VatNo = Vat.VatNo";

// Seconds on the steady clock. Its zero point has no meaning, so use differences between two
// calls.
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Accepts OK, DONE and ROW alike, so one function serves prepare, exec and step. Anything else
// prints SQLite's message and ends the process with code 2, which is why the callers do not look
// at results themselves.
void check(int rc, sqlite3 *h, const std::string &what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what.c_str(), sqlite3_errmsg(h));
        std::exit(2);
    }
}

void exec(sqlite3 *h, const std::string &sql)
{
    check(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr), h, sql);
}

// The caller finalizes the statement. The persistent flag tells SQLite that it will be kept and
// run many times, as the INSERT in rawReplace() is.
sqlite3_stmt *prepareSql(sqlite3 *h, const std::string &sql)
{
    sqlite3_stmt *s = nullptr;
    check(sqlite3_prepare_v3(h, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr), h, sql);
    return s;
}

// A value as raw SQLite binds it: already converted to what the column stores.
struct Cell
{
    enum Kind : unsigned char { Null, Int, Real, Text } kind = Null;
    qint64 i = 0;
    double r = 0;
    std::string t;
};
Cell cellInt(qint64 i) { return {Cell::Int, i, 0, {}}; }
Cell cellReal(double r) { return {Cell::Real, 0, r, {}}; }
Cell cellText(const QString &t) { return {Cell::Text, 0, 0, t.toStdString()}; }
// Gives the form in which the table holds the value: True becomes -1, a date becomes the text of
// dateToStorage(), and Null or a type not named here becomes a Null cell.
Cell cellOf(const Value &v)
{
    switch (v.type()) {
    case Value::Type::Boolean:
        return cellInt(v.toBool() ? -1 : 0);
    case Value::Type::Integer:
        return cellInt(v.toInteger());
    case Value::Type::Double:
        return cellReal(v.toDouble());
    case Value::Type::Text:
        return cellText(v.toText());
    case Value::Type::DateTime:
        return cellText(dateToStorage(v.toDateTime()));
    default:
        return {};
    }
}

// Parameters are counted from 1. Text is bound without a copy (SQLITE_STATIC), so the cell has to
// stay alive and unchanged until the statement has been stepped. In rawReplace() the cells belong
// to the load, which outlives the statement.
void bind(sqlite3_stmt *s, int i, const Cell &c)
{
    switch (c.kind) {
    case Cell::Null:
        sqlite3_bind_null(s, i);
        break;
    case Cell::Int:
        sqlite3_bind_int64(s, i, c.i);
        break;
    case Cell::Real:
        sqlite3_bind_double(s, i, c.r);
        break;
    case Cell::Text:
        sqlite3_bind_text(s, i, c.t.data(), int(c.t.size()), SQLITE_STATIC);
        break;
    }
}

// The rows one table receives, converted, in the order the source has them.
struct TableLoad
{
    std::string table;
    std::vector<QString> columns;
    std::vector<std::vector<Cell>> rows;
    // Names the columns, so the cells of a row follow the order of `columns` and not that of the
    // table. Table Tax with columns TaxCode and Rate gives INSERT INTO Tax (TaxCode, Rate) VALUES
    // (?, ?).
    std::string insertSql() const
    {
        std::string names, marks;
        for (const QString &c : columns) {
            names += (names.empty() ? "" : ", ") + c.toStdString();
            marks += marks.empty() ? "?" : ", ?";
        }
        return "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")";
    }
};

// What the raw side does for one table: DELETE, then the prepared INSERTs,
// in one transaction.
void rawReplace(sqlite3 *h, const TableLoad &load)
{
    // IMMEDIATE takes the write lock at the start, so a lock held by another connection shows here
    // and not halfway through the load.
    exec(h, "BEGIN IMMEDIATE");
    exec(h, "DELETE FROM " + load.table);
    sqlite3_stmt *s = prepareSql(h, load.insertSql());
    // Each row must be as wide as the load's columns. A reset keeps the old bindings, so a shorter
    // row would store the previous row's value in the columns it leaves out.
    for (const std::vector<Cell> &row : load.rows) {
        for (size_t c = 0; c < row.size(); ++c)
            bind(s, int(c) + 1, row[c]);
        check(sqlite3_step(s), h, "insert into " + load.table);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    exec(h, "COMMIT");
}

// The size counts for text columns, where startOdbc() uses it as the varchar length. The other
// types pass 0.
RecordsetField field(const QString &name, FieldType type, int size = 0)
{
    RecordsetField f;
    f.name = name;
    f.type = type;
    f.size = size;
    return f;
}

// The columns of a data file, as the export server writes them from the
// queries: the names of the till's columns, the accounting system's types.
std::vector<RecordsetField> productFields()
{
    std::vector<RecordsetField> f = {
        field(QStringLiteral("ID"), FieldType::Text, 50),
        field(QStringLiteral("BarCode"), FieldType::Text, 50),
        field(QStringLiteral("Description"), FieldType::Text, 128),
        field(QStringLiteral("VATCode"), FieldType::Long, 0),
        field(QStringLiteral("Price"), FieldType::Double, 0),
        field(QStringLiteral("ProdPrGr"), FieldType::Long, 0),
        field(QStringLiteral("ProdPrG2"), FieldType::Long, 0),
        field(QStringLiteral("CostPrice"), FieldType::Double, 0),
        field(QStringLiteral("Factor"), FieldType::Double, 0),
        field(QStringLiteral("DefaultQty"), FieldType::Double, 0),
        field(QStringLiteral("DefaultDiscount"), FieldType::Double, 0),
        field(QStringLiteral("UseSN"), FieldType::Long, 0),
        field(QStringLiteral("SalesAccount"), FieldType::Long, 0),
        field(QStringLiteral("DebitCostAccount"), FieldType::Long, 0),
        field(QStringLiteral("CreditCostAccount"), FieldType::Long, 0),
        field(QStringLiteral("StockBalance"), FieldType::Double, 0),
        field(QStringLiteral("ExcDisc"), FieldType::Long, 0),
    };
    // Four columns of each kind, Bool1 to Date4, after the 17 named ones, which makes 37.
    // makeSources() fills the rows by position, so a change here needs the same change there.
    const std::pair<const char *, FieldType> general[] = {{"Bool", FieldType::Boolean}, {"Long", FieldType::Long},
                                                          {"Double", FieldType::Double}, {"String", FieldType::Text},
                                                          {"Date", FieldType::Date}};
    for (const auto &[kind, type] : general) {
        for (int i = 1; i <= 4; ++i)
            f.push_back(field(QString::fromLatin1(kind) + QString::number(i), type, type == FieldType::Text ? 255 : 0));
    }
    return f;
}

// These 32 columns are filled by position in the rule lambda of makeSources(), and priceLoad takes
// its column names from the same list. File rows and raw rows therefore share one order, and a new
// column has to be added in both places.
std::vector<RecordsetField> priceFields()
{
    std::vector<RecordsetField> f = {field(QStringLiteral("ProdNo"), FieldType::Text, 50),
                                     field(QStringLiteral("CustNo"), FieldType::Long, 0),
                                     field(QStringLiteral("SaleDcP"), FieldType::Double, 0),
                                     field(QStringLiteral("SaleDcAm"), FieldType::Double, 0)};
    for (const char *name : {"CustPrGr", "CustPrG2", "ProdPrGr", "ProdPrG2", "FrDt", "ToDt", "R1", "R2", "R3", "R4", "R5",
                             "R6"})
        f.push_back(field(QString::fromLatin1(name), FieldType::Long));
    for (const char *name : {"SalePr", "CstPr", "PurcPr"})
        f.push_back(field(QString::fromLatin1(name), FieldType::Double));
    f.push_back(field(QStringLiteral("Fixed"), FieldType::Long, 0));
    for (int i = 1; i <= 4; ++i)
        f.push_back(field(QStringLiteral("Long%1").arg(i), FieldType::Long));
    for (int i = 1; i <= 4; ++i)
        f.push_back(field(QStringLiteral("String%1").arg(i), FieldType::Text, 255));
    for (int i = 1; i <= 4; ++i)
        f.push_back(field(QStringLiteral("Bool%1").arg(i), FieldType::Boolean));
    return f;
}

// An order-blind digest of a table's rows: their count and the sum of a hash
// of every row's values as SQLite gives them as text, with their types.
struct Digest
{
    qint64 rows = 0;
    quint64 sum = 0;
    bool operator==(const Digest &) const = default;
};

// Reads the table as stored, in the table's own column order, so it does not matter in which order
// either side named its columns. The sum wraps at 64 bits and does not depend on row order. A row
// stored twice counts twice, where an exclusive or would cancel it out.
Digest digestOf(sqlite3 *h, const std::string &table)
{
    Digest d;
    sqlite3_stmt *s = prepareSql(h, "SELECT * FROM " + table);
    while (sqlite3_step(s) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            // The type is read before the text, because sqlite3_column_text() may convert the
            // value and the type is undefined after that. With the type in the digest, an integer
            // 1 and a real 1.0 count as different.
            row += char('0' + sqlite3_column_type(s, c));
            const unsigned char *t = sqlite3_column_text(s, c);
            if (t)
                row.append(reinterpret_cast<const char *>(t), size_t(sqlite3_column_bytes(s, c)));
            // The separator keeps neighbouring values apart: "ab" and "c" must not give the same
            // row text as "a" and "bc". A Null adds just its type digit and this separator.
            row += '\x1f';
        }
        ++d.rows;
        d.sum += std::hash<std::string>()(row);
    }
    sqlite3_finalize(s);
    return d;
}

// Answers every question as the bench's operator: No where No is a button,
// otherwise the box's escape answer, and keeps what was asked.
class BenchPrompt final : public OperatorPrompt
{
public:
    // Counts each question under its title and text, for printQuestions() to show. Returning at
    // once keeps a timed run from waiting for an operator.
    MsgResult messageBox(const QString &text, MsgButtons buttons, MsgIcon, const QString &title) override
    {
        ++asked[(title + QStringLiteral(": ") + text).toStdString()];
        const std::vector<MsgResult> b = buttonsOf(buttons);
        return std::find(b.begin(), b.end(), MsgResult::No) != b.end() ? MsgResult::No : escapeAnswer(buttons);
    }
    // Drops the proposed default, so a box that proposes Yes but offers No is still answered No.
    MsgResult messageBoxWithDefault(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title,
                                    MsgResult) override
    {
        return messageBox(text, buttons, icon, title);
    }
    std::optional<QString> inputBox(const QString &, const QString &, const QString &, bool) override
    {
        return std::nullopt;
    }
    void showForm(Form &, bool) override {}

    // Counts over all runs since the prompt was made, the untimed ones included.
    std::map<std::string, int> asked;
};

// The memory one source holds: read in a child process, so that nothing the
// bench holds and nothing freed before counts. The child returns the heap in
// use and the peak resident set it reached while it opened and read every
// value of every row, both against its state just before, after malloc_trim
// and a reset of the peak (clear_refs 5).
struct SourceMemory
{
    // The -1 stays when the child fails before it has the figure. The struct goes through a pipe
    // as bytes, so its members have to be plain data without pointers, which is why the error is a
    // char array.
    double heapHeld = -1;   // bytes the open source holds
    double peakGrowth = -1; // VmHWM after minus VmRSS before
    double openSeconds = 0; // the open alone
    double seconds = 0;     // the open and the reading
    qint64 rows = 0;
    char error[200] = {};
};

// Finds a line such as "VmRSS:    1234 kB" and gives 1234, or -1 when the file or the key is
// missing. The test for the colon keeps a key from matching a longer name that begins with it.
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

// Opens and reads the source in a forked child and takes the figures back over a pipe. `columns`
// is how many values are read from each row and may not exceed the columns the source has. If the
// pipe or the fork fails, the default figures come back.
SourceMemory measureSource(int columns, const std::function<std::unique_ptr<ImportSource>()> &open)
{
    SourceMemory m;
    int fds[2];
    if (::pipe(fds) != 0)
        return m;
    // Output still in the buffers would be copied into the child, which could then write it a
    // second time.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        SourceMemory r;
        try {
            // Returns free heap pages to the system before the baseline is read. Otherwise the
            // source could fill pages that are already resident, and the growth would come out too
            // small.
            malloc_trim(0);
            if (FILE *c = std::fopen("/proc/self/clear_refs", "w")) {
                std::fputs("5", c);
                std::fclose(c);
            }
            const long rss0 = statusKb("VmRSS");
            const struct mallinfo2 h0 = mallinfo2();
            const double t0 = now();
            std::unique_ptr<ImportSource> source = open();
            r.openSeconds = now() - t0;
            const struct mallinfo2 h1 = mallinfo2();
            // Large blocks are mapped on their own and counted in hblkhd, not in uordblks, so both
            // are needed to see all the heap in use.
            r.heapHeld = double((h1.uordblks + h1.hblkhd) - (h0.uordblks + h0.hblkhd));
            r.rows = source->RecordCount();
            // The volatile sum keeps the compiler from dropping the reads, whose values are not
            // used otherwise.
            volatile qint64 touched = 0;
            for (; !source->Eof(); source->MoveNext()) {
                for (int c = 0; c < columns; ++c)
                    touched = touched + qint64(source->value(c).type());
            }
            r.seconds = now() - t0;
            // The status file gives kB, and the factor 1024 turns the difference into bytes.
            r.peakGrowth = double(statusKb("VmHWM") - rss0) * 1024;
        } catch (const std::exception &e) {
            std::snprintf(r.error, sizeof r.error, "%s", e.what());
        }
        (void)!::write(fds[1], &r, sizeof r);
        ::_exit(0);
    }
    ::close(fds[1]);
    if (pid > 0) {
        // The parent has closed its own write end by now, so a child that dies without writing
        // gives a short read here instead of a wait without end. waitpid() then collects the
        // child, so that no zombie stays.
        if (::read(fds[0], &m, sizeof m) != ssize_t(sizeof m))
            std::snprintf(m.error, sizeof m.error, "the child process gave no figures");
        ::waitpid(pid, nullptr, 0);
    }
    ::close(fds[0]);
    return m;
}

double median(std::vector<double> v)
{
    return spreadOf(std::move(v)).median;
}

std::string human(double seconds)
{
    char buf[32];
    if (seconds >= 1)
        std::snprintf(buf, sizeof buf, "%.3g s", seconds);
    else
        std::snprintf(buf, sizeof buf, "%.3g ms", seconds * 1e3);
    return buf;
}

} // namespace

// Declared ahead because ImportRoad's members call them before their definitions.
// CustomerImportRoad uses the same two.
void closeTillCursors();
void openTillCursors();

struct ImportRoad::Private
{
    sqlite3 *raw = nullptr;
    QString folder;
    ShopWords words;
    QString productFile, priceFile, keepFile;
    PersistedRecordset products, prices; // the source rows
    // The rows as the till stores them, converted before any clock starts, so the raw side's time
    // holds no conversion. makeSources() fills the first two, startOdbc() the tax rows.
    TableLoad productLoad, priceLoad, taxLoad;
    // The index rebuild's statements per table, in the rebuild's order.
    struct Rebuild
    {
        std::string table;
        std::vector<std::string> drops, creates;
    };
    std::vector<Rebuild> rebuild;
    BenchPrompt answers;
    OperatorPrompt *oldPrompt = nullptr;
    // Set in prepare() when the bench's prompt goes in. It tells the destructor that there are
    // tables, cursors and a prompt to put back.
    bool promptSet = false;
    int productCount = 50000;
    int ruleCount = 200000;
    QString odbcConnection;
    // One list per kind of sample, in the order they were run. medians() and printParts() leave
    // out the first of a list as the warm-up.
    std::vector<ImportTimes> layerFiles, raws, layerOdbc, rawsTax, updatesHolding, updatesEmpty;
    // Index 0 is Products, 1 PriceMatrix and 2 Tax, the order digest() and sameRows() use.
    Digest layerDigest[3], rawDigest[3];
    // A side is digested on its first run after sameRows() and not again until the next call, so
    // the later samples do not read the tables through once more.
    bool layerDigested = false, rawDigested = false;

    // Gives 0 to n - 1, and n must be above 0. All draws come from the one generator in `words`,
    // so adding or moving a draw changes everything drawn after it.
    int below(int n) { return int((*words.random)() % unsigned(n)); }
    void makeSources();
    void addYearOfSales();
    void keepTables();
    void restore();
    void closeCursors();
    void openCursors();
    void setOptions(const QString &connection, const QString &productQuery, const QString &priceQuery);
    void rawRebuild();
    void digest(Digest (&into)[3]);
    ImportTimes layerRun();
    ImportTimes updateRun(bool holding);
    ImportTimes rawRun(bool withTax);
};

// Stores the settings and the paths, and writes no file yet. With rules at 0 or less there are
// four rules per product, so 50,000 products get 200,000. The sqlite3 handle stays the caller's
// and is not closed here.
ImportRoad::ImportRoad(sqlite3 *raw, const QString &folder, ShopWords words, int products, int rules)
    : d(std::make_unique<Private>())
{
    d->productCount = products;
    d->ruleCount = rules > 0 ? rules : 4 * products;
    d->raw = raw;
    d->folder = folder;
    d->words = std::move(words);
    d->productFile = QDir(folder).filePath(QStringLiteral("PRODUKT.DAT"));
    d->priceFile = QDir(folder).filePath(QStringLiteral("PRISER.DAT"));
    d->keepFile = QDir(folder).filePath(QStringLiteral("ImportKeep.db"));
}

ImportRoad::~ImportRoad()
{
    // Without a finished setup of the prompt there is nothing to put back, so this part is
    // skipped.
    if (d->promptSet) {
        // A reused database keeps the shop's tables for the next run, and
        // what comes after (another road) finds the cursors open.
        d->restore();
        d->openCursors();
        setPrompt(d->oldPrompt);
    }
    // Called directly and not through exec(), which would end the process if prepare() never
    // attached the file. The detach comes before the removal below, so that SQLite no longer holds
    // the file open.
    sqlite3_exec(d->raw, "DETACH keep", nullptr, nullptr, nullptr);
    for (const QString &f : {d->productFile, d->priceFile, d->keepFile})
        QFile::remove(f);
#ifdef BR_BENCH_ACCOUNTING_SERVER
    // The connection string is filled by startOdbc() and cleared there when the server does not
    // start, so it shows whether there is a server to stop.
    if (!d->odbcConnection.isEmpty())
        test::AccountingServer::stop();
#endif
}

// Builds each row twice side by side, once as the data file has it and once as the till should
// store it. The raw side inserts the second form, and sameRows() later shows whether the layer's
// conversion of the first gives the same. Any change to a value here has to be made in both forms.
void ImportRoad::Private::makeSources()
{
    products = PersistedRecordset(productFields());
    prices = PersistedRecordset(priceFields());
    productLoad = {"Products", {}, {}};
    priceLoad = {"PriceMatrix", {}, {}};
    // The till's columns the maps write, in the maps' order, each from the
    // file's column of the same name.
    productLoad.columns = {QStringLiteral("ID"), QStringLiteral("BarCode"), QStringLiteral("Description"),
                           QStringLiteral("Price")};
    for (const char *name : {"ProdPrGr", "ProdPrG2", "CostPrice", "Factor", "DefaultQty", "VATCode", "DefaultDiscount",
                             "UseSN", "SalesAccount", "DebitCostAccount", "CreditCostAccount", "StockBalance"})
        productLoad.columns.push_back(QString::fromLatin1(name));
    for (const char *kind : {"Bool", "Long", "Double", "String", "Date"}) {
        for (int i = 1; i <= 4; ++i)
            productLoad.columns.push_back(QString::fromLatin1(kind) + QString::number(i));
    }
    productLoad.columns.push_back(QStringLiteral("ExcDisc"));
    for (const RecordsetField &f : priceFields())
        priceLoad.columns.push_back(f.name);

    // Products: shuffled numbers, random EAN-13 codes, Norwegian descriptions
    // in mixed case; prices without VAT, in kroner and øre.
    std::vector<int> numbers(productCount);
    // Numbers run from 300000 without gaps: 50,000 products end at 349999. addYearOfSales() draws
    // its product numbers from the same range.
    for (int i = 0; i < productCount; ++i)
        numbers[size_t(i)] = 300000 + i;
    // The shuffle makes the rows arrive out of ID order, so the key of Products is not filled by
    // simply adding at its end.
    std::shuffle(numbers.begin(), numbers.end(), *words.random);
    std::vector<QString> ids;
    for (int i = 0; i < productCount; ++i) {
        const QString id = QString::number(numbers[size_t(i)]);
        ids.push_back(id);
        const QString bar = words.ean13(), desc = words.description();
        // Whole øre divided by 100: prices run from 10.00 to 909.99 and costs from 5.00 to 404.99.
        const double price = double(1000 + below(90000)) / 100, cost = double(500 + below(40000)) / 100;
        // excDisc is 1 for about one product in twenty and 0 for the rest.
        const int group = 1 + below(500), group2 = 1 + below(50), stock = below(200), excDisc = below(20) == 0;
        const QString shelf = QStringLiteral("Hylle %1").arg(1 + below(40));
        const Value null = Value::null();
        // The file's columns, in productFields() order.
        products.appendRow({id, bar, desc, taxCode, price, group, group2, cost, 1.0, 1.0, 0.0, 0, 3000, 4300, 1400,
                            double(stock), excDisc,
                            false, null, null, null,          // Bool1..4
                            group % 7, null, null, null,      // Long1..4
                            null, null, null, null,           // Double1..4
                            shelf, null, null, null,          // String1..4
                            null, null, null, null});         // Date1..4
        // What the till stores, in productLoad.columns order.
        std::vector<Cell> row = {cellText(id), cellText(bar), cellText(desc),
                                 cellReal(RoundPrice(price * (1 + taxRate / 100))), cellInt(group), cellInt(group2),
                                 cellReal(cost), cellReal(1), cellReal(1), cellInt(taxCode), cellReal(0), cellInt(0),
                                 cellInt(3000), cellInt(4300), cellInt(1400), cellReal(stock),
                                 cellInt(0), {}, {}, {},
                                 cellInt(group % 7), {}, {}, {},
                                 {}, {}, {}, {},
                                 cellText(shelf), {}, {}, {},
                                 {}, {}, {}, {},
                                 cellInt(excDisc)};
        // The price is the one value that changes on the way: 100.00 in the file is stored as
        // RoundPrice(125.00), with the 25 per cent added. ExcDisc is the 17th value of the file's
        // row but the last cell here, as each list follows its own column order.
        productLoad.rows.push_back(std::move(row));
    }

    // Price rules as a shop has them: a plain price per product, own prices
    // and group discounts of many customers, customer price groups and dated
    // campaigns on product groups.
    auto rule = [&](const QString &prodNo, int custNo, int custPrGr, int prodPrGr, int prodPrG2, int frDt, int toDt,
                    double price, double cost, double discount) {
        // The twelve whole numbers from CustPrGr to R6, in priceFields() order. CustPrG2 and the
        // six R columns are 0 in these rules.
        const Value n[] = {custPrGr, 0, prodPrGr, prodPrG2, frDt, toDt, 0, 0, 0, 0, 0, 0};
        std::vector<Value> file = {prodNo, custNo, discount, 0.0};
        // A rule without a product number, such as a group discount, is stored with one space in
        // ProdNo.
        std::vector<Cell> row = {cellText(prodNo.isEmpty() ? QStringLiteral(" ") : prodNo), cellInt(custNo),
                                 cellReal(discount), cellReal(0)};
        for (const Value &v : n) {
            file.push_back(v);
            row.push_back(cellInt(v.toInteger()));
        }
        // SalePr, CstPr and PurcPr, the last of them 0 in these rules.
        for (double a : {price, cost, 0.0}) {
            file.emplace_back(a);
            row.push_back(cellReal(a));
        }
        file.emplace_back(0); // Fixed
        row.push_back(cellInt(0));
        for (int i = 0; i < 4; ++i) { // Long1..4
            file.emplace_back(0);
            row.push_back(cellInt(0));
        }
        for (int i = 0; i < 4; ++i) { // String1..4: Null, one space in the till
            file.push_back(Value::null());
            row.push_back(cellText(QStringLiteral(" ")));
        }
        for (int i = 0; i < 4; ++i) { // Bool1..4
            file.emplace_back(false);
            row.push_back(cellInt(0));
        }
        // File row and stored row are added together, so both lists keep the same length and
        // order.
        prices.appendRow(std::move(file));
        priceLoad.rows.push_back(std::move(row));
    };
    for (int i = 0; i < productCount; ++i)
        rule(ids[size_t(i)], 0, 0, 0, 0, 0, 0, 60 + below(150), 25 + below(80), 0);
    // A shop of 50,000 products: 60,000 own prices, 40,000 group discounts
    // and 20,000 price-group rules; other sizes in proportion.
    for (int n = 0; n < productCount * 6 / 5; ++n)
        rule(ids[size_t(below(productCount))], 1 + below(5000), 0, 0, 0, 0, 0, 40 + below(100), 0, below(20));
    // Group discounts: no product number, a customer from 1 to 5000, a product group from 1 to 500
    // and a discount of 1 to 30.
    for (int n = 0; n < productCount * 4 / 5; ++n)
        rule(QString(), 1 + below(5000), 0, 1 + below(500), 0, 0, 0, 0, 0, 1 + below(30));
    // Price-group rules: about one in twenty has product group 0 instead of a group from 1 to 500.
    for (int n = 0; n < productCount * 2 / 5; ++n)
        rule(QString(), 0, 1 + below(100), below(20) ? 1 + below(500) : 0, 0, 0, 0, 0, 0, 1 + below(25));
    // Campaigns fill up to the number asked for. With 50,000 products the loops above made 170,000
    // rules, so 30,000 follow to reach 200,000. If fewer rules were asked for than are already
    // there, this loop does nothing and the larger number stands.
    while (prices.RecordCount() < ruleCount) {
        // Dates are yyyymmdd numbers: the first day of one of the months January to June 2024. The
        // end adds 130 to the digits, one month and thirty days, so 20240401 runs to 20240531.
        const int from = 20240101 + below(6) * 100;
        rule(QString(), 0, 0, 1 + below(500), below(2) ? 1 + below(50) : 0, from, from + 130, 30 + below(200), 0,
             below(15));
    }
    // The rows stay in memory after the files are written, because startOdbc() copies them to the
    // server.
    products.Save(productFile, PersistFormat::ADTG);
    prices.Save(priceFile, PersistFormat::ADTG);
}

// Gives the sales tables the size of a shop that has traded for a year, so the index rebuild has
// real work. It writes through the raw handle and does nothing when the sales are already there.
void ImportRoad::Private::addYearOfSales()
{
    sqlite3_stmt *count = prepareSql(raw, "SELECT count(*), coalesce(max(ID), 0) FROM Sales WHERE SalesDate <= ?");
    // SalesDate is compared as a yyyymmdd number, here 20240613.
    sqlite3_bind_int(count, 1, lastYearDay.year() * 10000 + lastYearDay.month() * 100 + lastYearDay.day());
    sqlite3_step(count);
    const bool there = sqlite3_column_int64(count, 0) > 0;
    sqlite3_finalize(count);
    if (there)
        return;
    std::fprintf(stderr, "Adding a year of sales...\n");
    sqlite3_stmt *top = prepareSql(raw, "SELECT coalesce(max(ID), 0) FROM Sales");
    sqlite3_step(top);
    // Starts above the highest ID in the table and not below 1000000, so the new sales do not meet
    // existing ones.
    qint64 id = std::max<qint64>(1000000, sqlite3_column_int64(top, 0) + 1);
    sqlite3_finalize(top);
    // Closed as the till leaves them: the products, the cash and the close.
    exec(raw, "BEGIN");
    // Writes inside the one transaction opened above. At full size that is 109,500 sales of six
    // product lines each, and a commit for each sale would make the setup far slower.
    bench::SalesWriter writer(raw);
    // Counts down so that the dates go forward and the IDs rise with them. With 365 days the first
    // is 15 June 2023.
    for (int day = yearDays - 1; day >= 0; --day) {
        const QDate date = lastYearDay.addDays(-day);
        for (int s = 0; s < salesPerDay; ++s, ++id) {
            // Spreads the sales evenly over the hours 9 to 17 with a random minute: sale 0 falls
            // in hour 9, sale 150 in hour 13 and sale 299 in hour 17.
            const int hhmm = 900 + (s * 9 / salesPerDay) * 100 + below(60);
            bench::TillSaleHead head;
            head.id = id;
            head.when = QDateTime(date, QTime(hhmm / 100, hhmm % 100));
            head.customerId = 10000;
            head.customerName = QStringLiteral("Kontantkunde");
            head.type = SalesTypeCode::InProgress;
            // Numbers the day ends from 1 on the first day up to yearDays on the last.
            head.dayEndNo = yearDays - day;
            head.dayEndDate = QDateTime(date, QTime(21, 30));
            bench::TillSale sale(head);
            for (int n = 1; n <= linesPerYearSale; ++n) {
                bench::TillProduct product;
                product.price = 10 + below(500);
                product.id = QString::number(300000 + below(productCount));
                product.description = words.description();
                product.costPrice = product.price / 2;
                sale.product(product);
            }
            // The payment needs the amount due, so it comes after all the product lines and before
            // the close.
            sale.pay(TransTypeCode::Cash, QStringLiteral("Kontant"), sale.roundedDue());
            sale.close();
            writer.write(sale);
        }
    }
    exec(raw, "COMMIT");
    // Comes after the COMMIT, as the check is given the name of the file and not this connection.
    bench::requireClosed(QString::fromUtf8(sqlite3_db_filename(raw, "main")), writer.closedSales(), "the year of sales");
}

// Copies the three tables the import replaces into a second database, from which restore() refills
// them. It has to run before the first sample, while the tables still hold the shop's own rows.
void ImportRoad::Private::keepTables()
{
    // A file left by an earlier run would already hold these tables, and CREATE TABLE would fail.
    QFile::remove(keepFile);
    // The till's connection may not create files; ATTACH then needs one there.
    sqlite3 *made = nullptr;
    sqlite3_open_v2(keepFile.toUtf8().constData(), &made, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_close(made);
    // The path is bound as a parameter, so a quote or a space in the folder's name needs no
    // escaping.
    sqlite3_stmt *attach = prepareSql(raw, "ATTACH ? AS keep");
    const std::string path = keepFile.toStdString();
    sqlite3_bind_text(attach, 1, path.data(), int(path.size()), SQLITE_TRANSIENT);
    check(sqlite3_step(attach), raw, "attach");
    sqlite3_finalize(attach);
    // CREATE TABLE AS copies the rows and column names but no keys or indexes. That is enough
    // here, as the copies are just read back whole.
    for (const char *table : {"Products", "PriceMatrix", "Tax"})
        exec(raw, std::string("CREATE TABLE keep.") + table + " AS SELECT * FROM main." + table);
}

void ImportRoad::Private::closeCursors()
{
    closeTillCursors();
}

void ImportRoad::Private::openCursors()
{
    openTillCursors();
}

// The till's cursors closed, so that its tables can be replaced under it.
void closeTillCursors()
{
    // The slots are the same eight that openTillCursors() fills, and a cursor added to one list
    // belongs in the other too. Until they are opened again rsOptions is empty, so setOptions()
    // cannot be called.
    GlobalState &g = gs();
    for (TableCursorSlot *slot : {&g.rsTax, &g.rsProducts, &g.rsPriceMatrix, &g.rsCustomers, &g.rsSelBuy, &g.rsSales,
                                  &g.rsSalesLines, &g.rsOptions})
        *slot = nullptr;
}

// The cursors as the till holds them at its start.
void openTillCursors()
{
    GlobalState &g = gs();
    g.db->Refresh();
    // A null index name leaves the table without a chosen index.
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
    g.rsTax = table("Tax", "PrimaryKey");
}

// Puts back the tables the import replaces, with the layer's cursors closed,
// and empties the log, so that every sample starts from the same file.
void ImportRoad::Private::restore()
{
    // The cursors go first, because the raw handle is about to rewrite the tables under them. They
    // are still closed on return, and each caller opens them when its side needs them.
    closeCursors();
    exec(raw, "BEGIN IMMEDIATE");
    // Deletes and inserts instead of dropping the tables, so their definitions and indexes stay.
    // SELECT * matches columns by position, which holds because the copies were made with the same
    // SELECT *.
    for (const char *table : {"Products", "PriceMatrix", "Tax"}) {
        exec(raw, std::string("DELETE FROM main.") + table);
        exec(raw, std::string("INSERT INTO main.") + table + " SELECT * FROM keep." + table);
    }
    exec(raw, "COMMIT");
    // Has to follow the COMMIT. It moves the log's pages into the database file and cuts the log
    // to nothing, so the next sample does not pay for the writes made here.
    exec(raw, "PRAGMA wal_checkpoint(TRUNCATE)");
}

// Writes through the layer's own options cursor, so openCursors() must have run since the last
// restore().
void ImportRoad::Private::setOptions(const QString &connection, const QString &productQuery, const QString &priceQuery)
{
    Recordset &o = *gs().rsOptions;
    o.Edit();
    o.setValue(QStringLiteral("ConnectStringOLEDB"), Value(connection));
    o.setValue(QStringLiteral("ProductImportQuery"), Value(productQuery));
    o.setValue(QStringLiteral("PriceImportQuery"), Value(priceQuery));
    o.setValue(QStringLiteral("ScanCodeImportQuery"), Value::null());
    // With 0 the prices of the source count as prices without VAT, which is what makeSources()
    // assumed when it worked out the raw side's prices.
    o.setValue(QStringLiteral("GrossPrices"), Value(0));
    o.Update();
    gs().SubProducts = QStringLiteral("0");
}

// Repeats the layer's rebuild with plain SQL, one transaction per table. All of a table's indexes
// are dropped before the first is made again, in the order prepare() read them.
void ImportRoad::Private::rawRebuild()
{
    for (const Rebuild &r : rebuild) {
        exec(raw, "BEGIN IMMEDIATE");
        for (const std::string &s : r.drops)
            exec(raw, s);
        for (const std::string &s : r.creates)
            exec(raw, s);
        exec(raw, "COMMIT");
    }
}

void ImportRoad::Private::digest(Digest (&into)[3])
{
    int i = 0;
    for (const char *table : {"Products", "PriceMatrix", "Tax"})
        into[i++] = digestOf(raw, table);
}

// A run's sections and the index rebuild after it, each timed; the layer's
// rebuild unless another is given.
static ImportTimes timedWithRebuild(const std::function<void()> &sections,
                                    const std::function<void()> &rebuild = [] { RebuildIndexes(); })
{
    ImportTimes t;
    // Wall and CPU time are read at the same three points, so the two parts add up to the whole.
    // The CPU time is the whole process's.
    const double w0 = now(), c0 = processCpuSeconds();
    sections();
    const double w1 = now(), c1 = processCpuSeconds();
    rebuild();
    const double w2 = now(), c2 = processCpuSeconds();
    t.sectionsWall = w1 - w0;
    t.sectionsCpu = c1 - c0;
    t.rebuildWall = w2 - w1;
    t.rebuildCpu = c2 - c1;
    t.wall = w2 - w0;
    t.cpu = c2 - c0;
    return t;
}

// Runs the full import on what the caller has set up: restored tables, open cursors, options and
// the names of the data files. The argument true runs it silently, and the rebuild follows as a
// part of its own.
ImportTimes ImportRoad::Private::layerRun()
{
    const ImportTimes t = timedWithRebuild([] { ImportProductsVBus(true); });
    // The digest is taken after the clocks have stopped, so it costs the sample nothing.
    if (!layerDigested) {
        digest(layerDigest);
        layerDigested = true;
    }
    return t;
}

// The update as the menu runs it (silent here, so the rebuild is timed on its
// own), into the till as the full import leaves it or into empty tables.
ImportTimes ImportRoad::Private::updateRun(bool holding)
{
    restore();
    // The raw loads store the rows the full import would leave, so the update finds all its
    // products and rules in place. The other branch empties both tables, so it finds none of them.
    if (holding) {
        rawReplace(raw, productLoad);
        rawReplace(raw, priceLoad);
    } else {
        exec(raw, "BEGIN IMMEDIATE");
        exec(raw, "DELETE FROM Products");
        exec(raw, "DELETE FROM PriceMatrix");
        exec(raw, "COMMIT");
    }
    // Filling or emptying the tables wrote to the log again after restore() had cut it, so it is
    // cut once more before the clock starts.
    exec(raw, "PRAGMA wal_checkpoint(TRUNCATE)");
    // Opened after the raw writes, so the cursors start on the finished tables. setOptions() needs
    // them as well.
    openCursors();
    setOptions(QString::fromLatin1(failingConnection), QStringLiteral("SELECT * FROM Prod"),
               QStringLiteral("SELECT * FROM PrDcMat"));
    gs().XMLFileNameForProducts = productFile;
    gs().XMLFileNameForPriceMatrix = priceFile;
    const ImportTimes t = timedWithRebuild([] { UpdateProductsVBus(true); });
    // An update into a till that holds the rows should end with the same tables as the raw load,
    // so this run can stand for the layer in sameRows(). Runs into empty tables are not digested.
    if (holding && !layerDigested) {
        digest(layerDigest);
        layerDigested = true;
    }
    return t;
}

// Loads and rebuilds with the cursors closed, as restore() leaves them, and opens them again when
// the digest is done. Tax is loaded when the layer's run to compare with also reads it.
ImportTimes ImportRoad::Private::rawRun(bool withTax)
{
    restore();
    const ImportTimes t = timedWithRebuild(
        [&] {
            rawReplace(raw, productLoad);
            rawReplace(raw, priceLoad);
            if (withTax)
                rawReplace(raw, taxLoad);
        },
        [this] { rawRebuild(); });
    if (!rawDigested) {
        digest(rawDigest);
        rawDigested = true;
    }
    openCursors();
    return t;
}

// Sets up everything the samples share, and is to be called once before them. The prompt goes in
// before the first call that might ask something, and the tables are copied before a sample can
// change them.
void ImportRoad::prepare()
{
    std::fprintf(stderr, "Writing the import's data files...\n");
    d->makeSources();
    d->addYearOfSales();
    d->oldPrompt = setPrompt(&d->answers);
    d->promptSet = true;
    // The indexes as the layer's rebuild makes them, learnt from a rebuild.
    RebuildIndexes();
    // Reads the statements of each table's indexes after the layer has rebuilt them, so
    // rawRebuild() makes the same ones. The indexes SQLite makes itself for keys have no SQL text
    // and cannot be dropped, so the query leaves them out.
    for (const TableIndexSet &set : rebuiltIndexes()) {
        Private::Rebuild r{set.table.toStdString(), {}, {}};
        sqlite3_stmt *s = prepareSql(d->raw, "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
                                          "AND sql IS NOT NULL ORDER BY rowid");
        sqlite3_bind_text(s, 1, r.table.data(), int(r.table.size()), SQLITE_STATIC);
        while (sqlite3_step(s) == SQLITE_ROW) {
            const std::string name = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
            r.drops.push_back("DROP INDEX \"" + name + "\"");
            r.creates.push_back(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)));
        }
        sqlite3_finalize(s);
        // Moved after the finalize, because the statement above was bound to the text of r.table
        // without a copy.
        d->rebuild.push_back(std::move(r));
    }
    d->keepTables();
    // Just the table name. startOdbc() adds the columns and rows, so it has to come after
    // prepare(), or this line would clear them.
    d->taxLoad = {"Tax", {}, {}};
    // The page cache and map the layer gives its connection on a file this
    // size: with SQLite's 2 MB the raw side's index inserts in random order
    // would wait for the file, and the ratio would flatter the layer.
    exec(d->raw, "PRAGMA cache_size = -65536");
    // A negative cache size counts KiB, so -65536 is 64 MiB, and the map's 67108864 bytes are 64
    // MiB as well.
    exec(d->raw, "PRAGMA mmap_size = 67108864");
}

// One sample of the full import from the two data files. The connection is set to one that fails,
// so the tax section changes nothing and Tax stays as restored. Compare it with rawLoad(), which
// leaves Tax alone too.
ImportTimes ImportRoad::layerFromFiles()
{
    d->restore();
    d->openCursors();
    d->setOptions(QString::fromLatin1(failingConnection), QStringLiteral("SELECT * FROM Prod"),
                  QStringLiteral("SELECT * FROM PrDcMat"));
    gs().XMLFileNameForProducts = d->productFile;
    gs().XMLFileNameForPriceMatrix = d->priceFile;
    ImportTimes t = d->layerRun();
    d->layerFiles.push_back(t);
    return t;
}

// `holding` chooses both the state of the till before the update and the list the sample goes to.
ImportTimes ImportRoad::updateFromFiles(bool holding)
{
    ImportTimes t = d->updateRun(holding);
    (holding ? d->updatesHolding : d->updatesEmpty).push_back(t);
    return t;
}

// Gives whole wall times in seconds, for the products imported from files. A way without samples
// gives 0.
ImportRoad::Medians ImportRoad::medians() const
{
    // The first sample of each is the warm-up round's.
    const auto whole = [](const std::vector<ImportTimes> &v) {
        // With four samples the median is that of the last three. A single sample is used as it
        // is.
        std::vector<double> x;
        for (size_t i = v.size() > 1 ? 1 : 0; i < v.size(); ++i)
            x.push_back(v[i].wall);
        return x.empty() ? 0.0 : median(x);
    };
    return {d->productCount, whole(d->layerFiles), whole(d->updatesHolding), whole(d->updatesEmpty)};
}

ImportTimes ImportRoad::rawLoad()
{
    ImportTimes t = d->rawRun(false);
    d->raws.push_back(t);
    return t;
}

// One sample of the full import with the rows fetched by query. It needs a startOdbc() that
// returned true, for the connection string and the tables it reads.
ImportTimes ImportRoad::layerOverOdbc()
{
    d->restore();
    d->openCursors();
    d->setOptions(d->odbcConnection, QStringLiteral("SELECT * FROM bench_products"),
                  QStringLiteral("SELECT * FROM bench_prices"));
    // Clears the names an earlier layerFromFiles() or updateFromFiles() left, so that the import
    // takes its rows from the queries and not from the files.
    gs().XMLFileNameForProducts.clear();
    gs().XMLFileNameForPriceMatrix.clear();
    ImportTimes t = d->layerRun();
    d->layerOdbc.push_back(t);
    return t;
}

// The raw side of layerOverOdbc(): there the tax query gets an answer, so the raw side has to
// replace Tax too.
ImportTimes ImportRoad::rawLoadWithTax()
{
    ImportTimes t = d->rawRun(true);
    d->rawsTax.push_back(t);
    return t;
}

// Compares the digests of the first layer run and the first raw run since the last call, so there
// must have been one of each. Leave Tax out when the layer read from files.
bool ImportRoad::sameRows(bool withTax)
{
    bool same = true;
    const char *names[] = {"Products", "PriceMatrix", "Tax"};
    for (int i = 0; i < (withTax ? 3 : 2); ++i) {
        const bool equal = d->layerDigest[i] == d->rawDigest[i];
        std::printf("  %s: layer %lld rows, raw %lld rows, %s\n", names[i], d->layerDigest[i].rows,
                    d->rawDigest[i].rows, equal ? "the same rows" : "DIFFERENT ROWS");
        same = same && equal;
    }
    // Clears the flags, so that the next run of each side is digested anew and another pair of
    // roads can be compared.
    d->layerDigested = d->rawDigested = false;
    return same;
}

void ImportRoad::printQuestions() const
{
    if (d->answers.asked.empty())
        std::printf("  The layer's runs asked nothing.\n");
    for (const auto &[text, count] : d->answers.asked) {
        QString shown = QString::fromStdString(text);
        // Puts a question of several lines on one line of the report.
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::printf("  asked %d times, answered No: %s\n", count, qPrintable(shown));
    }
}

void ImportRoad::printSources(bool odbc)
{
    // A negative size means the source is not a file, and the size is left out. The reading time
    // is the whole less the open, and the max() keeps an empty source from dividing by zero.
    auto line = [](const char *what, const SourceMemory &m, qint64 fileBytes) {
        if (m.error[0]) {
            std::printf("  %s: %s\n", what, m.error);
            return;
        }
        std::printf("  %-44s %7lld rows", what, m.rows);
        if (fileBytes >= 0)
            std::printf(", file %6.1f MB", double(fileBytes) / 1e6);
        std::printf(", open %s, read %s; heap held %6.1f MB (%4.0f bytes a row), peak RSS growth %6.1f MB\n",
                    human(m.openSeconds).c_str(), human(m.seconds - m.openSeconds).c_str(), m.heapHeld / 1e6, m.heapHeld / double(std::max<qint64>(1, m.rows)),
                    m.peakGrowth / 1e6);
    };
    if (!odbc) {
        // The lambda runs in the child, so the file is opened there and this process holds none of
        // it.
        line("products file (compact form)", measureSource(d->products.fieldCount(), [this] { return openSourceFile(d->productFile); }),
             QFileInfo(d->productFile).size());
        line("price rules file (compact form)", measureSource(d->prices.fieldCount(), [this] { return openSourceFile(d->priceFile); }),
             QFileInfo(d->priceFile).size());
        return;
    }
    const QString c = d->odbcConnection;
    line("products query over ODBC", measureSource(d->products.fieldCount(), [c] {
             return openSourceQuery(c, QStringLiteral("SELECT * FROM bench_products"), ImportQueryTimeLimit);
         }),
         -1);
    line("price rules query over ODBC", measureSource(d->prices.fieldCount(), [c] {
             return openSourceQuery(c, QStringLiteral("SELECT * FROM bench_prices"), ImportQueryTimeLimit);
         }),
         -1);
}

// Prints layer against raw for the sections, the rebuild and the whole. `rounds` is just printed:
// the figures come from the samples collected.
void ImportRoad::printParts(int rounds) const
{
    std::printf("\n%-64s %-30s %-30s %s\n",
                (std::string("full import and update of ") + std::to_string(d->productCount)
                 + " products, parts (medians)").c_str(),
                "layer wall / CPU",
                "raw SQLite wall / CPU", "ratio wall / CPU");
    auto part = [](const char *name, const std::vector<ImportTimes> &layer, const std::vector<ImportTimes> &raw) {
        // A way that was not run on both sides gets no lines.
        if (layer.empty() || raw.empty())
            return;
        // The first sample of each side is the warm-up round's.
        const auto pick = [](const std::vector<ImportTimes> &v, double ImportTimes::*m) {
            // Each figure is a median of its own, so the parts need not add up exactly to the
            // whole. The ratio is one median over the other, not the median of the rounds' ratios.
            std::vector<double> x;
            for (size_t i = v.size() > 1 ? 1 : 0; i < v.size(); ++i)
                x.push_back(v[i].*m);
            return median(x);
        };
        const std::pair<const char *, std::pair<double ImportTimes::*, double ImportTimes::*>> parts[] = {
            {"sections / loads", {&ImportTimes::sectionsWall, &ImportTimes::sectionsCpu}},
            {"index rebuild", {&ImportTimes::rebuildWall, &ImportTimes::rebuildCpu}},
            {"whole", {&ImportTimes::wall, &ImportTimes::cpu}}};
        for (const auto &[what, m] : parts) {
            const double lw = pick(layer, m.first), lc = pick(layer, m.second);
            const double rw = pick(raw, m.first), rc = pick(raw, m.second);
            std::printf("%-64s %-30s %-30s %.2fx / %.2fx\n", (std::string(name) + ": " + what).c_str(),
                        (human(lw) + " / " + human(lc)).c_str(), (human(rw) + " / " + human(rc)).c_str(), lw / rw,
                        lc / rc);
        }
    };
    part("from data files", d->layerFiles, d->raws);
    // Set against the raw loads with Tax, as this import replaces three tables. The other ways
    // leave Tax alone and are set against the loads without it.
    part("over ODBC", d->layerOdbc, d->rawsTax);
    part("update into a till that holds them", d->updatesHolding, d->raws);
    part("update into an empty till", d->updatesEmpty, d->raws);
    std::printf("(%d rounds)\n", rounds);
}

// Starts the test server, fills it with the rows of makeSources() and reads the tax rows for the
// raw side. On failure it returns false with the reason in *why, and the ODBC samples cannot be
// run.
bool ImportRoad::startOdbc(std::string *why)
{
#ifdef BR_BENCH_ACCOUNTING_SERVER
    try {
        d->odbcConnection = test::AccountingServer::instance().connectString();
    } catch (const std::exception &e) {
        *why = std::string("the accounting test server did not start: ") + e.what();
        // An empty string tells the destructor that no server was started.
        d->odbcConnection.clear();
        return false;
    }
    std::fprintf(stderr, "Filling the accounting test server...\n");
    {
        // The block ends the life of pg before removeDatabase() below. Qt wants no connection
        // object or query left on a connection that is removed.
        QSqlDatabase pg = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("benchfill"));
        pg.setDatabaseName(d->odbcConnection);
        if (!pg.open()) {
            *why = "the accounting test server did not take the connection: " + pg.lastError().text().toStdString();
            return false;
        }
        auto run = [&](const QString &sql) {
            QSqlQuery q(pg);
            if (!q.exec(sql))
                throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
        };
        auto pgType = [](const RecordsetField &f) {
            switch (f.type) {
            case FieldType::Text:
                return QStringLiteral("varchar(%1)").arg(f.size);
            case FieldType::Double:
                return QStringLiteral("double precision");
            case FieldType::Boolean:
                return QStringLiteral("smallint"); // yes/no as 0 and -1
            case FieldType::Date:
                return QStringLiteral("timestamp");
            default:
                return QStringLiteral("integer");
            }
        };
        auto copy = [&](const QString &table, PersistedRecordset &rs) {
            QStringList columns;
            for (const RecordsetField &f : rs.fields())
                columns << f.name + QLatin1Char(' ') + pgType(f);
            run(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
            run(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns.join(QStringLiteral(", "))));
            // 200 rows of the 37 product columns make 7,400 parameters. PostgreSQL takes at most
            // 65,535 in a statement, so the rows per statement times the columns must stay below
            // that.
            const int perStatement = 200, width = rs.fieldCount();
            QStringList one;
            for (int i = 0; i < width; ++i)
                one << QStringLiteral("?");
            const QString rowMarks = QLatin1Char('(') + one.join(QLatin1Char(',')) + QLatin1Char(')');
            run(QStringLiteral("BEGIN"));
            // The recordset's position may be anywhere after earlier use, so the copy starts by
            // going to the first row.
            rs.MoveFirst();
            while (!rs.Eof()) {
                QStringList marks;
                std::vector<QVariant> values;
                // Stops at 200 rows or at the end of the source, so the last statement is shorter.
                // The marks are built together with the rows and match their number.
                for (int n = 0; n < perStatement && !rs.Eof(); ++n, rs.MoveNext()) {
                    marks << rowMarks;
                    for (int c = 0; c < width; ++c) {
                        const Value v = rs.value(c);
                        const FieldType type = rs.field(c).type;
                        // A Null is bound with the column's type, so the driver knows what it is
                        // sending. Boolean shares int with the whole numbers, as its column is a
                        // smallint.
                        if (v.isNull())
                            values.push_back(QVariant(type == FieldType::Text ? QMetaType::fromType<QString>()
                                                      : type == FieldType::Double ? QMetaType::fromType<double>()
                                                      : type == FieldType::Date  ? QMetaType::fromType<QDateTime>()
                                                                                 : QMetaType::fromType<int>()));
                        else if (type == FieldType::Text)
                            values.push_back(v.toText());
                        else if (type == FieldType::Double)
                            values.push_back(v.toDouble());
                        else if (type == FieldType::Boolean)
                            values.push_back(v.toBool() ? -1 : 0);
                        else
                            values.push_back(qlonglong(v.toInteger()));
                    }
                }
                QSqlQuery q(pg);
                q.prepare(QStringLiteral("INSERT INTO %1 VALUES %2").arg(table, marks.join(QLatin1Char(','))));
                // Values are bound by position, row after row, in the order the loop above
                // collected them.
                for (const QVariant &v : values)
                    q.addBindValue(v);
                if (!q.exec())
                    throw std::runtime_error(("insert into " + table + QStringLiteral(": ") + q.lastError().text())
                                                 .toStdString());
            }
            run(QStringLiteral("COMMIT"));
        };
        try {
            copy(QStringLiteral("bench_products"), d->products);
            copy(QStringLiteral("bench_prices"), d->prices);
            // The tax section's tables, when the fixture has none.
            QSqlQuery has(pg);
            has.exec(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE lower(table_name) = 'txcd'"));
            // Tables the server already has are kept. The rows made here give tax code 3 the rate
            // 25, in line with taxCode and taxRate.
            if (has.next() && has.value(0).toInt() == 0) {
                run(QStringLiteral("CREATE TABLE TxCd (TxCdNo integer, Descr varchar(60), VatNo integer)"));
                run(QStringLiteral("CREATE TABLE Vat (VatNo integer, Rt numeric(5,2))"));
                run(QStringLiteral("INSERT INTO Vat VALUES (1, 25), (2, 15), (3, 12)"));
                run(QStringLiteral("INSERT INTO TxCd VALUES (3, 'Utgående mva, høy sats', 1), "
                                   "(31, 'Utgående mva, middels sats', 2), (33, 'Utgående mva, lav sats', 3)"));
            }
        } catch (const std::exception &e) {
            *why = e.what();
            // The handle is closed and replaced by an empty one before the connection is removed,
            // since pg is still in scope here.
            pg.close();
            pg = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("benchfill"));
            return false;
        }
        pg.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("benchfill"));
    // The tax rows the raw side stores, converted as the tax map does.
    try {
        // Sends the same query as the import's tax section, so both sides start from the same tax
        // rows.
        auto tax = openSourceQuery(d->odbcConnection, QString::fromLatin1(taxQuery), ImportQueryTimeLimit);
        d->taxLoad.columns = {QStringLiteral("TaxCode"), QStringLiteral("Description"), QStringLiteral("Rate"),
                              QStringLiteral("LinkedTaxCode")};
        for (; !tax->Eof(); tax->MoveNext()) {
            // The cells follow the order of the column names above. A Null becomes 0 in the number
            // columns and one space in the description.
            d->taxLoad.rows.push_back({cellOf(NullToZero(tax->value(QStringLiteral("TaxCode")))),
                                       cellText(NullToSpace(tax->value(QStringLiteral("Description")))),
                                       cellOf(NullToZero(tax->value(QStringLiteral("Rate")))),
                                       cellOf(NullToZero(tax->value(QStringLiteral("LinkedTaxCode"))))});
        }
    } catch (const std::exception &e) {
        *why = std::string("the tax query failed: ") + e.what();
        return false;
    }
    return true;
#else
    *why = "this build has no accounting test server (BUILD_TESTING off)";
    return false;
#endif
}

} // namespace br::bench

namespace br::bench {

namespace {

// writeFile() takes these by the fixed counts 18 and 14, so a name added or removed here needs the
// modulo changed there.
const char *const customerNames[] = {"Ola", "Kari", "Per", "Anne", "Lars", "Ingrid", "Knut", "Siri", "Jon", "Marit",
                                     "Bjørn", "Åse", "Øystein", "Tor", "Liv", "Nils", "Solveig", "Håkon"};
const char *const customerSurnames[] = {"Hansen", "Johansen", "Olsen", "Larsen", "Berg", "Haugen", "Dahl",
                                        "Jørgensen", "Sørensen", "Strand", "Nygård", "Sæther", "Ødegård", "Bøe"};

} // namespace

struct CustomerImportRoad::Private
{
    sqlite3 *raw = nullptr;
    QString folder, file, keepFile;
    int count = 0;
    // Filled in prepare() from what the import itself stored, not from rows converted here as in
    // ImportRoad.
    TableLoad load{"Customers", {}, {}};
    BenchPrompt answers;
    OperatorPrompt *oldPrompt = nullptr;
    bool promptSet = false;
    Digest layerDigest, rawDigest;
    bool layerDigested = false, rawDigested = false;

    void writeFile();
    void restore();
    void setOptions();
    ImportTimes layerRun();
};

// Keeps the settings, and the file is written in prepare(). The names of both files and of the
// attached database differ from ImportRoad's, so the two roads can use one folder.
CustomerImportRoad::CustomerImportRoad(sqlite3 *raw, const QString &folder, int customers)
    : d(std::make_unique<Private>())
{
    d->raw = raw;
    d->folder = folder;
    d->count = customers;
    d->file = QDir(folder).filePath(QStringLiteral("KUNDER.DAT"));
    d->keepFile = QDir(folder).filePath(QStringLiteral("CustomerKeep.db"));
}

CustomerImportRoad::~CustomerImportRoad()
{
    // As in ImportRoad: the shop's customers, the cursors and the earlier prompt come back if
    // prepare() got as far as changing them.
    if (d->promptSet) {
        d->restore();
        openTillCursors();
        setPrompt(d->oldPrompt);
    }
    sqlite3_exec(d->raw, "DETACH keepcustomers", nullptr, nullptr, nullptr);
    for (const QString &f : {d->file, d->keepFile})
        QFile::remove(f);
}

// The customers of a shop's accounting system, row by row as the export
// server writes them: numbered from 10000, Norwegian names and addresses, a
// phone for most, a price group and a discount for some.
void CustomerImportRoad::Private::writeFile()
{
    // The columns come from the example, so a column not named below still gets a value: Null for
    // text and 0 for other types.
    const std::vector<RecordsetField> fields =
        PersistedRecordset::open(QStringLiteral(BR_EXAMPLES_DIR "/import/Customers.xml")).fields();
    QFile out(file);
    if (!out.open(QIODevice::ReadWrite | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + file.toStdString());
    AdtgFileWriter writer(out.handle(), fields, file);
    std::vector<Value> row;
    for (int n = 0; n < count; ++n) {
        row.clear();
        for (const RecordsetField &f : fields) {
            const QString name = f.name.toLower();
            const Value null = Value::null();
            // Values follow from the row number alone, so each run writes the same customers. Row
            // 19 is customer 10019, Kari Johansen, and the names repeat after 252 rows. Every
            // fifth row has no phone, every fourth no e-mail, every eleventh a discount of 5, and
            // every 97th has crsusp at -1.
            if (name == u"id")
                row.push_back(10000 + n);
            else if (name == u"name")
                row.push_back(QStringLiteral("%1 %2").arg(QString::fromUtf8(customerNames[n % 18]),
                                                          QString::fromUtf8(customerSurnames[(n / 18) % 14])));
            else if (name == u"address1")
                row.push_back(QStringLiteral("Storgata %1").arg(1 + n % 240));
            else if (name == u"postalcode")
                row.push_back(QStringLiteral("%1").arg(150 + n % 9000, 4, 10, QLatin1Char('0')));
            else if (name == u"postaladdress")
                row.push_back(n % 3 ? QStringLiteral("Oslo") : QStringLiteral("Tromsø"));
            else if (name == u"phone")
                row.push_back(n % 5 ? Value(QStringLiteral("9%1").arg(n % 10000000, 7, 10, QLatin1Char('0'))) : null);
            else if (name == u"email")
                row.push_back(n % 4 ? Value(QStringLiteral("kunde%1@example.no").arg(n)) : null);
            else if (name == u"custprgr")
                row.push_back(n % 7 == 0 ? Value(1 + n % 50) : Value(0));
            else if (name == u"discount")
                row.push_back(n % 11 == 0 ? 5.0 : 0.0);
            else if (name == u"crsusp")
                row.push_back(n % 97 == 0 ? -1 : 0);
            else if (f.type == FieldType::Text)
                row.push_back(null);
            else
                row.push_back(0);
        }
        writer.append(row);
    }
    // finish() runs while the file is still open. The file closes when `out` goes out of scope.
    writer.finish();
}

void CustomerImportRoad::Private::restore()
{
    // The same steps as ImportRoad's restore(), for the one table: cursors closed, rows put back,
    // log emptied. The caller opens the cursors again.
    closeTillCursors();
    exec(raw, "BEGIN IMMEDIATE");
    exec(raw, "DELETE FROM main.Customers");
    exec(raw, "INSERT INTO main.Customers SELECT * FROM keepcustomers.Customers");
    exec(raw, "COMMIT");
    exec(raw, "PRAGMA wal_checkpoint(TRUNCATE)");
}

// Needs the cursors open, as it writes through rsOptions. The query for SelBuy is set to Null, and
// the customers are named as a file beside a connection that fails.
void CustomerImportRoad::Private::setOptions()
{
    Recordset &o = *gs().rsOptions;
    o.Edit();
    o.setValue(QStringLiteral("ConnectStringOLEDB"), Value(QString::fromLatin1(failingConnection)));
    o.setValue(QStringLiteral("CustomerImportQuery"), Value(QStringLiteral("SELECT * FROM Cust")));
    o.setValue(QStringLiteral("SelBuyImportQuery"), Value::null());
    o.Update();
    gs().XMLFileNameForCustomers = file;
}

// Unlike the product road's layerRun(), this does its own setup, so it can be called by itself.
// The empty second function means no index rebuild is run or timed.
ImportTimes CustomerImportRoad::Private::layerRun()
{
    restore();
    openTillCursors();
    setOptions();
    const ImportTimes t = timedWithRebuild([] { ImportCustomersVBus(true); }, [] {});
    if (!layerDigested) {
        layerDigest = digestOf(raw, "Customers");
        layerDigested = true;
    }
    return t;
}

// Writes the file, keeps the shop's customers and learns from one import which rows the raw side
// has to insert. Call it once, before the samples.
void CustomerImportRoad::prepare()
{
    std::fprintf(stderr, "Writing the customers' data file...\n");
    d->writeFile();
    d->oldPrompt = setPrompt(&d->answers);
    d->promptSet = true;
    // The copy is made as in ImportRoad::keepTables(): old file removed, an empty one made, then
    // attached under a name of its own.
    QFile::remove(d->keepFile);
    sqlite3 *made = nullptr;
    sqlite3_open_v2(d->keepFile.toUtf8().constData(), &made, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_close(made);
    sqlite3_stmt *attach = prepareSql(d->raw, "ATTACH ? AS keepcustomers");
    const std::string path = d->keepFile.toStdString();
    sqlite3_bind_text(attach, 1, path.data(), int(path.size()), SQLITE_TRANSIENT);
    check(sqlite3_step(attach), d->raw, "attach");
    sqlite3_finalize(attach);
    exec(d->raw, "CREATE TABLE keepcustomers.Customers AS SELECT * FROM main.Customers");
    // The rows the import stores, from one untimed run: the raw side inserts
    // them as they are, so it does no conversion the import does.
    d->layerRun();
    // The untimed run took a digest. Clearing the flag lets the first timed run take its own.
    d->layerDigested = false;
    // Reads the table just as the import left it, with all its columns, also those the import did
    // not name.
    sqlite3_stmt *rows = prepareSql(d->raw, "SELECT * FROM Customers");
    for (int c = 0; c < sqlite3_column_count(rows); ++c)
        d->load.columns.push_back(QString::fromUtf8(sqlite3_column_name(rows, c)));
    while (sqlite3_step(rows) == SQLITE_ROW) {
        std::vector<Cell> row;
        for (int c = 0; c < sqlite3_column_count(rows); ++c) {
            // Goes by the type of the stored value and not of the column, so the raw side binds
            // the same type and the digests can agree.
            switch (sqlite3_column_type(rows, c)) {
            case SQLITE_INTEGER: row.push_back(cellInt(sqlite3_column_int64(rows, c))); break;
            case SQLITE_FLOAT: row.push_back(cellReal(sqlite3_column_double(rows, c))); break;
            case SQLITE_TEXT:
                row.push_back({Cell::Text, 0, 0, reinterpret_cast<const char *>(sqlite3_column_text(rows, c))});
                break;
            default: row.push_back({}); break;
            }
        }
        d->load.rows.push_back(std::move(row));
    }
    sqlite3_finalize(rows);
    // Fewer rows than the file has means the import left some out. This is said in the output, and
    // the bench goes on with the rows that were stored.
    if (int(d->load.rows.size()) < d->count)
        std::printf("THE CUSTOMER IMPORT STORED %zu OF THE FILE'S %d CUSTOMERS\n", d->load.rows.size(), d->count);
}

ImportTimes CustomerImportRoad::layerFromFile()
{
    return d->layerRun();
}

// Loads with the cursors closed, as restore() leaves them. They are opened again after the digest,
// outside the timing.
ImportTimes CustomerImportRoad::rawLoad()
{
    d->restore();
    const ImportTimes t = timedWithRebuild([this] { rawReplace(d->raw, d->load); }, [] {});
    if (!d->rawDigested) {
        d->rawDigest = digestOf(d->raw, "Customers");
        d->rawDigested = true;
    }
    openTillCursors();
    return t;
}

// Compares the first run of each side since the last call and clears both flags for the next pair.
// Two empty tables have equal digests too, so the result also asks for at least one row.
bool CustomerImportRoad::sameRows()
{
    const bool equal = d->layerDigest == d->rawDigest;
    std::printf("  Customers: layer %lld rows, raw %lld rows, %s\n", d->layerDigest.rows, d->rawDigest.rows,
                equal ? "the same rows" : "DIFFERENT ROWS");
    d->layerDigested = d->rawDigested = false;
    return equal && d->layerDigest.rows > 0;
}

} // namespace br::bench
