#pragma once

#include "base/NumberedError.h"

namespace br {

// A failure of a report job, with the report control's numbers so callers
// can tell them apart.
class ReportError : public NumberedError
{
public:
    enum Number {
        MissingReportFile = 20507, // the report file cannot be found
        FormulaError = 20515,      // a formula, the selection or the template does not parse
        DataFileError = 20532,     // the data file cannot be opened
        DatabaseError = 20534,     // the data query failed
        OutputError = 20536,       // the file or the printer refused the report
    };

    using NumberedError::NumberedError;
};

} // namespace br
