/*
 * Compares finds in a recordset with what SQLite says about the same criteria. A search is run
 * plainly, which the layer can answer from the rows it holds, and again with a function call
 * added, which sends it to SQLite; the IDs found must agree. Finds fills the table with awkward
 * values by SQL that goes past the layer, and its helper walks a whole search in either direction.
 * Other tests cover the place kept after a failed find, edited and deleted rows, the reading of
 * snapshot values, and a table changed by another connection.
 */
#include "DatabaseTestSupport.h"
#include "db/DbConnection.h"
#include "db/RowCondition.h"
#include "db/SqlDialect.h"

#include <sqlite3.h>

using namespace br;
using namespace br::dbtest;

namespace {

// Rows of every kind of value, some of them stored as another program would
// store them (a boolean as 1, a whole number in a fraction column, a date
// without its time, a date that is no date).
class Finds : public DbFixture
{
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        createItems();
        // The fields hold SQL text, not values. Only the name is quoted when the statement is
        // built, so a stamp brings its own quotes and the word NULL becomes a real NULL.
        struct Row { const char *id; const char *name; const char *qty; const char *count; const char *flag; const char *stamp; };
        const Row rows[] = {
            {"01", "abc", "2", "1", "-1", "'2024-03-05 10:00:00'"},
            {"02", "ÆRE", "2.5", "3", "0", "'2024-03-05'"},
            {"03", "ære", "-1.5", "NULL", "1", "'2024-13-40 00:00:00'"},
            {"04", NULL, "NULL", "5", "NULL", "NULL"},
            {"05", "Øl", "3", "-7", "0", "'2024-02-29 23:59:59'"},
            {"06", "bØl", "0", "3", "-1", "'2024-03-01 00:00:00.250'"},
            {"07", "", "1", "0", "0", "NULL"},
            {"08", "Bab", "1e3", "2147483647", "-1", "'2024-03-05 10:00:00.000'"},
        };
        // Straight into the file, past the layer's conversions.
        sqlite3 *h = db.connection()->handle();
        for (const Row &r : rows) {
            // A null name pointer gives NULL and an empty name gives '', which keeps row 04 apart
            // from row 07 in the tests for IS NULL and for = ''.
            const QString sql = QStringLiteral("INSERT INTO Items (ID, Name, Qty, Count, Flag, Stamp) VALUES ('%1', %2, %3, %4, %5, %6)")
                                    .arg(T(r.id), r.name ? QLatin1Char('\'') + T(r.name) + QLatin1Char('\'') : QStringLiteral("NULL"),
                                         T(r.qty), T(r.count), T(r.flag), T(r.stamp));
            ASSERT_EQ(sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sql.toStdString();
        }
        // 300000 letters and the four of "lang" make 300004 characters. The ending stands last, so
        // a LIKE '*lang' succeeds only if the whole value is read.
        db.Execute(QStringLiteral("UPDATE Items SET Note = ? WHERE ID = '05'"), {Value(QString(300000, u'x') + QStringLiteral("lang"))});
    }

    // Twice and NameX are computed, so they belong to no table column, yet a find must be able to
    // name them. For row 01 they are 4 and 'abcx'.
    std::unique_ptr<Recordset> snapshot()
    {
        return db.OpenRecordset(QStringLiteral("SELECT ID, Name, Qty, Count, Flag, Stamp, Note, Qty * 2 AS Twice, "
                                               "Name || 'x' AS NameX FROM Items ORDER BY ID"),
                                dbOpenSnapshot);
    }

