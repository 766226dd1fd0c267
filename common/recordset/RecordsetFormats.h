#pragma once

#include "recordset/PersistedRecordset.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

class QIODevice;

namespace br {

// The value converted to the field's type: Null for Null and Empty, else a
// boolean, a whole number (Byte, Integer, Long), a double (Currency rounded
// to 4 decimals, Single to float precision), a date-time or a text. Texts
// convert to numbers by the Norwegian rules or with a decimal point.
// 3421 when it does not convert, 3349 out of range, 3163 for a text longer
// than its field when checkSize is set.
Value toFieldValue(const RecordsetField &f, const Value &v, bool checkSize = true);

// The text files hold for a value: a decimal point, yyyy-MM-ddTHH:mm:ss,
// True/False.
QString recordsetText(const Value &v);

struct RecordsetContent
{
    std::vector<RecordsetField> fields;
    std::vector<std::vector<Value>> rows;
};

using RecordsetRows = std::vector<const std::vector<Value> *>;

// The first character of the text that XML 1.0 cannot carry, not even as a
// character reference (most controls, a lone surrogate, U+FFFE, U+FFFF), or
// -1 when it can carry them all.
int firstNonXmlChar(const QString &text);

// The rows in the XML rowset layout, UTF-8, with ADO's namespaces; hidden
// columns marked rs:hidden. 3421 when a text holds a character that XML
// cannot carry.
QByteArray writeRecordsetXml(const std::vector<RecordsetField> &fields, const RecordsetRows &rows);
// The rows in our compact binary form, closed by a checksum; 3251 for rows
// without fields.
QByteArray writeRecordsetAdtg(const std::vector<RecordsetField> &fields, const RecordsetRows &rows);

// The compact form written to a file as its rows come, holding none of
// them: the bytes writeRecordsetAdtg gives for the same rows. The row count
// goes into its place at the end, and the file is read back once for the
// checksum. A row's values convert to their fields' types as
// PersistedRecordset::appendRow converts them (3421, 3163, 3349); 3251 for a
// row without fields; 3043, naming `name`, when the file cannot be written
// or read back.
class AdtgFileWriter
{
public:
    // `fd` is an empty file open for reading and writing; it stays the
    // caller's to sync and close. The head is written at once.
    AdtgFileWriter(int fd, const std::vector<RecordsetField> &fields, const QString &name);
    ~AdtgFileWriter();
    AdtgFileWriter(const AdtgFileWriter &) = delete;
    AdtgFileWriter &operator=(const AdtgFileWriter &) = delete;

    // Converts the row in place and writes it; missing values are Null.
    void append(std::vector<Value> &row);
    // The row count and the checksum: the file is whole (not yet synced).
    void finish();
    quint64 rowCount() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// A file's own failures, in the words every reader of a saved recordset
// uses: 3024 missing, 3043 unreadable (`why` the system's reason).
RecordsetError recordsetFileNotFound(const QString &path);
RecordsetError recordsetUnreadable(const QString &path, const QString &why);

// A saved recordset's rows read one at a time from a device, holding no
// more than the row being read, checked as readRecordsetXml and
// readRecordsetAdtg check them (the same numbers and texts); a device that
// cannot be read is 3043.
class RecordsetRowReader
{
public:
    virtual ~RecordsetRowReader() = default;
    // Every column in the file's order (the XML form's rs:number order),
    // hidden columns among them.
    const std::vector<RecordsetField> &columns() const { return m_columns; }
    // The next row into `row`, a value for each column; false after the
    // last, once the rest of the file has been read and found whole.
    virtual bool next(std::vector<Value> &row) = 0;

protected:
    std::vector<RecordsetField> m_columns;
};

// What a reader of each form needs to know of the whole file before its
// first row, read from the device's start: the XML form's text checked in
// its encoding (3343), giving the number of values its rows may stand for;
// the compact form's length and checksum (3343).
quint64 checkRecordsetXmlText(QIODevice &in, const QString &source);
void checkRecordsetAdtg(QIODevice &in, const QString &source);
// Readers of a file that passed that check, from the device's start (the
// head is read at once). The device stays the caller's and must outlive
// the reader.
std::unique_ptr<RecordsetRowReader> recordsetXmlRows(QIODevice &in, const QString &source, quint64 valueBudget);
std::unique_ptr<RecordsetRowReader> recordsetAdtgRows(QIODevice &in, const QString &source);

bool isRecordsetAdtg(const QByteArray &data);
// Both raise 3343 with the reason when the data are damaged; `source` names
// the file in the description. A value its field cannot hold is damage.
// Both take memory and time in proportion to the data: a row count the
// compact form cannot hold, or XML rows that leave out more values than four
// per character, are refused before the rows are made. The XML reader takes
// the fields in rs:number order, hidden columns among them, and raises 3251
// for a field of child rows (a hierarchical recordset).
RecordsetContent readRecordsetXml(const QByteArray &data, const QString &source);
RecordsetContent readRecordsetAdtg(const QByteArray &data, const QString &source);

} // namespace br
