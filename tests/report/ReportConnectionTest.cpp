/*
 * Prints one text report twice while a transaction is open, first on the till's connection and
 * then on the job's own, and compares what each run wrote to the file.
 */
#include "report/ReportControl.h"
#include "TestHelpers.h"
#include "TillDatabase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace br {
namespace {

// A report job of its own connection sees only what is committed.
TEST(ReportConnection, AJobOnItsOwnConnectionReadsCommittedDataOnly)
{
    test::TillDatabase till;
    till.insert("Sales", {{"ID", 1}, {"SalesStatus", 0}});
    QTemporaryDir dir;
    const QString tmpl = dir.filePath("status.rpt");
    test::writeBytes(tmpl, "[Data]\nFrom=Sales\nSort=Sales.ID\n[Detail]\n{Sales.ID} {Sales.SalesStatus}\n");
    till.db().BeginTrans();
    till.db().Execute("UPDATE Sales SET SalesStatus = 1 WHERE ID = 1");
    for (bool own : {false, true}) {
        ReportControl r;
        r.begin();
        r.ReportFileName = tmpl;
        r.setDataFiles(0, till.path);
        r.OwnConnection = own;
        r.SelectionFormula = "{Sales.ID} = 1";
        r.Destination = 2;
        r.PrintFileType = 24;
        r.PrintFileName = dir.filePath("status.txt");
        r.PrintReport(1);
        // The UPDATE is still pending here: the connection that made it reads status 1, a second
        // connection reads the committed 0.
        EXPECT_EQ(test::fileBytes(dir.filePath("status.txt")), own ? "1 0\r\n" : "1 1\r\n");
    }
    till.db().Rollback();
}

} // namespace
} // namespace br
