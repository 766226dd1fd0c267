/*
 * Runs the database layer against real SQLite files and checks the rules callers rely on: name
 * matching, Norwegian text order, LIKE, type checks, error numbers, SQL translation and
 * transactions. The EngineRules tests share a fixture that supplies the connection db, its file
 * path and a directory dir; most call createItems first and then work on the Items table. The
 * EngineErrors and EngineSql tests need no file and call errorFor and translateSql directly. Many
 * tests loop over a table of cases, and errorOf turns a thrown error into its number, with 0 for a
 * call that went through.
 */
#include "DatabaseTestSupport.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"

#include <QFile>

#include <sqlite3.h>

#include <string>

using namespace br;
using namespace br::dbtest;

using EngineRules = DbFixture;

// Table, field, index and result column names are each asked for in a spelling other than the
// stored one, through the metadata calls, a table recordset and plain SQL, since each of these
// looks names up on its own terms.
TEST_F(EngineRules, NamesMatchWithoutRegardToCase)
{
    createItems();
    addItem(QStringLiteral("A1"), QStringLiteral("Eple"));
    EXPECT_TRUE(db.tableExists(QStringLiteral("ITEMS")));
    // The answer is the stored spelling, not the one asked with, so a caller can use it to get the
    // proper name.
    EXPECT_EQ(db.tableName(QStringLiteral("items")), QStringLiteral("Items"));
    EXPECT_EQ(db.Field(QStringLiteral("iTeMs"), QStringLiteral("NAME")).name, QStringLiteral("Name"));
    EXPECT_EQ(db.Index(QStringLiteral("items"), QStringLiteral("primarykey")).name, QStringLiteral("PrimaryKey"));

    auto rs = db.OpenRecordset(QStringLiteral("items"), dbOpenTable);
    rs->setIndex(QStringLiteral("PRIMARYKEY"));
    // Here the key value differs in case too: the row holds A1 and the search is for a1, so the
    // index comparison itself has to fold case.
    rs->Seek("=", {Value("a1")});
    ASSERT_FALSE(rs->NoMatch());
    EXPECT_EQ(rs->value(QStringLiteral("nAmE")), Value("Eple"));

    auto q = db.OpenRecordset(QStringLiteral("SELECT name FROM ITEMS"), dbOpenSnapshot);
    EXPECT_EQ(q->value(QStringLiteral("NAME")), Value("Eple"));
}

// Equality, ORDER BY, an index walk, LIKE and UCASE are run over the same seven names, because
// they must agree: a row found by one and missed or placed elsewhere by another would make lists
// and searches contradict each other.
TEST_F(EngineRules, TextComparesAndSortsNorwegianWithoutCase)
{
    createItems();
    // The order of insertion matters: ære goes in second and ÆRE seventh, which settles their
    // order further down. zebra and Zulu tell folded order from byte order, which would put the
    // capital Z first.
    const char *names[] = {"Øl", "ære", "Å", "zebra", "Zulu", "abc", "ÆRE"};
    int n = 0;
    for (const char *name : names)
        addItem(QString::number(++n), T(name));

    // Equality folds case, Norwegian letters included.
    struct EqCase { const char *find; qint64 count; };
    // Equality is on whole texts and spells nothing out: oel does not find Øl, and a finds neither
    // Å nor abc. ÆRE finds two rows, itself and ære.
    const EqCase eq[] = {{"ÆRE", 2}, {"øl", 1}, {"å", 1}, {"ZEBRA", 1}, {"oel", 0}, {"a", 0}};
    for (const EqCase &c : eq) {
        auto q = db.OpenRecordset(QStringLiteral("SELECT * FROM Items WHERE Name = ?"), {Value(T(c.find))}, dbOpenSnapshot);
        EXPECT_EQ(q->RecordCount(), c.count) << c.find;
    }

    // ORDER BY and the index both put Æ, Ø, Å after Z.
    QStringList ordered;
    // ære and ÆRE compare as equal, so Name alone leaves their order open; RevID breaks the tie in
    // the order they were added.
    auto q = db.OpenRecordset(QStringLiteral("SELECT Name FROM Items ORDER BY Name, RevID"), dbOpenSnapshot);
    for (; !q->Eof(); q->MoveNext())
        ordered << q->value(0).toText();
    EXPECT_EQ(ordered, QStringList({T("abc"), T("zebra"), T("Zulu"), T("ære"), T("ÆRE"), T("Øl"), T("Å")}));

    QStringList byIndex;
    auto rs = db.OpenRecordset(QStringLiteral("Items"), dbOpenTable);
    // The index has to be chosen before MoveFirst, as it decides the order in which the table
    // recordset walks its rows.
    rs->setIndex(QStringLiteral("NameIndex"));
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
        byIndex << rs->value(QStringLiteral("Name")).toText();
    // Comparing with the sorted query rather than a list of its own also demands that the index
    // gives the equal pair ære and ÆRE in the same order as the tie-break on RevID.
    EXPECT_EQ(byIndex, ordered);

    // LIKE folds the same way and takes both wild-card forms.
    struct LikeCase { const char *pattern; qint64 count; };
    // A question mark or underscore stands for exactly one character: ø? finds Øl and _bc finds
    // abc. Z* takes both zebra and Zulu, and *x* shows that a pattern can also find nothing.
    const LikeCase likes[] = {{"*ÆR*", 2}, {"%ær%", 2}, {"ø?", 1}, {"Z*", 2}, {"_bc", 1}, {"*x*", 0}};
    for (const LikeCase &c : likes) {
        auto l = db.OpenRecordset(QStringLiteral("SELECT * FROM Items WHERE Name LIKE ?"), {Value(T(c.pattern))}, dbOpenSnapshot);
        EXPECT_EQ(l->RecordCount(), c.count) << c.pattern;
    }
    // SQLite's built-in upper() changes ASCII letters only, so two rows come back only if UCASE
    // turns æ into Æ as well.
    auto u = db.OpenRecordset(T("SELECT * FROM Items WHERE UCASE(Name) = 'ÆRE'"), dbOpenSnapshot);
    EXPECT_EQ(u->RecordCount(), 2);
}

