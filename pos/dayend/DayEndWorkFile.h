#pragma once

#include <QFile>
#include <QString>

#include <memory>
#include <vector>

namespace br {

// A file a day-end run delivers. It is written to its work file beside the
// target (the target's name with ".tmp" added) while the run goes on; at
// commit the run puts it in place with replaceFile, and at rollback, or when
// no step marked it for delivery, the work file is removed. The target
// changes only by that delivery. Failures are DayEndError 75.
class DayEndWorkFile
{
public:
    enum class Start {
        Empty,        // a new, empty work file (an older one of that name is replaced)
        CopyOfTarget, // the target's content first (empty when there is no target)
    };

    // `target` as the settings give it (a Windows-style path is taken); an
    // empty name is refused.
    DayEndWorkFile(const QString &target, Start start);
    // Removes the work file unless it was delivered.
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
    // Flushes and closes the work file.
    void close();
    // Closes and removes the work file.
    void discard();

private:
    QString m_target;
    QFile m_file;
    bool m_targetExisted = false;
    bool m_deliver = false;
};

// Puts work files in place, all or none: each target that exists is kept
// aside (a hard link, or a copy) before the first is replaced, so that a
// failed delivery, or a commit that fails after it, can put every target
// back as it was.
class DayEndDelivery
{
public:
    DayEndDelivery() = default;
    // Restores what was delivered unless finish() ran.
    ~DayEndDelivery();
    DayEndDelivery(const DayEndDelivery &) = delete;
    DayEndDelivery &operator=(const DayEndDelivery &) = delete;

    // Closes and delivers the files in order. On a failure every target
    // delivered so far is put back and DayEndError 75 says which file and why.
    void deliver(const std::vector<DayEndWorkFile *> &files);
    // Puts back every target delivered (the commit failed).
    void restore();
    // The delivery stands: the kept targets are removed.
    void finish();

private:
    struct Delivered
    {
        QString target; // the file the target names
        QString kept;   // the old content, or "" when there was no target
    };
    std::vector<Delivered> m_delivered;
    bool m_finished = false;
};

} // namespace br
