/*
 * Checks the database cursors against a small Items table: moving, seeking, finding, adding,
 * editing and deleting rows, and also nested transactions, changed field types, and compacting and
 * checking a file. The fixture gives every test the same five rows, whose insertion order, key
 * order and name order all differ, so a list of IDs shows which order a walk followed. Table
 * cursors follow the index that is set, snapshots keep the rows they read until a requery, and an
 * updatable query writes to its base table. Expected failures are compared by error number.
 */
#include "DatabaseTestSupport.h"

#include <QFile>

using namespace br;
using namespace br::dbtest;

namespace {

class Cursors : public DbFixture
{
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        createItems();
        // IDs out of insertion order, one Null name, two equal names.
        const char *rows[][2] = {{"30", "Cc"}, {"10", "Aa"}, {"20", nullptr}, {"40", "aa"}, {"50", "Bb"}};
        // RevID is a counter filled in as rows are added, so these rows get 1 to 5 in the order of
        // the list: ID 10 has 2, and the next new row gets 6. Later tests rely on these numbers.
        for (auto &r : rows)
            db.Execute(QStringLiteral("INSERT INTO Items (ID, Name) VALUES (?, ?)"),
                       {Value(T(r[0])), r[1] ? Value(T(r[1])) : Value::null()}, dbFailOnError);
    }

    // Gives the IDs in the order of the current index. A forward walk leaves the cursor at Eof and
    // a backward one at Bof; each walk starts with its own MoveFirst or MoveLast, so it does not
    // depend on where the last one ended.
    QStringList walk(Recordset &rs, bool backward = false)
    {
        QStringList ids;
        if (backward) {
            for (rs.MoveLast(); !rs.Bof(); rs.MovePrevious())
                ids << rs.value(QStringLiteral("ID")).toText();
        } else {
            for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
                ids << rs.value(QStringLiteral("ID")).toText();
        }
        return ids;
    }
};

} // namespace

TEST_F(Cursors, MovesFollowTheCurrentIndex)
{
    auto rs = db.OpenRecordset(QStringLiteral("Items"), dbOpenTable);
    EXPECT_EQ(rs->value(QStringLiteral("ID")), Value("30")); // opens on its first row
    EXPECT_EQ(walk(*rs), QStringList({"30", "10", "20", "40", "50"}));
    rs->setIndex(QStringLiteral("PrimaryKey"));
    EXPECT_EQ(walk(*rs), QStringList({"10", "20", "30", "40", "50"}));
    EXPECT_EQ(walk(*rs, true), QStringList({"50", "40", "30", "20", "10"}));
    // Null first, equal keys in the order they were added.
    rs->setIndex(QStringLiteral("NameIndex"));
    // The Null name is 20. Aa (10) and aa (40) are equal because case is ignored, and then come Bb
    // (50) and Cc (30).
    EXPECT_EQ(walk(*rs), QStringList({"20", "10", "40", "50", "30"}));
    EXPECT_EQ(walk(*rs, true), QStringList({"30", "50", "40", "10", "20"}));

    // The minus sign makes Name descending, which puts the Null name last. ID stays ascending and
    // settles equal names, so 10 still comes before 40.
    db.AppendIndex(QStringLiteral("Items"), idx("ByNameDesc", {QStringLiteral("-Name"), QStringLiteral("ID")}));
    rs->setIndex(QStringLiteral("ByNameDesc"));
    EXPECT_EQ(walk(*rs), QStringList({"30", "50", "10", "40", "20"}));
    EXPECT_EQ(walk(*rs, true), QStringList({"20", "40", "10", "50", "30"}));
}