// Matching is tested on bare values here, without a table, so that a wrong answer points at the
// matcher and not at stored data or a column's collation.
TEST_F(EngineRules, LikeTakesBothWildCardFormsAndAnEscape)
{
    // Binds text, pattern and escape to a query without FROM, which gives one row holding the
    // result. Only the number 1 counts as a match; a 0 or a null both come out as false.
    const auto like = [&](const QString &text, const QString &pattern, const char *escape = "") {
        auto q = db.OpenRecordset(QStringLiteral("SELECT ? LIKE ? ESCAPE ?"), {Value(text), Value(pattern), Value(escape)},
                                  dbOpenSnapshot);
        return q->value(0) == Value(qint64(1));
    };
    struct Case { const char *text; const char *pattern; bool match; };
    // Some of these need the matcher to go back. For *ab? against abcabd, the first ab leaves abd
    // after the c, so the star has to stretch to the second ab, where ? takes the d. *a*a*b fails
    // on ab because it asks for two letters a, while the spare star in ab** matches nothing and
    // does no harm.
    const Case cases[] = {
        {"Blåbær", "bl*R", true},  {"Blåbær", "BL?B*", true}, {"Blåbær", "*Å*Æ?", true}, {"abc", "a%c", true},
        {"abc", "a_c", true},      {"abc", "a?", false},      {"", "*", true},           {"", "?", false},
        {"mississippi", "*sip*", true}, {"mississippi", "m*iss*ppi", true}, {"mississippi", "m*i*x*", false},
        {"aab", "*a*b", true},     {"ab", "*a*a*b", false},   {"abcabd", "*ab?", true},   {"ab", "ab**", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(like(T(c.text), T(c.pattern)), c.match) << c.text << " LIKE " << c.pattern;
    // With ! as the escape, 5!*2 means the three characters 5*2. The next line shows that the star
    // has then lost its wild meaning, since 512 no longer matches.
    EXPECT_TRUE(like(T("5*2"), T("5!*2"), "!"));
    EXPECT_FALSE(like(T("512"), T("5!*2"), "!"));
    // Escaped and plain wild cards in one pattern: the star takes 100 and !% then asks for a real
    // percent sign.
    EXPECT_TRUE(like(T("100%"), T("*!%"), "!"));

    // Many run wild cards against a long text: a matcher that tries every
    // way of dividing the text among them would not finish.
    const QString as(10000, u'a');
    const QString pattern = T("*a*a*a*a*a*a*a*a*a*b");
    // The text holds no b, so the answer is no, the costly outcome for a matcher that goes back.
    // One b at the end turns the same pattern into a match on the next line.
    EXPECT_FALSE(like(as, pattern));
    EXPECT_TRUE(like(as + u'b', pattern));
    // The underscore must use up one letter between the runs, so single and run wild cards are
    // mixed over the long text, in the percent form this time.
    EXPECT_TRUE(like(as + u'b', T("%a_a%a%a_a%a%a%a%b")));
}

// A pattern is compiled once for a statement's run only while it and its
// escape stay the same: read from the row, or with the escape read from the
// row, or bound anew, each row is matched against its own.
TEST_F(EngineRules, LikeMatchesEachRowWithItsOwnPatternAndEscape)
{
    createItems();
    struct Row { const char *pattern, *name, *escape; };
    // ID holds the pattern, Name the text and Note the escape. Rows one to three share a pattern,
    // and rows two and three also share the text and differ in the escape alone, so an escape
    // carried over from the row before would show.
    const Row rows[] = {{"5!*2", "5*2", "!"}, {"5!*2", "5!x2", ""}, {"5!*2", "5!x2", "!"}, {"*a*", "5*2", ""},
                        {"5?2", "5x2", "!"}};
    for (const Row &r : rows)
        db.Execute(QStringLiteral("INSERT INTO Items (ID, Name, Note) VALUES (?, ?, ?)"),
                   {Value(T(r.pattern)), Value(T(r.name)), Value(T(r.escape))}, dbFailOnError);
    // Runs the expression over the rows in insertion order and joins the results into one string,
    // a digit per row, so that 11001 reads as rows one, two and five matching.
    const auto column = [&](const QString &sql, std::vector<Value> params = {}) {
        QString out;
        auto q = db.OpenRecordset(sql + QStringLiteral(" FROM Items ORDER BY RevID"), params, dbOpenSnapshot);
        for (; !q->Eof(); q->MoveNext())
            out += q->value(0).toText();
        return out;
    };
    // Row two matches because its ! is an ordinary character and the star takes the x. Row three
    // has the same pattern and text, but there ! makes the star literal, and 5!x2 holds no star.
    EXPECT_EQ(column(QStringLiteral("SELECT Name LIKE ID ESCAPE Note")), QStringLiteral("11001"));
    // One fixed escape for the whole run: row two now fails as row three does, because ! no longer
    // stands for itself.
    EXPECT_EQ(column(QStringLiteral("SELECT Name LIKE ID ESCAPE '!'")), QStringLiteral("10001"));
    // Without an escape ! is an ordinary character, so row one fails, as 5*2 has no !, while rows
    // two and three both match with the star taking the x.
    EXPECT_EQ(column(QStringLiteral("SELECT Name LIKE ID")), QStringLiteral("01101"));
    // The mixed case: the pattern is bound once for the run while the escape still changes from
    // row to row, so a fixed pattern alone is no ground for keeping the compiled form.
    EXPECT_EQ(column(QStringLiteral("SELECT Name LIKE ? ESCAPE Note"), {Value(T("5!*2"))}), QStringLiteral("11000"));
    // The same statement run again with another pattern bound.
    const std::pair<const char *, const char *> bound[] = {{"5!*2", "10010"}, {"5?2", "10011"}, {"*!**", "10010"}};
    for (const auto &[pattern, matches] : bound)
        EXPECT_EQ(column(QStringLiteral("SELECT Name LIKE ? ESCAPE '!'"), {Value(T(pattern))}), T(matches)) << pattern;
}

// Reports and grids that need a view of their own open a second connection
// on the program's file: it reads with the same rules, sees what the first
// has committed, is not held up by its open transaction, and writes nothing.
TEST_F(EngineRules, ASecondConnectionReadsTheSameFile)
{
    createItems();
    addItem(QStringLiteral("1"), T("Øl"));
    Database view;
    view.open(path, Database::OpenMode::ReadOnly);
    // In SQLite, custom functions and collations belong to one connection. The star pattern and
    // the folding of ø to Ø must therefore work on view in its own right, not merely on db.
    const QString sql = QStringLiteral("SELECT Name FROM Items WHERE Name LIKE '*ø*' ORDER BY Name");
    auto v = view.OpenRecordset(sql, dbOpenSnapshot);
    ASSERT_EQ(v->RecordCount(), 1);
    EXPECT_EQ(v->value(0), Value(T("Øl")));

    // This row is added outside a transaction and is committed at once, whereas the next one waits
    // for CommitTrans. That is why view counts two rows while the transaction is open and three
    // after it.
    addItem(QStringLiteral("2"), T("Blåbærsøt"));
    db.BeginTrans();
    addItem(QStringLiteral("3"), T("Smør"));
    EXPECT_EQ(view.OpenRecordset(sql, dbOpenSnapshot)->RecordCount(), 2);
    db.CommitTrans();
    EXPECT_EQ(view.OpenRecordset(sql, dbOpenSnapshot)->RecordCount(), 3);

    // The refusal has to come as an error and leave the rows alone; the count of three taken
    // through db below confirms that nothing was deleted.
    EXPECT_EQ(errorOf([&] { view.Execute(QStringLiteral("DELETE FROM Items")); }), DbErr::ReadOnly);
    // Opening for reading must not create the file: a wrong path is reported instead of giving an
    // empty database.
    EXPECT_EQ(errorOf([&] { Database().open(dir.filePath(QStringLiteral("none.mdb")), Database::OpenMode::ReadOnly); }),
              DbErr::FileNotFound);
    EXPECT_EQ(db.OpenRecordset(QStringLiteral("Items"), dbOpenTable)->RecordCount(), 3);

    // Also when no other connection has the file open.
    view.Close();
    db.Close();
    view.open(path, Database::OpenMode::ReadOnly);
    EXPECT_EQ(view.OpenRecordset(sql, dbOpenSnapshot)->RecordCount(), 3);
}

// A transaction on such a connection is a read snapshot: its reads agree
// with each other while the first connection writes and commits, unheld.
TEST_F(EngineRules, ATransactionOfAReadingConnectionIsOneSnapshot)
{
    createItems();
    addItem(QStringLiteral("1"), T("Øl"));
    Database view;
    view.open(path, Database::OpenMode::ReadOnly);
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM Items");
    view.BeginTrans();
    // After a plain SQLite BEGIN the snapshot is taken by the first read, not by BEGIN itself.
    // This count must therefore come before the write below, or the transaction could start from
    // the later state.
    EXPECT_EQ(view.OpenRecordset(sql, dbOpenSnapshot)->value(0).toInteger(), 1);
    // With no waiting time, a lock held by the reader would make the write fail at once instead of
    // being hidden by a retry.
    db.setBusyTimeout(0);
    db.BeginTrans();
    addItem(QStringLiteral("2"), T("Brus"));
    db.CommitTrans();
    // Still one row, although the second is committed by now. Ending view's transaction lets go of
    // the snapshot, and the next query sees both.
    EXPECT_EQ(view.OpenRecordset(sql, dbOpenSnapshot)->value(0).toInteger(), 1);
    view.CommitTrans();
    EXPECT_EQ(view.OpenRecordset(sql, dbOpenSnapshot)->value(0).toInteger(), 2);
}

// Two tables each get an index called PrimaryKey. SQLite wants index names to be unique in the
// whole database, so the layer has to keep names per table itself, and deleting or adding one must
// not touch the other table's.
TEST_F(EngineRules, IndexesListAlphabeticallyAndNamesArePerTable)
{
    TableSpec p;
    p.name = QStringLiteral("Products");
    p.columns = {col("ID", FieldType::Text, 50), col("BarCode", FieldType::Text, 50), col("Description", FieldType::Text, 50)};
    // Declared in the order PrimaryKey, DescriptionIndex, BarCodeIndex, which is the reverse of
    // the alphabet, so positions 0 and 2 below can only be right if the list is sorted.
    p.indexes = {idx("PrimaryKey", {QStringLiteral("ID")}), idx("DescriptionIndex", {QStringLiteral("Description")}),
                 idx("BarCodeIndex", {QStringLiteral("BarCode")})};
    db.CreateTable(p);
    TableSpec c;
    c.name = QStringLiteral("Customers");
    c.columns = {col("ID", FieldType::Long), col("Name", FieldType::Text, 60)};
    // The leading minus belongs to the field entry and has to be returned with it when the index
    // is read back.
    c.indexes = {idx("PrimaryKey", {QStringLiteral("ID")}), idx("CustNmIndex", {QStringLiteral("-Name")})};
    db.CreateTable(c);

    EXPECT_EQ(db.IndexCount(QStringLiteral("Products")), 3);
    EXPECT_EQ(db.Index(QStringLiteral("Products"), 0).name, QStringLiteral("BarCodeIndex"));
    EXPECT_EQ(db.Index(QStringLiteral("Products"), 2).name, QStringLiteral("PrimaryKey"));
    EXPECT_EQ(db.Index(QStringLiteral("Customers"), 0).name, QStringLiteral("CustNmIndex"));
    EXPECT_EQ(db.Index(QStringLiteral("Customers"), 0).fields, QStringList{QStringLiteral("-Name")});
    EXPECT_EQ(db.Index(QStringLiteral("Customers"), QStringLiteral("PrimaryKey")).fields, QStringList{QStringLiteral("ID")});

    db.DeleteIndex(QStringLiteral("Products"), QStringLiteral("PrimaryKey"));
    EXPECT_FALSE(db.indexExists(QStringLiteral("Products"), QStringLiteral("PrimaryKey")));
    EXPECT_TRUE(db.indexExists(QStringLiteral("Customers"), QStringLiteral("PrimaryKey")));
    EXPECT_EQ(errorOf([&] { db.DeleteIndex(QStringLiteral("Products"), QStringLiteral("PrimaryKey")); }), DbErr::NoSuchItem);
    // The name alone decides: the new index is on another field than the existing PrimaryKey of
    // Customers, and is refused all the same.
    EXPECT_EQ(errorOf([&] { db.AppendIndex(QStringLiteral("Customers"), idx("PrimaryKey", {QStringLiteral("Name")})); }),
              DbErr::IndexExists);
    // After the deletion the name is free again in Products, which brings the count from two back
    // to three.
    db.AppendIndex(QStringLiteral("Products"), idx("PrimaryKey", {QStringLiteral("ID")}));
    EXPECT_EQ(db.IndexCount(QStringLiteral("Products")), 3);
}

// SQLite by itself would store text in a number column and ignore a text length, so these refusals
// have to come from the layer above. They are checked for recordset fields, then for bound SQL
// values, then for SQL run without fail-on-error.
TEST_F(EngineRules, ValuesThatDoNotFitTheirColumnAreRefused)
{
    createItems();
    auto rs = db.OpenRecordset(QStringLiteral("Items"), dbOpenTable);
    struct Case { const char *field; Value value; int error; };
    // An error of 0 means the value is taken. Text is converted where it reads as a number, with a
    // decimal comma allowed, as in 12,5. Text of 50 characters fits Name and 51 does not. 3e12
    // would fit SQLite's 64-bit integers, so that limit is the column's own.
    const Case cases[] = {
        {"Count", Value("U1"), DbErr::TypeConversion},
        {"Count", Value(""), DbErr::TypeConversion},
        {"Count", Value("12"), 0},
        {"Count", Value(12.5), 0},
        {"Count", Value(3e12), DbErr::NumericOverflow},
        {"Qty", Value("12,5"), 0},
        {"Qty", Value("abc"), DbErr::TypeConversion},
        {"Stamp", Value("not a date"), DbErr::TypeConversion},
        {"Flag", Value("maybe"), DbErr::TypeConversion},
        {"Name", Value(QString(50, u'x')), 0},
        {"Name", Value(QString(51, u'x')), DbErr::FieldTooSmall},
        {"ID", Value(12), 0},
        {"Nope", Value(1), DbErr::NoSuchItem},
    };
    for (const Case &c : cases) {
        // Each case gets a new row that is then dropped, so a refused value cannot affect the next
        // case. The error is expected at the assignment itself, before any Update.
        rs->AddNew();
        EXPECT_EQ(errorOf([&] { rs->Fields(T(c.field)) = c.value; }), c.error) << c.field << " " << c.value.toText().toStdString();
        rs->CancelUpdate();
    }
    rs->AddNew();
    rs->Fields(QStringLiteral("Count")) = Value("12");
    rs->Fields(QStringLiteral("Qty")) = Value("12,5");
    rs->Fields(QStringLiteral("ID")) = Value(7);
    rs->Update();
    // Moves to the row just stored before reading it, since adding a row does not by itself make
    // it the current one.
    rs->setBookmark(rs->LastModified());
    // Values come back in the column's kind, not in the one they were given in: the text 12 as an
    // integer, 12,5 as the number 12.5, and the number 7 as text in ID.
    EXPECT_EQ(rs->value(QStringLiteral("Count")), Value(qint64(12)));
    EXPECT_EQ(rs->value(QStringLiteral("Qty")), Value(12.5));
    EXPECT_EQ(rs->value(QStringLiteral("ID")), Value("7"));

    // The same rules hold for SQL with bound values.
    struct SqlCase { const char *sql; Value value; int error; };
    // The updates meet the single row stored above; the cancelled ones never reached the table.
    // The last value, 2 to the power of 40, is again too large for the column though not for
    // SQLite.
    const SqlCase sql[] = {
        {"UPDATE Items SET Count = ?", Value("U1"), DbErr::TypeConversion},
        {"INSERT INTO Items (Count) VALUES (?)", Value("U1"), DbErr::TypeConversion},
        {"UPDATE Items SET Count = ?", Value("12"), 0},
        {"UPDATE Items SET Qty = ?", Value("x"), DbErr::TypeConversion},
        {"UPDATE Items SET Stamp = ?", Value("x"), DbErr::TypeConversion},
        {"UPDATE Items SET Flag = ?", Value("x"), DbErr::TypeConversion},
        {"UPDATE Items SET Name = ?", Value(QString(51, u'y')), DbErr::FieldTooSmall},
        {"INSERT INTO Items (Name) VALUES (?)", Value(QString(51, u'y')), DbErr::FieldTooSmall},
        {"UPDATE Items SET Count = ?", Value(qint64(1) << 40), DbErr::NumericOverflow},
    };
    for (const SqlCase &c : sql)
        EXPECT_EQ(errorOf([&] { db.Execute(T(c.sql), {c.value}, dbFailOnError); }), c.error) << c.sql;
    auto check = db.OpenRecordset(QStringLiteral("SELECT Count, Name FROM Items"), dbOpenSnapshot);
    // One row means that neither refused INSERT left anything behind, and Count is still 12 after
    // the refused updates that followed the accepted one.
    EXPECT_EQ(check->RecordCount(), 1);
    EXPECT_EQ(check->value(0), Value(qint64(12)));

    // Without fail-on-error the rows that cannot change are passed over.
    EXPECT_EQ(db.Execute(QStringLiteral("UPDATE Items SET Count = 'U1'")), 0);
    EXPECT_EQ(db.RecordsAffected(), 0);
    // The same text keeps both ways, whichever ran first and however often.
    const QString setCount = QStringLiteral("UPDATE Items SET Count = ?");
    // One text has to behave in two ways depending on the flag. In the second round both ways have
    // already been used, so a kept statement that mixed them up would either throw in the first
    // call or stay silent in the second.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(db.Execute(setCount, {Value("U1")}), 0);
        EXPECT_EQ(errorOf([&] { db.Execute(setCount, {Value("U1")}, dbFailOnError); }), DbErr::TypeConversion);
    }
}

// Two rows are stored and read back. The first has a zero-length ID and Flag true; the second
// leaves ID unset, has Flag false and is stamped a day earlier. Name is set in neither.
TEST_F(EngineRules, BooleansNullsTextsAndDatesKeepTheirKind)
{
    createItems();
    const QDateTime when(QDate(2024, 2, 3), QTime(14, 5, 9));
    auto rs = db.OpenRecordset(QStringLiteral("Items"), dbOpenTable);
    rs->AddNew();
    rs->Fields(QStringLiteral("ID")) = Value("");
    rs->Fields(QStringLiteral("Flag")) = Value(true);
    rs->Fields(QStringLiteral("Stamp")) = Value(when);
    rs->Update();
    rs->AddNew();
    rs->Fields(QStringLiteral("Flag")) = Value(false);
    rs->Fields(QStringLiteral("Stamp")) = Value(when.addDays(-1));
    rs->Update();

    // Flag + 0 is an expression and not a column, so it shows the number in the file, -1 for true
    // and 0 for false, while Flag itself comes back as a boolean. Sorted by Stamp, the row added
    // last comes first.
    auto raw = db.OpenRecordset(QStringLiteral("SELECT Flag, Flag + 0 AS Stored, ID, Name, Stamp FROM Items ORDER BY Stamp"),
                                dbOpenSnapshot);
    EXPECT_EQ(raw->value(QStringLiteral("Flag")), Value(false));
    EXPECT_EQ(raw->value(QStringLiteral("Stored")), Value(qint64(0)));
    EXPECT_TRUE(raw->value(QStringLiteral("ID")).isNull());
    EXPECT_EQ(raw->value(QStringLiteral("Stamp")), Value(when.addDays(-1)));
    raw->MoveNext();
    EXPECT_EQ(raw->value(QStringLiteral("Flag")), Value(true));
    EXPECT_EQ(raw->value(QStringLiteral("Stored")), Value(qint64(-1)));
    EXPECT_EQ(raw->value(QStringLiteral("ID")), Value(""));
    EXPECT_TRUE(raw->value(QStringLiteral("Name")).isNull());
    EXPECT_EQ(raw->value(QStringLiteral("Stamp")), Value(when));

    struct Case { const char *where; qint64 count; };
    // The date between # signs is read month first, as 3 February at midnight, so only the row
    // from 14:05:09 that day is later; read as 2 March it would find none. A bare date in quotes
    // also compares properly with stamps that hold a time.
    const Case cases[] = {
        {"Flag = True", 1}, {"Flag = -1", 1}, {"Flag = False", 1}, {"ID IS NULL", 1}, {"ID = ''", 1},
        {"Stamp > #2/3/2024#", 1}, {"Stamp >= '2024-02-02'", 2}, {"Stamp = ?", 1},
    };
    for (const Case &c : cases) {
        const QString where = T(c.where);
        // Only the condition with a question mark gets a value, so the number of values always
        // equals the number of marks.
        const std::vector<Value> params = where.contains(u'?') ? std::vector<Value>{Value(when)} : std::vector<Value>{};
        auto q = db.OpenRecordset(QStringLiteral("SELECT * FROM Items WHERE ") + where, params, dbOpenSnapshot);
        EXPECT_EQ(q->RecordCount(), c.count) << c.where;
    }
}

// SQLite stores Byte, Integer and Long values alike and does not enforce a text size, so the
// declared kind, size and flags must be recorded in the file for a later connection to find them.
TEST_F(EngineRules, TypeMetadataSurvivesReopening)
{
    TableSpec t;
    t.name = QStringLiteral("Kinds");
    t.columns = {col("C", FieldType::Long, 0, true), col("B", FieldType::Boolean), col("Y", FieldType::Byte),
                 col("I", FieldType::Integer),        col("L", FieldType::Long),    col("M", FieldType::Currency),
                 col("S", FieldType::Single),         col("D", FieldType::Double),  col("T", FieldType::Date),
                 col("X", FieldType::Text, 50),       col("X2", FieldType::Text, 255), col("O", FieldType::Memo)};
    // Positions 9 and 10 are the columns X and X2; a column put in ahead of them would move these
    // two flags to others.
    t.columns[9].required = true;
    t.columns[10].allowZeroLength = false;
    db.CreateTable(t);
    // Closing first makes the second Database object read its answers from the file instead of
    // from anything the first one remembers.
    db.Close();
    Database again;
    again.open(path);
    const std::vector<ColumnSpec> fields = again.Fields(QStringLiteral("Kinds"));
    // Stops the test on a mismatch, because the loop uses the same position in both lists.
    ASSERT_EQ(fields.size(), t.columns.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        const ColumnSpec &want = t.columns[i];
        EXPECT_EQ(fields[i].name, want.name);
        EXPECT_EQ(fields[i].type, want.type) << want.name.toStdString();
        EXPECT_EQ(fields[i].size, want.size) << want.name.toStdString();
        EXPECT_EQ(fields[i].autoIncrement, want.autoIncrement) << want.name.toStdString();
        EXPECT_EQ(fields[i].required, want.required) << want.name.toStdString();
        EXPECT_EQ(fields[i].allowZeroLength, want.allowZeroLength) << want.name.toStdString();
    }
    // The version reported is that of the engine the callers expect, not SQLite's own, which
    // begins with 3.
    EXPECT_EQ(again.Version(), QStringLiteral("4.0"));
}

// Callers tell failures apart by number, so each misuse has to give its own. The order of the
// recordset part matters: it starts with an empty table and no index chosen, and each later step
// changes that state.
TEST_F(EngineRules, ErrorsCarryTheEngineNumbers)
{
    createItems();
    QString description;
    EXPECT_EQ(errorOf([&] { db.OpenRecordset(QStringLiteral("Tax"), dbOpenTable); }, &description), DbErr::NoSuchTable);
    // The text must name the missing table, as the number alone does not say which one it was.
    EXPECT_TRUE(description.contains(QStringLiteral("'Tax'"))) << description.toStdString();
    EXPECT_EQ(errorOf([&] { db.Execute(QStringLiteral("UPDATE SubProducts SET Factor = 1"), dbFailOnError); }, &description),
              DbErr::NoSuchTable);
    EXPECT_TRUE(description.contains(QStringLiteral("SubProducts"))) << description.toStdString();
    // The apostrophe in O'NEIL ends the text early and leaves the rest as stray words, which is
    // reported as a syntax error.
    EXPECT_EQ(errorOf([&] { db.OpenRecordset(QStringLiteral("SELECT * FROM Items WHERE Name LIKE '*O'NEIL*'")); }),
              DbErr::QuerySyntax);
    // The same missing table gives another number here than when it is opened: asking for its
    // fields is a lookup in a list, and the item is not found.
    EXPECT_EQ(errorOf([&] { db.Fields(QStringLiteral("Tax")); }), DbErr::NoSuchItem);
    EXPECT_EQ(errorOf([&] { db.Field(QStringLiteral("Items"), QStringLiteral("Nope")); }), DbErr::NoSuchItem);
    // qty clashes with the existing Qty although the case differs. On the next line Name cannot be
    // deleted, because NameIndex is built on it.
    EXPECT_EQ(errorOf([&] { db.AppendField(QStringLiteral("Items"), col("qty", FieldType::Double)); }), DbErr::FieldTwice);
    EXPECT_EQ(errorOf([&] { db.DeleteField(QStringLiteral("Items"), QStringLiteral("Name")); }), DbErr::IndexedField);
    EXPECT_EQ(errorOf([&] { db.CommitTrans(); }), DbErr::NoTransaction);
    EXPECT_EQ(errorOf([&] { db.SetOption(dbMaxLocksPerFile, Value(15000)); }), 0);

    auto rs = db.OpenRecordset(QStringLiteral("Items"), dbOpenTable);
    EXPECT_EQ(errorOf([&] { rs->setIndex(QStringLiteral("NoSuchIndex")); }), DbErr::NoSuchIndex);
    // The failed setIndex above has left no index chosen, so Seek complains about that before the
    // empty table comes into it.
    EXPECT_EQ(errorOf([&] { rs->Seek("=", {Value("1")}); }), DbErr::NoCurrentIndex);
    EXPECT_EQ(errorOf([&] { rs->value(QStringLiteral("Name")); }), DbErr::NoCurrentRow);
    EXPECT_EQ(errorOf([&] { rs->MoveFirst(); }), DbErr::NoCurrentRow);
    EXPECT_EQ(errorOf([&] { rs->Edit(); }), DbErr::NoCurrentRow);
    // Update needs an AddNew or a successful Edit before it; the Edit above failed for want of a
    // current row and so opened nothing.
    EXPECT_EQ(errorOf([&] { rs->Update(); }), DbErr::NotInEditMode);
    // The row is added past rs, which is already open on the table. MoveFirst finds it, and only
    // with a current row can the unknown field name be the error that is reported.
    addItem(QStringLiteral("1"), QStringLiteral("Eple"));
    rs->MoveFirst();
    EXPECT_EQ(errorOf([&] { rs->value(QStringLiteral("Nope")); }), DbErr::NoSuchItem);
    rs->Close();
    EXPECT_EQ(errorOf([&] { rs->MoveFirst(); }), DbErr::ObjectClosed);

    Database none;
    EXPECT_EQ(errorOf([&] { none.open(dir.filePath(QStringLiteral("missing.mdb"))); }), DbErr::FileNotFound);
    // Create must refuse a path that already holds a database and not replace it, here the very
    // file db has open.
    EXPECT_EQ(errorOf([&] { none.open(path, Database::OpenMode::Create); }), DbErr::DatabaseExists);
    QFile junk(dir.filePath(QStringLiteral("junk.mdb")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // Long enough to hold a database's first page, but without the header SQLite looks for, so the
    // content and not the length gives it away.
    junk.write(QByteArray(8192, 'x'));
    junk.close();
    EXPECT_EQ(errorOf([&] { none.open(junk.fileName()); }), DbErr::NotADatabase);
}

// The engine's own English reaches the operator only as the detail, on the
// line under a Norwegian sentence on what failed.
TEST(EngineErrors, TheEnginesWordsFollowANorwegianLead)
{
    struct Case { int rc; int extended; const char *message; int number; const char *lead; };
    // The result code alone is not enough. SQLITE_ERROR becomes a syntax error or a general one
    // depending on the message, and SQLITE_CONSTRAINT is a duplicate key only with the extended
    // code for UNIQUE; a failed CHECK stays general.
    const Case cases[] = {
        {SQLITE_NOTADB, SQLITE_NOTADB, "file is not a database", DbErr::NotADatabase,
         "Filen er ikke en database for dette programmet, eller den er skadet. Kontroller"},
        {SQLITE_CORRUPT, SQLITE_CORRUPT, "database disk image is malformed", DbErr::NotADatabase,
         "Filen er ikke en database for dette programmet, eller den er skadet. Kontroller"},
        {SQLITE_CANTOPEN, SQLITE_CANTOPEN, "unable to open database file", DbErr::FileNotFound,
         "Kunne ikke åpne databasefilen. Kontroller"},
        {SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: Items.Code", DbErr::DuplicateKey,
         "Endringen ville gitt samme verdi to ganger i en indeks eller nøkkel som ikke tillater det."},
        {SQLITE_ERROR, SQLITE_ERROR, "near \"SELEC\": syntax error", DbErr::QuerySyntax,
         "Syntaksfeil i spørreuttrykket. Kontroller spørringen."},
        {SQLITE_ERROR, SQLITE_ERROR, "too many terms in compound SELECT", DbErr::General,
         "Databasen meldte en feil. Prøv igjen"},
        {SQLITE_CONSTRAINT, SQLITE_CONSTRAINT_CHECK, "CHECK constraint failed: x", DbErr::General,
         "Databasen meldte en feil. Prøv igjen"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        const DbError e = errorFor(c.rc, c.extended, QString::fromUtf8(c.message));
        EXPECT_EQ(e.number(), c.number);
        const QStringList lines = e.description().split(u'\n');
        // Exactly two lines are wanted, the lead and the engine's message unchanged. The assertion
        // also guards the access to the second line below.
        ASSERT_EQ(lines.size(), 2) << e.description().toStdString();
        EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8(c.lead))) << e.description().toStdString();
        EXPECT_EQ(lines[1], QString::fromUtf8(c.message));
    }
}

// A failing disk is told by its cause, with what the operator can do, and
// the system's own words under it: a full disk is not "try again".
TEST(EngineErrors, TheDiskIsToldByItsCause)
{
    struct Case { int rc; int extended; int systemErrno; int number; const char *lead; };
    // The system's error number outweighs SQLite's code: one and the same write error is a full
    // disk with ENOSPC or EDQUOT, a disk error with EIO and missing write access with EROFS.
    // SQLITE_CANTOPEN with EACCES is likewise a matter of access, where without a system error it
    // counts as a file not found. SQLITE_FULL needs no system error to be understood.
    const Case cases[] = {
        {SQLITE_FULL, SQLITE_FULL, ENOSPC, DbErr::DiskFull, "Disken er full, så databasen kan ikke lagre endringen. Frigjør plass"},
        {SQLITE_FULL, SQLITE_FULL, 0, DbErr::DiskFull, "Disken er full"},
        {SQLITE_IOERR, SQLITE_IOERR_WRITE, EDQUOT, DbErr::DiskFull, "Disken er full"},
        {SQLITE_IOERR, SQLITE_IOERR_FSYNC, ENOSPC, DbErr::DiskFull, "Disken er full"},
        {SQLITE_IOERR, SQLITE_IOERR_WRITE, EIO, DbErr::DiskError, "Disken meldte en feil da databasen skulle lese eller skrive."},
        {SQLITE_IOERR, SQLITE_IOERR_FSYNC, EIO, DbErr::DiskError, "Disken meldte en feil"},
        {SQLITE_IOERR, SQLITE_IOERR_WRITE, EROFS, DbErr::NoWriteAccess, "Programmet kan ikke skrive til databasefilen: den eller mappen er skrivebeskyttet"},
        {SQLITE_READONLY, SQLITE_READONLY_DBMOVED, EACCES, DbErr::NoWriteAccess, "Programmet kan ikke skrive til databasefilen"},
        {SQLITE_CANTOPEN, SQLITE_CANTOPEN, EACCES, DbErr::NoWriteAccess, "Programmet kan ikke skrive til databasefilen"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lead);
        const DbError e = errorFor(c.rc, c.extended, QStringLiteral("disk I/O error"), c.systemErrno);
        EXPECT_EQ(e.number(), c.number);
        const QStringList lines = e.description().split(u'\n');
        ASSERT_EQ(lines.size(), 2) << e.description().toStdString();
        EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8(c.lead))) << e.description().toStdString();
        // Fails only when both hold, so the other errors remain free to suggest a new try.
        EXPECT_FALSE(lines[0].contains(QStringLiteral("Prøv igjen")) && c.number == DbErr::DiskFull);
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("disk I/O error")));
        // With a system error of 0 there is no cause to add, and the second line is only required
        // to begin with the engine's message.
        if (c.systemErrno != 0) {
            EXPECT_TRUE(lines[1].endsWith(QStringLiteral("(%1)").arg(QString::fromLocal8Bit(std::strerror(c.systemErrno)))));
        }
    }
}

