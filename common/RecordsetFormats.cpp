/*
 * Turns typed fields and their rows into one of two file forms, an XML document or a binary file
 * closed by a SHA-256 checksum, and reads both back. Both readers build the field list first,
 * since a value is decoded by the type of its column, and then append the rows to the same
 * RecordsetContent. What does not fit is thrown as a RecordsetError, so a caller gets a complete
 * result or none. Null and empty values are written alike in both forms and come back as null. The
 * writers and readers share the tables and helpers at the top, so a change to one side has to be
 * matched on the other.
 */
#include "RecordsetFormats.h"

#include "FieldConversion.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace br {

namespace {

// The reader compares these URIs and not the prefixes, so a file that binds other prefixes to them
// reads as well. They are part of the file format: with one changed, files already saved would no
// longer be recognised.
const QString nsSchema = QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00805F9B7C08");
const QString nsDataType = QStringLiteral("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
const QString nsRowset = QStringLiteral("urn:schemas-microsoft-com:rowset");
const QString nsRow = QStringLiteral("#RowsetSchema");

// The size the XML layout gives a memo field.
constexpr int memoMaxLength = 536870910;

RecordsetError conversionError(const RecordsetField &f)
{
    return RecordsetError(RecordsetErr::TypeConversion,
                          QStringLiteral("Data type conversion error: the value does not fit the field '%1'.").arg(f.name));
}

// Without a precision, to_chars gives the fewest digits that read back to the same double,
// whatever the locale: 0.1 gives "0.1". It writes no closing zero, so the length comes from the
// end pointer. The buffer is larger than the longest such text, which is why the error code is not
// looked at.
QString shortest(double d)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    return QString::fromLatin1(buf, r.ptr - buf);
}

// The digits are the fewest for a float. The float nearest to 0.1 gives "0.1" here, but widened to
// double it would come out as 0.10000000149011612.
QString shortest(float f)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, f);
    return QString::fromLatin1(buf, r.ptr - buf);
}

// A text as the field's type holds it in a file.
QString fileText(const RecordsetField &f, const Value &v)
{
    // The cast picks the float overload of shortest; without it a Single would be written with the
    // stray digits of its double form.
    if (f.type == FieldType::Single)
        return shortest(float(v.toDouble()));
    return recordsetText(v);
}

// XML 1.0 carries every character but most controls, lone surrogates and U+FFFE/U+FFFF.
int firstNonXmlChar(const QString &s)
{
    // Works on UTF-16 code units and returns the first one refused, or -1 when the text can be
    // written. Zero is itself a refused character, so callers must test for >= 0.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D)
            return c;
        if (c == 0xFFFE || c == 0xFFFF)
            return c;
        // A complete pair is stepped over as a whole. A low surrogate met by the loop itself
        // therefore has no high one before it and is refused below.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode()))
                ++i;
            else
                return c;
        } else if (QChar::isLowSurrogate(c)) {
            return c;
        }
    }
    return -1;
}

// Decides whether a field name can serve as an attribute name in the rows. A colon is refused
// because it would read as a namespace prefix, and a start of "xml" because XML reserves it.
// "Order No" and "1st" fail too, and an empty name fails before s[0] is touched.
bool isXmlName(const QString &s)
{
    if (s.isEmpty() || !(s[0].isLetter() || s[0] == u'_'))
        return false;
    if (s.startsWith(QLatin1String("xml"), Qt::CaseInsensitive))
        return false;
    for (QChar c : s) {
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'-' || c == u'.'))
            return false;
    }
    return true;
}

// The attribute name of each field in the rows: the field's own name where
// XML allows it, else c<position> with the real name in rs:name.
std::vector<QString> xmlNames(const std::vector<RecordsetField> &fields)
{
    // All real names are reserved before the first substitute is made, so a substitute cannot
    // clash with a field that comes later.
    QSet<QString> taken;
    for (const RecordsetField &f : fields)
        taken.insert(f.name);
    std::vector<QString> names;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (isXmlName(fields[i].name)) {
            names.push_back(fields[i].name);
            continue;
        }
        QString n = QStringLiteral("c%1").arg(i);
        // With the fields "Order No" and "c0", position 0 first tries "c0", finds it taken and
        // ends as "c0_"; the second field keeps its own name.
        while (taken.contains(n))
            n += u'_';
        taken.insert(n);
        names.push_back(n);
    }
    return names;
}

// What the datatype element says about one field. The pointers refer to string literals, so
// nothing has to be freed.
struct XmlType
{
    const char *type;
    int maxLength;   // 0: none written
    int precision;   // 0: none written
    bool fixed;
    const char *dbtype; // nullptr: none written
};

