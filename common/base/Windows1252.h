#pragma once

#include <QByteArray>
#include <QString>

namespace br {

// Windows-1252, the one-byte code page of the settings files and of the files
// exchanged with the accounting system. All 256 bytes decode, and decoding
// then encoding gives the same bytes back: the five bytes the code page
// leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to U+0081 and so on,
// as Windows maps them.

QString fromWindows1252(const QByteArray &bytes);

// A character the code page has no byte for becomes "?".
QByteArray toWindows1252(const QString &text);

} // namespace br