// Runs the dialect's own forms through to the results, where the EngineSql test compares only the
// translated text.
TEST_F(EngineRules, EngineSqlFormsRun)
{
    createItems();
    for (int i = 1; i <= 3; ++i)
        addItem(QString::number(i), QStringLiteral("N%1").arg(i), i);
    db.Execute(QStringLiteral("UPDATE Items SET Flag = True WHERE Qty >= 2"), dbFailOnError);
    // Rows 2 and 3 have the flag by now. Sorting by Qty before taking one gives row 2, and & joins
    // its ID and Name to 2-N2.
    auto q = db.OpenRecordset(QStringLiteral("SELECT TOP 1 ID & '-' & Name AS Label FROM Items WHERE Flag = True ORDER BY Qty"),
                              dbOpenSnapshot);
    EXPECT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->value(QStringLiteral("Label")), Value("2-N2"));
    auto sum = db.OpenRecordset(QStringLiteral("SELECT sum(Qty) AS Total FROM Items WHERE Qty > 10"), dbOpenSnapshot);
    // A sum over no rows is still one row, holding a null and not a zero, so callers must look for
    // null before they use the total.
    EXPECT_EQ(sum->RecordCount(), 1);
    EXPECT_TRUE(sum->value(0).isNull());
    // Row 1 was not touched by the update above. A comparison with null is never true in SQL, so
    // IS NULL is needed to catch a flag that was left unset.
    EXPECT_EQ(db.Execute(QStringLiteral("DELETE * FROM Items WHERE Flag = False OR Flag IS NULL"), dbFailOnError), 1);
    EXPECT_EQ(db.Execute(QStringLiteral("DELETE Items.* FROM Items")), 2);
}

