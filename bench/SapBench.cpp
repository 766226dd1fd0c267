// The day-end server's SAP road over one data set, on the simulated company:
// the logon, the master data sent first, every sale posted in the one
// company transaction (its document and the payment entries of its
// tenders), the invoice payments read from the till's database, the question
// answered Yes, the commit and the archive, timed as one run (wall time and
// the process's CPU time beside it) and split by step. Three sizes (100,
// 1,000 and 10,000 sales of about fifteen lines, 5 % of them invoice
// payments) run interleaved in each round, so that a disturbed moment
// touches them alike and the growth with the lines shows; then the run's
// fixed cost: a data set of one sale on a till where no master data changed
// since the last run.
//
// The data as a shop has it: a till with 100,000 products under shuffled
// numbers and 5,000 customers, all of them in the company too, save the new
// ones; 50 customers and 200 products made and as many changed since the last
// run; Norwegian descriptions in mixed case. The sales: cash with change,
// cash and a named card, bank card, returns (credit notes), credit sales
// (delivery notes, one in twenty a return) and invoice payments of eight
// invoices, each with its total, rounding and text lines. The program
// folder is that of a server in its second year: the archived files of a
// year's data sets of three tills lie there under their done names.
//
//   sap_bench [rounds] [--only SALES]
//
// --only runs one of the three sizes (for a profile: perf record -g).
// BR_BENCH_DIR names the folder of the run (default: a temporary folder).
// The master data is written outside the company transaction, a row at a
// time, so the sync's wall time is mostly that folder's disk syncing;
// compare CPU times.

#include "BenchMachine.h"
#include "BenchRegister.h"

#include "base/Password.h"
#include "core/NewDatabase.h"
#include "dayendserver/DataSetLedger.h"
#include "dayendserver/ServerState.h"
#include "db/Database.h"
#include "erp/CompanyStore.h"
#include "form/Form.h"
#include "prompt/OperatorPrompt.h"
#include "recordset/PersistedRecordset.h"
#include "sales/Codes.h"
#include "sales/SalesTables.h"
#include "sap/DayEndSap.h"
#include "sap/SapInvoicePayments.h"
#include "sap/SapPaymentEntry.h"
#include "sap/SapRoutines.h"
#include "sap/SapSaleDocument.h"
#include "sap/SapSession.h"
#include "sap/SapSync.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <random>

using namespace br;
using bench::TillProduct;
using bench::TillSale;
using bench::TillSaleHead;

namespace {

// BR_BENCH_SMALLEST: one small day on a small shop, as CI's check that the bench still posts.
const std::vector<int> Sizes = bench::smallestSize() ? std::vector<int>{25, 250} : std::vector<int>{100, 1000, 10000};
const int LargestSize = Sizes.back();
// The data set of the run that measures the fixed cost.
constexpr int OneSale = 1;

std::vector<int> withOneSale(std::vector<int> sizes)
{
    sizes.insert(sizes.begin(), OneSale);
    return sizes;
}
const int Products = bench::sized(100000, 5000);
const int Customers = bench::sized(5000, 500);
constexpr int NewCustomers = 50;
constexpr int ChangedCustomers = 50;
constexpr int NewProducts = 200;
constexpr int ChangedProducts = 200;
const int ArchivedDataSets = bench::sized(3 * 365, 30);

const QString CompanyServer = QStringLiteral("sapsrv");
const QString CompanyFile = QStringLiteral("SBODemo.sqlite");
const QString CompanyUser = QStringLiteral("manager");
const QString CompanyPassword = QStringLiteral("Hemmelig1");
const QString DbUser = QStringLiteral("sa");
const QString DbPassword = QStringLiteral("Db-hemmelig");
const QString Prefix = QStringLiteral("Kasse1");

// Confirms the run; any other question is counted and the first few printed,
// for a run that asks is not the run being timed.
class Operator : public OperatorPrompt
{
public:
    int unexpected = 0;

