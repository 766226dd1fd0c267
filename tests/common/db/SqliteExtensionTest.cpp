/*
 * Checks that a database file written through the layer can be read without it once the SQLite
 * extension is loaded. SetUp fills the file and closes it; one test then opens it with the plain C
 * API, the other with the sqlite3 command-line tool. Both run an integrity check and a LIKE with
 * the "*" wildcard on Norwegian text.
 */
#include "DatabaseTestSupport.h"

#include <QProcess>
#include <QStandardPaths>

#include <sqlite3.h>

using namespace br;
using namespace br::dbtest;

namespace {

// A file of the layer's: text columns in its collation, an index on one.
class SqliteExtension : public DbFixture
{
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        createItems();
        for (const char *name : {"Øl", "abc", "Blåbær", "ære", "Zulu"})
            addItem(T(name), T(name));
        db.Close();
    }

    // The first column of each row, joined with "|".
    static QString rows(sqlite3 *h, const char *sql)
    {
        // A statement that fails to prepare comes back as "error: ..." text, so a test can compare
        // the message like a result.
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(h, sql, -1, &s, nullptr) != SQLITE_OK)
            return QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(h));
        QStringList out;
        while (sqlite3_step(s) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return out.join(u'|');
    }
};

} // namespace

TEST_F(SqliteExtension, LetsAPlainSqliteHandleReadAndCheckTheFile)
{
    sqlite3 *h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Shows that the file really depends on the collation, so the "ok" after loading means
    // something.
    EXPECT_TRUE(rows(h, "PRAGMA integrity_check").contains(QLatin1String("no such collation sequence: NOCASE_NO")));

    // SQLite keeps extension loading off for a new handle, so this must precede the load.
    sqlite3_enable_load_extension(h, 1);
    char *error = nullptr;
    ASSERT_EQ(sqlite3_load_extension(h, BR_SQLITE_EXTENSION_PATH, nullptr, &error), SQLITE_OK) << (error ? error : "");
    EXPECT_EQ(rows(h, "PRAGMA integrity_check"), QStringLiteral("ok"));
    // Byte order would put "Blåbær" before "abc"; the collation ignores case and places æ and ø
    // after z.
    EXPECT_EQ(rows(h, "SELECT Name FROM Items ORDER BY Name"), T("abc|Blåbær|Zulu|ære|Øl"));
    EXPECT_EQ(rows(h, "SELECT Name FROM Items WHERE Name LIKE 'BLÅ*' OR Name = 'ØL'"), T("Øl|Blåbær"));
    EXPECT_EQ(rows(h, "SELECT br_like_low('blå*') || ' ' || br_like_high('blå*')"), T("blå bl{"));
    sqlite3_close(h);
}

// The ordinary tool, as someone looking into a shop's file runs it.
TEST_F(SqliteExtension, TheSqliteToolReadsTheFileWithItLoaded)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    ASSERT_FALSE(tool.isEmpty()) << "the sqlite3 tool (Debian package sqlite3) is missing";
    QProcess p;
    p.start(tool, {path});
    ASSERT_TRUE(p.waitForStarted());
    p.write(QByteArrayLiteral(".load " BR_SQLITE_EXTENSION_PATH "\n"
                              "PRAGMA integrity_check;\n"
                              "SELECT Name FROM Items WHERE Name LIKE '*bær' ORDER BY ID;\n"));
    // The end of input makes the tool exit; without it the wait below would run out.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), T("ok\nBlåbær\n"));
    EXPECT_EQ(p.readAllStandardError(), QByteArray());
}
