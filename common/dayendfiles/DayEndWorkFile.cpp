/*
 * Builds an output file under a temporary name and brings it whole to the disk before a run counts
 * on it. The constructor checks the name, hands both paths to the recorder and only then makes the
 * file; write() and writeLine() append to it, and close() ends the writing. A failure in any of
 * these goes through fail() and reaches the caller as a DayEndError. Unless keep() was called, the
 * destructor discards the file, also when an exception ends the run.
 */
#include "dayendfiles/DayEndWorkFile.h"

#include "dayendfiles/DayEndError.h"
#include "base/FileFailure.h"
#include "base/FileModes.h"
#include "base/Paths.h"
#include "base/Windows1252.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace br {

namespace {

[[noreturn]] void fail(const QString &text)
{
    throw DayEndError(DayEndError::FileAccess, text);
}

// Syncs the folder holding the path: fsync on a file alone need not bring its new directory entry
// to the disk.
bool syncFolderOf(const QString &path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

DayEndWorkFile::DayEndWorkFile(const QString &target, const Recorder &record)
{
    if (target.trimmed().isEmpty())
        fail(QStringLiteral("Innstillingene gir ikke noe filnavn for filen som skal skrives."));
    m_target = localPath(target.trimmed());
    const QString work = m_target + QStringLiteral(".tmp");
    m_targetExisted = QFileInfo(m_target).isFile();
    // exists() follows links, so a link pointing at nothing is caught only by isSymLink().
    if (QFileInfo::exists(work) || QFileInfo(work).isSymLink())
        fail(QStringLiteral("Arbeidsfilen '%1' finnes fra før, og ingen dagsoppgjør venter på den. Se på filen, flytt "
                            "eller slett den, og kjør dagsoppgjøret igjen.")
                 .arg(work));
    if (record)
        record(work, m_target);
    m_file.setFileName(work);
    // Made new with the mode for its folder, so that it is closed to other
    // users before anything is written.
    const int fd = createFile(QFile::encodeName(work), O_WRONLY);
    if (fd < 0)
        fail(fileFailureText(QStringLiteral("Kan ikke lage arbeidsfilen '%1'").arg(work), errno));
    ::close(fd);
    // Cleared so that a failure without a system error is not reported with an older one.
    errno = 0;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(fileFailureText(QStringLiteral("Kan ikke lage arbeidsfilen '%1'").arg(work), errno, m_file.errorString()));
}

DayEndWorkFile::~DayEndWorkFile()
{
    if (!m_kept)
        discard();
}

void DayEndWorkFile::write(const QByteArray &bytes)
{
    if (!m_file.isOpen())
        fail(QStringLiteral("Arbeidsfilen '%1' er lukket.").arg(m_file.fileName()));
    errno = 0;
    // The file is buffered, so a full count here does not prove the bytes are on the disk; a full
    // disk may first show in close().
    if (m_file.write(bytes) != bytes.size())
        fail(fileFailureText(QStringLiteral("Kan ikke skrive til arbeidsfilen '%1'").arg(m_file.fileName()), errno,
                             m_file.errorString()));
}

void DayEndWorkFile::writeLine(const QString &line)
{
    write(toWindows1252(line) + QByteArrayLiteral("\r\n"));
}

void DayEndWorkFile::close()
{
    if (!m_file.isOpen())
        return;
    // The system's error of the step that failed, taken before anything
    // else can change errno: the file's error text says nothing of a sync.
    errno = 0;
    int error = 0;
    // The order matters: flush() hands Qt's buffer to the system, and fsync can only cover what
    // has been handed over.
    bool whole = m_file.flush();
    if (!whole)
        error = errno;
    else if (::fsync(m_file.handle()) != 0)
        whole = false, error = errno;
    // Taken before close(), which can change the file's error state.
    const QString fileText = m_file.errorString();
    m_file.close();
    if (whole && m_file.error() != QFileDevice::NoError)
        whole = false;
    if (whole && !syncFolderOf(m_file.fileName()))
        whole = false, error = errno;
    if (!whole)
        fail(fileFailureText(QStringLiteral("Kan ikke skrive arbeidsfilen '%1' ferdig").arg(m_file.fileName()), error,
                             m_file.error() != QFileDevice::NoError ? m_file.errorString() : fileText));
}

void DayEndWorkFile::discard()
{
    m_file.close();
    if (!m_file.fileName().isEmpty())
        QFile::remove(m_file.fileName());
}

} // namespace br
