#include "import/ImportSource.h"

#include "AccountingServer.h"
#include "TestHelpers.h"
#include "db/DbError.h"
#include "recordset/RecordsetFormats.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

#include <sys/time.h>
#include <unistd.h>

namespace br {
namespace {

using test::AccountingServer;
using test::T;

const QString productsFile = QStringLiteral(BR_TEST_FIXTURES "/import/products.xml");

// Every row of a source as texts of the named columns, Null as "<null>".
std::vector<std::vector<QString>> rowsOf(ImportSource &source, const std::vector<QString> &columns)
{
    std::vector<std::vector<QString>> rows;
    for (; !source.Eof(); source.MoveNext()) {
        std::vector<QString> row;
        for (const QString &c : columns) {
            const Value v = source.value(c);
            row.push_back(v.isNull() ? T("<null>") : v.toText());
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(ImportSource, ReadsAFileSavedInTheRowsetLayoutByItsColumnNames)
{
    // A file setting wins over the query: no connection is made.
    auto source = openImportSource(productsFile, T("Driver={No Such Driver};PWD=x"), T("not sql"), 1);
    ASSERT_EQ(source->RecordCount(), 3);
    EXPECT_EQ(source->AbsolutePosition(), 0);
    EXPECT_EQ(source->fieldIndex(T("vatcode")), 4);
    EXPECT_EQ(source->fieldIndex(T("Status")), -1);
    EXPECT_EQ(test::errorOf([&] { source->value(T("Status")); }), DbErr::NoSuchItem);
    EXPECT_EQ(source->value(T("PRICE")), Value(39.9));
    EXPECT_EQ(source->value(T("VATCode")), Value(qint64(3)));
    const std::vector<std::vector<QString>> expected = {
        {T("  1001 "), T("7038010000010"), T("Blåbærsyltetøy \"Mor's\" 450 g")},
        {T("1002"), T("<null>"), T("Ål")},
        {T("1003"), T(""), T("Kaffe (malt)")},
    };
    EXPECT_EQ(rowsOf(*source, {T("id"), T("BarCode"), T("Description")}), expected);
    EXPECT_LT(source->AbsolutePosition(), 0);
    EXPECT_EQ(test::errorOf([&] { source->value(T("ID")); }), DbErr::NoCurrentRow);
    source->MoveNext();
    EXPECT_TRUE(source->Eof());
}

TEST(ImportSource, AFileNameIsTakenAsItStands)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(productsFile, dir.filePath(T("Product"))));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    struct Case { const char *name; int error; };
    const Case cases[] = {
        {"Product", 0},                          // relative to the current folder
        {"Product.DAT", DbErr::FileNotFound},    // no extension is added
        {"product", DbErr::FileNotFound},
        {"Mangler/Product", DbErr::FileNotFound},
    };
    for (const Case &c : cases)
        EXPECT_EQ(test::errorOf([&] { openSourceFile(T(c.name)); }), c.error) << c.name;
    // A Windows-style path names the same file.
    EXPECT_EQ(test::errorOf([&] { openSourceFile(QDir::toNativeSeparators(dir.path()).replace('/', '\\') + T("\\Product")); }),
              0);
    QDir::setCurrent(before);
}

// The resident memory of the process, in bytes.
qint64 residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    qint64 pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// A price file of the export server's form: `rows` rules of twenty columns.
void writePriceFile(const QString &path, int rows)
{
    std::vector<RecordsetField> fields;
    for (int i = 0; i < 20; ++i) {
        RecordsetField f;
        f.name = T("C%1").arg(i);
        f.type = i < 2 ? FieldType::Text : i < 12 ? FieldType::Long : FieldType::Double;
        fields.push_back(f);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
    AdtgFileWriter out(file.handle(), fields, path);
    for (int n = 0; n < rows; ++n) {
        std::vector<Value> row{T("P%1").arg(n), T("Kunde %1").arg(n % 977)};
        for (int i = 2; i < 12; ++i)
            row.emplace_back(n + i);
        for (int i = 12; i < 20; ++i)
            row.emplace_back(n * 0.25 + i);
        out.append(row);
    }
    out.finish();
}

// A file is read a row at a time, again for each pass: a source of a large
// file holds no more memory than one of a small one.
TEST(ImportSource, AFileIsNotHeldWhateverItsSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(T("PriceMatrix.DAT"));
    constexpr int Rows = 300000;
    writePriceFile(path, Rows);
    const qint64 before = residentBytes();
    auto source = openSourceFile(path);
    ASSERT_EQ(source->RecordCount(), Rows);
    for (int pass = 0; pass < 2; ++pass) {
        qint64 n = 0;
        for (; !source->Eof(); source->MoveNext())
            ++n;
        EXPECT_EQ(n, Rows);
        source->MoveFirst();
    }
    EXPECT_EQ(source->value(T("c0")), Value(T("P0")));
    // Held whole, the rows take some 400 MB.
    EXPECT_LT(residentBytes() - before, 32 << 20);
}

// A file written again after it was opened is not read as it now is: the
// pass that meets the change fails, and the source is past its last row.
TEST(ImportSource, AFileChangedWhileItIsReadEndsTheSource)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(T("Product"));
    ASSERT_TRUE(QFile::copy(productsFile, path));
    auto source = openSourceFile(path);
    ASSERT_EQ(source->RecordCount(), 3);
    const timeval later[2] = {{2000000000, 0}, {2000000000, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), later), 0);
    source->MoveNext();
    source->MoveNext();
    EXPECT_EQ(test::errorOf([&] { source->MoveNext(); }), 3343);
    EXPECT_TRUE(source->Eof());
    EXPECT_EQ(test::errorOf([&] { source->MoveFirst(); }), 3343);
    EXPECT_TRUE(source->Eof());
}

class ImportSourceOverConnection : public ::testing::Test
{
protected:
    AccountingServer &server = AccountingServer::instance();
};

TEST_F(ImportSourceOverConnection, ReadsTheQueryAsItStandsWithColumnsFoundCaseBlind)
{
    // The server folds the names of the query's columns to lower case.
    auto source = openImportSource(QString(), server.connectString(),
                                   T("SELECT ProdNo AS ID, Descr AS Description, Price, NULL AS BarCode "
                                     "FROM OrdLn WHERE OrdNo = 5001 ORDER BY LnNo"),
                                   10);
    ASSERT_EQ(source->RecordCount(), 4);
    EXPECT_EQ(source->fieldIndex(T("Description")), 1);
    EXPECT_EQ(test::errorOf([&] { source->value(T("VATCode")); }), DbErr::NoSuchItem);
    EXPECT_EQ(source->value(T("Price")), Value(20.0));
    const std::vector<std::vector<QString>> expected = {
        {T("1001"), T("Kaffe"), T("<null>")},
        {T("1002"), T("Te"), T("<null>")},
        {T("9999"), T("Ukjent vare"), T("<null>")},
        {T("1003"), T("Kopp 'Ekstra'"), T("<null>")},
    };
    EXPECT_EQ(rowsOf(*source, {T("ID"), T("DESCRIPTION"), T("barcode")}), expected);
    EXPECT_EQ(test::errorOf([&] { source->value(0); }), DbErr::NoCurrentRow);

    auto empty = openSourceQuery(server.connectString(), T("SELECT * FROM OrdLn WHERE OrdNo = 4711"), 10);
    EXPECT_EQ(empty->RecordCount(), 0);
    EXPECT_LT(empty->AbsolutePosition(), 0);
}

// Each failure to open is a numbered error for the step runner, and its
// description names no secret of the connection string.
TEST_F(ImportSourceOverConnection, AFailureToOpenIsNumberedAndShowsNoSecret)
{
    const QString secret = T("Skjult;99");
    struct Case { const char *name; QString connect; QString query; int number; };
    const Case cases[] = {
        {"wrong password", server.connectString(0, secret), T("SELECT 1"), SourceErr::ConnectionFailed},
        {"unknown driver", T("Driver={No Such Driver};Server=h;UID=u;PWD={Skjult;99}"), T("SELECT 1"),
         SourceErr::ConnectionFailed},
        {"refused query", server.connectString(), T("SELECT * FROM NoSuchTable"), SourceErr::QueryFailed},
        {"blank query", server.connectString(), T(" "), SourceErr::QueryFailed},
        // The third row divides by zero.
        {"rows failing part-way", server.connectString(),
         T("SELECT 10 / (3 - x) AS Price FROM generate_series(1, 5) AS x"), SourceErr::QueryFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            openImportSource(QString(), c.connect, c.query, 10);
            ADD_FAILURE() << "no error";
        } catch (const ImportSourceError &e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_FALSE(e.description().isEmpty());
            EXPECT_FALSE(e.description().contains(T("Skjult"))) << e.description().toStdString();
            EXPECT_FALSE(e.description().contains(server.password())) << e.description().toStdString();
            EXPECT_FALSE(QString::fromStdString(e.what()).contains(T("Skjult")));
        }
    }
}

} // namespace
} // namespace br
