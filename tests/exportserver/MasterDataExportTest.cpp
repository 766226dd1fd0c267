#include "exportserver/MasterDataExport.h"

#include "accounting/AccountingConnection.h"
#include "recordset/PersistedRecordset.h"
#include "AccountingServer.h"
#include "OdbcDataSources.h"
#include "TestHelpers.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

// One export straight from the accounting test server to a data file, as
// the rows come: the file it writes, and what a failure halfway leaves.
namespace br {
namespace {

using test::AccountingServer;
using test::T;

// Every kind of column the driver gives, each Null in every eleventh row,
// and texts that a writer could get wrong: empty beside Null, quotes and
// markup, line ends and tabs, letters beyond Latin-1, a control character,
// and one longer than the file's buffers.
QString everyKindQuery(int rows)
{
    const std::pair<const char *, const char *> columns[] = {
        {"flag", "i % 2 = 0"},
        {"small", "(i % 300)::smallint"},
        {"whole", "i * 1000"},
        {"big", "i::bigint * 10000000000"},
        {"ratio", "(i / 8.0)::real"},
        {"amount", "(i / 3.0)::double precision"},
        {"price", "(i * 1.25)::numeric(12, 2)"},
        {"day", "date '2026-01-01' + i"},
        {"clock", "time '08:30:15' + i * interval '1 second'"},
        {"stamp", "timestamp '2026-12-15 08:33:00.250' + i * interval '1 minute'"},
        {"note", "CASE i % 6 WHEN 0 THEN '' WHEN 1 THEN 'Blåbær \"syltetøy\" ''hjemmelaget'' & <mor> C:\\mappe' "
                 "WHEN 2 THEN E'linje 1\\r\\nlinje 2\\tfane ' WHEN 3 THEN '😀 ÆØÅ € ½' "
                 "WHEN 4 THEN chr(1) || 'styretegn' ELSE repeat('ø', 20000) END"},
        {"code", "('kode ' || i)::varchar(20)"},
        {"fixed", "'ab'::char(5)"},
    };
    QStringList select;
    for (const auto &[name, expression] : columns)
        select << T("CASE WHEN i % 11 = 0 THEN NULL ELSE %1 END AS %2").arg(T(expression), T(name));
    return T("SELECT %1 FROM generate_series(1, %2) AS i ORDER BY i").arg(select.join(T(", "))).arg(rows);
}

// The file the export wrote before it streamed: the whole result read, then
// converted whole into a saved recordset.
QByteArray wholeResultFile(const QString &sql)
{
    AccountingConnection connection;
    connection.Open(AccountingServer::instance().connectString());
    const std::unique_ptr<AccountingRecordset> result = connection.OpenRecordset(sql);
    std::vector<RecordsetField> fields;
    for (int i = 0; i < result->fieldCount(); ++i) {
        RecordsetField f;
        f.name = result->fieldName(i);
        f.type = exportFieldType(result->fieldType(i));
        fields.push_back(f);
    }
    PersistedRecordset rs(std::move(fields));
    for (std::vector<Value> &row : result->takeRows())
        rs.appendRow(std::move(row));
    return rs.saved(PersistFormat::ADTG);
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

TEST(MasterDataExport, TheStreamedFileIsByteForByteTheWholeResultsFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(T("Every"));
    const QString sql = everyKindQuery(3000);
    exportQuery(AccountingServer::instance().connectString(), sql, target);
    const QByteArray streamed = test::fileBytes(target + T(".DAT"));
    const QByteArray whole = wholeResultFile(sql);
    EXPECT_EQ(streamed.size(), whole.size());
    EXPECT_TRUE(streamed == whole);
    EXPECT_EQ(filesIn(dir.path()), QStringList{T("Every.DAT")});

    // The columns keep the kinds the compact form has for them, and the rows their Nulls.
    const PersistedRecordset saved = PersistedRecordset::open(target + T(".DAT"));
    QSet<FieldType> kinds;
    for (const RecordsetField &f : saved.fields())
        kinds.insert(f.type);
    for (FieldType kind : {FieldType::Long, FieldType::Double, FieldType::Date, FieldType::Text})
        EXPECT_TRUE(kinds.contains(kind)) << int(kind);
    EXPECT_EQ(saved.RecordCount(), 3000);
}

// A failure after rows have gone to the work file: the query failing on a
// later row, fetched in pieces, and the disk refusing a write. The old file
// stays whole and no work file is left.
TEST(MasterDataExport, AFailureHalfwayLeavesTheOldFileAndNoWorkFile)
{
    const QString connect = AccountingServer::instance().connectString();
    const QString rows = T("SELECT i, repeat('x', 200) AS filler FROM generate_series(1, 20000) AS i");
    struct Case
    {
        const char *name;
        QString connect;
        QString sql;
        rlim_t fileLimit; // 0: none
        const char *says;
    };
    const Case cases[] = {
        {"the query fails on a later row", connect + T("UseDeclareFetch=1;Fetch=100;"),
         T("SELECT i, 1 / (3000 - i) AS q, repeat('x', 200) AS filler FROM generate_series(1, 5000) AS i"), 0,
         "division by zero"},
        {"the disk is full", connect, rows, 256 * 1024, "3026 - Disken er full: frigjør plass"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString target = dir.filePath(T("PriceMatrix"));
        ASSERT_TRUE(test::writeBytes(target + T(".DAT"), "the old file"));

        struct rlimit saved;
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (c.fileLimit) {
            struct rlimit small = saved;
            small.rlim_cur = c.fileLimit;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        QString failure;
        try {
            exportQuery(c.connect, c.sql, target);
        } catch (const ExportFailure &e) {
            failure = e.text();
        }
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedHandler);

        EXPECT_TRUE(failure.contains(T(c.says))) << failure.toStdString();
        EXPECT_EQ(test::fileBytes(target + T(".DAT")), QByteArray("the old file"));
        EXPECT_EQ(filesIn(dir.path()), QStringList{T("PriceMatrix.DAT")});
    }
}

// psqlODBC fetches a result in pieces through a cursor it declares, by a
// name of its own; a whole result comes through the session's unnamed one.
// The export asks for the pieces on a data source of the driver too, unless
// the connection string says otherwise.
TEST(MasterDataExport, AnExportThroughADataSourceReadsTheResultInPieces)
{
    const test::OdbcDataSources lists(T("[brexport]\n") + test::OdbcDataSources::serverAttributes());
    const QString login = test::OdbcDataSources::serverLogin();
    struct Case { QString connect; double declared; };
    const Case cases[] = {
        {T("DSN=brexport;") + login, 1},
        {T("brexport;") + login, 1},
        {T("DSN=brexport;") + login + T("UseDeclareFetch=0;"), 0},
    };
    QTemporaryDir dir;
    const QString target = dir.filePath(T("Cursors"));
    for (const Case &c : cases) {
        SCOPED_TRACE(maskedConnectString(c.connect).toStdString());
        exportQuery(c.connect, T("SELECT count(*) AS declared FROM pg_cursors WHERE name <> ''"), target);
        const PersistedRecordset saved = PersistedRecordset::open(target + T(".DAT"));
        ASSERT_EQ(saved.RecordCount(), 1);
        EXPECT_EQ(saved.value(T("declared")), Value(c.declared));
    }
}

} // namespace
} // namespace br
