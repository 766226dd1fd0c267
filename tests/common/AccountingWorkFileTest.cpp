/*
 * Checks what the accounting export starts its work files from: the bytes that the order file and
 * the voucher file begin with, given what is already on disk. Each test sets up a file in a
 * temporary directory, calls the start function and compares the returned bytes or the error
 * number. For vouchers the operator may be asked about overwriting, and a scripted prompt gives
 * the answer.
 */
#include "accounting/AccountingWorkFile.h"

#include "ScriptedPrompt.h"
#include "TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace br;
using br::test::AsOrdinaryUser;
using br::test::errorOf;
using br::test::fileBytes;
using br::test::T;
using br::test::writeBytes;

namespace {

const char *const OverwriteQuestion = "Filen med bunter og bilag finnes fra før. Skal den overskrives?";

// The order of the members matters: scoped takes a reference to script, so script must be declared
// before it. Members are destroyed in reverse order, so scoped is gone before the script it refers
// to.
class AccountingWorkFileTest : public ::testing::Test
{
protected:
    QString path(const char *name) const { return dir.filePath(T(name)); }

    QTemporaryDir dir;
    ScriptedPrompt script;
    ScopedPrompt scoped{script};
};

TEST_F(AccountingWorkFileTest, OrderFileStartsWithTheHeaderOrWithTheOrdersItHolds)
{
    EXPECT_EQ(startOrderWorkFile(path("ordre.edi")), QByteArray("7;6;\r\n"));

    const QByteArray old = "7;6;\r\nH; ; ;4;\r\n";
    ASSERT_TRUE(writeBytes(path("ordre.edi"), old));
    EXPECT_EQ(startOrderWorkFile(path("ordre.edi")), old);
    // Settings may hold Windows-style paths; a name is never a pattern.
    EXPECT_EQ(startOrderWorkFile(dir.path() + T("\\ordre.edi")), old);
    // ordre.edi exists by now, so a name read as a wildcard would find it and return its orders.
    // Getting the bare header shows that the name was taken literally and no such file was found.
    EXPECT_EQ(startOrderWorkFile(path("ordre*.edi")), QByteArray("7;6;\r\n"));
}

TEST_F(AccountingWorkFileTest, AnEmptyFileNameIsRefused)
{
    QString text;
    EXPECT_EQ(errorOf([] { startOrderWorkFile(QString()); }, &text), 52);
    EXPECT_TRUE(text.contains("EDIFileName")) << text.toStdString();
    // A name of only blanks is refused with the same error 52 as an empty one, and the text names
    // the setting at fault.
    EXPECT_EQ(errorOf([] { startVoucherWorkFile(T("  "), T("1"), T("BrastelPOS")); }, &text), 52);
    EXPECT_TRUE(text.contains("VoucherFileName")) << text.toStdString();
}

TEST_F(AccountingWorkFileTest, AnOrderFileThatCannotBeReadStopsTheExport)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("mappe"));
    // A directory under the file's name gives 75, while a file without read permission gives 70
    // below.
    EXPECT_EQ(errorOf([&] { startOrderWorkFile(path("mappe")); }), 75);

    ASSERT_TRUE(writeBytes(path("ordre.edi"), "7;6;\r\n"));
    ASSERT_TRUE(QFile::setPermissions(path("ordre.edi"), QFileDevice::WriteOwner));
    QString text;
    {
        // Permission bits do not stop root from reading, so in a run as root the file mode alone
        // would not make this read fail.
        AsOrdinaryUser user;
        EXPECT_EQ(errorOf([&] { startOrderWorkFile(path("ordre.edi")); }, &text), 70);
    }
    EXPECT_TRUE(text.contains(path("ordre.edi"))) << text.toStdString();
}

TEST_F(AccountingWorkFileTest, VoucherFileOverwriteQuestion)
{
    const QByteArray old = "@FIRM_BEGIN(12)\r\n";
    // No target: no question, an empty start.
    EXPECT_EQ(startVoucherWorkFile(path("bilag.txt"), T("0"), T("BrastelPOS")), QByteArray());
    ASSERT_TRUE(writeBytes(path("bilag.txt"), old));
    // Overwrite "1": no question.
    EXPECT_EQ(startVoucherWorkFile(path("bilag.txt"), T("1"), T("BrastelPOS")), QByteArray());
    script.verify();

    script.expectMessage(T(OverwriteQuestion), MsgResult::Yes)
        .withButtons(MsgButtons::YesNo)
        .withIcon(MsgIcon::Question)
        .withDefaultButton(MsgResult::No)
        .withTitle("BrastelPOS");
    EXPECT_EQ(startVoucherWorkFile(path("bilag.txt"), T("0"), T("BrastelPOS")), QByteArray());
    script.verify();

    // No keeps the old content first.
    script.expectMessage(T(OverwriteQuestion), MsgResult::No).withTitle("Dagsoppgjør server");
    // An empty overwrite value leads to the question just as "0" does. The window title comes from
    // the last argument.
    EXPECT_EQ(startVoucherWorkFile(path("bilag.txt"), QString(), T("Dagsoppgjør server")), old);
    script.verify();
    EXPECT_EQ(fileBytes(path("bilag.txt")), old);
}

TEST_F(AccountingWorkFileTest, AVoucherFileToKeepThatCannotBeReadIsAFailure)
{
    ASSERT_TRUE(writeBytes(path("bilag.txt"), "x"));
    ASSERT_TRUE(QFile::setPermissions(path("bilag.txt"), QFileDevice::WriteOwner));
    AsOrdinaryUser user;
    script.expectMessage(T(OverwriteQuestion), MsgResult::No);
    EXPECT_EQ(errorOf([&] { startVoucherWorkFile(path("bilag.txt"), T("0"), T("BrastelPOS")); }), 70);
}

} // namespace
