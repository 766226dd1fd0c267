#include "app/TillRoutines.h"
#include "base/EndProgram.h"
#include "base/INIClass.h"
#include "core/CoreRoutines.h"
#include "core/FrmProgress.h"
#include "core/Startup.h"
#include "import/Import.h"
#include "recordset/PersistedRecordset.h"
#include "TestHelpers.h"
#include "TillKillFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace br::test {
namespace {

constexpr int NewProducts = 800;
constexpr int NewRules = 1200;
const QString ErrorQuestion = QString::fromUtf8("Skal programmet avslutte (data blir ikke lagret)?");
const std::string OldProducts = "9001, 9002";
const std::string OldRules = "9001|1|1, 9001|2|1, 9002|1|0";

// A silent full import from the export server's data files (800 products,
// 1,200 price rules) over a till with old master data, run in a child
// process that is killed with SIGKILL at a point of the run. The tax codes
// read over a connection that cannot be made: their error question is
// answered No. The parent then opens what the kill left.
class ImportKillTest : public TillKillTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        writeDataFiles(NewProducts, NewRules);
        makeTemplate([](Database &db) {
            db.Execute("INSERT INTO Tax (TaxCode, Rate) VALUES (3, 25)");
            db.Execute("INSERT INTO Products (ID, Description, Price, VATCode) VALUES ('9001', 'Gammel vare', 10, 3)");
            db.Execute("INSERT INTO Products (ID, Description, Price, VATCode) VALUES ('9002', 'Gammel vare 2', 20, 3)");
            // Rules made in the till and not yet sent (Status 1) beside a sent one.
            db.Execute("INSERT INTO PriceMatrix (ProdNo, CustNo, Status, SalePr) VALUES ('9001', 1, 1, 9)");
            db.Execute("INSERT INTO PriceMatrix (ProdNo, CustNo, Status, SalePr) VALUES ('9001', 2, 1, 8)");
            db.Execute("INSERT INTO PriceMatrix (ProdNo, CustNo, Status, SalePr) VALUES ('9002', 1, 0, 18)");
            db.Execute("UPDATE Options SET ConnectStringOLEDB = ?, ProductImportQuery = 'SELECT * FROM Prod', "
                       "PriceImportQuery = 'SELECT * FROM PrDcMat', ScanCodeImportQuery = NULL, GrossPrices = 1, "
                       "RoundOffPrice = 0",
                       std::vector<Value>{QStringLiteral("Driver={Ingen slik driver};Server=regnskap;UID=kasse")});
        });
        routines::AmountDue.bind([] { return 0.0; });
    }
    void TearDown() override { routines::AmountDue.unbind(); }

    // The products and price rules as the export server writes them, in its
    // compact form, with the columns of the import's small fixtures.
    void writeDataFiles(int newProducts, int newRules)
    {
        PersistedRecordset sample = PersistedRecordset::open(T(BR_TEST_FIXTURES "/import/products.xml"));
        PersistedRecordset products(sample.fields());
        for (int n = 1; n <= newProducts; ++n)
            products.appendRow({productID(n), Value(), QStringLiteral("Vare %1").arg(n), 10.0 + n % 100, 3});
        products.Save(productsFile());

        PersistedRecordset rule = PersistedRecordset::open(T(BR_TEST_FIXTURES "/import/pricematrix.xml"));
        std::vector<Value> values;
        for (int i = 0; i < rule.fieldCount(); ++i)
            values.push_back(rule.value(i));
        PersistedRecordset rules(rule.fields());
        for (int n = 1; n <= newRules; ++n) {
            values[rule.fieldIndex("ProdNo")] = productID(n % newProducts + 1);
            values[rule.fieldIndex("CustNo")] = 10000 + n;
            rules.appendRow(values);
        }
        rules.Save(rulesFile());
    }

    static QString productID(int n) { return QStringLiteral("P%1").arg(n, 5, 10, QLatin1Char('0')); }
    QString productsFile() const { return m_data.filePath("produkter.dat"); }
    QString rulesFile() const { return m_data.filePath("priser.dat"); }

    // The till of the folder, set to read the data files.
    void openForImport(const QString &folder)
    {
        openTill(folder);
        GlobalState &g = gs();
        g.XMLFileNameForProducts = productsFile();
        g.XMLFileNameForPriceMatrix = rulesFile();
        g.SubProducts = "0";
    }

    // The whole silent run, the tax codes' error answered No; the window
    // is handed to `watch` when it shows.
    static bool runImport(const std::function<void(FrmProgress &)> &watch = {},
                          const std::function<void()> &atErrorQuestion = {})
    {
        ScriptedPrompt script;
        ScopedPrompt prompts(script);
        script.expectForm<FrmProgress>("frmProgress", [&](FrmProgress &window) {
            if (watch)
                watch(window);
        });
        auto &question = script.expectMessage(ErrorQuestion, MsgResult::No).withTitle("Feilmelding");
        if (atErrorQuestion)
            question.whileShown(atErrorQuestion);
        const bool done = ImportProductsVBus(true);
        script.verify();
        return done && !::testing::Test::HasFailure();
    }

    // A table's rows in short, so that a failure stays readable: every row
    // of a few, else the count with the first and the last.
    static std::string rows(const char *sql)
    {
        QStringList out;
        auto rs = gs().db->OpenRecordset(sql, dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            QStringList row;
            for (int i = 0; i < rs->fieldCount(); ++i)
                row << rs->value(i).toText();
            out << row.join('|');
        }
        if (out.size() <= 5)
            return out.join(", ").toStdString();
        return QStringLiteral("%1 rows: %2 .. %3").arg(out.size()).arg(out.first(), out.last()).toStdString();
    }

    QTemporaryDir m_data;
};

