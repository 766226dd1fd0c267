/*
 * Copies a live cursor's rows into a PersistedRecordset and puts the cursor back where it stood.
 * The position is noted first, then the rows are walked from first to last, and after that the
 * cursor is moved back. The fields are worked out last, because a column without a definition gets
 * its type from the values gathered. The overload taking a Database merely looks up the
 * definitions and passes them on.
 */
#include "db/RecordsetSnapshot.h"

#include <QHash>

#include <limits>

namespace br {

namespace {

// Each flag starts true and is cleared by the first value that does not fit it, and the narrowest
// type still standing wins. The values 1 and 2.5 clear allWhole but not allNumber, giving Double;
// 3000000000 clears fitsLong and also gives Double; 1 and "a" clear them all and give Memo.
RecordsetField inferField(const QString &name, const std::vector<std::vector<Value>> &rows, size_t column)
{
    RecordsetField f;
    f.name = name;
    bool any = false, allBool = true, allWhole = true, allNumber = true, allDate = true, allText = true;
    bool fitsLong = true;
    qsizetype longestText = 0;
    for (const std::vector<Value> &row : rows) {
        const Value &v = row[column];
        if (v.isNull() || v.isEmpty())
            continue;
        any = true;
        const Value::Type t = v.type();
        allBool = allBool && t == Value::Type::Boolean;
        allWhole = allWhole && t == Value::Type::Integer;
        allNumber = allNumber && (t == Value::Type::Integer || t == Value::Type::Double);
        allDate = allDate && t == Value::Type::DateTime;
        allText = allText && t == Value::Type::Text;
        if (t == Value::Type::Integer) {
            const qint64 n = v.toInteger();
            fitsLong = fitsLong && n >= std::numeric_limits<qint32>::min() && n <= std::numeric_limits<qint32>::max();
        }
        if (t == Value::Type::Text)
            longestText = std::max(longestText, v.toText().size());
    }
    // Must come before the other tests: with no values all the flags are still true, and the
    // column would turn out Boolean.
    if (!any) {
        f.type = FieldType::Text;
        f.size = 255;
    } else if (allBool) {
        f.type = FieldType::Boolean;
    } else if (allWhole && fitsLong) {
        f.type = FieldType::Long;
    } else if (allNumber) {
        f.type = FieldType::Double;
    } else if (allDate) {
        f.type = FieldType::Date;
    } else if (allText && longestText <= 255) {
        f.type = FieldType::Text;
        f.size = 255;
    } else {
        f.type = FieldType::Memo;
    }
    return f;
}

} // namespace

PersistedRecordset snapshotOf(Recordset &rs, const std::vector<ColumnSpec> &definitions)
{
    if (rs.EditMode() != dbEditNone)
        throw DbError(DbErr::NotSupported, QStringLiteral("Markøren har en endring som ikke er lagret; lagre eller angre den først."));

    // Where the cursor stands, to put it back there; a cursor with no
    // current row among its rows (after a Seek without a match) ends after
    // the last row.
    enum class Where { NoRow, Before, On, After } where = Where::NoRow;
    qint64 bookmark = 0;
    // Just one of the two is true before or after the rows, and both are true on an empty cursor.
    // With both false there may still be no current row; Bookmark() then raises 3021 and where
    // stays NoRow.
    if (rs.Bof() != rs.Eof()) {
        where = rs.Bof() ? Where::Before : Where::After;
    } else if (!rs.Eof()) {
        try {
            bookmark = rs.Bookmark();
            where = Where::On;
        } catch (const DbError &e) {
            if (e.number() != DbErr::NoCurrentRow)
                throw;
        }
    }

    const int n = rs.fieldCount();
    std::vector<std::vector<Value>> rows;
    bool any = true;
    try {
        rs.MoveFirst();
    } catch (const DbError &e) {
        // 3021 from MoveFirst means that there are no rows, which gives a snapshot with fields
        // alone.
        if (e.number() != DbErr::NoCurrentRow)
            throw;
        any = false;
    }
    if (any) {
        for (; !rs.Eof(); rs.MoveNext()) {
            std::vector<Value> row;
            row.reserve(size_t(n));
            for (int i = 0; i < n; ++i)
                row.push_back(rs.value(i));
            rows.push_back(std::move(row));
        }
        // The loop has left the cursor after the last row, so After and NoRow need no move.
        if (where == Where::On) {
            rs.setBookmark(bookmark);
        } else if (where == Where::Before) {
            // The place before the first row is reached by stepping back from the first row.
            rs.MoveFirst();
            rs.MovePrevious();
        }
    }

    QHash<QString, const ColumnSpec *> byName;
    // Names are matched without regard to case; of two definitions whose names fold alike, the
    // later one is used.
    for (const ColumnSpec &c : definitions)
        byName.insert(c.name.toCaseFolded(), &c);
    std::vector<RecordsetField> fields;
    for (int i = 0; i < n; ++i) {
        const QString name = rs.fieldName(i);
        const ColumnSpec *c = byName.value(name.toCaseFolded(), nullptr);
        if (!c) {
            fields.push_back(inferField(name, rows, size_t(i)));
            continue;
        }
        RecordsetField f;
        f.name = name;
        f.type = c->type;
        f.size = c->type == FieldType::Text ? c->size : 0;
        // A counter field counts as not nullable even when its definition does not say required.
        f.nullable = !(c->required || c->autoIncrement);
        fields.push_back(f);
    }

    PersistedRecordset out(std::move(fields));
    for (std::vector<Value> &row : rows)
        out.appendRow(std::move(row));
    if (out.RecordCount() > 0)
        out.MoveFirst();
    return out;
}

PersistedRecordset snapshotOf(Recordset &rs, const Database &db)
{
    const QString table = rs.tableName();
    // With no table name, a closed database or an unknown table, the empty list below leaves all
    // types to inferField.
    if (!table.isEmpty() && db.isOpen() && db.tableExists(table))
        return snapshotOf(rs, db.Fields(table));
    return snapshotOf(rs, std::vector<ColumnSpec>{});
}

} // namespace br