    // The IDs a find walks through, first to last or last to first.
    static QStringList found(Recordset &rs, const QString &criteria, const std::vector<Value> &params, bool backward = false)
    {
        QStringList ids;
        backward ? rs.FindLast(criteria, params) : rs.FindFirst(criteria, params);
        // Each further find starts from the row found last, so the loop ends when no row is left
        // in that direction. A search without any match gives an empty list.
        while (!rs.NoMatch()) {
            ids << rs.value(QStringLiteral("ID")).toText();
            backward ? rs.FindPrevious(criteria, params) : rs.FindNext(criteria, params);
        }
        return ids;
    }
};

// A criteria text with the values for its ? marks, in the order of the marks.
struct FindCase
{
    const char *criteria;
    std::vector<Value> params;
};

// NULL matches no comparison, not even a negated one: "Count NOT IN (1, 3)" finds 04, 05, 07 and
// 08 but not 03, whose Count is NULL. Literals of another type than the column, such as "Count =
// '5'" or "ID = 1", are here because both ways must convert them alike.
const FindCase findCases[] = {
    {"Name = 'ÆRE'", {}},           {"Name = ?", {Value("ære")}},        {"Name > 'b'", {}},
    {"Name <= 'Å'", {}},            {"Name <> 'abc'", {}},               {"Name IS NULL", {}},
    {"Name IS NOT NULL", {}},       {"Name ISNULL", {}},                 {"Name NOTNULL", {}},
    {"Name LIKE 'b*'", {}},         {"Name LIKE '*Ø?'", {}},             {"Name NOT LIKE 'a%'", {}},
    {"Name LIKE ?", {Value("_Ø%")}}, {"Name = ''", {}},                  {"Name IS ?", {Value::null()}},
    {"Qty = 2", {}},                {"Qty = 2.0", {}},                   {"Qty > ?", {Value(1.5)}},
    {"Qty >= -1.5", {}},            {"Qty LIKE '2*'", {}},               {"Count = '5'", {}},
    {"Count = 5", {}},              {"Count IN (1, 3, NULL)", {}},       {"Count NOT IN (1, 3)", {}},
    {"Count IN ()", {}},            {"Qty BETWEEN 1 AND 3", {}},         {"Qty NOT BETWEEN 1 AND ?", {Value(3)}},
    {"Count == 3", {}},             {"Count != 3", {}},                  {"Count < 2147483647", {}},
    {"Flag = True", {}},            {"Flag = -1", {}},                   {"Flag <> 0", {}},
    {"Flag = ?", {Value(true)}},    {"Stamp > #3/1/2024#", {}},          {"Stamp = ?", {Value(QDateTime(QDate(2024, 3, 5), QTime(10, 0)))}},
    {"Stamp = #3/5/2024#", {}},     {"Stamp LIKE '2024-13*'", {}},       {"NOT (Count = 1)", {}},
    {"NOT Count = 3 OR Name IS NULL", {}}, {"Count = 1 OR NOT Name = 'abc'", {}}, {"(Count = 3 AND Qty > 0) OR Flag = 0", {}},
    {"[Name] = 'abc'", {}},         {"\"Name\" = 'abc'", {}},
    {"Twice > 3", {}},              {"NameX = 'ABCX'", {}},              {"ID = 1", {}},
    {"ID = '01'", {}},              {"Name = Name", {}},                 {"Note LIKE '*lang'", {}},
    {"'a' = 'A'", {}},              {"Count = -7", {}},                  {"Qty > 0x10", {}},
};

} // namespace

// The forms a find evaluates over the rows it holds give what SQLite gives
// for the row's values bound as parameters (the way finds went before, one
// statement a row, which a function in the criteria still takes).
TEST_F(Finds, InMemoryFindsAgreeWithSqliteOverTheRowsValues)
{
    auto rs = snapshot();
    for (const FindCase &c : findCases) {
        const QString criteria = T(c.criteria);
        SCOPED_TRACE(c.criteria);
        // Makes sure the criteria can be evaluated in memory. If parse gave null, the find would
        // go to SQLite too and the comparison below would compare SQLite with itself. Only success
        // matters here, so each known field answers with column 0.
        EXPECT_NE(RowCondition::parse(translateSql(criteria), c.params, [&](const QString &n) { return rs->hasField(n) ? 0 : -1; }),
                  nullptr);
        // abs(1) = 1 is true for every row and changes no result; its function call is what sends
        // the find to SQLite.
        const QString bySql = QLatin1Char('(') + criteria + QLatin1String(") AND abs(1) = 1");
        const QStringList expected = found(*rs, bySql, c.params);
        EXPECT_EQ(found(*rs, criteria, c.params), expected);
        const QStringList backward = found(*rs, criteria, c.params, true);
        // Searching from the end must find the same rows in reverse, so the expected list is
        // turned round instead of asking SQLite again.
        EXPECT_EQ(backward, QStringList(expected.rbegin(), expected.rend()));
    }
}

