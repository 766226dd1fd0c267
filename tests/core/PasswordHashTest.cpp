#include "core/Login.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <stdexcept>
#include <thread>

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

// Around every length where SHA-256's padding or HMAC's key handling
// changes course: the password (a key of more than one block is hashed
// first), the salt with the block counter, and the key's blocks.
TEST(PasswordHash, Pbkdf2MatchesLibcryptoAtEveryBlockBoundary)
{
    for (int passwordLength : {0, 1, 32, 55, 56, 63, 64, 65, 129}) {
        for (int saltLength : {0, 12, 51, 52, 55, 56, 60, 64, 119, 120}) {
            const QByteArray password(passwordLength, char('a' + passwordLength % 26));
            QByteArray salt(saltLength, Qt::Uninitialized);
            for (int i = 0; i < saltLength; ++i)
                salt[i] = char(i * 37 + saltLength);
            for (const auto &[iterations, keyLength] : {std::pair{1, 1}, {2, 16}, {3, 32}, {7, 33}, {2, 100}}) {
                QByteArray expected(keyLength, Qt::Uninitialized);
                ASSERT_EQ(1, PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                                               reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                                               iterations, EVP_sha256(), keyLength,
                                               reinterpret_cast<unsigned char *>(expected.data())));
                EXPECT_EQ(expected.toHex(), pbkdf2HmacSha256(password, salt, iterations, keyLength).toHex())
                    << "password " << passwordLength << ", salt " << saltLength << ", " << iterations << " iterations, "
                    << keyLength << " bytes";
            }
        }
    }
}

// The first of the stored forms that the password opens, whatever its place
// among more forms than the machine has cores, beside blank and unreadable
// forms and forms of other passwords.
TEST(PasswordHash, FirstMatchingPasswordFindsTheFirstMatchAmongMany)
{
    const int count = int(std::thread::hardware_concurrency()) * 2 + 3;
    std::vector<QString> stored;
    for (int i = 0; i < count; ++i)
        stored.push_back(quickHash(T("Selger %1").arg(i)));
    stored[1] = QString();
    stored[2] = T("Kasse");
    stored.push_back(quickHash(T("Selger 0"))); // the same password again, last

    EXPECT_EQ(std::optional<std::size_t>(0), firstMatchingPassword(T("Selger 0"), stored));
    EXPECT_EQ(std::optional<std::size_t>(count - 1), firstMatchingPassword(T("Selger %1").arg(count - 1), stored));
    EXPECT_EQ(std::optional<std::size_t>(3), firstMatchingPassword(T("Selger 3"), stored));
    for (const char *wrong : {"Selger 1", "Kasse", "selger 0", "Selger 0 ", ""})
        EXPECT_EQ(std::nullopt, firstMatchingPassword(T(wrong), stored)) << wrong;
    EXPECT_EQ(std::nullopt, firstMatchingPassword(T("Selger 0"), {}));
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
