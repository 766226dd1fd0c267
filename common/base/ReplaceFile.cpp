/*
 * Replaces a file by filling a work file in the target's folder, syncing it and renaming it over
 * the target, so a reader finds the old content or the new, never a part. Both ways of replacing
 * keep the first failing step and its errno, skip the steps after it and report through fail. A
 * caller may let replaceFile write the content, or fill a file from createWorkFile itself and hand
 * it to replaceFileWith. WorkNames ties the names together, so that removeLeftoverWorkFiles can
 * recognise what a broken-off run left behind.
 */
#include "base/ReplaceFile.h"

#include "base/FileModes.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace br {

namespace {

using Step = ReplaceFailure::Step;

bool fail(ReplaceFailure *failure, Step step, int code)
{
    // The caller may pass no `failure`. A code of 0 marks a step refused by a callback rather than
    // by the system, and leaves the text empty.
    if (failure) {
        failure->step = step;
        failure->code = code;
        failure->text = code ? QString::fromLocal8Bit(std::strerror(code)) : QString();
    }
    return false;
}

// The file a path names, through links; the path itself when nothing is there.
QByteArray resolved(const QString &target)
{
    // Renaming onto a link would replace the link and not the file it points to.
    // canonicalFilePath() is empty when the file does not exist.
    const QString canonical = QFileInfo(target).canonicalFilePath();
    return QFile::encodeName(canonical.isEmpty() ? target : canonical);
}

// 0 when the target may be replaced in this mode, else the step and errno.
std::pair<Step, int> checkTarget(const QByteArray &target, ReplaceMode mode)
{
    // An early answer that spares the work of writing; renameInto decides again at the end. lstat
    // makes a link that points nowhere count as existing.
    if (mode == ReplaceMode::KeepExisting) {
        struct stat st;
        if (::lstat(target.constData(), &st) == 0)
            return {Step::Exists, EEXIST};
        return {Step::None, 0};
    }
    // Renaming over a file would get round its own protection.
    if (::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
        return {Step::Access, errno};
    return {Step::None, 0};
}

int writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        // write() may take only part of the data, so the loop goes on from where it stopped; a
        // call broken off by a signal is tried again.
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        p += n;
        left -= n;
    }
    return 0;
}

int syncPath(const QByteArray &path, int flags)
{
    const int fd = ::open(path.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // errno is read before close(), which may change it.
    const int err = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return err;
}

// rename(), or in KeepExisting mode one that fails with EEXIST when the
// target is there, made meanwhile or not.
int renameInto(const QByteArray &from, const QByteArray &to, ReplaceMode mode)
{
    if (mode == ReplaceMode::Replace)
        return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL and ENOSYS mean the file system or the kernel lacks this rename, and lead on to
    // link() and unlink(); any other error, EEXIST among them, is the answer.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without that rename: a second name fails on a file there.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

// The folder, the name's part of the work files' names, and the work file
// of one try.
struct WorkNames
{
    QByteArray folder;
    // Cut to 64 bytes so that a long target name still leaves room: the work name is at most 1 +
    // 64 + 1 + 8 + 4 = 78 bytes.
    QByteArray base;

    explicit WorkNames(const QByteArray &path)
        : folder(folderOfPath(path)), base(path.mid(path.lastIndexOf('/') + 1).left(64))
    {
    }
    QByteArray attempt() const
    {
        // Kept in the same folder because rename() cannot cross file systems. The number is 32
        // bits in hex, at most 8 digits.
        return folder + "/." + base + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".tmp";
    }
    bool isWorkName(const QByteArray &name) const
    {
        const QByteArray head = '.' + base + '.';
        if (!name.startsWith(head) || !name.endsWith(".tmp"))
            return false;
        // For target "a", ".a.1f.tmp" leaves "1f" and is a work name; ".a.b.1f.tmp", which belongs
        // to target "a.b", leaves "b.1f" and fails on the point.
        const QByteArray number = name.mid(head.size(), name.size() - head.size() - 4);
        if (number.isEmpty() || number.size() > 8)
            return false;
        for (const char c : number)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                return false;
        return true;
    }
};

// Makes the work file of one try under a name no other file has; the
// descriptor, or -1 with `failure` set.
int openWorkFile(const WorkNames &names, int flags, QByteArray *work, ReplaceFailure *failure)
{
    // Only a name already taken is worth another try with a new number; any other error would come
    // again and ends the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        *work = names.attempt();
        const int fd = createFile(*work, flags);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST) {
            fail(failure, Step::Create, errno);
            return -1;
        }
    }
    fail(failure, Step::Create, EEXIST);
    return -1;
}

} // namespace

// The caller owns the returned descriptor and must close it; `workFile` is set only on success.
int createWorkFile(const QString &target, QString *workFile, ReplaceFailure *failure)
{
    QByteArray work;
    const int fd = openWorkFile(WorkNames(resolved(target)), O_RDWR, &work, failure);
    if (fd >= 0)
        *workFile = QFile::decodeName(work);
    return fd;
}