TEST_F(Cursors, EofBofAndPositions)
{
    auto rs = db.OpenRecordset(QStringLiteral("Items"), dbOpenTable);
    rs->setIndex(QStringLiteral("PrimaryKey"));
    EXPECT_EQ(rs->RecordCount(), 5);
    rs->MoveLast();
    // Positions count from 0, so the last of five rows is at 4. Past the end, or in an empty
    // table, the position is -1.
    EXPECT_EQ(rs->AbsolutePosition(), 4);
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    EXPECT_FALSE(rs->Bof());
    EXPECT_EQ(rs->AbsolutePosition(), -1);
    // Stepping from the last row to Eof is allowed, but one more step from there is an error.
    // MovePrevious from Eof lands on the last row again.
    EXPECT_EQ(errorOf([&] { rs->MoveNext(); }), DbErr::NoCurrentRow);
    EXPECT_EQ(errorOf([&] { rs->value(QStringLiteral("ID")); }), DbErr::NoCurrentRow);
    rs->MovePrevious();
    EXPECT_EQ(rs->value(QStringLiteral("ID")), Value("50"));
    rs->setIndex(QStringLiteral("NameIndex"));
    // AA fits both Aa (10) and aa (40), and the first of them in the index is taken. The Null name
    // holds position 0, so 10 is at 1.
    rs->Seek("=", {Value("AA")});
    EXPECT_EQ(rs->value(QStringLiteral("ID")), Value("10"));
    EXPECT_EQ(rs->AbsolutePosition(), 1);

    db.Execute(QStringLiteral("DELETE FROM Items"));
    auto empty = db.OpenRecordset(QStringLiteral("Items"), dbOpenTable);
    // In an empty table Eof and Bof are true together, unlike after a walk past the end, where
    // only Eof is.
    EXPECT_TRUE(empty->Eof());
    EXPECT_TRUE(empty->Bof());
    EXPECT_EQ(empty->RecordCount(), 0);
    EXPECT_EQ(empty->AbsolutePosition(), -1);
}

TEST_F(Cursors, SeekFindsTheFirstMatchInIndexOrder)
{
    auto rs = db.OpenRecordset(QStringLiteral("Items"), dbOpenTable);
    rs->setIndex(QStringLiteral("NameIndex"));
    struct Case { const char *op; Value key; bool found; const char *id; };
    // In name order the rows are Null (20), Aa (10), aa (40), Bb (50), Cc (30). The operators =,
    // >= and > take the first row that fits, so > Bb gives 30. The operators < and <= take the
    // last one: < Bb gives 40, and so does <= Aa, because aa is equal to Aa. A Null key finds the
    // Null name.
    const Case cases[] = {
        {"=", Value("aa"), true, "10"},  {"=", Value("BB"), true, "50"},  {"=", Value("Zz"), false, nullptr},
        {"=", Value::null(), true, "20"}, {">=", Value("B"), true, "50"}, {">", Value("Bb"), true, "30"},
        {"<", Value("Bb"), true, "40"},  {"<=", Value("Aa"), true, "40"}, {">", Value("Cc"), false, nullptr},
    };
    // A seek that fails sets NoMatch and also leaves the cursor with no current row, so reading a
    // field after it is an error.
    for (const Case &c : cases) {
        rs->Seek(T(c.op), {c.key});
        EXPECT_EQ(rs->NoMatch(), !c.found) << c.op << c.key.toText().toStdString();
        if (c.found)
            EXPECT_EQ(rs->value(QStringLiteral("ID")), Value(T(c.id))) << c.op << c.key.toText().toStdString();
        else
            EXPECT_EQ(errorOf([&] { rs->value(QStringLiteral("ID")); }), DbErr::NoCurrentRow);
    }
    // After a seek, moves go on in the index's order.
    rs->Seek("=", {Value("aa")});
    rs->MoveNext();
    EXPECT_EQ(rs->value(QStringLiteral("ID")), Value("40"));

    // A key that does not convert to the column's type finds nothing.
    rs->setIndex(QString());
    db.AppendIndex(QStringLiteral("Items"), idx("CountIndex", {QStringLiteral("Count")}));
    rs->setIndex(QStringLiteral("CountIndex"));
    rs->Seek("=", {Value("U1")});
    EXPECT_TRUE(rs->NoMatch());
}

