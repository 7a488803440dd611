/*
 * Derives and checks stored password texts. hashSecret() makes a salt, runs PBKDF2 and joins
 * method, count, salt and hash with "$"; verifySecret() takes such a text apart, repeats the
 * derivation and compares the results, trying the single-round form when the text does not parse.
 * secretNeedsUpgrade() uses the same parsing to tell which texts are due for re-hashing. The
 * off-thread variants run the same functions on copies of their arguments.
 */
#include "core/security/secret_hash.h"

#include "core/async/off_thread.h"
#include "core/platform/random_source.h"

#include <QCryptographicHash>
#include <QList>

#include <memory>
#include <optional>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace vamlor::security {
namespace {

const QString kLegacyMethod = QStringLiteral("sha256");
const QString kPbkdf2Method = QStringLiteral("pbkdf2-sha256");

constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

// Zero means no override. It is a plain int that hashing on pool threads also reads, so set it
// only while no hashing runs.
int g_iterationsOverride = 0;

bool isLowerHex(const QString &text, qsizetype length)
{
    if (text.size() != length)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

bool equalConstantTime(const QByteArray &a, const QByteArray &b)
{
    // Only the length may leak; it is fixed by the method anyway.
    if (a.size() != b.size())
        return false;
    return CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

QByteArray pbkdf2(const QString &secret, const QByteArray &salt, int iterations)
{
    const QByteArray password = secret.toUtf8();
    QByteArray out(kHashBytes, Qt::Uninitialized);
    const int ok = PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                                     reinterpret_cast<const unsigned char *>(salt.constData()),
                                     static_cast<int>(salt.size()), iterations, EVP_sha256(), kHashBytes,
                                     reinterpret_cast<unsigned char *>(out.data()));
    // OpenSSL reports success as 1; an empty array stands for failure, and both callers test for
    // it before using the result.
    return ok == 1 ? out : QByteArray();
}

struct Pbkdf2Form
{
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

// The parts of a well-formed "pbkdf2-sha256$..." text; nullopt for anything else.
std::optional<Pbkdf2Form> parsePbkdf2(const QString &stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kPbkdf2Method)
        return std::nullopt;
    const QString &count = parts[1];
    // At most nine digits keep the number within int range, and refusing a leading zero leaves one
    // spelling per count: "600000" passes, "0600000" does not.
    if (count.isEmpty() || count.size() > 9 || count.startsWith(QLatin1Char('0')))
        return std::nullopt;
    for (const QChar c : count)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const qint64 iterations = count.toLongLong();
    // The ceiling is 4 * 600000 = 2400000, so the cast to int below loses nothing.
    if (iterations < 1 || iterations > kSecretHashMaxIterations)
        return std::nullopt;
    // Checked before decoding because QByteArray::fromHex() skips invalid characters instead of
    // failing. The lengths come to 32 digits for the salt and 64 for the hash.
    if (!isLowerHex(parts[2], kSaltBytes * 2) || !isLowerHex(parts[3], kHashBytes * 2))
        return std::nullopt;
    return Pbkdf2Form{static_cast<int>(iterations), QByteArray::fromHex(parts[2].toLatin1()),
                      QByteArray::fromHex(parts[3].toLatin1())};
}

bool isLegacyForm(const QStringList &parts)
{
    return parts.size() == 3 && parts[0] == kLegacyMethod;
}

} // namespace

int secretHashIterations()
{
    return g_iterationsOverride > 0 ? g_iterationsOverride : kSecretHashIterations;
}

void setSecretHashIterationsForTests(int iterations)
{
    g_iterationsOverride = iterations > 0 ? iterations : 0;
}

QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString newSecretSalt()
{
    return QString::fromLatin1(platform::RandomSource::instance().secureBytes(kSaltBytes).toHex());
}

QString hashSecret(const QString &secret)
{
    const QString salt = newSecretSalt();
    const int iterations = secretHashIterations();
    const QByteArray hash = pbkdf2(secret, QByteArray::fromHex(salt.toLatin1()), iterations);
    if (hash.isEmpty())
        return {};
    return kPbkdf2Method + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$') + salt +
           QLatin1Char('$') + QString::fromLatin1(hash.toHex());
}

bool verifySecret(const QString &secret, const QString &stored)
{
    if (const auto form = parsePbkdf2(stored)) {
        // The count comes from the stored text, so hashes made with an earlier work factor keep
        // verifying after the constant is raised.
        const QByteArray hash = pbkdf2(secret, form->salt, form->iterations);
        return !hash.isEmpty() && equalConstantTime(hash, form->hash);
    }
    // The legacy salt goes in as text, not decoded from hex: for the salt "ab" the digest is taken
    // over "ab:" plus the secret.
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (!isLegacyForm(parts))
        return false;
    // The old form compares the lower-case hex text exactly: an upper-case
    // stored hash never matched and must not start matching now.
    const QByteArray expected = sha256Hex(parts[1] + QLatin1Char(':') + secret).toLatin1();
    return equalConstantTime(expected, parts[2].toUtf8());
}

// The lambdas are built here, outside any co_await expression of the caller:
// GCC 12 destroys a lambda temporary of a co_await expression twice.
QFuture<QString> hashSecretOffThread(const QString &secret)
{
    return async::offThread([secret] { return hashSecret(secret); });
}

QFuture<bool> verifySecretOffThread(const QString &secret, const QString &stored)
{
    return async::offThread([secret, stored] { return verifySecret(secret, stored); });
}

bool secretNeedsUpgrade(const QString &stored)
{
    // A form with 100000 iterations is due while the current count is 600000; one with more is
    // left alone. Text that fits neither form gives false.
    if (const auto form = parsePbkdf2(stored))
        return form->iterations < secretHashIterations();
    return isLegacyForm(stored.split(QLatin1Char('$')));
}

} // namespace vamlor::security
