/*
 * Keeps rows of values in memory and walks them through an index of those the filter lets through.
 * Opening picks a reader by the file's content; saving hands the filtered rows to a writer and
 * replaces the target. Changes gather in one pending row: the first write copies the current row
 * there, AddNew starts one of Nulls, and Update, a move, a new filter or another AddNew puts it
 * among the rows.
 */
#include "recordset/PersistedRecordset.h"

#include "recordset/RecordsetFilter.h"
#include "recordset/RecordsetFormats.h"
#include "base/FileFailure.h"
#include "base/ReplaceFile.h"

#include <QFile>
#include <QFileInfo>

namespace br {

// Looks the name up at each read, so the reference follows the recordset to whichever row is
// current then.
Value RecordsetFieldRef::value() const
{
    return m_rs.value(m_name);
}

RecordsetFieldRef &RecordsetFieldRef::operator=(const Value &v)
{
    m_rs.setValue(m_name, v);
    return *this;
}

namespace {

enum EditMode { EditNone = 0, EditInProgress = 1, EditAdd = 2 };

RecordsetError noCurrentRow()
{
    return RecordsetError(RecordsetErr::NoCurrentRow, QStringLiteral("No current record."));
}

} // namespace

// Each row holds columnCount() values, the fields first. Code that adds or replaces rows must keep
// that length, because values are read by position.
struct PersistedRecordset::Data
{
    std::vector<RecordsetField> fields;
    // Hidden columns: their values follow the fields' values in each row.
    std::vector<RecordsetField> hidden;
    QHash<QString, int> byKey; // case-folded name -> position
    std::vector<std::vector<Value>> rows;
    // Indexes rather than pointers, so they stay valid when rows grows.
    std::vector<size_t> view; // the rows the filter lets through, in order
    // Index into view: -1 before the first row, view.size() after the last.
    qint64 pos = 0;
    QString filterText;
    std::shared_ptr<const RecordsetFilter> filter;

    int editMode = EditNone;
    std::vector<Value> pending;
    qint64 posBeforeAdd = 0;
    bool open = true;

    bool onRow() const { return pos >= 0 && pos < qint64(view.size()); }

    void check() const
    {
        if (!open)
            throw RecordsetError(RecordsetErr::ObjectClosed, QStringLiteral("The recordset is closed."));
    }

    // Finds shown fields only, as hidden columns never enter byKey.
    int column(const QString &name) const
    {
        return byKey.value(name.toCaseFolded(), -1);
    }

    int columnOrThrow(const QString &name) const
    {
        const int c = column(name);
        if (c < 0)
            throw RecordsetError(RecordsetErr::NoSuchItem,
                                 withDetail(QString::fromUtf8("Datasettet har ikke feltet '%1'. Kontroller at filen er "
                                                              "laget av en versjon av programmet som skriver feltet.")
                                                .arg(name),
                                            QStringLiteral("Item not found in this collection: the field '%1'.").arg(name)));
        return c;
    }

    size_t columnCount() const { return fields.size() + hidden.size(); }

