#include "print/EscPos.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace br;

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out += char(v);
    return out;
}

} // namespace

// Every character of the code page's upper half, as IBM's table (in the GNU C
// Library's character map) gives it, goes out as its byte; but «, whose
// partner » the code page lacks, goes out as " as » does.
TEST(ConvertNordicChars, SendsEveryCharacterOfCodePage865AsItsByte)
{
    QFile map(QStringLiteral(BR_TEST_FIXTURES "/print/IBM865.charmap"));
    ASSERT_TRUE(map.open(QIODevice::ReadOnly));
    static const QRegularExpression line(QStringLiteral("^<U([0-9A-F]{4})>\\s+/x([0-9a-f]{2})\\s+(.*)$"));
    int seen = 0;
    for (const QString &text : QString::fromUtf8(map.readAll()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch())
            continue;
        ++seen;
        const QChar c(char16_t(m.captured(1).toUShort(nullptr, 16)));
        SCOPED_TRACE(m.captured(3).toStdString());
        const QByteArray byte(1, char(m.captured(2).toUShort(nullptr, 16)));
        EXPECT_EQ(ConvertNordicChars(QString(c)), c == QChar(0x00AB) ? QByteArray("\"") : byte);
    }
    EXPECT_EQ(seen, 128);
}

TEST(ConvertNordicChars, PrintsWhatTheCodePageLacksAsItsNearestPlainForm)
{
    struct Case
    {
        const char *text; // UTF-8
        QByteArray sent;
    };
    const Case cases[] = {
        {"ÆØÅæøå", bytes({146, 157, 143, 145, 155, 134})},
        {"Kr 12,50 x 3", "Kr 12,50 x 3"},
        {"Café Müller, Bär", bytes({'C', 'a', 'f', 0x82, ' ', 'M', 0x81, 'l', 'l', 'e', 'r', ',', ' ', 'B', 0x84, 'r'})},
        {"Åpent hverdager 9–18, lørdag 10–16",
         QByteArray("\x8fpent hverdager 9-18, l\x9brdag 10-16")},
        {"«Tilbud» “nå” „ja“ ‘x’ 1—2 …", "\"Tilbud\" \"n\x86\" \"ja\" 'x' 1-2 ."},
        {"€ 5", "E 5"},
        {"Škoda Łódź", bytes({'S', 'k', 'o', 'd', 'a', ' ', 'L', 0xA2, 'd', 'z'})},
        // e and a combining acute are the one letter é; a mark the code page
        // has no letter for is left out.
        {"Cafe\u0301 q\u0307", bytes({'C', 'a', 'f', 0x82, ' ', 'q'})},
        {"漢 ☺ 😀", "? ? ??"},
        {"1\u00a02", bytes({'1', 0xFF, '2'})},
        {"", "  "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ConvertNordicChars(QString::fromUtf8(c.text)), c.sent);
    }
}

// The serial printer's lines carry its commands (emphasis, cut) as text.
TEST(ConvertNordicChars, PassesDeviceCommandsThrough)
{
    const QByteArray commands("\x1b" "E\x01" "\x1bi\x00" "\x0c", 7);
    EXPECT_EQ(ConvertNordicChars(QString::fromLatin1(commands)), commands);
}
