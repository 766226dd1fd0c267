#pragma once

#include "dayendserver/DataSetArchive.h"
#include "dayendserver/DataSetFiles.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace br {

class Database;

// What the server records of each run in its own database (table
// DataSetRuns), so that a data set is posted once whatever stops a run.
// A data set is known by a hash of both its files. A road records the run
// as Pending before it posts anything, as Posted with the posting's own
// commit where it can (or resolves Pending by the posting's reference
// after a restart), and as Archived once both files carry done names. A
// listed data set whose record says Posted or Archived (its files put back
// after their archive) is archived, never run again. The record's date is
// that of the run that recorded it as pending or posted; the archive keeps
// it.
enum class RunState { Pending, Posted, Archived };

void createLedgerTable(Database &database);

// SHA-256 of the sales file followed by the lines file, in hex; empty when
// either cannot be read.
QString dataSetHash(const DataSetFilePaths &files);

std::optional<RunState> recordedRun(Database &database, const QString &hash);
// The date of the run that posted the data set (or recorded it as pending);
// invalid without a record.
QDateTime recordedRunDate(Database &database, const QString &hash);
// True when the data set's record is Pending and was written by this road.
bool pendingOnRoad(Database &database, const QString &hash, const QString &road);
// Adds or moves the data set's record, dated now, with the names its
// archive gives; the road decides the transaction.
void recordRun(Database &database, const ArchivePlan &plan, const QString &hash, const QString &road, RunState state);

// Finishes the archives that a stop between the two renames left half
// done: a posted data set whose sales file has its done name and whose
// lines file has not. Returns the prefixes of the data sets finished. One
// whose rename or record fails (a full or failing disk) is left for the
// next start, and `failed` takes a message for the operator about it.
QStringList finishInterruptedArchives(Database &database, const QString &folder, QStringList *failed = nullptr);

// The end of a road's run once its posting is committed: the data set's
// files get their done names (recorded first, so a stop between the two
// renames is finished with them) and its record says Archived. False when a
// rename failed; the operator has been told.
bool archivePostedDataSet(Database &database, const ArchivePlan &plan, const QString &hash, const QString &road);

// The check of Start before a road runs a data set: one whose record says
// Posted or Archived was posted by an earlier run (stopped before the
// archive, or its files were put back since) and is never run again. The
// operator is told so, with that run's date, and its files get free done
// names. True when the data set was such a one; DayEndFailed is set when its
// files could not be archived (the operator has been told).
bool archiveIfPostedBefore(Database &database, const QString &folder, const QString &prefix);

} // namespace br