// The type names must be ones typeFromXml maps back to the same field type. Where two types share
// a name, another attribute tells them apart: dbtype for Currency, rs:long for Memo.
XmlType xmlType(const RecordsetField &f)
{
    switch (f.type) {
    case FieldType::Boolean:
        return {"boolean", 2, 0, true, nullptr};
    case FieldType::Byte:
        return {"ui1", 1, 3, true, nullptr};
    case FieldType::Integer:
        return {"i2", 2, 5, true, nullptr};
    case FieldType::Long:
        return {"int", 4, 10, true, nullptr};
    case FieldType::Currency:
        // The dbtype is what brings Currency back; a "number" without it is read as Double.
        return {"number", 8, 19, true, "currency"};
    case FieldType::Single:
        return {"r4", 4, 7, true, nullptr};
    case FieldType::Double:
        return {"float", 8, 15, true, nullptr};
    case FieldType::Date:
        return {"dateTime", 16, 0, true, "variantdate"};
    case FieldType::Text:
        // A size of 0 means that no maxLength is written, and the reader then leaves the field's
        // size at its default.
        return {"string", f.size, 0, false, nullptr};
    case FieldType::Memo:
        return {"string", memoMaxLength, 0, false, nullptr};
    }
    return {"string", 0, 0, false, nullptr};
}

// Builds the error and leaves the throw to the caller. The reason is set between a colon and a
// full stop, so it is passed without a closing stop.
RecordsetError damaged(const QString &source, const QString &why)
{
    return RecordsetError(RecordsetErr::NotARecordset,
                          QStringLiteral("The file %1 is not a saved recordset or is damaged: %2.").arg(source, why));
}

void checkFieldNames(const std::vector<RecordsetField> &fields, const QString &source)
{
    QSet<QString> seen;
    for (const RecordsetField &f : fields) {
        if (f.name.isEmpty())
            throw damaged(source, QStringLiteral("a field has no name"));
        // Names are compared by case folding, so "Total" and "TOTAL" count as the same field and
        // the file is refused.
        const QString key = f.name.toCaseFolded();
        if (seen.contains(key))
            throw damaged(source, QStringLiteral("the field \"%1\" is there twice").arg(f.name));
        seen.insert(key);
    }
}

// --- XML ---

bool attrTrue(const QXmlStreamAttributes &a, const QString &ns, const char *name, bool fallback)
{
    // The fallback stands in only for a missing attribute. One that is present with another text
    // than "true" or "1", such as "yes", counts as false.
    if (!a.hasAttribute(ns, QLatin1String(name)))
        return fallback;
    const QStringView v = a.value(ns, QLatin1String(name));
    return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || v == u"1";
}

// Accepts more type names than xmlType writes, so that files from other writers can be read. The
// name is lowered first, hence the comparisons in small letters.
FieldType typeFromXml(const QString &dtType, const QString &dbtype, bool isLong)
{
    const QString t = dtType.toLower();
    if (t == u"boolean")
        return FieldType::Boolean;
    if (t == u"ui1" || t == u"i1")
        return FieldType::Byte;
    if (t == u"i2")
        return FieldType::Integer;
    // An ui2 reaches 65535, more than the signed two bytes of an Integer hold, so it goes to Long.
    if (t == u"int" || t == u"i4" || t == u"ui2")
        return FieldType::Long;
    if (t == u"number")
        return dbtype.compare(QLatin1String("currency"), Qt::CaseInsensitive) == 0 ? FieldType::Currency : FieldType::Double;
    // The ui4, i8 and ui8 types can exceed the four signed bytes of a Long and are taken as
    // Double.
    if (t == u"float" || t == u"r8" || t == u"i8" || t == u"ui4" || t == u"ui8" || t == u"fixed.14.4")
        return t == u"fixed.14.4" ? FieldType::Currency : FieldType::Double;
    if (t == u"r4")
        return FieldType::Single;
    // The prefix test also takes longer forms such as "dateTime.tz".
    if (t.startsWith(u"datetime") || t == u"date")
        return FieldType::Date;
    // Text and Memo are both saved as "string"; the long flag alone decides which of them comes
    // back.
    if (t == u"string" && !isLong)
        return FieldType::Text;
    // Long texts and the types the system never saves read as texts.
    return FieldType::Memo;
}