TEST_F(Finds, KeepThePlaceWithoutAMatchAndPassOverDeletedRows)
{
    // Count is 3 in rows 02 and 06 only, and the steps below rest on that.
    auto dyn = db.OpenRecordset(QStringLiteral("SELECT ID, Name, Count FROM Items ORDER BY ID"));
    dyn->FindFirst(QStringLiteral("Count = 3"));
    ASSERT_FALSE(dyn->NoMatch());
    EXPECT_EQ(dyn->value(QStringLiteral("ID")), Value("02"));
    dyn->FindNext(QStringLiteral("Name = 'nobody'"));
    EXPECT_TRUE(dyn->NoMatch());
    EXPECT_EQ(dyn->value(QStringLiteral("ID")), Value("02"));
    // The failed find left the place on 02, so this deletes 02. The next FindFirst has to pass
    // over it and stop at 06.
    dyn->Delete();
    dyn->FindFirst(QStringLiteral("Count = 3"));
    EXPECT_EQ(dyn->value(QStringLiteral("ID")), Value("06"));
    // The only earlier row with Count 3 was the deleted 02, so nothing is found and the place
    // stays on 06, the row that Edit then changes.
    dyn->FindPrevious(QStringLiteral("Count = 3"));
    EXPECT_TRUE(dyn->NoMatch());
    // An edited row is found by its new values.
    dyn->Edit();
    dyn->Fields(QStringLiteral("Count")) = Value(9);
    dyn->Update();
    dyn->FindLast(QStringLiteral("Count = ?"), {Value(9)});
    EXPECT_EQ(dyn->value(QStringLiteral("ID")), Value("06"));

    // Functions and other forms go to SQLite; its errors keep their numbers.
    dyn->FindFirst(QStringLiteral("UCASE(Name) = 'ÆRE'"));
    // Row 02 also held this name but is deleted, which leaves 03 as the first match.
    EXPECT_EQ(dyn->value(QStringLiteral("ID")), Value("03"));
    // A name that is no field counts as a parameter without a value. Two values for a single ?
    // mark are refused with the general error.
    EXPECT_EQ(errorOf([&] { dyn->FindFirst(QStringLiteral("Missing = 1")); }), DbErr::TooFewParameters);
    EXPECT_EQ(errorOf([&] { dyn->FindFirst(QStringLiteral("Count = ?"), {Value(1), Value(2)}); }), DbErr::General);
}

// A snapshot holds its values packed as SQLite gave them and reads them as
// the columns' types say, whatever form another program stored them in.
TEST_F(Finds, SnapshotsReadValuesAsTheirColumnsDo)
{
    auto rs = snapshot();
    // A second way to the same rows: the table recordset seeks each one by its key, and its values
    // are the measure for those of the snapshot.
    auto table = db.OpenRecordset(QStringLiteral("Items"), dbOpenTable);
    table->setIndex(QStringLiteral("PrimaryKey"));
    int rows = 0;
    for (; !rs->Eof(); rs->MoveNext(), ++rows) {
        table->Seek("=", {rs->value(QStringLiteral("ID"))});
        for (const char *f : {"Name", "Qty", "Count", "Flag", "Stamp", "Note"}) {
            const Value a = rs->value(T(f)), b = table->value(T(f));
            EXPECT_EQ(a, b) << f << " of " << rs->value(QStringLiteral("ID")).toText().toStdString();
            EXPECT_EQ(a.type(), b.type()) << f;
        }
    }
    // Guards the loop above, which would pass without comparing anything if the snapshot were
    // empty.
    EXPECT_EQ(rows, 8);
    rs->FindFirst(QStringLiteral("ID = '03'"));
    // The stored forms and what they read as: the flag 1 is true, month 13 with day 40 is no date
    // and stays text, a date without a time means midnight, and the whole number 3 in a fraction
    // column is 3.0.
    EXPECT_EQ(rs->value(QStringLiteral("Flag")), Value(true));
    EXPECT_EQ(rs->value(QStringLiteral("Stamp")), Value("2024-13-40 00:00:00"));
    EXPECT_TRUE(rs->value(QStringLiteral("Count")).isNull());
    rs->FindFirst(QStringLiteral("ID = '02'"));
    EXPECT_EQ(rs->value(QStringLiteral("Stamp")), Value(QDateTime(QDate(2024, 3, 5), QTime(0, 0))));
    rs->FindFirst(QStringLiteral("ID = '05'"));
    EXPECT_EQ(rs->value(QStringLiteral("Qty")), Value(3.0));
    EXPECT_EQ(rs->value(QStringLiteral("Note")).toText().size(), 300004);
    rs->FindFirst(QStringLiteral("ID = '07'"));
    EXPECT_EQ(rs->value(QStringLiteral("Name")), Value(""));
}

// The columns kept with a statement follow the table when another
// connection changes it.
TEST_F(Finds, KeptColumnsFollowAnotherConnectionsChange)
{
    const QString sql = QStringLiteral("SELECT * FROM Items WHERE ID = '01'");
    // Opened before the change, so the columns of this statement are already known without Extra.
    auto before = db.OpenRecordset(sql, dbOpenSnapshot);
    EXPECT_FALSE(before->hasField(QStringLiteral("Extra")));
    {
        // The block closes the other connection before Requery, so the new column and its 7 are in
        // place when the same statement runs again.
        Database other;
        other.open(path);
        other.AppendField(QStringLiteral("Items"), col("Extra", FieldType::Long));
        other.Execute(QStringLiteral("UPDATE Items SET Extra = 7"));
    }
    before->Requery();
    EXPECT_EQ(before->value(QStringLiteral("Extra")), Value(qint64(7)));
    EXPECT_EQ(before->value(QStringLiteral("Name")), Value("abc"));
}

