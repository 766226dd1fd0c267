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
        {"漢 ☺ 😀", "? ? ?"},
        {"1\u00a02", bytes({'1', 0xFF, '2'})},
        {"", "  "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ConvertNordicChars(QString::fromUtf8(c.text)), c.sent);
    }
}

// Text from data (a product's description, a customer's name, a receipt
// text from the settings) never reaches a device as a command: each control
// character prints as a blank.
TEST(ConvertNordicChars, PrintsControlCharactersAsBlanks)
{
    struct Case
    {
        QString text;
        QByteArray sent;
    };
    const Case cases[] = {
        {QStringLiteral("Kaffe") + QString::fromLatin1("\x1bp\x01\x19", 4), "Kaffe p  "},   // drawer kick
        {QStringLiteral("Kaffe") + QString::fromLatin1("\x1dV\x42\x01", 4), "Kaffe VB "},   // feed and cut
        {QString::fromLatin1("a\tb\nc\rd", 7), "a b c d"},
        {QStringLiteral("x") + QChar(0) + QChar(0x7f) + QChar(0x9b) + QChar(0x2028) + QStringLiteral("y"), "x    y"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ConvertNordicChars(c.text), c.sent);
        EXPECT_EQ(PrintedText(c.text), QString::fromLatin1(c.sent));
    }
}

// What a line counts its columns on is what prints: one character a byte.
TEST(PrintedText, IsOneCharacterForEachByteThatPrints)
{
    struct Case
    {
        const char *text; // UTF-8
        const char *printed;
    };
    const Case cases[] = {
        {"Cafe\u0301\u0301\u0301\u0301", "Café"},
        {"Kaf\u00adfe\u200d\u200b\u2060", "Kaffe"},
        {"\u202eKaffe\u202c", "Kaffe"},
        {"Te 👨\u200d👩\u200d👧 ok", "Te ??? ok"},
        {"Is 🍦\ufe0f", "Is ?"},
        {"Blåbær «ny» €", "Blåbær \"ny\" E"},
        {"Bar\u00a0Ø", "Bar\u00a0Ø"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        const QString printed = PrintedText(text);
        EXPECT_EQ(printed, QString::fromUtf8(c.printed));
        if (!text.isEmpty()) {
            EXPECT_EQ(ConvertNordicChars(printed), ConvertNordicChars(text));
            EXPECT_EQ(ConvertNordicChars(text).size(), printed.size());
        }
    }
}
