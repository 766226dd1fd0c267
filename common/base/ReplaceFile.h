#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace br {

// Why a file was not replaced: the step that failed, the system's error
// number (0 when the failure was not the system's) and its text.
struct ReplaceFailure
{
    enum class Step {
        None,
        Access, // the target exists and this program may not write it
        Exists, // the target exists and was to be kept
        Create, // no new file could be made beside the target
        Source, // the caller's content could not be had
        Write,
        Mode,   // the new file could not be given its permissions
        Sync,   // the new file could not be flushed to the disk
        Check,  // the caller's last check before the rename said no
        Rename,
    };
    Step step = Step::None;
    int code = 0;
    QString text;
};

enum class ReplaceMode {
    Replace,      // the new file takes the place of the target
    KeepExisting, // a target that exists (even one made meanwhile) stays, and it is a failure
};

// The one way a file replaces another, so that a target is never half
// written: the new content goes to a file beside the target, is flushed and
// synced to the disk, and is renamed over the target; the folder is synced
// last. Its permissions follow FileModes.h: a new target gets a new file's
// mode for its folder, an existing one keeps its mode where that is
// stricter (its mode less what the folder does not allow). A target reached through a link is the file the link
// names. A target this program may not write stays, as it would if written in
// place (EACCES). On a failure the target is as it was, the file beside it
// is removed, and `failure` (when given) says why.
bool replaceFile(const QString &target, const QByteArray &content, ReplaceFailure *failure = nullptr,
                 ReplaceMode mode = ReplaceMode::Replace);

// The same with the content in pieces: `next` gives the next piece, an
// empty one at the end, or false when it cannot (Step::Source).
bool replaceFile(const QString &target, const std::function<bool(QByteArray *piece)> &next,
                 ReplaceFailure *failure = nullptr, ReplaceMode mode = ReplaceMode::Replace);

// A new, empty work file beside the target (the one a link names), under
// the name replaceFile gives its own, opened for reading and writing, for a
// caller that writes its content in pieces as they come and then puts it in
// place with replaceFileWith. Its path goes to `workFile`. The descriptor, or
// -1 (Step::Create).
int createWorkFile(const QString &target, QString *workFile, ReplaceFailure *failure = nullptr);

// Removes the work files that replaceFile left beside the target when its
// program was stopped before the rename (they are named after the target:
// "." + the target's name + "." + a random hexadecimal number + ".tmp"), and
// returns how many. Only for a target that one program at a time writes: a
// work file being written for it now would go as well.
int removeLeftoverWorkFiles(const QString &target);

// What becomes of the work file of replaceFileWith when it fails.
enum class WorkFileOnFailure {
    Remove,
    Keep, // a delivery that a record names and that is tried again later
};

// The same for a file the caller has already written beside the target by
// other means (SQLite writing a database): it is synced, given the mode the
// target would get above, and is renamed over the target. `lastCheck`, when given, runs
// just before the rename and can still stop it (Step::Check). On a failure
// the work file is removed, or kept when the caller says so.
bool replaceFileWith(const QString &workFile, const QString &target, ReplaceFailure *failure = nullptr,
                     ReplaceMode mode = ReplaceMode::Replace, const std::function<bool()> &lastCheck = {},
                     WorkFileOnFailure onFailure = WorkFileOnFailure::Remove);

} // namespace br
