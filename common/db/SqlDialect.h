#pragma once

#include <QString>

namespace br {

// Translates the engine's SQL forms the system writes into SQLite's: True
// and False as -1 and 0, DELETE * FROM and DELETE t.* FROM, #m/d/yyyy# date
// literals, & joining texts, SELECT TOP n as LIMIT n (per statement). Texts,
// quoted names and comments stay as they are. The other forms are functions
// of the connection: LIKE with * and ?, UCASE, LCASE and NZ.
QString translateSql(const QString &sql);

} // namespace br
