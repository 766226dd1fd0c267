#include "print/EscPos.h"

#include <QHash>

#include <array>
#include <optional>
#include <utility>

namespace br {

namespace {

// Code page 865 (IBM PC, Nordic) above ASCII: the character of each byte
// 0x80 to 0xFF, as IBM's table gives it. Below 0x80 the code page is ASCII.
constexpr std::array<char16_t, 128> Pc865Upper = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x20A7, 0x0192, // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00A4, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, // F8
};

// Characters the code page lacks, printed as the plain character nearest
// them. « is in the code page but » is not: both print as " so that a pair
// stays alike. Each stands for one character, so the columns the receipt
// counted stay where they were.
constexpr std::pair<char16_t, char> PlainForms[] = {
    {0x00AB, '"'}, {0x00BB, '"'}, {0x201C, '"'}, {0x201D, '"'}, {0x201E, '"'}, {0x201F, '"'},
    {0x2033, '"'}, {0x2018, '\''}, {0x2019, '\''}, {0x201A, ','}, {0x201B, '\''}, {0x2032, '\''},
    {0x00B4, '\''}, {0x2039, '<'}, {0x203A, '>'}, {0x2010, '-'}, {0x2011, '-'}, {0x2012, '-'},
    {0x2013, '-'}, {0x2014, '-'}, {0x2015, '-'}, {0x2212, '-'}, {0x2026, '.'},
    {0x2022, char(0xF9)}, {0x20AC, 'E'}, {0x00A2, 'c'}, {0x00A5, 'Y'}, {0x00A6, '|'}, {0x00B8, ','},
    {0x00B9, '1'}, {0x00B3, '3'}, {0x00D7, 'x'}, {0x2044, '/'}, {0x02C6, '^'}, {0x02DC, '~'},
    {0x2030, '%'}, {0x0152, 'O'}, {0x0153, 'o'}, {0x0141, 'L'}, {0x0142, 'l'}, {0x0110, 'D'},
    {0x0111, 'd'}, {0x00D0, 'D'}, {0x00F0, 'd'},
};

const QHash<char16_t, char> &encoding()
{
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        for (const auto &[c, byte] : PlainForms)
            t.insert(c, byte);
        // The code page's own characters win over a plain form.
        for (size_t i = 0; i < Pc865Upper.size(); ++i) {
            if (Pc865Upper[i] != 0x00AB)
                t.insert(Pc865Upper[i], char(0x80 + i));
        }
        // Spaces of other widths are blanks.
        for (char16_t space = 0x2000; space <= 0x200A; ++space)
            t.insert(space, ' ');
        t.insert(0x202F, ' ');
        t.insert(0x205F, ' ');
        t.insert(0x3000, ' ');
        return t;
    }();
    return table;
}

// A letter with marks the code page lacks (ş, ő, Ž) prints as its letter.
std::optional<char> baseLetter(QChar c)
{
    const QString parts = QString(c).normalized(QString::NormalizationForm_D);
    if (parts.size() < 2 || parts.at(0).unicode() >= 0x80 || !parts.at(0).isLetter())
        return std::nullopt;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (parts.at(i).category() != QChar::Mark_NonSpacing)
            return std::nullopt;
    }
    return char(parts.at(0).unicode());
}

} // namespace

QByteArray ConvertNordicChars(const QString &text)
{
    if (text.isEmpty())
        return QByteArray("  ");
    // A letter typed as a letter and its marks (e and a combining acute) is
    // printed as the one letter the code page has.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    const QHash<char16_t, char> &table = encoding();
    QByteArray out;
    out.reserve(composed.size());
    for (qsizetype i = 0; i < composed.size(); ++i) {
        const QChar c = composed.at(i);
        const char16_t u = c.unicode();
        if (IsControlCharacter(u)) {
            // A control character, a line or a paragraph separator: a blank,
            // never a command to the device.
            out += ' ';
        } else if (u < 0x80) {
            out += char(u);
        } else if (const auto it = table.constFind(u); it != table.constEnd()) {
            out += *it;
        } else if (c.isHighSurrogate() && i + 1 < composed.size() && composed.at(i + 1).isLowSurrogate()) {
            // A character beyond the first plane: marks and tags there
            // (emoji tags, variation selectors) show nothing, anything else
            // is one character the code page lacks.
            const char32_t code = QChar::surrogateToUcs4(c, composed.at(i + 1));
            ++i;
            const QChar::Category category = QChar::category(code);
            if (category != QChar::Mark_NonSpacing && category != QChar::Other_Format
                && category != QChar::Mark_Enclosing)
                out += '?';
        } else if (c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_Enclosing
                   || c.category() == QChar::Other_Format) {
            // A mark left over has no letter the code page holds with it: the
            // letter alone is its nearest form. Soft hyphens, zero-width and
            // direction characters show nothing.
        } else if (const auto letter = baseLetter(c)) {
            out += *letter;
        } else {
            out += '?';
        }
    }
    return out;
}

bool IsControlCharacter(char16_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

QString BlankControlCharacters(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (IsControlCharacter(c.unicode()))
            c = QLatin1Char(' ');
    }
    return out;
}

QString PrintedText(const QString &text)
{
    if (text.isEmpty())
        return QString();
    const QByteArray bytes = ConvertNordicChars(text);
    QString out;
    out.reserve(bytes.size());
    for (const char b : bytes) {
        const auto byte = static_cast<unsigned char>(b);
        out += byte < 0x80 ? QChar(char16_t(byte)) : QChar(Pc865Upper[byte - 0x80]);
    }
    return out;
}

} // namespace br