    // Takes the columns in the given order, the hidden ones after the others;
    // returns where each given column went.
    std::vector<size_t> setFields(std::vector<RecordsetField> list)
    {
        // The members are assigned at the end, so a name that is there twice throws with the old
        // columns still in place. For A, hidden K, B the first loop gives places 0, 0, 1; the
        // second adds the two shown fields to K's, which makes 0, 2, 1.
        std::vector<RecordsetField> shown;
        std::vector<RecordsetField> kept;
        std::vector<size_t> place(list.size());
        std::vector<bool> isHidden(list.size());
        QHash<QString, int> keys;
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].type != FieldType::Text)
                list[i].size = 0;
            isHidden[i] = list[i].hidden;
            if (isHidden[i]) {
                place[i] = kept.size();
                kept.push_back(std::move(list[i]));
                continue;
            }
            const QString key = list[i].name.toCaseFolded();
            if (keys.contains(key))
                throw RecordsetError(RecordsetErr::FieldTwice, QStringLiteral("The field '%1' is there twice.").arg(list[i].name));
            keys.insert(key, int(shown.size()));
            place[i] = shown.size();
            shown.push_back(std::move(list[i]));
        }
        for (size_t i = 0; i < list.size(); ++i) {
            if (isHidden[i])
                place[i] += shown.size();
        }
        fields = std::move(shown);
        hidden = std::move(kept);
        byKey = std::move(keys);
        return place;
    }

    // Stands on the first match: when rows 1 and 3 match, the view is {1, 3} and pos 0 means row
    // 1. Without a match pos is 0 too, so ask onRow() whether there is a row.
    void rebuildView()
    {
        view.clear();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (!filter || filter->matches(rows[i]))
                view.push_back(i);
        }
        pos = 0;
    }

    // A new row goes to the end and becomes current; an edited one replaces the row at pos, so pos
    // must not change during an edit. The filter is not asked here: the row stays in the view
    // until rebuildView tests it.
    void commitPending()
    {
        if (editMode == EditAdd) {
            rows.push_back(std::move(pending));
            view.push_back(rows.size() - 1);
            pos = qint64(view.size()) - 1;
        } else if (editMode == EditInProgress) {
            rows[view[size_t(pos)]] = std::move(pending);
        }
        pending.clear();
        editMode = EditNone;
    }

    // Values just written read back before Update. The reference lasts only until rows or pending
    // changes.
    const std::vector<Value> &currentRow() const
    {
        if (editMode != EditNone)
            return pending;
        if (!onRow())
            throw noCurrentRow();
        return rows[view[size_t(pos)]];
    }
};

PersistedRecordset::PersistedRecordset()
    : d(std::make_unique<Data>())
{
}

PersistedRecordset::PersistedRecordset(std::vector<RecordsetField> fields)
    : d(std::make_unique<Data>())
{
    d->setFields(std::move(fields));
}

PersistedRecordset::~PersistedRecordset() = default;

// The moved-from recordset is left closed, so using it raises 3420.
PersistedRecordset::PersistedRecordset(PersistedRecordset &&other)
    : d(std::move(other.d))
{
    // A fresh Data keeps d from being null, so check(), isOpen() and Close() still work on the
    // moved-from object.
    other.d = std::make_unique<Data>();
    other.d->open = false;
}

PersistedRecordset &PersistedRecordset::operator=(PersistedRecordset &&other)
{
    if (this != &other) {
        d = std::move(other.d);
        other.d = std::make_unique<Data>();
        other.d->open = false;
    }
    return *this;
}

PersistedRecordset PersistedRecordset::open(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        throw recordsetFileNotFound(path);
    const auto unreadable = [&] { return recordsetUnreadable(path, file.errorString()); };
    if (!file.open(QIODevice::ReadOnly))
        throw unreadable();
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw unreadable();

    RecordsetContent content = isRecordsetAdtg(data) ? readRecordsetAdtg(data, path) : readRecordsetXml(data, path);

    PersistedRecordset rs;
    const std::vector<size_t> place = rs.d->setFields(std::move(content.fields));
    // Without hidden columns each place equals its index, so the rows are in order already.
    // Otherwise the values follow their columns: (a, k, b) with K hidden becomes (a, b, k).
    if (!rs.d->hidden.empty()) {
        for (std::vector<Value> &row : content.rows) {
            std::vector<Value> ordered(row.size());
            for (size_t i = 0; i < row.size(); ++i)
                ordered[place[i]] = std::move(row[i]);
            row = std::move(ordered);
        }
    }
    rs.d->rows = std::move(content.rows);
    rs.d->rebuildView();
    return rs;
}

