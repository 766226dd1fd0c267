/*
 * Gives the two files of a posted data set their done names, and words the failures for the
 * operator. prepareArchive runs before anything is committed: it finds the files, tries the folder
 * and picks both names. archiveDataSet then takes that plan and renames the sales file and the
 * lines file in that order. Both steps keep to the rule that a taken name is left alone, the first
 * by looking, the second by having the system refuse it.
 */
#include "dayendserver/DataSetArchive.h"

#include "base/Clock.h"
#include "base/FileFailure.h"
#include "dayendserver/ServerState.h"
#include "prompt/OperatorPrompt.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace br {

namespace {

// A rename changes the folder's entries, not the file, so the folder itself is flushed to let the
// new names outlast a power cut. It is a best effort: a folder that cannot be opened is passed
// over.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Whether a file can be made in the folder, tried rather than guessed from
// the permission bits: a file without a name where the file system has
// them (nothing to remove after), else a named one. `why` says what
// stands in the way, the cause first.
bool folderWritable(const QString &folder, QString *why)
{
    const QByteArray path = QFile::encodeName(folder);
    int fd = ::open(path.constData(), O_TMPFILE | O_WRONLY, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // These codes say that the kernel or the file system does not know nameless files, which tells
    // nothing about the right to write. With another code, such as EACCES, the first try is
    // already the answer.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        const QByteArray probe =
            QFile::encodeName(QDir(folder).filePath(QStringLiteral(".brdayend-probe-%1").arg(::getpid())));
        // One a removal that failed left is taken again.
        fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.constData());
            return true;
        }
    }
    // The code of the open tried last, taken before the text is built, since the calls in that may
    // change errno.
    const int code = errno;
    *why = fileFailureText(QStringLiteral("Programmet kan ikke skrive i mappen '%1', så datasettet kan ikke få arkivnavn")
                               .arg(QDir::toNativeSeparators(folder)),
                           code);
    return false;
}

// `taken` is a name already promised to the other file but not yet on the disk, where exists()
// would miss it. With the plain name and ".2" in use, the result carries ".3".
QString freeDoneName(const QString &path, const QString &stamp, const QString &taken)
{
    for (int counter = 1;; ++counter) {
        const QString name = doneName(path, stamp, counter);
        if (name != taken && !QFileInfo::exists(name))
            return name;
    }
}

} // namespace

// Where the file system cannot refuse a taken name in one step, a hard link
// and the removal of the old name do it.
bool renameKeeping(const QString &from, const QString &to, QString *why)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    const auto failed = [&](int code) {
        *why = fileFailureText(QStringLiteral("Filen '%1' kunne ikke få navnet '%2'")
                                   .arg(QDir::toNativeSeparators(from), QFileInfo(to).fileName()),
                               code);
        return false;
    };
    // The check for a taken name and the rename are one step, so a file that turns up after
    // prepareArchive looked is still not replaced.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS) {
        // link() also refuses a name that exists, so the fallback keeps the same rule. For a
        // moment the file has both names.
        if (::link(source.constData(), target.constData()) == 0) {
            if (::unlink(source.constData()) == 0)
                return true;
            // The old name would not go, so the new one is taken back and the file stands as
            // before. The code is saved first, as the second unlink may change errno.
            const int code = errno;
            ::unlink(target.constData());
            return failed(code);
        }
    }
    const int code = errno;
    return failed(code);
}

// 09:05:07 and 09:41:07 on 14 March 2004 both give "200403140907"; the counter in the done name
// keeps such files apart.
QString doneStamp(const QDateTime &when)
{
    // Minutes are not part of the stamp.
    return when.toString(QStringLiteral("yyyyMMddHH")) + when.toString(QStringLiteral("ss"));
}

QString doneName(const QString &filePath, const QString &stamp, int counter)
{
    const QString counterPart = counter > 1 ? QLatin1Char('.') + QString::number(counter) : QString();
    return filePath + QLatin1Char('.') + stamp + counterPart + QStringLiteral(".ferdig ");
}

std::optional<ArchivePlan> prepareArchive(const QString &folder, const QString &prefix, QString *why)
{
    QString reason;
    ArchivePlan plan{prefix, findDataSetFiles(folder, prefix), {}, {}};
    if (!plan.files.complete()) {
        reason = QStringLiteral("Datasettet %1 mangler en av sine to filer.").arg(prefix);
    } else if (QString system; !folderWritable(folder, &system)) {
        reason = system;
    } else {
        // Read once, so that both files carry the same stamp even if the second changes in
        // between.
        const QString stamp = doneStamp(clock().now());
        plan.salesDone = freeDoneName(plan.files.sales, stamp, QString());
        plan.linesDone = freeDoneName(plan.files.lines, stamp, plan.salesDone);
        return plan;
    }
    // Written only on failure; a caller's text is left alone when a plan is returned.
    if (why)
        *why = reason;
    return std::nullopt;
}

QString archiveFailureText(const ArchivePlan &plan, const QString &why, bool recorded, bool posted)
{
    const QString entry = plan.prefix.isEmpty() ? unnamedDataSetEntry() : plan.prefix;
    // Nothing was posted, so a new run does no harm and `recorded` plays no part in the message.
    if (!posted)
        return QStringLiteral("Datasett %1 kunne ikke få arkivnavn.\n%2\n\nIngenting er overført til regnskapet "
                              "(NoDayEnd=1). Datasettet kan kjøres på nytt når feilen er rettet; en fil som ikke "
                              "fikk arkivnavn, står med sitt gamle navn.")
            .arg(entry, why);
    const QString next =
        recorded ? QStringLiteral("Datasettet overføres ikke på nytt: neste start eller kjøring gir filene "
                                  "arkivnavn når feilen er rettet.")
                 : QStringLiteral("Datasettet må IKKE overføres på nytt. Flytt filene '%1' og '%2' bort fra mappen.")
                       .arg(QFileInfo(plan.files.sales).fileName(), QFileInfo(plan.files.lines).fileName());
    return QStringLiteral("Datasett %1 er overført til regnskapet, men filene kunne ikke få arkivnavn.\n%2\n\n%3")
        .arg(entry, why, next);
}

bool archiveDataSet(const ArchivePlan &plan, bool recorded, bool posted)
{
    QString why;
    // The lines file is not touched when the sales file fails, and `why` is then the reason of the
    // one rename that failed.
    bool done = renameKeeping(plan.files.sales, plan.salesDone, &why)
                && renameKeeping(plan.files.lines, plan.linesDone, &why);
    // Done after a failure too, since the sales file may already have its new name.
    syncFolder(QFileInfo(plan.files.sales).absolutePath());
    if (!done)
        prompt().messageBox(archiveFailureText(plan, why, recorded, posted), MsgButtons::OK, MsgIcon::Critical,
                            server().AppTitle);
    return done;
}

} // namespace br
