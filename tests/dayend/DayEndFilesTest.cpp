// The day-end's files as a run delivers them: the voucher batch file with
// its firm frame, master-data records and vouchers, and the order file, each
// written in memory, put in place with replaceFile and only then followed by
// the Status reset in the run's transaction.

#include "AccountingWorkFile.h"
#include "DayEndFilesFixture.h"
#include "DayEndOrders.h"
#include "MasterDataTransfer.h"
#include "VoucherFile.h"
#include "VoucherWorkFile.h"

#include <QDir>
#include <QFile>

using namespace br;
using namespace br::test;

namespace {

const char *const OverwriteQuestion = "Filen med bunter og bilag finnes fra før. Skal den overskrives?";

// What the voucher sections write; their values are theirs, here constants.
void writeVouchers(QByteArray &file)
{
    VoucherFileWriter w(file);
    w.WriteVoucherBatchHead(20240131, T("Overføring fra butikkdata"), "1");
    VoucherRow r;
    r.VoNo = 501;
    r.VoDt = 20240131;
    r.DbAcCl = r.DbAcNo = r.DbTxCd = r.CrAcCl = r.CrAcNo = r.CrTxCd = 0;
    r.InvoNo = 17;
    r.Task = r.DueDt = 0;
    r.R1 = "2";
    r.R2 = r.R3 = r.R4 = r.R5 = r.R6 = 0;

    VoucherRow sale = r;
    sale.VoTp = 11;
    sale.Txt = "Salg";
    sale.CrAcNo = 3000;
    sale.CrTxCd = 1;
    sale.Am = 1234.5;
    w.WriteVoucherLine(sale);

    VoucherRow cash = r;
    cash.VoTp = 88;
    cash.Txt = "Kontanter";
    cash.DbAcNo = 1900;
    cash.Am = roundToCents(1000.1 + 234.4);
    cash.Ref = " K1 ";
    w.WriteVoucherLine(cash);

    VoucherRow rounding = r;
    rounding.VoTp = 39;
    rounding.Txt = "Avrunding";
    rounding.DbAcNo = 7790;
    rounding.Am = roundToCents(0.1 + 0.2 - 0.3);
    w.WriteVoucherLine(rounding);
}

class DayEndFilesTest : public DayEndFilesFixture
{
protected:
    // A run with products and customers and vouchers ticked, up to the
    // final answer. Yes delivers and then resets in the transaction.
    void run(const QString &firmNo, const QString &overwrite, bool confirm)
    {
        Database &db = till.db();
        db.BeginTrans();
        QByteArray vouchers = OpenVoucherWorkFile(voucherFile(), overwrite, firmNo);
        QByteArray orders = startOrderWorkFile(orderFile());
        auto sales = selectedSales();
        WriteDayEndOrders(db, *gs().rsOptions, *sales, orders, gs().EDILineNo);
        VoucherFileWriter w(vouchers);
        const MasterDataRows exported = WriteMasterDataRecords(db, *gs().rsOptions, w);
        writeVouchers(vouchers);
        if (!confirm) {
            db.Rollback();
            return;
        }
        deliverWorkFile(orderFile(), orders);
        CloseVoucherWorkFile(vouchers, firmNo);
        deliverWorkFile(voucherFile(), vouchers);
        ResetMasterDataStatus(db, exported);
        db.CommitTrans();
    }

    QString voucherFile() const { return path("bilag.txt"); }
    QString orderFile() const { return path("ordre.edi"); }

    qint64 changedRows()
    {
        return till.scalar(T("SELECT (SELECT COUNT(*) FROM Customers WHERE Status <> 0) + "
                             "(SELECT COUNT(*) FROM Products WHERE Status <> 0) + "
                             "(SELECT COUNT(*) FROM PriceMatrix WHERE Status <> 0)"))
            .toInteger();
    }
};

TEST_F(DayEndFilesTest, FilesOfADayWithTheFirmFrame)
{
    run(T("12"), T("0"), true);
    EXPECT_EQ(fileBytes(voucherFile()), golden("voucher-firm12.txt"));
    EXPECT_EQ(fileBytes(orderFile()), golden("orders-day.txt"));
    EXPECT_EQ(changedRows(), 0);
    // The rows with no Status are left as they are.
    EXPECT_TRUE(till.scalar(T("SELECT Status FROM Customers WHERE ID = 10003")).isNull());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"bilag.txt", "ordre.edi"}));
}

