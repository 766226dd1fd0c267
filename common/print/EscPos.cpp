#include "print/EscPos.h"

#include "base/Windows1252.h"

namespace br {

QByteArray ConvertNordicChars(const QString &text)
{
    if (text.isEmpty())
        return QByteArray("  ");
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 0x00C6: out += char(146); break; // Æ
        case 0x00D8: out += char(157); break; // Ø
        case 0x00C5: out += char(143); break; // Å
        case 0x00E6: out += char(145); break; // æ
        case 0x00F8: out += char(155); break; // ø
        case 0x00E5: out += char(134); break; // å
        default: out += toWindows1252(QString(c)); break;
        }
    }
    return out;
}

} // namespace br
