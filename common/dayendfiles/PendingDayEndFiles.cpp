/*
 * Keeps a database row for each work file and settles by those rows what interrupted runs left
 * behind. A row starts as Writing, is turned to Delivering and is deleted once its file is dealt
 * with. FinishDayEndFiles() goes through the rows of every till and decides by state, till and
 * whether the work file is still there. The rename comes before the row's deletion, so a stop
 * between the two leaves a row without a file, which the next pass of the same till simply drops.
 */
#include "dayendfiles/PendingDayEndFiles.h"
#include "base/FileFailure.h"

#include "db/Database.h"
#include "dayendfiles/DayEndError.h"
#include "base/Helpers.h"
#include "prompt/OperatorPrompt.h"
#include "base/ReplaceFile.h"

#include <QFileInfo>
#include <QPair>
#include <QSet>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace br {

namespace {

// The number stored in PendingFiles.State. Rows outlive the program, so renumbering the enum would
// change the meaning of those already stored.
int state(PendingFileState s)
{
    return int(s);
}

// Puts the till through the same NullToSpace that pendingFiles() uses on the stored column, so
// that the two can be compared with ==.
QString tillOf(const QString &pointID)
{
    return NullToSpace(Value(pointID));
}

// Counts a link whose target is missing as present too, since exists() alone follows the link and
// would miss it.
bool present(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

struct Pending
{
    QString work;
    QString target;
    qint64 dayEndNo = 0;
    QString till;
    // Kept as the raw number; FinishDayEndFiles() treats any value but Delivering as Writing.
    qint64 state = 0;
};

// Reads all rows into memory first, so that the caller can delete them one by one without a
// recordset open on the table.
std::vector<Pending> pendingFiles(Database &db)
{
    std::vector<Pending> out;
    // In the order the records were made: a run whose files must go in
    // place in an order records them in it, the file others wait for last.
    auto rs = db.OpenRecordset(QStringLiteral("SELECT WorkFile, TargetFile, DayEndNo, PointID, State FROM PendingFiles "
                                              "ORDER BY rowid"),
                               std::vector<Value>{}, dbOpenSnapshot);
    for (; !rs->Eof(); rs->MoveNext())
        out.push_back({rs->value(0).toText(), rs->value(1).toText(), NullToZero(rs->value(2)).toInteger(),
                       NullToSpace(rs->value(3)), NullToZero(rs->value(4)).toInteger()});
    return out;
}

} // namespace

void RecordWorkFile(Database &db, const QString &workFile, const QString &target, qint32 dayEndNo,
                    const QString &pointID)
{
    db.Execute(QStringLiteral("INSERT INTO PendingFiles (WorkFile, TargetFile, DayEndNo, PointID, State, Created) "
                              "VALUES (?, ?, ?, ?, ?, ?)"),
               {workFile, target, dayEndNo, tillOf(pointID), state(PendingFileState::Writing), GetNow()}, dbFailOnError);
}

void SetWorkFileDelivering(Database &db, const QString &workFile)
{
    // Exactly one row must change. With none, the sales would be committed as posted while no
    // record told a later start to deliver the file; the exception lets the caller give up its
    // transaction instead.
    if (db.Execute(QStringLiteral("UPDATE PendingFiles SET State = ? WHERE WorkFile = ?"),
                   {state(PendingFileState::Delivering), workFile}, dbFailOnError)
        != 1)
        throw DayEndError(DayEndError::RunState, QStringLiteral("Arbeidsfilen '%1' er ikke registrert.").arg(workFile));
}

void ForgetWorkFile(Database &db, const QString &workFile)
{
    // The number of rows deleted is not checked, so forgetting a file without a record is no
    // error.
    db.Execute(QStringLiteral("DELETE FROM PendingFiles WHERE WorkFile = ?"), {workFile}, dbFailOnError);
}

void DeliverWorkFile(const QString &workFile, const QString &target)
{
    ReplaceFailure failure;
    // Keep leaves the work file in place on failure, so that its row still has something to
    // deliver at the next try.
    if (!replaceFileWith(workFile, target, &failure, ReplaceMode::Replace, {}, WorkFileOnFailure::Keep))
        throw DayEndError(DayEndError::FileAccess,
                          fileFailureText(QStringLiteral("Kan ikke levere filen '%1'").arg(target), failure.code,
                                          failure.text));
}

void CheckDeliverable(const QString &target)
{
    const QFileInfo info(target);
    // An existing target is followed through links to the real file, so the folder checked is the
    // one holding that file. For a link /a/x.txt to /b/x.txt, the checks fall on /b/x.txt and /b.
    const QString file = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    const QByteArray path = QFile::encodeName(file);
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    int error = 0;
    struct stat st;
    // A target that cannot be found is no error in itself, as the rename will make it; the folder
    // check below decides then.
    if (::stat(path.constData(), &st) == 0) {
        // Asked before the write check, which a writable folder would pass.
        if (S_ISDIR(st.st_mode))
            error = EISDIR;
        else if (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0)
            error = errno;
    }
    // Renaming changes the folder's entries, which takes both write and search permission on it.
    // AT_EACCESS asks for the effective user, whose rights the rename will use.
    if (error == 0 && ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        error = errno;
    if (error != 0)
        throw DayEndError(DayEndError::FileAccess,
                          fileFailureText(QStringLiteral("Kan ikke levere filen '%1'").arg(target), error));
}

bool FinishDayEndFiles(Database &db, const QString &pointID, const QString &title, bool beforeRun)
{
    std::vector<Pending> records;
    try {
        records = pendingFiles(db);
    } catch (const DbError &e) {
        msgBox(QStringLiteral("Filene fra dagsoppgjør som venter på levering, kunne ikke finnes.\n%1 - %2")
                   .arg(e.number())
                   .arg(e.description()),
               MsgIcon::Exclamation, title);
        // Without the records nobody can tell whether files are waiting, so this counts as not
        // finished.
        return false;
    }
    const QString till = tillOf(pointID);
    QStringList delivered;
    QStringList left;
    // The runs (day-end number, till) whose delivery stopped at a file.
    QSet<QPair<qint64, QString>> held;
    for (const Pending &p : records) {
        QString run = QStringLiteral("dagsoppgjør nr. %1").arg(p.dayEndNo);
        if (p.till != till)
            run += QStringLiteral(" på kasse %1").arg(p.till.trimmed());
        try {
            if (p.state == state(PendingFileState::Delivering)) {
                // Say run 12 recorded A, B and C, and B fails: A is in place, B puts the run in
                // held, and C stops here. The rows of B and C stay, so the next pass begins with
                // B. A file already gone is not held back, as there is nothing left to deliver.
                if (present(p.work) && held.contains({p.dayEndNo, p.till})) {
                    left << QStringLiteral("'%1' (%2): leveres ikke før filen foran den er levert. Arbeidsfilen '%3' er tatt vare på.")
                                .arg(p.target, run, p.work);
                    continue;
                }
                if (present(p.work)) {
                    try {
                        DeliverWorkFile(p.work, p.target);
                        delivered << QStringLiteral("'%1' (%2)").arg(p.target, run);
                    } catch (const DayEndError &e) {
                        // Delivered by its own till meanwhile: the work file is gone.
                        if (present(p.work)) {
                            left << QStringLiteral("'%1' (%2): %3. Arbeidsfilen '%4' er tatt vare på.")
                                        .arg(p.target, run, e.description(), p.work);
                            // The later files of its run wait: the file others wait for is last.
                            held.insert({p.dayEndNo, p.till});
                            continue;
                        }
                    }
                } else if (p.till != till) {
                    // Perhaps delivered, perhaps a path of that till's machine.
                    left << QStringLiteral("'%1' (%2): arbeidsfilen '%3' finnes ikke her. Den kassen leverer filen når "
                                           "den starter igjen.")
                                .arg(p.target, run, p.work);
                    continue;
                }
            } else if (p.till != till) {
                left << QStringLiteral("'%1' (%2): dagsoppgjøret pågår der, eller det ble avbrutt. Det avsluttes når "
                                       "den kassen starter igjen.")
                            .arg(p.target, run);
                // The row stays, as that till may still be writing the file.
                continue;
            } else if (present(p.work) && !QFile::remove(p.work)) {
                // The row is kept along with the file, so that the next pass tries the removal
                // again. A work file that was never made skips this and only loses its row.
                left << QStringLiteral("'%1' (%2): arbeidsfilen '%3' kan ikke slettes.").arg(p.target, run, p.work);
                continue;
            }
            // Reached when the file was delivered, removed or found gone; the cases that must keep
            // their row have left by continue. If the deletion fails after a delivery, the file is
            // listed both as delivered and as left, and the next pass finds only the row to drop.
            ForgetWorkFile(db, p.work);
        } catch (const DbError &e) {
            // Caught for each record, so that a database error on one does not keep the rest from
            // being handled.
            left << QStringLiteral("'%1' (%2): %3 - %4").arg(p.target, run).arg(e.number()).arg(e.description());
        }
    }
    if (!delivered.isEmpty())
        msgBox(QStringLiteral("Et dagsoppgjør ble avbrutt etter at salgene var merket som overført, men før filene til "
                              "regnskapet var levert. Filene er levert nå:\n")
                   + delivered.join(QLatin1Char('\n')),
               MsgIcon::Information, title);
    // Rows of other tills count as well: a run under way on another till makes the answer false
    // here.
    if (left.isEmpty())
        return true;
    // beforeRun changes only the closing words of the message, not what is done or returned.
    msgBox(QStringLiteral("Filene fra et tidligere dagsoppgjør er ikke ferdig levert:\n") + left.join(QLatin1Char('\n'))
               + (beforeRun ? QStringLiteral("\n\nDagsoppgjøret kan ikke kjøres før dette er ordnet.")
                            : QStringLiteral("\n\nDet prøves igjen ved neste oppstart og før hvert dagsoppgjør.")),
           MsgIcon::Exclamation, title);
    return false;
}

} // namespace br
