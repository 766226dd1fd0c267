#pragma once

#include <QString>

namespace br {

// Translates the engine's SQL forms the system writes into SQLite's.
QString translateSql(const QString &sql);

} // namespace br
