#pragma once

#include <QString>

namespace br {

class Database;

// The record of the day-end's work files (table PendingFiles), so that a run
// stopped at any moment, by a failure, a kill or a power cut, is finished or
// undone by the record at the next start or run: every sale is posted once,
// and nothing is lost. A work file's record passes through two states:
//
//   Writing     recorded, in a commit of its own, before the work file is
//               made; the run has not committed. A run that ends without its
//               commit removes its work files, then their records. A record
//               left in this state means that its run never committed: its
//               work file, when there, is removed and the record goes.
//   Delivering  set in the run's one write transaction, with the marks of
//               the sales; the work file is whole on the disk. It is renamed
//               over its target, then the record goes. A record whose work
//               file is gone was delivered (the rename is the last thing that
//               touches the file), so it just goes.
//
// Each record carries the till (PointID) whose run made it: a run in
// progress on another till is not taken for an abandoned one.
enum class PendingFileState { Writing = 1, Delivering = 2 };

// Records a work file about to be made, in a commit of its own. Failures: DbError.
// `pointID` is the till whose run it is.
void RecordWorkFile(Database &db, const QString &workFile, const QString &target, qint32 dayEndNo,
                    const QString &pointID);
// In the caller's transaction: the work file is to be delivered (DayEndError
// 3034 when no record names it).
void SetWorkFileDelivering(Database &db, const QString &workFile);
// The record goes, in the caller's transaction or alone.
void ForgetWorkFile(Database &db, const QString &workFile);
// Renames the work file over its target by the one file-replace rule. A
// failure keeps the work file and is DayEndError 75 naming the target and
// the reason.
void DeliverWorkFile(const QString &workFile, const QString &target);
// Whether a work file could be delivered now: the target is no folder, and
// the target and its folder may be written. DayEndError 75 otherwise, in the
// words of DeliverWorkFile, so that a run stops before its commit on what it
// can foresee.
void CheckDeliverable(const QString &target);

// Finishes what earlier runs left, by their records, in the order the
// records were made (a run whose files must go in place in an order records
// them in it): delivers every work file a committed run left (after a file that
// cannot be delivered, the later ones of its run wait), removes those of
// runs of this till that never committed, and drops each record so
// finished. Says what it delivered, and
// what it could not finish and why. Called at the till's start and at the
// beginning of every day-end run (`beforeRun`), on the database of the till
// `pointID`; messages go under `title`. True when nothing is left that
// keeps a day-end from running.
bool FinishDayEndFiles(Database &db, const QString &pointID, const QString &title, bool beforeRun);

} // namespace br
