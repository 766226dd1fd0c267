/*
 * Checks that snapshotOf copies an open cursor into a PersistedRecordset with the right column
 * types and the same rows, also after the copy is saved and opened again. The types come from the
 * one table a dynaset reads, from definitions the caller passes, or from the values themselves.
 * SetUp writes the rows behind these tests, so the expected IDs, counts and texts depend on them.
 * A snapshot has to leave its source as it found it, on the same row and with a pending edit still
 * open.
 */
#include "db/RecordsetSnapshot.h"

#include "DatabaseTestSupport.h"

#include <gtest/gtest.h>

using namespace br;
using namespace br::dbtest;

namespace {

// Two tables shaped as a till's sales and their lines.
class RecordsetSnapshotTest : public DbFixture
{
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        TableSpec sales;
        sales.name = T("Sales");
        // RevID is the counter here and ID a plain number, so the sales get their IDs from the
        // test. In SalesLines it is the other way round: ID is the counter, and the inserts leave
        // it out.
        sales.columns = {col("ID", FieldType::Long),          col("RevID", FieldType::Long, 0, true),
                         col("DateTime", FieldType::Date),    col("SalesDate", FieldType::Long),
                         col("CustomerName", FieldType::Text, 50), col("SalesType", FieldType::Integer),
                         col("SalesStatus", FieldType::Integer), col("TableNumber", FieldType::Double)};
        db.CreateTable(sales);
        TableSpec lines;
        lines.name = T("SalesLines");
        lines.columns = {col("ID", FieldType::Long, 0, true), col("SalesID", FieldType::Long),
                         col("LineNo", FieldType::Long),      col("TransType", FieldType::Integer),
                         col("ProductID", FieldType::Text, 25), col("Amount", FieldType::Double)};
        db.CreateTable(lines);

        const QDateTime stamp(QDate(2024, 3, 5), QTime(14, 7, 9));
        insert("Sales", {{"ID", 1}, {"SalesType", 1}, {"SalesStatus", 0}, {"SalesDate", 20240305}, {"DateTime", stamp},
                         {"CustomerName", T("Ærlig Øst & Co")}, {"TableNumber", 2.5}});
        // An empty name, with DateTime and TableNumber left out, gives the comparisons a row
        // unlike the fully filled first sale.
        insert("Sales", {{"ID", 2}, {"SalesType", 2}, {"SalesStatus", 0}, {"SalesDate", 20240305}, {"CustomerName", T("")}});
        // SalesType 0 lies outside the range 1 to 2 that the queries ask for, so this sale must
        // not turn up in a copy.
        insert("Sales", {{"ID", 3}, {"SalesType", 0}, {"SalesStatus", 0}, {"SalesDate", 20240305}});
        insert("SalesLines", {{"SalesID", 1}, {"LineNo", 1}, {"TransType", 1}, {"ProductID", T("Blåbær")}, {"Amount", 100.5}});
        insert("SalesLines", {{"SalesID", 1}, {"LineNo", 2}, {"TransType", 10}, {"Amount", -100.5}});
        insert("SalesLines", {{"SalesID", 2}, {"LineNo", 1}, {"TransType", 2}, {"ProductID", T("Øl")}, {"Amount", -20.0}});
    }

    // Builds one INSERT with a "?" for each field and passes the values separately, so only the
    // table and column names become part of the SQL. Fields ID and SalesType for Sales give
    // "INSERT INTO Sales (ID, SalesType) VALUES (?, ?)".
    void insert(const char *table, const std::vector<std::pair<const char *, Value>> &fields)
    {
        QStringList names, marks;
        std::vector<Value> values;
        for (const auto &[name, value] : fields) {
            names << QString::fromLatin1(name);
            marks << QStringLiteral("?");
            values.push_back(value);
        }
        db.Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(QLatin1String(table), names.join(QLatin1String(", ")), marks.join(QLatin1String(", "))),
                   values, dbFailOnError);
    }

    // Walks both from their first row and leaves both past the last, so a caller that needs the
    // cursor's position must check it before this call. A failed ASSERT ends this function only;
    // the calling test goes on.
    static void expectSameRows(Recordset &cursor, PersistedRecordset &copy)
    {
        ASSERT_EQ(copy.fieldCount(), cursor.fieldCount());
        ASSERT_EQ(copy.RecordCount(), cursor.RecordCount());
        cursor.MoveFirst();
        copy.MoveFirst();
        for (; !cursor.Eof(); cursor.MoveNext(), copy.MoveNext()) {
            for (int i = 0; i < cursor.fieldCount(); ++i) {
                SCOPED_TRACE(cursor.fieldName(i).toStdString());
                EXPECT_EQ(copy.fieldName(i), cursor.fieldName(i));
                EXPECT_EQ(copy.value(i), cursor.value(i)) << copy.value(i).toText().toStdString();
            }
        }
        // The loop watches the cursor's end alone, so the copy's end is checked here.
        EXPECT_TRUE(copy.Eof());
    }

};

