#include "base/FileModes.h"
#include "base/ReplaceFile.h"
#include "TestHelpers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace br {
namespace {

using test::FolderModeScope;
using test::modeOf;
using test::T;

// Every way a file comes into being gives it the folder's mode, whatever
// the umask: a file made directly, a file replaced into a free place, and a
// work file that other means made with a mode of their own.
TEST(FileModes, ANewFileIsClosedToOthersOrSharedWithTheFolderGroup)
{
    for (const test::FolderModeCase &c : test::folderModeCases) {
        SCOPED_TRACE(c.name());
        QTemporaryDir dir;
        FolderModeScope scope(c, dir.path());
        const QString made = dir.filePath(T("made"));
        const int fd = createFile(QFile::encodeName(made), O_WRONLY);
        ASSERT_GE(fd, 0);
        ::close(fd);
        EXPECT_EQ(modeOf(made), c.newFile());
        EXPECT_EQ(createFile(QFile::encodeName(made), O_WRONLY), -1); // never an existing file
        EXPECT_EQ(errno, EEXIST);

        ASSERT_TRUE(replaceFile(dir.filePath(T("replaced")), QByteArray("x")));
        EXPECT_EQ(modeOf(dir.filePath(T("replaced"))), c.newFile());

        const QString work = dir.filePath(T("work"));
        ASSERT_TRUE(test::writeBytes(work, "x"));
        ASSERT_EQ(::chmod(QFile::encodeName(work).constData(), 0666), 0);
        ASSERT_TRUE(replaceFileWith(work, dir.filePath(T("delivered"))));
        EXPECT_EQ(modeOf(dir.filePath(T("delivered"))), c.newFile());
    }
}

// A file that replaces another keeps the old mode where that is stricter,
// and loses what the folder does not allow.
TEST(FileModes, AReplacedFileKeepsAStricterModeAndNeverAWiderOne)
{
    struct Case
    {
        bool shared;
        mode_t old;
        test::FileMode replaced;
    };
    const Case cases[] = {
        {false, 0644, 0600}, {false, 0666, 0600}, {false, 0660, 0600}, {false, 0755, 0600},
        {true, 0644, 0640},  {true, 0666, 0660},  {true, 0600, 0600},  {true, 0640, 0640},
    };
    for (const mode_t mask : {mode_t(000), mode_t(022)}) {
        for (const Case &c : cases) {
            const test::FolderModeCase folder{mask, c.shared};
            SCOPED_TRACE(folder.name() + ", old mode " + QString::number(c.old, 8).toStdString());
            QTemporaryDir dir;
            FolderModeScope scope(folder, dir.path());
            const QString target = dir.filePath(T("target"));
            ASSERT_TRUE(test::writeBytes(target, "old"));
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), c.old), 0);
            ASSERT_TRUE(replaceFile(target, QByteArray("new")));
            EXPECT_EQ(modeOf(target), c.replaced);

            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), c.old), 0);
            const QString work = dir.filePath(T("work"));
            ASSERT_TRUE(test::writeBytes(work, "newer"));
            ASSERT_TRUE(replaceFileWith(work, target));
            EXPECT_EQ(modeOf(target), c.replaced);
            EXPECT_EQ(test::fileBytes(target), "newer");
        }
    }
}

} // namespace
} // namespace br
