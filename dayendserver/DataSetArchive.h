#pragma once

#include "dayendserver/DataSetFiles.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace br {

// The archive of a transferred data set, one rule for both roads: its two
// files get done names by rename, never by copy, so that the data set leaves
// the list and is never transferred twice.
//
// A done name is the file's real name, ".", the stamp "yyyymmddhhss" (no
// minutes) and ".ferdig " with its blank. A done name that is taken is never
// overwritten: a counter goes before ".ferdig " ("….200403031409.2.ferdig ").
struct ArchivePlan
{
    QString prefix;
    DataSetFilePaths files;
    QString salesDone;
    QString linesDone;
};

QString doneStamp(const QDateTime &when);
// The done name of the file for the stamp; counter 1 is the name without one.
QString doneName(const QString &filePath, const QString &stamp, int counter = 1);

// The check before a road commits: both files of the data set are there,
// the folder can be written, and both done names are free (the stamps are
// taken here, from the program's clock). nullopt with the reason, in
// Norwegian, in *why when the data set cannot be archived.
std::optional<ArchivePlan> prepareArchive(const QString &folder, const QString &prefix, QString *why = nullptr);

// Renames the sales file first (which takes the data set out of the list),
// then the lines file. A rename that fails after the check tells the
// operator that the data set is posted and is not to be run again; false.
// `recorded`: the server's ledger holds it as posted, so the next start or
// Start gives the done names; otherwise the operator is to move the files.
// `posted` false: a dry run, which posted nothing, archives the data set.
bool archiveDataSet(const ArchivePlan &plan, bool recorded = false, bool posted = true);

// A rename that never replaces a file: false, with the reason (the cause
// for the operator first, then the file and the system's words), when the
// new name is taken or the rename fails.
bool renameKeeping(const QString &from, const QString &to, QString *why);

// The message of a failed archive; `recorded` and `posted` as for archiveDataSet.
QString archiveFailureText(const ArchivePlan &plan, const QString &why, bool recorded, bool posted = true);

} // namespace br
