#include "DatabaseTestSupport.h"

namespace br::dbtest {
namespace {

// A second connection on the same file holds the write lock; the first one
// writes and meets a busy file.
class BusyWriteTest : public DbFixture
{
protected:
    void SetUp() override
    {
        DbFixture::SetUp();
        createItems();
        other.open(path);
        db.setBusyTimeout(50);
        other.BeginTrans();
        other.Execute(QStringLiteral("INSERT INTO Items (ID, Name) VALUES ('held', 'held')"), dbFailOnError);
    }
    void TearDown() override
    {
        if (other.transactionLevel() > 0)
            other.Rollback();
    }

    qint64 items() { return db.OpenRecordset(QStringLiteral("SELECT COUNT(*) FROM Items"), dbOpenSnapshot)->value(0).toInteger(); }

    Database other;
};

// Each way a write starts outside a transaction: a statement, a cursor's
// row, the start of a transaction.
const std::vector<std::pair<const char *, std::function<void(Database &)>>> writes = {
    {"Execute", [](Database &d) { d.Execute(QStringLiteral("INSERT INTO Items (ID, Name) VALUES ('a', 'A')"), dbFailOnError); }},
    {"cursor AddNew", [](Database &d) {
         auto rs = d.OpenRecordset(QStringLiteral("Items"), dbOpenTable);
         rs->AddNew();
         rs->setValue(QStringLiteral("ID"), Value(QStringLiteral("a")));
         rs->Update();
     }},
    {"BeginTrans", [](Database &d) {
         d.BeginTrans();
         d.Execute(QStringLiteral("INSERT INTO Items (ID, Name) VALUES ('a', 'A')"), dbFailOnError);
         d.CommitTrans();
     }},
};

TEST_F(BusyWriteTest, AnsweredRetryWritesOnceTheOtherWriterIsDone)
{
    for (const auto &[name, write] : writes) {
        SCOPED_TRACE(name);
        int asked = 0;
        db.setBusyQuestion([&] {
            ++asked;
            if (asked == 2)
                other.Rollback(); // the other writer is done while the operator reads
            return true;
        });
        write(db);
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(items(), 1);
        db.Execute(QStringLiteral("DELETE FROM Items"), dbFailOnError);
        other.BeginTrans();
        other.Execute(QStringLiteral("INSERT INTO Items (ID, Name) VALUES ('held', 'held')"), dbFailOnError);
    }
}

TEST_F(BusyWriteTest, CancelledOrUnaskedIsLockedAndChangesNothing)
{
    for (const bool withQuestion : {true, false}) {
        for (const auto &[name, write] : writes) {
            SCOPED_TRACE(std::string(name) + (withQuestion ? " asked" : " not asked"));
            int asked = 0;
            if (withQuestion)
                db.setBusyQuestion([&] { return ++asked, false; });
            else
                db.setBusyQuestion({});
            EXPECT_EQ(errorOf([&] { write(db); }), DbErr::Locked);
            EXPECT_EQ(asked, withQuestion ? 1 : 0);
            EXPECT_EQ(db.transactionLevel(), 0);
            EXPECT_EQ(items(), 0);
        }
    }
}

// Inside a transaction the write lock is already ours, so nothing there is
// busy; a transaction of the other connection waits for the question's answer
// only at its own start.
TEST_F(BusyWriteTest, NoQuestionInsideATransaction)
{
    other.Rollback();
    int asked = 0;
    db.setBusyQuestion([&] { return ++asked, false; });
    db.BeginTrans();
    addItem(QStringLiteral("a"), QStringLiteral("A"));
    other.setBusyTimeout(50);
    EXPECT_EQ(errorOf([&] { other.BeginTrans(); }), DbErr::Locked);
    addItem(QStringLiteral("b"), QStringLiteral("B"));
    db.CommitTrans();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(items(), 2);
}

} // namespace
} // namespace br::dbtest
