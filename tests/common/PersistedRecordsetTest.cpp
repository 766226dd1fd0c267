/*
 * Takes PersistedRecordset through its life: rows are built in memory, saved as XML or in the
 * compact ADTG form, opened again, walked, filtered and edited. The data comes from small
 * builders, from fixture files laid out as other programs save them, and from good files damaged
 * on purpose. Refusals are checked by error number through errorOf, or by catching RecordsetError
 * where its text matters too. Tests that write files use a temporary folder held by their fixture.
 * expectContent is the common check of fields and rows, both for files read and for files saved
 * again.
 */
#include "recordset/PersistedRecordset.h"
#include "recordset/RecordsetFormats.h"
#include "TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <limits>

#include <sys/resource.h>

using namespace br;

namespace {

using test::T;
using test::errorOf;

// Without a time this is midnight, which is also what a date text without a time is expected to
// become.
QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Builds a field that may be Null unless told otherwise. acceptsNull and whole keep their
// defaults; comparisons fall back on nullable where acceptsNull is not set.
RecordsetField fld(const char *name, FieldType type, int size = 0, bool nullable = true)
{
    RecordsetField f;
    f.name = T(name);
    f.type = type;
    f.size = size;
    f.nullable = nullable;
    return f;
}

// The engine error number a call raises; 0 when it raises none.
const QString nsSchema = T("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
// The layout test finds elements by these namespace addresses and not by their prefixes, which are
// free to differ between files.
const QString nsDataType = T("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
const QString nsRowset = T("urn:schemas-microsoft-com:rowset");
const QString nsRow = T("#RowsetSchema");

class PersistedRecordsetTest : public ::testing::Test
{
protected:
    // Just builds the name; nothing is created, so a test can also use it for a file that must be
    // missing.
    QString path(const char *name) const { return dir.filePath(T(name)); }

    // Replaces what the file held, and closes it on return. A failed ASSERT leaves this helper and
    // not the calling test, which then goes on with the old file.
    void writeBytes(const QString &file, const QByteArray &bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Every field type; the third row is Null wherever a field allows it.
    static std::vector<RecordsetField> allTypeFields()
    {
        // Rows give their values by position in this list, so a field added or moved here changes
        // allTypeRows too. ID, at index 3, is the one that allows no Null, and the name "Beløp i
        // alt" has blanks that XML does not allow in a name.
        return {fld("Flag", FieldType::Boolean), fld("Small", FieldType::Byte), fld("Short", FieldType::Integer),
                fld("ID", FieldType::Long, 0, false), fld("Price", FieldType::Currency),
                fld("Ratio", FieldType::Single), fld("Amount", FieldType::Double), fld("Stamp", FieldType::Date),
                fld("Name", FieldType::Text, 50), fld("Note", FieldType::Memo), fld("Beløp i alt", FieldType::Double)};
    }
    static std::vector<std::vector<Value>> allTypeRows()
    {
        // One Null for each of the eleven fields; ID then gets a number because it may not be
        // Null.
        std::vector<Value> nulls(11, Value::null());
        nulls[3] = 3;
        // The values sit at the edges of their types, such as 255, -32768 and the four decimals of
        // a Currency. The line break and tab must be written as character references in XML, since
        // a reader turns bare ones in an attribute into blanks. 30 December 1899 is day zero of
        // the Date type.
        return {{true, 255, -32768, qint64(2147483647), -12.3456, 1.1, -0.1, at(2024, 3, 5, 14, 7, 9),
                 T("Blåbær ÆØÅ æøå"), T("&<>\"' første linje\r\nandre\tlinje"), 1e21},
                {false, 0, 32767, qint64(-2147483648LL), 0.5, -2.5, 1e-7, at(1899, 12, 30), T(""), T(""), -0.0001},
                nulls};
    }
    static PersistedRecordset allTypes()
    {
        PersistedRecordset rs(allTypeFields());
        for (std::vector<Value> &row : allTypeRows())
            rs.appendRow(std::move(row));
        return rs;
    }

    // Each test gets a new folder, which is deleted with its contents when the test ends.
    QTemporaryDir dir;
};

// The parameter is the file format, so a test written for this class runs once for each format
// listed at the instantiation.
class RoundTrip : public PersistedRecordsetTest, public ::testing::WithParamInterface<PersistFormat>
{
};

TEST_P(RoundTrip, KeepsFieldsAndValuesOfEveryType)
{
    PersistedRecordset original = allTypes();
    original.Save(path("data.rs"), GetParam());
    PersistedRecordset back = PersistedRecordset::open(path("data.rs"));

    ASSERT_EQ(back.fieldCount(), original.fieldCount());
    for (int i = 0; i < original.fieldCount(); ++i) {
        SCOPED_TRACE(original.fieldName(i).toStdString());
        EXPECT_EQ(back.field(i).name, original.field(i).name);
        EXPECT_EQ(back.field(i).type, original.field(i).type);
        EXPECT_EQ(back.field(i).size, original.field(i).size);
        EXPECT_EQ(back.field(i).nullable, original.field(i).nullable);
    }
    ASSERT_EQ(back.RecordCount(), 3);
    EXPECT_EQ(back.AbsolutePosition(), 0);
    // Both recordsets are stepped side by side below, so both have to start at row 0; the opened
    // one is there already.
    original.MoveFirst();
    for (int r = 0; r < 3; ++r, back.MoveNext(), original.MoveNext()) {
        for (int i = 0; i < original.fieldCount(); ++i) {
            SCOPED_TRACE(testing::Message() << "row " << r << " field " << original.fieldName(i).toStdString());
            // Same type and value: Null stays Null, "" stays "", True stays a boolean.
            EXPECT_EQ(back.value(i), original.value(i)) << back.value(i).toText().toStdString();
        }
    }
    EXPECT_TRUE(back.Eof());
}

// The function turns the parameter into the end of the test's name, so a failure says XML or ADTG
// and not a number.
INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip, ::testing::Values(PersistFormat::XML, PersistFormat::ADTG),
                         [](const auto &info) { return info.param == PersistFormat::XML ? "XML" : "ADTG"; });

TEST_F(PersistedRecordsetTest, XmlHasTheRowsetLayout)
{
    allTypes().Save(path("data.xml"), PersistFormat::XML);
    const QByteArray bytes = test::fileBytes(path("data.xml"));

    // Reads the file as XML and does not compare its text, so quotes, blanks and the order of
    // attributes may change without breaking the test.
    QXmlStreamReader xml(bytes);
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), u"xml");
    QHash<QString, QString> ns;
    for (const QXmlStreamNamespaceDeclaration &d : xml.namespaceDeclarations())
        ns.insert(d.prefix().toString(), d.namespaceUri().toString());
    EXPECT_EQ(ns.value(T("s")), nsSchema);
    EXPECT_EQ(ns.value(T("dt")), nsDataType);
    EXPECT_EQ(ns.value(T("rs")), nsRowset);
    EXPECT_EQ(ns.value(T("z")), nsRow);

    QStringList types;
    QStringList nullFlags; // rs:nullable on the field, rs:maybenull on its type
    std::vector<QXmlStreamAttributes> rows;
    QString schemaId, elementType;
    // An error ends the loop just as the end of the document does, which is why hasError is asked
    // afterwards.
    while (!xml.atEnd()) {
        if (!xml.readNext() || !xml.isStartElement())
            continue;
        if (xml.namespaceUri() == nsSchema && xml.name() == u"Schema")
            schemaId = xml.attributes().value(T("id")).toString();
        if (xml.namespaceUri() == nsSchema && xml.name() == u"ElementType")
            elementType = xml.attributes().value(T("name")).toString() + T("/") + xml.attributes().value(T("content")).toString();
        if (xml.namespaceUri() == nsSchema && xml.name() == u"AttributeType") {
            // Field numbers count from 1. types grows at the datatype element inside each field,
            // so here it still holds the number of fields before this one.
            EXPECT_EQ(xml.attributes().value(nsRowset, T("number")).toInt(), types.size() + 1);
            EXPECT_EQ(xml.attributes().value(nsRowset, T("writeunknown")), u"true");
            nullFlags << xml.attributes().value(nsRowset, T("nullable")).toString();
        }
        if (xml.namespaceUri() == nsSchema && xml.name() == u"datatype") {
            types << xml.attributes().value(nsDataType, T("type")).toString();
            // The datatype stands inside its AttributeType, so this completes the flag added last:
            // "true" becomes "true/true".
            nullFlags.back() += T("/") + xml.attributes().value(nsRowset, T("maybenull")).toString();
        }
        if (xml.namespaceUri() == nsRow && xml.name() == u"row")
            rows.push_back(xml.attributes());
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(schemaId, T("RowsetSchema"));
    EXPECT_EQ(elementType, T("row/eltOnly"));
    // In the order of allTypeFields. Text and Memo are both "string", so the type alone does not
    // tell them apart on reading.
    EXPECT_EQ(types, QStringList({T("boolean"), T("ui1"), T("i2"), T("int"), T("number"), T("r4"), T("float"), T("dateTime"),
                                  T("string"), T("string"), T("float")}));
    EXPECT_EQ(nullFlags[2], T("true/true"));
    EXPECT_EQ(nullFlags[3], T("false/false")); // ID
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].value(T("Flag")), u"True");
    EXPECT_EQ(rows[0].value(T("Price")), u"-12.3456");
    // A Single is written with the digits a Single needs; widened to a double first it would read
    // 1.10000002384186.
    EXPECT_EQ(rows[0].value(T("Ratio")), u"1.1");
    EXPECT_EQ(rows[0].value(T("Amount")), u"-0.1");
    EXPECT_EQ(rows[0].value(T("Stamp")), u"2024-03-05T14:07:09");
    EXPECT_EQ(rows[0].value(T("Name")), T("Blåbær ÆØÅ æøå"));
    EXPECT_EQ(rows[1].value(T("Flag")), u"False");
    // The empty text is written; a Null field is left out of its row.
    EXPECT_TRUE(rows[1].hasAttribute(T("Name")));
    EXPECT_FALSE(rows[2].hasAttribute(T("Name")));
    EXPECT_FALSE(rows[2].hasAttribute(T("Flag")));
    EXPECT_EQ(rows[2].value(T("ID")), u"3");
    EXPECT_TRUE(bytes.contains("Blåbær"));  // UTF-8, not character references
    EXPECT_FALSE(bytes.contains("Beløp i alt=")); // not an XML name: written under another name
}

