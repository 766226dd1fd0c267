/*
 * Checks the table model that puts a cursor's rows in a grid: what it shows, how an edited cell
 * reaches the database, and that a refresh picks up added rows. Each test runs once over a table
 * cursor and once over an updatable query, with the cursor type as the test parameter. The model
 * takes over the cursor and hands a refused write to a callback, whose error numbers the fixture
 * collects. The stored values are read through a separate snapshot, so a test can tell what the
 * table holds from what the model shows.
 */
#include "db/CursorTableModel.h"

#include "DatabaseTestSupport.h"


using namespace br;
using namespace br::dbtest;

namespace {

// A grid's model over a small table (two rows, the ID the key), through
// both kinds of cursor a grid takes: the table and an updatable query.
class CursorModel : public DbFixture, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        createItems();
        IndexSpec key = idx("UniqueID", {T("ID")});
        key.unique = true;
        db.AppendIndex(T("Items"), key);
        addItem(T("10"), T("Epler"), 2);
        addItem(T("20"), T("Pærer"), 3);
    }

    std::unique_ptr<CursorTableModel> model()
    {
        const int type = GetParam();
        auto rs = type == dbOpenTable ? db.OpenRecordset(T("Items"), dbOpenTable)
                                      : db.OpenRecordset(T("SELECT * FROM Items ORDER BY ID"), dbOpenDynaset);
        // A table cursor without an index goes in the order the rows were added; the key gives it
        // the same order as the query's ORDER BY.
        if (type == dbOpenTable)
            rs->setIndex(T("PrimaryKey"));
        // The false on the last column makes it read-only; the other three leave the flag out and
        // can be edited.
        auto m = std::make_unique<CursorTableModel>(
            std::move(rs), std::vector<CursorTableModel::Column>{
                               {T("Nr"), T("ID")}, {T("Navn"), T("Name")}, {T("Antall"), T("Qty")},
                               {T("Løpenr"), T("RevID"), false}});
        // The callback captures the fixture, so the model must not outlive the test that asked for
        // it.
        m->onRefused = [this](const DbError &e) { refused << e.number(); };
        return m;
    }

    QVariant stored(const QString &id, const char *field)
    {
        auto rs = db.OpenRecordset(T("SELECT * FROM Items WHERE ID = ?"), {Value(id)}, dbOpenSnapshot);
        return rs->value(T(field)).toText();
    }

    QList<int> refused;
};

TEST_P(CursorModel, ShowsTheCursorsRowsWithTheColumnsCaptions)
{
    auto m = model();
    ASSERT_EQ(m->rowCount(), 2);
    ASSERT_EQ(m->columnCount(), 4);
    EXPECT_EQ(m->data(m->index(1, 1)).toString(), "Pærer");
    EXPECT_EQ(m->data(m->index(0, 2)).toString(), "2");
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Navn");
    EXPECT_FALSE(m->headerData(0, Qt::Vertical).isValid());
    EXPECT_TRUE(m->flags(m->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->flags(m->index(0, 3)) & Qt::ItemIsEditable) << "the counter is not edited";
}

TEST_P(CursorModel, AnEditedCellIsWrittenThroughTheCursorAndARefusedOneChangesNothing)
{
    auto m = model();
    int changed = 0;
    QObject::connect(m.get(), &QAbstractItemModel::dataChanged, [&changed] { ++changed; });

    // The comma is the decimal sign: Qty takes numbers only, and this text is accepted and comes
    // back in the same form.
    EXPECT_TRUE(m->setData(m->index(1, 2), T("4,5")));
    EXPECT_EQ(stored(T("20"), "Qty"), "4,5");
    EXPECT_EQ(m->data(m->index(1, 2)).toString(), "4,5") << "the row as stored";
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(m->setData(m->index(0, 1), T("Plommer")));
    EXPECT_EQ(stored(T("10"), "Name"), "Plommer");

    // A number that is no number, and a key another row has.
    EXPECT_FALSE(m->setData(m->index(0, 2), T("mange")));
    EXPECT_FALSE(m->setData(m->index(0, 0), T("20")));
    EXPECT_EQ(refused, (QList<int>{DbErr::TypeConversion, DbErr::DuplicateKey}));
    EXPECT_EQ(stored(T("10"), "Qty"), "2");
    EXPECT_EQ(stored(T("10"), "ID"), "10");
    EXPECT_EQ(m->data(m->index(0, 0)).toString(), "10");
    EXPECT_EQ(changed, 2) << "a refused value tells no change";
    EXPECT_EQ(m->cursor().EditMode(), dbEditNone) << "the refused edit is cancelled";

    // The cursor goes on: the next edit is written.
    EXPECT_TRUE(m->setData(m->index(0, 2), 7));
    EXPECT_EQ(stored(T("10"), "Qty"), "7");
    EXPECT_FALSE(m->setData(m->index(0, 3), 99)) << "a column that is not edited";
}

TEST_P(CursorModel, RefreshReadsTheRowsAgain)
{
    auto m = model();
    // This row goes in past the model, so the model has to read again before it can show it.
    addItem(T("30"), T("Plommer"));
    m->refresh();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->data(m->index(2, 1)).toString(), "Plommer");
}

INSTANTIATE_TEST_SUITE_P(TableAndQuery, CursorModel, ::testing::Values(dbOpenTable, dbOpenDynaset),
                         [](const ::testing::TestParamInfo<int> &info) {
                             // Names the two runs, so a failure ends in Table or Query instead of
                             // a bare index.
                             return std::string(info.param == dbOpenTable ? "Table" : "Query");
                         });

} // namespace
