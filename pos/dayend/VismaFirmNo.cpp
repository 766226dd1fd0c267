/*
 * Finds the accounting company number by asking the accounting server for its current database
 * name and reading the digits in it. GetVismaFirmNo is the entry: it shows a progress window,
 * takes the connection string from the options and calls findVismaFirmNo, which connects and
 * returns number and failure together. The number ends in the global state and the failure goes
 * back to the caller, so a failed look-up leaves "0" there.
 */
#include "dayend/VismaFirmNo.h"

#include "accounting/AccountingConnection.h"
#include "core/FrmProgress.h"
#include "core/GlobalState.h"
#include "base/NumberText.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cmath>
#include <limits>

namespace br {

namespace {

// The current database of the connection, as the accounting system's SQL
// server names it.
const QString DatabaseNameQuery = QStringLiteral("SELECT DB_NAME()");

} // namespace

QString firmNoFromDatabaseName(const QString &databaseName)
{
    double number = 0;
    // Skips the first character and takes at most six: "F0012" gives "0012", which is 12 and comes
    // back as "12".
    if (!parseNorwegianNumber(databaseName.mid(1, 6), &number))
        return QStringLiteral("0");
    const double whole = std::nearbyint(number);
    // Checked before the cast, since converting a double outside the 32-bit range to qint32 is
    // undefined.
    if (whole < std::numeric_limits<qint32>::min() || whole > std::numeric_limits<qint32>::max())
        return QStringLiteral("0");
    return QString::number(qint32(whole));
}

VismaFirmNoLookup findVismaFirmNo(const QString &connectString, int timeLimit, const ProgressNotice &progress)
{
    // Sends the empty text from its destructor, so the early returns and the failures clear the
    // progress as well.
    struct ClearProgress
    {
        const ProgressNotice &progress;
        ~ClearProgress()
        {
            if (progress)
                progress(QString());
        }
    } clear{progress};
    if (progress)
        progress(QStringLiteral("Søker etter Visma-database..."));

    VismaFirmNoLookup out;
    if (connectString.trimmed().isEmpty())
        return out;
    QString failure;
    try {
        AccountingConnection connection(timeLimit);
        connection.Open(connectString);
        const auto rs = connection.OpenRecordset(DatabaseNameQuery);
        if (rs->Eof() || rs->value(0).isNull()) {
            failure = QStringLiteral("Regnskapsdatabasen oppga ikke navnet sitt.");
        } else {
            out.firmNo = firmNoFromDatabaseName(rs->value(0).toText());
            return out;
        }
    } catch (const AccountingError &e) {
        failure = e.description();
    } catch (const std::exception &e) {
        failure = withoutSecrets(QString::fromLocal8Bit(e.what()), connectString);
    }
    out.failure = failure + QStringLiteral("\nForbindelse: ") + maskedConnectString(connectString);
    return out;
}

QString GetVismaFirmNo()
{
    // The connection blocks the window thread: the window is painted before
    // it is made, or the operator would see nothing until it is done.
    FrmProgress window;
    window.ProgressBar.setVisible(false);
    window.Show(false);
    // Declared after the window, so it is destroyed first and unloads a window that still exists.
    struct UnloadWindow
    {
        FrmProgress &window;
        ~UnloadWindow() { window.unload(); }
    } unloadWindow{window};
    const ProgressNotice progress = [&window](const QString &text) {
        if (text.isEmpty())
            return;
        window.Label1.setCaption(text);
        // Lets the new caption paint before the connection blocks; user input stays queued
        // meanwhile.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };

    GlobalState &g = gs();
    QString connectString;
    try {
        connectString = g.rsOptions->value(QStringLiteral("ConnectStringOLEDB")).toText();
    } catch (const std::exception &) {
        // An option that cannot be read counts as no connection string: the result is "0" without
        // a failure.
        connectString.clear();
    }
    const VismaFirmNoLookup lookup = findVismaFirmNo(connectString, g.AccountingQueryTimeout, progress);
    g.VismaFirmNo = lookup.firmNo;
    return lookup.failure;
}

} // namespace br