TEST_F(Cursors, AddNewFillsTheCounterAndLastModifiedFindsTheRow)
{
    auto rs = db.OpenRecordset(QStringLiteral("Items"), dbOpenTable);
    rs->setIndex(QStringLiteral("PrimaryKey"));
    rs->Seek("=", {Value("20")});
    // From AddNew until Update, field reads and writes go to the new row and not to row 20. Qty is
    // not given a value and reads as Null.
    rs->AddNew();
    rs->Fields(QStringLiteral("ID")) = Value("60");
    rs->Fields(QStringLiteral("Name")) = Value("Ny");
    EXPECT_TRUE(rs->value(QStringLiteral("Qty")).isNull());
    rs->Update();
    EXPECT_EQ(rs->value(QStringLiteral("ID")), Value("20")); // the row current before AddNew stays
    // LastModified is the bookmark of the row that Update stored, and setting it is how the cursor
    // gets to the added row.
    rs->setBookmark(rs->LastModified());
    EXPECT_EQ(rs->value(QStringLiteral("ID")), Value("60"));
    EXPECT_EQ(rs->value(QStringLiteral("RevID")), Value(qint64(6)));
    EXPECT_EQ(rs->AbsolutePosition(), 5);

    // The counter can be read as soon as the row is begun and is the one it is stored with.
    rs->AddNew();
    const Value counter = rs->value(QStringLiteral("RevID"));
    EXPECT_EQ(counter, Value(qint64(7)));
    // The counter value is used as the key as well: the number 7 is stored in the text column ID
    // as "7".
    rs->Fields(QStringLiteral("ID")) = counter;
    rs->Update();
    rs->setBookmark(rs->LastModified());
    EXPECT_EQ(rs->value(QStringLiteral("RevID")), counter);
    EXPECT_EQ(rs->value(QStringLiteral("ID")), Value("7"));

    // Deleted counters are not handed out again.
    rs->Delete();
    EXPECT_EQ(errorOf([&] { rs->value(QStringLiteral("ID")); }), DbErr::NoCurrentRow);
    // The row with counter 7, the highest so far, has just been deleted, and the next one is still
    // 8. No ID is set here, so the row is found by its bookmark.
    rs->AddNew();
    rs->Update();
    rs->setBookmark(rs->LastModified());
    EXPECT_EQ(rs->value(QStringLiteral("RevID")), Value(qint64(8)));
}

TEST_F(Cursors, EditUpdateDeleteAndFind)
{
    auto rs = db.OpenRecordset(QStringLiteral("Items"), dbOpenTable);
    rs->setIndex(QStringLiteral("PrimaryKey"));
    rs->Seek("=", {Value("30")});
    // Between Edit and Update a field reads back what was set in it. Update leaves the cursor on
    // the edited row, so LastModified and Bookmark agree, which they do not after AddNew.
    rs->Edit();
    rs->Fields(QStringLiteral("Qty")) = Value(2.5);
    EXPECT_EQ(rs->value(QStringLiteral("Qty")), Value(2.5));
    rs->Update();
    EXPECT_EQ(rs->value(QStringLiteral("Qty")), Value(2.5));
    EXPECT_EQ(rs->LastModified(), rs->Bookmark());

    // Changing the key moves the row in the index; the cursor stays on it.
    rs->Edit();
    // "05" sorts before "10", so the row that was third in the key's order becomes the first, and
    // the next move gives 10.
    rs->Fields(QStringLiteral("ID")) = Value("05");
    rs->Update();
    EXPECT_EQ(rs->AbsolutePosition(), 0);
    rs->MoveNext();
    EXPECT_EQ(rs->value(QStringLiteral("ID")), Value("10"));

    rs->Edit();
    rs->Fields(QStringLiteral("Name")) = Value("Endret");
    rs->CancelUpdate();
    EXPECT_EQ(rs->value(QStringLiteral("Name")), Value("Aa"));

    // Delete leaves no current row; the next move goes on from where it was.
    rs->Delete();
    EXPECT_EQ(errorOf([&] { rs->value(QStringLiteral("ID")); }), DbErr::NoCurrentRow);
    rs->MoveNext();
    EXPECT_EQ(rs->value(QStringLiteral("ID")), Value("20"));
    EXPECT_EQ(rs->RecordCount(), 4);

    // The pattern uses * for any run of characters and ignores case, so b* finds Bb.
    rs->FindFirst(QStringLiteral("Name LIKE ?"), {Value("b*")});
    ASSERT_FALSE(rs->NoMatch());
    EXPECT_EQ(rs->value(QStringLiteral("ID")), Value("50"));
    // A find without a match sets NoMatch but leaves the cursor on its row, unlike a failed seek.
    rs->FindFirst(QStringLiteral("Name = 'none'"));
    EXPECT_TRUE(rs->NoMatch());
    EXPECT_EQ(rs->value(QStringLiteral("ID")), Value("50"));
    rs->MoveFirst();
    // The search starts after the current row. The rows are now 05, 20, 40 and 50: 05 is the
    // current one, 20 has a Null name, and so 40 is the first that fits.
    rs->FindNext(QStringLiteral("Name IS NOT NULL"));
    EXPECT_EQ(rs->value(QStringLiteral("ID")), Value("40"));
}