    MsgResult messageBox(const QString &text, MsgButtons, MsgIcon, const QString &) override
    {
        if (text.startsWith(QStringLiteral("Skal transaksjonsfilene renames")))
            return MsgResult::Yes;
        note(text);
        return MsgResult::OK;
    }
    std::optional<QString> inputBox(const QString &text, const QString &, const QString &, bool) override
    {
        note(text);
        return std::nullopt;
    }
    void showForm(Form &, bool) override {}

private:
    void note(const QString &text)
    {
        if (++unexpected <= 5)
            std::printf("  asked: %s\n", qPrintable(text));
    }
};

// Wall and CPU time of a step, summed over its calls.
struct Clock
{
    double wall = 0;
    double cpu = 0;
};

double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

template <class F>
void timed(Clock &clock, F &&work)
{
    QElapsedTimer t;
    const double cpu0 = cpuSeconds();
    t.start();
    work();
    clock.wall += t.nsecsElapsed() / 1e9;
    clock.cpu += cpuSeconds() - cpu0;
}

// One row of a table, filled by column name.
class Row
{
public:
    explicit Row(const TableSpec &table) : m_table(&table), m_values(table.columns.size(), Value::null()) {}
    Row &set(const QString &name, const Value &value)
    {
        for (size_t i = 0; i < m_table->columns.size(); ++i) {
            if (m_table->columns[i].name.compare(name, Qt::CaseInsensitive) == 0) {
                m_values[i] = value;
                return *this;
            }
        }
        std::fprintf(stderr, "no column %s in %s\n", qPrintable(name), qPrintable(m_table->name));
        std::exit(2);
    }
    const std::vector<Value> &values() const { return m_values; }

private:
    const TableSpec *m_table;
    std::vector<Value> m_values;
};

// Inserts rows of one table, each with the columns it sets (the table's
// counters fill themselves).
void insertRows(Database &db, const TableSpec &table, const std::vector<Row> &rows)
{
    for (const Row &row : rows) {
        QStringList names, marks;
        std::vector<Value> values;
        for (size_t i = 0; i < table.columns.size(); ++i) {
            if (row.values()[i].isNull())
                continue;
            names << table.columns[i].name;
            marks << QStringLiteral("?");
            values.push_back(row.values()[i]);
        }
        db.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(table.name, names.join(QLatin1String(", ")), marks.join(QLatin1String(", "))),
                   values, dbFailOnError);
    }
}

std::vector<RecordsetField> fieldsOf(const TableSpec &table)
{
    std::vector<RecordsetField> fields;
    for (const ColumnSpec &c : table.columns) {
        RecordsetField f;
        f.name = c.name;
        f.type = c.type;
        f.size = c.size;
        fields.push_back(f);
    }
    return fields;
}

const char *const Words[] = {"skrue", "Bøtte",  "maling", "Pensel",   "hammer", "Tau",     "lim",    "Spikerpakke",
                             "hylle", "Lampe",  "kabel",  "Stikkontakt", "sag", "Vinkel", "plate",  "Ærfugldun",
                             "Øks",   "kost",   "Lås",    "hengsel",  "Tape",   "sparkel", "Rør",    "kran"};

QString description(std::mt19937 &rng)
{
    std::uniform_int_distribution<int> word(0, int(std::size(Words)) - 1), size(1, 120);
    return QStringLiteral("%1 %2 %3mm").arg(QString::fromUtf8(Words[word(rng)]), QString::fromUtf8(Words[word(rng)]))
        .arg(size(rng));
}

// What the company should hold after a run of `sales` sales.
struct Expected
{
    int invoices = 0;
    int creditNotes = 0;
    int deliveryNotes = 0;
    int returns = 0;
    int entries = 0;
    int invoicePayments = 0;
};

// The shop: its product numbers and customers, shared by the till, the
// company and the data sets.
struct Shop
{
    std::vector<QString> products;  // the last NewProducts are new in the till
    std::vector<QString> customers; // the last NewCustomers are new in the till
    std::vector<double> prices;
};

Shop makeShop()
{
    std::mt19937 rng(42);
    Shop shop;
    std::vector<int> numbers(900000);
    std::iota(numbers.begin(), numbers.end(), 100000);
    std::shuffle(numbers.begin(), numbers.end(), rng);
    std::uniform_int_distribution<int> cents(990, 99900);
    for (int i = 0; i < Products; ++i) {
        shop.products.push_back(QString::number(numbers[size_t(i)]));
        shop.prices.push_back(cents(rng) / 100.0);
    }
    for (int i = 0; i < Customers + NewCustomers; ++i)
        shop.customers.push_back(QString::number(20000 + i));
    return shop;
}

