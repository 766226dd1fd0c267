/*
 * Checks the Windows-1252 conversion in both directions: every byte value must survive a decode
 * and an encode, and a character that has no byte must encode as a question mark.
 */
#include "base/Windows1252.h"

#include <gtest/gtest.h>

using namespace br;

TEST(Windows1252, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = fromWindows1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(toWindows1252(text), all);

    EXPECT_EQ(text.at(0x80), QChar(0x20AC));
    EXPECT_EQ(text.at(0x9F), QChar(0x0178));
    // Windows-1252 leaves these five bytes unassigned. They decode to the code point of the same
    // number, which keeps the round trip above whole.
    for (const int undefinedByte : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(text.at(undefinedByte), QChar(undefinedByte));
    EXPECT_EQ(fromWindows1252("B\xe6rum \xf8\xe5\xc6\xd8\xc5"), QStringLiteral("Bærum øåÆØÅ"));
}

TEST(Windows1252, CharactersWithoutAByteBecomeQuestionMarks)
{
    EXPECT_EQ(toWindows1252(QStringLiteral("€")), QByteArray("\x80"));
    EXPECT_EQ(fromWindows1252("\x80"), QStringLiteral("€"));
    // U+0080 has no byte: 0x80 is the euro sign.
    EXPECT_EQ(toWindows1252(QString(QChar(0x80))), QByteArray("?"));
    EXPECT_EQ(toWindows1252(QStringLiteral("Ωx")), QByteArray("?x"));
    // A character outside the BMP is one character, so one "?".
    EXPECT_EQ(toWindows1252(QStringLiteral("a😀b")), QByteArray("a?b"));
    // A high surrogate without its pair counts as one character, and the c after it survives.
    EXPECT_EQ(toWindows1252(QString(QChar(0xD800)) + u'c'), QByteArray("?c"));
}
