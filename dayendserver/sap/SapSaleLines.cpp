#include "sap/SapSaleLines.h"

#include "dayendserver/DataSetFiles.h"
#include "dayendserver/ServerState.h"

#include "recordset/PersistedRecordset.h"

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
    if (TransType.isNull() || TransType.isEmpty())
        return -1;
    const double t = TransType.toDouble();
    return t == std::floor(t) && std::abs(t) < 1e6 ? int(t) : -1;
}

const DataSetLines &DataSetLines::of(const QString &path)
{
    struct Cached
    {
        QString path;
        qint64 size = -1;
        QDateTime changed;
        std::unique_ptr<DataSetLines> lines;
    };
    static Cached cached;

    const QFileInfo info(path);
    const QString absolute = info.absoluteFilePath();
    if (cached.lines && cached.path == absolute && info.exists() && cached.size == info.size()
        && cached.changed == info.lastModified())
        return *cached.lines;

    PersistedRecordset rs = PersistedRecordset::open(path);
    std::map<qint64, std::vector<SaleLine>> bySale;
    const QString names[] = {QStringLiteral("SalesID"), QStringLiteral("TransType"), QStringLiteral("ProductID"),
                             QStringLiteral("Description"), QStringLiteral("Qty"), QStringLiteral("Amount"),
                             QStringLiteral("Discount"), QStringLiteral("SalesAccount")};
    int position[std::size(names)];
    for (std::size_t i = 0; i < std::size(names); ++i) {
        position[i] = rs.fieldIndex(names[i]);
        if (position[i] < 0)
            rs.value(names[i]); // the recordset's own error for a missing field
    }
    for (; !rs.Eof(); rs.MoveNext()) {
        SaleLine line{rs.value(position[0]), rs.value(position[1]), rs.value(position[2]), rs.value(position[3]),
                      rs.value(position[4]), rs.value(position[5]), rs.value(position[6]), rs.value(position[7])};
        if (line.SalesID.isNull())
            continue; // belongs to no sale
        bySale[line.SalesID.toInteger()].push_back(std::move(line));
    }

    auto lines = std::make_unique<DataSetLines>();
    lines->m_sales.reserve(bySale.size());
    for (auto &[sale, saleLines] : bySale)
        lines->m_sales.emplace_back(sale, std::move(saleLines));
    cached = {absolute, info.size(), info.lastModified(), std::move(lines)};
    return *cached.lines;
}

const std::vector<SaleLine> &DataSetLines::linesOf(qint64 salesID) const
{
    static const std::vector<SaleLine> none;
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
    const QString found = findDataSetFiles(s.programFolder, s.DataSetPrefix).lines;
    last = {s.programFolder, s.DataSetPrefix, changed, found};
    return found.isEmpty() ? QDir(s.programFolder).filePath(s.DataSetPrefix + QStringLiteral("DayEndSalesLines.XML"))
                           : found;
}

} // namespace br