QString walOf(const QString &folder)
{
    return folder + "/BrastelPOS.mdb-wal";
}

// Where the child is killed: when the bar of the section whose maximum is
// `barMax` reaches `barValue` in the pass that writes (the second time: the
// first pass reads the rows and writes nothing), or (barMax 0) while the tax
// codes' error question is shown. What the parent must find: the new products or the old
// ones whole, the new rules or exactly the old ones.
struct KillPoint
{
    const char *name;
    int barMax;
    int barValue;
    bool newProducts;
    bool newRules;
};

TEST_F(ImportKillTest, AKilledImportKeepsEachTableWholeOldOrNewAndTheNextRunReplacesThem)
{
    const KillPoint points[] = {
        {"half the products stored", NewProducts + 1, NewProducts / 2, false, false},
        {"half the price rules stored", NewRules + 1, NewRules / 2, true, false},
        {"every price rule stored, not yet committed", NewRules + 1, NewRules + 1, true, false},
        {"the tax codes' error question shown", 0, 0, true, true},
    };
    // Every new row once, and nothing of the old ones.
    const std::string newProducts = "800 rows: P00001 .. P00800";
    const std::string newRules = "1200 rows: P00001|10800| .. P00800|10799|";
    for (const KillPoint &at : points) {
        SCOPED_TRACE(at.name);
        const QString folder = freshFolder();
        const QString sizes = folder + "/wal-sizes.txt";
        const pid_t pid = ::fork();
        if (pid == 0) {
            openForImport(folder);
            // A page cache far smaller than the section's rows, as a large
            // register has: uncommitted pages reach the log before the kill.
            gs().db->OpenRecordset("PRAGMA cache_size = 10", dbOpenSnapshot);
            qint64 walAtSectionStart = -1;
            int hits = 0;
            int lastValue = -1;
            auto kill = [&] {
                QFile out(sizes);
                if (out.open(QIODevice::WriteOnly))
                    out.write(QByteArray::number(walAtSectionStart) + ' '
                              + QByteArray::number(QFileInfo(walOf(folder)).size()));
                out.close();
                ::raise(SIGKILL);
            };
            runImport(
                [&](FrmProgress &window) {
                    window.ProgressBar.addChangeListener([&] {
                        const ProgressBarControl &bar = window.ProgressBar;
                        // A value reached, not a range set around it.
                        const bool moved = bar.value() != lastValue;
                        lastValue = bar.value();
                        if (!moved || bar.max() != at.barMax || bar.value() != at.barValue)
                            return;
                        // The log as the reading pass left it, which wrote nothing.
                        if (++hits == 1)
                            walAtSectionStart = QFileInfo(walOf(folder)).size();
                        else
                            kill();
                    });
                },
                [&] {
                    if (at.barMax == 0)
                        kill();
                });
            ::_exit(3); // not killed: the point was never reached
        }
        int raw = 0;
        ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL) << "status " << raw;

        if (at.barMax != 0) {
            // Rows of the section had reached the disk, uncommitted, when it died.
            const QList<QByteArray> wal = fileBytes(sizes).split(' ');
            ASSERT_EQ(wal.size(), 2);
            EXPECT_GT(wal[1].toLongLong(), wal[0].toLongLong()) << "the log did not grow within the section";
        }

        openForImport(folder);
        EXPECT_EQ(scalar("PRAGMA integrity_check").toText(), "ok");
        EXPECT_EQ(rows("SELECT ID FROM Products ORDER BY ID"), at.newProducts ? newProducts : OldProducts);
        EXPECT_EQ(rows("SELECT ProdNo, CustNo, Status FROM PriceMatrix ORDER BY ProdNo, CustNo"),
                  at.newRules ? newRules : OldRules);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM Tax").toInteger(), 1);

        // The next run replaces both tables whole.
        EXPECT_TRUE(runImport());
        EXPECT_EQ(scalar("PRAGMA integrity_check").toText(), "ok");
        EXPECT_EQ(rows("SELECT ID FROM Products ORDER BY ID"), newProducts);
        EXPECT_EQ(rows("SELECT ProdNo, CustNo, Status FROM PriceMatrix ORDER BY ProdNo, CustNo"), newRules);
        closeTill();
    }
}