// The company: the test company's chart with an account per named card, and every
// customer and product the till had at the last run.
void makeCompany(const QString &path, const Shop &shop)
{
    erp::createCompanyDatabase(path, {CompanyServer, QStringLiteral("Testfirma AS"), QStringLiteral("1500"), 1000});
    Database db;
    db.open(path);
    erp::fillTestCompany(db);
    erp::addUser(db, CompanyUser, EncodePassword(CompanyPassword, 1000));
    erp::addDatabaseLogin(db, DbUser, EncodePassword(DbPassword, 1000));
    std::mt19937 rng(7);
    inTransaction(db, [&] {
        for (int i = 1; i <= 7; ++i)
            erp::addAccount(db, QString::number(1940 + i), QStringLiteral("Kort %1").arg(i));
        for (int i = 0; i < Customers; ++i)
            erp::addPartner(db, shop.customers[size_t(i)], QStringLiteral("Kunde %1 AS").arg(i), QStringLiteral("1500"));
        for (int i = 0; i < Products - NewProducts; ++i)
            erp::addItem(db, shop.products[size_t(i)], description(rng));
    });
    db.Close();
}

struct DataSetRows
{
    std::vector<Row> sales;
    std::vector<Row> lines;
    std::map<int, Expected> expected; // by the number of sales counted so far (a size)
    std::map<int, size_t> linesOf;    // the lines of the first sales of each size
};

// A product line of a random product (one made since the last run now and
// then); every seventh line of a sale at 10 % off.
TillProduct randomProduct(const Shop &shop, std::mt19937 &rng, int sign, bool returnToStock, size_t lineIndex)
{
    std::uniform_int_distribution<int> pick(0, Products - 1), qty(1, 3), newOne(0, 49);
    const size_t p = newOne(rng) == 0 ? size_t(Products - 1 - pick(rng) % NewProducts) : size_t(pick(rng));
    TillProduct product;
    product.id = shop.products[p];
    product.description = description(rng);
    product.qty = double(sign * qty(rng));
    product.price = shop.prices[p];
    product.costPrice = shop.prices[p] / 2;
    product.discountPercent = lineIndex % 7 == 3 ? 10 : 0;
    product.vatCode = 1;
    product.salesAccount = p % 5 == 0 ? 3100 : 3000;
    product.returnToStock = returnToStock;
    return product;
}

// A sale's rows as the data set holds them: the Sales row and its lines,
// numbered on from `nextLineId`.
void addRows(DataSetRows &out, const TillSale &sale, const TableSpec &salesTable, const TableSpec &linesTable,
             qint64 &nextLineId)
{
    Row head(salesTable);
    for (const auto &[column, value] : sale.headColumns())
        head.set(column, value);
    out.sales.push_back(std::move(head));
    for (const SalesLineRow &line : sale.lines()) {
        Row row(linesTable);
        row.set(QStringLiteral("ID"), nextLineId++);
        for (const auto &[column, value] : TillSale::columnsOf(line))
            row.set(column, value);
        out.lines.push_back(std::move(row));
    }
}

