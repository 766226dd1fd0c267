#include "dayendserver/DataSetLedger.h"

#include "base/Clock.h"
#include "db/Database.h"

#include <QCryptographicHash>
#include <QFile>

namespace br {

namespace {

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

} // namespace

void createLedgerTable(Database &database)
{
    if (database.tableExists(QStringLiteral("DataSetRuns")))
        return;
    database.CreateTable({QStringLiteral("DataSetRuns"),
                          {{QStringLiteral("Hash"), FieldType::Text, 64},
                           {QStringLiteral("Prefix"), FieldType::Text, 255},
                           {QStringLiteral("Road"), FieldType::Text, 10},
                           {QStringLiteral("State"), FieldType::Text, 10},
                           {QStringLiteral("Changed"), FieldType::Date}},
                          {{QStringLiteral("PrimaryKey"), {QStringLiteral("Hash")}, true, true}}});
}

QString dataSetHash(const DataSetFilePaths &files)
{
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
    if (rs->Eof())
        return std::nullopt;
    const QString state = rs->value(0).toText();
    for (RunState known : {RunState::Pending, RunState::Posted, RunState::Archived})
        if (state == QLatin1String(stateText(known)))
            return known;
    return RunState::Pending;
}

void recordRun(Database &database, const QString &prefix, const QString &hash, const QString &road, RunState state)
{
    const Value now(clock().now());
    if (database.Execute(QStringLiteral("UPDATE DataSetRuns SET State = ?, Changed = ? WHERE Hash = ?"),
                         {Value(stateText(state)), now, Value(hash)}, dbFailOnError)
        == 0)
        database.Execute(QStringLiteral("INSERT INTO DataSetRuns (Hash, Prefix, Road, State, Changed) "
                                        "VALUES (?, ?, ?, ?, ?)"),
                         {Value(hash), Value(prefix), Value(road), Value(stateText(state)), now}, dbFailOnError);
}

bool archivePostedDataSet(Database &database, const ArchivePlan &plan, const QString &hash, const QString &road)
{
    if (!archiveDataSet(plan))
        return false;
    recordRun(database, plan.prefix, hash, road, RunState::Archived);
    return true;
}

} // namespace br