TEST_F(Cursors, FindComparesTextsAsTheTablesDoOnBothKinds)
{
    auto table = db.OpenRecordset(QStringLiteral("Items"), dbOpenTable);
    table->setIndex(QStringLiteral("PrimaryKey"));
    auto query = db.OpenRecordset(QStringLiteral("SELECT ID, Name FROM Items ORDER BY ID"), dbOpenSnapshot);
    struct Case { const char *criteria; const char *id; };
    // Both cursors go by ID, so the match with the lowest ID is expected: Name > 'b' fits Cc (30)
    // and Bb (50) and gives 30.
    const Case cases[] = {
        {"Name = 'AA'", "10"},     {"Name > 'b'", "30"},   {"Name LIKE 'b*'", "50"},
        {"Name = 'bb' AND ID > '40'", "50"}, {"Name IS NULL", "20"}, {"Name = 'dd'", nullptr},
    };
    for (Recordset *rs : {table.get(), query.get()}) {
        for (const Case &c : cases) {
            rs->FindFirst(T(c.criteria));
            EXPECT_EQ(rs->NoMatch(), c.id == nullptr) << rs->Type() << " " << c.criteria;
            if (c.id) {
                EXPECT_EQ(rs->value(QStringLiteral("ID")), Value(T(c.id))) << rs->Type() << " " << c.criteria;
            }
        }
        // This name fits 10 and 40. FindFirst stops at 10, and FindNext goes on to 40.
        rs->FindFirst(QStringLiteral("Name = ?"), {Value("aA")});
        rs->FindNext(QStringLiteral("Name = ?"), {Value("aA")});
        EXPECT_EQ(rs->value(QStringLiteral("ID")), Value("40")) << rs->Type();
    }
}

TEST_F(Cursors, QueryCursorsAreSnapshots)
{
    auto snap = db.OpenRecordset(QStringLiteral("SELECT ID, Name FROM Items WHERE ID >= ? ORDER BY ID"), {Value("20")},
                                 dbOpenSnapshot);
    EXPECT_EQ(snap->RecordCount(), 4);
    EXPECT_EQ(snap->AbsolutePosition(), 0);
    // None of these three writes may show in the walk below: 20 keeps its Null name, which gives
    // an empty text, 30 is still there, and 99 is not.
    db.Execute(QStringLiteral("UPDATE Items SET Name = 'X'"));
    db.Execute(QStringLiteral("INSERT INTO Items (ID) VALUES ('99')"));
    db.Execute(QStringLiteral("DELETE FROM Items WHERE ID = '30'"));
    QStringList seen;
    for (snap->MoveFirst(); !snap->Eof(); snap->MoveNext())
        seen << snap->value(QStringLiteral("ID")).toText() + QLatin1Char(':') + snap->value(QStringLiteral("Name")).toText();
    EXPECT_EQ(seen, QStringList({"20:", "30:Cc", "40:aa", "50:Bb"}));
    EXPECT_EQ(errorOf([&] { snap->Edit(); }), DbErr::ReadOnly);
    // Runs the query again with the value it was opened with. Row 30 drops out and 99 comes in, so
    // the count is 4 once more, but of other rows.
    snap->Requery();
    EXPECT_EQ(snap->RecordCount(), 4); // 20, 40, 50, 99

    auto none = db.OpenRecordset(QStringLiteral("SELECT * FROM Items WHERE ID = 'nope'"), dbOpenForwardOnly);
    EXPECT_TRUE(none->Eof());
    EXPECT_EQ(none->RecordCount(), 0);
    EXPECT_EQ(none->AbsolutePosition(), -1);
}