// The largest data set; each size is its first sales. The sales are what the
// till leaves: the lines, then the tenders, then the close.
DataSetRows makeSales(const Shop &shop, const TableSpec &salesTable, const TableSpec &linesTable)
{
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> pickCustomer(0, Customers + NewCustomers - 1);
    DataSetRows out;
    Expected e;
    qint64 nextLineId = 1;
    for (int id = 1; id <= LargestSize; ++id) {
        TillSaleHead head;
        head.id = id;
        head.when = QDateTime(QDate(2026, 12, 14), QTime(9, 0).addSecs(id * 3));
        head.pointId = QStringLiteral("Kasse 1");
        head.customerId = QStringLiteral("10000");
        head.customerName = QStringLiteral("Kontantkunde");
        head.type = SalesTypeCode::InProgress;
        const int kind = id % 20;
        const size_t customer = size_t(pickCustomer(rng));
        if (kind == 0 || kind == 10 || kind == 5 || id % 10 < 3) {
            // Named as the till and the company name it.
            head.customerId = shop.customers[customer];
            head.customerName = QStringLiteral("Kunde %1 AS").arg(customer);
        }
        TillSale sale(head);
        if (kind == 0 || kind == 10) {
            // A credit sale: the customer takes the goods on account.
            const bool back = id % 200 == 10;
            for (size_t n = 0; n < 8; ++n)
                sale.product(randomProduct(shop, rng, back ? -1 : 1, back, n));
            sale.head().yourRef = QStringLiteral("Innkjøp %1").arg(id);
            sale.head().ourRef = QStringLiteral("Levert på lager %1").arg(id % 7);
            sale.head().project = QStringLiteral("P%1").arg(id % 13);
            sale.credit(sale.total());
            sale.close(0);
            ++(back ? e.returns : e.deliveryNotes);
        } else if (kind == 5) {
            // An invoice payment: eight invoices at once, cash with change or a card.
            const bool change = id % 40 == 5;
            std::uniform_int_distribution<int> invoice(10000, 500000);
            for (int n = 0; n < (change ? 7 : 8); ++n) {
                const QString number = QString::number(id * 8 + n);
                sale.received(TransTypeCode::InvoicePayment, QStringLiteral("Betaling, ref.: ") + number,
                              invoice(rng) / 100.0, number);
            }
            const double due = sale.roundedDue(0);
            if (change)
                sale.pay(TransTypeCode::Cash, QStringLiteral("Kontant"), std::floor(due / 100 + 1) * 100);
            else
                sale.pay(TransTypeCode(code(TransTypeCode::Card1) + id % 7), QStringLiteral("Kort %1").arg(id % 7 + 1),
                         due);
            sale.close(0);
            ++e.entries;
            ++e.invoicePayments;
        } else {
            // A completed sale: six products, the tenders, the close with its rounding.
            const bool back = kind == 7;
            for (size_t n = 0; n < 6; ++n)
                sale.product(randomProduct(shop, rng, back ? -1 : 1, back && n % 2, n));
            const double due = sale.roundedDue();
            // The rounding posts an entry of its own, on the rounding account.
            if (std::llround(due * 100) != std::llround(sale.total() * 100))
                ++e.entries;
            if (back) {
                sale.text(QStringLiteral("Retur"));
                sale.pay(TransTypeCode::Cash, QStringLiteral("Kontant"), due);
                ++e.entries;
            } else if (id % 3 == 0) {
                const double cash = std::floor(due / 2);
                if (cash != 0)
                    sale.pay(TransTypeCode::Cash, QStringLiteral("Kontant"), cash);
                sale.pay(TransTypeCode(code(TransTypeCode::Card1) + id % 7), QStringLiteral("Kort %1").arg(id % 7 + 1),
                         due - cash);
                e.entries += cash == 0 ? 1 : 2;
            } else if (id % 3 == 1) {
                sale.text(QStringLiteral("MVA 25%"));
                sale.pay(TransTypeCode::BankCard, QStringLiteral("Bankkort"), due);
                ++e.entries;
            } else {
                sale.pay(TransTypeCode::Cash, QStringLiteral("Kontant"), std::floor(due / 100 + 1) * 100);
                e.entries += 2;
            }
            sale.close();
            ++(sale.total() > 0 ? e.invoices : e.creditNotes);
        }
        addRows(out, sale, salesTable, linesTable, nextLineId);
        for (int size : withOneSale(Sizes))
            if (id == size) {
                out.expected[size] = e;
                out.linesOf[size] = out.lines.size();
            }
    }
    return out;
}

// The till's database: the products and customers, the pending master data,
// the day's sales, and the options the SAP road reads.
void makeTill(const QString &path, const Shop &shop, const DataSetRows &rows, const TableSpec &salesTable,
              const TableSpec &linesTable)
{
    CreateNewDatabase(path, true);
    Database db;
    db.open(path);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> group(1, 9);
    inTransaction(db, [&] {
        db.Execute(QStringLiteral("UPDATE Options SET DefaultCustomerID = '10000', SalesAccount = 3000, DeptNo = '2', "
                                  "CashAccount = 1900, BankAccount = '1920', IOUAccount = 2400, Long1 = 7790, "
                                  "SAPSalesPriceList = 1, SAPCostPriceList = 2"),
                   dbFailOnError);
        for (int i = 1; i <= 7; ++i)
            db.Execute(QStringLiteral("UPDATE Options SET Card%1Account = %2").arg(i).arg(1940 + i), dbFailOnError);
        for (int i = 0; i < Products; ++i) {
            const int status = i >= Products - NewProducts ? 1 : i % (Products / ChangedProducts) == 0 ? 2 : 0;
            db.Execute(QStringLiteral("INSERT INTO Products (ID, Description, Price, CostPrice, ProdPrGr, VATCode, "
                                      "Status) VALUES (?, ?, ?, ?, ?, 1, ?)"),
                       {Value(shop.products[size_t(i)]), Value(description(rng)), Value(shop.prices[size_t(i)]),
                        Value(shop.prices[size_t(i)] / 2), Value(group(rng)), Value(status)},
                       dbFailOnError);
        }
        for (int i = 0; i < Customers + NewCustomers; ++i) {
            const int status = i >= Customers ? 1 : i % (Customers / ChangedCustomers) == 0 ? 2 : 0;
            db.Execute(QStringLiteral("INSERT INTO Customers (ID, Name, Address1, PostalCode, PostalAddress, Phone, "
                                      "EMail, Status) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                       {Value(shop.customers[size_t(i)]), Value(QStringLiteral("Kunde %1 AS").arg(i)),
                        Value(QStringLiteral("Storgata %1").arg(i % 200 + 1)), Value(QStringLiteral("0%1").arg(150 + i % 800)),
                        Value(QStringLiteral("Oslo")), i % 4 ? Value(QStringLiteral("22 33 %1").arg(i % 10000)) : Value::null(),
                        Value(QStringLiteral("post%1@kunde.no").arg(i)), Value(status)},
                       dbFailOnError);
        }
        insertRows(db, salesTable, rows.sales);
        insertRows(db, linesTable, rows.lines);
    });
    std::vector<qint64> closed;
    for (const Row &sale : rows.sales)
        closed.push_back(sale.values()[0].toInteger());
    bench::requireClosed(db, closed, "the till's day");
    db.Close();
}

