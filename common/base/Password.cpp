/*
 * Hashes passwords with salted PBKDF2-HMAC-SHA256 and checks typed texts against the stored forms.
 * EncodePassword draws a salt and joins scheme, iterations, salt and hash into one text;
 * readStoredHash takes that text apart again, so each stored form is checked with its own
 * iterations and salt. firstMatchingPassword keys a single HmacSha256 with the typed text and
 * shares it between threads. HmacSha256 and pbkdf2 exist in two builds with the same use, chosen
 * by whether libcrypto offers its deprecated SHA-256 calls.
 */
#include "base/Password.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QtEndian>

// SHA-256's block function is what makes PBKDF2 quick here; libcrypto 3
// keeps it among its deprecated calls.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace br {

namespace {

// A multiple of 4, as the salt is filled in 32-bit words. With the default iterations the stored
// form is exactly 50 characters: "pb2$310000$" is 11, 12 bytes of salt make 16, the "$" is 1 and
// 16 bytes of hash make 22.
constexpr int SaltBytes = 12;
constexpr int HashBytes = 16;
// Bounds the work a stored form can ask for: readStoredHash takes a higher count as unreadable.
constexpr int MaxIterations = 10000000;
const QLatin1String Scheme("pb2");

constexpr auto Base64Options = QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals;

// Used both when encoding and when judging a stored value, so the two agree on what blank means.
bool isBlankText(const QString &text)
{
    return text.trimmed().isEmpty();
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Collects the differing bits of all bytes; one differing bit anywhere leaves it other than 0.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

void checkPbkdf2Arguments(int iterations, int keyLength)
{
    if (iterations < 1 || keyLength < 1)
        throw std::runtime_error("PBKDF2-HMAC-SHA256: iterations and key length must be at least 1");
}

#ifndef OPENSSL_NO_DEPRECATED_3_0

constexpr int DigestBytes = SHA256_DIGEST_LENGTH;

// HMAC-SHA256 under one key: SHA-256 with the key's inner and with its outer
// pad already hashed, copied for each message. Read-only once made, so any
// number of threads may use one.
class HmacSha256
{
public:
    explicit HmacSha256(const QByteArray &key)
    {
        // HMAC wants a key of one block, 64 bytes: a longer key is replaced by its 32-byte hash,
        // and the zeros set here pad whatever is shorter.
        unsigned char k[SHA256_CBLOCK] = {};
        if (key.size() > SHA256_CBLOCK)
            SHA256(reinterpret_cast<const unsigned char *>(key.constData()), size_t(key.size()), k);
        else
            std::memcpy(k, key.constData(), size_t(key.size()));
        unsigned char pad[SHA256_CBLOCK];
        for (int i = 0; i < SHA256_CBLOCK; ++i)
            pad[i] = k[i] ^ 0x36;
        SHA256_Init(&inner_);
        SHA256_Update(&inner_, pad, sizeof pad);
        for (int i = 0; i < SHA256_CBLOCK; ++i)
            pad[i] = k[i] ^ 0x5c;
        SHA256_Init(&outer_);
        SHA256_Update(&outer_, pad, sizeof pad);
        // OPENSSL_cleanse rather than memset, which the compiler may leave out for memory that is
        // not read again.
        OPENSSL_cleanse(k, sizeof k);
        OPENSSL_cleanse(pad, sizeof pad);
    }
    ~HmacSha256()
    {
        OPENSSL_cleanse(&inner_, sizeof inner_);
        OPENSSL_cleanse(&outer_, sizeof outer_);
    }
    HmacSha256(const HmacSha256 &) = delete;
    HmacSha256 &operator=(const HmacSha256 &) = delete;

    void mac(const unsigned char *message, size_t length, unsigned char out[DigestBytes]) const
    {
        // Works on a copy, so the keyed state stays fit for the next message and for other
        // threads. `out` holds the inner digest first and is then overwritten by the outer one.
        SHA256_CTX c = inner_;
        SHA256_Update(&c, message, length);
        SHA256_Final(out, &c);
        c = outer_;
        SHA256_Update(&c, out, DigestBytes);
        SHA256_Final(out, &c);
        OPENSSL_cleanse(&c, sizeof c);
    }

    // PBKDF2's chain from U1 in `u`: `rounds` more HMACs of the previous
    // digest, each XORed into `sum`. A digest after a pad block is one block
    // whose padding never changes, so each hash of the chain is a single run
    // of SHA-256's block function on a copy of the pad's state.
    void chain(const unsigned char u[DigestBytes], unsigned char sum[DigestBytes], int rounds) const
    {
        unsigned char block[SHA256_CBLOCK] = {};
        std::memcpy(block, u, DigestBytes);
        block[DigestBytes] = 0x80;
        // The message's length in bits, big-endian at the block's end: the
        // pad block and the digest, (64 + 32) * 8 = 0x300.
        block[SHA256_CBLOCK - 2] = 0x03;
        SHA256_CTX c = inner_;
        for (int r = 0; r < rounds; ++r) {
            // Only the eight state words need resetting, as the block function reads nothing else
            // of the context.
            std::memcpy(c.h, inner_.h, sizeof c.h);
            SHA256_Transform(&c, block);
            // Overwrites the first 32 bytes of the block only; the 0x80 mark and the length behind
            // them stay in place for the next hash.
            storeDigest(c, block);
            std::memcpy(c.h, outer_.h, sizeof c.h);
            SHA256_Transform(&c, block);
            storeDigest(c, block);
            for (int i = 0; i < DigestBytes; ++i)
                sum[i] ^= block[i];
        }
        OPENSSL_cleanse(&c, sizeof c);
        OPENSSL_cleanse(block, sizeof block);
    }

private:
    static void storeDigest(const SHA256_CTX &c, unsigned char *to)
    {
        // The state words are in the machine's byte order, while a SHA-256 digest is big-endian.
        for (int i = 0; i < 8; ++i)
            qToBigEndian(quint32(c.h[i]), to + 4 * i);
    }

    SHA256_CTX inner_, outer_;
};

QByteArray pbkdf2(const HmacSha256 &hmac, const QByteArray &salt, int iterations, int keyLength)
{
    checkPbkdf2Arguments(iterations, keyLength);
    QByteArray key(keyLength, Qt::Uninitialized);
    // Leaves four bytes after the salt for the block number, rewritten on each turn of the loop.
    QByteArray message = salt + QByteArray(4, '\0');
    unsigned char u[DigestBytes], sum[DigestBytes];
    // Each block gives 32 bytes of key and blocks count from 1. A 16-byte key takes half of block
    // 1; a 40-byte key takes block 1 and 8 bytes of block 2.
    for (int done = 0, block = 1; done < keyLength; done += DigestBytes, ++block) {
        qToBigEndian(quint32(block), message.data() + salt.size());
        hmac.mac(reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()), u);
        std::memcpy(sum, u, DigestBytes);
        // The mac above was the first iteration, so one fewer remains; with 1 iteration the chain
        // does nothing.
        hmac.chain(u, sum, iterations - 1);
        std::memcpy(key.data() + done, sum, size_t(std::min(DigestBytes, keyLength - done)));
    }
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(sum, sizeof sum);
    return key;
}

#else

// Without libcrypto's deprecated calls: its own PBKDF2, two to three times
// slower.
class HmacSha256
{
public:
    explicit HmacSha256(const QByteArray &key) : key_(key) {}
    const QByteArray &key() const { return key_; }

private:
    QByteArray key_;
};

QByteArray pbkdf2(const HmacSha256 &hmac, const QByteArray &salt, int iterations, int keyLength)
{
    checkPbkdf2Arguments(iterations, keyLength);
    QByteArray key(keyLength, Qt::Uninitialized);
    // Returns 1 on success; anything else is thrown, so a key left uninitialized never reaches the
    // caller.
    if (PKCS5_PBKDF2_HMAC(hmac.key().constData(), int(hmac.key().size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), iterations,
                          EVP_sha256(), keyLength, reinterpret_cast<unsigned char *>(key.data()))
        != 1)
        throw std::runtime_error("PBKDF2-HMAC-SHA256 failed");
    return key;
}

#endif

} // namespace

