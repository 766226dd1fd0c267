/*
 * Reads and writes recordsets in two forms: XML with a schema before its rows, and a compact
 * binary form of a head, tagged values and a SHA-256 checksum. Reading takes two passes: a check
 * of the whole file, then, from the start again, a row reader that takes the fields in its
 * constructor and gives one row per call of next. For XML the first pass also yields the reader's
 * value budget. Writing fills a byte array, or for the compact form goes row by row through
 * AdtgFileWriter, whose finish must come last. toFieldValue makes values fit their fields.
 */
#include "recordset/RecordsetFormats.h"

#include "base/FieldConversion.h"
#include "base/FileFailure.h"
#include "base/NumberedError.h"
#include "base/Windows1252.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QtEndian>
#include <QDataStream>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

namespace br {

namespace {

// The reader matches elements by these namespace names and not by prefix, so a file may bind other
// prefixes than the s, dt, rs and z written here.
const QString nsSchema = QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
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

QString shortest(double d)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    return QString::fromLatin1(buf, r.ptr - buf);
}

// A float needs digits of its own: widened to double first, 0.1f would come out as
// 0.10000000149011612.
QString shortest(float f)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, f);
    return QString::fromLatin1(buf, r.ptr - buf);
}

// A text as the field's type holds it in a file.
QString fileText(const RecordsetField &f, const Value &v)
{
    // A ui8 beyond the 64-bit range is held as a double, the largest of them
    // as 2^64: written as the whole number it stands for, within the range.
    if (f.whole == WholeType::UI8 && v.type() == Value::Type::Double) {
        const double d = v.toDouble();
        // The literal has no exact double and rounds to 2^64, so this case starts there. It must
        // be taken out before the cast, which is undefined for a double that quint64 cannot hold.
        return d >= 18446744073709551615.0 ? QStringLiteral("18446744073709551615") : QString::number(quint64(d));
    }
    if (f.type == FieldType::Single)
        return shortest(float(v.toDouble()));
    return recordsetText(v);
}


// Narrower than XML itself. A colon is refused because it would split the name into prefix and
// local part, and names starting with xml are reserved. A name refused here gets a made-up one
// from xmlNames.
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
// XML allows it and no field before took it (hidden columns may share a
// name), else c<position> with the real name in rs:name.
std::vector<QString> xmlNames(const std::vector<RecordsetField> &fields)
{
    // All real names are reserved before any is made up, so a made-up name cannot take one that a
    // later field needs. With the fields "Order No" and "c0", the first would become c0, finds it
    // taken and becomes c0_, and the second keeps c0.
    QSet<QString> taken;
    for (const RecordsetField &f : fields)
        taken.insert(f.name);
    // Compared with case, as XML does: a hidden Id beside ID keeps its own name, while a second ID
    // gets a made-up one.
    QSet<QString> used;
    std::vector<QString> names;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (isXmlName(fields[i].name) && !used.contains(fields[i].name)) {
            names.push_back(fields[i].name);
            used.insert(fields[i].name);
            continue;
        }
        // The position in this name counts from 0, while the rs:number written for the same field
        // counts from 1.
        QString n = QStringLiteral("c%1").arg(i);
        while (taken.contains(n))
            n += u'_';
        taken.insert(n);
        names.push_back(n);
    }
    return names;
}

// The range and file details of a whole-number type that has no field type of its own. lo is
// signed and hi unsigned because no single 64-bit type holds both the lowest i8 and the highest
// ui8.
struct WholeSpec
{
    WholeType kind;
    const char *name; // dt:type
    FieldType type;   // the field type that holds it
    qint64 lo;
    quint64 hi;
    int maxLength;
    int precision;
};

// The holding field type is roomy enough but not equal in range: i1 sits in an Integer field and
// must still be refused above 127, so checks go by lo and hi. Numbers within the signed 64-bit
// range stay whole numbers in the Value, so an i8 loses no digits by sitting in a Double field.
constexpr WholeSpec wholeSpecs[] = {
    {WholeType::I1, "i1", FieldType::Integer, -128, 127, 1, 3},
    {WholeType::UI2, "ui2", FieldType::Long, 0, 65535, 2, 5},
    {WholeType::UI4, "ui4", FieldType::Double, 0, 4294967295u, 4, 10},
    {WholeType::I8, "i8", FieldType::Double, std::numeric_limits<qint64>::min(), quint64(std::numeric_limits<qint64>::max()), 8, 19},
    {WholeType::UI8, "ui8", FieldType::Double, 0, std::numeric_limits<quint64>::max(), 8, 20},
};

// nullptr means the field is none of these types, and callers use that as their test before going
// by the field type.
const WholeSpec *wholeSpec(WholeType t)
{
    for (const WholeSpec &s : wholeSpecs) {
        if (s.kind == t)
            return &s;
    }
    return nullptr;
}

// Compares exactly, so the caller must pass the name in lower case, as typeFromXml and
// readAttributeType do.
const WholeSpec *wholeSpec(const QString &dtType)
{
    for (const WholeSpec &s : wholeSpecs) {
        if (dtType == QLatin1String(s.name))
            return &s;
    }
    return nullptr;
}

// A whole number written in decimal digits, within the type's range.
bool wholeFromText(const WholeSpec &s, QStringView text, Value *out)
{
    bool ok = false;
    // The signed reading comes first because it covers each type but the upper half of ui8, and
    // because it lets negative texts fail on lo: -1 for a ui4 is read as a number and refused
    // here.
    const qint64 n = text.toLongLong(&ok);
    if (ok) {
        // hi is compared for positive numbers alone: cast to quint64, -5 would become a huge
        // number and a valid i8 would be refused.
        if (n < s.lo || (n > 0 && quint64(n) > s.hi))
            return false;
        *out = Value(n);
        return true;
    }
    // Past the signed range just ui8 has a hi large enough. The value becomes a double, so
    // 18446744073709551615 is held as 2^64, and fileText turns it back when it is written.
    const quint64 u = text.toULongLong(&ok);
    if (!ok || u > s.hi)
        return false;
    *out = Value(double(u));
    return true;
}

struct XmlType
{
    const char *type;
    int maxLength;   // 0: none written
    int precision;   // 0: none written
    bool fixed;
    const char *dbtype; // nullptr: none written
};

XmlType xmlType(const RecordsetField &f)
{
    // The whole-number type goes before the field type, so a field read as i8 is written as i8
    // again and not as the float its Double type would give.
    if (const WholeSpec *w = wholeSpec(f.whole))
        return {w->name, w->maxLength, w->precision, true, nullptr};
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
        return {"number", 8, 19, true, "currency"};
    case FieldType::Single:
        return {"r4", 4, 7, true, nullptr};
    case FieldType::Double:
        return {"float", 8, 15, true, nullptr};
    case FieldType::Date:
        return {"dateTime", 16, 0, true, "variantdate"};
    case FieldType::Text:
        // A Text field without a size passes 0 on, and writeRecordsetXml then writes no maxLength,
        // which the reader takes as no limit.
        return {"string", f.size, 0, false, nullptr};
    case FieldType::Memo:
        return {"string", memoMaxLength, 0, false, nullptr};
    }
    return {"string", 0, 0, false, nullptr};
}

// Where in a file its reader met a fault, as far as it knows: a line of the
// XML layout, a row (counted from 1 in the file's order) and a field.
struct FaultPlace
{
    qint64 line = 0;
    qint64 row = 0;
    QString field;
};

// " (linje 23, rad 4, feltet ID)", or nothing without a place.
QString placeText(const FaultPlace &at)
{
    QStringList parts;
    if (at.line > 0)
        parts << QStringLiteral("linje %1").arg(at.line);
    if (at.row > 0)
        parts << QStringLiteral("rad %1").arg(at.row);
    if (!at.field.isEmpty())
        parts << QStringLiteral("feltet %1").arg(at.field);
    return parts.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(parts.join(QStringLiteral(", ")));
}

// The reader's own words on the fault (`why`, with its line where it has
// one) are the detail under the operator's sentence.
RecordsetError damaged(const QString &source, const QString &why, const FaultPlace &at = {})
{
    // Both places are filled in one call, so a file name that holds %2 does not get the place text
    // put into it.
    const QString lead = QString::fromUtf8("Filen '%1' er ikke et lagret datasett, eller den er skadet%2. Lag filen på "
                                           "nytt, eller hent den igjen fra der den kom fra, og prøv igjen.")
                             .arg(source, placeText(at));
    const QString detail = at.line > 0 ? QStringLiteral("%1 (line %2)").arg(why).arg(at.line) : why;
    return RecordsetError(RecordsetErr::NotARecordset, withDetail(lead, detail));
}