TEST_F(RecordsetSnapshotTest, SalesQueryKeepsTheTableTypesThroughXml)
{
    const QString sql = T("SELECT * From Sales WHERE (Sales.SalesType >= 1 AND Sales.SalesType <= 2) AND SalesStatus = 0 ORDER BY ID");
    // SELECT * gives the columns in the table's order, so one index serves both the copy and this
    // list.
    const std::vector<ColumnSpec> columns = db.Fields(T("Sales"));
    const auto expectTableTypes = [&](const PersistedRecordset &copy) {
        ASSERT_EQ(copy.fieldCount(), int(columns.size()));
        for (int i = 0; i < copy.fieldCount(); ++i) {
            SCOPED_TRACE(columns[size_t(i)].name.toStdString());
            EXPECT_EQ(copy.field(i).type, columns[size_t(i)].type);
            EXPECT_EQ(copy.field(i).size, columns[size_t(i)].size);
        }
        EXPECT_FALSE(copy.field(copy.fieldIndex(T("RevID"))).nullable); // the counter
    };

    // A dynaset on one table names its table, whose definitions give the types.
    auto dynaset = db.OpenRecordset(sql, dbOpenDynaset);
    // Stands on sale 2, not on the first row, so a snapshot that merely went back to the start
    // would be noticed below.
    dynaset->MoveNext();
    expectTableTypes(snapshotOf(*dynaset, db));
    EXPECT_EQ(dynaset->value("ID"), Value(qint64(2))); // the cursor stays on its row

    // A read-only query names none: the caller gives the definitions.
    auto rs = db.OpenRecordset(sql, dbOpenForwardOnly);
    PersistedRecordset copy = snapshotOf(*rs, columns);
    expectTableTypes(copy);
    const QString file = dir.filePath(T("DayEndSales.XML"));
    copy.Save(file, PersistFormat::XML);
    // Only Save is told the format; open gets nothing but the path.
    PersistedRecordset back = PersistedRecordset::open(file);
    expectSameRows(*rs, back);
}

TEST_F(RecordsetSnapshotTest, JoinTakesTypesFromGivenDefinitionsOrFromItsValues)
{
    const QString sql = T("SELECT SalesLines.* From Sales, SalesLines WHERE Sales.ID = SalesLines.SalesID AND "
                          "(Sales.SalesType >= 1 AND Sales.SalesType <= 2) ORDER BY SalesLines.SalesID, SalesLines.ID");
    auto rs = db.OpenRecordset(sql, dbOpenSnapshot);
    // Starting past the end shows that the snapshot takes every row wherever the cursor stands,
    // and then puts it back there.
    rs->MoveLast();
    rs->MoveNext(); // after the last row

    PersistedRecordset typed = snapshotOf(*rs, db.Fields(T("SalesLines")));
    EXPECT_TRUE(rs->Eof());
    EXPECT_EQ(typed.field(typed.fieldIndex(T("TransType"))).type, FieldType::Integer);
    EXPECT_EQ(typed.field(typed.fieldIndex(T("ProductID"))).size, db.Field(T("SalesLines"), T("ProductID")).size);
    typed.Save(dir.filePath(T("lines.dat")), PersistFormat::ADTG);
    PersistedRecordset back = PersistedRecordset::open(dir.filePath(T("lines.dat")));
    expectSameRows(*rs, back);
    // Of the three lines, the first passes; the second has TransType 10 and the third belongs to
    // sale 2. One row is left.
    back.setFilter(T("TransType >= 1 and TransType <= 2 and SalesID = 1"));
    EXPECT_EQ(back.RecordCount(), 1);
    EXPECT_EQ(back.value("ProductID"), Value(T("Blåbær")));

    // The join names no table: without definitions the values tell the types.
    PersistedRecordset inferred = snapshotOf(*rs, db);
    // The values to judge by are whole numbers in SalesID, fractions such as 100.5 in Amount, and
    // texts in ProductID, which one line leaves out.
    EXPECT_EQ(inferred.field(inferred.fieldIndex(T("SalesID"))).type, FieldType::Long);
    EXPECT_EQ(inferred.field(inferred.fieldIndex(T("Amount"))).type, FieldType::Double);
    EXPECT_EQ(inferred.field(inferred.fieldIndex(T("ProductID"))).type, FieldType::Text);
    expectSameRows(*rs, inferred);
}

TEST_F(RecordsetSnapshotTest, RefusesACursorWithAPendingChange)
{
    auto rs = db.OpenRecordset(T("Sales"), dbOpenTable);
    rs->MoveFirst();
    rs->Edit();
    rs->setValue(T("CustomerName"), T("Ny"));
    try {
        snapshotOf(*rs, db);
        // Reached only when snapshotOf throws nothing, which would otherwise let the test pass.
        ADD_FAILURE() << "no error";
    } catch (const DbError &e) {
        EXPECT_EQ(e.number(), DbErr::NotSupported);
    }
    // The refusal must neither save nor cancel the edit, which still belongs to the cursor's user.
    EXPECT_EQ(rs->EditMode(), dbEditInProgress);
}

} // namespace
