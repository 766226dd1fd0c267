#pragma once

#include "base/Value.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace br {

// The stored form of a password: a salted PBKDF2-HMAC-SHA256 hash,
// "pb2$<iterations>$<salt>$<hash>" (Base64 without padding), at most 50
// characters so that it fits either password column. There is no way back
// to the password. A blank password (empty or only blanks) gives "".
QString EncodePassword(const QString &password);
QString EncodePassword(const QString &password, int iterations);
inline constexpr int PasswordIterations = 310000;

// True when the typed text (exactly as typed: case and blanks count) is the
// password of the stored form. A blank or unreadable stored form never matches.
bool PasswordMatches(const QString &typed, const QString &stored);

// Which of several stored forms the typed text is the password of: the
// first that matches, or nothing. Every readable stored form is hashed, the
// hashes spread over the machine's cores, whether an earlier one matched or
// not, so the time taken tells nothing about where in the list the match was
// or whether there was one.
std::optional<std::size_t> firstMatchingPassword(const QString &typed, const std::vector<QString> &stored);

// A stored password that is Null, empty or only blanks.
bool isBlankPassword(const Value &stored);

// Whether a stored password that is not blank is in the form EncodePassword
// writes. A password in another form (the scrambled form of a database
// moved from an older till) never matches and must be set again.
bool isPasswordHash(const QString &stored);

// PBKDF2 with HMAC-SHA256 (RFC 8018), on libcrypto's SHA-256. Throws std::runtime_error
// when libcrypto fails (no memory) or iterations or keyLength is below 1.
QByteArray pbkdf2HmacSha256(const QByteArray &password, const QByteArray &salt, int iterations, int keyLength);

} // namespace br
