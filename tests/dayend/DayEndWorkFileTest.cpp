/*
 * Writes day-end files under a temporary name and moves them onto their targets, against real
 * files in temporary folders. The constructor makes the target's name plus ".tmp", text goes in
 * through writeLine or raw through device, and the destructor removes the work file unless keep
 * was called first. DeliverWorkFile needs only the two paths, so a kept file can be delivered
 * after its object is gone. Refusals come as DayEndError, and the tests compare the kind that
 * errorOf gives.
 */
#include "dayendfiles/DayEndError.h"
#include "dayendfiles/DayEndWorkFile.h"
#include "dayendfiles/PendingDayEndFiles.h"
#include "TestHelpers.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace br {
namespace {

using test::errorOf;
using test::fileBytes;
using test::writeBytes;

TEST(DayEndWorkFile, WritesBesideItsTargetAndReplacesItOnlyWhenDelivered)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("bilag.txt");
    writeBytes(target, "gammel\r\n");
    {
        DayEndWorkFile file(target);
        EXPECT_TRUE(file.targetExisted());
        EXPECT_EQ(file.workPath(), target + ".tmp");
        file.writeLine(QString::fromUtf8("\"Kjøp\" \"1,5\""));
        file.device().write("rå\n");
        // Not kept: the run removes it and the target stays.
    }
    EXPECT_EQ(fileBytes(target), "gammel\r\n");
    EXPECT_FALSE(QFile::exists(target + ".tmp"));

    {
        DayEndWorkFile file(target);
        file.writeLine(QString::fromUtf8("\"Kjøp\""));
        file.close();
        file.keep(); // a record names it now
    }
    // Text is written one byte to a character and ends with CR LF: the six characters of "Kjøp"
    // with its quotes become eight bytes, ø being F8.
    EXPECT_EQ(fileBytes(target + ".tmp"), "\"Kj\xf8p\"\r\n");
    EXPECT_EQ(fileBytes(target), "gammel\r\n");
    DeliverWorkFile(target + ".tmp", target);
    EXPECT_EQ(fileBytes(target), "\"Kj\xf8p\"\r\n");
    // Delivery moves the file: the target is the only name left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"bilag.txt"}));
}

TEST(DayEndWorkFile, IsRecordedBeforeItIsMadeAndNeverMadeOverAFileThatIsThere)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("ordre.edi");
    QStringList recorded;
    // The constructor calls this with the work path and the target. The check runs inside the
    // call, so it proves that the record comes before the file. A run that stops in between leaves
    // a record without a file, not a file that no record names.
    const auto record = [&](const QString &work, const QString &to) {
        EXPECT_FALSE(QFile::exists(work));
        recorded << work << to;
    };
    {
        DayEndWorkFile file(target, record);
        EXPECT_EQ(recorded, (QStringList{target + ".tmp", target}));
    }

    // A work file left by something no record names stays as it is.
    writeBytes(target + ".tmp", "fremmed");
    recorded.clear();
    // The constructor finds the name taken before it calls the recorder: nothing is recorded and
    // the other file's bytes stay.
    EXPECT_EQ(errorOf([&] { DayEndWorkFile file(target, record); }), DayEndError::FileAccess);
    EXPECT_TRUE(recorded.isEmpty());
    EXPECT_EQ(fileBytes(target + ".tmp"), "fremmed");

    // A recorder that fails stops the making.
    QFile::remove(target + ".tmp");
    // What the recorder throws comes out of the constructor unchanged, as RunState here and not as
    // FileAccess.
    EXPECT_EQ(errorOf([&] {
                  DayEndWorkFile file(target, [](const QString &, const QString &) {
                      throw DayEndError(DayEndError::RunState, "opptatt");
                  });
              }),
              DayEndError::RunState);
    EXPECT_FALSE(QFile::exists(target + ".tmp"));
}

TEST(DayEndWorkFile, AFailedDeliveryKeepsTheWorkFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("bilag.txt");
    ASSERT_TRUE(QDir(dir.path()).mkdir("bilag.txt")); // a folder cannot be replaced by a file
    writeBytes(target + ".tmp", "bilag\r\n");
    EXPECT_EQ(errorOf([&] { DeliverWorkFile(target + ".tmp", target); }), DayEndError::FileAccess);
    EXPECT_EQ(fileBytes(target + ".tmp"), "bilag\r\n");
}

// Work files and the files they become are closed to other users, or shared
// with the folder's group.
TEST(DayEndWorkFile, ItAndItsDeliveryAreClosedToOthersOrSharedWithTheFolderGroup)
{
    for (const test::FolderModeCase &c : test::folderModeCases) {
        SCOPED_TRACE(c.name());
        // Declared before the scope and the work files, so it is destroyed after them and the
        // folder outlives everything that uses it.
        QTemporaryDir dir;
        test::FolderModeScope scope(c, dir.path());
        const QString kept = dir.filePath("ordre.edi");
        const QString fresh = dir.filePath("bilag.txt");
        writeBytes(kept, "7;6;\r\n");
        // The existing target gets a mode of its own, so that the check below can tell a delivery
        // over a file from one to a new name.
        ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0644), 0);

        DayEndWorkFile a(kept);
        DayEndWorkFile b(fresh);
        EXPECT_EQ(test::modeOf(a.workPath()), c.newFile());
        EXPECT_EQ(test::modeOf(b.workPath()), c.newFile());
        a.writeLine("A");
        b.writeLine("B");
        for (DayEndWorkFile *file : {&a, &b}) {
            file->close();
            file->keep();
            DeliverWorkFile(file->workPath(), file->target());
        }
        // Replacing a file never widens its access: only bits set both in the old 0644 and in a
        // new file's mode remain. A new-file mode of 0660 would give 0640.
        EXPECT_EQ(test::modeOf(kept), test::FileMode(0644 & c.newFile().bits));
        EXPECT_EQ(test::modeOf(fresh), c.newFile());
        EXPECT_EQ(fileBytes(fresh), "B\r\n");
    }
}

TEST(DayEndWorkFile, AnEmptyNameOrAFolderThatIsNotThereIsRefused)
{
    QTemporaryDir dir;
    // A single blank counts as an empty name.
    EXPECT_EQ(errorOf([] { DayEndWorkFile(" "); }), DayEndError::FileAccess);
    // A missing folder is an error; the constructor does not make it.
    EXPECT_EQ(errorOf([&] { DayEndWorkFile(dir.filePath("mangler/bilag.txt")); }),
              DayEndError::FileAccess);
    // A Windows-style path names the same file.
    DayEndWorkFile file(dir.path() + "\\bilag.txt");
    EXPECT_EQ(file.target(), dir.filePath("bilag.txt"));
}

} // namespace
} // namespace br