TEST_F(PersistedRecordsetTest, ReadsXmlWrittenInTheRowsetLayoutByOthers)
{
    // The layout with single quotes, tabs, a field name carried in rs:name,
    // a row saved as an insert and no size on the whole numbers.
    writeBytes(path("ado.xml"), R"(<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'
	xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'
	xmlns:rs='urn:schemas-microsoft-com:rowset'
	xmlns:z='#RowsetSchema'>
<s:Schema id='RowsetSchema'>
	<s:ElementType name='row' content='eltOnly' rs:updatable='true'>
		<s:AttributeType name='SalesID' rs:number='1' rs:writeunknown='true'>
			<s:datatype dt:type='int' rs:precision='10' rs:fixedlength='true' rs:maybenull='false'/>
		</s:AttributeType>
		<s:AttributeType name='c1' rs:name='Sum of Amount' rs:number='2' rs:nullable='true' rs:writeunknown='true'>
			<s:datatype dt:type='number' rs:dbtype='currency' dt:maxLength='8' rs:precision='19' rs:fixedlength='true'/>
		</s:AttributeType>
		<s:AttributeType name='Note' rs:number='3' rs:nullable='true' rs:writeunknown='true'>
			<s:datatype dt:type='string' dt:maxLength='536870910' rs:long='true'/>
		</s:AttributeType>
		<s:extends type='rs:rowbase'/>
	</s:ElementType>
</s:Schema>
<rs:data>
	<z:row SalesID='7' c1='-10.5' Note='a&#x0D;&#x0A;b'/>
	<rs:insert>
		<z:row SalesID='8'/>
	</rs:insert>
</rs:data>
</xml>)");
    PersistedRecordset rs = PersistedRecordset::open(path("ado.xml"));
    ASSERT_EQ(rs.fieldCount(), 3);
    EXPECT_EQ(rs.field(0).type, FieldType::Long);
    // rs:maybenull is what decides here; the SalesID field carries no rs:nullable.
    EXPECT_FALSE(rs.field(0).nullable);
    // rs:name wins over the attribute's XML name, yet the row carries the value under c1.
    EXPECT_EQ(rs.field(1).name, T("Sum of Amount"));
    EXPECT_EQ(rs.field(1).type, FieldType::Currency);
    // rs:long is what makes a string field a Memo.
    EXPECT_EQ(rs.field(2).type, FieldType::Memo);
    ASSERT_EQ(rs.RecordCount(), 2);
    // Fields are found without regard to case, here and in the next line.
    EXPECT_EQ(rs.value("salesid"), Value(qint64(7)));
    EXPECT_EQ(rs.value("SUM OF AMOUNT"), Value(-10.5));
    EXPECT_EQ(rs.value("Note"), Value(T("a\r\nb")));
    rs.MoveNext();
    EXPECT_EQ(rs.value("SalesID"), Value(qint64(8)));
    // The inserted row has no Note attribute, which reads as Null and not as an empty text.
    EXPECT_TRUE(rs.value("Note").isNull());
}

