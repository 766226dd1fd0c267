#pragma once

// The voucher rows of an accounting system's voucher file, as the till's
// day-end and the day-end server's Visma road write it.

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace br::test {

// A voucher row of the file: its text, accounts and amount.
struct VoucherLine
{
    QString text;
    qint64 debit = 0;
    qint64 credit = 0;
    double amount = 0;
};

// The rows below the "@WaVo" column line; the sample's rows are never split.
inline std::vector<VoucherLine> voucherLines(const QByteArray &file)
{
    std::vector<VoucherLine> rows;
    static const QRegularExpression value(QStringLiteral("\"([^\"]*)\""));
    bool inRows = false;
    for (const QByteArray &raw : file.split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        if (line.startsWith(QLatin1String("@WaVo"))) {
            inRows = true;
            continue;
        }
        if (!inRows || !line.startsWith(QLatin1Char('"')))
            continue;
        QStringList v;
        for (auto it = value.globalMatch(line); it.hasNext();)
            v << it.next().captured(1);
        EXPECT_EQ(v.size(), 22) << line.toStdString();
        if (v.size() != 22)
            continue;
        rows.push_back({v[3], v[5].toLongLong(), v[8].toLongLong(), QString(v[10]).replace(',', '.').toDouble()});
    }
    return rows;
}

} // namespace br::test
