/*
 * Checks that Windows-style paths become local ones and that a file is found whatever the case of
 * its name.
 */
#include "base/Paths.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace br;

TEST(Paths, WindowsStylePaths)
{
    // The drive letter goes and the path starts at the root; a relative path just has its
    // backslashes turned.
    EXPECT_EQ(localPath(QStringLiteral("C:\\Kasse\\data")), QStringLiteral("/Kasse/data"));
    EXPECT_EQ(localPath(QStringLiteral("data\\x.txt")), QStringLiteral("data/x.txt"));
    // One separator comes out, even where a part brings its own.
    EXPECT_EQ(joinPath(QStringLiteral("/srv/kasse/"), QStringLiteral("BrastelPOS.mdb")),
              QStringLiteral("/srv/kasse/BrastelPOS.mdb"));
    EXPECT_EQ(joinPath(QStringLiteral("D:\\Kasse"), QStringLiteral("\\BrastelPOS.bkk")),
              QStringLiteral("/Kasse/BrastelPOS.bkk"));
    EXPECT_EQ(joinPath(QStringLiteral("."), QStringLiteral("a.ini")), QStringLiteral("./a.ini"));
}

TEST(Paths, FileFoundWithoutRegardToCase)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("brastelpos.INI")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The name comes back as it is spelled on disk, not as asked for.
    EXPECT_EQ(findFileIgnoringCase(dir.path(), QStringLiteral("BrastelPOS.ini")), f.fileName());
    EXPECT_TRUE(findFileIgnoringCase(dir.path(), QStringLiteral("Other.ini")).isEmpty());

    qputenv("BRASTELPOS_ROOT", dir.path().toUtf8());
    EXPECT_EQ(driveRootFolder(), dir.path());
    // The environment belongs to the whole process, so the variable is removed again before the
    // default is checked.
    qunsetenv("BRASTELPOS_ROOT");
    EXPECT_EQ(driveRootFolder(), QStringLiteral("/etc"));
}
