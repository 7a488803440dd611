#pragma once

#include <QFuture>
#include <QString>

namespace vamlor::security {

// Passwords are never kept in the clear: each one is stored as one text that
// names its method, carries a random salt and the derived hash.
//
// New hashes use a slow key derivation so that a copied settings map or
// preferences file cannot be searched at GPU speed:
//   "pbkdf2-sha256$<iterations>$<salt: 32 hex>$<hash: 64 hex>"
// Older installations stored one salted SHA-256 round:
//   "sha256$<salt>$<sha256(salt + ":" + secret) in lower-case hex>"
// Both verify; the old form reports secretNeedsUpgrade() so that callers re-hash
// it after the next successful check.

// Work factor of new hashes.
inline constexpr int kSecretHashIterations = 600000;
// The most a stored form may ask for. Stored forms also arrive through the
// synchronised settings; a huge count there would keep a check busy for
// seconds, so anything above a few times today's count never matches.
inline constexpr int kSecretHashMaxIterations = 4 * kSecretHashIterations;

// A new stored form for the secret, with a new salt every time. Never throws;
// an empty text (which never verifies) only if the crypto library fails.
QString hashSecret(const QString &secret);

// True when the secret matches the stored form (either method). Any other
// shape of stored text (empty, plain text, unknown method) never matches.
bool verifySecret(const QString &secret, const QString &stored);

// True when the stored form should be replaced by hashSecret() once the secret
// is known again: the single-round form, or fewer iterations than we use now.
bool secretNeedsUpgrade(const QString &stored);

// The same two on a pool thread: key derivation takes a noticeable part of a
// second by design, and the interface must keep painting meanwhile. Callers
// on the interface thread await these; the plain ones are for code that is
// already off that thread, and for tests.
QFuture<QString> hashSecretOffThread(const QString &secret);
QFuture<bool> verifySecretOffThread(const QString &secret, const QString &stored);

// 16 secure random bytes as 32 lower-case hex digits.
QString newSecretSalt();

// Lower-case hex SHA-256 of the text's UTF-8 bytes.
QString sha256Hex(const QString &text);

// The iteration count hashSecret() uses now. Tests lower it to keep the suite
// fast; 0 restores kSecretHashIterations.
int secretHashIterations();
void setSecretHashIterationsForTests(int iterations);

} // namespace vamlor::security
