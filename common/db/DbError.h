#pragma once

#include "base/NumberedError.h"

#include <QString>

#include <stdexcept>

namespace br {

// The engine's error numbers that callers sort failures by.
namespace DbErr {
constexpr int General = 3000;            // a failure with no number of its own
constexpr int InvalidArgument = 3001;
constexpr int TableExists = 3010;
constexpr int NoSuchIndex = 3015;
constexpr int NoCurrentIndex = 3019;   // Seek on a table cursor without an index
constexpr int NoCurrentRow = 3021;
constexpr int DuplicateKey = 3022;
constexpr int FileNotFound = 3024;
constexpr int DiskFull = 3026;           // no room left on the disk
constexpr int DiskError = 3043;          // the disk failed a read, write or sync
constexpr int NoWriteAccess = 3051;      // the file or its folder cannot be written
constexpr int InUse = 3045;              // another program has the file, or holds it for file work
constexpr int ReadOnly = 3027;           // the cursor or its query cannot be updated
constexpr int NoTransaction = 3034;      // commit or rollback without BeginTrans
constexpr int LockCountExceeded = 3052;
constexpr int TooFewParameters = 3061;   // an unknown name in a query
constexpr int QuerySyntax = 3075;
constexpr int NoSuchTable = 3078;
constexpr int TextAfterStatement = 3142; // characters found after the end of the SQL statement
constexpr int UndefinedFunction = 3085;
constexpr int NotInEditMode = 3020;      // Update or CancelUpdate without AddNew or Edit
constexpr int NotABookmark = 3159;
constexpr int FieldTooSmall = 3163;      // a text longer than its column's size
constexpr int CannotUpdateField = 3164;
constexpr int RowDeleted = 3167;
constexpr int FieldTwice = 3191;
constexpr int RowChanged = 3197;
constexpr int DatabaseExists = 3204;
constexpr int Locked = 3218;             // the file is busy beyond the busy timeout
constexpr int NotSupported = 3251;
constexpr int NoSuchItem = 3265;
constexpr int IndexedField = 3280;       // deleting a field that an index uses
constexpr int IndexExists = 3284;
constexpr int RequiredNull = 3314;
constexpr int ZeroLength = 3315;
constexpr int NotADatabase = 3343;       // not a database, or damaged
constexpr int NumericOverflow = 3349;
constexpr int ObjectClosed = 3420;       // the cursor or database is closed
constexpr int TypeConversion = 3421;
} // namespace DbErr

// A numbered failure of the database layer.
class DbError : public NumberedError
{
public:
    using NumberedError::NumberedError;
};

// A file step of the database's work (a copy put in place, a work file
// removed) that failed with the system's `error`: numbered by its cause as
// the engine's own failures are (3026 a full disk, 3043 a failing one, 3051
// no right to write, 3000 any other), its text the cause with what to do
// first, then `what` (naming the file) with the system's words.
DbError fileDbError(const QString &what, int error, const QString &systemText = QString());

} // namespace br