TEST_F(DayEndFilesTest, WithoutACompanyNumberTheFileHasNoFrame)
{
    run(T("0"), T("0"), true);
    EXPECT_EQ(fileBytes(voucherFile()), golden("voucher-nofirm.txt"));
}

TEST_F(DayEndFilesTest, KeepingTheOldFileGivesItASecondFrame)
{
    ASSERT_TRUE(writeBytes(voucherFile(), golden("voucher-earlier.txt")));
    ASSERT_TRUE(writeBytes(orderFile(), "7;6;\r\nH; ; ;4;\r\n"));
    script.expectMessage(T(OverwriteQuestion), MsgResult::No).withTitle("BrastelPOS");
    run(T("12"), T("0"), true);
    EXPECT_EQ(fileBytes(voucherFile()), golden("voucher-earlier.txt") + golden("voucher-firm12.txt"));
    // The order file always keeps its orders, without a second header line.
    EXPECT_EQ(fileBytes(orderFile()), QByteArray("7;6;\r\nH; ; ;4;\r\n") + golden("orders-day.txt").mid(6));
}

TEST_F(DayEndFilesTest, OverwritingReplacesTheOldFile)
{
    ASSERT_TRUE(writeBytes(voucherFile(), golden("voucher-earlier.txt")));
    script.expectMessage(T(OverwriteQuestion), MsgResult::Yes);
    run(T("12"), T("0"), true);
    EXPECT_EQ(fileBytes(voucherFile()), golden("voucher-firm12.txt"));
    script.verify();

    // Overwrite "1" asks nothing.
    ASSERT_TRUE(writeBytes(voucherFile(), golden("voucher-earlier.txt")));
    till.db().Execute(T("UPDATE Customers SET Status = 2 WHERE ID = 10001"));
    till.db().Execute(T("UPDATE Products SET Status = 1 WHERE ID = '1001'"));
    till.db().Execute(T("UPDATE PriceMatrix SET Status = 1 WHERE ProdNo = '1001'"));
    QFile::remove(orderFile());
    run(T("12"), T("1"), true);
    EXPECT_EQ(fileBytes(voucherFile()), golden("voucher-firm12.txt"));
}

TEST_F(DayEndFilesTest, ARefusedTransferLeavesFilesAndRowsAsTheyWere)
{
    ASSERT_TRUE(writeBytes(voucherFile(), golden("voucher-earlier.txt")));
    script.expectMessage(T(OverwriteQuestion), MsgResult::Yes);
    run(T("12"), T("0"), false);
    EXPECT_EQ(fileBytes(voucherFile()), golden("voucher-earlier.txt"));
    EXPECT_FALSE(QFile::exists(orderFile()));
    EXPECT_EQ(changedRows(), 3);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"bilag.txt"});
}

TEST_F(DayEndFilesTest, AFailedDeliveryResetsNothing)
{
    Database &db = till.db();
    db.BeginTrans();
    QByteArray vouchers = OpenVoucherWorkFile(path("mangler/bilag.txt"), T("0"), T("12"));
    VoucherFileWriter w(vouchers);
    const MasterDataRows exported = WriteMasterDataRecords(db, *gs().rsOptions, w);
    CloseVoucherWorkFile(vouchers, T("12"));
    EXPECT_EQ(errorOf([&] { deliverWorkFile(path("mangler/bilag.txt"), vouchers); }), 76);
    db.Rollback();
    EXPECT_FALSE(exported.empty());
    EXPECT_EQ(changedRows(), 3);
}

} // namespace