// The fault sweeps' register: a few rows, so that a run passes few points.
constexpr int FewProducts = 30;
constexpr int FewRules = 40;

// How the import is started: from the back office's menu, an operator at
// the window answering each error question No, or as the command-line job
// (-PRODIMP) with nobody to answer, its messages on standard error. The job
// imports the products only: the tax codes come over the connection, which
// this till cannot make.
enum class ImportRoad { Window, CommandLine };

class ImportFaultTest : public ImportKillTest
{
protected:
    void SetUp() override
    {
        ImportKillTest::SetUp();
        writeDataFiles(FewProducts, FewRules);
        m_productsBytes = fileBytes(productsFile());
        m_rulesBytes = fileBytes(rulesFile());
        ASSERT_TRUE(m_root.isValid());
        m_rootBefore = qgetenv("BRASTELPOS_ROOT");
        qputenv("BRASTELPOS_ROOT", m_root.path().toLocal8Bit());
    }
    void TearDown() override
    {
        qputenv("BRASTELPOS_ROOT", m_rootBefore);
        ImportKillTest::TearDown();
    }

    // A fresh till; for the job, its settings beside the database (the
    // folder is the program's too) and no price import: no query and no
    // file (a file named without its query is an import left out, which
    // the job tells as an error).
    QString prepared(ImportRoad road)
    {
        const QString folder = freshFolder();
        if (road == ImportRoad::Window)
            return folder;
        INIClass ini;
        ini.setFileName(folder + "/BrastelPOS.ini");
        for (const auto &[key, value] : {std::pair{"Datapath", folder}, std::pair{"XMLFileNameForProducts", productsFile()},
                                         std::pair{"SubProducts", QStringLiteral("0")}})
            EXPECT_TRUE(ini.WriteValue(QStringLiteral("General"), QString::fromLatin1(key), value));
        Database db;
        db.open(folder + "/BrastelPOS.mdb");
        db.Execute("UPDATE Options SET PriceImportQuery = NULL");
        return folder;
    }

