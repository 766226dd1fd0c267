#include "exportserver/MasterDataExport.h"

#include "accounting/AccountingConnection.h"
#include "base/FileFailure.h"
#include "base/ReplaceFile.h"
#include "recordset/PersistedRecordset.h"
#include "recordset/RecordsetFormats.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include <unistd.h>

namespace br {

FieldType exportFieldType(QMetaType driverType)
{
    switch (driverType.id()) {
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
        return FieldType::Integer;
    case QMetaType::UShort:
    case QMetaType::Int:
        return FieldType::Long;
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return FieldType::Double;
    case QMetaType::Float:
        return FieldType::Single;
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return FieldType::Date;
    default:
        return FieldType::Text;
    }
}

namespace {

// The cause first (a full disk, a failing one, no right to write), then the
// file with the system's words.
ExportFailure notSaved(const QString &file, int error, const QString &systemText = QString())
{
    return ExportFailure(fileFailureText(QString::fromUtf8("Kan ikke lagre datafilen '%1'").arg(file), error, systemText));
}

// The rows of one export, written to its work file as the connection reads
// them. Shared with the connection's thread, which may hold it a while after
// an export given up at its time limit: from then on it takes no more rows.
class ExportRows : public AccountingRowReader
{
public:
    ExportRows(int fd, QString file) : m_fd(fd), m_file(std::move(file)) {}
    ~ExportRows() override { close(); }

    void columns(const QStringList &names, const std::vector<QMetaType> &types) override
    {
        // An empty text, or a statement that is no query, gives nothing to save.
        if (names.isEmpty())
            throw ExportFailure(QString::fromUtf8("Spørringen ga ingen kolonner å legge ut."));
        std::vector<RecordsetField> fields;
        fields.reserve(std::size_t(names.size()));
        for (int i = 0; i < names.size(); ++i) {
            RecordsetField f;
            f.name = names[i];
            f.type = exportFieldType(types[std::size_t(i)]);
            fields.push_back(f);
        }
        // The fields as a saved recordset takes them: a name twice is 3191.
        const PersistedRecordset shape(std::move(fields));
        m_writer.emplace(m_fd, shape.fields(), m_file);
    }

    void row(std::vector<Value> &values) override
    {
        if (m_abandoned)
            throw ExportFailure(QStringLiteral("The export was given up."));
        ++m_rows;
        try {
            m_writer->append(values);
        } catch (const RecordsetError &e) {
            // A value the file's column cannot take: the row of the query's
            // answer and the file it was going to. A disk that fails is no
            // row's fault.
            if (e.number() != RecordsetErr::TypeConversion && e.number() != RecordsetErr::FieldTooSmall
                && e.number() != RecordsetErr::NumericOverflow)
                throw;
            throw RecordsetError(e.number(), e.description()
                                                 + QString::fromUtf8("\nGjelder rad %1 i svaret på spørringen, "
                                                                     "til filen '%2'.")
                                                       .arg(m_rows)
                                                       .arg(m_file));
        }
    }

    void abandon() { m_abandoned = true; }

    // The row count and checksum in place, and the file closed.
    void finish()
    {
        m_writer->finish();
        if (!close())
            throw notSaved(m_file, errno);
    }

private:
    bool close()
    {
        m_writer.reset();
        return m_fd < 0 || ::close(std::exchange(m_fd, -1)) == 0;
    }

    int m_fd;
    QString m_file;
    qint64 m_rows = 0;
    std::optional<AdtgFileWriter> m_writer;
    std::atomic<bool> m_abandoned = false;
};

// Removes the work file of a failed export.
struct WorkFileGuard
{
    QString path;
    ~WorkFileGuard()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

} // namespace

void exportQuery(const QString &connectString, const QString &sql, const QString &target)
{
    const QString file = target + QStringLiteral(".DAT");
    // Each export that was stopped before its rename left its work file.
    removeLeftoverWorkFiles(file);
    try {
        WorkFileGuard work;
        ReplaceFailure failure;
        const int fd = createWorkFile(file, &work.path, &failure);
        if (fd < 0)
            throw notSaved(file, failure.code, failure.text);
        const auto rows = std::make_shared<ExportRows>(fd, file);
        {
            // PostgreSQL's driver would hold the whole result until the last
            // row is read: asked for it in pieces (whether the string names
            // the driver or a data source of it), the export's memory does
            // not grow with the rows.
            AccountingConnection connection;
            connection.Open(withResultInPieces(connectString));
            try {
                connection.ReadRows(sql, rows);
            } catch (...) {
                rows->abandon();
                throw;
            }
        }
        rows->finish();
        // It removes the work file itself when it fails.
        const bool replaced = replaceFileWith(std::exchange(work.path, QString()), file, &failure);
        if (!replaced)
            throw notSaved(file, failure.code, failure.text);
    } catch (const AccountingError &e) {
        throw ExportFailure(e.description());
    } catch (const RecordsetError &e) {
        throw ExportFailure(QStringLiteral("%1 - %2").arg(e.number()).arg(e.description()));
    } catch (const ExportFailure &) {
        throw;
    } catch (const std::exception &e) {
        // Out of memory, among others: still a message, not a crash.
        throw ExportFailure(QString::fromLocal8Bit(e.what()));
    }
    const QFileInfo plain(target);
    if (plain.exists() || plain.isSymLink()) {
        if (::unlink(QFile::encodeName(target).constData()) != 0)
            throw ExportFailure(fileFailureText(QString::fromUtf8("Kunne ikke slette den gamle filen '%1'").arg(target), errno));
    }
}

} // namespace br