TEST_F(Cursors, DynasetWritesGoToItsBaseTable)
{
    // No cursor type is given, and the query opens as a dynaset. Navn is the column Name under an
    // alias and can be written; Double is computed and has no column to write to.
    auto dyn = db.OpenRecordset(QStringLiteral("SELECT i.ID, i.Name AS Navn, Qty * 2 AS Double FROM Items AS i WHERE ID < '40' ORDER BY ID"));
    ASSERT_EQ(dyn->Type(), dbOpenDynaset);
    EXPECT_EQ(dyn->tableName(), QStringLiteral("Items"));
    dyn->Edit();
    dyn->Fields(QStringLiteral("Navn")) = Value("Ny");
    // The refused field does not end the edit, so the Update after it still stores Navn.
    EXPECT_EQ(errorOf([&] { dyn->Fields(QStringLiteral("Double")) = Value(1); }), DbErr::CannotUpdateField);
    dyn->Update();
    EXPECT_EQ(dyn->value(QStringLiteral("Navn")), Value("Ny"));
    auto check = db.OpenRecordset(QStringLiteral("SELECT Name FROM Items WHERE ID = '10'"), dbOpenSnapshot);
    EXPECT_EQ(check->value(0), Value("Ny"));

    // The query gave 10, 20 and 30, and the added row makes four. Deleting one below leaves three
    // in the cursor and five in the table, which had six.
    dyn->AddNew();
    dyn->Fields(QStringLiteral("ID")) = Value("15");
    dyn->Update();
    dyn->setBookmark(dyn->LastModified());
    EXPECT_EQ(dyn->value(QStringLiteral("ID")), Value("15"));
    EXPECT_EQ(dyn->RecordCount(), 4);

    dyn->MoveFirst();
    dyn->Delete();
    EXPECT_EQ(dyn->RecordCount(), 3);
    auto count = db.OpenRecordset(QStringLiteral("SELECT count(*) FROM Items"), dbOpenSnapshot);
    EXPECT_EQ(count->value(0), Value(qint64(5)));

    // A row of a join or of a group stands for no single stored row. Such a query still opens and
    // can be read; the error comes with Edit or AddNew.
    auto joined = db.OpenRecordset(QStringLiteral("SELECT a.ID FROM Items a, Items b WHERE a.ID = b.ID"));
    EXPECT_EQ(errorOf([&] { joined->Edit(); }), DbErr::ReadOnly);
    auto grouped = db.OpenRecordset(QStringLiteral("SELECT Name, count(*) FROM Items GROUP BY Name"));
    EXPECT_EQ(errorOf([&] { grouped->AddNew(); }), DbErr::ReadOnly);
}