// The data set of the first `sales` sales, as the till's day-end writes it.
void writeDataSet(const QString &folder, const DataSetRows &rows, int sales, const TableSpec &salesTable,
                  const TableSpec &linesTable)
{
    PersistedRecordset s(fieldsOf(salesTable)), l(fieldsOf(linesTable));
    for (int i = 0; i < sales; ++i)
        s.appendRow(rows.sales[size_t(i)].values());
    for (size_t i = 0; i < rows.linesOf.at(sales); ++i)
        l.appendRow(rows.lines[i].values());
    s.Save(QDir(folder).filePath(Prefix + QStringLiteral("DayEndSales.XML")), PersistFormat::XML);
    l.Save(QDir(folder).filePath(Prefix + QStringLiteral("DayEndSalesLines.XML")), PersistFormat::XML);
}

bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    if (QFile::copy(from, to))
        return true;
    std::printf("  cannot copy %s to %s\n", qPrintable(from), qPrintable(to));
    return false;
}

// A run's folder: fresh copies of the till, the company and the data set,
// the server's state set as the start-up sets it.
bool makeSite(const QString &folder, const QString &templates, int sales)
{
    QDir().mkpath(folder);
    const QDir from(templates), to(folder);
    for (const QString &name : {QStringLiteral("BrastelPOS.mdb"), CompanyFile})
        if (!copyFile(from.filePath(name), to.filePath(name)))
            return false;
    for (const char *suffix : {"DayEndSales.XML", "DayEndSalesLines.XML"})
        if (!copyFile(from.filePath(QStringLiteral("%1/%2%3").arg(sales).arg(Prefix, QLatin1String(suffix))),
                      to.filePath(Prefix + QLatin1String(suffix))))
            return false;

    for (int i = 0; i < ArchivedDataSets; ++i) {
        const QString stamp = QDate(2025, 1, 1).addDays(i / 3).toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("2130");
        for (const char *suffix : {"DayEndSales.XML", "DayEndSalesLines.XML"}) {
            QFile done(to.filePath(QStringLiteral("Kasse%1%2.%3.ferdig ").arg(i % 3 + 1).arg(QLatin1String(suffix), stamp)));
            if (!done.open(QIODevice::WriteOnly))
                return false;
        }
    }

    resetServerState();
    resetSapSession();
    ServerState &s = server();
    s.programFolder = folder;
    s.Datapath = folder;
    s.PointID = QStringLiteral("Kasse 1");
    s.AccountingSystem = QStringLiteral("SAP");
    s.AppTitle = QStringLiteral("Dagsoppgjør for BrastelPOS (Kasse 1)");
    s.SAPServer = CompanyServer;
    s.SAPCompanyDatabase = CompanyFile;
    s.SAPUserName = CompanyUser;
    s.SAPPassword = CompanyPassword;
    s.SAPDBUser = DbUser;
    s.SAPDBPassword = DbPassword;
    s.DataSetPrefix = Prefix;
    s.db = std::make_shared<Database>();
    s.db->open(to.filePath(QStringLiteral("BrastelPOS.mdb")));
    s.rsOptions = s.db->OpenRecordset(QStringLiteral("Options"), dbOpenTable);
    s.cnServer = std::make_shared<Database>();
    s.cnServer->open(to.filePath(QStringLiteral("BRDayEndServer.mdb")), Database::OpenMode::Create);
    createLedgerTable(*s.cnServer);
    return true;
}