QByteArray PersistedRecordset::saved(PersistFormat format) const
{
    d->check();
    RecordsetRows rows;
    rows.reserve(d->view.size());
    for (size_t i : d->view)
        rows.push_back(&d->rows[i]);
    // The compact form has no hidden columns: it carries the fields only.
    if (format == PersistFormat::XML) {
        std::vector<RecordsetField> columns = d->fields;
        columns.insert(columns.end(), d->hidden.begin(), d->hidden.end());
        return writeRecordsetXml(columns, rows);
    }
    return writeRecordsetAdtg(d->fields, rows);
}

void PersistedRecordset::Save(const QString &path, PersistFormat format) const
{
    // All bytes are made before the file is touched, so a closed recordset throws with the target
    // as it was.
    const QByteArray data = saved(format);
    ReplaceFailure failure;
    if (replaceFile(path, data, &failure))
        return;
    // A cause the system named (a full disk, a failing one, no right to
    // write) comes first; any other, the things to check.
    if (!fileFailureCause(failure.code).isEmpty())
        throw RecordsetError(fileFailureNumber(failure.code, RecordsetErr::DiskError),
                             fileFailureText(QString::fromUtf8("Kan ikke lagre datasettet i filen '%1'").arg(path),
                                             failure.code, failure.text));
    throw RecordsetError(RecordsetErr::DiskError,
                         withDetail(QString::fromUtf8("Kan ikke lagre datasettet i filen '%1'. Kontroller at mappen "
                                                      "finnes, at programmet har lov til å skrive der, og at disken "
                                                      "har plass, og prøv igjen.")
                                        .arg(path),
                                    failure.text));
}

int PersistedRecordset::fieldCount() const
{
    return int(d->fields.size());
}

const RecordsetField &PersistedRecordset::field(int position) const
{
    if (position < 0 || position >= int(d->fields.size()))
        throw RecordsetError(RecordsetErr::NoSuchItem, QStringLiteral("Item not found in this collection: field %1.").arg(position));
    return d->fields[size_t(position)];
}

const std::vector<RecordsetField> &PersistedRecordset::fields() const
{
    return d->fields;
}

int PersistedRecordset::fieldIndex(const QString &name) const
{
    return d->column(name);
}

void PersistedRecordset::appendRow(std::vector<Value> values)
{
    d->check();
    if (values.size() > d->fields.size())
        throw RecordsetError(RecordsetErr::InvalidArgument,
                             QStringLiteral("The row holds %1 values for %2 fields.").arg(values.size()).arg(d->fields.size()));
    // Missing fields and the hidden columns become Null. Conversion comes before the push, so a
    // refused value throws with the rows unchanged.
    values.resize(d->columnCount(), Value::null());
    for (size_t i = 0; i < d->fields.size(); ++i)
        values[i] = toFieldValue(d->fields[i], values[i]);
    // Taken before the push changes the view's size. The first row of an empty view becomes
    // current; a position after the last row stays there: with 3 rows and pos 3, the append gives
    // 4 rows and pos 4.
    const bool wasEmpty = d->view.empty();
    const bool wasAfter = d->pos >= qint64(d->view.size());
    d->rows.push_back(std::move(values));
    if (!d->filter || d->filter->matches(d->rows.back())) {
        d->view.push_back(d->rows.size() - 1);
        if (wasEmpty)
            d->pos = 0;
        else if (wasAfter && d->editMode != EditAdd)
            d->pos = qint64(d->view.size());
    }
}

// A row being added counts as current, though pos does not point at it. An empty view is both Eof
// and Bof, whatever pos is.
bool PersistedRecordset::Eof() const
{
    d->check();
    if (d->editMode == EditAdd)
        return false;
    return d->view.empty() || d->pos >= qint64(d->view.size());
}

bool PersistedRecordset::Bof() const
{
    d->check();
    if (d->editMode == EditAdd)
        return false;
    return d->view.empty() || d->pos < 0;
}

void PersistedRecordset::MoveFirst()
{
    d->check();
    // Comes before the test for an empty view, since the pending new row may be the only one.
    d->commitPending();
    if (d->view.empty())
        throw noCurrentRow();
    d->pos = 0;
}

