// Files found by fuzzing the saved-recordset readers, kept as they were
// found or made the same way: each must fail with a numbered error at once,
// never take memory or time out of proportion to its size.

#include "CompactRecordset.h"
#include "recordset/PersistedRecordset.h"
#include "recordset/RecordsetFormats.h"
#include "TestHelpers.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace br {
namespace {

using test::compactFile;
using test::errorOf;
using test::T;

QString fixture(const char *name)
{
    return QStringLiteral(BR_TEST_FIXTURES "/recordsets/") + T(name);
}

void field(QDataStream &out, const char *name, FieldType type, int size = 0)
{
    const QByteArray n(name);
    out << quint32(n.size());
    out.writeRawData(n.constData(), int(n.size()));
    out << qint32(type) << qint32(size) << quint8(1);
}

// A compact file of one field and one row holding `write`'s value.
QByteArray oneValue(FieldType type, int size, const std::function<void(QDataStream &)> &write)
{
    return compactFile([&](QDataStream &out) {
        out << quint32(1);
        field(out, "Value", type, size);
        out << quint64(1);
        write(out);
    });
}

class RecordsetFuzz : public ::testing::Test
{
protected:
    // The error number and description opening the bytes gives.
    int openError(const QByteArray &bytes, QString *why = nullptr)
    {
        const QString file = dir.filePath(T("fuzz"));
        EXPECT_TRUE(test::writeBytes(file, bytes));
        return errorOf([&] { PersistedRecordset::open(file); }, why);
    }

    QTemporaryDir dir;
};

TEST_F(RecordsetFuzz, ARowCountTheFileCannotHoldIsRefusedBeforeAnyRowIsMade)
{
    QString why;
    EXPECT_EQ(openError(test::fileBytes(fixture("fuzz-no-fields-huge-row-count.dat")), &why), 3343);
    EXPECT_TRUE(why.contains(T("row count"))) << why.toStdString();

    const QByteArray oneFieldManyRows = compactFile([](QDataStream &out) {
        out << quint32(1);
        field(out, "ID", FieldType::Long);
        out << (quint64(1) << 62) << quint8(0) << quint8(0); // room for two of the 2^62 rows
    });
    EXPECT_EQ(openError(oneFieldManyRows), 3343);

    const QByteArray manyFields = compactFile([](QDataStream &out) { out << quint32(0xFFFFFFFF) << quint64(0); });
    EXPECT_EQ(openError(manyFields), 3343);
}

TEST_F(RecordsetFuzz, AValueItsFieldCannotHoldIsDamage)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"a Byte of 1000000", oneValue(FieldType::Byte, 0, [](QDataStream &o) { o << quint8(2) << qint64(1000000); })},
        {"an Integer of 40000", oneValue(FieldType::Integer, 0, [](QDataStream &o) { o << quint8(2) << qint64(40000); })},
        {"NaN", oneValue(FieldType::Double, 0, [](QDataStream &o) { o << quint8(3) << std::nan(""); })},
        {"infinity", oneValue(FieldType::Currency, 0, [](QDataStream &o) { o << quint8(3) << HUGE_VAL; })},
    };
    for (const Case &c : cases) {
        QString why;
        EXPECT_EQ(openError(c.bytes, &why), 3343) << c.name;
        EXPECT_TRUE(why.contains(T("\"Value\""))) << c.name << ": " << why.toStdString();
    }

    // The same values in the XML form fail the same way.
    const auto xml = [](const char *type, const char *value) {
        return QByteArray("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
                          "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
                          "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
                          "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>"
                          "<s:AttributeType name='Value' rs:number='1'><s:datatype ")
               + type + "/></s:AttributeType></s:ElementType></s:Schema><rs:data><z:row Value='" + value
               + "'/></rs:data></xml>";
    };
    EXPECT_EQ(openError(xml("dt:type='ui1'", "1000000")), 3343);
    EXPECT_EQ(openError(xml("dt:type='float'", "NaN")), 3343);
    EXPECT_EQ(openError(xml("dt:type='string' dt:maxLength='6'", "sekser")), 0);

    // A text longer than the width the file declares is no damage: the
    // file is whole and the value too long for it, told as that in either
    // form, with the field, its width and the value's length.
    const QByteArray tooLong[] = {oneValue(FieldType::Text, 5,
                                           [](QDataStream &o) {
                                               o << quint8(4) << quint32(6);
                                               o.writeRawData("sekser", 6);
                                           }),
                                  xml("dt:type='string' dt:maxLength='5'", "sekser")};
    for (const QByteArray &bytes : tooLong) {
        QString why;
        EXPECT_EQ(openError(bytes, &why), 3163);
        EXPECT_TRUE(why.contains(T("feltet 'Value' har plass til 5 tegn, men verdien i rad 1 har 6 tegn")))
            << why.toStdString();
        EXPECT_FALSE(why.contains(T("skadet"))) << why.toStdString();
    }
}

