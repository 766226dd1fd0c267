#include "DatabaseTestSupport.h"

#include "db/DbConnection.h"

#include <memory>

namespace br::dbtest {
namespace {

// SQLite's level for the next commit: 2 waits for the disk (FULL), 1 does not (NORMAL).
qint64 syncLevel(Database &db)
{
    return db.OpenRecordset(QStringLiteral("PRAGMA synchronous"), dbOpenSnapshot)->value(0).toInteger();
}

// The level a write made now outside any of them commits with: a
// transaction begun now reads it, as the level cannot change inside one.
qint64 levelOfTheNextWrite(Database &db)
{
    db.BeginTrans();
    const qint64 level = syncLevel(db);
    db.Rollback();
    return level;
}

using RelaxedCommitsTest = DbFixture;

TEST_F(RelaxedCommitsTest, HoldOnlyWhileTheyLiveAndOnlyOutsideATransactionOpenedBefore)
{
    createItems();
    EXPECT_EQ(levelOfTheNextWrite(db), 2) << "every commit waits by default";
    {
        RelaxedCommits outer(db);
        EXPECT_EQ(syncLevel(db), 1);
        {
            RelaxedCommits inner(db);
        }
        EXPECT_EQ(syncLevel(db), 1) << "the outer one still lives";
        addItem(QStringLiteral("a"), QStringLiteral("A"));
        EXPECT_EQ(syncLevel(db), 1);
    }
    EXPECT_EQ(levelOfTheNextWrite(db), 2) << "a transaction begun after it waits";

    // Relaxed commits in a row change the level once: reads between them
    // leave it, and the next write outside them waits, a single write too.
    {
        RelaxedCommits line(db);
        addItem(QStringLiteral("b"), QStringLiteral("B"));
    }
    EXPECT_EQ(syncLevel(db), 1) << "a read leaves the level";
    {
        RelaxedCommits line(db);
        addItem(QStringLiteral("c"), QStringLiteral("C"));
    }
    addItem(QStringLiteral("d"), QStringLiteral("D"));
    EXPECT_EQ(syncLevel(db), 2) << "the single write waited";

    // Inside a transaction opened before, that transaction's commit decides.
    db.BeginTrans();
    {
        RelaxedCommits inTransaction(db);
        EXPECT_EQ(syncLevel(db), 2);
    }
    db.CommitTrans();
    EXPECT_EQ(syncLevel(db), 2);

    // A transaction begun under one and open when it ends: every commit
    // after that transaction waits again, also after a rollback.
    for (const bool commit : {true, false}) {
        auto relaxed = std::make_unique<RelaxedCommits>(db);
        db.BeginTrans();
        addItem(commit ? QStringLiteral("e") : QStringLiteral("f"), QStringLiteral("E"));
        relaxed.reset();
        commit ? db.CommitTrans() : db.Rollback();
        EXPECT_EQ(levelOfTheNextWrite(db), 2) << commit;
    }

    // A connection that may not relax keeps every commit waiting.
    db.connection()->mayRelaxCommits = false;
    {
        RelaxedCommits refused(db);
        EXPECT_EQ(syncLevel(db), 2);
    }
    db.connection()->mayRelaxCommits = true;

    // A connection opened again waits at every commit.
    {
        RelaxedCommits open(db);
        db.Close();
        db.open(path);
        EXPECT_EQ(syncLevel(db), 2);
    }
    EXPECT_EQ(syncLevel(db), 2);
}

} // namespace
} // namespace br::dbtest