    // One import on the road, in this process; the exit status it ended
    // with (-1: it returned) after what it told. `quiet` runs the window's
    // import without its questions, index rebuild and end.
    static QStringList runOn(ImportRoad road, const QString &folder, FaultPrompt &op, bool quiet = false,
                             const QString &commandLine = QStringLiteral("-PRODIMP"))
    {
        OperatorPrompt *const previous = setPrompt(&op);
        const EndProgramHandler before = setEndProgramHandler(throwProgramEnded);
        const QString cwd = QDir::currentPath();
        int status = -1;
        if (road == ImportRoad::Window) {
            op.answer(QStringLiteral("Skal import av produkter"), MsgResult::Yes);
            try {
                ImportProductsVBus(quiet);
            } catch (const ProgramEnded &end) {
                status = end.exitCode;
            }
        } else {
            // Standard error to a file of its own outside the folder, read
            // back as the job's one text.
            bindTillRoutines();
            // The job reads its own settings file, which names no price
            // file: none stays from the window's road.
            gs().XMLFileNameForPriceMatrix.clear();
            std::FILE *log = std::tmpfile();
            std::fflush(stderr);
            const int saved = ::dup(2);
            ::dup2(::fileno(log), 2);
            try {
                Main(commandLine, folder);
            } catch (const ProgramEnded &end) {
                status = end.exitCode;
            }
            std::fflush(stderr);
            ::dup2(saved, 2);
            ::close(saved);
            QByteArray text;
            std::rewind(log);
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, log)) > 0;)
                text.append(buffer, qsizetype(n));
            std::fclose(log);
            if (!text.isEmpty())
                op.told << QString::fromLocal8Bit(text);
        }
        setEndProgramHandler(before);
        setPrompt(previous);
        QDir::setCurrent(cwd);
        return op.told << QStringLiteral("(status %1)").arg(status);
    }

    static int statusOf(const QStringList &told)
    {
        return told.isEmpty() ? -2 : told.last().mid(8).chopped(1).toInt();
    }

    struct Register
    {
        std::string products;
        std::string rules;
        std::string check;
        qint64 taxCodes = 0;
    };
    static Register see(const QString &folder)
    {
        openTill(folder);
        Register r{rows("SELECT ID FROM Products ORDER BY ID"),
                   rows("SELECT ProdNo, CustNo, Status FROM PriceMatrix ORDER BY ProdNo, CustNo"),
                   scalar("PRAGMA integrity_check").toText().toStdString(),
                   scalar("SELECT COUNT(*) FROM Tax").toInteger()};
        closeTill();
        return r;
    }

    // The sweep of one road through every fault mode.
    void sweep(ImportRoad road, const char *name)
    {
        // The run that nothing stops, for the register a whole run leaves.
        const QString reference = prepared(road);
        openForImport(reference);
        FaultPrompt clean;
        const QStringList cleanTold = runOn(road, reference, clean);
        closeTill();
        const Register whole = see(reference);
        ASSERT_EQ(whole.products, QStringLiteral("%1 rows: P00001 .. P%2").arg(FewProducts).arg(FewProducts, 5, 10, QLatin1Char('0')).toStdString())
            << cleanTold.join(" | ").toStdString();
        ASSERT_EQ(whole.rules == OldRules, road == ImportRoad::CommandLine) << whole.rules;
        if (road == ImportRoad::CommandLine) {
            ASSERT_EQ(statusOf(cleanTold), 0) << cleanTold.join(" | ").toStdString();
        }

        for (const FaultMode &mode : faultModes()) {
            SCOPED_TRACE(mode.name);
            QElapsedTimer clock;
            clock.start();
            FaultSweep sweep;
            sweep.prepare = [&] { return prepared(road); };
            if (road == ImportRoad::Window)
                sweep.open = [this](const QString &folder) { openForImport(folder); };
            sweep.scenario = [road](const QString &folder, FaultPrompt &op) {
                runOn(road, folder, op);
                return 0;
            };
            // A second import in the same process, on the till the first left.
            sweep.goOn = [road](const QString &folder, FaultPrompt &op) { runOn(road, folder, op, true); };
            sweep.judgeAfter = [&](const QString &folder, const FaultRun &run, QString *why) {
                const Register r = see(folder);
                *why = QStringLiteral("after a second import products %1, rules %2, check %3")
                           .arg(QString::fromStdString(r.products), QString::fromStdString(r.rules),
                                QString::fromStdString(r.check));
                return r.products == whole.products && r.rules == whole.rules && r.check == "ok" && r.taxCodes == 1
                       && (road == ImportRoad::Window || statusOf(run.toldAfter) == 0);
            };
            sweep.judge = [&](const QString &folder, const FaultRun &run, QString *why) {
                const Register r = see(folder);
                const int status = statusOf(run.told);
                const bool newProducts = r.products == whole.products;
                const bool newRules = r.rules == whole.rules;
                const bool done = newProducts && newRules;
                *why = QStringLiteral("products %1, rules %2, status %3; told [%4]")
                           .arg(QString::fromStdString(r.products), QString::fromStdString(r.rules))
                           .arg(status)
                           .arg(run.told.join(" | "));
                KillOutcome outcome = done ? KillOutcome::Whole : KillOutcome::RolledBack;
                // Each table whole, the new rows or the old; the files the
                // export server delivered as they were.
                if (r.check != "ok" || !(newProducts || r.products == OldProducts)
                    || !(newRules || r.rules == OldRules) || r.taxCodes != 1)
                    outcome = KillOutcome::Broken;
                if (fileBytes(productsFile()) != m_productsBytes || fileBytes(rulesFile()) != m_rulesBytes) {
                    *why += QStringLiteral("; a data file changed");
                    outcome = KillOutcome::Broken;
                }
                // A job that left a table as it was does not end as done.
                if (!done && road == ImportRoad::CommandLine && status != 1) {
                    *why += QStringLiteral("; the job ended with status %1").arg(status);
                    outcome = KillOutcome::Broken;
                }
                // Nor does a window say the import is done.
                if (!done && !run.told.filter(QStringLiteral("Import er nå ferdig")).isEmpty()) {
                    *why += QStringLiteral("; told the import was done");
                    outcome = KillOutcome::Broken;
                }
                // The next run, nothing failing, gives the register once.
                openForImport(folder);
                FaultPrompt again;
                const QStringList told = runOn(road, folder, again, true);
                closeTill();
                const Register after = see(folder);
                if (after.products != whole.products || after.rules != whole.rules || after.check != "ok") {
                    *why += QStringLiteral("; after the next run products %1, rules %2, told [%3]")
                                .arg(QString::fromStdString(after.products), QString::fromStdString(after.rules),
                                     told.join(" | "));
                    outcome = KillOutcome::Broken;
                }
                return outcome;
            };
            // From the window, the run ends by rebuilding the till's indexes:
            // more than nine points in ten, each failure passed over (a missing
            // index is rebuilt at the next start). The product section's own
            // points are each swept by the job, so the window's run is sampled.
            if (road == ImportRoad::Window)
                sweep.every = 5;
            const FaultTally tally = runFaultSweep(withMode(sweep, mode, road == ImportRoad::Window ? 15 : 3));
            std::cout << "import, " << name << ", " << mode.name << ": " << tally.summary().toStdString() << " ("
                      << clock.elapsed() << " ms)\n";
            EXPECT_EQ(tally.broken, 0) << tally.faults.join('\n').toStdString();
            if (!tally.sampled) {
                EXPECT_GT(tally.stopped, 0);
            }
        }
    }

    // The customer job (-CUSTIMP) the same way: customers and salespeople
    // from the data files, over a till with one of each of its own.
    void customerJobSweep()
    {
        const QString customersFile = QStringLiteral(BR_TEST_FIXTURES "/import/customers-update.xml");
        const QString selBuyFile = QStringLiteral(BR_TEST_FIXTURES "/import/selbuy-update.xml");
        const QByteArray files = fileBytes(customersFile) + fileBytes(selBuyFile);
        const auto prepare = [&] {
            const QString folder = prepared(ImportRoad::CommandLine);
            INIClass ini;
            ini.setFileName(folder + "/BrastelPOS.ini");
            EXPECT_TRUE(ini.WriteValue(QStringLiteral("General"), QStringLiteral("XMLFileNameForCustomers"), customersFile));
            EXPECT_TRUE(ini.WriteValue(QStringLiteral("General"), QStringLiteral("XMLFileNameForSelBuy"), selBuyFile));
            Database db;
            db.open(folder + "/BrastelPOS.mdb");
            db.Execute("UPDATE Options SET CustomerImportQuery = 'SELECT * FROM Actor', SelBuyImportQuery = 'SELECT * FROM Empl'");
            db.Execute("INSERT INTO Customers (ID, Name) VALUES (9001, 'Gammel kunde')");
            db.Execute("INSERT INTO SelBuy (ID, Name) VALUES (99, 'Gammel selger')");
            return folder;
        };
        const auto see = [](const QString &folder) {
            openTill(folder);
            const std::string r = rows("SELECT ID, Name FROM Customers ORDER BY ID, Name") + " / "
                                  + rows("SELECT ID, Name FROM SelBuy ORDER BY ID") + " / "
                                  + scalar("PRAGMA integrity_check").toText().toStdString();
            closeTill();
            return r;
        };
        const QString reference = prepare();
        const std::string old = see(reference);
        FaultPrompt clean;
        const QStringList cleanTold = runOn(ImportRoad::CommandLine, reference, clean, false, QStringLiteral("-CUSTIMP"));
        closeTill();
        const std::string whole = see(reference);
        ASSERT_EQ(statusOf(cleanTold), 0) << cleanTold.join(" | ").toStdString();
        ASSERT_NE(whole, old);
        const std::string oldCustomers = old.substr(0, old.find(" / "));
        const std::string oldSalespeople = old.substr(old.find(" / ") + 3);

        for (const FaultMode &mode : faultModes()) {
            SCOPED_TRACE(mode.name);
            QElapsedTimer clock;
            clock.start();
            FaultSweep sweep;
            sweep.prepare = prepare;
            sweep.scenario = [](const QString &folder, FaultPrompt &op) {
                runOn(ImportRoad::CommandLine, folder, op, false, QStringLiteral("-CUSTIMP"));
                return 0;
            };
            sweep.goOn = [](const QString &folder, FaultPrompt &op) {
                runOn(ImportRoad::CommandLine, folder, op, false, QStringLiteral("-CUSTIMP"));
            };
            sweep.judgeAfter = [&](const QString &folder, const FaultRun &run, QString *why) {
                const std::string r = see(folder);
                *why = QStringLiteral("after a second job %1").arg(QString::fromStdString(r));
                return r == whole && statusOf(run.toldAfter) == 0;
            };
            sweep.judge = [&](const QString &folder, const FaultRun &run, QString *why) {
                const std::string r = see(folder);
                const int status = statusOf(run.told);
                *why = QStringLiteral("%1, status %2; told [%3]")
                           .arg(QString::fromStdString(r))
                           .arg(status)
                           .arg(run.told.join(" | "));
                const std::string customers = r.substr(0, r.find(" / "));
                const std::string rest = r.substr(r.find(" / ") + 3);
                const std::string wholeCustomers = whole.substr(0, whole.find(" / "));
                const std::string wholeRest = whole.substr(whole.find(" / ") + 3);
                const bool done = r == whole;
                KillOutcome outcome = done ? KillOutcome::Whole : KillOutcome::RolledBack;
                // Each table whole, new or old, the data files as delivered.
                if ((customers != wholeCustomers && customers != oldCustomers)
                    || (rest != wholeRest && rest != oldSalespeople)
                    || fileBytes(customersFile) + fileBytes(selBuyFile) != files)
                    outcome = KillOutcome::Broken;
                if (!done && status != 1) {
                    *why += QStringLiteral("; the job ended with status %1").arg(status);
                    outcome = KillOutcome::Broken;
                }
                FaultPrompt again;
                const QStringList told = runOn(ImportRoad::CommandLine, folder, again, false, QStringLiteral("-CUSTIMP"));
                closeTill();
                if (see(folder) != whole || statusOf(told) != 0) {
                    *why += QStringLiteral("; after the next run %1, told [%2]")
                                .arg(QString::fromStdString(see(folder)), told.join(" | "));
                    outcome = KillOutcome::Broken;
                }
                return outcome;
            };
            const FaultTally tally = runFaultSweep(withMode(sweep, mode));
            std::cout << "import, customer job, " << mode.name << ": " << tally.summary().toStdString() << " ("
                      << clock.elapsed() << " ms)\n";
            EXPECT_EQ(tally.broken, 0) << tally.faults.join('\n').toStdString();
            if (!tally.sampled) {
                EXPECT_GT(tally.stopped, 0);
            }
        }
    }

    QTemporaryDir m_root;
    QByteArray m_rootBefore;
    QByteArray m_productsBytes;
    QByteArray m_rulesBytes;
};

// A failing write at each point of the import: each table whole, old or
// new, the data files as delivered, the cause told in Norwegian (a job's
// status says it failed), and the next run gives the register once.
TEST_F(ImportFaultTest, AnImportStoppedByAFailingDiskAtAnyPointIsToldAndDoneOnceAfter)
{
    sweep(ImportRoad::Window, "from the window");
}

TEST_F(ImportFaultTest, AnImportJobStoppedByAFailingDiskAtAnyPointEndsFailedWithTheCauseAndIsDoneOnceAfter)
{
    sweep(ImportRoad::CommandLine, "command-line job");
}

TEST_F(ImportFaultTest, ACustomerJobStoppedByAFailingDiskAtAnyPointEndsFailedWithTheCauseAndIsDoneOnceAfter)
{
    customerJobSweep();
}

} // namespace
} // namespace br::test