// --- XML rowsets as other programs save them (fixtures written by hand) ---

QString fixture(const char *name)
{
    return QStringLiteral(BR_TEST_FIXTURES "/recordsets/") + T(name);
}

// Like at(), for the times with fractions of a second that it cannot give.
QDateTime atMs(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// What a field must look like after reading. The two Null flags are separate because files may set
// them apart: in ado-sales.xml most fields carry rs:nullable alone.
struct FieldExpect
{
    // Points to text owned elsewhere, which has to live as long as this record.
    const char *name;
    FieldType type;
    int size;
    bool nullable;    // rs:maybenull
    bool acceptsNull; // rs:nullable
};

// One fixture with all it must give; each row lists its values in the order of fields.
struct LayoutCase
{
    const char *file;
    std::vector<FieldExpect> fields;
    std::vector<std::vector<Value>> rows;
};

// Compares the fields first and then the rows. It moves the cursor and leaves it past the last
// row, so a caller that wants a row afterwards has to move again.
void expectContent(PersistedRecordset &rs, const std::vector<FieldExpect> &fields, const std::vector<std::vector<Value>> &rows)
{
    // Stops here on a wrong count, since the loops below would otherwise ask for fields that are
    // not there.
    ASSERT_EQ(rs.fieldCount(), int(fields.size()));
    for (size_t i = 0; i < fields.size(); ++i) {
        const RecordsetField &f = rs.field(int(i));
        SCOPED_TRACE(fields[i].name);
        EXPECT_EQ(f.name, T(fields[i].name));
        EXPECT_EQ(f.type, fields[i].type);
        EXPECT_EQ(f.size, fields[i].size);
        EXPECT_EQ(f.nullable, fields[i].nullable);
        // acceptsNull may be unset, and then nullable speaks for both flags.
        EXPECT_EQ(f.acceptsNull.value_or(f.nullable), fields[i].acceptsNull);
    }
    ASSERT_EQ(rs.RecordCount(), qint64(rows.size()));
    // MoveFirst raises 3021 on a recordset without rows.
    if (rows.empty())
        return;
    rs.MoveFirst();
    for (size_t r = 0; r < rows.size(); ++r, rs.MoveNext()) {
        for (size_t i = 0; i < fields.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "row " << r << " field " << fields[i].name);
            const Value v = rs.value(int(i));
            EXPECT_EQ(v, rows[r][i]) << v.toText().toStdString();
        }
    }
}

TEST(PersistedRecordsetXmlLayouts, GiveTheirFieldsRowsNullsAndValues)
{
    const Value N = Value::null();
    // Takes a qint64, so numbers beyond 32 bits such as 4294967295 reach the Value whole.
    const auto I = [](qint64 n) { return Value(n); };
    // Expected from three files: UTF-16 in both byte orders and Windows-1252. The euro sign and
    // the dash exist in Windows-1252 but not in Latin-1, so mixing up those two would show.
    const QString description = T("Blåbær, rødkål og ørret – €");
    const std::vector<FieldExpect> encodedFields = {{"ProductID", FieldType::Text, 20, false, false},
                                                    {"Description", FieldType::Text, 50, false, true}};
    // Some rows sit on a limit. Rounding nine digits of a second can carry: one stamp goes up to
    // 14:07:10 and another across New Year to 1 January 2025. 9007199254740993 is 2 to the 53rd
    // plus 1, which no double holds, so Big must keep it as a whole number although the field is a
    // Double. 18446744073709551615 is beyond a signed 64-bit number and is expected as a double.
    const LayoutCase cases[] = {
        // As ADO saves a table: Null fields left out of their row, the empty text kept.
        {"ado-sales.xml",
         {{"ID", FieldType::Long, 0, false, false},
          {"SalesType", FieldType::Integer, 0, false, true},
          {"CustomerName", FieldType::Text, 50, false, true},
          {"Paid", FieldType::Boolean, 0, false, true},
          {"Amount", FieldType::Currency, 0, false, true},
          {"DayEndDate", FieldType::Date, 0, false, true},
          {"Our Ref", FieldType::Memo, 0, false, true}},
         {{I(1), I(1), T("Kontantsalg"), true, 1234.5, at(2024, 3, 5, 14, 7, 9), T("Ola & Kari's <bestilling>\r\nlinje 2")},
          {I(2), I(2), T(""), false, -0.0001, at(1899, 12, 30), T("")},
          {I(3), N, N, N, N, N, N}}},
        // Field types declared in the schema and referenced from the row type.
        {"schema-level-fields.xml",
         {{"ProductID", FieldType::Text, 20, false, false},
          {"Description", FieldType::Text, 0, false, false},
          {"Price", FieldType::Double, 0, true, false}},
         {{T("1001"), T("Blåbærsyltetøy 450 g"), 39.9}, {T("1002"), T("Ål"), N}}},
        // Names only: every field holds texts.
        {"minimal-schema.xml",
         {{"CustomerID", FieldType::Text, 0, false, false}, {"Name", FieldType::Text, 0, true, false}},
         {{T("10001"), T("Butikken AS")}, {T("10002"), N}}},
        // Pending changes count as done: updates take the original's other
        // values (rs:forcenull makes one Null), inserts are rows, deletes not.
        {"pending-changes.xml",
         {{"ID", FieldType::Long, 0, false, false},
          {"Name", FieldType::Text, 50, true, true},
          {"Phone", FieldType::Text, 24, true, true}},
         {{I(1), T("Kiosken"), T("22 11 00 01")},
          {I(2), T("Bakeriet"), T("22 99 00 02")},
          {I(4), T("Fiskebua"), N},
          {I(12), T("Nytt lager"), T("22 11 00 12")},
          {I(13), T("Filial"), N}}},
        // Three hidden key columns of a join, all named ROWID, are no fields.
        {"hidden-columns.xml",
         {{"SALESID", FieldType::Double, 0, false, false},
          {"PRODUCTID", FieldType::Text, 20, false, true},
          {"CUSTOMERID", FieldType::Text, 50, false, true}},
         {{7.0, T("1001"), T("10001")}, {7.0, T("1002"), T("10001")}}},
        {"undeclared-attribute.xml",
         {{"ID", FieldType::Long, 0, false, false}, {"Qty", FieldType::Double, 0, true, true}},
         {{I(1), 2.5}, {I(2), N}}},
        // Fractions of a second of any length, rounded to the millisecond.
        {"fractions.xml",
         {{"Digits", FieldType::Byte, 0, false, false}, {"Stamp", FieldType::Date, 0, false, true}},
         {{I(0), atMs(2024, 3, 5, 14, 7, 9, 0)},
          {I(1), atMs(2024, 3, 5, 14, 7, 9, 500)},
          {I(2), atMs(2024, 3, 5, 14, 7, 9, 250)},
          {I(3), atMs(2024, 3, 5, 14, 7, 9, 125)},
          {I(4), atMs(2024, 3, 5, 14, 7, 9, 123)},
          {I(6), atMs(2024, 3, 5, 14, 7, 9, 123)},
          {I(7), atMs(2024, 3, 5, 14, 7, 9, 124)},
          {I(9), atMs(2024, 3, 5, 14, 7, 10, 0)},
          {I(9), atMs(2025, 1, 1, 0, 0, 0, 0)}}},
        // Whole numbers stay whole and exact; a ui8 beyond 64-bit range is a double.
        {"whole-types.xml",
         {{"Tiny", FieldType::Integer, 0, false, true},
          {"Word", FieldType::Long, 0, false, true},
          {"Count", FieldType::Double, 0, false, true},
          {"Big", FieldType::Double, 0, false, true},
          {"Huge", FieldType::Double, 0, false, true}},
         {{I(-128), I(0), I(0), I(std::numeric_limits<qint64>::min()), I(0)},
          {I(127), I(65535), I(4294967295LL), I(std::numeric_limits<qint64>::max()), I(std::numeric_limits<qint64>::max())},
          {I(-1), I(1), I(3000000000LL), I(9007199254740993LL), 18446744073709551615.0}}},
        {"utf16le-bom.xml", encodedFields, {{T("1001"), description}}},
        {"utf16be-bom.xml", encodedFields, {{T("1001"), description}}},
        {"windows-1252.xml", encodedFields, {{T("1001"), description}}},
    };
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.file);
        PersistedRecordset rs = PersistedRecordset::open(fixture(c.file));
        expectContent(rs, c.fields, c.rows);
    }
}

