#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>

#include <functional>

namespace br::test {

// A file of the compact recordset form written by hand around `body`, value
// by value as the form lays them out: mark, version, then the body (fields,
// row count, rows), then the checksum a reader expects.
inline QByteArray compactFile(const std::function<void(QDataStream &)> &body)
{
    QByteArray bytes("\x89" "BRADTG\r\n\x1a\n", 11);
    QDataStream out(&bytes, QIODevice::Append);
    out.setVersion(QDataStream::Qt_6_0);
    out << quint16(1);
    body(out);
    bytes += QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    return bytes;
}

} // namespace br::test