// Returns false, with the target untouched, when the text does not fit, and readRow then reports
// the text and the field. For the fractional types toFieldValue may throw its own error instead.
bool valueFromXml(const RecordsetField &f, const QString &text, Value *out)
{
    switch (f.type) {
    case FieldType::Boolean: {
        const QString t = text.trimmed();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || t == u"1" || t == u"-1")
            *out = Value(true);
        else if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || t == u"0")
            *out = Value(false);
        else
            return false;
        return true;
    }
    case FieldType::Byte:
    case FieldType::Integer:
    case FieldType::Long: {
        bool ok = false;
        const qint64 n = text.trimmed().toLongLong(&ok);
        // toLongLong takes any 64-bit number, so the narrower range of the field type needs its
        // own test: 300 parses, yet is more than the one byte of a Byte field. An empty text
        // already fails in the parse.
        if (!ok || !inWholeRange(f.type, double(n)))
            return false;
        *out = Value(n);
        return true;
    }
    case FieldType::Currency:
    case FieldType::Single:
    case FieldType::Double: {
        bool ok = false;
        const double d = text.trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return false;
        *out = toFieldValue(f, Value(d));
        return true;
    }
    case FieldType::Date: {
        const QDateTime dt = isoTextToDateTime(text.trimmed());
        if (!dt.isValid())
            return false;
        *out = Value(dt);
        return true;
    }
    // Spaces are part of a text, so it is not trimmed as the other types are.
    case FieldType::Text:
    case FieldType::Memo:
        *out = Value(text);
        return true;
    }
    return false;
}

// Reads one document from front to back and can be used once. The schema fills the field list and
// m_column, which readRow needs to find the column of an attribute. Each read method is entered on
// the start tag of its element and leaves the stream on the matching end tag, which lets the
// caller's loop go on with the next sibling.
class XmlRecordsetReader
{
public:
    XmlRecordsetReader(const QByteArray &data, const QString &source) : m_xml(data), m_source(source) {}

    RecordsetContent read()
    {
        // The step to the first element also fails on empty or unreadable data, so such a file
        // gets this message too.
        if (!m_xml.readNextStartElement() || m_xml.name() != u"xml" || !m_xml.namespaceUri().isEmpty())
            fail(QStringLiteral("the root element is not <xml>"));
        bool sawSchema = false;
        bool sawData = false;
        while (m_xml.readNextStartElement()) {
            if (m_xml.namespaceUri() == nsSchema && m_xml.name() == u"Schema") {
                if (sawSchema)
                    fail(QStringLiteral("there are two schemas"));
                readSchema();
                sawSchema = true;
            } else if (m_xml.namespaceUri() == nsRowset && m_xml.name() == u"data") {
                // A row cannot be decoded before the field types are known, so the order of the
                // two blocks matters and not just their presence.
                if (!sawSchema)
                    fail(QStringLiteral("the rows come before the schema"));
                if (sawData)
                    fail(QStringLiteral("there are two blocks of rows"));
                readData();
                sawData = true;
            } else {
                fail(QStringLiteral("unexpected element <%1>").arg(m_xml.qualifiedName()));
            }
        }
        checkXml();
        // Anything after the root element is an error of the reader too.
        while (!m_xml.atEnd())
            m_xml.readNext();
        checkXml();
        if (!sawSchema)
            fail(QStringLiteral("the schema is missing"));
        if (!sawData)
            fail(QStringLiteral("the rows are missing"));
        // Moves the member out, since returning it plainly would copy all rows; the reader is left
        // without content afterwards.
        return std::move(m_content);
    }

private:
    // The line is where the stream stands now, which can be beyond the start of the element
    // complained about.
    [[noreturn]] void fail(const QString &why)
    {
        throw damaged(m_source, QStringLiteral("%1 (line %2)").arg(why).arg(m_xml.lineNumber()));
    }

    // readNextStartElement returns false both at an end tag and on malformed XML. This call after
    // a loop tells the two apart; without it a file cut short could pass for one with fewer fields
    // or rows.
    void checkXml()
    {
        if (m_xml.hasError())
            fail(m_xml.errorString());
    }

    void readSchema()
    {
        bool sawRow = false;
        while (m_xml.readNextStartElement()) {
            if (m_xml.namespaceUri() == nsSchema && m_xml.name() == u"ElementType" && m_xml.attributes().value(QLatin1String("name")) == u"row") {
                readElementType();
                sawRow = true;
            } else {
                // Other parts of the schema are passed over whole, unlike unknown elements beside
                // the schema or among the rows, which fail.
                m_xml.skipCurrentElement();
            }
        }
        checkXml();
        if (!sawRow)
            fail(QStringLiteral("the schema does not describe the rows"));
    }

