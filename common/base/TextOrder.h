#pragma once

#include <QChar>
#include <QtGlobal>

namespace br {

// The sort weight of a character in the system's text order: without regard
// to case, with æ, ø and å after z in that order (the Norwegian alphabet),
// everything else by its case-folded code point. The database's collation and
// the filters of persisted recordsets both compare texts by it.
inline quint32 textSortWeight(char32_t ch)
{
    if (ch < 0x80) {
        if (ch >= 'A' && ch <= 'Z')
            ch += 'a' - 'A';
        return quint32(ch) * 4;
    }
    const char32_t folded = QChar::toCaseFolded(ch);
    switch (folded) {
    case 0xE6: // æ
        return 'z' * 4 + 1;
    case 0xF8: // ø
        return 'z' * 4 + 2;
    case 0xE5: // å
        return 'z' * 4 + 3;
    default:
        return quint32(folded) * 4;
    }
}

} // namespace br
