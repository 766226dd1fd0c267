#pragma once

#include "base/NumberedError.h"
#include "base/Value.h"

#include <QString>

#include <memory>
#include <vector>

namespace br {

// Error numbers of a source that cannot be opened or read over the
// connection: those the accounting system's provider raises, so that the
// operator sees the number the system has always shown. A source file's own
// failures keep the recordset's numbers (3024 missing, 3343 not a saved
// recordset or damaged, 3043 unreadable).
namespace SourceErr {
constexpr int ConnectionFailed = -2147467259; // the connection could not be opened
constexpr int QueryFailed = -2147217900;      // the server refused the query, or its rows failed part-way
constexpr int TimedOut = -2147217871;         // the server did not answer within the limit
} // namespace SourceErr

class ImportSourceError : public NumberedError
{
public:
    using NumberedError::NumberedError;
};

// The rows of one import section, read from the first to the last (and again): a master-
// data file, read through and checked when it is opened and then read a row
// at a time (a failure of a later pass leaves the source past its last row),
// or a query's result, all read when it is opened. The first row is
// current, or none on an empty source. Columns are found by name without
// regard to case; a name the source does not have is error 3265, a value
// with no current row 3021, as the field maps expect.
class ImportSource
{
public:
    virtual ~ImportSource() = default;

    virtual qint64 RecordCount() const = 0;
    // Zero-based position of the current row; negative without one.
    virtual qint64 AbsolutePosition() const = 0;
    bool Eof() const { return AbsolutePosition() < 0; }
    virtual void MoveNext() = 0; // past the last row: Eof()
    // Back to the first row, for a second pass over the rows read.
    virtual void MoveFirst() = 0;

    // The column's position, for a field map that looks its names up once;
    // -1 when the source has no such column.
    virtual int fieldIndex(const QString &name) const = 0;
    Value value(const QString &name) const;
    // 3265 for a position outside the columns, 3021 without a current row.
    virtual Value value(int position) const = 0;

    // Where the rows come from, as a message names it: "filen '<name>'"
    // with the name as its setting writes it, or the accounting system's
    // answer.
    virtual QString origin() const = 0;
};

// Where the current row is, for a message about it: its number in the
// source, with the key's name and value when `keyName` is given and the key
// is not blank, and the source: "rad 14 av 20 (ansattnummer 7) i filen
// '/data/SelBuy.xml'". Past the last row: the source alone.
QString rowPlace(const ImportSource &source, const QString &keyName = QString(), const Value &key = Value::null());

// The source file, named by the file setting exactly as it is written (a
// Windows-style path reads as a local one): no folder or extension is added,
// and a relative name resolves against the current folder.
std::unique_ptr<ImportSource> openSourceFile(const QString &fileName);

// The query sent as it stands over a new connection of its own, with the
// connection's time limit for the login and for the query with its rows. The
// connection is closed with the source. A text that yields no result with
// columns (a blank query) is refused like a query the server refuses. Values
// from the operator go in as params, one for each "?" of the query. Failures:
// ImportSourceError with the numbers of SourceErr and the driver's
// description, every secret of the connection string masked.
std::unique_ptr<ImportSource> openSourceQuery(const QString &connectString, const QString &query, int timeLimit,
                                              const std::vector<Value> &params = {});

// A section's source: the file when its file setting is not empty, else the
// query over the connection.
std::unique_ptr<ImportSource> openImportSource(const QString &fileSetting, const QString &connectString,
                                               const QString &query, int timeLimit);

// The import's time limit for a query and its rows: long enough that a large
// register is not broken off.
constexpr int ImportQueryTimeLimit = 3600;

} // namespace br
