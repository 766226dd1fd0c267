/*
 * Checks, byte for byte, the text of the voucher and master-data files. VoucherFileWriter appends
 * to a byte array that the caller owns, so a test can look at the array between calls. Values are
 * quoted and separated by blanks, lines end in CR LF, and a character such as "ø" takes one byte.
 * Voucher lines trim their values and break after 200 characters, while master-data records keep
 * values as stored, on one line.
 */
#include "accounting/VoucherFile.h"

#include "accounting/MasterDataRecords.h"
#include "TestHelpers.h"

#include <QByteArrayList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace br;
using br::test::T;

namespace {

TEST(VoucherValueText, NumbersWithADecimalCommaAndAtMost15Digits)
{
    struct Case { Value value; const char *text; };
    // The limit counts digits on both sides of the comma: 123456789.123456789 has nine before it,
    // which leaves six after, rounded to 123457. It holds for doubles only; the 17 digits of the
    // qint64 all stay. Very large and very small numbers are written out with zeros, never with an
    // exponent, and line breaks vanish from texts.
    const Case cases[] = {
        {Value(12.5), "12,5"},
        {Value(12.50), "12,5"},
        {Value(1234.5), "1234,5"},
        {Value(99.5), "99,5"},
        {Value(300), "300"},
        {Value(300.0), "300"},
        {Value(-42.25), "-42,25"},
        {Value(0.1 + 0.2), "0,3"},
        {Value(1.0 / 3.0), "0,333333333333333"},
        {Value(123456789.123456789), "123456789,123457"},
        {Value(1e15), "1000000000000000"},
        {Value(1.23456789012345678e20), "123456789012346000000"},
        {Value(0.0001), "0,0001"},
        {Value(1.4210854715202e-14), "0,000000000000014210854715202"},
        {Value(-0.0), "0"},
        {Value(qint64(12345678901234567)), "12345678901234567"},
        {Value(-7), "-7"},
        {Value::null(), ""},
        {Value(), ""},
        {Value(" 1910 "), " 1910 "},
        {Value(T("Sjø \"brygga\"")), "Sjø \"brygga\""},
        {Value("a\r\nb\nc\rd"), "abcd"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(voucherValueText(c.value), T(c.text)) << c.text;
}

TEST(VoucherValueText, SumsAreRoundedToWholeOere)
{
    struct Case { double sum; double rounded; const char *text; };
    // Halves go away from zero on both sides: 2.345 gives 2.35 and -2.345 gives -2.35. Remainders
    // of sums, such as 0.1 + 0.2 - 0.3, become a plain 0.
    const Case cases[] = {
        {0.1 + 0.2 - 0.3, 0.0, "0"},
        {1.4210854715202e-14, 0.0, "0"},
        {-1.4210854715202e-14, 0.0, "0"},
        {-0.004, 0.0, "0"},
        {2.345, 2.35, "2,35"},
        {-2.345, -2.35, "-2,35"},
        {1234.499999999, 1234.5, "1234,5"},
        {100.0, 100.0, "100"},
    };
    for (const Case &c : cases) {
        const double r = roundToCents(c.sum);
        EXPECT_EQ(r, c.rounded) << c.text;
        // -0.0 compares equal to 0.0, so the check above would let it pass; the sign has to be
        // looked at on its own.
        EXPECT_FALSE(std::signbit(r) && r == 0.0) << c.text;
        EXPECT_EQ(voucherValueText(Value(r)), T(c.text));
    }
}

TEST(FirmFrame, OnlyForACompanyNumberAboveZero)
{
    EXPECT_TRUE(hasFirmFrame("1"));
    EXPECT_TRUE(hasFirmFrame("1234"));
    for (const char *none : {"0", "", "-5", "abc"})
        EXPECT_FALSE(hasFirmFrame(none)) << none;

    QByteArray file;
    VoucherFileWriter w(file);
    w.writeFirmBegin("0");
    w.writeFirmEnd("0");
    w.writeFirmEnd("-3");
    // Neither the begin nor the end is written without a valid number, so no half frame can arise.
    EXPECT_EQ(file, QByteArray());
    w.writeFirmBegin("12");
    w.writeLine("x");
    w.writeFirmEnd("12");
    // The end line closes with a lone LF before the CR LF, unlike the other lines.
    EXPECT_EQ(file, QByteArray("@FIRM_BEGIN(12)\r\n@IMPORT_METHOD(1)\r\n\r\nx\r\n\r\n@FIRM_END(12)\n\r\n"));
}

TEST(VoucherBatchHead, FiveLinesWithTheTrimmedValues)
{
    QByteArray file;
    VoucherFileWriter(file).WriteVoucherBatchHead(20240131, T(" Overføring fra butikkdata "), "1");
    // The blanks around the text go and "ø" is the single byte F8. The number 20240131 is quoted
    // like a text.
    EXPECT_EQ(file, QByteArray("@WaBnd (ValDt, Descr, Susp)\r\n"
                               "\"20240131\" \"Overf\xF8ring fra butikkdata\" \"1\"\r\n"
                               "\r\n"
                               "@WaVo (VoNo, VoDt, VoTp, Txt, DbAcCl, DbAcNo, DbTxCd, CrAcCl, CrAcNo, CrTxCd, Am, "
                               "InvoNo, Ref, AgRef, Task, DueDt, R1, R2, R3, R4, R5, R6)\r\n"
                               "\r\n"));
}

TEST(VoucherLine, ValuesInColumnOrderTrimmedAndQuoted)
{
    VoucherRow r;
    r.VoNo = 501;
    r.VoDt = 20240131;
    r.VoTp = 88;
    // Trimming takes blanks, not tabs: the last blank goes and the tab before it stays. The quotes
    // inside are written as they are, without any escape.
    r.Txt = T(" Kort \"Visa\"\t ");
    r.DbAcCl = 0;
    r.DbAcNo = " 1910 ";
    r.DbTxCd = 0;
    r.CrAcCl = 0;
    r.CrAcNo = 0;
    r.CrTxCd = 0;
    r.Am = 1234.5;
    r.InvoNo = 17;
    r.Ref = Value::null();
    // Line breaks are dropped wherever they stand, so a value cannot break the line.
    r.AgRef = "\r\nA1\n";
    r.Task = "T";
    r.DueDt = "D";
    r.R1 = "2";
    r.R2 = r.R3 = r.R4 = r.R5 = r.R6 = 0;
    QByteArray file;
    VoucherFileWriter(file).WriteVoucherLine(r);
    EXPECT_EQ(file, QByteArray("\"501\" \"20240131\" \"88\" \"Kort \"Visa\"\t\" \"0\" \"1910\" \"0\" \"0\" \"0\" \"0\" "
                               "\"1234,5\" \"17\" \"\" \"A1\" \"T\" \"D\" \"2\" \"0\" \"0\" \"0\" \"0\" \"0\"\r\n"));
}

// A row of empty values but its text is 65 characters and the text's length.
TEST(VoucherLine, ARowLongerThan200CharactersTakesTwoLines)
{
    // Lengths are without the line end; -1 stands for no second line.
    struct Case { int textLength; int firstLine; int secondLine; };
    // The 65 are 22 pairs of quotes and the 21 blanks between them. With 385 characters of text
    // the row has 450: the first line takes 200 and the two characters of the mark, the second the
    // remaining 250.
    const Case cases[] = {
        {135, 200, -1}, // exactly 200: one line
        {136, 202, 1},  // 201: the last character alone on the second line
        {385, 202, 250},
        {700, 202, 565}, // the second line is never split again
    };
    for (const Case &c : cases) {
        VoucherRow r;
        r.Txt = QString(c.textLength, u'x');
        const QByteArray row = QByteArray("\"\" \"\" \"\" \"") + QByteArray(c.textLength, 'x') + "\""
                               + QByteArray(" \"\"").repeated(18);
        ASSERT_EQ(row.size(), 65 + c.textLength);
        QByteArray file;
        VoucherFileWriter(file).WriteVoucherLine(r);
        QByteArrayList lines = file.split('\n');
        // The file ends in a line break, so splitting leaves an empty last piece; anything else
        // there would be a line without its end.
        ASSERT_TRUE(lines.takeLast().isEmpty());
        for (QByteArray &l : lines) {
            ASSERT_TRUE(l.endsWith('\r'));
            l.chop(1);
        }
        if (c.secondLine < 0) {
            ASSERT_EQ(lines.size(), 1) << c.textLength;
            EXPECT_EQ(lines[0], row);
            continue;
        }
        ASSERT_EQ(lines.size(), 2) << c.textLength;
        EXPECT_EQ(lines[0].size(), c.firstLine);
        EXPECT_EQ(lines[1].size(), c.secondLine);
        // A blank and a backslash are added after the 200 characters; the two lines without them
        // give the whole row again.
        EXPECT_EQ(lines[0], row.left(200) + " \\");
        EXPECT_EQ(lines[1], row.mid(200));
    }
}

TEST(VoucherLine, TheSplitCountsTheFilesOneByteCharacters)
{
    // 135 "ø" make a row of 200 bytes in the file, though not of 200 bytes in UTF-8.
    VoucherRow r;
    // In the file the row has 65 + 135 = 200 bytes and stays whole; in UTF-8 it would have 335 and
    // be split. The 202 below include CR LF.
    r.Txt = QString(135, QChar(0xF8));
    QByteArray file;
    VoucherFileWriter(file).WriteVoucherLine(r);
    EXPECT_EQ(file.count('\n'), 1);
    EXPECT_EQ(file.size(), 202);
}

TEST(MasterDataRecord, ValuesAsStoredOnOneLineHoweverLong)
{
    QByteArray file;
    // The outer blanks stay, unlike in voucher lines, and the last value alone passes 200
    // characters without a split.
    VoucherFileWriter(file).writeRecord({Value("  Kunde \"AS\" "), Value::null(), Value(12.5), Value(10001),
                                         Value(QString(300, u'y'))});
    EXPECT_EQ(file, QByteArray("\"  Kunde \"AS\" \" \"\" \"12,5\" \"10001\" \"") + QByteArray(300, 'y') + "\"\r\n");
}

TEST(MasterDataRecord, BlockHeadsOfTheTillAndTheServer)
{
    QByteArray till;
    VoucherFileWriter t(till);
    // The heads of Products and Prices start with an empty line that parts them from the block
    // before; the head of Customers has none.
    writeMasterDataBlockHead(t, MasterDataKind::Customers, MasterDataLayout::Till);
    writeMasterDataBlockHead(t, MasterDataKind::Products, MasterDataLayout::Till);
    writeMasterDataBlockHead(t, MasterDataKind::Prices, MasterDataLayout::Till);
    EXPECT_EQ(till, QByteArray("@Actor (=CustNo, Nm, Ad1, Ad2, Ad3, Ad4, PNo, PArea, BSNo, Phone, Fax, CustPrGr, "
                               "CustPrG2, MailAd, CustTotD)\r\n\r\n"
                               "\r\n@Prod (=ProdNo, EANItmNo, Descr, ProdPrGr, ProdPrG2)\r\n\r\n"
                               "\r\n@PrDcMat (=ProdNo, SalePr, CstPr, Gross)\r\n\r\n"));

    QByteArray server;
    VoucherFileWriter s(server);
    writeMasterDataBlockHead(s, MasterDataKind::Customers, MasterDataLayout::Server);
    EXPECT_EQ(server, QByteArray("@Actor (=CustNo, Nm, Ad1, Ad2, Ad3, Ad4, PNo, PArea, Phone, Fax, CustPrGr, "
                                 "CustPrG2, MailAd, CustTotD)\r\n\r\n"));
    // Without BSNo the later columns stand one place earlier: Phone is at 9 for the till and at 8
    // for the server, counted from 0.
    EXPECT_FALSE(masterDataFields(MasterDataKind::Customers, MasterDataLayout::Server).contains("BSNo"));
    EXPECT_EQ(masterDataFields(MasterDataKind::Customers, MasterDataLayout::Till).indexOf("BSNo"), 8);
}

TEST(MasterDataRecord, GrossFlagIsZeroOnlyForNetPrices)
{
    EXPECT_EQ(grossPricesFlag(Value(0)), "0");
    EXPECT_EQ(grossPricesFlag(Value(0.0)), "0");
    // Null, empty and a text without content must not pass for the number 0, which alone gives
    // "0".
    for (const Value &v : {Value(1), Value(-1), Value(2), Value::null(), Value(), Value("")})
        EXPECT_EQ(grossPricesFlag(v), "1") << v.toText().toStdString();
}

} // namespace
