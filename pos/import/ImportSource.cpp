/*
 * Gives the import one way to read rows, whether they come from a master-data file or from a
 * query's result. openImportSource chooses: a file setting that is not empty wins, and the
 * connection string and query are then not used. A reader looks a column up with fieldIndex, reads
 * it with value and steps on with MoveNext until the position is negative. Both kinds of source
 * raise the same two errors for an unknown column and a missing current row, so callers need not
 * know which kind they hold.
 */
#include "import/ImportSource.h"

#include "accounting/AccountingConnection.h"
#include "base/Paths.h"
#include "db/DbError.h"
#include "recordset/RecordsetStream.h"

namespace br {

namespace {

[[noreturn]] void noSuchColumn(const QString &name)
{
    throw ImportSourceError(DbErr::NoSuchItem, QStringLiteral("Kolonnen %1 finnes ikke i kilden.").arg(name));
}

[[noreturn]] void noCurrentRow()
{
    throw ImportSourceError(DbErr::NoCurrentRow, QStringLiteral("Kilden har ingen gjeldende rad."));
}

// A master-data file, read a row at a time: a price file of a million
// rules is not held. Each pass over the rows reads the file again.
class FileSource final : public ImportSource
{
public:
    FileSource(std::unique_ptr<RecordsetStream> rs, QString fileName)
        : m_rs(std::move(rs)), m_fileName(std::move(fileName))
    {
        // Makes the first row current at once. The class is final, so the virtual call made during
        // construction reaches this MoveFirst.
        MoveFirst();
    }

    qint64 RecordCount() const override { return m_rs->rowCount(); }
    qint64 AbsolutePosition() const override { return m_position; }
    void MoveNext() override
    {
        // Past the last row, or after a failed read, a further call does nothing, so the stream is
        // not asked again until MoveFirst.
        if (m_position >= 0)
            advance();
    }
    void MoveFirst() override
    {
        // With no rows m_position keeps its initial -1, so Eof() holds from the start.
        if (m_rs->rowCount() == 0)
            return;
        // Cleared before the rewind: if that throws, the source has no current row instead of an
        // old position over a moved stream.
        m_position = -1;
        m_next = 0;
        m_rs->rewind();
        advance();
    }
    int fieldIndex(const QString &name) const override { return m_rs->fieldIndex(name); }
    Value value(int position) const override
    {
        // Tested before the current row, so a wrong column is reported as such even past the end.
        // With 5 columns, 0 to 4 pass while -1 and 5 are refused.
        if (position < 0 || position >= int(m_rs->fields().size()))
            noSuchColumn(QString::number(position));
        if (m_position < 0)
            noCurrentRow();
        return m_rs->row()[size_t(position)];
    }
    QString origin() const override { return QStringLiteral("filen '%1'").arg(m_fileName); }

private:
    // A failure leaves the source past its last row.
    void advance()
    {
        // The position is set only once next() has given a row. Three rows give 0, 1, 2 and then
        // -1, with m_next left at 3.
        m_position = -1;
        if (m_rs->next())
            m_position = m_next++;
    }

    std::unique_ptr<RecordsetStream> m_rs;
    QString m_fileName;
    qint64 m_position = -1;
    qint64 m_next = 0;
};

// A query's rows over the connection that read them.
class QuerySource final : public ImportSource
{
public:
    QuerySource(std::unique_ptr<AccountingConnection> cn, std::unique_ptr<AccountingRecordset> rs)
        : m_cn(std::move(cn)), m_rs(std::move(rs))
    {
    }

    qint64 RecordCount() const override { return m_rs->RecordCount(); }
    qint64 AbsolutePosition() const override { return m_rs->AbsolutePosition(); }
    void MoveNext() override { m_rs->MoveNext(); }
    void MoveFirst() override { m_rs->MoveFirst(); }
    int fieldIndex(const QString &name) const override
    {
        // Where two columns differ only in case, the first one is found.
        for (int i = 0; i < m_rs->fieldCount(); ++i) {
            if (m_rs->fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
    Value value(int position) const override
    {
        if (position < 0 || position >= m_rs->fieldCount())
            noSuchColumn(QString::number(position));
        if (m_rs->Eof())
            noCurrentRow();
        return m_rs->value(position);
    }
    QString origin() const override { return QString::fromUtf8("svaret fra regnskapssystemet"); }

private:
    // Declared before the recordset, because members are destroyed in reverse order: the rows go
    // first, then the connection they were read over.
    std::unique_ptr<AccountingConnection> m_cn;
    std::unique_ptr<AccountingRecordset> m_rs;
};

ImportSourceError numbered(const AccountingError &e, int number)
{
    // A timeout keeps its own number at either stage; only other failures take the number the
    // caller passes.
    return ImportSourceError(e.timedOut() ? SourceErr::TimedOut : number, e.description());
}

} // namespace

Value ImportSource::value(const QString &name) const
{
    const int position = fieldIndex(name);
    // Caught here so that the message carries the column's name; the overload by position could
    // only report "-1".
    if (position < 0)
        noSuchColumn(name);
    return value(position);
}

QString rowPlace(const ImportSource &source, const QString &keyName, const Value &key)
{
    const qint64 position = source.AbsolutePosition();
    if (position < 0)
        return source.origin();
    // Positions count from zero and the message from one, so position 0 of 20 reads "rad 1 av 20".
    QString place = QStringLiteral("rad %1 av %2").arg(position + 1).arg(source.RecordCount());
    // A key of blanks alone trims to nothing and is left out like a Null one.
    const QString keyText = key.isNull() ? QString() : key.toText().trimmed();
    if (!keyName.isEmpty() && !keyText.isEmpty())
        place += QStringLiteral(" (%1 %2)").arg(keyName, keyText);
    return place + QStringLiteral(" i ") + source.origin();
}

std::unique_ptr<ImportSource> openSourceFile(const QString &fileName)
{
    // The stream opens the converted path, while the source keeps the setting's own text for
    // origin().
    return std::make_unique<FileSource>(RecordsetStream::open(localPath(fileName)), fileName);
}

std::unique_ptr<ImportSource> openSourceQuery(const QString &connectString, const QString &query, int timeLimit,
                                              const std::vector<Value> &params)
{
    auto cn = std::make_unique<AccountingConnection>(timeLimit);
    // Opening and querying have separate try blocks, so that each failure gets the number of its
    // own stage.
    try {
        cn->Open(connectString);
    } catch (const AccountingError &e) {
        throw numbered(e, SourceErr::ConnectionFailed);
    }
    try {
        auto rs = cn->OpenRecordset(query, params);
        // A blank text, or a statement that is not a query, gives no result
        // to read: the source is not open, as it would not be at the server.
        if (rs->fieldCount() == 0)
            throw ImportSourceError(SourceErr::QueryFailed,
                                    QStringLiteral("Spørringen ga ikke noe resultat med kolonner."));
        return std::make_unique<QuerySource>(std::move(cn), std::move(rs));
    } catch (const AccountingError &e) {
        throw numbered(e, SourceErr::QueryFailed);
    }
}

std::unique_ptr<ImportSource> openImportSource(const QString &fileSetting, const QString &connectString,
                                               const QString &query, int timeLimit)
{
    if (!fileSetting.isEmpty())
        return openSourceFile(fileSetting);
    return openSourceQuery(connectString, query, timeLimit);
}

} // namespace br