void PersistedRecordset::MoveLast()
{
    d->check();
    d->commitPending();
    if (d->view.empty())
        throw noCurrentRow();
    d->pos = qint64(d->view.size()) - 1;
}

// After AddNew the commit makes the new row current and the step then passes it: with 3 rows
// before, pos becomes 3, then 4, and Eof() is true.
void PersistedRecordset::MoveNext()
{
    d->check();
    d->commitPending();
    if (Eof())
        throw noCurrentRow();
    ++d->pos;
}

void PersistedRecordset::MovePrevious()
{
    d->check();
    d->commitPending();
    if (Bof())
        throw noCurrentRow();
    --d->pos;
}

qint64 PersistedRecordset::RecordCount() const
{
    d->check();
    return qint64(d->view.size());
}

qint64 PersistedRecordset::AbsolutePosition() const
{
    d->check();
    // The index the new row would get if stored now: 3 with three rows in the view.
    if (d->editMode == EditAdd)
        return qint64(d->view.size());
    return d->onRow() ? d->pos : -1;
}

QString PersistedRecordset::Filter() const
{
    d->check();
    return d->filterText;
}

void PersistedRecordset::setFilter(const QString &criteria)
{
    d->check();
    // Parsed into a local first, so a bad text throws with the old filter and the pending row
    // untouched. The commit must precede rebuildView: it needs the old pos, and the new filter
    // must see the stored values.
    std::shared_ptr<const RecordsetFilter> filter;
    if (!criteria.trimmed().isEmpty())
        filter = RecordsetFilter::parse(criteria, *this);
    d->commitPending();
    d->filter = std::move(filter);
    d->filterText = d->filter ? criteria : QString();
    d->rebuildView();
}

Value PersistedRecordset::value(const QString &name) const
{
    d->check();
    const int c = d->columnOrThrow(name);
    return d->currentRow()[size_t(c)];
}

// field() is called for its range check: hidden values lie behind the fields in each row, and it
// refuses their positions.
Value PersistedRecordset::value(int position) const
{
    d->check();
    (void)field(position);
    return d->currentRow()[size_t(position)];
}

void PersistedRecordset::setValue(const QString &name, const Value &v)
{
    d->check();
    setValue(d->columnOrThrow(name), v);
}

void PersistedRecordset::setValue(int position, const Value &v)
{
    d->check();
    // Converted before the edit starts, so a refused value opens no edit and leaves a pending row
    // as it was.
    const Value converted = toFieldValue(field(position), v);
    if (d->editMode == EditNone) {
        if (!d->onRow())
            throw noCurrentRow();
        // The whole row is copied, hidden values included, because commitPending replaces the
        // whole row.
        d->pending = d->rows[d->view[size_t(d->pos)]];
        d->editMode = EditInProgress;
    }
    d->pending[size_t(position)] = converted;
}

// The old position is noted after the commit, so cancelling a second AddNew returns to the first
// one's row. RecordCount() leaves the new row out until it is stored.
void PersistedRecordset::AddNew()
{
    d->check();
    d->commitPending();
    d->posBeforeAdd = d->pos;
    d->pending.assign(d->columnCount(), Value::null());
    d->editMode = EditAdd;
}

void PersistedRecordset::Update()
{
    d->check();
    d->commitPending();
}

// A dropped edit needs no move, as pos stayed on its row and rows was never changed.
void PersistedRecordset::CancelUpdate()
{
    d->check();
    if (d->editMode == EditAdd)
        d->pos = d->posBeforeAdd;
    d->pending.clear();
    d->editMode = EditNone;
}

int PersistedRecordset::EditMode() const
{
    d->check();
    return d->editMode;
}

// Does not call check(), so closing twice does no harm.
void PersistedRecordset::Close()
{
    d->rows.clear();
    d->view.clear();
    d->pending.clear();
    d->filter.reset();
    d->filterText.clear();
    d->editMode = EditNone;
    d->open = false;
}

bool PersistedRecordset::isOpen() const
{
    return d->open;
}

} // namespace br