// A text longer than the width its file declares for the field: the file
// itself is whole, the value is too long for it (a column declared narrower
// than the data it was made from), and that is what the operator hears.
RecordsetError tooLong(const QString &source, const RecordsetField &f, qint64 row, qsizetype length)
{
    // The row counts from 1. The length is in UTF-16 units, the same measure the callers compare
    // with f.size.
    return RecordsetError(
        RecordsetErr::FieldTooSmall,
        QString::fromUtf8("Filen '%1' har en verdi som er for lang for feltet sitt: feltet '%2' har plass til %3 tegn, "
                          "men verdien i rad %4 har %5 tegn. Lag filen på nytt med plass til hele verdien (eller kort "
                          "ned verdien der den kommer fra), og prøv igjen.")
            .arg(source, f.name)
            .arg(f.size)
            .arg(row)
            .arg(length));
}

// Names are the same field when they differ in case alone: ID beside id is refused. The XML reader
// passes just its visible columns, since hidden ones may share a name.
void checkFieldNames(const std::vector<RecordsetField> &fields, const QString &source)
{
    QSet<QString> seen;
    for (const RecordsetField &f : fields) {
        if (f.name.isEmpty())
            throw damaged(source, QStringLiteral("a field has no name"));
        const QString key = f.name.toCaseFolded();
        if (seen.contains(key))
            throw damaged(source, QStringLiteral("the field \"%1\" is there twice").arg(f.name));
        seen.insert(key);
    }
}

// --- XML ---

bool attrTrue(QStringView v)
{
    // Anything else counts as false, the empty text of an attribute that was not given included.
    return v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || v == u"1";
}

// Keeps an attribute that is absent apart from one that is there but empty. An absent rs:name
// falls back to the XML name, while an empty one gives a field without a name, which
// checkFieldNames refuses if the field is shown.
std::optional<QString> attrValue(const QXmlStreamAttributes &a, const QString &ns, const char *name)
{
    if (!a.hasAttribute(ns, QLatin1String(name)))
        return std::nullopt;
    return a.value(ns, QLatin1String(name)).toString();
}

FieldType typeFromXml(const QString &dtType, const QString &dbtype, bool isLong)
{
    const QString t = dtType.toLower();
    if (t == u"boolean")
        return FieldType::Boolean;
    if (t == u"ui1")
        return FieldType::Byte;
    // Takes i1, ui2, ui4, i8 and ui8 from the table, so a type added there is read here without
    // another branch.
    if (const WholeSpec *w = wholeSpec(t))
        return w->type;
    if (t == u"i2")
        return FieldType::Integer;
    if (t == u"int" || t == u"i4")
        return FieldType::Long;
    // The counterpart of xmlType, which writes Currency as number with the dbtype currency. Any
    // other number becomes a Double.
    if (t == u"number")
        return dbtype.compare(QLatin1String("currency"), Qt::CaseInsensitive) == 0 ? FieldType::Currency : FieldType::Double;
    if (t == u"fixed.14.4")
        return FieldType::Currency;
    if (t == u"float" || t == u"r8")
        return FieldType::Double;
    if (t == u"r4")
        return FieldType::Single;
    // The prefix test also takes in the longer names, such as datetime.tz.
    if (t.startsWith(u"datetime") || t == u"date")
        return FieldType::Date;
    if (t == u"string" && !isLong)
        return FieldType::Text;
    // Long texts and the types the system never saves read as texts.
    return FieldType::Memo;
}

