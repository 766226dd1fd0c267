#pragma once

#include <QString>

#include <stdexcept>

namespace br {

// A failure with the system's error number and a description for the
// operator's message boxes ("3078 - ..."); the description never holds a
// secret. The database layer and the saved recordsets raise their own kinds.
class NumberedError : public std::runtime_error
{
public:
    NumberedError(int number, const QString &description);

    int number() const { return m_number; }
    QString description() const { return m_description; }

private:
    int m_number;
    QString m_description;
};

// The failure being handled in a catch block, by its number and text: a
// NumberedError's own, or 0 and the text of any other exception.
struct CaughtFailure
{
    int number = 0;
    QString description;
};
CaughtFailure currentFailure();

// A message for the operator about a failure a driver, a database or a file's
// reader reported in its own words: `lead`, a Norwegian sentence on what
// failed and what to do, then their text as the detail on a line of its own.
// Each line of the detail is trimmed (a tab or blank at either end is left
// out, one inside is a blank) and blank lines are dropped; an empty detail leaves the lead alone.
QString withDetail(const QString &lead, const QString &detail);

} // namespace br
