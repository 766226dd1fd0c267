#pragma once

#include "base/NumberedError.h"

#include "base/DbTypes.h"
#include "base/Value.h"

#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace br {

// Formats of a saved recordset, by the numbers the system passes to Save.
enum class PersistFormat : int {
    ADTG = 0, // our own compact binary form (the export server's ".DAT" files)
    XML = 1,  // the XML rowset layout (the day-end data sets), UTF-8
};

// Error numbers of the recordset, the same as the database layer's.
namespace RecordsetErr {
constexpr int InvalidArgument = 3001; // a filter text that does not parse
constexpr int NotInEditMode = 3020;
constexpr int NoCurrentRow = 3021;
constexpr int FileNotFound = 3024;
constexpr int DiskError = 3043;       // the file could not be read or written
constexpr int FieldTooSmall = 3163;
constexpr int FieldTwice = 3191;
constexpr int NotARecordset = 3343;   // the file is not a saved recordset, or damaged
constexpr int NumericOverflow = 3349;
constexpr int ObjectClosed = 3420;
constexpr int NotSupported = 3251;    // a hierarchical recordset (a field of child rows)
constexpr int NoSuchItem = 3265;
constexpr int TypeConversion = 3421;
} // namespace RecordsetErr

// A numbered failure of a persisted recordset. The description names the
// file, field or filter at fault.
class RecordsetError : public NumberedError
{
public:
    using NumberedError::NumberedError;
};

// Whole-number types of the XML layout that no field type matches. The field
// takes the nearest type (i1 Integer, ui2 Long, ui4, i8 and ui8 Double) and
// keeps the type's range: values stay whole numbers, exact where a 64-bit
// whole number holds them (a ui8 above that range becomes a double), and are
// written back under their own type.
enum class WholeType { None, I1, UI2, UI4, I8, UI8 };

struct RecordsetField
{
    QString name;
    FieldType type = FieldType::Text;
    int size = 0; // Text: the most characters (0: no limit); 0 for the other types
    // The field may hold Null (rs:maybenull in the XML layout).
    bool nullable = true;
    // Null may be written to it (rs:nullable); unset, it follows nullable.
    std::optional<bool> acceptsNull;
    // A column the data source added (rs:hidden), such as the key of each
    // table of a join: kept with its rows and saved back to XML, but not one
    // of the fields, so hidden columns may share a name.
    bool hidden = false;
    WholeType whole = WholeType::None;
};

class PersistedRecordset;

// One field of the current row by name: rs.Fields("Qty") = 3;
class RecordsetFieldRef
{
public:
    RecordsetFieldRef(PersistedRecordset &rs, QString name) : m_rs(rs), m_name(std::move(name)) {}
    operator Value() const { return value(); }
    Value value() const;
    RecordsetFieldRef &operator=(const Value &v);
    RecordsetFieldRef &operator=(const RecordsetFieldRef &other) { return *this = other.value(); }

private:
    PersistedRecordset &m_rs;
    QString m_name;
};

// A recordset held in memory: fields, rows of values, a current row and a
// filter, saved to and opened from a file. Field names match without regard
// to case. Values take their field's type when written (booleans, whole
// numbers, doubles, date-times, texts); Null stays Null and the empty text
// stays the empty text.
//
// Positions are zero-based, -1 without a current row. Writing a field of the
// current row starts an edit of it; AddNew starts a new row at the end, which
// is current at once. Update stores the pending row, CancelUpdate drops it
// (both do nothing without one); a move, a new filter or AddNew stores it
// first. Close drops it.
//
// Filter narrows the rows to those that match a criteria text:
//   Field op value [AND|OR Field op value ...], with parentheses
// op is =, <>, <, >, <=, >= or LIKE (* and % stand for any run of
// characters, anywhere in the pattern); AND binds tighter than OR. Values are
// 'texts' (a quote doubled inside), numbers with a decimal point, #dates#
// (yyyy-mm-dd or m/d/yyyy, a time may follow) and True/False. A field name
// may stand in [brackets]. Texts compare without regard to case, Norwegian
// letters included, æ, ø and å sorting after z. A Null field matches nothing.
// Parentheses nest at most 64 deep.
// A text value against a number or date field must convert to it. Setting a
// filter stands on the first matching row; the empty text clears it.
// RecordCount, the moves and Save see the matching rows only.
class PersistedRecordset
{
public:
    PersistedRecordset();
    // 3191 when two fields that are not hidden share a name (in any case).
    explicit PersistedRecordset(std::vector<RecordsetField> fields);
    ~PersistedRecordset();
    PersistedRecordset(PersistedRecordset &&);
    PersistedRecordset &operator=(PersistedRecordset &&);
    PersistedRecordset(const PersistedRecordset &) = delete;
    PersistedRecordset &operator=(const PersistedRecordset &) = delete;

    // Reads a file that Save wrote, in either format (told apart by content),
    // or an XML rowset that another program saved: UTF-8, UTF-16 with its
    // byte-order mark, or the encoding its declaration names. Pending changes
    // in the XML count as done: inserted rows and the changed form of updated
    // rows are rows, deleted rows are not. An attribute of a row that the
    // schema does not declare is ignored. Stands on the first row. 3024 when
    // the file is missing, 3343 when it is not a saved recordset, is damaged
    // (a value its field cannot hold included) or is not valid in its
    // encoding, 3251 for a hierarchical recordset, 3043 when it cannot be
    // read. Memory and time go with the size of the file; nothing of a file
    // that fails is kept.
    static PersistedRecordset open(const QString &path);

    // Writes the rows the filter lets through. The file is written beside its
    // target and renamed over it, so a failure (3043) leaves an old file whole.
    // A pending edit is not part of what is saved; hidden columns are saved
    // to XML only.
    void Save(const QString &path, PersistFormat format = PersistFormat::ADTG) const;
    // The bytes Save writes, for a writer that puts them in place itself.
    QByteArray saved(PersistFormat format = PersistFormat::ADTG) const;

    // --- Fields (hidden columns are none of them) ---
    int fieldCount() const;
    const RecordsetField &field(int position) const;
    const std::vector<RecordsetField> &fields() const;
    int fieldIndex(const QString &name) const; // -1 when missing
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }
    QString fieldName(int position) const { return field(position).name; }

    // Adds a row at the end without moving the current row; the values go to
    // the fields in order (missing ones are Null) and convert as writes do.
    void appendRow(std::vector<Value> values);

    // --- Position ---
    bool Eof() const;
    bool Bof() const;
    void MoveFirst();    // 3021 when no row matches
    void MoveLast();     // 3021 when no row matches
    void MoveNext();     // 3021 when already past the last row
    void MovePrevious(); // 3021 when already before the first row
    qint64 RecordCount() const;
    qint64 AbsolutePosition() const;

    QString Filter() const;
    // 3001 when the text does not parse, 3265 for an unknown field; the old
    // filter then stays.
    void setFilter(const QString &criteria);

    // --- Values of the current row (or of the pending row) ---
    RecordsetFieldRef Fields(const QString &name) { return RecordsetFieldRef(*this, name); }
    Value value(const QString &name) const; // 3265 unknown field, 3021 no current row
    Value value(int position) const;
    // 3421 when the value does not convert, 3163 when a text is too long,
    // 3349 when a number is out of the field's range.
    void setValue(const QString &name, const Value &v);
    void setValue(int position, const Value &v);

    void AddNew();
    void Update();
    void CancelUpdate();
    // 0 none, 1 editing the current row, 2 adding a row.
    int EditMode() const;

    // After Close every call but Close and isOpen raises 3420.
    void Close();
    bool isOpen() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace br