    // Gathers the fields with their numbers first and assigns columns only after sorting, because
    // the file may list them in another order than they are numbered.
    void readElementType()
    {
        struct Numbered
        {
            int number;
            RecordsetField field;
            QString xmlName;
        };
        std::vector<Numbered> found;
        while (m_xml.readNextStartElement()) {
            if (!(m_xml.namespaceUri() == nsSchema && m_xml.name() == u"AttributeType")) {
                m_xml.skipCurrentElement();
                continue;
            }
            // Taken before the stream moves on to the child elements, as attributes() speaks only
            // of the current element.
            const QXmlStreamAttributes a = m_xml.attributes();
            Numbered n;
            n.xmlName = a.value(QLatin1String("name")).toString();
            // Two names are kept: xmlName is the key used in the rows, while field.name is the
            // real name, given by rs:name when the key is a substitute from xmlNames.
            n.field.name = a.hasAttribute(nsRowset, QLatin1String("name")) ? a.value(nsRowset, QLatin1String("name")).toString() : n.xmlName;
            if (n.xmlName.isEmpty())
                fail(QStringLiteral("a field has no name"));
            bool ok = true;
            // A field without a number gets its place in the file, counted from 1: the third one
            // found gets 3.
            n.number = a.hasAttribute(nsRowset, QLatin1String("number")) ? a.value(nsRowset, QLatin1String("number")).toInt(&ok)
                                                                          : int(found.size()) + 1;
            if (!ok)
                fail(QStringLiteral("the field \"%1\" has no valid number").arg(n.field.name));
            bool nullable = attrTrue(a, nsRowset, "nullable", true);
            QString dtType = a.value(nsDataType, QLatin1String("type")).toString();
            QString dbtype;
            QString maxLength = a.value(nsDataType, QLatin1String("maxLength")).toString();
            bool isLong = false;
            // Type and size may stand on AttributeType itself or on a datatype child; where both
            // are given, the child wins.
            while (m_xml.readNextStartElement()) {
                if (m_xml.namespaceUri() == nsSchema && m_xml.name() == u"datatype") {
                    const QXmlStreamAttributes t = m_xml.attributes();
                    if (t.hasAttribute(nsDataType, QLatin1String("type")))
                        dtType = t.value(nsDataType, QLatin1String("type")).toString();
                    if (t.hasAttribute(nsDataType, QLatin1String("maxLength")))
                        maxLength = t.value(nsDataType, QLatin1String("maxLength")).toString();
                    dbtype = t.value(nsRowset, QLatin1String("dbtype")).toString();
                    isLong = attrTrue(t, nsRowset, "long", false);
                    // The value found on AttributeType is the fallback, so it stays in force when
                    // maybenull is missing.
                    nullable = attrTrue(t, nsRowset, "maybenull", nullable);
                }
                // Needed even for an empty datatype: its own end tag would otherwise end this loop
                // as if AttributeType were finished.
                m_xml.skipCurrentElement();
            }
            checkXml();
            n.field.type = typeFromXml(dtType.isEmpty() ? QStringLiteral("string") : dtType, dbtype, isLong);
            // Only Text takes its size from the file. The large maxLength written for a Memo and
            // the byte widths of the number types are ignored.
            if (n.field.type == FieldType::Text && !maxLength.isEmpty()) {
                n.field.size = maxLength.toInt(&ok);
                if (!ok || n.field.size < 0)
                    fail(QStringLiteral("the field \"%1\" has no valid size").arg(n.field.name));
            }
            n.field.nullable = nullable;
            found.push_back(std::move(n));
        }
        checkXml();
        // Fields with equal numbers keep their file order. Only the order counts and gaps do no
        // harm: the numbers 5, 2, 9 give the columns 1, 0, 2.
        std::stable_sort(found.begin(), found.end(), [](const Numbered &x, const Numbered &y) { return x.number < y.number; });
        for (Numbered &n : found) {
            // The column is the size of the list before the field is added, so this line must come
            // before the push_back.
            m_column.insert(n.xmlName, int(m_content.fields.size()));
            m_content.fields.push_back(std::move(n.field));
        }
        // Inserting a key a second time replaces the first entry, so a map smaller than the field
        // list shows that two fields had the same attribute name.
        if (m_column.size() != qsizetype(m_content.fields.size()))
            fail(QStringLiteral("two fields share a name"));
        checkFieldNames(m_content.fields, m_source);
    }

    void readData()
    {
        while (m_xml.readNextStartElement()) {
            if (m_xml.namespaceUri() == nsRow && m_xml.name() == u"row") {
                readRow();
            } else if (m_xml.namespaceUri() == nsRowset && m_xml.name() == u"insert") {
                // Rows added and saved before an update of the batch.
                while (m_xml.readNextStartElement()) {
                    if (!(m_xml.namespaceUri() == nsRow && m_xml.name() == u"row"))
                        fail(QStringLiteral("unexpected element <%1>").arg(m_xml.qualifiedName()));
                    readRow();
                }
            } else {
                // Refused and not skipped, since rows held by an element such as an update or
                // delete block would otherwise vanish without notice.
                fail(QStringLiteral("unexpected element <%1> among the rows").arg(m_xml.qualifiedName()));
            }
        }
        checkXml();
    }

