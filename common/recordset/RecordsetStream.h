#pragma once

#include "recordset/PersistedRecordset.h"

#include <QString>

#include <memory>
#include <vector>

namespace br {

// A saved recordset read from its file a row at a time, forward only, for
// files too large to hold: memory does not grow with the rows. It reads
// what PersistedRecordset::open reads (either form, any encoding of the XML
// form), refuses what it refuses with the same numbers and texts (3024,
// 3043, 3343, 3163, 3251), and does so when it is opened: opening reads the
// file through once, so a damaged file is refused before its first row is
// used. Its fields are the ones that are not hidden, found by name without
// regard to case.
//
// The file stays open until the stream is dropped; each pass over the rows
// reads it again. A file that changes between passes, or while one runs, is
// refused (3343) at the next row or rewind rather than read as it now is.
class RecordsetStream
{
public:
    // Stands before the first row.
    static std::unique_ptr<RecordsetStream> open(const QString &path);
    ~RecordsetStream();
    RecordsetStream(const RecordsetStream &) = delete;
    RecordsetStream &operator=(const RecordsetStream &) = delete;

    const std::vector<RecordsetField> &fields() const;
    int fieldIndex(const QString &name) const; // -1 when missing
    qint64 rowCount() const;

    // Moves to the next row: false past the last, where it stays. After a
    // failure the stream is past the last row.
    bool next();
    // The current row's values, one per field; empty before the first row
    // and past the last.
    const std::vector<Value> &row() const;
    // Before the first row again.
    void rewind();

private:
    RecordsetStream();
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace br
