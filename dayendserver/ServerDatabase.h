#pragma once

#include <QString>

#include <memory>

namespace br {

class Database;

// The server's own database (BRDayEndServer.mdb): the data sets the Visma
// road loads and what the server records of each run.
//
// A missing file is made under a work name beside its place
// (".BRDayEndServer.mdb.<random>.new") and renamed into place whole, so a
// start stopped at any moment leaves either no file or a whole one; the
// work files such a stop left are removed by the next start (never those of
// a start that is making its file at the same time). A file in place that
// holds no table, as an earlier version left it when it was stopped while
// it made the file there (empty, or to be emptied by its rollback journal),
// is made again. Any other file keeps its content:
// one of an earlier version gets the tables it lacks, one that is no
// database of this system stays as it is and fails to open (3343).
// Failures are DbErrors.
std::shared_ptr<Database> openServerDatabase(const QString &path, bool useSAP);

} // namespace br
