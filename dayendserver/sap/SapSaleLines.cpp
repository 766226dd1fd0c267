/*
 * Loads the rows of a data set's lines file, groups them by sale and answers questions about
 * single lines and sales. One reading is kept for the whole process: DataSetLines::of reuses it
 * while path, size and change time match, and DataSetLines::read replaces it. Missing fields are
 * noted during the reading and raised later, by of for any of them or by requireField for the one
 * asked. dataSetLinesPath supplies the path and keeps its last folder search in the same way.
 */
#include "sap/SapSaleLines.h"

#include "base/AccountSetting.h"
#include "dayendserver/DataSetFiles.h"
#include "dayendserver/ServerState.h"
#include "db/Recordset.h"
#include "sales/Codes.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace br {

int SaleLine::transType() const
{
    // Tested before the conversion, so that an empty type does not pass for the number 0, which is
    // a type of its own.
    if (TransType.isNull() || TransType.isEmpty())
        return -1;
    const double t = TransType.toDouble();
    // 5.0 gives 5, while 2.5 gives -1; the bound of a million keeps the cast to int within range.
    return t == std::floor(t) && std::abs(t) < 1e6 ? int(t) : -1;
}

bool isOpenSale(const std::vector<SaleLine> &lines)
{
    if (lines.empty())
        return false;
    // Blanks and case around the word are ignored, so a text line " Total " closes the sale; a
    // product line with that ID does not.
    return std::none_of(lines.begin(), lines.end(), [](const SaleLine &line) {
        return line.transType() == code(TransTypeCode::Text) && line.ProductID.toText().trimmed().compare(QLatin1String("TOTAL"),
                                                                                  Qt::CaseInsensitive) == 0;
    });
}

bool isLineWithoutSalesAccount(const SaleLine &line)
{
    const int type = line.transType();
    if ((type != code(TransTypeCode::Product) && type != code(TransTypeCode::ReturnToStock)) || line.ProductID.toText() == QLatin1String("Avrunding"))
        return false;
    if (line.SalesAccount.isNull() || line.SalesAccount.toText().trimmed().isEmpty())
        return true;
    // By example: -1 is left out here, 3000 returns false below, and 0 goes on to the settings.
    if (line.SalesAccount.toDouble() < 0)
        return true;
    // Account 0 takes the settings' sales account, and without one it has none.
    if (line.SalesAccount.toDouble() != 0)
        return false;
    const Recordset *options = server().rsOptions.get();
    const QString setting = QStringLiteral("SalesAccount");
    // Settings not loaded, or without the column, count the same as a setting that holds no
    // account.
    return !options || !options->hasField(setting) || isNoAccount(options->value(setting));
}

const std::vector<QString> &DataSetLines::fieldNames()
{
    // The order must match the first eight members of SaleLine, because read fills the line by
    // position; a name moved here alone would put values in the wrong member.
    static const std::vector<QString> names{QStringLiteral("SalesID"),     QStringLiteral("TransType"),
                                            QStringLiteral("ProductID"),   QStringLiteral("Description"),
                                            QStringLiteral("Qty"),         QStringLiteral("Amount"),
                                            QStringLiteral("Discount"),    QStringLiteral("SalesAccount")};
    return names;
}

namespace {

struct Kept
{
    QString path;
    qint64 size = -1;
    QDateTime changed;
    std::unique_ptr<DataSetLines> lines;
};

Kept &kept()
{
    static Kept k;
    return k;
}

} // namespace

// The reference holds only until the next read replaces the kept lines. A file lacking several
// fields reports the first in fieldNames() order, and stays kept, so asking again throws without a
// new reading.
const DataSetLines &DataSetLines::of(const QString &path)
{
    const Kept &k = kept();
    const QFileInfo info(path);
    const bool same = k.lines && k.path == info.absoluteFilePath() && info.exists() && k.size == info.size()
                      && k.changed == info.lastModified();
    const DataSetLines &lines = same ? *k.lines : read(path);
    if (!lines.m_missing.empty())
        throw lines.m_missing.front().second;
    return lines;
}

