#pragma once

#include "erp/CompanySession.h"

#include <QDate>
#include <QString>

#include <utility>
#include <vector>

// What the business objects share: look-ups, the company's numbering and the
// XML form an object is saved in.
namespace br::erp {

bool rowExists(Database &db, const QString &table, const QString &keyColumn, const QString &key);
bool accountExists(Database &db, const QString &code);

// The checks of an add or an update of an object known by its code, made
// before it writes: 0, or the refusal. An add refuses an object added or
// loaded already, a blank code and a code the company has; an update
// refuses an object not loaded and a changed code.
struct KeyedObject
{
    QString table;
    QString keyColumn;
    QString name;     // "business partner"
    QString codeName; // "BP code"
};
int checkKeyedStore(CompanySession &s, const KeyedObject &object, bool adding, bool added, const QString &loadedCode,
                    const QString &code);

// Takes the next internal key and the next number of a kind of object.
struct ObjectKeys
{
    int key = 0;
    int number = 0;
};
ObjectKeys takeKeys(Database &db, int objectCode);

// A refusal for a write the company database would not take (a text too
// long for its column, ...): its engine text as the company's.
int refuseWrite(CompanySession &s, const QString &description);

// One table of an object in its XML form: rows of (field, value).
struct XmlTable
{
    QString name;
    std::vector<std::vector<std::pair<QString, QString>>> rows;
};
// Writes <BOM><BO><AdmInfo><Object>code</Object></AdmInfo><table><row>...
// to the file (relative names in the working folder); an ErpCallError when
// it cannot be written.
void saveObjectXml(const QString &path, int objectCode, const std::vector<XmlTable> &tables);
QString xmlDate(const QDate &date);
QString xmlNumber(double value);

Value dateValue(const QDate &date);
QDate toDate(const Value &value);

} // namespace br::erp
