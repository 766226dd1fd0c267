#pragma once

#include <QString>

namespace br {

// Makes a new, empty database file at path with every table, column and index
// of the current schema and the one Options row of the template. The file is
// built beside its target and renamed into place, so a failure leaves no
// half-made file; an existing file is never replaced. Failures are DbErrors
// (3204 when the file exists).
void CreateNewDatabase(const QString &path, bool useSAP = false);

} // namespace br
