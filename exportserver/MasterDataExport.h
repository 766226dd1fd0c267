#pragma once

#include "base/DbTypes.h"

#include <QMetaType>
#include <QString>

#include <stdexcept>

namespace br {

// Why one export did not end: the text says what failed, without the
// connection string's secrets.
class ExportFailure : public std::runtime_error
{
public:
    explicit ExportFailure(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

// The field type that holds a column of the driver's type in the compact
// form. That form keeps no whole-number type of its own: a 32-bit column is
// a Long, one of 64 bits (or an unsigned one of 32) a Double. Fraction
// numbers are Single or Double, dates and times Date, and everything else
// a text without a size limit.
FieldType exportFieldType(QMetaType driverType);

// One export: runs `sql` unchanged on a connection of its own, opened from
// `connectString`, and saves the result as `target` + ".DAT" in the compact
// form: the result's columns with their names and types, and its rows in
// the order the database returned them. Each row goes to a work file beside
// the target as it is read, so memory does not grow with the rows; the work
// file is renamed over the target once the query has run whole, so a
// failure leaves the old file whole and the work file gone. The work files
// of earlier exports to it that were stopped before their rename are
// removed first. A file named `target` alone is removed after the new file
// is in place.
// A statement that gives no columns (an empty text among them) fails.
// `target` is a local path (Paths.h). Failure: ExportFailure.
void exportQuery(const QString &connectString, const QString &sql, const QString &target);

} // namespace br