qint64 countIn(const QString &path, const QString &table)
{
    Database db;
    db.open(path, Database::OpenMode::ReadOnly);
    return db.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table), dbOpenSnapshot)->value(0).toInteger();
}

// What the run left: every document and entry committed, the data set archived.
bool checkRun(const QString &folder, const Expected &e, int sales)
{
    const QString company = QDir(folder).filePath(CompanyFile);
    const std::pair<const char *, int> counts[] = {{"OINV", e.invoices},     {"ORIN", e.creditNotes},
                                                   {"ODLN", e.deliveryNotes}, {"ORDN", e.returns},
                                                   {"OJDT", e.entries}};
    bool ok = !server().DayEndFailed;
    if (!ok)
        std::printf("  %d sales: the run failed\n", sales);
    for (const auto &[table, expected] : counts) {
        const qint64 found = countIn(company, QLatin1String(table));
        if (found != expected) {
            std::printf("  %d sales: %s holds %lld, not %d\n", sales, table, found, expected);
            ok = false;
        }
    }
    if (QFileInfo::exists(QDir(folder).filePath(Prefix + QStringLiteral("DayEndSales.XML")))) {
        std::printf("  %d sales: the data set was not archived\n", sales);
        ok = false;
    }
    return ok;
}

struct Sample
{
    Clock whole, sync, documents, tenders, payments;
    double readLines = 0;
    // The postings' CPU time of each sale in the order posted (an invoice
    // payment's with its sale's).
    std::vector<double> perSale;

    void addPosting(double cpu, bool sale)
    {
        if (sale || perSale.empty())
            perSale.push_back(cpu);
        else
            perSale.back() += cpu;
    }
    // The first posting is kept apart (it would show a lines file read again
    // by the postings); the thousand after it, and the last thousand, show
    // whether a posting costs more as the run goes on.
    double firstPosting() const { return perSale.empty() ? 0 : perSale.front(); }
    double thousandFrom(size_t first) const
    {
        double sum = 0;
        for (size_t i = first; i < perSale.size() && i < first + 1000; ++i)
            sum += perSale[i];
        return sum;
    }
    double firstThousand() const { return thousandFrom(1); }
    double lastThousand() const { return thousandFrom(perSale.size() > 1001 ? perSale.size() - 1000 : 1); }
};