    void readRow()
    {
        // The writer leaves out null values, so the row starts as all nulls and only the
        // attributes present overwrite their column.
        std::vector<Value> row(m_content.fields.size(), Value::null());
        for (const QXmlStreamAttribute &attr : m_xml.attributes()) {
            // Field attributes are written without a namespace; a prefixed one belongs to
            // something else and is not looked up.
            if (!attr.namespaceUri().isEmpty())
                continue;
            const int c = m_column.value(attr.name().toString(), -1);
            if (c < 0)
                fail(QStringLiteral("a row holds the unknown field \"%1\"").arg(attr.name()));
            const RecordsetField &f = m_content.fields[size_t(c)];
            if (!valueFromXml(f, attr.value().toString(), &row[size_t(c)]))
                fail(QStringLiteral("the value \"%1\" does not fit the field \"%2\"").arg(attr.value(), f.name));
        }
        // Moves to the row's end tag, where the loops of readData expect the stream to be.
        m_xml.skipCurrentElement();
        m_content.rows.push_back(std::move(row));
    }

    QXmlStreamReader m_xml;
    QString m_source;
    RecordsetContent m_content;
    QHash<QString, int> m_column; // by the name in the rows
};

// --- ADTG ---

const QByteArray adtgMagic("\x89" "BRADTG\r\n\x1a\n", 11);
// Stored in two bytes after the magic. The reader accepts this number alone, so a changed layout
// needs a new one.
constexpr quint16 adtgVersion = 1;
// The length in bytes of a SHA-256 digest, which ends the file.
constexpr int hashSize = 32;

// These numbers stand in front of the values in saved files, so existing ones must keep their
// meaning.
enum Tag : quint8 { TagNull = 0, TagBool = 1, TagInteger = 2, TagDouble = 3, TagText = 4, TagDate = 5 };

// The tag follows from the field type alone. The writer stores it and the reader compares it with
// its own result, so regrouping a type here makes older files with that type unreadable.
Tag tagFor(FieldType t)
{
    if (t == FieldType::Boolean)
        return TagBool;
    if (isWholeType(t))
        return TagInteger;
    if (isFractionType(t))
        return TagDouble;
    if (t == FieldType::Date)
        return TagDate;
    return TagText;
}

// The count in front is in bytes and not characters: "é" is stored as 2 followed by its two UTF-8
// bytes. AdtgReader::text is the counterpart.
void writeText(QDataStream &out, const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    out << quint32(utf8.size());
    out.writeRawData(utf8.constData(), int(utf8.size()));
}

// Reads the body in the order in which it was written and throws as soon as something is cut off.
// It keeps a reference to the byte array, so the array has to outlive the reader.
class AdtgReader
{
public:
    AdtgReader(const QByteArray &body, const QString &source) : m_body(body), m_in(body), m_source(source)
    {
        // Must equal the version set in writeRecordsetAdtg, as it governs how the stream encodes
        // values.
        m_in.setVersion(QDataStream::Qt_6_0);
    }

    // Checks the stream after every read, so a value that was only partly there is never returned.
    // T must have the exact width that was written, or everything after it is read out of step.
    template <typename T>
    T get()
    {
        T v{};
        m_in >> v;
        if (m_in.status() != QDataStream::Ok)
            throw damaged(m_source, QStringLiteral("it ends too soon"));
        return v;
    }

    QString text()
    {
        const quint32 n = get<quint32>();
        // Tested before the buffer is made, so a wrong count cannot cause a huge allocation. The
        // position is already past the count itself: with 100 bytes and position 40, a count of 61
        // is refused.
        if (n > quint32(m_body.size() - m_in.device()->pos()))
            throw damaged(m_source, QStringLiteral("a text runs past the end"));
        QByteArray bytes(qsizetype(n), Qt::Uninitialized);
        if (m_in.readRawData(bytes.data(), int(n)) != int(n))
            throw damaged(m_source, QStringLiteral("it ends too soon"));
        return QString::fromUtf8(bytes);
    }

    bool atEnd() const { return m_in.atEnd(); }

private:
    const QByteArray &m_body;
    QDataStream m_in;
    QString m_source;
};

} // namespace

