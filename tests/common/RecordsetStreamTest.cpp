// The saved-recordset stream reads what PersistedRecordset::open reads, a
// row at a time: the same fields and rows from files of both forms written
// by hand, the same refusals of damaged ones, and texts whose characters
// fall across the pieces it reads.

#include "CompactRecordset.h"
#include "recordset/PersistedRecordset.h"
#include "recordset/RecordsetFormats.h"
#include "recordset/RecordsetStream.h"
#include "TestHelpers.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <sys/time.h>

namespace br {
namespace {

using test::compactFile;
using test::errorOf;
using test::T;

QByteArray streamFixture(const char *name)
{
    return test::fileBytes(QStringLiteral(BR_TEST_FIXTURES "/recordsets/") + T(name));
}

// Writes a 32-bit count and then the bytes. The count is of UTF-8 bytes, not characters: "Blåbær"
// has 6 characters and goes out as 8 bytes. Streaming the pointer itself would count and write the
// closing zero byte too.
void text(QDataStream &out, const char *utf8)
{
    const QByteArray n(utf8);
    out << quint32(n.size());
    out.writeRawData(n.constData(), int(n.size()));
}

// The order and widths are part of the format: the counted name, type and size as 32-bit numbers,
// then one byte.
void streamField(QDataStream &out, const char *name, FieldType type, int size = 0)
{
    text(out, name);
    out << qint32(type) << qint32(size) << quint8(1);
}

// ID Long, Name Text(10), Price Double, Day Date, Paid Boolean; two rows,
// the second with Nulls.
QByteArray handWrittenCompact(quint64 rowCount = 2, const char *secondName = "Ål")
{
    // Each value starts with a byte that tells what follows: 2 a 64-bit integer, 4 a counted text,
    // 3 a double, 5 a day number and a 32-bit number, 1 a single byte. A Null is the byte 0 alone.
    return compactFile([&](QDataStream &out) {
        out << quint32(5);
        streamField(out, "ID", FieldType::Long);
        streamField(out, "Name", FieldType::Text, 10);
        streamField(out, "Price", FieldType::Double);
        streamField(out, "Day", FieldType::Date);
        streamField(out, "Paid", FieldType::Boolean);
        // Goes out as the caller gives it, while two rows always follow; 1 or 3 thus makes a file
        // whose count disagrees with its rows.
        out << rowCount;
        out << quint8(2) << qint64(1001);
        out << quint8(4);
        text(out, "Blåbær");
        out << quint8(3) << 39.9;
        out << quint8(5) << qint64(QDate(2026, 3, 1).toJulianDay()) << qint32(3600000);
        out << quint8(1) << quint8(1);
        out << quint8(2) << qint64(1002);
        out << quint8(4);
        text(out, secondName);
        out << quint8(0) << quint8(0) << quint8(0);
    });
}

struct Read
{
    int error = 0;
    QString description;
    QStringList fields; // name:type:size
    std::vector<std::vector<Value>> rows;
};

Read byWholeFile(const QString &path)
{
    Read r;
    r.error = errorOf(
        [&] {
            PersistedRecordset rs = PersistedRecordset::open(path);
            for (const RecordsetField &f : rs.fields())
                r.fields << T("%1:%2:%3").arg(f.name).arg(int(f.type)).arg(f.size);
            for (qint64 i = 0; i < rs.RecordCount(); ++i, rs.MoveNext()) {
                std::vector<Value> row;
                for (int c = 0; c < rs.fieldCount(); ++c)
                    row.push_back(rs.value(c));
                r.rows.push_back(row);
            }
        },
        &r.description);
    return r;
}

// Two passes over the rows: the second must give what the first gave.
Read byStream(const QString &path)
{
    Read r;
    r.error = errorOf(
        [&] {
            auto rs = RecordsetStream::open(path);
            for (const RecordsetField &f : rs->fields())
                r.fields << T("%1:%2:%3").arg(f.name).arg(int(f.type)).arg(f.size);
            for (int pass = 0; pass < 2; ++pass) {
                std::vector<std::vector<Value>> rows;
                while (rs->next())
                    rows.push_back(rs->row());
                // Asking again after the end must not start over, and the last row must not
                // linger.
                EXPECT_FALSE(rs->next());
                EXPECT_TRUE(rs->row().empty());
                EXPECT_EQ(qint64(rows.size()), rs->rowCount());
                if (pass == 0)
                    r.rows = rows;
                else
                    EXPECT_EQ(rows, r.rows);
                // Without this the second pass would start at the end and find no rows.
                rs->rewind();
            }
        },
        &r.description);
    return r;
}

class RecordsetStreamTest : public ::testing::Test
{
protected:
    // Without a name each call writes the same path again. EXPECT is used because the ASSERT
    // macros return without a value, which a function that returns a path does not allow.
    QString write(const QByteArray &bytes, const char *name = "file")
    {
        const QString path = dir.filePath(T(name));
        EXPECT_TRUE(test::writeBytes(path, bytes));
        return path;
    }

