/*
 * Checks how the till turns the text of its settings file into program state. The first tests call
 * the value rules directly; the fixture tests write a real file, point an INIClass at it, run
 * ReadSettings and look at the fields behind gs(). Those fields and the clock are shared by the
 * whole process, so the fixture resets them around each test. A last test covers which of two
 * possible settings files is chosen.
 */
#include "base/Clock.h"
#include "core/GlobalState.h"
#include "TestHelpers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace br;

namespace {

using test::T;
} // namespace

TEST(SettingsRules, VoucherFileNameDateTokens)
{
    const QDateTime now(QDate(2024, 2, 3), QTime(14, 5, 9));
    struct Case { const char *in; const char *out; };
    // A token that opens the name is written day first, NOW() as 030224140509 and DATE() as
    // 03022024; further in, the year comes first, as in 20240203140509 and 20240203. Letter case
    // is ignored. A second NOW() in the same name stays as text, but a NOW() and a DATE() are both
    // replaced.
    const Case cases[] = {
        {"Bilag_NOW().txt", "Bilag_20240203140509.txt"},
        {"NOW().txt", "030224140509.txt"},
        {"DATE()_b.txt", "03022024_b.txt"},
        {"x_date().txt", "x_20240203.txt"},
        {"NOW()", "030224140509"},
        {"a_now()_DATE().txt", "a_20240203140509_20240203.txt"},
        {"a_NOW()_NOW().txt", "a_20240203140509_NOW().txt"},
        {"Bilag.txt", "Bilag.txt"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(expandDateTokens(T(c.in), now), T(c.out)) << c.in;
}

TEST(SettingsRules, DataFolder)
{
    // Outer blanks must go before the closing separator is cut, since the backslash here is
    // followed by a space.
    EXPECT_EQ(dataFolderRule(T("C:\\Data\\ "), T("/opt/pos")), T("C:\\Data"));
    EXPECT_EQ(dataFolderRule(T("D:\\Kasse\\"), T("/opt/pos")), T("D:\\Kasse"));
    EXPECT_EQ(dataFolderRule(T("/srv/kasse/"), T("/opt/pos")), T("/srv/kasse"));
    // A lone dot means the program folder. It is compared before the separator is cut, so the next
    // value, a dot with a backslash, ends as a plain dot.
    EXPECT_EQ(dataFolderRule(T("."), T("/opt/pos")), T("/opt/pos"));
    EXPECT_EQ(dataFolderRule(T(".\\"), T("/opt/pos")), T("."));
    EXPECT_EQ(dataFolderRule(T("  /srv/kasse  "), T("/opt/pos")), T("/srv/kasse"));
    EXPECT_EQ(dataFolderRule(T(""), T("/opt/pos")), T(""));
}

TEST(SettingsRules, SwitchesOnlineAndTill)
{
    // The whole value is compared without regard to letter case, but blanks count, so " 1" is off.
    for (const char *yes : {"ja", "JA", "Yes", "yes", "1"})
        EXPECT_EQ(switchRule(T(yes)), T("1")) << yes;
    for (const char *no : {" 1", "true", "J", "", "0", "2"})
        EXPECT_EQ(switchRule(T(no)), T("0")) << no;

    // The number at the start of the value, blanks skipped wherever they stand.
    for (const char *on : {"2", " 1x", "+3", "0.5", ".5", "1.2.3", "0 1", "1,5", "1-"})
        EXPECT_TRUE(onlineRule(T(on))) << on;
    // On means a number above zero. With the blank skipped "- 2" is -2, and reading stops at a
    // comma, so 0,5 gives 0 while 1,5 above gives 1.
    for (const char *off : {"ja", "0", "", "-1", "- 2", ".", "0.0", "0,5", "x1"})
        EXPECT_FALSE(onlineRule(T(off))) << off;

    EXPECT_EQ(tillIdentifierRule(T("ABCDEFGHIJKLMNOPQRSTUVWXY")), T("ABCDEFGHIJKLMNOPQRST"));
    EXPECT_EQ(tillIdentifierRule(T("Kasse 1")), T("Kasse 1"));
    EXPECT_EQ(tillIdentifierRule(T("    ")), T("    "));
}

class ReadSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetGlobalState();
        gs().ProgramFolder = T("/opt/pos");
        // The clock is a member of this fixture, so TearDown has to detach it before the fixture
        // is destroyed.
        setClock(&clk);
    }
    void TearDown() override
    {
        setClock(nullptr);
        resetGlobalState();
    }
    // Replaces the file and reads it through a new INIClass; SetAccountingFlags comes last because
    // the flags depend on the AccountingSystem just read. Global state is not reset here, so a
    // second load in one test also shows that old values are overwritten.
    void load(const QByteArray &content)
    {
        const QString path = dir.filePath(T("BrastelPOS.ini"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        gs().INI = std::make_unique<INIClass>();
        gs().INI->setFileName(path);
        ReadSettings();
        SetAccountingFlags();
    }

    QTemporaryDir dir;
    SettableClock clk{QDateTime(QDate(2024, 2, 3), QTime(14, 5, 9))};
};

TEST_F(ReadSettingsTest, ReadsGeneralWithRules)
{
    load("[General]\r\n"
         "Datapath=C:\\Kasse\\\r\n"
         "Company=Butikken AS\r\n"
         "VoucherFileName=Bilag_NOW().txt\r\n"
         "PointID=ABCDEFGHIJKLMNOPQRSTUVWXY\r\n"
         "AccountingSystem=sap\r\n"
         "Online=2\r\n"
         "Overwrite=Yes\r\n"
         "OrdersFromVisma=true\r\n"
         "ColumnFlags=011110\r\n"
         "SAPPassword=hemmelig\r\n"
         "Portsettings=9600,N,8,1\r\n"
         "[Other]\r\n"
         "Company=Not this one\r\n");
    const GlobalState &g = gs();
    EXPECT_EQ(g.Datapath, T("C:\\Kasse"));
    EXPECT_EQ(g.Company, T("Butikken AS"));
    EXPECT_EQ(g.VoucherFileName, T("Bilag_20240203140509.txt"));
    EXPECT_EQ(g.PointID, T("ABCDEFGHIJKLMNOPQRST"));
    EXPECT_TRUE(g.UseSAP);
    EXPECT_FALSE(g.UseGlobal);
    EXPECT_TRUE(g.IsOnline);
    EXPECT_EQ(g.Overwrite, T("1"));
    EXPECT_EQ(g.OrdersFromVisma, T("0"));
    EXPECT_EQ(g.ColumnFlags, T("011110"));
    EXPECT_EQ(g.SAPPassword, T("hemmelig"));
    EXPECT_EQ(g.Portsettings, T("9600,N,8,1"));
    // None of the three report names is in the file: two have receipt.rpt as default, the day-end
    // one has none.
    EXPECT_EQ(g.ReceiptReportFileName, T("receipt.rpt"));
    EXPECT_EQ(g.ReceiptReportFileName2, T("receipt.rpt"));
    EXPECT_TRUE(g.DayEndReportFileName.isEmpty());
}

TEST_F(ReadSettingsTest, MissingSectionOrFileLeavesEverythingEmpty)
{
    load("[Other]\r\nDatapath=C:\\x\r\n");
    EXPECT_TRUE(gs().Datapath.isEmpty());
    EXPECT_TRUE(gs().Company.isEmpty());
    EXPECT_EQ(gs().Overwrite, T("0"));
    EXPECT_FALSE(gs().UseSAP);
    EXPECT_FALSE(gs().IsOnline);

    // Done without load, which would create the file.
    resetGlobalState();
    gs().INI = std::make_unique<INIClass>();
    gs().INI->setFileName(dir.filePath(T("missing.ini")));
    ReadSettings();
    EXPECT_TRUE(gs().Datapath.isEmpty());
    EXPECT_EQ(gs().ReceiptReportFileName, T("receipt.rpt"));
}

TEST_F(ReadSettingsTest, AccountingSystemWithBlankMeansVisma)
{
    load("[General]\r\nAccountingSystem=\" SAP\"\r\n");
    EXPECT_EQ(gs().AccountingSystem, T(" SAP"));
    EXPECT_FALSE(gs().UseSAP);
    load("[General]\r\nAccountingSystem=Global\r\n");
    EXPECT_TRUE(gs().UseGlobal);
}

TEST_F(ReadSettingsTest, TheOperatorBypassNumberIsASettingWithItsOldValueAsDefault)
{
    load("[General]\r\nSelBuyBypassNo= 77 \r\n");
    EXPECT_EQ(gs().SelBuyBypassNo, 77);
    // 12,5 is not shortened to 12, and 99999999999 is above the int limit of 2147483647. The first
    // round follows a load that set 77, so the default must be written, not merely left in place.
    for (const QByteArray &other : {QByteArray(""), QByteArray("12,5"), QByteArray("ja"), QByteArray("99999999999")}) {
        load("[General]\r\nSelBuyBypassNo=" + other + "\r\n");
        EXPECT_EQ(gs().SelBuyBypassNo, 4613) << other.constData();
    }
    load("[Other]\r\n");
    EXPECT_EQ(gs().SelBuyBypassNo, 4613);
}

TEST_F(ReadSettingsTest, TheAccountingQueryTimeOutFallsBackToItsDefault)
{
    load("[General]\r\nAccountingQueryTimeout= 5 \r\n");
    EXPECT_EQ(gs().AccountingQueryTimeout, 5);
    for (const QByteArray &other : {QByteArray(""), QByteArray("0"), QByteArray("-3"), QByteArray("1,5"),
                                    QByteArray("ja"), QByteArray("99999999999")}) {
        load("[General]\r\nAccountingQueryTimeout=" + other + "\r\n");
        EXPECT_EQ(gs().AccountingQueryTimeout, 60) << other.constData();
    }
    load("[Other]\r\n");
    EXPECT_EQ(gs().AccountingQueryTimeout, 60);
}

TEST_F(ReadSettingsTest, LongValueIsCutToTheTillsBuffer)
{
    load("[General]\r\nCompany=" + QByteArray(1500, 'x') + "\r\n");
    EXPECT_EQ(gs().Company.size(), 1023);
}

TEST_F(ReadSettingsTest, Windows1252Text)
{
    // E6 followed by a plain r is not valid UTF-8, so the line is taken as Windows-1252, where E6
    // is æ.
    load("[General]\r\nCompany=B\xe6rum Jern\r\n");
    EXPECT_EQ(gs().Company, T("Bærum Jern"));
}

// A settings file in UTF-8, as a Linux editor writes it, reads as written;
// one with a line in neither coding sets nothing and names the line.
TEST_F(ReadSettingsTest, UTF8TextAndAnUnreadableLine)
{
    load("\xef\xbb\xbf[General]\nCompany=BLOMSTER & KAFFE F\xc3\x98RDE\nPointID=F\xc3\xb8rde\n");
    EXPECT_EQ(gs().Company, T("BLOMSTER & KAFFE FØRDE"));
    EXPECT_EQ(gs().PointID, T("Førde"));
    EXPECT_EQ(ReadSettings(), QString());

    resetGlobalState();
    load("[General]\r\nCompany=F\xf8rde\r\nPointID=\x8f\r\n");
    EXPECT_TRUE(gs().Company.isEmpty());
    EXPECT_TRUE(ReadSettings().startsWith(
        T("Innstillingsfilen '%1' kan ikke leses: linje 3 ").arg(dir.filePath(T("BrastelPOS.ini")))));
}

// Bytes this process has read from files so far.
qint64 bytesRead()
{
    // The rchar line is where Linux counts the bytes returned by read calls. The result is -1 when
    // the file or the line is not there, which lets the test skip itself.
    QFile io(T("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// A settings file of a megabyte (a long comment line) costs one reading of
// it at start, not one per key.
TEST_F(ReadSettingsTest, TheFileIsReadOnceForEveryKey)
{
    const QByteArray content = "[General]\r\n;" + QByteArray(1 << 20, 'x') + "\r\nCompany=Butikken\r\n";
    if (bytesRead() < 0)
        GTEST_SKIP() << "no /proc/self/io";
    const qint64 before = bytesRead();
    load(content);
    const qint64 read = bytesRead() - before;
    // The content is 1048608 bytes. One reading lands just above that, the counter's own few bytes
    // included; a second would reach 2097216 and break the upper bound.
    EXPECT_GE(read, content.size());
    EXPECT_LT(read, 2 * content.size());
    EXPECT_EQ(gs().Company, T("Butikken"));
}

TEST(SettingsFile, DriveRootFileWinsOverProgramFolder)
{
    QTemporaryDir root;
    QTemporaryDir program;
    qputenv("BRASTELPOS_ROOT", root.path().toUtf8());
    // Neither folder holds a file yet, and the answer is still the path in the program folder.
    EXPECT_EQ(LocateSettingsFile(program.path()), program.filePath(T("BrastelPOS.ini")));
    // An empty file is enough to win, and its name in capitals is found and returned as written.
    QFile f(root.filePath(T("BRASTELPOS.INI")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(LocateSettingsFile(program.path()), f.fileName());
    qunsetenv("BRASTELPOS_ROOT");
}
