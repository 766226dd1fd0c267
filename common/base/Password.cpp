#include "base/Password.h"

#include <QRandomGenerator>
#include <QStringList>

#include <openssl/evp.h>

#include <optional>
#include <stdexcept>

namespace br {

namespace {

constexpr int SaltBytes = 12;
constexpr int HashBytes = 16;
constexpr int MaxIterations = 10000000;
const QLatin1String Scheme("pb2");

constexpr auto Base64Options = QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals;

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QByteArray pbkdf2HmacSha256(const QByteArray &password, const QByteArray &salt, int iterations, int keyLength)
{
    // libcrypto fails only on bad arguments or no memory; a hash must never
    // be made of what it left in the buffer.
    if (iterations < 1 || keyLength < 1)
        throw std::runtime_error("PBKDF2-HMAC-SHA256: iterations and key length must be at least 1");
    QByteArray key(keyLength, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), keyLength, reinterpret_cast<unsigned char *>(key.data()))
        != 1)
        throw std::runtime_error("PBKDF2-HMAC-SHA256 failed");
    return key;
}

QString EncodePassword(const QString &password, int iterations)
{
    if (isBlank(password))
        return QString();
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), SaltBytes / 4);
    const QByteArray hash = pbkdf2HmacSha256(password.toUtf8(), salt, iterations, HashBytes);
    return QStringList{Scheme, QString::number(iterations), QString::fromLatin1(salt.toBase64(Base64Options)),
                       QString::fromLatin1(hash.toBase64(Base64Options))}
        .join(u'$');
}

QString EncodePassword(const QString &password)
{
    return EncodePassword(password, PasswordIterations);
}

namespace {

struct StoredHash
{
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

std::optional<StoredHash> readStoredHash(const QString &stored)
{
    const QStringList parts = stored.trimmed().split(u'$');
    if (parts.size() != 4 || parts[0] != Scheme)
        return std::nullopt;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > MaxIterations)
        return std::nullopt;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), Base64Options);
    const auto hash = QByteArray::fromBase64Encoding(parts[3].toLatin1(), Base64Options);
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.isEmpty())
        return std::nullopt;
    return StoredHash{iterations, salt.decoded, hash.decoded};
}

} // namespace

bool isPasswordHash(const QString &stored)
{
    return readStoredHash(stored).has_value();
}

bool PasswordMatches(const QString &typed, const QString &stored)
{
    const std::optional<StoredHash> h = readStoredHash(stored);
    if (!h)
        return false;
    return sameBytes(pbkdf2HmacSha256(typed.toUtf8(), h->salt, h->iterations, int(h->hash.size())), h->hash);
}

bool isBlankPassword(const Value &stored)
{
    return stored.isNull() || stored.isEmpty() || isBlank(stored.toText());
}

} // namespace br