QByteArray pbkdf2HmacSha256(const QByteArray &password, const QByteArray &salt, int iterations, int keyLength)
{
    return pbkdf2(HmacSha256(password), salt, iterations, keyLength);
}

QString EncodePassword(const QString &password, int iterations)
{
    if (isBlankText(password))
        return QString();
    QByteArray salt(SaltBytes, Qt::Uninitialized);
    // The count is in 32-bit words: 12 bytes are 3. A fresh salt from the system's generator makes
    // two encodings of one password differ.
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
    // Blanks around the stored form are accepted, but exactly four parts are needed.
    const QStringList parts = stored.trimmed().split(u'$');
    if (parts.size() != 4 || parts[0] != Scheme)
        return std::nullopt;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > MaxIterations)
        return std::nullopt;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), Base64Options);
    const auto hash = QByteArray::fromBase64Encoding(parts[3].toLatin1(), Base64Options);
    // An empty hash would ask pbkdf2 for a key of length 0, which throws; here the form merely
    // counts as unreadable.
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.isEmpty())
        return std::nullopt;
    return StoredHash{iterations, salt.decoded, hash.decoded};
}

} // namespace

bool isPasswordHash(const QString &stored)
{
    return readStoredHash(stored).has_value();
}

std::optional<std::size_t> firstMatchingPassword(const QString &typed, const std::vector<QString> &stored)
{
    std::vector<std::optional<StoredHash>> hashes;
    hashes.reserve(stored.size());
    std::size_t readable = 0;
    for (const QString &s : stored) {
        // An unreadable form keeps an empty slot, so an index in `hashes` and `matched` is also
        // the index in `stored`.
        hashes.push_back(readStoredHash(s));
        readable += hashes.back().has_value();
    }
    const HmacSha256 hmac(typed.toUtf8());
    // Chars rather than bools: std::vector<bool> packs its elements into shared bytes, and threads
    // writing neighbouring results would then race.
    std::vector<char> matched(hashes.size(), 0);
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto work = [&] {
        try {
            // The atomic counter hands each index to one thread only, and a thread that finishes
            // early takes the next one.
            for (std::size_t i; (i = next++) < hashes.size();) {
                if (const auto &h = hashes[i])
                    matched[i] = sameBytes(pbkdf2(hmac, h->salt, h->iterations, int(h->hash.size())), h->hash);
            }
        } catch (...) {
            // An exception leaving a thread's function would end the program, so the first one is
            // kept and rethrown by the caller's thread. The thread that failed takes no more work.
            const std::lock_guard lock(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
    };
    // One hash per core at a time; this thread takes its share.
    const std::size_t workers = std::min<std::size_t>(readable, std::max(1u, std::thread::hardware_concurrency()));
    // The calling thread is one of the workers, so one form to check, or none, starts no thread.
    const std::size_t helpers = workers > 1 ? workers - 1 : 0;
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    try {
        while (threads.size() < helpers)
            threads.emplace_back(work);
    } catch (const std::system_error &) {
        // No more threads to be had: the ones running and this one do the rest.
    }
    work();
    // The threads use this function's locals by reference, so they must end before `failure` and
    // `matched` are read and before the function is left.
    for (std::thread &t : threads)
        t.join();
    // A failed hash is reported as an error, not as a password that does not match.
    if (failure)
        std::rethrow_exception(failure);
    // Searches in list order, so the lowest matching index wins whichever thread finished first.
    const auto first = std::find(matched.begin(), matched.end(), 1);
    if (first == matched.end())
        return std::nullopt;
    return std::size_t(first - matched.begin());
}

bool PasswordMatches(const QString &typed, const QString &stored)
{
    return firstMatchingPassword(typed, {stored}).has_value();
}

bool isBlankPassword(const Value &stored)
{
    return stored.isNull() || stored.isEmpty() || isBlankText(stored.toText());
}

} // namespace br
