#include "core/Login.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace br {
namespace {

using test::T;

// Few iterations keep the tests quick; the form names its own count.
QString quickHash(const QString &password)
{
    return EncodePassword(password, 1000);
}


TEST(PasswordHash, Pbkdf2MatchesTheStandardVectors)
{
    EXPECT_EQ(QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"),
              pbkdf2HmacSha256("passwd", "salt", 1, 64).toHex());
    EXPECT_EQ(QByteArray("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                         "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"),
              pbkdf2HmacSha256("Password", "NaCl", 80000, 64).toHex());
    // No hash is made of nothing.
    EXPECT_THROW(pbkdf2HmacSha256("passwd", "salt", 0, 16), std::runtime_error);
    EXPECT_THROW(pbkdf2HmacSha256("passwd", "salt", 1, 0), std::runtime_error);
}

// Stored forms made by the till's earlier PBKDF2 of its own (before
// libcrypto computed it): the hashes in the shops' databases keep matching.
TEST(PasswordHash, HashesStoredByEarlierTillsStillMatch)
{
    const struct
    {
        const char *password;
        const char *stored;
    } earlier[] = {
        {"Kasse 1", "pb2$1000$2kTonzXgwTl7r9/F$Rou0RlTuIVtqlu3cFKKH8w"},
        {"Åse Ødegård", "pb2$1000$cd9UtEt+WnuHe8M1$1JoQtFA66II49b2ZV7hm0w"},
        {"pw", "pb2$1$HNk3yB/9OVBsZ7DP$GGLRbK3wCJPpR638vaKpPg"},
        {" blanke ", "pb2$2048$+SCdidl26h9uShTn$GXkcVbURDaqXq/UrX6CzVg"},
        {"€uro-kr", "pb2$310000$SSIeOuXWnaJhvuFy$p9COiXDBrsw17kGjko5z7Q"},
    };
    for (const auto &e : earlier) {
        EXPECT_TRUE(PasswordMatches(T(e.password), T(e.stored))) << e.password;
        EXPECT_FALSE(PasswordMatches(T(e.password) + T("x"), T(e.stored))) << e.password;
    }
}

TEST(PasswordHash, StoredFormIsSaltedFitsTheColumnsAndChecksExactly)
{
    const QString stored = EncodePassword(T("Kasse Æøå"));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("pb2$%1$").arg(PasswordIterations)));
    EXPECT_LE(stored.size(), 50); // SuperuserPWD is text 50
    EXPECT_FALSE(stored.contains(T("Kasse")));
    EXPECT_TRUE(PasswordMatches(T("Kasse Æøå"), stored));

    const QString quick = quickHash(T("Kasse Æøå"));
    EXPECT_NE(quick, quickHash(T("Kasse Æøå")));
    for (const char *other : {"kasse Æøå", "Kasse Æøå ", " Kasse Æøå", "Kasse Æø", ""})
        EXPECT_FALSE(PasswordMatches(T(other), quick)) << other;

    // Blanks store as nothing, and nothing is never a password.
    EXPECT_EQ(QString(), EncodePassword(QString()));
    EXPECT_EQ(QString(), EncodePassword(QStringLiteral("   ")));
    for (const char *unreadable : {"", " ", "Kasse", "pb2$1000$$", "pb2$0$AAAA$AAAA", "pb2$x$AAAA$AAAA", "pb2$1$%%$AAAA"})
        EXPECT_FALSE(PasswordMatches(QString(), T(unreadable))) << unreadable;
}

} // namespace
} // namespace br