// Finds that ask for one column's value again and again go by the column
// sorted, and find what a look through every row finds, in the same order.
TEST_F(Finds, RepeatedFindsOfAValueFindWhatALookThroughFinds)
{
    // One transaction for all the inserts, so SQLite commits once and not 3000 times.
    db.BeginTrans();
    for (int i = 0; i < 3000; ++i) {
        // Names repeat every 50 rows, except that each seventh is 'ÆRE' or 'ære' in turn. Count is
        // i % 40, or NULL for each eleventh row. So x3 is 'Navn 3' with Count 3, x7 is 'ÆRE' with
        // Count 7, and x11 has a NULL Count.
        const QString name = i % 7 ? QStringLiteral("Navn %1").arg(i % 50) : (i % 2 ? T("ÆRE") : T("ære"));
        db.Execute(QStringLiteral("INSERT INTO Items (ID, Name, Count, Qty) VALUES (?, ?, ?, ?)"),
                   {Value(QStringLiteral("x%1").arg(i)), Value(name), i % 11 ? Value(i % 40) : Value::null(), Value(double(i % 3))},
                   dbFailOnError);
    }
    db.CommitTrans();
    auto dyn = db.OpenRecordset(QStringLiteral("SELECT ID, Name, Count, Qty FROM Items ORDER BY Count, ID"));
    // A row gone, a row changed and a row added after the column was sorted.
    dyn->FindFirst(QStringLiteral("Count = 3"));
    // Asked a second time so that the find counts as repeated and the column gets sorted before
    // the rows change.
    dyn->FindFirst(QStringLiteral("Count = 3"));
    // Rows come by Count and then ID, so this is 02. The next match, 06, goes from Count 3 to 4,
    // and 04, the first with Count 5, becomes NULL. A sorted column that was not kept up would
    // still give them under their old values.
    dyn->Delete();
    dyn->FindNext(QStringLiteral("Count = 3"));
    dyn->Edit();
    dyn->Fields(QStringLiteral("Count")) = Value(4);
    dyn->Update();
    dyn->FindFirst(QStringLiteral("Count = 5"));
    dyn->Edit();
    dyn->Fields(QStringLiteral("Count")) = Value::null();
    dyn->Update();
    dyn->AddNew();
    dyn->Fields(QStringLiteral("ID")) = Value("a-new");
    dyn->Fields(QStringLiteral("Count")) = Value(3);
    dyn->Update();
    // Covers the value on either side of the equals sign, other types, NULL, case and equality
    // inside a longer AND. In the nested one x239 matches: 239 % 40 and 239 % 50 are both 39 and
    // its Qty is 2, while x39 fails with Qty 0. Count never reaches 99.
    const FindCase cases[] = {
        {"Count = 3", {}},          {"Count = ?", {Value(4)}},       {"4 = Count", {}},
        {"Count = 4.0", {}},        {"Count = '4'", {}},             {"Count = ?", {Value::null()}},
        {"Name = 'æRE'", {}},       {"Name = ? AND Qty = 1", {Value("ære")}},
        {"Qty > 0 AND (Count = 39 AND Name = 'navn 39')", {}},      {"Count = 99", {}},
    };
    for (const FindCase &c : cases) {
        SCOPED_TRACE(c.criteria);
        const QString criteria = T(c.criteria);
        const QString bySql = QLatin1Char('(') + criteria + QLatin1String(") AND abs(1) = 1");
        for (int pass = 0; pass < 2; ++pass) { // the second pass goes by the sorted column
            // Asked anew in each pass through SQLite, so the expected list is never taken from the
            // sorted column.
            const QStringList expected = found(*dyn, bySql, c.params);
            EXPECT_EQ(found(*dyn, criteria, c.params), expected);
            EXPECT_EQ(found(*dyn, criteria, c.params, true), QStringList(expected.rbegin(), expected.rend()));
        }
    }
    // From a place in the middle, both ways.
    dyn->setBookmark(1500);
    const QString here = dyn->value(QStringLiteral("ID")).toText();
    dyn->FindNext(QStringLiteral("Count = 20"));
    const QString next = dyn->NoMatch() ? QString() : dyn->value(QStringLiteral("ID")).toText();
    dyn->setBookmark(1500);
    dyn->FindNext(QStringLiteral("(Count = 20) AND abs(1) = 1"));
    // The result may be no match at all, and then both ways must say so; the ID at the start is
    // printed if they differ.
    EXPECT_EQ(dyn->NoMatch() ? QString() : dyn->value(QStringLiteral("ID")).toText(), next) << here.toStdString();
    dyn->setBookmark(1500);
    dyn->FindPrevious(QStringLiteral("Count = 20"));
    const QString previous = dyn->NoMatch() ? QString() : dyn->value(QStringLiteral("ID")).toText();
    dyn->setBookmark(1500);
    dyn->FindPrevious(QStringLiteral("(Count = 20) AND abs(1) = 1"));
    EXPECT_EQ(dyn->NoMatch() ? QString() : dyn->value(QStringLiteral("ID")).toText(), previous);
}
