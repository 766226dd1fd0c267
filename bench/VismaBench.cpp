// The day-end server's Visma road over one data set: the load into the
// server's database, the order file, the master data and the vouchers, the
// question answered Yes, the delivery of both files and the archive, timed
// as one run (wall time and the process's CPU time beside it) and, apart,
// the load alone. Three sizes (100, 1,000 and 10,000 sales of twelve lines
// each) show whether the time grows with the lines; a data set of one sale
// on a till where no master data changed since the last run shows the
// run's fixed cost.
//
//   visma_bench [repeats]
//
// BR_BENCH_DIR names the folder of the run (default: a temporary folder);
// the delivery syncs its files, so that folder's disk shows in the wall time.

#include "BenchMachine.h"
#include "BenchRegister.h"

#include "dayendserver/DataSetLedger.h"
#include "dayendserver/ServerState.h"
#include "db/Database.h"
#include "form/Form.h"
#include "prompt/OperatorPrompt.h"
#include "recordset/PersistedRecordset.h"
#include "sales/SalesTables.h"
#include "visma/DayEndVisma.h"
#include "visma/VismaRecords.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

using namespace br;

namespace {

// Confirms the delivery; any other message is printed.
class Operator : public OperatorPrompt
{
public:
    // Grows with each message other than the delivery question and is not set back between runs.
    // runOnce requires it to be 0, so one unexpected message fails the run it appears in.
    int messages = 0;
    MsgResult messageBox(const QString &text, MsgButtons, MsgIcon, const QString &) override
    {
        // Matched by the beginning of the text, so a rewording of the question lands in the branch
        // below, where it is printed, counted and answered OK.
        if (text.startsWith(QStringLiteral("Skal transaksjonsfilene renames")))
            return MsgResult::Yes;
        std::printf("  message: %s\n", qPrintable(text));
        ++messages;
        return MsgResult::OK;
    }
    std::optional<QString> inputBox(const QString &, const QString &, const QString &, bool) override
    {
        return std::nullopt;
    }
    void showForm(Form &, bool) override {}
};

// User plus system time of the whole process, its threads included, in seconds since it started. A
// single reading says little; runOnce subtracts two of them.
double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Carries a table column over to a recordset field, so the XML files have the same columns, types
// and sizes as the tables that makeSite creates from the same specifications.
RecordsetField fieldOf(const ColumnSpec &c)
{
    RecordsetField f;
    f.name = c.name;
    f.type = c.type;
    f.size = c.size;
    return f;
}

// Set by the latest writeDataSet and read by main after the repeats of a size. That works because
// the line count depends on the number of sales alone, so the repeats of one size agree.
qint64 linesWritten = 0;

// The data set as the till's day-end writes it: each sale eight product
// lines over three tax codes, paid in cash (every tenth on credit) and
// closed with its rounding. Returns the sales' numbers.
std::vector<qint64> writeDataSet(const QString &folder, int sales)
{
    // The fields come from the server's own table definitions, so a column added there turns up in
    // the files too, as null until a value is set for it.
    std::vector<RecordsetField> saleFields, lineFields;
    for (const ColumnSpec &c : salesTable(false).columns)
        saleFields.push_back(fieldOf(c));
    for (const ColumnSpec &c : salesLinesTable(false).columns)
        lineFields.push_back(fieldOf(c));
    PersistedRecordset s(saleFields), l(lineFields);
    // Builds a row as wide as the field list, with null wherever no value is given. Names are
    // matched without regard to case; a name that matches no field is dropped without a word, and
    // if a column is given twice the later value wins.
    const auto rowOf = [](const std::vector<RecordsetField> &fields, const std::vector<std::pair<QString, Value>> &set) {
        std::vector<Value> row(fields.size(), Value::null());
        for (const auto &[column, value] : set)
            for (size_t i = 0; i < fields.size(); ++i)
                if (fields[i].name.compare(column, Qt::CaseInsensitive) == 0)
                    row[i] = value;
        return row;
    };
    // Indexed by n % 3, while the tax code is 1 + n % 3. Code 1 is therefore 25, code 2 is 15 and
    // code 3 is 12, the same pairs that makeSite puts into the Tax table; change both together.
    static const double rates[] = {25, 15, 12};
    std::vector<qint64> ids;
    // Runs on across the sales instead of starting again for each one, so a line's ID is unique in
    // the whole data set.
    qint64 lineId = 1;
    for (int id = 1; id <= sales; ++id) {
        bench::TillSaleHead head;
        head.id = id;
        // Spreads the sales over three dates, 1 to 3 February 2024: sale 1 falls on the 2nd, sale
        // 2 on the 3rd and sale 3 on the 1st.
        head.when = QDateTime(QDate(2024, 2, 1 + id % 3), QTime(10, 0));
        head.pointId = QStringLiteral("B");
        head.seller = 7;
        // Stays within 10000 to 10499, the customers that makeSite creates.
        head.customerId = 10000 + id % 500;
        head.customerName = QStringLiteral("Kunde %1").arg(id % 500);
        head.ourRef = QStringLiteral("Bestilling %1").arg(id);
        head.type = SalesTypeCode::InProgress;
        bench::TillSale sale(head);
        for (int n = 1; n <= 8; ++n) {
            bench::TillProduct p;
            // Eight consecutive product numbers per sale, wrapping within the 2,000 products of
            // makeSite. Sale 1 takes P9 to P16; sale 249 takes P1993 to P1999 and then P0. After
            // 250 sales the products repeat.
            p.id = QStringLiteral("P%1").arg((id * 8 + n) % 2000);
            p.description = QStringLiteral("Vare %1").arg(n);
            p.price = 10.0 * n + 0.45;
            p.costPrice = p.price / 2;
            p.vatCode = 1 + n % 3;
            p.vatRate = rates[n % 3];
            p.salesAccount = 3000 + 10 * (n % 3);
            sale.product(p);
        }
        // Sales 10, 20, 30 and so on go on credit. The single sale of the fixed-cost run has
        // number 1 and is therefore paid in cash.
        if (id % 10 == 0)
            sale.credit(sale.roundedDue());
        else
            sale.pay(TransTypeCode::Cash, QStringLiteral("Kontant"), sale.roundedDue());
        // Must come before the head and the lines are read below, since closing adds the rounding
        // to the sale.
        sale.close();
        s.appendRow(rowOf(saleFields, sale.headColumns()));
        for (const SalesLineRow &line : sale.lines()) {
            auto columns = bench::TillSale::columnsOf(line);
            // The line's ID is appended last, so it would also win over an ID among the columns,
            // because rowOf lets the later value stand.
            columns.emplace_back(QStringLiteral("ID"), lineId++);
            l.appendRow(rowOf(lineFields, columns));
        }
        ids.push_back(id);
    }
    // lineId is the next free number by now, so the count of lines written is one less.
    linesWritten = lineId - 1;
    s.Save(QDir(folder).filePath(QStringLiteral("BDayEndSales.XML")), PersistFormat::XML);
    l.Save(QDir(folder).filePath(QStringLiteral("BDayEndSalesLines.XML")), PersistFormat::XML);
    return ids;
}

// Fills the server state for one run: the paths, a new till database in st.db with its master
// data, and a new server database in cnServer with empty sales tables and the ledger. It expects
// the folder to exist and the state to have been reset.
void makeSite(const QString &folder, bool nothingChanged)
{
    ServerState &st = server();
    st.programFolder = folder;
    st.AppTitle = QStringLiteral("Dagsoppgjør for BrastelPOS");
    // The voucher and order files are both placed in this subfolder, so it is made before the
    // paths are set.
    QDir(folder).mkdir(QStringLiteral("out"));
    st.VoucherFileName = QDir(folder).filePath(QStringLiteral("out/Bilag.txt"));
    st.EDIFileName = QDir(folder).filePath(QStringLiteral("out/Ordre.txt"));
    st.Overwrite = QStringLiteral("1");
    st.db = std::make_shared<Database>();
    st.db->open(QDir(folder).filePath(QStringLiteral("BrastelPOS.mdb")), Database::OpenMode::Create);
    st.cnServer = std::make_shared<Database>();
    st.cnServer->open(QDir(folder).filePath(QStringLiteral("BRDayEndServer.mdb")), Database::OpenMode::Create);
    st.cnServer->CreateTable(salesTable(false));
    st.cnServer->CreateTable(salesLinesTable(false));
    createLedgerTable(*st.cnServer);
    Database &db = *st.db;
    const auto text = [](const char *n) { return ColumnSpec{QLatin1String(n), FieldType::Text, 50}; };
    const auto lng = [](const char *n) { return ColumnSpec{QLatin1String(n), FieldType::Long}; };
    const auto dbl = [](const char *n) { return ColumnSpec{QLatin1String(n), FieldType::Double}; };
    db.CreateTable({QStringLiteral("Customers"),
                    {lng("ID"), text("Name"), text("Address1"), text("Address2"), text("Address3"), text("Address4"),
                     text("PostalCode"), text("PostalAddress"), text("Phone"), text("Fax"), lng("CustPrGr"),
                     lng("CustPrG2"), text("EMail"), dbl("Discount"), lng("Status")},
                    {}});
    db.CreateTable({QStringLiteral("Products"),
                    {text("ID"), text("BarCode"), text("Description"), lng("ProdPrGr"), lng("ProdPrG2"), lng("Status")},
                    {}});
    db.CreateTable({QStringLiteral("PriceMatrix"), {text("ProdNo"), dbl("SalePr"), dbl("CstPr"), lng("Status")}, {}});
    db.CreateTable({QStringLiteral("Options"),
                    {lng("NextVoucherNo"), lng("CreditToOrder"), text("SalesAccount"), text("DefaultVATCode"),
                     text("Long1"), text("CashAccount"), lng("DeptNo"), text("StockNo"), lng("GrossPrices")},
                    {}});
    db.CreateTable({QStringLiteral("Tax"), {lng("TaxCode"), dbl("Rate")}, {}});
    // No column list is given, so the nine values follow the column order of the CreateTable
    // above; a column added or moved there must be matched here. SalesAccount gets '3000',
    // CashAccount '1900' and DeptNo 2.
    db.Execute(QStringLiteral("INSERT INTO Options VALUES (1, 0, '3000', '1', '7990', '1900', 2, '1', 0)"));
    db.Execute(QStringLiteral("INSERT INTO Tax VALUES (1, 25), (2, 15), (3, 12)"));
    // The till's register: 2,000 products and 500 customers, 200 of each
    // made or changed since the last run unless nothing changed.
    inTransaction(db, [&] {
        // One transaction around 4,500 inserts: 2,000 products, 2,000 prices and 500 customers.
        for (int i = 0; i < 2000; ++i) {
            // The first 200 numbers count as changed for products, prices and customers alike.
            // Customers and prices are then marked with status 2, products with status 1.
            const bool changed = !nothingChanged && i < 200;
            if (i < 500)
                db.Execute(QStringLiteral("INSERT INTO Customers (ID, Name, Status) VALUES (?, ?, ?)"),
                           {Value(10000 + i), Value(QStringLiteral("Kunde %1").arg(i)), Value(changed ? 2 : 0)});
            db.Execute(QStringLiteral("INSERT INTO Products (ID, Description, Status) VALUES (?, 'Vare', ?)"),
                       {Value(QStringLiteral("P%1").arg(i)), Value(changed ? 1 : 0)});
            db.Execute(QStringLiteral("INSERT INTO PriceMatrix (ProdNo, SalePr, Status) VALUES (?, 100, ?)"),
                       {Value(QStringLiteral("P%1").arg(i)), Value(changed ? 2 : 0)});
        }
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is no number, and the lower bound turns that or a negative count
    // into one run.
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const QByteArray base = qgetenv("BR_BENCH_DIR");
    // The XXXXXX is replaced by characters that make the name unique, and the folder is removed
    // with its contents when tmp is destroyed at the end of main.
    QTemporaryDir tmp(base.isEmpty() ? QDir::temp().filePath(QStringLiteral("visma_bench-XXXXXX"))
                                     : QDir(QString::fromLocal8Bit(base)).filePath(QStringLiteral("visma_bench-XXXXXX")));
    bench::printMachine("visma_bench", tmp.path());
    Operator op;
    setPrompt(&op);
    // Kept in rising order, because the cost per added line is worked out from each size and the
    // one before it.
    const std::vector<int> sizes =
        bench::smallestSize() ? std::vector<int>{25, 250} : std::vector<int>{100, 1000, 10000};
    // One run: the load of the data set and the road after it; with
    // `nothingChanged` no product or customer changed at the till.
    struct Run
    {
        // Seconds. The load is part of wall as well, so the two must not be added.
        double wall = 0, cpu = 0, load = 0;
    };
    // Builds a fresh site and data set, then times the load and the road. The set-up stays outside
    // the clock, and the result is checked after the clock has been read, so a run that did no
    // work cannot pass as a fast one.
    const auto runOnce = [&](int sales, const QString &folder, bool nothingChanged) {
        QDir().mkpath(folder);
        // Has to precede makeSite, which fills the state that is reset here.
        resetServerState();
        makeSite(folder, nothingChanged);
        const std::vector<qint64> ids = writeDataSet(folder, sales);

        Run run;
        QElapsedTimer t;
        t.start();
        const double cpu0 = cpuSeconds();
        LoadDayEndXML(*server().cnServer, QDir(folder).filePath(QStringLiteral("BDayEndSales.XML")),
                      QDir(folder).filePath(QStringLiteral("BDayEndSalesLines.XML")));
        run.load = t.nsecsElapsed() / 1e9;
        // The clock runs on over this check, so its cost is in wall and cpu but not in load, which
        // was read just before.
        bench::requireClosed(*server().cnServer, ids, "the data set");
        DayEndVisma(QStringLiteral("B"));
        run.wall = t.nsecsElapsed() / 1e9;
        run.cpu = cpuSeconds() - cpu0;
        const QFileInfo vouchers(server().VoucherFileName);
        // The sales file being gone from the folder is the sign that the data set was archived.
        // Together with a voucher file that is not empty, no failure flag and no message, it shows
        // that the run went the whole way.
        bench::requireWork(!server().DayEndFailed && op.messages == 0
                               && !QFileInfo::exists(QDir(folder).filePath(QStringLiteral("BDayEndSales.XML")))
                               && vouchers.exists() && vouchers.size() > 0,
                           "visma_bench",
                           QStringLiteral("%1 sales: the run did not deliver its vouchers and archive the data set "
                                          "without a word")
                               .arg(sales));
        return run;
    };
    std::map<int, double> cpuOf;
    std::map<int, qint64> linesOf;
    for (int sales : sizes) {
        std::vector<double> wall, cpu, loadWall;
        for (int r = 0; r < repeats; ++r) {
            // A folder of its own for each size and repeat, so no run meets the databases or
            // output of an earlier one.
            const Run run = runOnce(sales, QDir(tmp.path()).filePath(QStringLiteral("run-%1-%2").arg(sales).arg(r)), false);
            wall.push_back(run.wall);
            cpu.push_back(run.cpu);
            loadWall.push_back(run.load);
        }
        const bench::Spread w = bench::spreadOf(wall), c = bench::spreadOf(cpu), l = bench::spreadOf(loadWall);
        // Kept for the cost per added line further down. From 1,200 to 12,000 lines is 10,800
        // more; 1.08 s of extra CPU time would print as 100 µs per line.
        cpuOf[sales] = c.median;
        linesOf[sales] = linesWritten;
        std::printf("%6d sales, %7d lines: whole run with the load %.2f s wall (%.2f-%.2f), %.2f s CPU; the load "
                    "alone %.2f s wall\n",
                    sales, int(linesWritten), w.median, w.low, w.high, c.median, l.median);
        // With a median of 1.8 s this prints 2000. The small pair of sizes has no 1,000, so the
        // line is then left out.
        if (sales == 1000)
            std::printf("    till-days of 1,000 sales an hour, one after another: %.0f by wall time\n", 3600 / w.median);
        // Shows this size's result at once, before the next and longer size starts, even when the
        // output goes to a pipe.
        std::fflush(stdout);
    }
    // What a line added costs from one size to the next: the fixed cost drops out.
    for (size_t i = 1; i < sizes.size(); ++i)
        std::printf("from %d to %d sales: %.1f µs CPU per line added\n", sizes[i - 1], sizes[i],
                    (cpuOf[sizes[i]] - cpuOf[sizes[i - 1]]) / double(linesOf[sizes[i]] - linesOf[sizes[i - 1]]) * 1e6);
    {
        std::vector<double> wall, cpu;
        for (int r = 0; r < repeats; ++r) {
            const Run run = runOnce(1, QDir(tmp.path()).filePath(QStringLiteral("run-fixed-%1").arg(r)), true);
            wall.push_back(run.wall);
            cpu.push_back(run.cpu);
        }
        const bench::Spread w = bench::spreadOf(wall), c = bench::spreadOf(cpu);
        std::printf("the fixed cost: one sale, no master data changed: whole run %.3f s wall (%.3f-%.3f), %.3f s CPU\n",
                    w.median, w.low, w.high, c.median);
    }
    bench::printMachine("At the end", tmp.path());
    resetServerState();
    // op lives on main's stack, so the global prompt must let go of it before main returns.
    setPrompt(nullptr);
    return 0;
}
