#include "DatabaseTestSupport.h"

#include <QThread>

using namespace br;
using namespace br::dbtest;

namespace {

// More rows than a walk reads at once, added out of key order, with equal
// names in either case, Nulls, and a descending two-part index.
class Walks : public DbFixture
{
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        createItems();
        db.AppendIndex(QStringLiteral("Items"), idx("ByNameDesc", {QStringLiteral("-Name"), QStringLiteral("ID")}));
        db.AppendIndex(QStringLiteral("Items"), idx("CountName", {QStringLiteral("Count"), QStringLiteral("-Name")}));
        const char *names[] = {nullptr, "a", "B", "c", "A", "æ", "Ø", "å", "b"};
        db.BeginTrans();
        for (int i = 0; i < 700; ++i) {
            const int n = (i * 397) % 700; // every number once, out of order
            const char *name = names[n % 9];
            db.Execute(QStringLiteral("INSERT INTO Items (ID, Name, Count) VALUES (?, ?, ?)"),
                       {Value(id(n)), name ? Value(T(name)) : Value::null(), n % 4 ? Value(n % 5) : Value::null()},
                       dbFailOnError);
        }
        db.CommitTrans();
    }

    static QString id(int n) { return QStringLiteral("%1").arg(n * 10, 5, 10, QLatin1Char('0')); }

    // The IDs in the order SQLite gives them.
    QStringList ordered(const QString &orderBy)
    {
        QStringList ids;
        auto q = db.OpenRecordset(QStringLiteral("SELECT ID FROM Items ORDER BY %1").arg(orderBy), dbOpenSnapshot);
        for (; !q->Eof(); q->MoveNext())
            ids << q->value(0).toText();
        return ids;
    }

    static QStringList walk(Recordset &rs, bool forward)
    {
        QStringList ids;
        if (forward) {
            for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
                ids << rs.value(QStringLiteral("ID")).toText();
        } else {
            for (rs.MoveLast(); !rs.Bof(); rs.MovePrevious())
                ids << rs.value(QStringLiteral("ID")).toText();
        }
        return ids;
    }

    static QString at(Recordset &rs) { return rs.value(QStringLiteral("ID")).toText(); }
};

} // namespace

TEST_F(Walks, FollowTheIndexBothWaysOverManyRows)
{
    auto rs = db.OpenRecordset(QStringLiteral("Items"), dbOpenTable);
    struct Case { const char *index; const char *orderBy; };
    const Case cases[] = {
        {"", "rowid"},
        {"PrimaryKey", "ID"},
        {"NameIndex", "Name, rowid"},
        {"ByNameDesc", "Name DESC, ID, rowid"},
        {"CountName", "Count, Name DESC, rowid"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        const QStringList expected = ordered(T(c.orderBy));
        rs->setIndex(T(c.index));
        // An index change stands on the first row in the new order.
        EXPECT_EQ(at(*rs), expected.front());
        EXPECT_EQ(walk(*rs, true), expected);
        QStringList reversed(expected.rbegin(), expected.rend());
        EXPECT_EQ(walk(*rs, false), reversed);

        // Back and forth across what was read at once.
        rs->MoveFirst();
        for (int i = 0; i < 300; ++i)
            rs->MoveNext();
        for (int i = 0; i < 120; ++i)
            rs->MovePrevious();
        for (int i = 0; i < 50; ++i)
            rs->MoveNext();
        EXPECT_EQ(at(*rs), expected[230]);
        EXPECT_EQ(rs->AbsolutePosition(), 230);

        // A bookmark, then moves from there both ways.
        const QString mid = expected[400];
        rs->MoveFirst();
        for (int i = 0; i < 400; ++i)
            rs->MoveNext();
        const qint64 bookmark = rs->Bookmark();
        rs->MoveFirst();
        rs->setBookmark(bookmark);
        EXPECT_EQ(at(*rs), mid);
        rs->MovePrevious();
        EXPECT_EQ(at(*rs), expected[399]);
        rs->MoveNext();
        rs->MoveNext();
        EXPECT_EQ(at(*rs), expected[401]);
    }
}

// A move reads again from the current row once a write on the connection
// (this cursor's, another cursor's, a statement's, a rollback) may have
// changed what lies ahead.
TEST_F(Walks, MovesSeeWritesMadeMeanwhile)
{
    auto rs = db.OpenRecordset(QStringLiteral("Items"), dbOpenTable);
    rs->setIndex(QStringLiteral("PrimaryKey"));
    rs->Seek("=", {Value(id(10))});
    rs->MoveNext();
    ASSERT_EQ(at(*rs), id(11));

    // Rows added and deleted just ahead by a statement.
    db.Execute(QStringLiteral("INSERT INTO Items (ID, Name) VALUES (?, 'ny')"), {Value(id(11) + QLatin1Char('a'))});
    db.Execute(QStringLiteral("DELETE FROM Items WHERE ID = ?"), {Value(id(12))});
    rs->MoveNext();
    EXPECT_EQ(at(*rs), id(11) + QLatin1Char('a'));
    rs->MoveNext();
    EXPECT_EQ(at(*rs), id(13));

    // This cursor's edit that keeps the row's place, then one that moves it.
    rs->Edit();
    rs->Fields(QStringLiteral("Name")) = Value("endret");
    rs->Update();
    EXPECT_EQ(rs->value(QStringLiteral("Name")), Value("endret"));
    rs->MoveNext();
    EXPECT_EQ(at(*rs), id(14));
    rs->Edit();
    rs->Fields(QStringLiteral("ID")) = Value(id(500) + QLatin1Char('z'));
    rs->Update();
    rs->MoveNext();
    EXPECT_EQ(at(*rs), id(501));
    rs->MovePrevious();
    rs->MovePrevious();
    EXPECT_EQ(at(*rs), id(500));

    // Another cursor's edit of the row ahead.
    auto other = db.OpenRecordset(QStringLiteral("Items"), dbOpenTable);
    other->setIndex(QStringLiteral("PrimaryKey"));
    other->Seek("=", {Value(id(501))});
    other->Edit();
    other->Fields(QStringLiteral("ID")) = Value(id(900));
    other->Update();
    rs->MoveNext();
    rs->MoveNext();
    EXPECT_EQ(at(*rs), id(502));

    // A row deleted by this cursor: the next move goes on from its place.
    rs->Delete();
    rs->MoveNext();
    EXPECT_EQ(at(*rs), id(503));

    // A row read ahead inside a transaction that is rolled back.
    db.BeginTrans();
    db.Execute(QStringLiteral("INSERT INTO Items (ID) VALUES (?)"), {Value(id(503) + QLatin1Char('a'))});
    rs->MoveNext();
    EXPECT_EQ(at(*rs), id(503) + QLatin1Char('a'));
    db.Rollback();
    rs->MoveNext();
    EXPECT_EQ(at(*rs), id(504));
}

TEST_F(Walks, AnotherConnectionsWriteShowsAfterAMoment)
{
    auto rs = db.OpenRecordset(QStringLiteral("Items"), dbOpenTable);
    rs->setIndex(QStringLiteral("PrimaryKey"));
    rs->MoveFirst();
    rs->MoveNext();
    ASSERT_EQ(at(*rs), id(1));
    Database other;
    other.open(path);
    other.Execute(QStringLiteral("INSERT INTO Items (ID) VALUES (?)"), {Value(id(1) + QLatin1Char('a'))}, dbFailOnError);
    QThread::msleep(150);
    rs->MoveNext();
    EXPECT_EQ(at(*rs), id(1) + QLatin1Char('a'));
}