const DataSetLines &DataSetLines::read(const QString &path)
{
    const QFileInfo info(path);
    // An error thrown here leaves the lines kept earlier untouched, since they are replaced only
    // at the end.
    PersistedRecordset rs = PersistedRecordset::open(path);
    auto lines = std::make_unique<DataSetLines>();
    const std::vector<QString> &names = fieldNames();
    std::vector<int> position(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        position[i] = rs.fieldIndex(names[i]);
        if (position[i] >= 0)
            continue;
        // The error is caught and stored rather than passed on, so that a caller who does not need
        // the field can still use the rest.
        try {
            rs.value(names[i]); // the recordset's own error for a missing field
        } catch (const RecordsetError &e) {
            lines->m_missing.emplace_back(names[i], e);
        }
    }
    // A field the file lacks reads as Null on every line.
    const auto valueAt = [&rs](int p) { return p < 0 ? Value() : rs.value(p); };
    // Read where it is there: only the payments of a sale without products need it.
    const int datePosition = rs.fieldIndex(QStringLiteral("SalesDate"));

    // The map sorts the sales by number, which the search in linesOf relies on, while appending
    // keeps each sale's lines in file order.
    std::map<qint64, std::vector<SaleLine>> bySale;
    for (; !rs.Eof(); rs.MoveNext()) {
        ++lines->m_rows;
        SaleLine line{valueAt(position[0]), valueAt(position[1]), valueAt(position[2]), valueAt(position[3]),
                      valueAt(position[4]), valueAt(position[5]), valueAt(position[6]), valueAt(position[7]),
                       valueAt(datePosition)};
        if (line.SalesID.isNull())
            continue; // belongs to no sale
        bySale[line.SalesID.toInteger()].push_back(std::move(line));
    }
    lines->m_sales.reserve(bySale.size());
    for (auto &[sale, saleLines] : bySale)
        lines->m_sales.emplace_back(sale, std::move(saleLines));

    Kept &k = kept();
    // Frees the previous lines, so references obtained earlier from of, read, linesOf or sales
    // must not be used after this.
    k = {info.absoluteFilePath(), info.size(), info.lastModified(), std::move(lines)};
    return *k.lines;
}

// Knows only the names in fieldNames(): SalesDate is never recorded as missing, so asking for it
// throws nothing.
void DataSetLines::requireField(const QString &name) const
{
    for (const auto &[field, error] : m_missing)
        if (field.compare(name, Qt::CaseInsensitive) == 0)
            throw error;
}

bool DataSetLines::hasFields(std::initializer_list<const char *> names) const
{
    for (const char *name : names)
        for (const auto &[field, error] : m_missing)
            if (field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return false;
    return true;
}

const std::vector<SaleLine> &DataSetLines::linesOf(qint64 salesID) const
{
    static const std::vector<SaleLine> none;
    // Finds the first sale not below the number: with sales 10 and 15, asking for 13 lands on 15,
    // which the comparison below rejects.
    const auto it = std::lower_bound(m_sales.begin(), m_sales.end(), salesID,
                                     [](const auto &entry, qint64 id) { return entry.first < id; });
    return it != m_sales.end() && it->first == salesID ? it->second : none;
}

QString dataSetLinesPath()
{
    // Every posting of a run asks, and the folder keeps the archived files
    // of every earlier data set: it is listed again only when an entry of it
    // has changed since (its time of change) or the name found has gone.
    struct Found
    {
        QString folder;
        QString prefix;
        QDateTime folderChanged;
        QString path;
    };
    static Found last;

    const ServerState &s = server();
    const QDateTime changed = QFileInfo(s.programFolder).lastModified();
    if (!last.path.isEmpty() && last.folder == s.programFolder && last.prefix == s.DataSetPrefix
        && last.folderChanged == changed && QFileInfo::exists(last.path))
        return last.path;
    // The folder's time was taken before this listing, so an entry added meanwhile causes a new
    // listing next time. An empty result is not reused either.
    const QString found = findDataSetFiles(s.programFolder, s.DataSetPrefix).lines;
    last = {s.programFolder, s.DataSetPrefix, changed, found};
    return found.isEmpty() ? QDir(s.programFolder).filePath(s.DataSetPrefix + QStringLiteral("DayEndSalesLines.XML"))
                           : found;
}

} // namespace br