TEST_F(EngineRules, ConnectionUsesWalFullSyncAndABusyTimeout)
{
    sqlite3 *h = db.connection()->handle();
    // Asks through the connection's own handle, because synchronous and busy_timeout belong to a
    // connection and another one would report its own. The text is copied into a QString before
    // sqlite3_finalize, which makes SQLite's pointer invalid.
    const auto pragma = [&](const char *name) {
        sqlite3_stmt *s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(h, (std::string("PRAGMA ") + name).c_str(), -1, &s, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_step(s), SQLITE_ROW);
        const QString v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return v;
    };
    EXPECT_EQ(pragma("journal_mode"), QStringLiteral("wal"));
    EXPECT_EQ(pragma("synchronous"), QStringLiteral("2")); // FULL
    EXPECT_GE(pragma("busy_timeout").toInt(), 1000);
}

// Queries and statements are kept prepared between calls; what they give
// must still follow the tables as they are now.
TEST_F(EngineRules, KeptStatementsFollowChangedTables)
{
    createItems();
    addItem(QStringLiteral("1"), QStringLiteral("Eple"));
    const QString all = QStringLiteral("SELECT * FROM Items WHERE ID = ?");
    // Both kinds of recordset are opened with the same text, so each has had the chance to keep a
    // statement made for eight columns before the table changes.
    for (int type : {dbOpenDynaset, dbOpenSnapshot}) {
        auto q = db.OpenRecordset(all, {Value("1")}, type);
        EXPECT_EQ(q->fieldCount(), 8);
    }

    db.AppendField(QStringLiteral("Items"), col("Extra", FieldType::Text, 10));
    db.Execute(QStringLiteral("UPDATE Items SET Extra = ? WHERE ID = ?"), {Value("x"), Value("1")}, dbFailOnError);
    for (int type : {dbOpenDynaset, dbOpenSnapshot}) {
        auto q = db.OpenRecordset(all, {Value("1")}, type);
        // A statement still using the old column list would give eight here, or read the wrong
        // value under a name. The assertion stops the test before Extra is looked up in a row
        // without it.
        ASSERT_EQ(q->fieldCount(), 9) << type;
        EXPECT_EQ(q->value(QStringLiteral("Extra")), Value("x")) << type;
        EXPECT_EQ(q->value(QStringLiteral("Name")), Value("Eple")) << type;
    }

    // A table made anew under the same name, with other columns.
    db.DeleteTable(QStringLiteral("Items"));
    TableSpec t;
    t.name = QStringLiteral("Items");
    t.columns = {col("ID", FieldType::Text, 20), col("Price", FieldType::Double)};
    db.CreateTable(t);
    // Prepared before, when the table had the column.
    EXPECT_EQ(errorOf([&] { db.Execute(QStringLiteral("UPDATE Items SET Extra = ? WHERE ID = ?"), {Value("x"), Value("1")}); }),
              DbErr::TooFewParameters);
    db.Execute(QStringLiteral("INSERT INTO Items (ID, Price) VALUES (?, ?)"), {Value("1"), Value(9.5)}, dbFailOnError);
    // The same text now meets its third table shape: eight columns at first, then nine, and now
    // the two of the new table.
    auto q = db.OpenRecordset(all, {Value("1")}, dbOpenSnapshot);
    ASSERT_EQ(q->fieldCount(), 2);
    EXPECT_EQ(q->value(QStringLiteral("Price")), Value(9.5));
}

