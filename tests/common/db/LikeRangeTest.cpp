#include "DatabaseTestSupport.h"

using namespace br;
using namespace br::dbtest;

namespace {

class LikeRanges : public DbFixture
{
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        createItems();
        const char *names[] = {"abc", "ABD", "abz", "ab", "Ab_", "a%b", "a*b", "b", "z", "Zz", "zæ", "æ", "Æble", "ø",
                               "Øl", "å", "Åse", "åÅ", "{x", "~", "", "aé", "AÉb", "10", "1a", "ß", "ﬀ", "😀x"};
        int n = 0;
        for (const char *name : names) {
            db.Execute(QStringLiteral("INSERT INTO Items (ID, Name, Count) VALUES (?, ?, ?)"),
                       {Value(QString::number(++n)), Value(T(name)), Value(n)}, dbFailOnError);
        }
        addItem(QStringLiteral("null"), QString());
        db.Execute(QStringLiteral("UPDATE Items SET Name = NULL WHERE ID = 'null'"));
    }

    QStringList ids(const QString &sql, const std::vector<Value> &params = {})
    {
        QStringList out;
        auto q = db.OpenRecordset(sql, params, dbOpenSnapshot);
        for (; !q->Eof(); q->MoveNext())
            out << q->value(0).toText();
        return out;
    }

    QString plan(const QString &sql, const std::vector<Value> &params = {})
    {
        auto q = db.OpenRecordset(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, params, dbOpenSnapshot);
        QStringList details;
        for (; !q->Eof(); q->MoveNext())
            details << q->value(3).toText();
        return details.join(QLatin1String(" | "));
    }
};

} // namespace

// A pattern with a fixed start reads the index range of that start in the
// collation's order beside the LIKE, and finds what a scan finds: case,
// Norwegian letters and the start's last letter at the end of the alphabet
// included.
TEST_F(LikeRanges, PrefixesReadAnIndexRangeAndFindWhatAScanFinds)
{
    const char *patterns[] = {"a*", "AB*", "ab?", "ab_", "ab%", "ab", "abc", "a_b", "a*b", "z*", "Z%", "zæ*", "æ*", "Æ?",
                              "ø%", "å*", "Å?e", "åå", "{*", "~*", "1*", "10", "aÉ*", "ß*", "ﬀ", "😀*", "*b", "%", "", "?b*"};
    for (const char *p : patterns) {
        SCOPED_TRACE(p);
        const Value pattern(T(p));
        // Name || '' is no column: its LIKE scans every row.
        const QStringList scanned = ids(QStringLiteral("SELECT ID FROM Items WHERE Name || '' LIKE ? ORDER BY ID"), {pattern});
        EXPECT_EQ(ids(QStringLiteral("SELECT ID FROM Items WHERE Name LIKE ? ORDER BY ID"), {pattern}), scanned);
        QString literal = T(p);
        literal.replace(QLatin1String("'"), QLatin1String("''"));
        EXPECT_EQ(ids(QStringLiteral("SELECT ID FROM Items WHERE Name LIKE '%1' ORDER BY ID").arg(literal)), scanned);
        EXPECT_EQ(ids(QStringLiteral("SELECT i.ID FROM Items AS i WHERE i.Count > 0 AND i.Name LIKE ? ORDER BY i.ID"), {pattern}),
                  scanned);
        EXPECT_EQ(ids(QStringLiteral("SELECT ID FROM Items WHERE NOT Name LIKE ? ORDER BY ID"), {pattern}).size()
                      + ids(QStringLiteral("SELECT ID FROM Items WHERE Name NOT LIKE ? ORDER BY ID"), {pattern}).size(),
                  2 * (28 - scanned.size()));
    }
    EXPECT_TRUE(ids(QStringLiteral("SELECT ID FROM Items WHERE Name LIKE ?"), {Value::null()}).isEmpty());
    // A number column's LIKE reads its numbers' texts, as ever.
    EXPECT_EQ(ids(QStringLiteral("SELECT ID FROM Items WHERE Count LIKE '1*' ORDER BY Count")),
              QStringList({"1", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19"}));

    const QString byIndex = QStringLiteral("USING INDEX Items.NameIndex (Name>? AND Name<?)");
    EXPECT_TRUE(plan(QStringLiteral("SELECT * FROM Items WHERE Name LIKE ?"), {Value("Øl*")}).contains(byIndex));
    EXPECT_TRUE(plan(QStringLiteral("SELECT * FROM Items WHERE Name LIKE 'ab%'")).contains(byIndex));
    EXPECT_TRUE(plan(QStringLiteral("SELECT ID FROM Items i WHERE (i.Name LIKE ?) ORDER BY Name"), {Value("b*")}).contains(byIndex));
    // Without a fixed start the range would be every row: the table is read through.
    EXPECT_TRUE(plan(QStringLiteral("SELECT * FROM Items WHERE Name LIKE ?"), {Value("*røkt*")}).contains(QLatin1String("SCAN Items")));
}