TEST_F(RecordsetFuzz, XmlRowsThatLeaveOutMostValuesCannotStandForMoreThanTheFileHolds)
{
    // 2,000 fields and 20,000 empty rows: about 200 KB standing for forty
    // million values.
    QByteArray bytes("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
                     "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
                     "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>");
    for (int i = 0; i < 2000; ++i)
        bytes += "<s:AttributeType name='f" + QByteArray::number(i) + "'/>";
    bytes += "</s:ElementType></s:Schema><rs:data>";
    for (int i = 0; i < 20000; ++i)
        bytes += "<z:row/>";
    bytes += "</rs:data></xml>";
    QString why;
    EXPECT_EQ(openError(bytes, &why), 3343);
    EXPECT_TRUE(why.contains(T("leave out"))) << why.toStdString();

    // Rows of a few fields with values left out are read as ever.
    QByteArray few("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
                   "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
                   "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>");
    for (int i = 0; i < 40; ++i)
        few += "<s:AttributeType name='f" + QByteArray::number(i) + "'/>";
    few += "</s:ElementType></s:Schema><rs:data>";
    for (int i = 0; i < 20000; ++i)
        few += "<z:row f0='" + QByteArray::number(i) + "'/>";
    few += "</rs:data></xml>";
    const QString file = dir.filePath(T("few.xml"));
    ASSERT_TRUE(test::writeBytes(file, few));
    EXPECT_EQ(PersistedRecordset::open(file).RecordCount(), 20000);
}

TEST_F(RecordsetFuzz, RowsWithoutFieldsAreNotWrittenInTheCompactForm)
{
    RecordsetField hidden;
    hidden.name = T("Key");
    hidden.hidden = true;
    PersistedRecordset rs({hidden});
    rs.appendRow({});
    EXPECT_EQ(errorOf([&] { rs.Save(dir.filePath(T("rows.dat")), PersistFormat::ADTG); }), 3251);
    rs.Save(dir.filePath(T("rows.xml")), PersistFormat::XML);
    EXPECT_EQ(PersistedRecordset::open(dir.filePath(T("rows.xml"))).RecordCount(), 1);
}

TEST(RecordsetFilterFuzz, DeepParenthesesAreRefusedAndLongChainsWork)
{
    RecordsetField id;
    id.name = T("ID");
    id.type = FieldType::Long;
    PersistedRecordset rs({id});
    rs.appendRow({Value(1)});
    rs.appendRow({Value(2)});

    const QString deep = QString(50000, u'(') + T("ID = 1") + QString(50000, u')');
    QString why;
    EXPECT_EQ(errorOf([&] { rs.setFilter(deep); }, &why), 3001);
    EXPECT_TRUE(why.contains(T("nested"))) << why.left(200).toStdString();
    const QString nested = QString(64, u'(') + T("ID = 1") + QString(64, u')');
    rs.setFilter(nested);
    EXPECT_EQ(rs.RecordCount(), 1);

    // A chain of many terms is one level of the filter, in parsing and in matching.
    QStringList terms;
    for (int i = 0; i < 100000; ++i)
        terms << T("ID <> 3");
    rs.setFilter(terms.join(T(" AND ")) + T(" AND ID = 2 OR ") + terms.join(T(" OR ")));
    EXPECT_EQ(rs.RecordCount(), 2);
    rs.setFilter(terms.join(T(" AND ")) + T(" AND ID = 2"));
    EXPECT_EQ(rs.RecordCount(), 1);
}

} // namespace
} // namespace br
