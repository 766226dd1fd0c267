#include "core/CoreRoutines.h"
#include "core/FrmProgress.h"
#include "import/Import.h"
#include "recordset/PersistedRecordset.h"
#include "TestHelpers.h"
#include "TillKillFixture.h"

#include <QFileInfo>

#include <string>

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
        writeDataFiles();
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
    void writeDataFiles()
    {
        PersistedRecordset sample = PersistedRecordset::open(T(BR_TEST_FIXTURES "/import/products.xml"));
        PersistedRecordset products(sample.fields());
        for (int n = 1; n <= NewProducts; ++n)
            products.appendRow({productID(n), Value(), QStringLiteral("Vare %1").arg(n), 10.0 + n % 100, 3});
        products.Save(productsFile());

        PersistedRecordset rule = PersistedRecordset::open(T(BR_TEST_FIXTURES "/import/pricematrix.xml"));
        std::vector<Value> values;
        for (int i = 0; i < rule.fieldCount(); ++i)
            values.push_back(rule.value(i));
        PersistedRecordset rules(rule.fields());
        for (int n = 1; n <= NewRules; ++n) {
            values[rule.fieldIndex("ProdNo")] = productID(n % NewProducts + 1);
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

} // namespace
} // namespace br::test