// Leaves the conversion to convertForField and turns its fault into the matching error, naming the
// field. With checkSize false, size 0 is passed in place of the field's own.
Value toFieldValue(const RecordsetField &f, const Value &v, bool checkSize)
{
    const FieldConversion converted = convertForField(f.type, checkSize ? f.size : 0, v);
    switch (converted.fault) {
    case ConversionFault::None:
        return converted.value;
    case ConversionFault::TypeConversion:
        throw conversionError(f);
    case ConversionFault::FieldTooSmall:
        throw RecordsetError(RecordsetErr::FieldTooSmall,
                             QStringLiteral("The field '%1' is too small to accept the amount of data you attempted to add.").arg(f.name));
    case ConversionFault::NumericOverflow:
        // Leaves the switch for the throw below, so each path either returns a value or throws.
        break;
    }
    throw RecordsetError(RecordsetErr::NumericOverflow, QStringLiteral("Numeric field overflow in the field '%1'.").arg(f.name));
}

// Gives the same text under any locale, in forms valueFromXml can parse again, such as the fixed
// words True and False.
QString recordsetText(const Value &v)
{
    switch (v.type()) {
    case Value::Type::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case Value::Type::Integer:
        return QString::number(v.toInteger());
    case Value::Type::Double:
        return shortest(v.toDouble());
    case Value::Type::DateTime: {
        const QDateTime dt = v.toDateTime();
        // Milliseconds appear only when there are any: half past twelve ends in "12:30:00", and a
        // quarter of a second later in "12:30:00.250".
        return dt.toString(dt.time().msec() != 0 ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz") : QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    }
    default:
        return v.toText();
    }
}

QByteArray writeRecordsetXml(const std::vector<RecordsetField> &fields, const RecordsetRows &rows)
{
    // All texts are tested before the first byte is written, so the error can name the field. Rows
    // must hold at least as many values as there are fields, since they are indexed by field
    // position.
    for (const std::vector<Value> *row : rows) {
        for (size_t c = 0; c < fields.size(); ++c) {
            const Value &v = (*row)[c];
            if (!v.isText())
                continue;
            const int bad = firstNonXmlChar(v.toText());
            // The code is padded to four hexadecimal digits: character 11 is reported as U+000b.
            if (bad >= 0)
                throw RecordsetError(RecordsetErr::TypeConversion,
                                     QStringLiteral("The text of the field '%1' holds the character U+%2, which the XML form cannot carry.")
                                         .arg(fields[c].name)
                                         .arg(bad, 4, 16, QLatin1Char('0')));
        }
    }

    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("xml"));
    // Declared on the root so that all elements below use these prefixes; otherwise the stream
    // writer would make up names of its own. The value "rs:rowbase" further down is plain text and
    // relies on "rs" being bound here.
    xml.writeNamespace(nsSchema, QStringLiteral("s"));
    xml.writeNamespace(nsDataType, QStringLiteral("dt"));
    xml.writeNamespace(nsRowset, QStringLiteral("rs"));
    xml.writeNamespace(nsRow, QStringLiteral("z"));

    const std::vector<QString> names = xmlNames(fields);
    xml.writeStartElement(nsSchema, QStringLiteral("Schema"));
    // This id is what the namespace of the rows, "#RowsetSchema", points to, so the two have to
    // agree.
    xml.writeAttribute(QStringLiteral("id"), QStringLiteral("RowsetSchema"));
    xml.writeStartElement(nsSchema, QStringLiteral("ElementType"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("row"));
    xml.writeAttribute(QStringLiteral("content"), QStringLiteral("eltOnly"));
    xml.writeAttribute(nsRowset, QStringLiteral("updatable"), QStringLiteral("true"));
    const QString yes = QStringLiteral("true");
    const QString no = QStringLiteral("false");
    for (size_t i = 0; i < fields.size(); ++i) {
        const RecordsetField &f = fields[i];
        xml.writeStartElement(nsSchema, QStringLiteral("AttributeType"));
        xml.writeAttribute(QStringLiteral("name"), names[i]);
        // Written only for a substitute; the reader takes the attribute name as the real one when
        // rs:name is missing.
        if (names[i] != f.name)
            xml.writeAttribute(nsRowset, QStringLiteral("name"), f.name);
        xml.writeAttribute(nsRowset, QStringLiteral("number"), QString::number(i + 1));
        xml.writeAttribute(nsRowset, QStringLiteral("nullable"), f.nullable ? yes : no);
        xml.writeAttribute(nsRowset, QStringLiteral("writeunknown"), yes);
        const XmlType t = xmlType(f);
        // The attributes that follow attach to this empty element until another one starts. It
        // needs no end call, so the writeEndElement at the end of the loop closes AttributeType.
        xml.writeEmptyElement(nsSchema, QStringLiteral("datatype"));
        xml.writeAttribute(nsDataType, QStringLiteral("type"), QLatin1String(t.type));
        if (t.dbtype)
            xml.writeAttribute(nsRowset, QStringLiteral("dbtype"), QLatin1String(t.dbtype));
        if (t.maxLength > 0)
            xml.writeAttribute(nsDataType, QStringLiteral("maxLength"), QString::number(t.maxLength));
        if (t.precision > 0)
            xml.writeAttribute(nsRowset, QStringLiteral("precision"), QString::number(t.precision));
        if (t.fixed)
            xml.writeAttribute(nsRowset, QStringLiteral("fixedlength"), yes);
        if (f.type == FieldType::Memo)
            xml.writeAttribute(nsRowset, QStringLiteral("long"), yes);
        xml.writeAttribute(nsRowset, QStringLiteral("maybenull"), f.nullable ? yes : no);
        xml.writeEndElement();
    }
    xml.writeEmptyElement(nsSchema, QStringLiteral("extends"));
    xml.writeAttribute(QStringLiteral("type"), QStringLiteral("rs:rowbase"));
    xml.writeEndElement(); // ElementType
    xml.writeEndElement(); // Schema

    xml.writeStartElement(nsRowset, QStringLiteral("data"));
    for (const std::vector<Value> *row : rows) {
        // A row is written even when all its values are null; it then has no attributes but still
        // counts as a row when read.
        xml.writeEmptyElement(nsRow, QStringLiteral("row"));
        for (size_t c = 0; c < fields.size(); ++c) {
            const Value &v = (*row)[c];
            if (v.isNull() || v.isEmpty())
                continue;
            xml.writeAttribute(names[c], fileText(fields[c], v));
        }
    }
    xml.writeEndElement(); // data
    xml.writeEndElement(); // xml
    xml.writeEndDocument();
    return out;
}

// The layout is magic, version, body and digest. The body holds the field count, the fields, the
// row count and then the values row by row, each led by its tag.
QByteArray writeRecordsetAdtg(const std::vector<RecordsetField> &fields, const RecordsetRows &rows)
{
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << quint32(fields.size());
        for (const RecordsetField &f : fields) {
            writeText(out, f.name);
            // The type is stored as the number of its enumerator, so renumbering FieldType would
            // change the meaning of saved files.
            out << qint32(f.type) << qint32(f.size) << quint8(f.nullable ? 1 : 0);
        }
        out << quint64(rows.size());
        for (const std::vector<Value> *row : rows) {
            for (size_t c = 0; c < fields.size(); ++c) {
                const Value &v = (*row)[c];
                // A null is the tag alone with nothing after it, and the reader goes straight on
                // to the next field.
                if (v.isNull() || v.isEmpty()) {
                    out << quint8(TagNull);
                    continue;
                }
                // Chosen by the field and not by what the value happens to hold; the value is
                // converted to that form below.
                const Tag tag = tagFor(fields[c].type);
                out << quint8(tag);
                switch (tag) {
                case TagBool:
                    out << quint8(v.toBool() ? 1 : 0);
                    break;
                case TagInteger:
                    out << qint64(v.toInteger());
                    break;
                case TagDouble:
                    out << v.toDouble();
                    break;
                case TagDate: {
                    const QDateTime dt = v.toDateTime();
                    // The date is a day number and the milliseconds since midnight, with no time
                    // zone: noon on 1 January 2000 gives 2451545 and 43200000.
                    out << qint64(dt.date().toJulianDay()) << qint32(dt.time().msecsSinceStartOfDay());
                    break;
                }
                case TagText:
                case TagNull:
                    writeText(out, v.toText());
                    break;
                }
            }
        }
    }
    QByteArray file = adtgMagic;
    {
        // Append keeps the magic already in the array; WriteOnly would write over it.
        QDataStream out(&file, QIODevice::Append);
        out << adtgVersion;
    }
    file += body;
    // The digest is computed before it is appended, so it covers the magic, the version and the
    // body but not itself.
    file += QCryptographicHash::hash(file, QCryptographicHash::Sha256);
    return file;
}

// Looks at the magic only, so a damaged file still counts as this format and readRecordsetAdtg can
// say what is wrong with it.
bool isRecordsetAdtg(const QByteArray &data)
{
    return data.startsWith(adtgMagic);
}

RecordsetContent readRecordsetXml(const QByteArray &data, const QString &source)
{
    return XmlRecordsetReader(data, source).read();
}

RecordsetContent readRecordsetAdtg(const QByteArray &data, const QString &source)
{
    // The magic has 11 bytes and the version 2, so the body starts at 13, and a file below 13 + 32
    // = 45 bytes cannot be complete.
    const qsizetype head = adtgMagic.size() + 2;
    if (!isRecordsetAdtg(data) || data.size() < head + hashSize)
        throw damaged(source, QStringLiteral("it ends too soon"));
    const QByteArray stored = data.right(hashSize);
    const QByteArray signedPart = data.left(data.size() - hashSize);
    // Comes before the version test, so a version byte changed by damage is reported as damage and
    // not as an unknown version.
    if (QCryptographicHash::hash(signedPart, QCryptographicHash::Sha256) != stored)
        throw damaged(source, QStringLiteral("its checksum does not match (cut short or changed)"));
    // Put together by hand in the stream's default order, high byte first: the bytes 00 01 at
    // positions 11 and 12 give 1.
    const quint16 version = quint16((quint8(data[head - 2]) << 8) | quint8(data[head - 1]));
    if (version != adtgVersion)
        throw damaged(source, QStringLiteral("its version %1 is not known").arg(version));

    const QByteArray body = signedPart.mid(head);
    AdtgReader in(body, source);
    RecordsetContent content;
    const quint32 fieldCount = in.get<quint32>();
    // A field takes at least 13 bytes (name length, type, size, nullable), so a count above the
    // body's size is impossible and is refused before the loop.
    if (fieldCount > quint32(body.size()))
        throw damaged(source, QStringLiteral("the field count is not valid"));
    for (quint32 i = 0; i < fieldCount; ++i) {
        RecordsetField f;
        f.name = in.text();
        const qint32 type = in.get<qint32>();
        f.size = in.get<qint32>();
        const quint8 nullable = in.get<quint8>();
        // A number from the file can be cast to the enum without matching an enumerator, so it is
        // checked here before it is stored in the field. A new field type has to be added to this
        // list as well.
        switch (FieldType(type)) {
        case FieldType::Boolean:
        case FieldType::Byte:
        case FieldType::Integer:
        case FieldType::Long:
        case FieldType::Currency:
        case FieldType::Single:
        case FieldType::Double:
        case FieldType::Date:
        case FieldType::Text:
        case FieldType::Memo:
            break;
        default:
            throw damaged(source, QStringLiteral("the field \"%1\" has the unknown type %2").arg(f.name).arg(type));
        }
        f.type = FieldType(type);
        if (f.size < 0 || nullable > 1)
            throw damaged(source, QStringLiteral("the field \"%1\" is not valid").arg(f.name));
        f.nullable = nullable == 1;
        content.fields.push_back(f);
    }
    checkFieldNames(content.fields, source);

    const quint64 rowCount = in.get<quint64>();
    for (quint64 r = 0; r < rowCount; ++r) {
        std::vector<Value> row;
        row.reserve(content.fields.size());
        for (const RecordsetField &f : content.fields) {
            const quint8 tag = in.get<quint8>();
            if (tag == TagNull) {
                row.push_back(Value::null());
                continue;
            }
            // Tested before the value is read, because the tag decides how many bytes follow. The
            // message counts rows from 1.
            if (tag != tagFor(f.type))
                throw damaged(source, QStringLiteral("row %1 holds a value of the wrong type in the field \"%2\"").arg(r + 1).arg(f.name));
            switch (tag) {
            case TagBool: {
                const quint8 b = in.get<quint8>();
                if (b > 1)
                    throw damaged(source, QStringLiteral("row %1 holds a value not valid in the field \"%2\"").arg(r + 1).arg(f.name));
                row.emplace_back(b == 1);
                break;
            }
            case TagInteger:
                row.emplace_back(in.get<qint64>());
                break;
            case TagDouble:
                row.emplace_back(in.get<double>());
                break;
            case TagDate: {
                // Day and milliseconds are read in separate statements to fix their order; as
                // arguments of one call they could be read in either order.
                const QDate d = QDate::fromJulianDay(in.get<qint64>());
                const qint32 ms = in.get<qint32>();
                // A day has 24 * 60 * 60 * 1000 = 86400000 milliseconds, so 86399999 is the last
                // valid value.
                if (!d.isValid() || ms < 0 || ms >= 86400000)
                    throw damaged(source, QStringLiteral("row %1 holds a date not valid in the field \"%2\"").arg(r + 1).arg(f.name));
                row.push_back(Value(QDateTime(d, QTime::fromMSecsSinceStartOfDay(ms))));
                break;
            }
            // Only TagText gets here: null was handled above, and a tag the field does not call
            // for has been refused.
            default:
                row.push_back(Value(in.text()));
                break;
            }
        }
        content.rows.push_back(std::move(row));
    }
    // Bytes left over mean that the counts and the content disagree, so the rows read so far are
    // not handed out.
    if (!in.atEnd())
        throw damaged(source, QStringLiteral("data follow the last row"));
    return content;
}

} // namespace br
