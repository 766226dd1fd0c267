#pragma once

#include "base/NumberedError.h"

#include <QByteArray>
#include <QString>

namespace br {

// The starts of the work files of the import files for the accounting system
// (the voucher batch file and the order file): what a day-end's work file
// begins with, so that the delivered target holds what it must keep.

// A file that cannot be named, read or replaced, with the system's run-time
// error number (52 no file name, 57 device, 61 disk full, 70 permission
// denied, 75 file access, 76 path not found) and a text naming the file.
class FileError : public NumberedError
{
public:
    using NumberedError::NumberedError;
};

// The run-time error numbers of file operations.
constexpr int ErrBadFileName = 52;
constexpr int ErrDeviceIO = 57;
constexpr int ErrDiskFull = 61;
constexpr int ErrPermissionDenied = 70;
constexpr int ErrFileAccess = 75;
constexpr int ErrPathNotFound = 76;

// The run-time error number of a failing file operation's errno.
int fileErrorNumber(int error);

// The start of the voucher work file for the target VoucherFileName (a path,
// never a search pattern). A target that does not exist gives an empty start.
// An existing one is overwritten without a question when `overwrite` is "1";
// otherwise the operator is asked "Filen med bunter og bilag finnes fra før.
// Skal den overskrives?" (Yes and No with No the default, question icon,
// under `title`): Yes gives an empty start, No the target's bytes, so this
// run's lines follow them. Failures (FileError): an empty name; a target
// that exists but cannot be read when it is to be kept.
QByteArray startVoucherWorkFile(const QString &VoucherFileName, const QString &overwrite, const QString &title);
// The start of the voucher work file for a target this run wrote itself:
// its bytes, so this run's lines follow them (empty when it is gone).
// Failures (FileError): an empty name, a target that cannot be read.
QByteArray continueVoucherWorkFile(const QString &VoucherFileName);

// The start of the order work file for the target EDIFileName (a path): the
// header line "7;6;" for a new file, or the bytes of the existing one, whose
// orders this run's follow. Failures (FileError): an empty name; a file that
// exists but cannot be read (writing without its orders would lose them).
QByteArray startOrderWorkFile(const QString &EDIFileName);

} // namespace br
