/*
 * Holds the steps that storing a business object has in common, from the check of its code to its
 * numbers and its XML file. The check runs before a write and finds duplicates through the same
 * one-row query as the account look-up. A refusal goes through the session and comes back as its
 * error code, while a file that cannot be written throws. Dates keep "none" in every form: an
 * invalid QDate becomes a null value or an empty text, and a null value becomes an invalid QDate.
 */
#include "erp/ObjectSupport.h"

#include "base/ReplaceFile.h"
#include "db/Recordset.h"

#include <QDateTime>
#include <QXmlStreamWriter>

namespace br::erp {

bool rowExists(Database &db, const QString &table, const QString &keyColumn, const QString &key)
{
    // Only the key is bound. Table and column names become part of the SQL text, so callers must
    // pass fixed names, never typed input.
    auto rs = db.OpenRecordset(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(table, keyColumn), {Value(key)});
    return !rs->Eof();
}

bool accountExists(Database &db, const QString &code)
{
    return rowExists(db, QStringLiteral("OACT"), QStringLiteral("AcctCode"), code);
}

int checkKeyedStore(CompanySession &s, const KeyedObject &object, bool adding, bool added, const QString &loadedCode,
                    const QString &code)
{
    if (adding) {
        // Null, not empty, means that nothing is loaded.
        if (added || !loadedCode.isNull())
            return s.refuse(errors::AlreadyAdded, QStringLiteral("The %1 has been added already").arg(object.name));
        // Trimming serves this test only; the look-up below uses the code with its spaces.
        if (code.trimmed().isEmpty())
            return s.refuse(errors::InvalidValue, QStringLiteral("The %1 is missing").arg(object.codeName));
        if (rowExists(s.db, object.table, object.keyColumn, code)) {
            // Works on a copy, as the object is const: "item code" starts the sentence as "Item
            // code". The name must not be empty, since its first character is indexed.
            QString codeName = object.codeName;
            codeName[0] = codeName[0].toUpper();
            return s.refuse(errors::AlreadyExists, QStringLiteral("%1 '%2' already exists").arg(codeName, code));
        }
        return 0;
    }
    if (loadedCode.isNull())
        return s.refuse(errors::NotFound, QStringLiteral("No %1 is loaded").arg(object.name));
    // The comparison is exact, so "c100" is refused when "C100" is loaded.
    if (code != loadedCode)
        return s.refuse(errors::InvalidValue,
                        QStringLiteral("The %1 '%2' cannot be changed").arg(object.codeName, loadedCode));
    return 0;
}

ObjectKeys takeKeys(Database &db, int objectCode)
{
    // The values are read before they are raised: a row with 7 and 120 returns 7 and 120 and is
    // left with 8 and 121.
    auto rs = db.OpenRecordset(QStringLiteral("SELECT AutoKey, NextNumber FROM ONNM WHERE ObjectCode = ?"),
                               {Value(objectCode)});
    const ObjectKeys keys{int(rs->value(0).toInteger()), int(rs->value(1).toInteger())};
    // Releases the query before the update writes to the same table.
    rs.reset();
    db.Execute(QStringLiteral("UPDATE ONNM SET AutoKey = AutoKey + 1, NextNumber = NextNumber + 1 WHERE ObjectCode = ?"),
               {Value(objectCode)});
    return keys;
}

int refuseWrite(CompanySession &s, const QString &description)
{
    return s.refuse(errors::InvalidValue, QStringLiteral("The company database refused the object: %1").arg(description));
}

void saveObjectXml(const QString &path, int objectCode, const std::vector<XmlTable> &tables)
{
    // The document is built in memory, so the file is touched only once the XML is complete.
    QByteArray xml;
    QXmlStreamWriter out(&xml);
    out.setAutoFormatting(true);
    out.writeStartDocument();
    out.writeStartElement(QStringLiteral("BOM"));
    out.writeStartElement(QStringLiteral("BO"));
    out.writeStartElement(QStringLiteral("AdmInfo"));
    out.writeTextElement(QStringLiteral("Object"), QString::number(objectCode));
    out.writeEndElement();
    for (const XmlTable &table : tables) {
        out.writeStartElement(table.name);
        for (const auto &row : table.rows) {
            out.writeStartElement(QStringLiteral("row"));
            for (const auto &[field, value] : row)
                out.writeTextElement(field, value);
            out.writeEndElement();
        }
        out.writeEndElement();
    }
    out.writeEndElement();
    out.writeEndElement();
    out.writeEndDocument();
    ReplaceFailure failure;
    if (!replaceFile(path, xml, &failure))
        throw ErpCallError(QStringLiteral("Cannot save the object as '%1': %2").arg(path, failure.text));
}

QString xmlDate(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")) : QString();
}

QString xmlNumber(double value)
{
    // Fixed notation with a decimal point in any locale: 12.5 gives "12.500000".
    return QString::number(value, 'f', 6);
}

Value dateValue(const QDate &date)
{
    return date.isValid() ? Value(QDateTime(date, QTime(0, 0))) : Value::null();
}

QDate toDate(const Value &value)
{
    return value.isNull() ? QDate() : value.toDateTime().date();
}

} // namespace br::erp
