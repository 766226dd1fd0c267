#include "base/ReplaceFile.h"
#include "TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

using namespace br;

namespace {

using Step = ReplaceFailure::Step;

class ReplaceFileTest : public ::testing::Test
{
protected:
    QString path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }

    static void writeBytes(const QString &file, const QByteArray &bytes, mode_t mode = 0644)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
    }

    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    QTemporaryDir dir;
};

// The modes of new and replaced files: FileModesTest.
TEST_F(ReplaceFileTest, NewContentTakesThePlaceOfTheOld)
{
    const QString file = path("data.txt");
    writeBytes(file, "old");
    ReplaceFailure failure;
    ASSERT_TRUE(replaceFile(file, QByteArray("new content"), &failure)) << failure.text.toStdString();
    EXPECT_EQ(test::fileBytes(file), "new content");
    EXPECT_EQ(entries(), QStringList{"data.txt"});

    // Through a link: the file it names is replaced and the link stays.
    ASSERT_TRUE(QFile::link(file, path("link.txt")));
    ASSERT_TRUE(replaceFile(path("link.txt"), QByteArray("via link")));
    EXPECT_EQ(QFileInfo(path("link.txt")).symLinkTarget(), QFileInfo(file).absoluteFilePath());
    EXPECT_EQ(test::fileBytes(file), "via link");
}

TEST_F(ReplaceFileTest, AFailureLeavesTheTargetWholeAndNothingBesideIt)
{
    const QString file = path("data.txt");
    writeBytes(file, "old");

    // The content cannot be had half way.
    int pieces = 0;
    ReplaceFailure failure;
    EXPECT_FALSE(replaceFile(
        file,
        [&](QByteArray *piece) {
            *piece = "part ";
            return ++pieces < 3;
        },
        &failure));
    EXPECT_EQ(failure.step, Step::Source);
    EXPECT_EQ(test::fileBytes(file), "old");
    EXPECT_EQ(entries(), QStringList{"data.txt"});

    // No folder to write the new file in.
    EXPECT_FALSE(replaceFile(path("none/data.txt"), QByteArray("x"), &failure));
    EXPECT_EQ(failure.step, Step::Create);
    EXPECT_EQ(failure.code, ENOENT);
    EXPECT_FALSE(failure.text.isEmpty());

    // A target that is to be kept.
    EXPECT_FALSE(replaceFile(file, QByteArray("x"), &failure, ReplaceMode::KeepExisting));
    EXPECT_EQ(failure.step, Step::Exists);
    EXPECT_EQ(test::fileBytes(file), "old");
    EXPECT_EQ(entries(), QStringList{"data.txt"});
}

// The work files of the target that a stop before the rename left go; any
// other file stays, the work files of other targets among them. A name of
// more than 64 bytes stands in work names by its first 64.
TEST_F(ReplaceFileTest, TheLeftoverWorkFilesOfATargetAreRemoved)
{
    const QString longName = QString(70, QLatin1Char('p')) + QStringLiteral(".DAT");
    const QString longBase = longName.left(64);
    const struct
    {
        QString name;
        bool removed;
    } files[] = {
        {QStringLiteral(".Product.DAT.1a2b3c4d.tmp"), true},
        {QStringLiteral(".Product.DAT.0.tmp"), true},
        {QStringLiteral(".") + longBase + QStringLiteral(".ff.tmp"), true},
        {QStringLiteral("Product.DAT"), false},
        {QStringLiteral(".Product.DAT.tmp"), false},          // no number
        {QStringLiteral(".Product.DAT.1a2b3c4d5.tmp"), false}, // more than replaceFile writes
        {QStringLiteral(".Product.DAT.XYZ.tmp"), false},
        {QStringLiteral(".Product.DAT.1A.tmp"), false},
        {QStringLiteral(".Product.DAT.12.tmp.x"), false},
        {QStringLiteral(".Customers.DAT.12.tmp"), false},
        {QStringLiteral("Product.DAT.12.tmp"), false},
    };
    for (const auto &f : files)
        writeBytes(dir.filePath(f.name), "x");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral(".Product.DAT.77.tmp"))); // not a file: stays

    EXPECT_EQ(removeLeftoverWorkFiles(path("Product.DAT")), 2);
    EXPECT_EQ(removeLeftoverWorkFiles(dir.filePath(longName)), 1);
    for (const auto &f : files)
        EXPECT_EQ(QFileInfo::exists(dir.filePath(f.name)), !f.removed) << f.name.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral(".Product.DAT.77.tmp"))).isDir());
    EXPECT_EQ(removeLeftoverWorkFiles(path("Product.DAT")), 0);
}

TEST_F(ReplaceFileTest, AWorkFileWrittenByOtherMeansReplacesTheTarget)
{
    const QString file = path("shop.db");
    const QString work = path("shop.db.work");
    writeBytes(file, "old", 0600);
    writeBytes(work, "compacted", 0600);
    ReplaceFailure failure;
    ASSERT_TRUE(replaceFileWith(work, file, &failure)) << failure.text.toStdString();
    EXPECT_EQ(test::fileBytes(file), "compacted");
    EXPECT_EQ(entries(), QStringList{"shop.db"});

    // The caller's last check stops the rename; the work file goes.
    writeBytes(work, "newer");
    int checks = 0;
    EXPECT_FALSE(replaceFileWith(work, file, &failure, ReplaceMode::Replace, [&] { return ++checks < 0; }));
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(failure.step, Step::Check);
    EXPECT_EQ(test::fileBytes(file), "compacted");
    EXPECT_EQ(entries(), QStringList{"shop.db"});

    // Into a free place only: an existing target stays, a free one is taken.
    writeBytes(work, "other");
    EXPECT_FALSE(replaceFileWith(work, file, &failure, ReplaceMode::KeepExisting));
    EXPECT_EQ(failure.step, Step::Exists);
    EXPECT_EQ(failure.code, EEXIST);
    EXPECT_EQ(test::fileBytes(file), "compacted");
    writeBytes(work, "other");
    ASSERT_TRUE(replaceFileWith(work, path("second.db"), &failure, ReplaceMode::KeepExisting));
    EXPECT_EQ(test::fileBytes(path("second.db")), "other");
    EXPECT_EQ(entries(), (QStringList{"second.db", "shop.db"}));

    // A delivery to be tried again keeps its work file when it fails.
    writeBytes(work, "later");
    EXPECT_FALSE(replaceFileWith(work, file, &failure, ReplaceMode::KeepExisting, {}, WorkFileOnFailure::Keep));
    EXPECT_EQ(failure.step, Step::Exists);
    EXPECT_EQ(test::fileBytes(work), "later");
    EXPECT_EQ(test::fileBytes(file), "compacted");
}

} // namespace
