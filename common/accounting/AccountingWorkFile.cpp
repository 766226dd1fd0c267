/*
 * Works out which bytes a voucher or order work file starts from; nothing is written here, the
 * bytes go back to the caller. Each start function refuses a blank name before it touches the
 * disk, then looks for the target and reads it whole where its content must stay. A missing target
 * is an ordinary result, while a failure met in readExisting becomes a FileError numbered by
 * fileErrorNumber.
 */
#include "accounting/AccountingWorkFile.h"

#include "prompt/OperatorPrompt.h"
#include "accounting/OrderFileRecords.h"
#include "base/Paths.h"
#include "base/WholeFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace br {

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void refuseEmptyName(const QString &key, const QString &what)
{
    throw FileError(ErrBadFileName,
                    QStringLiteral("Navnet på %1 (%2) er ikke satt i innstillingene. Ingen fil er skrevet.")
                        .arg(what, key));
}

// The bytes of the file, or false when there is none. A file that is there
// but cannot be read is a FileError.
bool readExisting(const QString &name, QByteArray &out)
{
    const QByteArray path = QFile::encodeName(localPath(name));
    struct stat st;
    if (::stat(path.constData(), &st) != 0) {
        // Only ENOENT counts as no file. Any other failure must throw, or the caller would start
        // afresh over content it could not see.
        if (errno == ENOENT)
            return false;
        const int err = errno;
        throw FileError(fileErrorNumber(err), QStringLiteral("Kan ikke lese filen '%1': %2").arg(name, systemText(err)));
    }
    if (S_ISDIR(st.st_mode))
        throw FileError(ErrFileAccess, QStringLiteral("%1 er en mappe, ikke en fil.").arg(name));
    if (const int err = readWholeFile(path, out))
        throw FileError(fileErrorNumber(err), QStringLiteral("Kan ikke lese filen '%1': %2").arg(name, systemText(err)));
    return true;
}

// True also when stat fails for another reason than ENOENT, such as a folder without access: the
// operator is then asked, and a No reaches readExisting, which reports the error.
bool exists(const QString &name)
{
    struct stat st;
    return ::stat(QFile::encodeName(localPath(name)).constData(), &st) == 0 || errno != ENOENT;
}

} // namespace

int fileErrorNumber(int error)
{
    // Related causes share a number: a read-only file system counts as permission denied, a
    // used-up quota as a full disk. An errno not listed gives 75.
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return ErrPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ErrDiskFull;
    case ENOENT:
    case ENOTDIR:
        return ErrPathNotFound;
    case EIO:
        return ErrDeviceIO;
    default:
        return ErrFileAccess;
    }
}

QByteArray startVoucherWorkFile(const QString &VoucherFileName, const QString &overwrite, const QString &title)
{
    if (VoucherFileName.trimmed().isEmpty())
        refuseEmptyName(QStringLiteral("VoucherFileName"), QStringLiteral("bilagsfilen"));
    if (!exists(VoucherFileName) || overwrite == QLatin1String("1"))
        return QByteArray();
    const MsgResult answer =
        prompt().messageBoxWithDefault(QStringLiteral("Filen med bunter og bilag finnes fra før. Skal den overskrives?"),
                                       MsgButtons::YesNo, MsgIcon::Question, title, MsgResult::No);
    QByteArray kept;
    // The result can be ignored: if the target has gone while the question was open, `kept` is
    // still empty, which is the right start.
    if (answer != MsgResult::Yes)
        readExisting(VoucherFileName, kept);
    return kept;
}

QByteArray continueVoucherWorkFile(const QString &VoucherFileName)
{
    if (VoucherFileName.trimmed().isEmpty())
        refuseEmptyName(QStringLiteral("VoucherFileName"), QStringLiteral("bilagsfilen"));
    QByteArray kept;
    readExisting(VoucherFileName, kept);
    return kept;
}

QByteArray startOrderWorkFile(const QString &EDIFileName)
{
    if (EDIFileName.trimmed().isEmpty())
        refuseEmptyName(QStringLiteral("EDIFileName"), QStringLiteral("ordrefilen"));
    QByteArray file;
    if (!readExisting(EDIFileName, file))
        return orderFileHeader();
    return file;
}

} // namespace br