// Both kinds of cursor store rows alike: a new counter value moves the row
// and the cursor stays on it; a row another writer deleted meanwhile is 3167.
TEST_F(Cursors, BothKindsWriteRowsAlike)
{
    const std::pair<const char *, std::function<std::unique_ptr<Recordset>()>> kinds[] = {
        {"table", [&] {
             auto rs = db.OpenRecordset(QStringLiteral("Items"), dbOpenTable);
             rs->setIndex(QStringLiteral("PrimaryKey"));
             rs->Seek("=", {Value("30")});
             return rs;
         }},
        {"dynaset", [&] { return db.OpenRecordset(QStringLiteral("SELECT * FROM Items WHERE ID = '30'")); }},
    };
    // Counted up before each use, so the table cursor stores 101 and the dynaset 102.
    qint64 counter = 100;
    for (const auto &[kind, open] : kinds) {
        SCOPED_TRACE(kind);
        auto rs = open();
        rs->Edit();
        rs->Fields(QStringLiteral("RevID")) = Value(++counter);
        rs->Fields(QStringLiteral("Qty")) = Value(1.5);
        rs->Update();
        EXPECT_EQ(rs->value(QStringLiteral("RevID")), Value(counter));
        EXPECT_EQ(rs->value(QStringLiteral("Qty")), Value(1.5));
        EXPECT_EQ(rs->value(QStringLiteral("ID")), Value("30"));
        auto stored = db.OpenRecordset(QStringLiteral("SELECT RevID FROM Items WHERE ID = '30'"), dbOpenSnapshot);
        EXPECT_EQ(stored->value(0), Value(counter));

        // The row disappears between Edit and Update. Setting the field still works, and the error
        // comes from Update, when the row is to be stored.
        rs->Edit();
        db.Execute(QStringLiteral("DELETE FROM Items WHERE ID = '30'"));
        rs->Fields(QStringLiteral("Qty")) = Value(2);
        EXPECT_EQ(errorOf([&] { rs->Update(); }), DbErr::RowDeleted);
        // Puts row 30 back, since the next kind opens its cursor on that ID.
        addItem(QStringLiteral("30"), QStringLiteral("Cc"));
    }
}

TEST_F(Cursors, NestedTransactionsRollBackOnlyTheInnerPart)
{
    auto count = [&] {
        auto q = db.OpenRecordset(QStringLiteral("SELECT count(*) FROM Items"), dbOpenSnapshot);
        return q->value(0).toInteger();
    };
    db.BeginTrans();
    addItem(QStringLiteral("61"), QStringLiteral("outer"));
    // A second level inside the first. Five rows, 61 from the outer level and 62 from the inner
    // make seven; the first Rollback takes back 62 alone, and CommitTrans then keeps 61.
    db.BeginTrans();
    auto rs = db.OpenRecordset(QStringLiteral("Items"), dbOpenTable);
    rs->AddNew();
    rs->Fields(QStringLiteral("ID")) = Value("62");
    rs->Update();
    EXPECT_EQ(count(), 7);
    db.Rollback();
    EXPECT_EQ(count(), 6);
    db.CommitTrans();
    EXPECT_EQ(db.transactionLevel(), 0);
    db.BeginTrans();
    addItem(QStringLiteral("63"), QStringLiteral("gone"));
    db.Rollback();
    db.Close();
    // Reads the file through a new connection, so the result rests on what was committed: 61 is
    // there, while 62 and 63 are not.
    Database again;
    again.open(path);
    auto q = again.OpenRecordset(QStringLiteral("SELECT ID FROM Items WHERE ID > '60' ORDER BY ID"), dbOpenSnapshot);
    EXPECT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->value(0), Value("61"));
}

