#include "sales/Codes.h"
#include "sale/ProductEntry.h"
#include "sale/SaleClose.h"
#include "sale/SaleLine.h"
#include "sale/SaleStart.h"
#include "tender/Tenders.h"
#include "TillKillFixture.h"

#include <QFile>

namespace br::test {
namespace {

// What a power cut can take: the commits written to the log since its last
// sync. A copy of the database and of its log cut back (no -shm) is what the
// disk may hold after one.
class PowerCutTest : public TillKillTest
{
protected:
    void SetUp() override
    {
        makeTemplate([](Database &db) {
            addSmallRegister(db);
            db.Execute("UPDATE Options SET NextReceiptNo = 1000, StockNo = 1");
            db.Execute("UPDATE Products SET DefaultQty = 1, Factor = 1");
        });
        m_folder = freshFolder();
        openTill(m_folder);
        m_recorder.replace(routines::tbProductID_Validate, &br::tbProductID_Validate);
        m_recorder.replace(routines::tbProductID_Change, &br::tbProductID_Change);
        m_recorder.replace(routines::SaleReset, &br::SaleReset);
        m_recorder.replace(routines::AddSalesLine, &br::AddSalesLine);
        m_recorder.replace(routines::CloseSale, &br::CloseSale);
        frmMain().setKeyPreview(true);
        armKillPoints(m_folder, 0);
    }
    void TearDown() override { disarmKillPoints(); }

    static void scan(const QString &number)
    {
        frmMain().tbProductID.SetFocus();
        frmMain().tbProductID.setText(QString());
        frmMain().typeKeys(number + QStringLiteral("\r"));
    }

    QString wal() const { return m_folder + QStringLiteral("/BrastelPOS.mdb-wal"); }

    // The database with its log cut back to `walSize` bytes, in a folder of its own.
    QString cutCopy(qint64 walSize)
    {
        m_copies.push_back(std::make_unique<QTemporaryDir>());
        const QString folder = m_copies.back()->path();
        EXPECT_TRUE(QFile::copy(m_folder + QStringLiteral("/BrastelPOS.mdb"), folder + QStringLiteral("/BrastelPOS.mdb")));
        QFile from(wal());
        EXPECT_TRUE(from.open(QIODevice::ReadOnly));
        QFile to(folder + QStringLiteral("/BrastelPOS.mdb-wal"));
        EXPECT_TRUE(to.open(QIODevice::WriteOnly));
        to.write(from.read(walSize));
        return folder;
    }

    QString m_folder;
    ScriptedPrompt m_script;
    ScopedPrompt m_prompts{m_script};
    RoutineRecorder m_recorder;
    std::vector<std::unique_ptr<QTemporaryDir>> m_copies;
};

TEST_F(PowerCutTest, LinesOfTheOpenSaleWaitForTheNextPaymentOrCancelWhichWaitsForTheDisk)
{
    // The first write of the log writes its header, which SQLite syncs.
    scan("P95");
    const int syncsAtStart = syncPointsPassed();
    scan("P95");
    ASSERT_EQ(scalar("SELECT COUNT(*) FROM SalesLines WHERE SalesID = 1000").toInteger(), 2);
    EXPECT_EQ(syncPointsPassed(), syncsAtStart) << "a scanned line waits for no sync";
    m_script.expectInput("Kontanter (NOK):", QStringLiteral("200"));
    EditCash();
    m_script.verify();
    ASSERT_EQ(scalar("SELECT SalesType FROM Sales WHERE ID = 1000").toInteger(), code(SalesTypeCode::Completed));
    EXPECT_GT(syncPointsPassed(), syncsAtStart) << "the tender and the close wait for the disk";

    // After the close everything up to here is on the disk; the lines of the
    // next sale are not yet.
    const qint64 durable = QFileInfo(wal()).size();
    const int syncsAtClose = syncPointsPassed();
    constexpr int lines = 5;
    for (int i = 0; i < lines; ++i)
        scan("P95");
    ASSERT_EQ(scalar("SELECT COUNT(*) FROM SalesLines WHERE SalesID = 1001").toInteger(), lines);
    EXPECT_EQ(syncPointsPassed(), syncsAtClose) << "lines of an open sale wait for no sync";
    const qint64 written = QFileInfo(wal()).size();
    ASSERT_GT(written, durable);

    // The log lost back to its last sync, torn in the middle of a later
    // line, or not at all: each copy opens whole with the paid sale, and
    // holds the next sale's first lines, fewer or all of them.
    const qint64 frame = 24 + scalar("PRAGMA page_size").toInteger(); // a frame of the log
    struct Cut
    {
        qint64 walSize;
        int atLeast, atMost;
    };
    for (const Cut &cut : {Cut{durable, 0, 0}, Cut{durable + frame + 100, 0, lines - 1},
                           Cut{(durable + written) / 2, 0, lines - 1}, Cut{written, lines, lines}}) {
        const QString folder = cutCopy(cut.walSize);
        Database copy;
        copy.open(folder + QStringLiteral("/BrastelPOS.mdb"));
        auto value = [&](const QString &sql) {
            auto rs = copy.OpenRecordset(sql, dbOpenSnapshot);
            return rs->Eof() ? Value() : rs->value(0);
        };
        SCOPED_TRACE(cut.walSize);
        EXPECT_EQ(value("PRAGMA integrity_check").toText(), "ok");
        EXPECT_EQ(value("SELECT SalesType FROM Sales WHERE ID = 1000").toInteger(), code(SalesTypeCode::Completed));
        EXPECT_EQ(value("SELECT COUNT(*) FROM SalesLines WHERE SalesID = 1000 AND TransType = 10").toInteger(), 1);
        EXPECT_DOUBLE_EQ(value("SELECT StockBalance FROM Products WHERE ID = 'P95'").toDouble(), 8);
        const qint64 kept = value("SELECT COUNT(*) FROM SalesLines WHERE SalesID = 1001").toInteger();
        EXPECT_GE(kept, cut.atLeast);
        EXPECT_LE(kept, cut.atMost);
        EXPECT_EQ(value("SELECT COALESCE(MAX(LineNo), 0) FROM SalesLines WHERE SalesID = 1001").toInteger(), kept)
            << "the lines kept are the first ones";
        if (kept > 0) {
            EXPECT_EQ(value("SELECT SalesType FROM Sales WHERE ID = 1001").toInteger(), code(SalesTypeCode::InProgress));
        }
        copy.Close();
    }

    // Cancelling the open sale waits for the disk as a payment does.
    m_script.expectMessage("Skal salget avbrytes?", MsgResult::Yes);
    SaleReset();
    m_script.verify();
    EXPECT_GT(syncPointsPassed(), syncsAtClose);
}

} // namespace
} // namespace br::test