    QTemporaryDir dir;
};

// The whole-file reader sets what is expected; the error numbers in the table keep the two readers
// from being wrong alike about a refusal.
TEST_F(RecordsetStreamTest, ReadsAndRefusesWhatTheWholeFileReaderDoes)
{
    const QByteArray pending = streamFixture("pending-changes.xml");
    const QByteArray whole = streamFixture("whole-types.xml");
    const QByteArray compact = handWrittenCompact();
    QByteArray flipped = compact;
    // One bit changes and the length stays, so only the content can give the damage away.
    flipped[40] = char(flipped[40] ^ 0x20);
    struct Case { const char *name; QByteArray bytes; int error; };
    // replace() changes the array it is called on, hence the copies of pending and whole, which
    // other cases use as they are. For "no rows" the 9 is the length of the opening rs:data tag:
    // it moves the start past the tag and is taken off the length again, which leaves what stands
    // between the tags.
    const Case cases[] = {
        // The XML layout as other programs save it.
        {"ado sales", streamFixture("ado-sales.xml"), 0},
        {"fractions", streamFixture("fractions.xml"), 0},
        {"hidden columns", streamFixture("hidden-columns.xml"), 0},
        {"minimal schema", streamFixture("minimal-schema.xml"), 0},
        {"pending changes", pending, 0},
        {"schema-level fields", streamFixture("schema-level-fields.xml"), 0},
        {"undeclared attribute", streamFixture("undeclared-attribute.xml"), 0},
        {"utf-16 be", streamFixture("utf16be-bom.xml"), 0},
        {"utf-16 le", streamFixture("utf16le-bom.xml"), 0},
        {"whole types", whole, 0},
        {"windows-1252", streamFixture("windows-1252.xml"), 0},
        {"no rows", QByteArray(pending).replace(pending.mid(pending.indexOf("<rs:data>") + 9,
                                                            pending.indexOf("</rs:data>") - pending.indexOf("<rs:data>") - 9),
                                                "\n"),
         0},
        // The compact form, as the export server writes it.
        {"compact", compact, 0},
        {"compact without rows", compactFile([](QDataStream &out) {
             out << quint32(1);
             streamField(out, "ID", FieldType::Long);
             out << quint64(0);
         }),
         0},
        // Damage, wherever it is in the file.
        {"windows-1252 undeclared", streamFixture("windows-1252-undeclared.xml"), 3343},
        {"utf-16 cut in a character", streamFixture("utf16le-bom.xml").chopped(1), 3343},
        {"encoding not known", QByteArray(streamFixture("windows-1252.xml")).replace("windows-1252", "x-no-such-code"), 3343},
        {"chapter of child rows", streamFixture("hierarchical.xml"), 3251},
        {"xml cut short", pending.left(pending.size() - 20), 3343},
        {"xml trailing element", pending + "<more/>", 3343},
        {"xml value out of range", QByteArray(whole).replace("Tiny='127'", "Tiny='128'"), 3343},
        {"xml changed row without original", QByteArray(pending).replace("<rs:original>", "<!--").replace("</rs:original>", "-->"),
         3343},
        {"xml value longer than declared", QByteArray(pending).replace("'22 99 00 02'", "'22 99 00 02 22 99 00 02 22 99 00 02'"),
         3163},
        {"compact checksum", flipped, 3343},
        {"compact cut short", compact.left(compact.size() / 2), 3343},
        {"compact row count too small", handWrittenCompact(1), 3343},
        {"compact row count too large", handWrittenCompact(3), 3343},
        {"compact value longer than declared", handWrittenCompact(2, "Ålesund sentrum"), 3163},
        {"empty", QByteArray(), 3343},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.bytes);
        const Read expected = byWholeFile(path);
        const Read got = byStream(path);
        // The reference must first agree with the table; ASSERT ends the whole test here, not just
        // this case.
        ASSERT_EQ(expected.error, c.error) << expected.description.toStdString();
        EXPECT_EQ(got.error, expected.error) << got.description.toStdString();
        EXPECT_EQ(got.description, expected.description);
        // Compared for refused files too: byStream lists the fields as soon as open returns, so a
        // refusal that came only while reading rows shows here if the whole-file reader refused in
        // open.
        EXPECT_EQ(got.fields, expected.fields);
        EXPECT_EQ(got.rows, expected.rows);
    }
    EXPECT_EQ(byStream(dir.filePath(T("missing"))).error, 3024);
}

TEST_F(RecordsetStreamTest, FieldsAreFoundByNameWithoutRegardToCaseHiddenOnesLeftOut)
{
    auto rs = RecordsetStream::open(write(streamFixture("hidden-columns.xml")));
    ASSERT_EQ(rs->fields().size(), 3u);
    // Positions count only the fields that are left, so the last of three is 2, and a name that is
    // not among them gives -1.
    EXPECT_EQ(rs->fieldIndex(T("customerid")), 2);
    EXPECT_EQ(rs->fieldIndex(T("ROWID")), -1);
    EXPECT_TRUE(rs->row().empty());
    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->row()[1], Value(T("1001")));
}