// OpenRecordset takes one query and refuses a second statement, while Execute runs several in
// turn. Both therefore need to know where a statement really ends.
TEST_F(EngineRules, OneQueryPerTextSeveralStatementsPerExecute)
{
    createItems();
    EXPECT_EQ(errorOf([&] { db.OpenRecordset(QStringLiteral("SELECT * FROM Items; DELETE FROM Items")); }),
              DbErr::TextAfterStatement);
    // A comment after the semicolon is not a statement, so this opens.
    EXPECT_EQ(errorOf([&] { db.OpenRecordset(QStringLiteral("SELECT * FROM Items; -- a note")); }), 0);
    // The values are dealt out in order, a to the first statement and b to the second. The result
    // is 1 although two rows go in, as it counts the last statement only; the query below finds
    // both.
    EXPECT_EQ(db.Execute(QStringLiteral("INSERT INTO Items (ID) VALUES (?); INSERT INTO Items (ID) VALUES (?);"),
                         {Value("a"), Value("b")}, dbFailOnError),
              1);
    auto q = db.OpenRecordset(QStringLiteral("SELECT ID FROM Items ORDER BY ID"), dbOpenSnapshot);
    EXPECT_EQ(q->RecordCount(), 2);

    // Semicolons in texts, names and comments split nothing; every statement
    // passes over the rows it cannot change.
    EXPECT_EQ(db.Execute(QStringLiteral("INSERT INTO Items (ID, Name) VALUES ('c', 'a;b') -- one; two\n;"
                                        "UPDATE Items SET Name = ? WHERE ID = 'c'; /* ; */"),
                         {Value(QString(60, u'x'))}),
              0);
    EXPECT_EQ(db.OpenRecordset(QStringLiteral("SELECT Name FROM Items WHERE Name = ';' OR ID = 'c';"))->value(0), Value("a;b"));

    // A trigger's body is one statement with the trigger.
    db.Execute(QStringLiteral("CREATE TRIGGER Counted AFTER INSERT ON Items BEGIN "
                              "UPDATE Items SET Qty = 1 WHERE rowid = new.rowid; "
                              "UPDATE Items SET Count = CASE WHEN Count IS NULL THEN 1 ELSE Count + 1 END; END; "
                              "INSERT INTO Items (ID) VALUES ('d')"));
    auto d = db.OpenRecordset(QStringLiteral("SELECT Qty, Count FROM Items WHERE ID = 'd'"), dbOpenSnapshot);
    EXPECT_EQ(d->value(QStringLiteral("Qty")), Value(1.0));
    EXPECT_EQ(d->value(QStringLiteral("Count")), Value(qint64(1)));
}

