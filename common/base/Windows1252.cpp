/*
 * Translates between Windows-1252 bytes and Unicode text through one table for 0x80 to 0x9F, read
 * by index when decoding and searched when encoding, so the two directions cannot drift apart.
 */
#include "base/Windows1252.h"

namespace br {

namespace {

// Bytes 0x80..0x9F; every other byte is the code point of the same number.
constexpr char16_t HighControlRange[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char encodeCodePoint(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    // U+20AC sits at index 0 and gives 0x80; U+0081 stands in the table as itself and keeps its
    // byte, while U+0080 is not there and ends as "?".
    for (int i = 0; i < 32; ++i) {
        if (HighControlRange[i] == c)
            return char(0x80 + i);
    }
    return '?';
}

} // namespace

QString fromWindows1252(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char b : bytes) {
        // char may be signed, and a negative value would miss the range test and the table index.
        const unsigned char u = static_cast<unsigned char>(b);
        *out++ = QChar(u >= 0x80 && u <= 0x9F ? HighControlRange[u - 0x80] : char16_t(u));
    }
    return text;
}

QByteArray toWindows1252(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            // One character outside the BMP, one "?".
            bytes.append('?');
            ++i;
            continue;
        }
        // A surrogate without its partner also becomes one "?".
        bytes.append(c.isSurrogate() ? '?' : encodeCodePoint(c.unicode()));
    }
    return bytes;
}

} // namespace br