TEST(PersistedRecordsetXmlLayouts, WholeTypesKeepTheirRangeWhenWritten)
{
    PersistedRecordset rs = PersistedRecordset::open(fixture("whole-types.xml"));
    // stored counts just where error is 0; the empty Value in the other rows is a filler.
    struct Case { const char *field; Value value; Value stored; int error; };
    // Each range ends where the file's own type ends and not where the field type does: 128 is one
    // too many for Tiny although an Integer field could hold it, and 4294967296 is one too many
    // for Count. 3349 stands for out of range, 3421 for a text that is no number.
    const Case cases[] = {
        {"Tiny", -5, Value(qint64(-5)), 0},
        {"Tiny", 128, Value(), 3349},
        {"Tiny", T("12,5"), Value(qint64(12)), 0}, // half to even
        {"Word", -1, Value(), 3349},
        {"Count", 4294967296LL, Value(), 3349},
        {"Count", 3e9, Value(qint64(3000000000LL)), 0},
        {"Big", T("9007199254740993"), Value(qint64(9007199254740993LL)), 0},
        {"Big", 9.3e18, Value(), 3349},
        {"Huge", T("18446744073709551615"), Value(18446744073709551615.0), 0},
        {"Huge", -1, Value(), 3349},
        {"Huge", T("abc"), Value(), 3421},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " " << c.value.toText().toStdString());
        EXPECT_EQ(errorOf([&] { rs.Fields(T(c.field)) = c.value; }), c.error);
        if (c.error == 0) {
            EXPECT_EQ(rs.value(T(c.field)), c.stored);
        }
        // Drops the edit so that the next case starts from the row as read. It also runs after a
        // refused write, when no edit is open, and must not raise then.
        rs.CancelUpdate();
    }
}

TEST_F(PersistedRecordsetTest, XmlSavedAgainKeepsWhatWasRead)
{
    // Hidden columns, whole types and both Null flags come back as read, and
    // the file carries them as the layout documents them.
    for (const char *file : {"hidden-columns.xml", "whole-types.xml", "pending-changes.xml", "ado-sales.xml"}) {
        SCOPED_TRACE(file);
        PersistedRecordset original = PersistedRecordset::open(fixture(file));
        original.Save(path("again.xml"), PersistFormat::XML);
        PersistedRecordset back = PersistedRecordset::open(path("again.xml"));
        std::vector<FieldExpect> fields;
        // Holds the bytes that the name pointers in fields refer to. It is filled first and has to
        // outlive fields.
        std::vector<QByteArray> names;
        for (const RecordsetField &f : original.fields())
            names.push_back(f.name.toUtf8());
        for (size_t i = 0; i < original.fields().size(); ++i) {
            const RecordsetField &f = original.fields()[i];
            fields.push_back({names[i].constData(), f.type, f.size, f.nullable, f.acceptsNull.value_or(f.nullable)});
            // FieldExpect has no place for this flag, so it is compared here.
            EXPECT_EQ(back.field(int(i)).whole, f.whole);
        }
        std::vector<std::vector<Value>> rows;
        // Read after Save on purpose: saving must leave the recordset with its fields and rows.
        for (original.MoveFirst(); !original.Eof(); original.MoveNext()) {
            rows.emplace_back();
            for (int i = 0; i < original.fieldCount(); ++i)
                rows.back().push_back(original.value(i));
        }
        expectContent(back, fields, rows);
    }

    PersistedRecordset joined = PersistedRecordset::open(fixture("hidden-columns.xml"));
    joined.Save(path("joined.xml"), PersistFormat::XML);
    const QByteArray xml = test::fileBytes(path("joined.xml"));
    // Hidden columns are no fields of the recordset, yet it has to remember them to write them
    // back.
    EXPECT_EQ(xml.count("rs:hidden=\"true\""), 3);
    EXPECT_EQ(xml.count("=\"ROWID\""), 3); // the first under its own name, the others aliased
    EXPECT_TRUE(xml.contains("AAAR3tAAEAAAACfAAB"));
    // The compact form carries the fields only.
    joined.Save(path("joined.dat"), PersistFormat::ADTG);
    EXPECT_EQ(PersistedRecordset::open(path("joined.dat")).fieldCount(), 3);
}