// A large file is read in pieces of 256 KiB: a character whose bytes fall
// on both sides of a piece's end reads as written, in UTF-8 and in UTF-16
// (a surrogate pair cut in two).
TEST_F(RecordsetStreamTest, ACharacterAcrossTheEndOfAPieceReadsAsWritten)
{
    std::vector<RecordsetField> fields(2);
    fields[0].name = T("ID");
    fields[0].type = FieldType::Long;
    fields[1].name = T("Name");
    fields[1].type = FieldType::Text;
    // Four bytes in UTF-8 and two 16-bit units in UTF-16, which is also four bytes, so the same
    // sums modulo 4 serve both encodings.
    const QString emoji = T("\xF0\x9F\x98\x80");
    // Has to equal the size of the pieces the stream reads, or the cut falls where nothing is
    // tested. It is 262144; the 70000 characters take 280000 bytes and so pass it.
    constexpr qsizetype PieceEnd = 1 << 18;
    for (const bool utf16 : {false, true}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "UTF-8");
        // The first row's name: blanks, then a run of four-byte characters
        // long enough to pass the piece's end; the blanks are chosen so that
        // the end falls in the middle of one.
        const auto file = [&](int blanks, std::vector<std::vector<Value>> *rows) {
            rows->clear();
            rows->push_back({1, QString(blanks, u' ') + emoji.repeated(70000)});
            rows->push_back({2, T("Blåbær ") + emoji});
            RecordsetRows pointers;
            // The pointers lead into *rows, so it must be filled before this loop and left alone
            // until the XML is written.
            for (const auto &r : *rows)
                pointers.push_back(&r);
            const QString xml = QString::fromUtf8(writeRecordsetXml(fields, pointers));
            if (!utf16)
                return xml.toUtf8();
            // The mark FF FE announces little-endian text, while utf16() gives the host's own byte
            // order; the two agree on a little-endian host.
            return QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(xml.utf16()), xml.size() * 2);
        };
        std::vector<std::vector<Value>> rows;
        QByteArray bytes;
        // In UTF-8 a blank moves the run by one byte, so one of four counts fits: a run at byte
        // 1001 leaves 261143, remainder 3, and one blank more makes it 2. In UTF-16 a blank moves
        // it by two bytes from an even offset, so 0 or 1 blank is enough.
        for (int blanks = 0; blanks < 4; ++blanks) {
            bytes = file(blanks, &rows);
            const QByteArray mark = utf16 ? QByteArray(reinterpret_cast<const char *>(emoji.utf16()), 4) : emoji.toUtf8();
            const qsizetype run = bytes.indexOf(mark);
            // Two bytes of a character lie before the piece's end and two after it; in UTF-16 that
            // is between the halves of the pair.
            if ((PieceEnd - run) % 4 == 2)
                break;
        }
        // The loop can also end without a fit, and the rest would then pass with no character cut.
        ASSERT_EQ((PieceEnd - bytes.indexOf(utf16 ? QByteArray(reinterpret_cast<const char *>(emoji.utf16()), 4)
                                                  : emoji.toUtf8()))
                      % 4,
                  2);
        auto rs = RecordsetStream::open(write(bytes));
        std::vector<std::vector<Value>> read;
        while (rs->next())
            read.push_back(rs->row());
        // Compared inside EXPECT_TRUE, so a failure does not print names of 70000 characters.
        EXPECT_TRUE(read == rows);
    }
}

TEST_F(RecordsetStreamTest, AFileChangedAfterItWasCheckedIsRefused)
{
    for (const bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "xml");
        const QByteArray bytes = compact ? handWrittenCompact() : streamFixture("ado-sales.xml");
        const QString path = write(bytes);
        auto rs = RecordsetStream::open(path);
        ASSERT_TRUE(rs->next());
        // Written again in place, the same bytes but for one: a later
        // modification time tells it.
        QByteArray changed = bytes;
        changed[changed.size() - 3] = char(changed[changed.size() - 3] ^ 1);
        QFile f(path);
        // ReadWrite keeps the file at its full length while it is written over; WriteOnly alone
        // would empty it first.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_EQ(f.write(changed), changed.size());
        // Closing flushes what QFile still buffers; a flush after utimes would set the time anew.
        f.close();
        // Access time, then modification time. The value is fixed because two writes in quick
        // succession can carry the same time.
        const timeval later[2] = {{2000000000, 0}, {2000000000, 0}};
        ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), later), 0);

        QString why;
        // The loop runs until next() throws; reading quietly to the end would give 0.
        EXPECT_EQ(errorOf([&] { while (rs->next()) {} }, &why), 3343);
        EXPECT_EQ(why, T("Filen '%1' ble endret mens den ble lest. Vent til den er skrevet ferdig, og prøv igjen.").arg(path));
        // The refusal is final: next() then reports no row rather than throwing again, and
        // rewind() refuses instead of starting over.
        EXPECT_FALSE(rs->next());
        EXPECT_EQ(errorOf([&] { rs->rewind(); }), 3343);
        EXPECT_FALSE(rs->next());
    }
}

} // namespace
} // namespace br
