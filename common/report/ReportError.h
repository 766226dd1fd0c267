#pragma once

#include <QString>

#include <stdexcept>

namespace br {

// A failure of a report job, with the report control's numbers so callers
// can tell them apart.
class ReportError : public std::runtime_error
{
public:
    enum Number {
        MissingReportFile = 20507, // the report file cannot be found
        FormulaError = 20515,      // a formula, the selection or the template does not parse
        DataFileError = 20532,     // the data file cannot be opened
        DatabaseError = 20534,     // the data query failed
        OutputError = 20536,       // the file or the printer refused the report
    };

    ReportError(int number, const QString &description);
    int number() const { return m_number; }
    QString description() const { return m_description; }

private:
    int m_number;
    QString m_description;
};

} // namespace br
