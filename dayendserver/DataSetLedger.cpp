/*
 * Keeps one row per data set in DataSetRuns, keyed by the hash of its two files, and uses it to
 * carry a posted data set through its archive. Each change of a row goes through writeRecord,
 * which updates the row or adds it. recordRun serves the roads and dates the row, while the
 * archive steps leave an existing date alone. Posted is the state that matters after a stop:
 * finishInterruptedArchives looks for such rows and completes their renames, and
 * archiveIfPostedBefore keeps Posted and Archived data sets away from the roads.
 */
#include "dayendserver/DataSetLedger.h"

#include "base/Clock.h"
#include "base/NumberedError.h"
#include "dayendserver/ServerDates.h"
#include "dayendserver/ServerState.h"
#include "db/Database.h"
#include "db/DbError.h"
#include "prompt/OperatorPrompt.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace br {

namespace {

// These texts are what the State column holds, and recordedRun compares against them to read a
// state back. A changed text would no longer match the rows already written.
const char *stateText(RunState state)
{
    switch (state) {
    case RunState::Pending:
        return "pending";
    case RunState::Posted:
        return "posted";
    case RunState::Archived:
        return "archived";
    }
    return "pending";
}

// `dated`: the record takes the date of now; otherwise (an archive) it keeps
// the date of the run that posted the data set.
void writeRecord(Database &database, const ArchivePlan &plan, const QString &hash, const QString &road,
                 RunState state, bool dated)
{
    // Only the file names are stored, without the folder; finishInterruptedArchives joins them to
    // the folder it is given.
    const std::vector<Value> names{Value(QFileInfo(plan.files.sales).fileName()),
                                   Value(QFileInfo(plan.files.lines).fileName()),
                                   Value(QFileInfo(plan.salesDone).fileName()),
                                   Value(QFileInfo(plan.linesDone).fileName())};
    // The values must follow the order of the placeholders: state, the date if there is one, the
    // four names, and the hash last for the WHERE.
    std::vector<Value> update{Value(stateText(state))};
    if (dated)
        update.push_back(Value(clock().now()));
    update.insert(update.end(), names.begin(), names.end());
    update.push_back(Value(hash));
    const QString date = dated ? QStringLiteral("Changed = ?, ") : QString();
    // An update that touches no row means the hash is new, and the insert below follows. Prefix
    // and Road are not among the updated columns, so an existing row keeps those it was added
    // with, and the archive steps can pass an empty road without erasing the one recorded.
    if (database.Execute(QStringLiteral("UPDATE DataSetRuns SET State = ?, %1SalesFile = ?, LinesFile = ?, "
                                        "SalesDone = ?, LinesDone = ? WHERE Hash = ?")
                             .arg(date),
                         update, dbFailOnError)
        > 0)
        return;
    // A new row has no earlier date to keep, so it gets the current time even when `dated` is
    // false.
    std::vector<Value> insert{Value(hash), Value(plan.prefix), Value(road), Value(stateText(state)),
                              Value(clock().now())};
    insert.insert(insert.end(), names.begin(), names.end());
    database.Execute(QStringLiteral("INSERT INTO DataSetRuns (Hash, Prefix, Road, State, Changed, SalesFile, LinesFile, "
                                    "SalesDone, LinesDone) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     insert, dbFailOnError);
}

} // namespace

void createLedgerTable(Database &database)
{
    if (database.tableExists(QStringLiteral("DataSetRuns")))
        return;
    // Hash is the primary key, so a data set has at most one row; its 64 characters are the 32
    // bytes of a SHA-256 in hex.
    database.CreateTable({QStringLiteral("DataSetRuns"),
                          {{QStringLiteral("Hash"), FieldType::Text, 64},
                           {QStringLiteral("Prefix"), FieldType::Text, 255},
                           {QStringLiteral("Road"), FieldType::Text, 10},
                           {QStringLiteral("State"), FieldType::Text, 10},
                           {QStringLiteral("Changed"), FieldType::Date},
                           // The names in the program folder before and after the archive.
                           {QStringLiteral("SalesFile"), FieldType::Text, 255},
                           {QStringLiteral("LinesFile"), FieldType::Text, 255},
                           {QStringLiteral("SalesDone"), FieldType::Text, 255},
                           {QStringLiteral("LinesDone"), FieldType::Text, 255}},
                          {{QStringLiteral("PrimaryKey"), {QStringLiteral("Hash")}, true, true}}});
}

QString dataSetHash(const DataSetFilePaths &files)
{
    // Both files feed one hash, sales first. Another order would give other hashes, and data sets
    // already recorded would then look new. The file names play no part, so renamed files with the
    // same contents are still recognised.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &path : {files.sales, files.lines}) {
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || !hash.addData(&file))
            return QString();
    }
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<RunState> recordedRun(Database &database, const QString &hash)
{
    auto rs = database.OpenRecordset(QStringLiteral("SELECT State FROM DataSetRuns WHERE Hash = ?"), {Value(hash)},
                                     dbOpenSnapshot);
    // No row gives nullopt, which callers can tell apart from a recorded Pending.
    if (rs->Eof())
        return std::nullopt;
    const QString state = rs->value(0).toText();
    for (RunState known : {RunState::Pending, RunState::Posted, RunState::Archived})
        if (state == QLatin1String(stateText(known)))
            return known;
    return RunState::Pending;
}

QDateTime recordedRunDate(Database &database, const QString &hash)
{
    auto rs = database.OpenRecordset(QStringLiteral("SELECT Changed FROM DataSetRuns WHERE Hash = ?"), {Value(hash)},
                                     dbOpenSnapshot);
    // A row without a date gives the same invalid QDateTime as no row at all.
    return rs->Eof() || rs->value(0).isNull() ? QDateTime() : rs->value(0).toDateTime();
}

bool pendingOnRoad(Database &database, const QString &hash, const QString &road)
{
    auto rs = database.OpenRecordset(QStringLiteral("SELECT Road FROM DataSetRuns WHERE Hash = ? AND State = ?"),
                                     {Value(hash), Value(stateText(RunState::Pending))}, dbOpenSnapshot);
    // The road compared is the one stored when the row was added, since later updates leave that
    // column alone.
    return !rs->Eof() && rs->value(0).toText() == road;
}

void recordRun(Database &database, const ArchivePlan &plan, const QString &hash, const QString &road, RunState state)
{
    // `dated` is true only here, so an existing row's date moves only when a road records a run.
    writeRecord(database, plan, hash, road, state, true);
}

QStringList finishInterruptedArchives(Database &database, const QString &folder, QStringList *failed)
{
    QStringList finished;
    // The rows are read as a snapshot, as the loop below updates the State this query selects on.
    auto rs = database.OpenRecordset(QStringLiteral("SELECT Hash, Prefix, SalesFile, LinesFile, SalesDone, LinesDone "
                                                    "FROM DataSetRuns WHERE State = ?"),
                                     {Value(stateText(RunState::Posted))}, dbOpenSnapshot);
    const QDir dir(folder);
    for (; !rs->Eof(); rs->MoveNext()) {
        // An empty name must stay empty: joined to the folder it would give the folder's own path,
        // which exists and would pass for a file.
        const auto at = [&](int field) {
            const QString name = rs->value(field).toText();
            return name.isEmpty() ? QString() : dir.filePath(name);
        };
        const QString sales = at(2), lines = at(3), salesDone = at(4), linesDone = at(5);
        // Still listed (the next Start archives it), or moved by hand: not ours to finish.
        if (sales.isEmpty() || QFileInfo::exists(sales) || !QFileInfo::exists(salesDone))
            continue;
        const QString prefix = rs->value(1).toText();
        const QString entry = prefix.isEmpty() ? unnamedDataSetEntry() : prefix;
        QString why;
        // If the lines file is no longer under its old name, the rename is skipped and only the
        // record is brought up to date. That is the case when an earlier attempt renamed both
        // files but failed to write the record.
        if (QFileInfo::exists(lines) && !renameKeeping(lines, linesDone, &why)) {
            if (failed)
                *failed << QStringLiteral("Datasett %1 ble overført i en tidligere kjøring, men filen med salgslinjer "
                                          "kunne ikke få arkivnavn nå.\n%2\n\nDatasettet overføres ikke på nytt; neste "
                                          "start gir filen arkivnavn.")
                               .arg(entry, why);
            // The row stays Posted, so the next call finds it again and retries the rename.
            continue;
        }
        ArchivePlan plan{prefix, {sales, lines}, salesDone, linesDone};
        try {
            writeRecord(database, plan, rs->value(0).toText(), QString(), RunState::Archived, false);
        } catch (const DbError &e) {
            // The files have their done names; the record follows at the next start.
            if (failed)
                *failed << withDetail(QStringLiteral("Datasett %1 har fått arkivnavn etter en avbrutt kjøring, men "
                                                     "serverens database kunne ikke oppdateres. Det gjøres ved neste "
                                                     "start; datasettet overføres ikke på nytt.")
                                          .arg(entry),
                                      QStringLiteral("%1 - %2").arg(e.number()).arg(e.description()));
        }
        // Reached after a failed record too, since the files do have their done names by then;
        // such a data set is both returned here and reported in `failed`.
        finished << plan.prefix;
    }
    return finished;
}

bool archivePostedDataSet(Database &database, const ArchivePlan &plan, const QString &hash, const QString &road)
{
    // The record names the done names before the first rename, so a stop
    // between the two renames is finished with these very names.
    writeRecord(database, plan, hash, road, RunState::Posted, false);
    // On failure the row is left as Posted with the planned names, which is what
    // finishInterruptedArchives needs to complete the archive later.
    if (!archiveDataSet(plan, true))
        return false;
    writeRecord(database, plan, hash, road, RunState::Archived, false);
    return true;
}

bool archiveIfPostedBefore(Database &database, const QString &folder, const QString &prefix)
{
    const DataSetFilePaths files = findDataSetFiles(folder, prefix);
    if (!files.complete())
        return false;
    // An unreadable file gives an empty hash, which cannot be looked up, so the answer is false,
    // as for a data set not posted before.
    const QString hash = dataSetHash(files);
    if (hash.isEmpty())
        return false;
    const std::optional<RunState> state = recordedRun(database, hash);
    // With no record `state` is empty and differs from both values, so an unknown data set returns
    // false here, as a Pending one does; the caller then hands it to a road.
    if (state != RunState::Posted && state != RunState::Archived)
        return false;
    ServerState &s = server();
    const QString entry = prefix.isEmpty() ? unnamedDataSetEntry() : prefix;
    const QString when = statusDateTime(recordedRunDate(database, hash));
    const QString text =
        state == RunState::Posted
            ? QStringLiteral("Datasett %1 ble overført til regnskapet i en tidligere kjøring (%2) som stoppet før "
                             "filene fikk arkivnavn. Det overføres ikke på nytt; filene får arkivnavn nå.")
            : QStringLiteral("Datasett %1 ble overført til regnskapet i en tidligere kjøring (%2), og filene fikk "
                             "arkivnavn da. Filene er lagt tilbake i mappen under de gamle navnene. Datasettet "
                             "overføres ikke på nytt; filene får nye arkivnavn nå.");
    prompt().messageBox(text.arg(entry, when), MsgButtons::OK, MsgIcon::Information, s.AppTitle);
    QString why;
    if (const std::optional<ArchivePlan> plan = prepareArchive(folder, prefix, &why)) {
        // A data set that was already Archived goes back to Posted with its new done names while
        // the files are renamed, so a stop halfway is picked up like any other interrupted
        // archive.
        if (!archivePostedDataSet(database, *plan, hash, QString()))
            s.DayEndFailed = true;
    } else {
        // There is no plan to show here, so one is put together with the current paths and empty
        // done names, just for the text.
        prompt().messageBox(archiveFailureText({prefix, files, {}, {}}, why, true), MsgButtons::OK, MsgIcon::Critical,
                            s.AppTitle);
        s.DayEndFailed = true;
    }
    // True even when the archive failed: the caller runs a road on false, and this data set is
    // already in the books.
    return true;
}

} // namespace br
