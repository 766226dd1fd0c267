/*
 * Reads a saved recordset in either form one row at a time, over as many passes as the caller
 * wants. Opening notes the file's state, checks the file as a whole, maps the columns that are not
 * hidden to fields, and runs one full pass that counts the rows. Each pass gets a fresh reader
 * from start(). The state noted at opening is compared again at the end of a pass and on rewind,
 * so rows from two versions of the file are not taken for one recordset.
 */
#include "recordset/RecordsetStream.h"

#include "recordset/RecordsetFormats.h"

#include <QFile>
#include <QHash>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace br {

namespace {

// What tells one state of an open file from another: its size and the
// times of its last change.
struct FileState
{
    qint64 size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileState &o) const
    {
        return size == o.size && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec
               && changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

} // namespace

struct RecordsetStream::Data
{
    QString path;
    QFile file;
    bool compact = false;
    // Kept from the check at opening, since each pass hands it to a new XML reader; stays 0 for
    // the compact form.
    quint64 valueBudget = 0;
    FileState state;
    // Declared after the file it reads from, so it is destroyed first.
    std::unique_ptr<RecordsetRowReader> reader;
    std::vector<RecordsetField> fields;
    // With columns A, B (hidden) and C this holds 0 and 2, so row[1] comes from fileRow[2].
    std::vector<size_t> shown; // each field's column in the file's rows
    QHash<QString, int> byKey; // case-folded name -> position
    qint64 rowCount = 0;
    std::vector<Value> fileRow;
    std::vector<Value> row;
    // Set after the last row or a failure; next() then returns false without touching the reader.
    bool past = false;

    FileState stateNow()
    {
        struct stat st {};
        if (::fstat(file.handle(), &st) != 0)
            throw recordsetUnreadable(path, QString::fromLocal8Bit(std::strerror(errno)));
        return {qint64(st.st_size), st.st_mtim, st.st_ctim};
    }

    // The file must be as it was when it was checked.
    void checkUnchanged()
    {
        if (!(stateNow() == state))
            throw RecordsetError(RecordsetErr::NotARecordset,
                                 QString::fromUtf8("Filen '%1' ble endret mens den ble lest. Vent til den er skrevet "
                                                   "ferdig, og prøv igjen.")
                                     .arg(path));
    }

    void start()
    {
        reader.reset();
        row.clear();
        past = false;
        if (!file.seek(0))
            throw recordsetUnreadable(path, file.errorString());
        reader = compact ? recordsetAdtgRows(file, path) : recordsetXmlRows(file, path, valueBudget);
    }

    bool next()
    {
        if (past)
            return false;
        try {
            if (reader->next(fileRow)) {
                row.resize(shown.size());
                for (size_t i = 0; i < shown.size(); ++i)
                    row[i] = std::move(fileRow[shown[i]]);
                return true;
            }
            // The reader has found no more rows, but the pass counts as whole only if the file is
            // still as it was at opening.
            checkUnchanged();
        } catch (...) {
            row.clear();
            past = true;
            throw;
        }
        row.clear();
        past = true;
        return false;
    }
};

RecordsetStream::RecordsetStream() : d(std::make_unique<Data>()) {}

RecordsetStream::~RecordsetStream() = default;

std::unique_ptr<RecordsetStream> RecordsetStream::open(const QString &path)
{
    std::unique_ptr<RecordsetStream> rs(new RecordsetStream);
    Data &d = *rs->d;
    d.path = path;
    d.file.setFileName(path);
    if (!d.file.exists())
        throw recordsetFileNotFound(path);
    if (!d.file.open(QIODevice::ReadOnly))
        throw recordsetUnreadable(path, d.file.errorString());
    // Taken before the checks, so a change made while they run shows at the end of the counting
    // pass.
    d.state = d.stateNow();

    // Peeking leaves the position at the start, where the checks begin.
    d.compact = isRecordsetAdtg(d.file.peek(16));
    if (d.compact)
        checkRecordsetAdtg(d.file, path);
    else
        d.valueBudget = checkRecordsetXmlText(d.file, path);

    // The fields as PersistedRecordset takes them: the hidden columns left
    // out, and no name twice among the others.
    d.start();
    const std::vector<RecordsetField> &columns = d.reader->columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].hidden)
            continue;
        const QString key = columns[i].name.toCaseFolded();
        // Names differing only in case, such as Navn and NAVN, collide here; hidden columns were
        // skipped above.
        if (d.byKey.contains(key))
            throw RecordsetError(RecordsetErr::FieldTwice,
                                 QStringLiteral("The field '%1' is there twice.").arg(columns[i].name));
        d.byKey.insert(key, int(d.fields.size()));
        d.shown.push_back(i);
        RecordsetField f = columns[i];
        if (f.type != FieldType::Text)
            f.size = 0;
        d.fields.push_back(std::move(f));
    }

    // The whole file is read once before any row is used, so that damage
    // anywhere in it is found before the caller has done anything.
    while (d.next())
        ++d.rowCount;
    // The counting pass used up its reader, so the caller gets a new one before the first row.
    d.start();
    return rs;
}

const std::vector<RecordsetField> &RecordsetStream::fields() const
{
    return d->fields;
}

int RecordsetStream::fieldIndex(const QString &name) const
{
    return d->byKey.value(name.toCaseFolded(), -1);
}

qint64 RecordsetStream::rowCount() const
{
    return d->rowCount;
}

bool RecordsetStream::next()
{
    return d->next();
}

const std::vector<Value> &RecordsetStream::row() const
{
    return d->row;
}

void RecordsetStream::rewind()
{
    // Set before the check, so a refusal leaves the stream past its last row; start() clears it.
    d->past = true;
    d->row.clear();
    d->checkUnchanged();
    d->start();
}

} // namespace br