// Takes every regular file with a matching name, one still being filled included, so it must not
// run while the target is being replaced.
int removeLeftoverWorkFiles(const QString &target)
{
    const WorkNames names(resolved(target));
    DIR *dir = ::opendir(names.folder.constData());
    if (!dir)
        return 0;
    // The names are gathered first so that the folder does not change while it is being read.
    std::vector<QByteArray> leftovers;
    while (const dirent *entry = ::readdir(dir))
        if (names.isWorkName(entry->d_name))
            leftovers.push_back(names.folder + '/' + entry->d_name);
    ::closedir(dir);
    int removed = 0;
    for (const QByteArray &path : leftovers) {
        struct stat st;
        // lstat does not follow links, so a link or a folder with such a name is left alone.
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.constData()) == 0)
            ++removed;
    }
    if (removed > 0)
        syncPath(names.folder, O_RDONLY | O_DIRECTORY);
    return removed;
}

bool replaceFile(const QString &target, const QByteArray &content, ReplaceFailure *failure, ReplaceMode mode)
{
    // Hands out the content as the first piece and an empty one as the second, which ends the
    // loop. Empty content ends it at once and gives an empty file.
    bool given = false;
    return replaceFile(
        target,
        [&](QByteArray *piece) {
            *piece = given ? QByteArray() : content;
            given = true;
            return true;
        },
        failure, mode);
}

bool replaceFile(const QString &target, const std::function<bool(QByteArray *piece)> &next,
                 ReplaceFailure *failure, ReplaceMode mode)
{
    const QByteArray path = resolved(target);
    if (const auto [step, code] = checkTarget(path, mode); code != 0)
        return fail(failure, step, code);

    const WorkNames names(path);
    const QByteArray &folder = names.folder;
    QByteArray temp;
    const int fd = openWorkFile(names, O_WRONLY, &temp, failure);
    if (fd < 0)
        return false;

    Step step = Step::None;
    int err = 0;
    struct stat old;
    // Set on the descriptor before any content is written. With no old file the mode from
    // createFile stays.
    if (::stat(path.constData(), &old) == 0 && ::fchmod(fd, replacingFileMode(old.st_mode, folder)) != 0) {
        step = Step::Mode;
        err = errno;
    }
    while (step == Step::None) {
        QByteArray piece;
        if (!next(&piece)) {
            step = Step::Source;
            break;
        }
        // An empty piece is the end of the content, so a source must not return one midway.
        if (piece.isEmpty())
            break;
        if ((err = writeAll(fd, piece)) != 0)
            step = Step::Write;
    }
    // Must come before the rename: otherwise a power cut could leave the new name on a file whose
    // content never reached the disk.
    if (step == Step::None && ::fsync(fd) != 0) {
        step = Step::Sync;
        err = errno;
    }
    // close() can report a write error that came late; an earlier failure is kept in preference to
    // it.
    if (::close(fd) != 0 && step == Step::None) {
        step = Step::Write;
        err = errno;
    }
    // EEXIST in KeepExisting mode means the target was made after checkTarget looked.
    if (step == Step::None && (err = renameInto(temp, path, mode)) != 0)
        step = err == EEXIST && mode == ReplaceMode::KeepExisting ? Step::Exists : Step::Rename;
    if (step != Step::None) {
        ::unlink(temp.constData());
        return fail(failure, step, err);
    }
    // The rename itself made durable; the new file is in place either way.
    syncPath(folder, O_RDONLY | O_DIRECTORY);
    return true;
}

// The work file must lie on the target's file system. On success its name is gone; on failure
// `onFailure` decides whether it stays, even when the target was refused before anything was done.
bool replaceFileWith(const QString &workFile, const QString &target, ReplaceFailure *failure, ReplaceMode mode,
                     const std::function<bool()> &lastCheck, WorkFileOnFailure onFailure)
{
    const QByteArray work = QFile::encodeName(workFile);
    const QByteArray path = resolved(target);
    Step step = Step::None;
    int err = 0;
    if (const auto [s, code] = checkTarget(path, mode); code != 0) {
        step = s;
        err = code;
    }
    // The work file may have been made by other means with a mode of their own.
    struct stat old;
    const QByteArray folder = folderOfPath(path);
    const mode_t fileMode = ::stat(path.constData(), &old) == 0 ? replacingFileMode(old.st_mode, folder)
                                                                 : newFileMode(folder);
    if (step == Step::None && ::chmod(work.constData(), fileMode) != 0) {
        step = Step::Mode;
        err = errno;
    }
    // The caller's descriptor is not needed: fsync() writes out the file's data whichever
    // descriptor wrote it.
    if (step == Step::None && (err = syncPath(work, O_RDONLY)) != 0)
        step = Step::Sync;
    // Called after the slow sync and right before the rename, to leave as little time as possible
    // for things to change in between. A refusal reports Step::Check with code 0.
    if (step == Step::None && lastCheck && !lastCheck())
        step = Step::Check;
    if (step == Step::None && (err = renameInto(work, path, mode)) != 0)
        step = err == EEXIST && mode == ReplaceMode::KeepExisting ? Step::Exists : Step::Rename;
    if (step != Step::None) {
        if (onFailure == WorkFileOnFailure::Remove)
            ::unlink(work.constData());
        return fail(failure, step, err);
    }
    syncPath(folder, O_RDONLY | O_DIRECTORY);
    return true;
}

} // namespace br
