/*
 * Moves values between the program's field types and SQLite's storage, and writes the column
 * definitions that hold the stored side to the same rules. A ColumnSpec becomes a declared type
 * with named checks, and parseDeclaredType gets the field type back from that text. On writing,
 * toStorage converts and bindValue binds; on reading, readColumn goes by the field type and falls
 * back to readColumnByStorage when the stored form does not fit. Nothing is remembered between
 * calls, so the texts for types and dates are the only link between the two directions: change one
 * side and the other must follow.
 */
#include "db/ColumnTypes.h"

#include "db/DbConnection.h"

#include "base/FieldConversion.h"

#include <QDateTime>

#include <sqlite3.h>

#include <limits>

namespace br {

namespace {

// Used where a text size is zero or less, in the declared type, the length check, the parsing and
// toStorage, so that they all agree on one limit.
constexpr int defaultTextSize = 255;

// The kind keeps several checks on one column apart: br_size_ and Navn give br_size_Navn.
QString checkName(const char *kind, const QString &column)
{
    return quoteName(QLatin1String(kind) + column);
}

DbError conversionError(const ColumnSpec &c)
{
    return DbError(DbErr::TypeConversion,
                   QStringLiteral("Feil ved konvertering av datatype: verdien passer ikke i feltet '%1'.").arg(c.name));
}

} // namespace

// Within four-digit years the texts sort as the dates do. Milliseconds are written only when there
// are some, so a text has 19 or 23 characters.
QString dateToStorage(const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    // Written digit by digit: a format string is read anew at every call,
    // and a loop that writes a date per row pays for that.
    if (d.isValid() && t.isValid() && d.year() >= 1000 && d.year() <= 9999) {
        char16_t out[23];
        // Fills from the right, which gives the leading zeros: value 7 in two digits writes 7 in
        // the second place, then 0 in the first.
        const auto put = [&](int at, int value, int digits) {
            for (int i = digits - 1; i >= 0; --i, value /= 10)
                out[at + i] = char16_t(u'0' + value % 10);
        };
        put(0, d.year(), 4);
        out[4] = u'-';
        put(5, d.month(), 2);
        out[7] = u'-';
        put(8, d.day(), 2);
        out[10] = u' ';
        put(11, t.hour(), 2);
        out[13] = u':';
        put(14, t.minute(), 2);
        out[16] = u':';
        put(17, t.second(), 2);
        // The buffer has no terminator, so the length is given; QString copies the characters
        // before the buffer goes away.
        if (t.msec() == 0)
            return QString(reinterpret_cast<const QChar *>(out), 19);
        out[19] = u'.';
        put(20, t.msec(), 3);
        return QString(reinterpret_cast<const QChar *>(out), 23);
    }
    // Reached for years outside 1000 to 9999 and for an invalid date, which QDateTime turns into
    // an empty text.
    if (t.msec() != 0)
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Takes a date alone as midnight, or a date with a time to the minute, second or millisecond. What
// cannot be read gives an invalid QDateTime, which callers must test for.
QDateTime dateFromStorage(const QString &text)
{
    if (text.size() < 10)
        return QDateTime();
    const QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        return QDateTime();
    QTime t(0, 0);
    if (text.size() > 10) {
        // The character at position 10 is skipped unread, so a blank and a T both do as separator.
        const QString rest = text.mid(11);
        t = QTime::fromString(rest, rest.size() > 8 ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
        if (!t.isValid())
            t = QTime::fromString(rest, QStringLiteral("HH:mm"));
        if (!t.isValid())
            return QDateTime();
    }
    return QDateTime(d, t);
}

QString declaredType(const ColumnSpec &c)
{
    switch (c.type) {
    case FieldType::Boolean:
        return QStringLiteral("BOOLEAN INTEGER");
    case FieldType::Byte:
        return QStringLiteral("BYTE INTEGER");
    case FieldType::Integer:
        return QStringLiteral("SHORT INTEGER");
    case FieldType::Long:
        // SQLite allows AUTOINCREMENT only on a column declared as exactly INTEGER, so a counter
        // cannot carry the word LONG.
        return c.autoIncrement ? QStringLiteral("INTEGER") : QStringLiteral("LONG INTEGER");
    case FieldType::Currency:
        return QStringLiteral("CURRENCY REAL");
    case FieldType::Single:
        return QStringLiteral("SINGLE REAL");
    case FieldType::Double:
        return QStringLiteral("DOUBLE");
    case FieldType::Date:
        return QStringLiteral("DATETIME TEXT");
    case FieldType::Text:
        return QStringLiteral("TEXT(%1)").arg(c.size > 0 ? c.size : defaultTextSize);
    case FieldType::Memo:
        return QStringLiteral("MEMO TEXT");
    }
    return QStringLiteral("MEMO TEXT");
}

// Sets type and size and clears autoIncrement; the name and the other settings in `c` stay as they
// were. A counter comes back as a plain Long, since INTEGER alone does not tell that it counts.
void parseDeclaredType(const QString &declIn, ColumnSpec *c)
{
    const QString decl = declIn.trimmed().toUpper();
    c->size = 0;
    c->autoIncrement = false;
    // The size in "(n)".
    int size = 0;
    const qsizetype open = decl.indexOf(u'(');
    if (open >= 0) {
        qsizetype i = open + 1;
        int n = 0;
        // The bound keeps n from overflowing: it is below 100000000 before the last step, so it
        // ends at 999999999 at most. A longer number leaves a digit where the bracket is expected,
        // and the size stays 0, as it does for (10,2).
        while (i < decl.size() && decl[i].isDigit() && n < 100000000)
            n = n * 10 + decl[i++].digitValue();
        if (i > open + 1 && i < decl.size() && decl[i] == u')')
            size = n;
    }
    // The order matters: BOOLEAN INTEGER, BYTE INTEGER and SHORT INTEGER all contain INT and would
    // become Long if that test came first.
    if (decl.startsWith(QLatin1String("BOOLEAN")) || decl == QLatin1String("BIT"))
        c->type = FieldType::Boolean;
    else if (decl.startsWith(QLatin1String("BYTE")))
        c->type = FieldType::Byte;
    else if (decl.startsWith(QLatin1String("SHORT")) || decl == QLatin1String("SMALLINT"))
        c->type = FieldType::Integer;
    else if (decl.startsWith(QLatin1String("LONG")) || decl.contains(QLatin1String("INT")))
        c->type = FieldType::Long;
    else if (decl.startsWith(QLatin1String("CURRENCY")))
        c->type = FieldType::Currency;
    else if (decl.startsWith(QLatin1String("SINGLE")))
        c->type = FieldType::Single;
    else if (decl.startsWith(QLatin1String("DATE")))
        c->type = FieldType::Date;
    else if (decl.startsWith(QLatin1String("MEMO")) || (decl.contains(QLatin1String("TEXT")) && size == 0)
             || decl.contains(QLatin1String("CLOB")) || decl.isEmpty())
        c->type = FieldType::Memo;
    else if (decl.contains(QLatin1String("CHAR")) || decl.contains(QLatin1String("TEXT"))) {
        // A CHAR type without a size gets the default here, while TEXT without one was already
        // taken as Memo above.
        c->type = FieldType::Text;
        c->size = size > 0 ? size : defaultTextSize;
    } else
        c->type = FieldType::Double;
}

// DATETIME TEXT answers true and LONG INTEGER false; a name with both INT and CHAR in it counts as
// a number.
bool hasTextAffinity(const QString &decl)
{
    // SQLite's rules, in its order: INT first, then CHAR, CLOB or TEXT.
    if (decl.contains(QLatin1String("INT"), Qt::CaseInsensitive))
        return false;
    for (const char *w : {"CHAR", "CLOB", "TEXT"}) {
        if (decl.contains(QLatin1String(w), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// SQLite lets a CHECK pass when it comes out as NULL, so the range, size and zero-length checks
// admit Null without naming it. Only `required` keeps Null out.
QString columnDefinition(const ColumnSpec &c)
{
    const QString q = quoteName(c.name);
    QString def = q + QLatin1Char(' ') + declaredType(c);
    // A counter leaves before NOT NULL and the checks: SQLite itself holds an INTEGER PRIMARY KEY
    // to whole numbers and fills in the next number for a Null.
    if (c.type == FieldType::Long && c.autoIncrement)
        return def + QLatin1String(" PRIMARY KEY AUTOINCREMENT");
    if (c.required)
        def += QLatin1String(" NOT NULL");
    const auto check = [&](const char *kind, const QString &expr) {
        def += QStringLiteral(" CONSTRAINT %1 CHECK (%2)").arg(checkName(kind, c.name), expr);
    };
    switch (c.type) {
    case FieldType::Boolean:
        check("br_type_", QStringLiteral("typeof(%1) IN ('integer','null')").arg(q));
        break;
    case FieldType::Byte:
    case FieldType::Integer:
    case FieldType::Long: {
        check("br_type_", QStringLiteral("typeof(%1) IN ('integer','null')").arg(q));
        // SQLite would keep 64 bits in any of these columns, so the field's own range has to be
        // checked: 300 is refused in a Byte, 40000 in an Integer.
        const qint64 lo = c.type == FieldType::Byte ? 0 : c.type == FieldType::Integer ? -32768 : -2147483648LL;
        const qint64 hi = c.type == FieldType::Byte ? 255 : c.type == FieldType::Integer ? 32767 : 2147483647LL;
        check("br_range_", QStringLiteral("%1 BETWEEN %2 AND %3").arg(q).arg(lo).arg(hi));
        break;
    }
    case FieldType::Currency:
    case FieldType::Single:
    case FieldType::Double:
        // Not IN (three values): SQLite builds a temporary table for such a
        // list on every write, which made inserts several times slower.
        check("br_type_", QStringLiteral("%1 IS NULL OR typeof(%1) IN ('real','integer')").arg(q));
        break;
    case FieldType::Date:
        // The pattern fixes only the first ten characters and leaves the time open. It looks at
        // digits and hyphens, not at the calendar.
        check("br_type_", QStringLiteral("%1 IS NULL OR (typeof(%1)='text' AND %1 GLOB "
                                         "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*')").arg(q));
        break;
    case FieldType::Text:
    case FieldType::Memo:
        // NOCASE_NO is not one of SQLite's built-in collations, so a handle must have it
        // registered before it compares or indexes such a column.
        def += QLatin1String(" COLLATE NOCASE_NO");
        check("br_type_", QStringLiteral("typeof(%1) IN ('text','null')").arg(q));
        if (c.type == FieldType::Text)
            check("br_size_", QStringLiteral("length(%1) <= %2").arg(q).arg(c.size > 0 ? c.size : defaultTextSize));
        if (!c.allowZeroLength)
            check("br_zl_", QStringLiteral("%1 <> ''").arg(q));
        break;
    }
    return def;
}

Value toStorage(const ColumnSpec &c, const Value &v)
{
    // Only a Text field has a limit to pass on; the other types hand over 0.
    const int maxTextSize = c.type == FieldType::Text ? (c.size > 0 ? c.size : defaultTextSize) : 0;
    const FieldConversion converted = convertForField(c.type, maxTextSize, v);
    switch (converted.fault) {
    case ConversionFault::None:
        break;
    case ConversionFault::TypeConversion:
        throw conversionError(c);
    case ConversionFault::FieldTooSmall:
        // Its width and the value's length, so a value from a file or
        // another system can be put right where it came from.
        throw DbError(DbErr::FieldTooSmall,
                      QStringLiteral("Feltet '%1' er for lite til å ta imot så mye data som du prøvde å legge inn: det "
                                     "har plass til %2 tegn, verdien har %3.")
                          .arg(c.name)
                          .arg(maxTextSize)
                          .arg(v.toText().size()));
    case ConversionFault::NumericOverflow:
        throw DbError(DbErr::NumericOverflow, QStringLiteral("Tallet er utenfor det feltet '%1' kan ta imot.").arg(c.name));
    }
    // Stored forms: True is -1, dates are ISO text.
    const Value &value = converted.value;
    // Must agree with bindValue, or a search for True would miss the stored rows.
    if (value.type() == Value::Type::Boolean)
        return Value(qint64(value.toBool() ? -1 : 0));
    if (value.isDateTime())
        return Value(dateToStorage(value.toDateTime()));
    return value;
}

// Turns back what toStorage changed, booleans and dates. A date text that cannot be read is
// returned as the text it is, not as Null.
Value fromStorage(const ColumnSpec &c, const Value &stored)
{
    if (stored.isNull() || stored.isEmpty())
        return Value::null();
    if (c.type == FieldType::Boolean)
        return Value(stored.toDouble() != 0.0);
    if (c.type == FieldType::Date && stored.isText()) {
        const QDateTime dt = dateFromStorage(stored.toText());
        if (dt.isValid())
            return Value(dt);
    }
    return stored;
}

// Takes booleans and dates as well, so a parameter that has not been through toStorage still gets
// the stored form. Positions count from 1.
void bindValue(sqlite3_stmt *s, int position, const Value &v)
{
    switch (v.type()) {
    case Value::Type::Empty:
    case Value::Type::Null:
        sqlite3_bind_null(s, position);
        break;
    case Value::Type::Boolean:
        sqlite3_bind_int64(s, position, v.toBool() ? -1 : 0);
        break;
    case Value::Type::Integer:
        sqlite3_bind_int64(s, position, v.toInteger());
        break;
    case Value::Type::Double:
        sqlite3_bind_double(s, position, v.toDouble());
        break;
    case Value::Type::Text: {
        const QByteArray utf8 = v.toText().toUtf8();
        // SQLITE_TRANSIENT has SQLite copy the bytes at once; utf8 is gone when this case ends.
        sqlite3_bind_text(s, position, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        break;
    }
    case Value::Type::DateTime: {
        const QByteArray utf8 = dateToStorage(v.toDateTime()).toUtf8();
        sqlite3_bind_text(s, position, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

void bindAll(sqlite3_stmt *s, const std::vector<Value> &values, int first)
{
    const int n = sqlite3_bind_parameter_count(s);
    // The last position used is first + size - 1: three values from position 2 need four
    // placeholders. Fewer values than placeholders are let through.
    if (int(values.size()) + first - 1 > n)
        throw DbError(DbErr::General, QStringLiteral("Spørringen tar %1 parametere, men fikk %2.").arg(n).arg(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        bindValue(s, first + int(i), values[i]);
}

// Goes by what this row holds, whatever the column was declared as. A blob is read as UTF-8 text,
// like a text.
Value readColumnByStorage(sqlite3_stmt *s, int column)
{
    switch (sqlite3_column_type(s, column)) {
    case SQLITE_INTEGER:
        return Value(qint64(sqlite3_column_int64(s, column)));
    case SQLITE_FLOAT:
        return Value(sqlite3_column_double(s, column));
    case SQLITE_NULL:
        return Value::null();
    default:
        return Value(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, column)),
                                       sqlite3_column_bytes(s, column)));
    }
}

// Each case returns only when the storage fits the type. Otherwise it breaks out to the plain
// reading at the end, so a text in a number column still reaches the caller.
Value readColumn(sqlite3_stmt *s, int column, FieldType type)
{
    const int st = sqlite3_column_type(s, column);
    if (st == SQLITE_NULL)
        return Value::null();
    switch (type) {
    case FieldType::Boolean:
        if (st == SQLITE_INTEGER || st == SQLITE_FLOAT)
            return Value(sqlite3_column_double(s, column) != 0.0);
        break;
    case FieldType::Byte:
    case FieldType::Integer:
    case FieldType::Long:
        if (st == SQLITE_INTEGER)
            return Value(qint64(sqlite3_column_int64(s, column)));
        break;
    case FieldType::Currency:
    case FieldType::Single:
    case FieldType::Double:
        // Whole numbers are widened, so a field of these types gives a Double whichever way SQLite
        // stored the number.
        if (st == SQLITE_INTEGER || st == SQLITE_FLOAT)
            return Value(sqlite3_column_double(s, column));
        break;
    case FieldType::Date:
        if (st == SQLITE_TEXT) {
            const QDateTime dt = dateFromStorage(QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(s, column)), sqlite3_column_bytes(s, column)));
            if (dt.isValid())
                return Value(dt);
        }
        break;
    case FieldType::Text:
    case FieldType::Memo:
        break;
    }
    return readColumnByStorage(s, column);
}

// SQLite has no declared type for an expression such as a sum; then `type` is left untouched and
// the caller must go by the storage.
bool fieldTypeFromDecl(const char *decl, FieldType *type)
{
    if (!decl || !*decl)
        return false;
    ColumnSpec c;
    parseDeclaredType(QString::fromUtf8(decl), &c);
    *type = c.type;
    return true;
}

} // namespace br
