#include "VismaFirmNo.h"

#include "AccountingConnection.h"
#include "GlobalState.h"
#include "NumberText.h"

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
    if (!parseNorwegianNumber(databaseName.mid(1, 6), &number))
        return QStringLiteral("0");
    const double whole = std::nearbyint(number);
    if (whole < std::numeric_limits<qint32>::min() || whole > std::numeric_limits<qint32>::max())
        return QStringLiteral("0");
    return QString::number(qint32(whole));
}

QString findVismaFirmNo(const QString &connectString, const ProgressNotice &progress)
{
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

    if (connectString.trimmed().isEmpty())
        return QStringLiteral("0");
    try {
        AccountingConnection connection;
        connection.Open(connectString);
        const auto rs = connection.OpenRecordset(DatabaseNameQuery);
        if (rs->Eof() || rs->value(0).isNull())
            return QStringLiteral("0");
        const QString name = rs->value(0).toText();
        connection.Close();
        return firmNoFromDatabaseName(name);
    } catch (const std::exception &) {
        return QStringLiteral("0");
    }
}

void GetVismaFirmNo(const ProgressNotice &progress)
{
    GlobalState &g = gs();
    QString connectString;
    try {
        connectString = g.rsOptions->value(QStringLiteral("ConnectStringOLEDB")).toText();
    } catch (const std::exception &) {
        connectString.clear();
    }
    g.VismaFirmNo = findVismaFirmNo(connectString, progress);
}

} // namespace br