// yyyy-mm-dd, then T (or a blank) and hh:mm, :ss and a fraction of 1 to 9
// digits, rounded to the millisecond the value keeps.
QDateTime dateTimeFromXml(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,9}))?)?)?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return QDateTime();
    QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // A group that did not take part gives an empty text, and toInt makes that 0: a date alone
    // means midnight, and hh:mm alone means second 0.
    const int h = m.captured(4).toInt();
    const int mi = m.captured(5).toInt();
    const int s = m.captured(6).toInt();
    if (!date.isValid() || h > 23 || mi > 59 || s > 59)
        return QDateTime();
    qint64 ms = ((h * 60LL + mi) * 60 + s) * 1000;
    // Padding on the right turns the digits into nanoseconds whatever their number: .5 becomes
    // 500000000 and .123 becomes 123000000. With no fraction the result is 0.
    const qint64 nanoseconds = m.captured(7).leftJustified(9, u'0').toLongLong();
    ms += (nanoseconds + 500000) / 1000000;
    // Rounding can carry past the end of the day: 23:59:59.9996 gives 86399000 + 1000 = 86400000
    // ms, which is no time of day, so it becomes 00:00 on the next date.
    if (ms >= 86400000) {
        date = date.addDays(1);
        ms -= 86400000;
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// Returns false for a text that does not fit and leaves the message to readRow, which knows the
// row. Numbers, booleans and dates are trimmed first; texts keep their blanks.
bool valueFromXml(const RecordsetField &f, const QString &text, Value *out)
{
    if (const WholeSpec *w = wholeSpec(f.whole))
        return wholeFromText(*w, QStringView(text).trimmed(), out);
    switch (f.type) {
    case FieldType::Boolean: {
        const QString t = text.trimmed();
        // Takes the words recordsetText writes, in any case, and also 1, -1 and 0. Other numbers
        // are refused instead of being read as True.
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
        // The rows of a file mostly repeat the time before them (a sale's
        // lines share its time), and each local time made costs a look at
        // the time zone: the last one read is kept.
        thread_local QString lastText;
        thread_local QDateTime lastTime;
        const QString t = text.trimmed();
        // A null QString equals an empty one, so isNull is what shows that nothing has been kept
        // yet. A text that failed is kept too, with an invalid time, so its repeat fails the same
        // way without another parse.
        if (t != lastText || lastText.isNull()) {
            lastTime = dateTimeFromXml(t);
            lastText = t;
        }
        if (!lastTime.isValid())
            return false;
        *out = Value(lastTime);
        return true;
    }
    case FieldType::Text:
    case FieldType::Memo:
        // readRow makes the same comparison before it calls, to report the lengths through
        // tooLong, so this limit is not what stops a long text there.
        if (f.type == FieldType::Text && f.size > 0 && text.size() > f.size)
            return false;
        *out = Value(text);
        return true;
    }
    return false;
}

// The encoding an XML declaration names, or the empty text.
QString declaredEncoding(const QByteArray &data)
{
    static const QRegularExpression declaration(
        QStringLiteral("^<\\?xml[^>]*?\\sencoding\\s*=\\s*[\"']([A-Za-z][A-Za-z0-9._-]*)[\"']"));
    // Latin-1 gives a character for each byte, so the pattern can run before the encoding is
    // known. The declaration must lie within the first 256 bytes to be found.
    return declaration.match(QString::fromLatin1(data.left(256))).captured(1);
}

// How an XML file's bytes are text: told by its byte-order mark, else by the
// encoding its declaration names, else UTF-8 (UTF-16 without a mark is told
// by its first "<", as XML allows).
struct XmlEncoding
{
    enum Kind { Utf8, Utf16LE, Utf16BE, Windows1252, Named } kind = Utf8;
    int mark = 0; // bytes of the byte-order mark, not part of the text
    QString name; // Named
};

XmlEncoding xmlEncoding(const QByteArray &head, const QString &source)
{
    // The marks are tested before the declaration is read, so a file with a mark is decoded by it
    // even when its declaration names something else.
    if (head.startsWith("\xEF\xBB\xBF"))
        return {XmlEncoding::Utf8, 3, {}};
    if (head.startsWith("\xFF\xFE"))
        return {XmlEncoding::Utf16LE, 2, {}};
    if (head.startsWith("\xFE\xFF"))
        return {XmlEncoding::Utf16BE, 2, {}};
    // The length is given because the literal holds a zero byte, where a plain C string would end
    // and leave just the "<" to compare.
    if (head.startsWith(QByteArrayView("<\0", 2)))
        return {XmlEncoding::Utf16LE, 0, {}};
    if (head.startsWith(QByteArrayView("\0<", 2)))
        return {XmlEncoding::Utf16BE, 0, {}};
    const QString name = declaredEncoding(head);
    const QString folded = name.toLower();
    if (folded == u"windows-1252" || folded == u"cp1252")
        return {XmlEncoding::Windows1252, 0, {}};
    if (name.isEmpty() || folded == u"utf-8")
        return {};
    // This decoder is made just to learn whether Qt knows the name, so an unknown encoding is
    // refused before any text is decoded.
    if (!QStringDecoder(name.toLatin1().constData()).isValid())
        throw damaged(source, QStringLiteral("its encoding \"%1\" is not known").arg(name));
    return {XmlEncoding::Named, 0, name};
}

// The text of an XML file, decoded a piece at a time from the device's
// current place, to the same text as the whole file decoded at once: each
// piece ends where a character ends, the bytes of one cut off carried to
// the next. A failure (bytes not valid in the encoding, a device that cannot
// be read) ends the text and is kept, not thrown: the pieces are also asked
// for from inside the XML reader.
class XmlTextPieces
{
public:
    XmlTextPieces(QIODevice &in, const QString &source) : m_in(in), m_source(source) {}

    // The next piece (it may be empty); false at the end of the text or at
    // a failure.
    bool next(QString &piece)
    {
        if (m_done)
            return false;
        // Bytes held back from the last piece go in front of the new ones, so a character split
        // between two reads is whole again. The read below writes straight in behind them.
        QByteArray bytes = std::exchange(m_carried, {});
        const qsizetype held = bytes.size();
        bytes.resize(held + PieceBytes);
        const qint64 n = m_in.read(bytes.data() + held, PieceBytes);
        if (n < 0)
            return stop(recordsetUnreadable(m_source, m_in.errorString()));
        bytes.truncate(held + n);
        if (m_first) {
            m_first = false;
            // The mark and the declaration are looked for in the first piece alone, and the mark
            // is then removed so that it does not turn up as a character in the text.
            m_encoding = xmlEncodingOrFailure(bytes);
            if (m_done)
                return false;
            bytes.remove(0, m_encoding.mark);
            if (m_encoding.kind == XmlEncoding::Named)
                m_named = QStringDecoder(m_encoding.name.toLatin1().constData());
        }
        // A read of 0 bytes is the end. What was still carried is then decoded without another
        // cut, so the bytes of an unfinished character reach the decoder instead of being held
        // back again.
        const bool last = n == 0;
        if (last && bytes.isEmpty()) {
            m_done = true;
            // UTF-16 takes two bytes a unit, so an odd total means that the text broke off in the
            // middle of one.
            if (m_encoding.kind != XmlEncoding::Utf8 && m_encoding.kind != XmlEncoding::Windows1252
                && m_encoding.kind != XmlEncoding::Named && m_bytes % 2 != 0)
                return stop(notValid());
            return false;
        }
        m_bytes += n;
        if (!last)
            m_carried = cutAtCharacter(bytes);
        switch (m_encoding.kind) {
        case XmlEncoding::Windows1252:
            piece = fromWindows1252(bytes);
            break;
        case XmlEncoding::Named:
            // This decoder lives across the pieces and keeps a cut-off character itself, so
            // nothing is carried for it by hand.
            piece = m_named.decode(bytes);
            if (m_named.hasError())
                return stop(notValid());
            break;
        default: {
            // A new decoder without state is enough for each piece, since cutAtCharacter has made
            // the piece end between characters. A broken sequence is then an error at once and
            // cannot wait for the next piece.
            QStringDecoder decoder(m_encoding.kind == XmlEncoding::Utf8      ? QStringConverter::Utf8
                                   : m_encoding.kind == XmlEncoding::Utf16LE ? QStringConverter::Utf16LE
                                                                             : QStringConverter::Utf16BE,
                                   QStringConverter::Flag::Stateless);
            piece = decoder.decode(bytes);
            if (decoder.hasError())
                return stop(notValid());
            break;
        }
        }
        // Counts UTF-16 units as decoded. checkRecordsetXmlText works out the value budget from
        // the total.
        m_chars += piece.size();
        return true;
    }

    const std::optional<RecordsetError> &failure() const { return m_failure; }
    qint64 characters() const { return m_chars; }

private:
    static constexpr qsizetype PieceBytes = 1 << 18;

    // The bytes of a character the piece ends inside, taken off its end.
    // Another encoding named by the file keeps them in its own decoder.
    QByteArray cutAtCharacter(QByteArray &bytes) const
    {
        qsizetype cut = bytes.size();
        if (m_encoding.kind == XmlEncoding::Utf8) {
            // The last byte that starts a character, and whether all of its
            // bytes are here.
            for (qsizetype i = bytes.size() - 1; i >= 0 && i >= bytes.size() - 4; --i) {
                const uchar b = uchar(bytes[i]);
                if ((b & 0xC0) == 0x80)
                    continue;
                // The lead byte tells the length. A piece ending in E2 82, two of the three bytes
                // of the euro sign, steps back over 82 to E2, finds 2 bytes where 3 are due and
                // cuts there. When the last four bytes start no character nothing is cut, and the
                // decoder meets the fault.
                const qsizetype length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
                if (bytes.size() - i < length)
                    cut = i;
                break;
            }
        } else if (m_encoding.kind == XmlEncoding::Utf16LE || m_encoding.kind == XmlEncoding::Utf16BE) {
            // An odd last byte is half a unit and waits for the next piece. The unit before the
            // cut is put together by hand in the file's byte order, just to see whether it is a
            // high surrogate, which must wait for its low half.
            cut -= cut % 2;
            if (cut >= 2) {
                const bool le = m_encoding.kind == XmlEncoding::Utf16LE;
                const char16_t unit = le ? char16_t(uchar(bytes[cut - 2]) | uchar(bytes[cut - 1]) << 8)
                                         : char16_t(uchar(bytes[cut - 2]) << 8 | uchar(bytes[cut - 1]));
                if (QChar::isHighSurrogate(unit))
                    cut -= 2;
            }
        }
        QByteArray rest = bytes.mid(cut);
        bytes.truncate(cut);
        return rest;
    }

    XmlEncoding xmlEncodingOrFailure(const QByteArray &head)
    {
        try {
            return xmlEncoding(head, m_source);
        } catch (const RecordsetError &e) {
            // stop sets m_done, which next tests right after this call, so the default encoding
            // returned here is not used for decoding.
            stop(e);
            return {};
        }
    }

    // Returns false so that next can record the failure and end the text in one statement.
    bool stop(const RecordsetError &e)
    {
        m_failure = e;
        m_done = true;
        return false;
    }

    RecordsetError notValid() const
    {
        if (m_encoding.kind == XmlEncoding::Named)
            return damaged(m_source, QStringLiteral("it is not valid %1 text").arg(m_encoding.name));
        return damaged(m_source, QStringLiteral("it is not valid %1 text (another encoding must be named in its XML "
                                                "declaration)")
                                     .arg(m_encoding.kind == XmlEncoding::Utf8 ? QStringLiteral("UTF-8")
                                                                               : QStringLiteral("UTF-16")));
    }

    QIODevice &m_in;
    QString m_source;
    bool m_first = true;
    bool m_done = false;
    XmlEncoding m_encoding;
    QStringDecoder m_named;
    QByteArray m_carried;
    qint64 m_bytes = 0; // of the text, the byte-order mark not counted
    qint64 m_chars = 0;
    std::optional<RecordsetError> m_failure;
};

// The XML file's text as UTF-8, for the XML reader: the text is decoded
// here, so its declaration is made to name UTF-8, or the reader would
// decode it again by the encoding the file named.
class XmlUtf8Device final : public QIODevice
{
public:
    XmlUtf8Device(QIODevice &in, const QString &source) : m_text(in, source)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    // The text comes once and in order, so the XML reader must take it as a stream without size or
    // seeking.
    bool isSequential() const override { return true; }
    const std::optional<RecordsetError> &failure() const { return m_text.failure(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // A loop because a piece may be empty, when all its bytes were carried over for instance,
        // and a return of 0 from here stands for the end of the text.
        while (m_at == m_utf8.size()) {
            QString piece;
            // -1 tells the XML reader just that reading failed. The cause stays in failure(),
            // where XmlRowReader::fail looks before it words a fault of its own.
            if (!m_text.next(piece))
                return m_text.failure() ? -1 : 0;
            if (m_first) {
                m_first = false;
                namesUtf8(piece);
            }
            m_utf8 = piece.toUtf8();
            m_at = 0;
        }
        const qint64 n = std::min<qint64>(maxSize, m_utf8.size() - m_at);
        std::memcpy(data, m_utf8.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }

    // QIODevice requires this method; the device is opened for reading and takes nothing.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    static void namesUtf8(QString &text)
    {
        static const QRegularExpression declaration(
            QStringLiteral("^<\\?xml[^>]*?\\sencoding\\s*=\\s*[\"']([A-Za-z][A-Za-z0-9._-]*)[\"']"));
        // Without an encoding in the declaration nothing is changed, since XML then takes the text
        // as UTF-8, which is what readData hands out.
        const QRegularExpressionMatch m = declaration.match(text);
        if (m.hasMatch())
            text.replace(m.capturedStart(1), m.capturedLength(1), QStringLiteral("UTF-8"));
    }

    XmlTextPieces m_text;
    bool m_first = true;
    QByteArray m_utf8;
    qint64 m_at = 0;
};

// Rows may leave out their Null values, so a few bytes can stand for many
// values: more than a file of this size may hold (four per character, past
// a floor for small files) is refused before the memory is taken.
quint64 xmlValueBudget(qint64 characters)
{
    // A text of 1000 characters may stand for 4000 + 262144 = 266144 values. XmlRowReader::readRow
    // draws one value per column for each new row from this.
    return quint64(characters) * 4 + (quint64(1) << 18);
}

// The constructor reads as far as the opening <rs:data>, and each call of next then moves the
// stream on by one row, with m_state telling which element it stands in. Reading goes forward
// alone, so the schema must come before the rows. Faults leave through fail, which adds the line
// and, inside a row, its number.
class XmlRowReader final : public RecordsetRowReader
{
public:
    // Reads the schema and stands before the first row.
    XmlRowReader(QIODevice &in, const QString &source, quint64 valueBudget)
        : m_device(in, source), m_xml(&m_device), m_source(source), m_valueBudget(valueBudget)
    {
        if (!m_xml.readNextStartElement()) {
            // Comes first because a text that is no XML, or could not be decoded, also gives no
            // start element, and that cause tells more than the missing root.
            checkXml();
            fail(QStringLiteral("the root element is not <xml>"));
        }
        if (m_xml.name() != u"xml" || !m_xml.namespaceUri().isEmpty())
            fail(QStringLiteral("the root element is not <xml>"));
        bool sawSchema = false;
        while (m_xml.readNextStartElement()) {
            if (m_xml.namespaceUri() == nsSchema && m_xml.name() == u"Schema") {
                if (sawSchema)
                    fail(QStringLiteral("there are two schemas"));
                readSchema();
                sawSchema = true;
            } else if (m_xml.namespaceUri() == nsRowset && m_xml.name() == u"data") {
                if (!sawSchema)
                    fail(QStringLiteral("the rows come before the schema"));
                m_state = State::Data;
                return;
            } else {
                fail(QStringLiteral("unexpected element <%1>").arg(m_xml.qualifiedName()));
            }
        }
        // Reached when the root element ends without rows. Reading to the end first lets a file
        // that was cut short be reported as such and not as one without a schema or rows.
        finishDocument();
        if (!sawSchema)
            fail(QStringLiteral("the schema is missing"));
        fail(QStringLiteral("the rows are missing"));
    }

    bool next(std::vector<Value> &row) override
    {
        // Entering or leaving a group changes just the state, so the loop goes round until there
        // is a row to give or the rows end.
        for (;;) {
            switch (m_state) {
            case State::Data:
                if (!m_xml.readNextStartElement()) {
                    checkXml();
                    // The rest of the document is checked after the last row has been given out,
                    // so a caller that takes rows one at a time can still meet a fault on this
                    // final call.
                    finishRows();
                    m_state = State::Done;
                    return false;
                }
                if (at(nsRow, u"row")) {
                    readRow(row, true);
                    checkXml();
                    return true;
                }
                if (at(nsRowset, u"insert")) {
                    // Rows added and saved before an update of the batch.
                    m_state = State::Insert;
                } else if (at(nsRowset, u"update")) {
                    m_state = State::Update;
                } else if (at(nsRowset, u"delete")) {
                    // Rows deleted before an update of the batch are gone.
                    while (m_xml.readNextStartElement()) {
                        expectRow();
                        // Deleted rows are passed over without being read: they draw nothing from
                        // the value budget and are not counted in m_rowsRead.
                        m_xml.skipCurrentElement();
                    }
                    checkXml();
                } else {
                    fail(QStringLiteral("unexpected element <%1> among the rows").arg(m_xml.qualifiedName()));
                }
                break;
            case State::Insert:
                if (m_xml.readNextStartElement()) {
                    expectRow();
                    readRow(row, true);
                    return true;
                }
                checkXml();
                m_state = State::Data;
                break;
            case State::Update:
                // Each changed row follows its whole original row; it holds
                // the values that changed, and rs:forcenull names the fields
                // that became Null.
                if (m_xml.readNextStartElement()) {
                    if (at(nsRowset, u"original")) {
                        // An original still held here means that two came in a row with no changed
                        // row between them.
                        if (m_original)
                            fail(QStringLiteral("an updated row has no changed row"));
                        if (!m_xml.readNextStartElement())
                            fail(QStringLiteral("an updated row has no original row"));
                        expectRow();
                        m_original.emplace();
                        readRow(*m_original, true);
                        // This also moves the stream past the end of <rs:original>, so the next
                        // round finds the changed row beside it.
                        if (m_xml.readNextStartElement())
                            fail(QStringLiteral("an updated row has two original rows"));
                        checkXml();
                        break;
                    }
                    expectRow();
                    if (!m_original)
                        fail(QStringLiteral("a changed row has no original row"));
                    row = std::move(*m_original);
                    // Needed after the move: an optional stays set when its content is moved out,
                    // and the next original of the same group would be refused as one without a
                    // changed row.
                    m_original.reset();
                    readRow(row, false);
                    return true;
                }
                checkXml();
                if (m_original)
                    fail(QStringLiteral("an updated row has no changed row"));
                checkXml();
                m_state = State::Data;
                break;
            case State::Done:
                return false;
            }
        }
    }

private:
    enum class State { Data, Insert, Update, Done };

    // One column as the schema declares it.
    struct Column
    {
        QString xmlName; // the name in the rows
        RecordsetField field;
        int number = 0;  // rs:number, or the place in the row type
    };

    [[noreturn]] void fail(const QString &why, const QString &field = QString())
    {
        // Text that could not be had ends the document early: that is the
        // fault, not what the XML reader made of the end.
        if (m_device.failure())
            throw *m_device.failure();
        // m_row is 0 outside a row, and placeText then leaves the row out of the message.
        throw damaged(m_source, why, {m_xml.lineNumber(), m_row, field});
    }

    void checkXml()
    {
        // readNextStartElement gives false at the end of an element and on an error alike, so a
        // loop over it must be followed by this check, or a file cut short would pass for one that
        // ended.
        if (m_xml.hasError() || m_device.failure())
            fail(m_xml.errorString());
    }

    bool at(const QString &ns, const char16_t *name) const
    {
        return m_xml.namespaceUri() == ns && m_xml.name() == QStringView(name);
    }

    // After the rows: nothing but the end of the root element, and after
    // it nothing the XML reader refuses.
    void finishRows()
    {
        // Any element here is a fault, so the body throws on its first round; the loop condition
        // just moves the stream to the end of the root.
        while (m_xml.readNextStartElement()) {
            if (m_xml.namespaceUri() == nsSchema && m_xml.name() == u"Schema")
                fail(QStringLiteral("there are two schemas"));
            if (m_xml.namespaceUri() == nsRowset && m_xml.name() == u"data")
                fail(QStringLiteral("there are two blocks of rows"));
            fail(QStringLiteral("unexpected element <%1>").arg(m_xml.qualifiedName()));
        }
        finishDocument();
    }

    void finishDocument()
    {
        checkXml();
        // Reading on to the end makes the XML reader look at what follows the root element too,
        // where a second root or loose text is an error.
        while (!m_xml.atEnd())
            m_xml.readNext();
        checkXml();
    }

    // Field types may be declared in the row type or, referenced from it by
    // <s:attribute type='…'/>, in the schema itself.
    void readSchema()
    {
        QHash<QString, Column> declared;
        std::vector<Column> columns;
        std::vector<std::pair<QString, int>> references; // name, place
        bool sawRow = false;
        while (m_xml.readNextStartElement()) {
            if (at(nsSchema, u"AttributeType")) {
                // Place 0 marks a field declared outside the row type that has no number of its
                // own. It gets the place of the reference to it further down.
                Column c = readAttributeType(0);
                if (declared.contains(c.xmlName))
                    fail(QStringLiteral("the field \"%1\" is declared twice").arg(c.xmlName));
                declared.insert(c.xmlName, std::move(c));
            } else if (at(nsSchema, u"ElementType") && m_xml.attributes().value(QLatin1String("name")) == u"row") {
                if (sawRow)
                    fail(QStringLiteral("the rows are described twice"));
                readRowType(columns, references);
                sawRow = true;
            } else {
                m_xml.skipCurrentElement();
            }
        }
        checkXml();
        if (!sawRow)
            fail(QStringLiteral("the schema does not describe the rows"));

        QSet<QString> local;
        for (const Column &c : columns)
            local.insert(c.xmlName);
        // A reference to a field that the row type already holds is passed over, and so is a
        // second reference to the same one, because each name added goes into `local`.
        for (const auto &[name, place] : references) {
            if (local.contains(name))
                continue;
            if (!declared.contains(name))
                fail(QStringLiteral("the rows refer to the undeclared field \"%1\"").arg(name));
            Column c = declared.value(name);
            // An rs:number on the declaration wins over the place of the reference.
            if (c.number == 0)
                c.number = place;
            local.insert(name);
            columns.push_back(std::move(c));
        }
        // Stable, so columns with the same number keep the order they were gathered in: those
        // declared in the row type first, then the referenced ones.
        std::stable_sort(columns.begin(), columns.end(), [](const Column &x, const Column &y) { return x.number < y.number; });

        std::vector<RecordsetField> shown;
        for (Column &c : columns) {
            if (m_column.contains(c.xmlName))
                fail(QStringLiteral("two fields share the name \"%1\"").arg(c.xmlName));
            // Taken before the push_back below, the size is the index this column is about to get.
            m_column.insert(c.xmlName, int(m_columns.size()));
            // The copy for the name check must be made before the field is moved into m_columns.
            // Hidden columns go there as well, since rows carry values for them.
            if (!c.field.hidden)
                shown.push_back(c.field);
            m_columns.push_back(std::move(c.field));
        }
        checkFieldNames(shown, m_source);
    }
    void readRowType(std::vector<Column> &columns, std::vector<std::pair<QString, int>> &references)
    {
        // Counts own declarations and references together, so both kinds keep their order in the
        // file when no rs:number is given.
        int place = 0;
        while (m_xml.readNextStartElement()) {
            if (at(nsSchema, u"AttributeType")) {
                columns.push_back(readAttributeType(++place));
            } else if (at(nsSchema, u"attribute")) {
                const QString type = m_xml.attributes().value(QLatin1String("type")).toString();
                if (type.isEmpty())
                    fail(QStringLiteral("a field reference names no field"));
                references.emplace_back(type, ++place);
                m_xml.skipCurrentElement();
            } else if (at(nsSchema, u"ElementType") || at(nsSchema, u"element")) {
                // A field whose value is a recordset of child rows (a chapter).
                const QXmlStreamAttributes a = m_xml.attributes();
                // An element type carries its name in `name`, while a reference to one has it in
                // `type`.
                const QString name = a.hasAttribute(QLatin1String("name")) ? a.value(QLatin1String("name")).toString()
                                                                           : a.value(QLatin1String("type")).toString();
                throw RecordsetError(
                    RecordsetErr::NotSupported,
                    withDetail(QString::fromUtf8("Filen '%1' inneholder et datasett med underordnede rader (linje %2, feltet %3), "
                                                 "som programmet ikke kan lese. Lagre datasettet med vanlige felt og prøv igjen.")
                                   .arg(m_source)
                                   .arg(m_xml.lineNumber())
                                   .arg(name),
                               QStringLiteral("the field \"%1\" holds child rows, which cannot be read as plain fields (line %2)")
                                   .arg(name)
                                   .arg(m_xml.lineNumber())));
            } else {
                m_xml.skipCurrentElement();
            }
        }
        checkXml();
    }

    // The field's details stand on <s:AttributeType> or on its
    // <s:datatype>, which wins where both give one.
    Column readAttributeType(int place)
    {
        const QXmlStreamAttributes a = m_xml.attributes();
        Column c;
        c.xmlName = a.value(QLatin1String("name")).toString();
        if (c.xmlName.isEmpty())
            fail(QStringLiteral("a field has no name"));
        c.field.name = attrValue(a, nsRowset, "name").value_or(c.xmlName);
        c.number = place;
        if (const auto number = attrValue(a, nsRowset, "number")) {
            bool ok = false;
            c.number = number->toInt(&ok);
            // Numbers start at 1, which keeps 0 free as the sign for no number in readSchema.
            if (!ok || c.number < 1)
                fail(QStringLiteral("the field \"%1\" has no valid number").arg(c.field.name));
        }
        QHash<QString, QString> details;
        // A later call overwrites what an earlier one put in, which is how <s:datatype>, taken
        // after the attribute type itself, comes to win.
        const auto take = [&details](const QXmlStreamAttributes &from) {
            for (const char *name : {"type", "maxLength"}) {
                if (const auto v = attrValue(from, nsDataType, name))
                    details.insert(QLatin1String(name), *v);
            }
            for (const char *name : {"dbtype", "long", "maybenull", "nullable", "hidden"}) {
                if (const auto v = attrValue(from, nsRowset, name))
                    details.insert(QLatin1String(name), *v);
            }
        };
        take(a);
        while (m_xml.readNextStartElement()) {
            if (at(nsSchema, u"datatype"))
                take(m_xml.attributes());
            // Moves to the end of the child whatever it was, so the loop goes on with the next one
            // beside it.
            m_xml.skipCurrentElement();
        }
        checkXml();

        // Without a type a field holds texts.
        const QString dtType = details.value(QStringLiteral("type"), QStringLiteral("string")).toLower();
        const bool isLong = attrTrue(details.value(QStringLiteral("long")));
        c.field.type = typeFromXml(dtType, details.value(QStringLiteral("dbtype")), isLong);
        if (const WholeSpec *w = wholeSpec(dtType))
            c.field.whole = w->kind;
        const QString maxLength = details.value(QStringLiteral("maxLength"));
        // A size is kept for Text alone. The maxLength of a long text or of a number is not looked
        // at, so a bad one there is no fault.
        if (c.field.type == FieldType::Text && !maxLength.isEmpty()) {
            bool ok = false;
            c.field.size = maxLength.toInt(&ok);
            if (!ok || c.field.size < 0)
                fail(QStringLiteral("the field \"%1\" has no valid size").arg(c.field.name));
        }
        // As documented: without rs:maybenull a field holds no Null, without
        // rs:nullable none may be written to it.
        c.field.nullable = attrTrue(details.value(QStringLiteral("maybenull")));
        c.field.acceptsNull = attrTrue(details.value(QStringLiteral("nullable")));
        c.field.hidden = attrTrue(details.value(QStringLiteral("hidden")));
        return c;
    }

    void expectRow()
    {
        if (!at(nsRow, u"row"))
            fail(QStringLiteral("unexpected element <%1>").arg(m_xml.qualifiedName()));
    }

    // The row element's values into `row`: from all Null when `fresh`, else
    // over the values it holds.
    void readRow(std::vector<Value> &row, bool fresh)
    {
        if (fresh) {
            const quint64 width = m_columns.size();
            // Checked before the row is made, so no memory is taken for a row over the budget.
            // Each new row costs the full number of columns, whatever it leaves out: with a budget
            // of 266144 and 100 columns the 2662nd such row is refused.
            if (width > m_valueBudget)
                fail(QStringLiteral("its rows leave out more values than a file of its size can stand for"));
            m_valueBudget -= width;
            row.assign(width, Value::null());
        }
        // Counts row elements as they are read, so an update counts twice, for its original and
        // its changed row. The number serves the messages and may differ from the count of rows
        // given out.
        m_row = ++m_rowsRead;
        QStringList forceNull;
        for (const QXmlStreamAttribute &attr : m_xml.attributes()) {
            if (attr.namespaceUri() == nsRowset && attr.name() == u"forcenull")
                forceNull = attr.value().toString().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            // Field values are the attributes without a namespace; rs:forcenull and the like are
            // not looked up as columns.
            if (!attr.namespaceUri().isEmpty())
                continue;
            // An attribute the schema does not declare is ignored, as ADO does.
            const int c = m_column.value(attr.name().toString(), -1);
            if (c < 0)
                continue;
            const RecordsetField &f = m_columns[size_t(c)];
            if (f.type == FieldType::Text && f.size > 0 && attr.value().size() > f.size)
                throw tooLong(m_source, f, m_row, attr.value().size());
            if (!valueFromXml(f, attr.value().toString(), &row[size_t(c)]))
                fail(QStringLiteral("the value \"%1\" does not fit the field \"%2\"").arg(attr.value(), f.name), f.name);
        }
        // Runs after the attributes, so a field that is named here and also has a value ends as
        // Null. The names are those used in the rows, not the ones in rs:name.
        for (const QString &name : forceNull) {
            const int c = m_column.value(name, -1);
            if (c >= 0)
                row[size_t(c)] = Value::null();
        }
        // Moves past the end of the row element, so the next readNextStartElement finds what
        // stands beside it.
        m_xml.skipCurrentElement();
        m_row = 0;
    }

    // Must stay above m_xml, which is built with its address and reads from it.
    XmlUtf8Device m_device;
    QXmlStreamReader m_xml;
    QString m_source;
    quint64 m_valueBudget;
    State m_state = State::Done;
    std::optional<std::vector<Value>> m_original; // an updated row's, until its changed row
    qint64 m_rowsRead = 0;
    qint64 m_row = 0; // the row being read, 0 between rows
    QHash<QString, int> m_column; // by the name in the rows
};

// --- ADTG ---

const QByteArray adtgMagic("\x89" "BRADTG\r\n\x1a\n", 11);
// AdtgRowReader refuses any other number, so a change of the layout needs a new one, and files of
// the old layout then need a branch of their own.
constexpr quint16 adtgVersion = 1;
constexpr int hashSize = 32;

// These numbers stand in the files. Renumbering them would make files already written unreadable.
enum Tag : quint8 { TagNull = 0, TagBool = 1, TagInteger = 2, TagDouble = 3, TagText = 4, TagDate = 5 };

// Writer and reader both take the tag from the field's type, so a value's tag is either this one
// or TagNull, and the reader refuses anything else.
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

void writeText(QDataStream &out, const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    // The length counts UTF-8 bytes and not characters: "blå" is written with the length 4.
    out << quint32(utf8.size());
    out.writeRawData(utf8.constData(), int(utf8.size()));
}

// The compact form's bytes read from a device in pieces, up to its
// checksum; values are big-endian, as QDataStream writes them.
class AdtgInput
{
public:
    AdtgInput(QIODevice &in, qint64 end, const QString &source) : m_in(in), m_unread(end), m_source(source) {}

    template <typename T>
    T get()
    {
        // After this the bytes of the value lie together in m_piece, even where they were split
        // between two reads.
        need(sizeof(T));
        const uchar *p = reinterpret_cast<const uchar *>(m_piece.constData()) + m_at;
        m_at += qsizetype(sizeof(T));
        if constexpr (std::is_same_v<T, double>) {
            // The bytes are put in order as a 64-bit integer and then copied over into a double,
            // since the file's byte order may not be the machine's.
            const quint64 bits = qFromBigEndian<quint64>(p);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        } else {
            return qFromBigEndian<T>(p);
        }
    }

    QString text()
    {
        const quint32 n = get<quint32>();
        // The length comes from the file, so it is held against what is left before memory is
        // taken for it: a damaged length of 4 billion fails here.
        if (n > quint64(bytesLeft()))
            throw damaged(m_source, QStringLiteral("a text runs past the end"));
        need(qsizetype(n));
        const QString s = QString::fromUtf8(m_piece.constData() + m_at, qsizetype(n));
        m_at += qsizetype(n);
        return s;
    }

    bool atEnd() const { return bytesLeft() == 0; }
    // Counts both the bytes still in the device and those held but not yet used. The checksum is
    // in neither, because the end given to the constructor lies before it.
    qint64 bytesLeft() const { return m_unread + (m_piece.size() - m_at); }

private:
    static constexpr qint64 PieceBytes = 1 << 18;

    void need(qsizetype n)
    {
        const qsizetype held = m_piece.size() - m_at;
        if (held >= n)
            return;
        if (n - held > m_unread)
            throw damaged(m_source, QStringLiteral("it ends too soon"));
        // Takes what is missing or a full piece, whichever is more, but not past the end. With 3
        // bytes held, 8 wanted and plenty left it reads 262144 more, and the 3 held ones move to
        // the front of the new piece.
        const qint64 more = std::min(m_unread, std::max<qint64>(n - held, PieceBytes));
        QByteArray piece(held + more, Qt::Uninitialized);
        std::memcpy(piece.data(), m_piece.constData() + m_at, size_t(held));
        if (m_in.read(piece.data() + held, more) != more)
            throw recordsetUnreadable(m_source, m_in.errorString());
        m_unread -= more;
        m_piece = std::move(piece);
        m_at = 0;
    }

    QIODevice &m_in;
    qint64 m_unread; // bytes not yet read from the device
    QString m_source;
    QByteArray m_piece;
    qsizetype m_at = 0;
};

class AdtgRowReader final : public RecordsetRowReader
{
public:
    // Reads the head and stands before the first row.
    AdtgRowReader(QIODevice &in, const QString &source) : m_in(in, in.size() - hashSize, source), m_source(source)
    {
        // Steps over the mark without comparing it; checkRecordsetAdtg has to have done that, and
        // the device must stand at its start again.
        for (qsizetype i = 0; i < adtgMagic.size(); ++i)
            m_in.get<quint8>();
        const quint16 version = m_in.get<quint16>();
        if (version != adtgVersion)
            throw damaged(source, QStringLiteral("its version %1 is not known").arg(version));

        // A field takes at least 13 bytes (an empty name, type, size, nullable).
        const quint32 fieldCount = m_in.get<quint32>();
        // The 13 are 4 bytes of name length, 4 of type, 4 of size and 1 for nullable. Dividing
        // what is left, in place of multiplying the count, keeps a huge count from overflowing the
        // test.
        if (fieldCount > quint64(m_in.bytesLeft()) / 13)
            throw damaged(source, QStringLiteral("the field count is not valid"));
        for (quint32 i = 0; i < fieldCount; ++i) {
            RecordsetField f;
            f.name = m_in.text();
            const qint32 type = m_in.get<qint32>();
            f.size = m_in.get<qint32>();
            const quint8 nullable = m_in.get<quint8>();
            // Any number can be cast to the enumeration, so the cases list those that are real
            // types and the rest are refused before f.type is set.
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
            m_columns.push_back(f);
        }
        checkFieldNames(m_columns, source);

        // Each value takes at least its tag byte: a row count the rest of the
        // file cannot hold is refused before any row is made.
        m_rowCount = m_in.get<quint64>();
        const quint64 left = quint64(m_in.bytesLeft());
        // Without fields the division would be by zero, so that case stands apart and allows no
        // rows. With 3 fields and 30 bytes left at most 10 rows are accepted.
        if (m_columns.empty() ? m_rowCount > 0 : m_rowCount > left / m_columns.size())
            throw damaged(source, QStringLiteral("its row count %1 does not fit its size").arg(m_rowCount));
    }

    quint64 rowCount() const { return m_rowCount; }

    bool next(std::vector<Value> &row) override
    {
        if (m_done)
            return false;
        if (m_rowsRead == m_rowCount) {
            // Bytes between the last row and the checksum mean that the row count does not tell
            // the whole story, so the file is refused instead of losing them quietly.
            if (!m_in.atEnd())
                throw damaged(m_source, QStringLiteral("data follow the last row"));
            m_done = true;
            return false;
        }
        const quint64 r = m_rowsRead++;
        // The old content need not be cleared, since the loop sets each place. The number r counts
        // from 0, and notValid adds 1 for the message.
        row.resize(m_columns.size());
        for (size_t c = 0; c < m_columns.size(); ++c)
            row[c] = readValue(m_columns[c], r);
        return true;
    }

private:
    RecordsetError notValid(const RecordsetField &f, quint64 r, const char *what) const
    {
        return damaged(m_source, QStringLiteral("row %1 holds %2 in the field \"%3\"").arg(r + 1).arg(QLatin1String(what), f.name),
                       {0, qint64(r + 1), f.name});
    }

    Value readValue(const RecordsetField &f, quint64 r)
    {
        const quint8 tag = m_in.get<quint8>();
        if (tag == TagNull)
            return Value::null();
        // The tag of a value must be the one its field's type gives, so a whole number in a Double
        // field is damage and is not converted.
        if (tag != tagFor(f.type))
            throw notValid(f, r, "a value of the wrong type");
        Value v;
        switch (tag) {
        case TagBool: {
            const quint8 b = m_in.get<quint8>();
            if (b > 1)
                throw notValid(f, r, "a value not valid");
            v = Value(b == 1);
            break;
        }
        case TagInteger:
            v = Value(m_in.get<qint64>());
            break;
        case TagDouble:
            v = Value(m_in.get<double>());
            break;
        case TagDate: {
            const QDate d = QDate::fromJulianDay(m_in.get<qint64>());
            const qint32 ms = m_in.get<qint32>();
            // A time of day runs from 0 to 86399999 ms; anything outside could not be made into a
            // QTime.
            if (!d.isValid() || ms < 0 || ms >= 86400000)
                throw notValid(f, r, "a date not valid");
            v = Value(QDateTime(d, QTime::fromMSecsSinceStartOfDay(ms)));
            break;
        }
        default: {
            QString text = m_in.text();
            if (f.type == FieldType::Text && f.size > 0 && text.size() > f.size)
                throw tooLong(m_source, f, qint64(r + 1), text.size());
            v = Value(std::move(text));
            break;
        }
        }
        // A value the field cannot hold (a Byte of 1000, NaN, a text
        // longer than its field) is damage, as it is in the XML form.
        try {
            return toFieldValue(f, v);
        } catch (const RecordsetError &) {
            throw notValid(f, r, "a value not valid");
        }
    }

    AdtgInput m_in;
    QString m_source;
    quint64 m_rowCount = 0;
    quint64 m_rowsRead = 0;
    bool m_done = false;
};

RecordsetError overflowError(const RecordsetField &f)
{
    return RecordsetError(RecordsetErr::NumericOverflow, QStringLiteral("Numeric field overflow in the field '%1'.").arg(f.name));
}

// A whole number of the type's range: exact from whole numbers and their
// texts, rounded half to even from anything else that converts to a number.
Value toWholeValue(const RecordsetField &f, const WholeSpec &w, const Value &v)
{
    if (v.isNull() || v.isEmpty())
        return Value::null();
    Value out;
    // Whole numbers are compared as they are and returned unchanged, without a detour by double
    // that would cost digits beyond 2^53.
    if (v.type() == Value::Type::Integer) {
        const qint64 n = v.toInteger();
        if (n < w.lo || (n > 0 && quint64(n) > w.hi))
            throw overflowError(f);
        return v;
    }
    // Digits are read exactly first: 9007199254740993, which has no exact double, stays itself in
    // an i8 field. A text that fails here, such as "12.0", still gets its chance in the conversion
    // below.
    if (v.isText() && wholeFromText(w, QStringView(v.toText()).trimmed(), &out))
        return out;
    const FieldConversion converted = convertForField(FieldType::Double, 0, v);
    if (converted.fault != ConversionFault::None)
        throw conversionError(f);
    // A half goes to the even neighbour under the default rounding mode: 2.5 becomes 2 and 3.5
    // becomes 4. Rounding comes before the range test, so 65535.4 still fits a ui2.
    const double d = std::nearbyint(converted.value.toDouble());
    // double(hi) + 1 is the first value above the range, also where hi
    // itself has no exact double.
    if (d < double(w.lo) || d >= double(w.hi) + 1.0)
        throw overflowError(f);
    // The literal is 2^63, the first double qint64 cannot hold. Just a ui8 gets past the range
    // test with more than that, and it stays a double.
    if (d < 9223372036854775808.0)
        return Value(qint64(d));
    return Value(d);
}

} // namespace

Value toFieldValue(const RecordsetField &f, const Value &v, bool checkSize)
{
    // Goes before the general conversion because these types have ranges of their own: a ui2 sits
    // in a Long field, which by itself would take more than 65535.
    if (const WholeSpec *w = wholeSpec(f.whole))
        return toWholeValue(f, *w, v);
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
        break;
    }
    // Overflow leaves the switch to end here, so the function throws on each path that has not
    // returned a value.
    throw overflowError(f);
}

// The text form that files hold and that LIKE in a filter is matched against, so a change here
// alters both. It takes no account of the system's language: True and False, a decimal point and
// ISO dates.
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
        // Milliseconds are written just when there are some, and dateTimeFromXml reads both forms
        // back.
        return dt.toString(dt.time().msec() != 0 ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz") : QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    }
    default:
        return v.toText();
    }
}

