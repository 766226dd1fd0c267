#pragma once

#include <QFile>
#include <QString>

#include <functional>

namespace br {

// A file a day-end run delivers. It is written to its work file beside the
// target (the target's name with ".tmp" added) while the run goes on; the
// target changes only when the work file is renamed over it
// (PendingDayEndFiles.h), after the run's commit. Failures are DayEndError 75.
class DayEndWorkFile
{
public:
    // Told the work file's path and its target just before the file is
    // made; the run records them there, so that no work file is ever left
    // that no record names. What it throws stops the making.
    using Recorder = std::function<void(const QString &workFile, const QString &target)>;

    // A new, empty work file for `target` as the settings give it (a
    // Windows-style path is taken); an empty name is refused. A file that is
    // there already under the work file's name is no work file of this run:
    // it is left alone, and refused.
    explicit DayEndWorkFile(const QString &target, const Recorder &record = {});
    // Removes the work file unless it was kept.
    ~DayEndWorkFile();
    DayEndWorkFile(const DayEndWorkFile &) = delete;
    DayEndWorkFile &operator=(const DayEndWorkFile &) = delete;

    const QString &target() const { return m_target; }
    QString workPath() const { return m_file.fileName(); }
    // Whether the target existed when the work file was made.
    bool targetExisted() const { return m_targetExisted; }

    // Appends bytes as they are.
    void write(const QByteArray &bytes);
    // Appends a line in Windows-1252 ended by CR LF.
    void writeLine(const QString &line);
    // The open work file, for writers that take a device; what they write
    // counts as written by write().
    QIODevice &device() { return m_file; }

    // Only marked work files are delivered at commit.
    void markForDelivery(bool deliver = true) { m_deliver = deliver; }
    bool markedForDelivery() const { return m_deliver; }

    // --- For the run ---
    // Writes it out, syncs it and its folder to the disk and closes it, so
    // that a commit naming it for delivery names the whole file.
    void close();
    // Closes and removes the work file.
    void discard();
    // The work file outlives this object: a committed record names it.
    void keep() { m_kept = true; }

private:
    QString m_target;
    QFile m_file;
    bool m_targetExisted = false;
    bool m_deliver = false;
    bool m_kept = false;
};

} // namespace br
