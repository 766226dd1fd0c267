#include "exportserver/MasterDataExport.h"

#include "accounting/AccountingConnection.h"
#include "base/ReplaceFile.h"
#include "recordset/PersistedRecordset.h"

#include <QFile>
#include <QFileInfo>

#include <memory>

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

PersistedRecordset exportRecordset(AccountingRecordset &result)
{
    std::vector<RecordsetField> fields;
    fields.reserve(std::size_t(result.fieldCount()));
    for (int i = 0; i < result.fieldCount(); ++i) {
        RecordsetField f;
        f.name = result.fieldName(i);
        f.type = exportFieldType(result.fieldType(i));
        fields.push_back(f);
    }
    PersistedRecordset out(std::move(fields));
    std::vector<std::vector<Value>> rows = result.takeRows();
    for (std::vector<Value> &row : rows)
        out.appendRow(std::move(row));
    return out;
}

void exportQuery(const QString &connectString, const QString &sql, const QString &target)
{
    const QString file = target + QStringLiteral(".DAT");
    // Each export that was stopped before its rename left its work file.
    removeLeftoverWorkFiles(file);
    try {
        PersistedRecordset saved;
        {
            AccountingConnection connection;
            connection.Open(connectString);
            const std::unique_ptr<AccountingRecordset> result = connection.OpenRecordset(sql);
            // An empty text, or a statement that is no query, gives nothing to save.
            if (result->fieldCount() == 0)
                throw ExportFailure(QString::fromUtf8("Spørringen ga ingen kolonner å legge ut."));
            saved = exportRecordset(*result);
        }
        saved.Save(file, PersistFormat::ADTG);
    } catch (const AccountingError &e) {
        throw ExportFailure(e.description());
    } catch (const RecordsetError &e) {
        throw ExportFailure(QStringLiteral("%1 - %2").arg(e.number()).arg(e.description()));
    } catch (const ExportFailure &) {
        throw;
    } catch (const std::exception &e) {
        // Out of memory for a result too large, among others: still a message, not a crash.
        throw ExportFailure(QString::fromLocal8Bit(e.what()));
    }
    const QFileInfo plain(target);
    if (plain.exists() || plain.isSymLink()) {
        QFile old(target);
        if (!old.remove())
            throw ExportFailure(QString::fromUtf8("Kunne ikke slette den gamle filen %1: %2").arg(target, old.errorString()));
    }
}

} // namespace br