// Returns the first UTF-16 unit that XML 1.0 cannot carry, or -1 when there is none. Below U+0020
// it allows tab, line feed and carriage return.
int firstNonXmlChar(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D)
            return c;
        if (c == 0xFFFE || c == 0xFFFF)
            return c;
        if (QChar::isHighSurrogate(c)) {
            // A complete pair is one valid character, so the low half is stepped over here; met by
            // itself it is refused below.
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

QByteArray writeRecordsetXml(const std::vector<RecordsetField> &fields, const RecordsetRows &rows)
{
    // All texts are looked through before the first element is written, so the caller gets either
    // a complete document or an error. Each row must hold at least one value per field.
    for (const std::vector<Value> *row : rows) {
        for (size_t c = 0; c < fields.size(); ++c) {
            const Value &v = (*row)[c];
            if (!v.isText())
                continue;
            const int bad = firstNonXmlChar(v.toText());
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
    xml.writeNamespace(nsSchema, QStringLiteral("s"));
    xml.writeNamespace(nsDataType, QStringLiteral("dt"));
    xml.writeNamespace(nsRowset, QStringLiteral("rs"));
    xml.writeNamespace(nsRow, QStringLiteral("z"));

    // The schema and the rows must use the same names, so they are worked out once and used for
    // both.
    const std::vector<QString> names = xmlNames(fields);
    xml.writeStartElement(nsSchema, QStringLiteral("Schema"));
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
        // Written just where the XML name had to differ; without it the reader takes the XML name
        // as the field's own.
        if (names[i] != f.name)
            xml.writeAttribute(nsRowset, QStringLiteral("name"), f.name);
        xml.writeAttribute(nsRowset, QStringLiteral("number"), QString::number(i + 1));
        // acceptsNull may be unset, and then follows nullable, so a field that can hold Null may
        // also be given one.
        xml.writeAttribute(nsRowset, QStringLiteral("nullable"), f.acceptsNull.value_or(f.nullable) ? yes : no);
        if (f.hidden)
            xml.writeAttribute(nsRowset, QStringLiteral("hidden"), yes);
        xml.writeAttribute(nsRowset, QStringLiteral("writeunknown"), yes);
        const XmlType t = xmlType(f);
        // The attributes that follow belong to this empty element, which needs no end of its own;
        // the writeEndElement after them closes <s:AttributeType>.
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
        // rs:long is what lets typeFromXml tell a Memo from a Text, since both are written with
        // the type string.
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
        xml.writeEmptyElement(nsRow, QStringLiteral("row"));
        for (size_t c = 0; c < fields.size(); ++c) {
            const Value &v = (*row)[c];
            // The attribute is left out, and the reader starts each row from all Null, so Null and
            // empty values both come back as Null.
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

namespace {

RecordsetError rowsWithoutFields()
{
    // A row takes a byte per field in this form: rows of no field could not
    // be told from a damaged row count.
    return RecordsetError(RecordsetErr::NotSupported,
                          QStringLiteral("Rows without fields (hidden columns only) cannot be saved in the compact form; "
                                         "save them as XML."));
}

// The compact form's start: its mark and version, then the fields. The row
// count follows it.
void writeAdtgHead(QDataStream &out, const std::vector<RecordsetField> &fields)
{
    // AdtgRowReader's constructor reads these in the same order and widths, so the two must change
    // together. Of a field just name, type, size and nullable are kept: a whole-number type such
    // as ui8 comes back as its plain field type.
    out.writeRawData(adtgMagic.constData(), int(adtgMagic.size()));
    out << adtgVersion;
    out << quint32(fields.size());
    for (const RecordsetField &f : fields) {
        writeText(out, f.name);
        out << qint32(f.type) << qint32(f.size) << quint8(f.nullable ? 1 : 0);
    }
}

void writeAdtgRow(QDataStream &out, const std::vector<RecordsetField> &fields, const std::vector<Value> &row)
{
    for (size_t c = 0; c < fields.size(); ++c) {
        const Value &v = row[c];
        // The tag is all that is written for a Null or empty value, so a value takes at least one
        // byte, which the reader's test of the row count relies on.
        if (v.isNull() || v.isEmpty()) {
            out << quint8(TagNull);
            continue;
        }
        // The tag follows the field's type and not the value's, so values should already be of
        // that type. AdtgFileWriter::append converts them first; writeRecordsetAdtg writes them as
        // they are given.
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
            out << qint64(dt.date().toJulianDay()) << qint32(dt.time().msecsSinceStartOfDay());
            break;
        }
        case TagText:
        // tagFor does not give TagNull; it stands here so that the switch names each tag.
        case TagNull:
            writeText(out, v.toText());
            break;
        }
    }
}

} // namespace

QByteArray writeRecordsetAdtg(const std::vector<RecordsetField> &fields, const RecordsetRows &rows)
{
    if (fields.empty() && !rows.empty())
        throw rowsWithoutFields();
    QByteArray file;
    {
        QDataStream out(&file, QIODevice::WriteOnly);
        // Pins the way Qt writes its types, so the bytes stay the same when the program is built
        // with a newer Qt.
        out.setVersion(QDataStream::Qt_6_0);
        writeAdtgHead(out, fields);
        out << quint64(rows.size());
        for (const std::vector<Value> *row : rows)
            writeAdtgRow(out, fields, *row);
    }
    // The checksum covers all that stands before it, the mark and the row count included, and
    // takes the last 32 bytes of the file.
    file += QCryptographicHash::hash(file, QCryptographicHash::Sha256);
    return file;
}

struct AdtgFileWriter::Data
{
    std::vector<RecordsetField> fields;
    QString name;
    QFile file;
    QDataStream out;
    qint64 countAt = 0; // where the row count goes
    quint64 rows = 0;

    // Called right after the call that failed, whose error number it takes:
    // the cause (a full disk, a failing one, no right to write) comes first.
    RecordsetError failure(const QString &why) const
    {
        // Must stay the first statement: building the texts below may itself change errno.
        const int error = errno;
        return RecordsetError(fileFailureNumber(error, RecordsetErr::DiskError),
                              fileFailureText(QString::fromUtf8("Kan ikke skrive datasettet til filen '%1'").arg(name),
                                              error, why));
    }

    void check()
    {
        // A stream keeps its failed status until it is reset, so one look after a whole row finds
        // a write that failed anywhere in it.
        if (out.status() != QDataStream::Ok || file.error() != QFileDevice::NoError)
            throw failure(file.errorString());
    }
};

AdtgFileWriter::AdtgFileWriter(int fd, const std::vector<RecordsetField> &fields, const QString &name)
    : d(std::make_unique<Data>())
{
    d->fields = fields;
    d->name = name;
    // The descriptor stays the caller's and is left open afterwards. Writing alone would not do,
    // since finish reads the file back for the checksum.
    if (!d->file.open(fd, QIODevice::ReadWrite, QFileDevice::DontCloseHandle))
        throw d->failure(d->file.errorString());
    d->out.setDevice(&d->file);
    d->out.setVersion(QDataStream::Qt_6_0);
    writeAdtgHead(d->out, d->fields);
    // Taken right after the head, this is where the 0 below goes. It holds the place of the real
    // count, which finish writes over it in the same 8 bytes.
    d->countAt = d->file.pos();
    d->out << quint64(0);
    d->check();
}

// Does not finish the file: without a call of finish it keeps the row count 0 and has no checksum,
// and checkRecordsetAdtg will not accept it.
AdtgFileWriter::~AdtgFileWriter() = default;

void AdtgFileWriter::append(std::vector<Value> &row)
{
    if (d->fields.empty())
        throw rowsWithoutFields();
    // A short row is filled up with Null and a long one loses what is beyond the fields. The
    // caller's vector is changed, here and by the conversions below.
    row.resize(d->fields.size(), Value::null());
    // All values are converted before the first byte is written, so a value that does not fit
    // leaves no half row in the file.
    for (size_t i = 0; i < d->fields.size(); ++i)
        row[i] = toFieldValue(d->fields[i], row[i]);
    writeAdtgRow(d->out, d->fields, row);
    ++d->rows;
    d->check();
}

void AdtgFileWriter::finish()
{
    // Must be read before the seek back to the count, since it marks the end of the rows and so
    // how much the checksum covers. Call finish once, after the last append.
    const qint64 end = d->file.pos();
    if (!d->file.seek(d->countAt))
        throw d->failure(d->file.errorString());
    d->out << d->rows;
    // The count has to be in the file before it is read back, and the hash starts from the first
    // byte, so both steps come before the loop.
    if (!d->file.flush() || !d->file.seek(0))
        throw d->failure(d->file.errorString());
    d->check();
    // The checksum covers the row count, so it is had by reading the file back.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (qint64 left = end; left > 0;) {
        const qint64 n = d->file.read(piece.data(), std::min<qint64>(left, piece.size()));
        if (n <= 0)
            throw d->failure(n < 0 ? d->file.errorString() : QStringLiteral("the file ends too soon"));
        hash.addData(QByteArrayView(piece.constData(), n));
        left -= n;
    }
    const QByteArray sum = hash.result();
    // The loop has read exactly up to the end of the rows, so the file stands where the checksum
    // belongs and no seek is needed.
    if (d->file.write(sum) != sum.size() || !d->file.flush())
        throw d->failure(d->file.errorString());
}

quint64 AdtgFileWriter::rowCount() const
{
    return d->rows;
}

bool isRecordsetAdtg(const QByteArray &data)
{
    // Looks at the leading mark alone; the version is checked by AdtgRowReader and the checksum by
    // checkRecordsetAdtg.
    return data.startsWith(adtgMagic);
}

RecordsetError recordsetFileNotFound(const QString &path)
{
    return RecordsetError(RecordsetErr::FileNotFound,
                          QString::fromUtf8("Finner ikke filen '%1'. Kontroller at den er levert, og at innstillingen "
                                            "som nevner den, har riktig mappe og navn.")
                              .arg(path));
}

RecordsetError recordsetUnreadable(const QString &path, const QString &why)
{
    return RecordsetError(RecordsetErr::DiskError,
                          withDetail(QString::fromUtf8("Kan ikke lese filen '%1'. Kontroller at programmet har lov "
                                                       "til å lese den, og at disken svarer, og prøv igjen.")
                                         .arg(path),
                                     why));
}

quint64 checkRecordsetXmlText(QIODevice &in, const QString &source)
{
    XmlTextPieces text(in, source);
    QString piece;
    // The pieces are thrown away: the loop runs to find text that is not valid in its encoding and
    // to count the characters. It leaves the device at its end, so the caller must go back to the
    // start before making a reader.
    while (text.next(piece)) {
    }
    if (text.failure())
        throw *text.failure();
    return xmlValueBudget(text.characters());
}

void checkRecordsetAdtg(QIODevice &in, const QString &source)
{
    const qint64 size = in.size();
    const QByteArray start = in.read(adtgMagic.size() + 2);
    // The shortest start is 11 bytes of mark and 2 of version, and with the checksum a file needs
    // at least 45 bytes. A file that is shorter or lacks the mark is refused before anything is
    // hashed.
    if (!isRecordsetAdtg(start) || size < start.size() + hashSize)
        throw damaged(source, QStringLiteral("it ends too soon"));
    if (!in.seek(0))
        throw recordsetUnreadable(source, in.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray piece(1 << 20, Qt::Uninitialized);
    // Hashes everything but the last 32 bytes, a piece at a time, so a large file need not fit in
    // memory.
    for (qint64 left = size - hashSize; left > 0;) {
        const qint64 n = in.read(piece.data(), std::min<qint64>(left, piece.size()));
        if (n <= 0)
            throw recordsetUnreadable(source, n < 0 ? in.errorString() : QStringLiteral("the file ends too soon"));
        hash.addData(QByteArrayView(piece.constData(), n));
        left -= n;
    }
    // The loop stopped right before the checksum, so this read gets exactly those bytes.
    if (in.read(hashSize) != hash.result())
        throw damaged(source, QStringLiteral("its checksum does not match (cut short or changed)"));
}

std::unique_ptr<RecordsetRowReader> recordsetXmlRows(QIODevice &in, const QString &source, quint64 valueBudget)
{
    // The reader keeps a reference to the device, which must outlive it and stand at the start of
    // the text. valueBudget is meant to be what checkRecordsetXmlText returned for the same text.
    return std::make_unique<XmlRowReader>(in, source, valueBudget);
}

std::unique_ptr<RecordsetRowReader> recordsetAdtgRows(QIODevice &in, const QString &source)
{
    // Expects a device that has passed checkRecordsetAdtg and stands at its start again; it too
    // must outlive the reader.
    return std::make_unique<AdtgRowReader>(in, source);
}

namespace {

RecordsetContent readAll(RecordsetRowReader &reader)
{
    RecordsetContent content;
    content.fields = reader.columns();
    std::vector<Value> row;
    // The exchange moves the row into the result and leaves an empty vector, so each call of next
    // fills a new one and no values are copied.
    while (reader.next(row))
        content.rows.push_back(std::exchange(row, {}));
    return content;
}

} // namespace

RecordsetContent readRecordsetXml(const QByteArray &data, const QString &source)
{
    QBuffer in;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    const quint64 budget = checkRecordsetXmlText(in, source);
    // The check has read the buffer to its end, and the reader needs the text from the beginning.
    in.seek(0);
    XmlRowReader reader(in, source, budget);
    return readAll(reader);
}

RecordsetContent readRecordsetAdtg(const QByteArray &data, const QString &source)
{
    QBuffer in;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    checkRecordsetAdtg(in, source);
    // As with XML, the check leaves the buffer at its end, while AdtgRowReader starts by stepping
    // over the mark.
    in.seek(0);
    AdtgRowReader reader(in, source);
    return readAll(reader);
}

} // namespace br