// translateSql works on text alone, so its output is compared character by character, with no
// database to excuse a difference in spacing.
TEST(EngineSql, TheEnginesFormsAreTranslatedAndOthersLeftAsTheyAre)
{
    struct Case { const char *engine; const char *sqlite; };
    // Words taken out leave the spaces around them, hence the two blanks after DELETE and the
    // three after SELECT. TOP 3 is cut at the front and returns as LIMIT 3 at the end of its own
    // statement, ahead of a semicolon or a closing comment. The apostrophe in the comment it's
    // true must not be read as the start of a text.
    const Case cases[] = {
        {"SELECT * FROM Items WHERE Flag = True", "SELECT * FROM Items WHERE Flag = -1"},
        {"select * from Items where flag = false or flag = true", "select * from Items where flag = 0 or flag = -1"},
        {"DELETE * FROM Items", "DELETE  FROM Items"},
        {"delete Items.* from Items", "delete  from Items"},
        {"SELECT TOP 3 ID FROM Items;", "SELECT   ID FROM Items LIMIT 3"},
        {"SELECT ID & '-' & Name FROM Items", "SELECT ID || '-' || Name FROM Items"},
        {"SELECT * FROM Items WHERE Stamp > #2/3/2024#", "SELECT * FROM Items WHERE Stamp > '2024-02-03 00:00:00'"},
        // Names and texts that merely hold the words stay.
        {"SELECT IsTrue, Topic FROM Items WHERE Name = 'true & top'", "SELECT IsTrue, Topic FROM Items WHERE Name = 'true & top'"},
        {"SELECT Deleted FROM Items WHERE Qty IN (?, 0)", "SELECT Deleted FROM Items WHERE Qty IN (?, 0)"},
        {"UPDATE Items SET Name = ? WHERE ID = ?", "UPDATE Items SET Name = ? WHERE ID = ?"},
        {"SELECT [True], \"Top\" FROM Items WHERE Name = 'It''s true'", "SELECT [True], \"Top\" FROM Items WHERE Name = 'It''s true'"},
        // Comments stay as they are, and LIMIT does not go into one.
        {"SELECT * FROM Items /* True & #2/3/2024# */ WHERE Flag = True -- it's true",
         "SELECT * FROM Items /* True & #2/3/2024# */ WHERE Flag = -1 -- it's true"},
        {"SELECT TOP 5 * FROM Items -- the first five", "SELECT   * FROM Items LIMIT 5 -- the first five"},
        // Each statement of several by itself.
        {"SELECT TOP 1 ID FROM Items; DELETE * FROM Items;", "SELECT   ID FROM Items LIMIT 1; DELETE  FROM Items;"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(translateSql(T(c.engine)), T(c.sqlite)) << c.engine;
}

// A failure after which the engine rolls back the open transaction by itself
// (a full disk, a failing one; here a trigger): the writes that follow are
// refused instead of being stored one by one outside it, its commit says
// nothing was stored, and the levels step down as the caller closes them.
TEST_F(EngineRules, WritesAfterTheEngineRolledBackTheTransactionAreNotStoredOutsideIt)
{
    createItems();
    // RAISE(ROLLBACK) makes SQLite undo the whole transaction from inside the statement, so the
    // caller's levels stay open with nothing beneath them.
    db.Execute(QStringLiteral("CREATE TRIGGER fails BEFORE INSERT ON Items WHEN NEW.ID = 'x' "
                              "BEGIN SELECT RAISE(ROLLBACK, 'rolled back'); END"));
    // The second round closes the levels the other way and also shows that the connection has
    // recovered fully from the first.
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        db.BeginTrans();
        addItem(QStringLiteral("1"), T("Melk"));
        // A second level is opened so that the loss has to be remembered across both, not just in
        // the one where the insert failed.
        db.BeginTrans();
        EXPECT_ANY_THROW(addItem(QStringLiteral("x"), T("Feil")));
        EXPECT_TRUE(db.transactionLost());
        // With SQLite's transaction gone, this insert would otherwise be committed by itself at
        // once and outlive the work it belonged to.
        EXPECT_EQ(errorOf([&] { addItem(QStringLiteral("2"), T("Brød")); }), DbErr::NoTransaction);
        if (commit) {
            // One commit for each open level: each reports the loss and still steps down, so two
            // of them bring the level to 0.
            EXPECT_EQ(errorOf([&] { db.CommitTrans(); }), DbErr::NoTransaction);
            EXPECT_EQ(errorOf([&] { db.CommitTrans(); }), DbErr::NoTransaction);
        } else {
            // Rolling back is what has already happened, so unlike the commits these two raise no
            // error.
            db.Rollback();
            db.Rollback();
        }
        EXPECT_EQ(db.transactionLevel(), 0);
        EXPECT_FALSE(db.transactionLost());
        // Row 1 was undone along with the transaction and row 2 was refused, so nothing may be
        // left of either.
        EXPECT_EQ(db.OpenRecordset(QStringLiteral("Items"), dbOpenTable)->RecordCount(), 0);
        // The connection writes again as before.
        addItem(QStringLiteral("3"), T("Smør"));
        // Empties the table again, as the next round also expects to count 0 rows.
        db.Execute(QStringLiteral("DELETE FROM Items"));
    }
}

namespace br {
namespace {

// A commit the engine refuses while it keeps the transaction open (here a
// deferred foreign key; a full disk does the same) ends the transaction: the
// next one of the connection is stored in the file, as another connection
// sees, and the refused work is not.
TEST_F(EngineRules, AFailedCommitEndsItsTransactionAndTheNextIsStored)
{
    db.Execute(QStringLiteral("CREATE TABLE Heads (ID INTEGER PRIMARY KEY)"));
    db.Execute(QStringLiteral("CREATE TABLE Rows (ID INTEGER PRIMARY KEY, HeadID INTEGER REFERENCES Heads(ID) "
                              "DEFERRABLE INITIALLY DEFERRED)"));
    // SQLite leaves foreign keys unchecked unless told otherwise and ignores this setting inside a
    // transaction, so it has to come before BeginTrans.
    db.Execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    db.BeginTrans();
    // No head has the ID 99, but the key is deferred: the insert passes and the fault comes up
    // only at the commit.
    db.Execute(QStringLiteral("INSERT INTO Rows (ID, HeadID) VALUES (1, 99)"));
    EXPECT_ANY_THROW(db.CommitTrans());
    // SQLite itself keeps the transaction open after such a refusal, so the layer has to end it
    // for the level to be truly 0.
    EXPECT_EQ(db.transactionLevel(), 0);

    // Were the refused transaction still open underneath, this one would not be a transaction of
    // its own, and its commit would not bring the new head into the file.
    db.BeginTrans();
    db.Execute(QStringLiteral("INSERT INTO Heads (ID) VALUES (7)"));
    db.CommitTrans();
    // A separate connection sees committed data only. Reading back through db would also show rows
    // that were still waiting in an open transaction.
    Database other;
    other.open(path, Database::OpenMode::ReadOnly);
    EXPECT_EQ(other.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM Heads"), dbOpenSnapshot)->value(0).toInteger(), 1);
    EXPECT_EQ(other.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM Rows"), dbOpenSnapshot)->value(0).toInteger(), 0);
}

} // namespace
} // namespace br