// The steps of the run bound to the real ones, each timed.
void bindTimedSteps(Sample &sample)
{
    bindSapRoutines();
    routines::SynchronizeWithSAP.bind([&sample] { timed(sample.sync, [] { SynchronizeWithSAP(); }); });
    routines::PostSaleToSAP.bind([&sample](int id, int type, double total) {
        const double before = sample.documents.cpu;
        timed(sample.documents, [&] { PostSaleToSAP(id, type, total); });
        sample.addPosting(sample.documents.cpu - before, true);
    });
    routines::PostSalePayments.bind([&sample](int id) {
        const double before = sample.payments.cpu;
        timed(sample.payments, [&] { PostSalePayments(id); });
        sample.addPosting(sample.payments.cpu - before, false);
    });
    setTenderEntryPoster([&sample](int type, double amount, const QString &customer, int id) {
        timed(sample.tenders, [&] { PostPaymentEntry(type, amount, customer, id); });
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 3;
    std::vector<int> sizes = Sizes;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--only") && i + 1 < argc) {
            const int only = std::atoi(argv[++i]);
            if (std::find(sizes.begin(), sizes.end(), only) == sizes.end()) {
                std::printf("--only takes one of 100, 1000 and 10000\n");
                return 2;
            }
            sizes = {only};
        } else {
            rounds = std::max(1, arg.toInt());
        }
    }
    if (bench::smallestSize())
        rounds = 1;
    const QByteArray base = qgetenv("BR_BENCH_DIR");
    QTemporaryDir tmp(base.isEmpty() ? QDir::temp().filePath(QStringLiteral("sap_bench-XXXXXX"))
                                     : QDir(QString::fromLocal8Bit(base)).filePath(QStringLiteral("sap_bench-XXXXXX")));
    if (!tmp.isValid()) {
        std::printf("cannot make the bench folder\n");
        return 1;
    }
    Operator op;
    setPrompt(&op);

    // The templates every run copies.
    const QString templates = QDir(tmp.path()).filePath(QStringLiteral("templates"));
    QDir().mkpath(templates);
    QElapsedTimer t;
    t.start();
    const TableSpec salesSpec = salesTable(true);
    const TableSpec linesSpec = salesLinesTable(true);
    const Shop shop = makeShop();
    const DataSetRows rows = makeSales(shop, salesSpec, linesSpec);
    makeCompany(QDir(templates).filePath(CompanyFile), shop);
    makeTill(QDir(templates).filePath(QStringLiteral("BrastelPOS.mdb")), shop, rows, salesSpec, linesSpec);
    for (int sales : withOneSale(sizes)) {
        const QString folder = QDir(templates).filePath(QString::number(sales));
        QDir().mkpath(folder);
        writeDataSet(folder, rows, sales, salesSpec, linesSpec);
    }
    std::printf("set-up (not timed): %.1f s; %d products, %d customers, %d new and %d changed customers, "
                "%d new and %d changed products; %d archived data sets in the program folder\n",
                t.nsecsElapsed() / 1e9, Products, Customers, NewCustomers, ChangedCustomers, NewProducts,
                ChangedProducts, ArchivedDataSets);
    bench::printMachine("At the start", tmp.path());

    std::map<int, std::vector<Sample>> samples;
    std::vector<Sample> fixedCost;
    bool allPosted = true;
    // One run of the first `sales` sales; with `nothingChanged` no product or
    // customer was made or changed at the till since the last run.
    const auto run = [&](int sales, const QString &folder, bool nothingChanged) -> std::optional<Sample> {
        if (!makeSite(folder, templates, sales))
            return std::nullopt;
        if (nothingChanged) {
            // The last run sent what the till made and changed.
            server().db->Execute(QStringLiteral("UPDATE Products SET Status = 0"), dbFailOnError);
            server().db->Execute(QStringLiteral("UPDATE Customers SET Status = 0"), dbFailOnError);
            Database company;
            company.open(QDir(folder).filePath(CompanyFile));
            std::mt19937 rng(5);
            inTransaction(company, [&] {
                for (int i = Customers; i < Customers + NewCustomers; ++i)
                    erp::addPartner(company, shop.customers[size_t(i)], QStringLiteral("Kunde %1 AS").arg(i),
                                    QStringLiteral("1500"));
                for (int i = Products - NewProducts; i < Products; ++i)
                    erp::addItem(company, shop.products[size_t(i)], description(rng));
            });
            company.Close();
        }
        Sample sample;
        // The lines file read alone, as the run reads it.
        {
            QElapsedTimer read;
            read.start();
            const PersistedRecordset lines =
                PersistedRecordset::open(QDir(folder).filePath(Prefix + QStringLiteral("DayEndSalesLines.XML")));
            sample.readLines = read.nsecsElapsed() / 1e9;
        }
        bindTimedSteps(sample);
        timed(sample.whole, [] { DayEndSAP(Prefix); });
        allPosted = checkRun(folder, rows.expected.at(sales), sales) && allPosted;
        setTenderEntryPoster({});
        resetSapSession();
        resetServerState();
        QDir(folder).removeRecursively();
        return sample;
    };
    for (int r = 0; r < rounds; ++r) {
        for (int sales : sizes) {
            const std::optional<Sample> sample =
                run(sales, QDir(tmp.path()).filePath(QStringLiteral("run-%1-%2").arg(sales).arg(r)), false);
            if (!sample)
                return 1;
            samples[sales].push_back(*sample);
        }
        const std::optional<Sample> sample =
            run(OneSale, QDir(tmp.path()).filePath(QStringLiteral("run-fixed-%1").arg(r)), true);
        if (!sample)
            return 1;
        fixedCost.push_back(*sample);
    }

    std::printf("\nmedians over %d rounds (lowest-highest of the whole run's wall time):\n", rounds);
    const auto median = [](const std::vector<Sample> &v, auto field) {
        std::vector<double> x;
        for (const Sample &s : v)
            x.push_back(field(s));
        return bench::spreadOf(x);
    };
    double perLineSmallest = 0, perLineLargest = 0, runPerLineSmallest = 0, runPerLineLargest = 0;
    std::map<int, double> runLessSync; // CPU seconds of the run less its master data, by size
    for (int sales : sizes) {
        const std::vector<Sample> &v = samples[sales];
        const bench::Spread wall = median(v, [](const Sample &s) { return s.whole.wall; });
        const double cpu = median(v, [](const Sample &s) { return s.whole.cpu; }).median;
        const auto part = [&](Clock Sample::*c) {
            return std::pair{median(v, [c](const Sample &s) { return (s.*c).wall; }).median,
                             median(v, [c](const Sample &s) { return (s.*c).cpu; }).median};
        };
        const auto [syncWall, syncCpu] = part(&Sample::sync);
        const auto [docWall, docCpu] = part(&Sample::documents);
        const auto [tenderWall, tenderCpu] = part(&Sample::tenders);
        const auto [payWall, payCpu] = part(&Sample::payments);
        const double read = median(v, [](const Sample &s) { return s.readLines; }).median;
        const int lines = int(rows.linesOf.at(sales));
        std::printf("%6d sales, %7d lines: whole run %.2f s wall (%.2f-%.2f), %.2f s CPU\n", sales, lines, wall.median,
                    wall.low, wall.high, cpu);
        std::printf("    master data %.2f s wall, %.2f s CPU; documents %.2f s (CPU %.2f), their tender entries "
                    "%.2f s (CPU %.2f); invoice payments %.2f s (CPU %.2f); the rest (files, commit, archive) "
                    "%.2f s wall\n",
                    syncWall, syncCpu, docWall - tenderWall, docCpu - tenderCpu, tenderWall, tenderCpu, payWall, payCpu,
                    wall.median - syncWall - docWall - payWall);
        const double postings = docCpu + payCpu;
        std::printf("    postings %.1f µs CPU per line; the lines file read alone %.2f s\n", postings / lines * 1e6,
                    read);
        // The run less its master data, per line: what grows with the data set.
        const double runPerLine =
            median(v, [](const Sample &s) { return s.whole.cpu - s.sync.cpu; }).median / lines;
        std::printf("    the run less its master data %.1f µs CPU per line\n", runPerLine * 1e6);
        runLessSync[sales] = runPerLine * lines;
        if (sales == 1000)
            std::printf("    till-days of 1,000 sales an hour, one after another: %.0f by wall time\n",
                        3600 / wall.median);
        const double first = median(v, [](const Sample &s) { return s.firstPosting(); }).median;
        const double firstThousand = median(v, [](const Sample &s) { return s.firstThousand(); }).median;
        const double lastThousand = median(v, [](const Sample &s) { return s.lastThousand(); }).median;
        std::printf("    postings of the first and the last thousand sales %.2f and %.2f s CPU (the first posting "
                    "apart: %.2f s)\n",
                    firstThousand, lastThousand, first);
        if (sales == Sizes[0]) {
            perLineSmallest = postings / lines;
            runPerLineSmallest = runPerLine;
        }
        if (sales == LargestSize) {
            perLineLargest = postings / lines;
            runPerLineLargest = runPerLine;
        }
    }
    {
        const bench::Spread wall = median(fixedCost, [](const Sample &s) { return s.whole.wall; });
        const double cpu = median(fixedCost, [](const Sample &s) { return s.whole.cpu; }).median;
        const double syncWall = median(fixedCost, [](const Sample &s) { return s.sync.wall; }).median;
        std::printf("the fixed cost: one sale, no master data changed: whole run %.3f s wall (%.3f-%.3f), %.3f s "
                    "CPU; master data %.3f s wall\n",
                    wall.median, wall.low, wall.high, cpu, syncWall);
    }
    // What a line added costs from one size to the next: the fixed cost drops out.
    for (size_t i = 1; i < sizes.size(); ++i) {
        const int from = sizes[i - 1], to = sizes[i];
        const double lines = double(rows.linesOf.at(to) - rows.linesOf.at(from));
        std::printf("the run less its master data from %d to %d sales: %.1f µs CPU per line added\n", from, to,
                    (runLessSync[to] - runLessSync[from]) / lines * 1e6);
    }
    if (perLineSmallest > 0 && perLineLargest > 0)
        std::printf("CPU per line at %d sales over that at %d: postings %.2f, the run less its master data %.2f "
                    "(1 is linear)\n",
                    LargestSize, Sizes[0], perLineLargest / perLineSmallest, runPerLineLargest / runPerLineSmallest);
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    std::printf("peak resident set %.0f MB\n", double(u.ru_maxrss) / 1024);
    bench::printMachine("At the end", tmp.path());
    if (!allPosted)
        std::printf("SOME RUN DID NOT POST ITS DATA SET AS EXPECTED: the figures are not those of a whole run\n");
    if (op.unexpected > 0)
        std::printf("the runs asked %d questions besides the run's own\n", op.unexpected);
    setPrompt(nullptr);
    return allPosted && op.unexpected == 0 ? 0 : 1;
}
