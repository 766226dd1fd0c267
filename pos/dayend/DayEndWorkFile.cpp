/*
 * Writes day-end files beside their targets and swaps the finished ones into place as a group.
 * DayEndDelivery closes all the work files, replaces the targets one by one and records each
 * replacement; restore() walks that record backwards and finish() drops it. Failures leave as
 * exceptions, and the destructors undo what was not completed, so finish() has to be called once
 * the delivery is to stand.
 */
#include "DayEndWorkFile.h"

#include "DayEndError.h"
#include "FileModes.h"
#include "Paths.h"
#include "ReplaceFile.h"
#include "Windows1252.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace br {

namespace {

[[noreturn]] void fail(const QString &text)
{
    throw DayEndError(DayEndError::FileAccess, text);
}

// The file a target names: a link is followed to the file it points at.
QString realTarget(const QString &target)
{
    // Following the link makes the replacement hit the real file and leaves the link in place. A
    // target that does not exist has no canonical path, so its name is used as given.
    const QFileInfo info(target);
    return info.exists() ? info.canonicalFilePath() : target;
}

} // namespace

DayEndWorkFile::DayEndWorkFile(const QString &target)
{
    if (target.trimmed().isEmpty())
        fail(QStringLiteral("Innstillingene gir ikke noe filnavn for filen som skal skrives."));
    m_target = localPath(target.trimmed());
    m_file.setFileName(m_target + QStringLiteral(".tmp"));
    // Asked before anything is delivered, since afterwards the target exists in either case. A
    // folder of that name does not count.
    m_targetExisted = QFileInfo(m_target).isFile();
    // Made new with the mode for its folder (an older one goes first), so
    // that it is closed to other users before anything is written.
    const QByteArray work = QFile::encodeName(m_file.fileName());
    ::unlink(work.constData());
    // This call only creates the file with its mode; the descriptor is closed again and QFile does
    // the writing.
    const int fd = createFile(work, O_WRONLY);
    if (fd < 0)
        fail(QStringLiteral("Kan ikke lage arbeidsfilen %1: %2")
                 .arg(m_file.fileName(), QString::fromLocal8Bit(std::strerror(errno))));
    ::close(fd);
    // Opening an existing file keeps its permissions, so the mode set at creation stays.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("Kan ikke lage arbeidsfilen %1: %2").arg(m_file.fileName(), m_file.errorString()));
}

DayEndWorkFile::~DayEndWorkFile()
{
    discard();
}

void DayEndWorkFile::write(const QByteArray &bytes)
{
    if (!m_file.isOpen())
        fail(QStringLiteral("Arbeidsfilen %1 er lukket.").arg(m_file.fileName()));
    // A short write counts as a failure. QFile buffers, so some errors show only in close().
    if (m_file.write(bytes) != bytes.size())
        fail(QStringLiteral("Kan ikke skrive til arbeidsfilen %1: %2").arg(m_file.fileName(), m_file.errorString()));
}

void DayEndWorkFile::writeLine(const QString &line)
{
    write(toWindows1252(line) + QByteArrayLiteral("\r\n"));
}

void DayEndWorkFile::close()
{
    // Makes a second close harmless, for a file that was closed before its delivery.
    if (!m_file.isOpen())
        return;
    // Buffered bytes may fail only now, as on a full disk, so both the result of the flush and the
    // error left by the close are checked before the file can be delivered.
    const bool flushed = m_file.flush();
    m_file.close();
    if (!flushed || m_file.error() != QFileDevice::NoError)
        fail(QStringLiteral("Kan ikke skrive arbeidsfilen %1 ferdig: %2").arg(m_file.fileName(), m_file.errorString()));
}

void DayEndWorkFile::discard()
{
    m_file.close();
    // Once delivered the work file has become the target and is gone.
    QFile::remove(m_file.fileName());
}

DayEndDelivery::~DayEndDelivery()
{
    if (!m_finished)
        restore();
}

void DayEndDelivery::deliver(const std::vector<DayEndWorkFile *> &files)
{
    try {
        // All files are closed before the first target is touched, so a write error in the last
        // file still leaves every target of this call unchanged.
        for (DayEndWorkFile *file : files)
            file->close();
    } catch (...) {
        restore();
        throw;
    }
    for (DayEndWorkFile *file : files) {
        const QString target = realTarget(file->target());
        QString kept;
        if (QFileInfo(target).isFile()) {
            kept = target + QStringLiteral(".bak~");
            // An older kept file has to go first: neither link nor QFile::copy writes over an
            // existing name.
            QFile::remove(kept);
            // The link holds the old content only because the new file takes over the target's
            // name; writing into the target would change both. The copy serves file systems
            // without hard links.
            if (::link(QFile::encodeName(target).constData(), QFile::encodeName(kept).constData()) != 0
                && !QFile::copy(target, kept)) {
                restore();
                fail(QStringLiteral("Kan ikke ta vare på filen %1 før den erstattes.").arg(target));
            }
        }
        ReplaceFailure failure;
        if (!replaceFileWith(file->workPath(), target, &failure)) {
            // This target is not yet in m_delivered, so restore() would not clear its kept file.
            if (!kept.isEmpty())
                QFile::remove(kept);
            restore();
            fail(QStringLiteral("Kan ikke levere filen %1: %2").arg(file->target(), failure.text));
        }
        // Recorded only after the replacement succeeded, so restore() never undoes a target that
        // was not changed.
        m_delivered.push_back({target, kept});
    }
}

void DayEndDelivery::restore()
{
    for (auto it = m_delivered.rbegin(); it != m_delivered.rend(); ++it) {
        // No kept file means there was no target before, so undoing is removing the new one.
        // Otherwise the rename puts the old file back over the new one in a single step.
        if (it->kept.isEmpty())
            QFile::remove(it->target);
        else
            std::rename(QFile::encodeName(it->kept).constData(), QFile::encodeName(it->target).constData());
    }
    // An emptied record makes another call, such as the one from the destructor, do nothing.
    m_delivered.clear();
}

void DayEndDelivery::finish()
{
    for (const Delivered &d : m_delivered)
        if (!d.kept.isEmpty())
            QFile::remove(d.kept);
    m_delivered.clear();
    // The flag is never cleared, so the destructor of an object that has finished once restores
    // nothing; use a new object for each delivery.
    m_finished = true;
}

} // namespace br
