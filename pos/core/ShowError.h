#pragma once

#include "base/NumberedError.h"

#include <QString>

namespace br {

// The error question of the master-data operations: "<number> <description>",
// two line feeds and "Skal programmet avslutte (data blir ikke lagret)?"
// under "Feilmelding", critical, Yes and No with No the default. Yes ends the
// program at once through EndProgram (status 1), with what was stored so far
// kept; No returns true and the caller goes on with its next step. A job
// started from the command line has nobody to answer: its prompt ends the
// job with status 1.
bool ShowError(int number, const QString &description);
bool ShowError(const NumberedError &error);

} // namespace br