TEST_F(Cursors, ChangingAFieldTypeKeepsTheRows)
{
    db.Execute(QStringLiteral("UPDATE Items SET Count = 7 WHERE ID = '10'"));
    ColumnSpec asText = col("Count", FieldType::Text, 10);
    // The number 7 has to become the text "7". Both indexes and the counters must come through the
    // change too, so ID 10 still has RevID 2.
    db.ChangeField(QStringLiteral("Items"), asText);
    EXPECT_EQ(db.Field(QStringLiteral("Items"), QStringLiteral("Count")).type, FieldType::Text);
    EXPECT_EQ(db.IndexCount(QStringLiteral("Items")), 2);
    auto rs = db.OpenRecordset(QStringLiteral("Items"), dbOpenTable);
    rs->setIndex(QStringLiteral("PrimaryKey"));
    rs->Seek("=", {Value("10")});
    EXPECT_EQ(rs->value(QStringLiteral("Count")), Value("7"));
    EXPECT_EQ(rs->value(QStringLiteral("RevID")), Value(qint64(2)));

    // This text cannot become a Long, so the change back is refused as a whole: the field stays
    // Text and all five rows remain.
    db.Execute(QStringLiteral("UPDATE Items SET Count = 'U1' WHERE ID = '20'"));
    EXPECT_EQ(errorOf([&] { db.ChangeField(QStringLiteral("Items"), col("Count", FieldType::Long)); }), DbErr::TypeConversion);
    EXPECT_EQ(db.Field(QStringLiteral("Items"), QStringLiteral("Count")).type, FieldType::Text);
    EXPECT_EQ(rs->RecordCount(), 5);

    // The upgrade's way: a new field, a copy, the old one deleted.
    db.AppendField(QStringLiteral("Items"), col("newQty", FieldType::Text, 20));
    db.Execute(QStringLiteral("UPDATE Items SET newQty = Qty"), dbFailOnError);
    db.DeleteField(QStringLiteral("Items"), QStringLiteral("newQty"));
    EXPECT_FALSE(db.fieldExists(QStringLiteral("Items"), QStringLiteral("newQty")));
    EXPECT_TRUE(rs->hasField(QStringLiteral("Qty")));

    // In a file where no table has a counter.
    Database plain;
    plain.open(dir.filePath(QStringLiteral("plain.mdb")), Database::OpenMode::Create);
    TableSpec t;
    t.name = QStringLiteral("Dept");
    t.columns = {col("DeptNo", FieldType::Long)};
    plain.CreateTable(t);
    plain.Execute(QStringLiteral("INSERT INTO Dept (DeptNo) VALUES (12)"));
    plain.ChangeField(QStringLiteral("Dept"), col("DeptNo", FieldType::Text, 50));
    auto dept = plain.OpenRecordset(QStringLiteral("SELECT DeptNo FROM Dept"), dbOpenSnapshot);
    EXPECT_EQ(dept->value(0), Value("12"));
}

TEST_F(Cursors, CompactCopiesAndRepairFindsDamage)
{
    // Compacting works on file paths and not on an open Database, so db is closed first. It writes
    // to a new file and refuses a target that exists, which is why the second call fails.
    db.Close();
    const QString compact = dir.filePath(QStringLiteral("BrastelPOS.foo"));
    Database::compactFile(path, compact);
    EXPECT_EQ(errorOf([&] { Database::compactFile(path, compact); }), DbErr::DatabaseExists);
    Database::repairFile(compact);
    Database copy;
    copy.open(compact);
    // The copy must bring along the index, the rows and the declared field size, not just the
    // data.
    auto rs = copy.OpenRecordset(QStringLiteral("Items"), dbOpenTable);
    rs->setIndex(QStringLiteral("NameIndex"));
    QStringList ids;
    for (; !rs->Eof(); rs->MoveNext())
        ids << rs->value(QStringLiteral("ID")).toText();
    EXPECT_EQ(ids.size(), 5);
    EXPECT_EQ(copy.Field(QStringLiteral("Items"), QStringLiteral("Name")).size, 50);
    copy.Close();

    // Garbage over the pages after the first makes the check fail.
    const QString damaged = dir.filePath(QStringLiteral("damaged.mdb"));
    ASSERT_TRUE(QFile::copy(compact, damaged));
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The block written below is the file size less 4296 bytes, so this minimum keeps its length
    // positive. It starts at 4196 and ends 100 bytes before the end, which leaves the start of the
    // file and its size unchanged.
    ASSERT_GE(f.size(), 8192);
    f.seek(4096 + 100);
    f.write(QByteArray(f.size() - 4096 - 200, '\x5a'));
    f.close();
    EXPECT_EQ(errorOf([&] { Database::repairFile(damaged); }), DbErr::NotADatabase);
}