TEST_F(PersistedRecordsetTest, XmlThatCannotBeReadIsRefusedWithItsReason)
{
    // A fixture that is missing gives empty bytes; its cases then fail on the reason and not here.
    const auto text = [](const char *name) {
        QFile f(fixture(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray whole = text("whole-types.xml");
    const QByteArray fractions = text("fractions.xml");
    const QByteArray pending = text("pending-changes.xml");
    const QByteArray schemaLevel = text("schema-level-fields.xml");
    // number is the error expected and reason a piece of its text that names the cause.
    struct Case { const char *name; QByteArray bytes; int number; const char *reason; };
    // Each row changes one thing in a file that can otherwise be read. If a replace finds nothing,
    // the file stays good, opens, and the case fails as "opened". The original row is taken out by
    // turning its tags into comment marks, so the XML stays well formed and the missing row is the
    // fault found. Cutting one byte off UTF-16 leaves half a character.
    const Case cases[] = {
        {"another encoding, not declared", text("windows-1252-undeclared.xml"), 3343, "not valid UTF-8"},
        {"an encoding not known", QByteArray(text("windows-1252.xml")).replace("windows-1252", "x-no-such-code"), 3343,
         "\"x-no-such-code\" is not known"},
        {"UTF-16 cut in a character", text("utf16le-bom.xml").chopped(1), 3343, "not valid UTF-16"},
        {"a chapter of child rows", text("hierarchical.xml"), 3251, "\"rsLines\""},
        {"i1 above its range", QByteArray(whole).replace("Tiny='127'", "Tiny='128'"), 3343, "\"Tiny\""},
        {"ui2 below its range", QByteArray(whole).replace("Word='0'", "Word='-1'"), 3343, "\"Word\""},
        {"ui8 beyond its range", QByteArray(whole).replace("18446744073709551615", "18446744073709551616"), 3343, "\"Huge\""},
        {"ten digits of a second", QByteArray(fractions).replace(".999999999'", ".9999999999'"), 3343, "\"Stamp\""},
        {"a changed row without its original", QByteArray(pending).replace("<rs:original>", "<!--").replace("</rs:original>", "-->"), 3343,
         "no original row"},
        {"a reference to no field type", QByteArray(schemaLevel).replace("<s:attribute type='Price'/>", "<s:attribute type='Cost'/>"), 3343,
         "\"Cost\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path("bad.xml"), c.bytes);
        // Caught by hand and not through errorOf, because the text of the error is checked as
        // well.
        try {
            PersistedRecordset::open(path("bad.xml"));
            ADD_FAILURE() << "opened";
        } catch (const RecordsetError &e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_TRUE(e.description().contains(T(c.reason))) << e.description().toStdString();
            // The message has to name the file, whatever the reason.
            EXPECT_TRUE(e.description().contains(path("bad.xml"))) << e.description().toStdString();
        }
    }
}

// Seven lines of two sales, with IDs 1 to 7 in row order, so that a list of IDs says which rows a
// filter lets through and in what order.
PersistedRecordset salesLines()
{
    PersistedRecordset rs({fld("ID", FieldType::Long), fld("SalesID", FieldType::Long), fld("TransType", FieldType::Integer),
                           fld("ProductID", FieldType::Text, 20), fld("Amount", FieldType::Double), fld("Stamp", FieldType::Date),
                           fld("Paid", FieldType::Boolean)});
    const auto line = [&](int id, int sale, int type, const char *product, const Value &amount, const QDateTime &stamp, bool paid) {
        rs.appendRow({id, sale, type, T(product), amount, stamp, paid});
    };
    // The values are picked for the filters: a stamp one second before midnight, one product in
    // two spellings of case, a quote inside a name, the letters æ, ø and å, and one Null amount.
    line(1, 7, 1, "Blåbær", 100.0, at(2024, 3, 4, 23, 59, 59), true);
    line(2, 7, 2, "ØL", -12.5, at(2024, 3, 5), false);
    line(3, 7, 0, "AVRUNDING", 0.25, at(2024, 3, 5, 10), true);
    line(4, 7, 15, "O'Brien", 50.0, at(2024, 3, 6), false);
    line(5, 8, 1, "Zebra", Value::null(), at(2024, 3, 6), true);
    line(6, 8, 0, "ål", 3.0, at(2024, 3, 7), false);
    line(7, 8, 1, "Avrunding", 0.5, at(2024, 3, 7), true);
    return rs;
}

// Returns the IDs of the rows the filter lets through, in order. It leaves the cursor past the
// last row.
std::vector<qint64> visibleIds(PersistedRecordset &rs)
{
    std::vector<qint64> ids;
    // MoveFirst would raise 3021 with no row to go to.
    if (rs.RecordCount() == 0)
        return ids;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        ids.push_back(rs.value("ID").toInteger());
    return ids;
}

struct FilterCase
{
    const char *criteria;
    std::vector<qint64> ids;
};

TEST(PersistedRecordsetFilter, SelectsTheMatchingRows)
{
    // Texts compare without regard to case, * and % both stand for any run of characters, and a
    // doubled quote is one quote. #3/7/2024# is month first, 7 March, so rows 6 and 7 fall out;
    // read as 3 July it would keep them. AND binds tighter than OR: without parentheses the sale 8
    // rows 5, 6 and 7 join row 3, with them just 3 and 6 are left.
    const FilterCase cases[] = {
        {"TransType >= 1 and TransType <= 2 and SalesID = 7", {1, 2}},
        {"TransType >= 1 and TransType <= 2 and ProductID <> 'Avrunding' and SalesID = 8", {5}},
        {"TransType = 15 and SalesID = 7", {4}},
        {"ProductID = 'blåbær'", {1}},
        {"ProductID = 'O''Brien'", {4}},
        {"ProductID LIKE 'a*'", {3, 7}}, // å is not a
        {"ProductID like '%L'", {2, 6}},
        {"ProductID LIKE '*v*d*'", {3, 7}},
        {"ProductID >= 'æ'", {2, 6}}, // æ, ø and å come after z
        {"ProductID < 'Zebra'", {1, 3, 4, 7}},
        {"Amount < 0", {2}},
        {"Amount <> 100", {2, 3, 4, 6, 7}}, // a Null amount matches nothing
        {"Amount = -12.5", {2}},
        {"Amount > '0,3'", {1, 4, 6, 7}},
        {"Stamp >= #2024-03-05# AND Stamp < #3/7/2024#", {2, 3, 4, 5}},
        {"Stamp = '2024-03-04 23:59:59'", {1}},
        {"Paid = True AND SalesID = 8", {5, 7}},
        {"Paid = 0", {2, 4, 6}},
        {"SalesID = 8 OR SalesID = 7 AND TransType = 0", {3, 5, 6, 7}},
        {"(SalesID = 8 OR SalesID = 7) AND TransType = 0", {3, 6}},
        {"[salesid] = 8 AND ((transtype = 1))", {5, 7}},
        {"SalesID = 9", {}},
        {"  ", {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const FilterCase &c : cases) {
        SCOPED_TRACE(c.criteria);
        // A new recordset for each row, so no filter carries over from the one before.
        PersistedRecordset rs = salesLines();
        rs.setFilter(T(c.criteria));
        EXPECT_EQ(rs.RecordCount(), qint64(c.ids.size()));
        // Setting a filter moves to the first row that matches. With none, the position is -1 and
        // both Eof and Bof are true.
        EXPECT_EQ(rs.AbsolutePosition(), c.ids.empty() ? -1 : 0);
        EXPECT_EQ(rs.Eof(), c.ids.empty());
        EXPECT_EQ(rs.Bof(), c.ids.empty());
        // Comes last because it moves the cursor, which the checks above look at.
        EXPECT_EQ(visibleIds(rs), c.ids);
    }
}

TEST(PersistedRecordsetFilter, RefusesABadCriteriaAndKeepsTheOldFilter)
{
    // 3265 is a field that does not exist. 3001 covers the rest: broken syntax, and a value that
    // does not fit its field, such as a text against a Long.
    const std::pair<const char *, int> cases[] = {
        {"Nope = 1", 3265},
        {"SalesID =", 3001},
        {"SalesID = 'abc'", 3001},
        {"ProductID = 'open", 3001},
        {"SalesID = 1 AND", 3001},
        {"(SalesID = 1", 3001},
        {"SalesID = 1)", 3001},
        {"Stamp = #notadate#", 3001},
        {"SalesID 7", 3001},
        {"Amount LIKE 5", 3001},
    };
    PersistedRecordset rs = salesLines();
    // The filter that has to survive each refusal below, with its text and its three rows.
    rs.setFilter(T("SalesID = 8"));
    for (const auto &[criteria, number] : cases) {
        SCOPED_TRACE(criteria);
        EXPECT_EQ(errorOf([&] { rs.setFilter(T(criteria)); }), number);
        EXPECT_EQ(rs.Filter(), T("SalesID = 8"));
        EXPECT_EQ(rs.RecordCount(), 3);
    }
    // An empty criteria takes the filter off again.
    rs.setFilter(QString());
    EXPECT_EQ(rs.RecordCount(), 7);
}

TEST_F(PersistedRecordsetTest, SaveWritesOnlyTheFilteredRows)
{
    PersistedRecordset rs = salesLines();
    rs.setFilter(T("SalesID = 8"));
    rs.Save(path("lines.xml"), PersistFormat::XML);
    PersistedRecordset back = PersistedRecordset::open(path("lines.xml"));
    // Opened again the recordset has no filter, so these three rows are what the file holds.
    EXPECT_EQ(visibleIds(back), (std::vector<qint64>{5, 6, 7}));
}

TEST(PersistedRecordsetCursor, MovesOverRowsAndReportsPosition)
{
    // No rows at all: both ends are true at once, and moving or reading raises 3021, no current
    // row.
    PersistedRecordset empty({fld("ID", FieldType::Long)});
    EXPECT_TRUE(empty.Eof());
    EXPECT_TRUE(empty.Bof());
    EXPECT_EQ(empty.AbsolutePosition(), -1);
    EXPECT_EQ(errorOf([&] { empty.MoveFirst(); }), 3021);
    EXPECT_EQ(errorOf([&] { empty.value("ID"); }), 3021);

    PersistedRecordset rs = salesLines();
    EXPECT_EQ(rs.AbsolutePosition(), 0);
    rs.MoveLast();
    EXPECT_EQ(rs.AbsolutePosition(), 6);
    // One step past the last row is allowed and gives Eof; the next step raises. The same holds at
    // the other end with Bof.
    rs.MoveNext();
    EXPECT_TRUE(rs.Eof());
    EXPECT_EQ(rs.AbsolutePosition(), -1);
    EXPECT_EQ(errorOf([&] { rs.MoveNext(); }), 3021);
    EXPECT_EQ(errorOf([&] { rs.value("ID"); }), 3021);
    // From Eof a step back lands on the last row, ID 7.
    rs.MovePrevious();
    EXPECT_EQ(rs.value("ID"), Value(qint64(7)));
    rs.MoveFirst();
    rs.MovePrevious();
    EXPECT_TRUE(rs.Bof());
    EXPECT_EQ(errorOf([&] { rs.MovePrevious(); }), 3021);
    // The cursor stands before the first row here, yet the unknown name is what gets reported, not
    // the missing row.
    EXPECT_EQ(errorOf([&] { rs.value("Missing"); }), 3265);

    rs.Close();
    EXPECT_FALSE(rs.isOpen());
    // After Close the error is 3420, which tells a closed recordset from one without a current
    // row.
    EXPECT_EQ(errorOf([&] { rs.MoveFirst(); }), 3420);
    EXPECT_EQ(errorOf([&] { rs.Save(T("/tmp/never.xml"), PersistFormat::XML); }), 3420);
}

TEST(PersistedRecordsetCursor, AddNewEditUpdateAndCancel)
{
    PersistedRecordset rs = salesLines();
    rs.MoveFirst();
    rs.MoveNext(); // on ID 2

    rs.AddNew();
    // 2 while a new row is being filled in, 1 while an existing row is edited, 0 when neither is
    // open.
    EXPECT_EQ(rs.EditMode(), 2);
    EXPECT_TRUE(rs.value("ID").isNull());
    rs.Fields("ID") = 8;
    rs.Fields("Amount") = T("12,50"); // a Norwegian number text converts
    // Day before month: this is 5 March, as the check on the stored row confirms.
    rs.Fields("Stamp") = T("05.03.2024");
    rs.CancelUpdate();
    EXPECT_EQ(rs.RecordCount(), 7);
    // The new row is gone and the cursor is back on the row it left for AddNew.
    EXPECT_EQ(rs.value("ID"), Value(qint64(2)));

    rs.AddNew();
    rs.Fields("ID") = 8;
    rs.Fields("Amount") = T("12,50");
    rs.Fields("Stamp") = T("05.03.2024");
    rs.Fields("Paid") = T("True");
    rs.Update();
    EXPECT_EQ(rs.EditMode(), 0);
    EXPECT_EQ(rs.RecordCount(), 8);
    // Rows count from 0, so the eighth row is number 7; new rows go to the end.
    EXPECT_EQ(rs.AbsolutePosition(), 7); // the new row is current
    EXPECT_EQ(rs.value("Amount"), Value(12.5));
    EXPECT_EQ(rs.value("Stamp"), Value(at(2024, 3, 5)));
    EXPECT_EQ(rs.value("Paid"), Value(true));

    // Writing a field edits the current row; a move stores the edit.
    rs.MoveFirst();
    rs.Fields("ProductID") = T("Endret");
    EXPECT_EQ(rs.EditMode(), 1);
    rs.MoveNext();
    rs.MovePrevious();
    EXPECT_EQ(rs.value("ProductID"), Value(T("Endret")));
    rs.Fields("ProductID") = T("Angret");
    rs.CancelUpdate();
    // Cancelling goes back to the last stored value, which is the first edit and not the product
    // the row began with.
    EXPECT_EQ(rs.value("ProductID"), Value(T("Endret")));

    // Values that do not fit are refused at the write.
    EXPECT_EQ(errorOf([&] { rs.Fields("ProductID") = QString(21, u'x'); }), 3163);
    EXPECT_EQ(errorOf([&] { rs.Fields("SalesID") = T("abc"); }), 3421);
    // An Integer field holds 16 bits and ends at 32767.
    EXPECT_EQ(errorOf([&] { rs.Fields("TransType") = 40000; }), 3349);
    EXPECT_EQ(errorOf([&] { rs.Fields("Stamp") = T("i morgen"); }), 3421);
    EXPECT_EQ(errorOf([&] { rs.Fields("Missing") = 1; }), 3265);
    // A refused write must not leave an edit open, or the next move would try to store it.
    EXPECT_EQ(rs.EditMode(), 0);
}

TEST(PersistedRecordsetFields, RefusesAFieldTwice)
{
    // Names differ in case alone, and since fields are found without regard to case they count as
    // the same field.
    EXPECT_EQ(errorOf([] { PersistedRecordset rs({fld("ID", FieldType::Long), fld("id", FieldType::Text, 5)}); }), 3191);
}

TEST_F(PersistedRecordsetTest, DamagedFilesFailClearly)
{
    // One good file of each form; the damaged ones are made from these, so each fails for the one
    // change made to it.
    allTypes().Save(path("good.xml"), PersistFormat::XML);
    allTypes().Save(path("good.dat"), PersistFormat::ADTG);
    const QByteArray xml = test::fileBytes(path("good.xml"));
    const QByteArray adtg = test::fileBytes(path("good.dat"));
    QByteArray flipped = adtg;
    // Turns one bit in the middle. The length stays right, so the checksum has to catch it.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x20);
    QByteArray badValue = xml;
    // The Null row is the third and has ID 3, which is why the message is expected to say row 3
    // and field ID.
    badValue.replace("ID=\"3\"", "ID=\"drei\"");
    QByteArray noSchema = xml;
    // Renames the start and end tags alike, so the XML stays well formed and just lacks its
    // schema.
    noSchema.replace("s:Schema", "s:Schemx");

    // The operator reads in Norwegian which file failed, where in it, and
    // what to do; the reader's own words follow on their own line.
    struct Case { const char *name; QByteArray bytes; const char *place; const char *detail; };
    // place has to be found in the first line of the message and detail in the second. An empty
    // place matches any text, and an empty detail leaves the second line unchecked.
    const Case cases[] = {
        {"empty", QByteArray(), "", ""},
        {"text", "hello, world\r\n", " (linje 1)", "(line 1)"},
        {"xml cut short", xml.left(xml.size() * 2 / 3), " (linje ", "Premature end of document"},
        {"xml cut at the end", xml.left(xml.size() - 8), " (linje ", "Premature end of document"},
        {"xml not closed well", QByteArray(xml).replace("</rs:data>", "</rs:dato>"), " (linje ", "(line "},
        {"xml value of a wrong type", badValue, ", rad 3, feltet ID)", "the value \"drei\" does not fit the field \"ID\" (line "},
        {"xml without schema", noSchema, " (linje ", "(line "},
        {"xml other root", "<root/>", " (linje 1)", "the root element is not <xml> (line 1)"},
        {"xml trailing text", xml + "<more/>", " (linje ", "(line "},
        {"adtg cut short", adtg.left(adtg.size() / 2), "", "its checksum does not match (cut short or changed)"},
        {"adtg cut in the header", adtg.left(12), "", "it ends too soon"},
        {"adtg a byte changed", flipped, "", "checksum"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path("bad"), c.bytes);
        try {
            PersistedRecordset::open(path("bad"));
            ADD_FAILURE() << "opened";
        } catch (const RecordsetError &e) {
            EXPECT_EQ(e.number(), 3343);
            const QStringList lines = e.description().split(u'\n');
            // The first line is fixed at both ends: the file's name in front and the advice at the
            // end, with the place in between.
            EXPECT_TRUE(lines.first().startsWith(T("Filen '%1' er ikke et lagret datasett, eller den er skadet").arg(path("bad"))))
                << e.description().toStdString();
            EXPECT_TRUE(lines.first().contains(T(c.place))) << e.description().toStdString();
            EXPECT_TRUE(lines.first().endsWith(T(". Lag filen på nytt, eller hent den igjen fra der den kom fra, og prøv igjen.")))
                << e.description().toStdString();
            if (*c.detail) {
                ASSERT_EQ(lines.size(), 2) << e.description().toStdString();
                EXPECT_TRUE(lines[1].contains(T(c.detail))) << e.description().toStdString();
            }
        }
    }
    // A file that is not there gets an error number and a text of its own, apart from those of a
    // damaged one.
    try {
        PersistedRecordset::open(path("missing.xml"));
        ADD_FAILURE() << "opened";
    } catch (const RecordsetError &e) {
        EXPECT_EQ(e.number(), 3024);
        EXPECT_TRUE(e.description().startsWith(T("Finner ikke filen '%1'. Kontroller").arg(path("missing.xml"))))
            << e.description().toStdString();
    }
}

TEST_F(PersistedRecordsetTest, SaveReplacesTheFileWholeOrNotAtAll)
{
    // Into a missing folder: a clear failure and no file.
    EXPECT_EQ(errorOf([&] { allTypes().Save(path("nowhere/data.xml"), PersistFormat::XML); }), 3043);
    EXPECT_FALSE(QFile::exists(path("nowhere/data.xml")));

    // Over an existing file: the new content replaces it.
    const QString file = path("data.xml");
    writeBytes(file, "old content");
    allTypes().Save(file, PersistFormat::XML);
    EXPECT_EQ(PersistedRecordset::open(file).RecordCount(), 3);
    // The bytes to compare with after each failed save below.
    const QByteArray saved = test::fileBytes(file);

    // A file-size limit makes the write fail halfway: the old file stays whole.
    PersistedRecordset big({fld("Note", FieldType::Memo)});
    // Far more than the 4096 bytes allowed below, in either format, so the write cannot succeed.
    big.appendRow({QString(100000, u'x')});
    for (PersistFormat format : {PersistFormat::XML, PersistFormat::ADTG}) {
        struct rlimit savedLimit;
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &savedLimit), 0);
        // Writing past the limit sends SIGXFSZ, which would end the test program by default.
        // Ignored, the write itself fails and Save gets to see the error.
        const auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = savedLimit;
        // Lowers the soft limit alone; the hard one stays, so the old value can be set again
        // without special rights.
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The limit holds for the whole process. The result is therefore kept and judged after the
        // limit is back, so that the test's own output is not cut off.
        const int number = errorOf([&] { big.Save(file, format); });
        ::setrlimit(RLIMIT_FSIZE, &savedLimit);
        std::signal(SIGXFSZ, savedHandler);

        EXPECT_EQ(number, 3026) << "a file that may grow no more is told as a full disk";
        EXPECT_EQ(test::fileBytes(file), saved);
        // Hidden files are listed too: a file half written under another name must not be left
        // behind.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{T("data.xml")});
    }
}

// Written a row at a time the compact form is the file Save writes for the
// same rows: values converted to their fields' types on the way (texts of
// numbers, a short row filled with Null), the row count in its place, and a
// checksum over more than one piece of the file read back.
TEST_F(PersistedRecordsetTest, TheCompactFormWrittenRowByRowIsTheSavedFile)
{
    std::vector<std::vector<Value>> many = allTypeRows();
    // Eight values for eleven fields, and texts where the fields want numbers, a date or a
    // Boolean. The result is compared with what appendRow makes of the same row, so both ways must
    // convert alike.
    many.push_back({T("Sann"), T("12"), T("-3"), T("44"), T("1,5"), 2, T("3.25"), T("2026-12-15 08:33:00")});
    const QString big(700000, u'ø'); // 1.4 MB of UTF-8
    many.push_back({Value(), Value(), Value(), 7, Value(), Value(), Value(), Value(), T("Langt"), big, Value()});
    many.push_back({Value(), Value(), Value(), 8, Value(), Value(), Value(), Value(), T("Langt"), big, Value()});
    const std::pair<const char *, std::vector<std::vector<Value>>> cases[] = {{"every type", many}, {"no rows", {}}};
    for (const auto &[name, rows] : cases) {
        SCOPED_TRACE(name);
        PersistedRecordset whole(allTypeFields());
        // A copy, because appendRow takes the row over and rows is needed again for the writer.
        for (std::vector<Value> row : rows)
            whole.appendRow(std::move(row));

        const QString file = path("rows.dat");
        // ReadWrite does not cut an existing file. The longer file of the first round would leave
        // its tail behind the short one without rows.
        QFile::remove(file);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::ReadWrite));
        {
            // Works on the handle of out, so the block ends the writer's life before the file is
            // closed.
            AdtgFileWriter writer(out.handle(), whole.fields(), file);
            for (std::vector<Value> row : rows)
                writer.append(row);
            // Has to follow the last append: the row count and the checksum are not known before.
            writer.finish();
            EXPECT_EQ(writer.rowCount(), rows.size());
        }
        out.close();
        const QByteArray written = test::fileBytes(file);
        EXPECT_EQ(written.size(), whole.saved().size());
        // Compared as a truth value, so a difference does not print megabytes of bytes; the sizes
        // above give the first hint.
        EXPECT_TRUE(written == whole.saved());
        EXPECT_EQ(PersistedRecordset::open(file).RecordCount(), qint64(rows.size()));
    }

    // A value its field cannot take is refused as appendRow refuses it.
    QFile out(path("bad.dat"));
    ASSERT_TRUE(out.open(QIODevice::ReadWrite));
    // No finish follows, since just the refusal of a row is looked at.
    AdtgFileWriter writer(out.handle(), allTypeFields(), out.fileName());
    // 1000 does not fit the Byte field Small, so the error is the one for a number out of range.
    std::vector<Value> bad = {Value(), 1000, Value(), 1};
    EXPECT_EQ(errorOf([&] { writer.append(bad); }), 3349);
}

TEST_F(PersistedRecordsetTest, TextsThatXmlCannotCarryAreRefusedBeforeWriting)
{
    PersistedRecordset rs({fld("Note", FieldType::Memo)});
    // XML 1.0 does not allow this control character, not even as a character reference.
    rs.appendRow({T("bell\x07")});
    EXPECT_EQ(errorOf([&] { rs.Save(path("bell.xml"), PersistFormat::XML); }), 3421);
    // The text is found before the file is made, so nothing is left to clean up.
    EXPECT_FALSE(QFile::exists(path("bell.xml")));
    // The compact form has no such limit and gives the text back unchanged.
    rs.Save(path("bell.dat"), PersistFormat::ADTG);
    EXPECT_EQ(PersistedRecordset::open(path("bell.dat")).value("Note"), Value(T("bell\x07")));
}

} // namespace
