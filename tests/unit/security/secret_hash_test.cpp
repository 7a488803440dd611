/*
 * Pins the two stored forms of a hashed secret, the legacy salted SHA-256 text and the PBKDF2 text
 * that carries its iteration count, against fixed vectors. New hashes are made in the PBKDF2 form,
 * both forms can be verified, and a legacy or lower-count hash is reported as due for an upgrade.
 * Most tests run under a fixture that lowers the work factor to 1000 for the whole process and
 * clears it afterwards. The real-count test stays outside that fixture and needs the override to
 * be off.
 */
#include "core/security/secret_hash.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace vamlor::security {
namespace {

// Vectors computed outside this program (Python hashlib).
const QString kSalt = QStringLiteral("0123456789abcdef0123456789abcdef");
// The legacy form has three parts split by dollar signs: method, salt and a digest of 64
// lower-case hex digits.
const QString kLegacySecret =
    QStringLiteral("sha256$0123456789abcdef0123456789abcdef$"
                   "8917ae349b3abd701ffcd51e40fd8aacca08f7ed11cc2688a79f72ab380e7460");
const QString kLegacyEmpty =
    QStringLiteral("sha256$0123456789abcdef0123456789abcdef$"
                   "0e43346138f44311ed73562ad4d97d1a223f98548b5ce763690cbb2eb04e523e");
// The hashed secret here is a$b:c$, which contains the separator itself. It shows that only the
// stored text may be split, never the secret.
const QString kLegacyDollarColon =
    QStringLiteral("sha256$0123456789abcdef0123456789abcdef$"
                   "5c1445f53317cbb81e3b3ed09ba4047e17fcc19e48147b66cde390f9dd1adffa");
const QString kLegacyArabic =
    QStringLiteral("sha256$0123456789abcdef0123456789abcdef$"
                   "30850e6eaf773dcdff64cfcae1fa5babad1e0071a2dc794d671ebb6a3fc43b89");
// PBKDF2-HMAC-SHA256, 1000 iterations, salt bytes of kSalt.
const QString kPbkdf2Secret =
    QStringLiteral("pbkdf2-sha256$1000$0123456789abcdef0123456789abcdef$"
                   "eb217416c35412508bf76266e25bbafdf49147059f74dff454240b634d507cb7");
const QString kPbkdf2DollarColon =
    QStringLiteral("pbkdf2-sha256$1000$0123456789abcdef0123456789abcdef$"
                   "772be8a366939247505b766e19b7309f6b5e360539f4b90c363809aa1db66430");
// PBKDF2-HMAC-SHA256 of "till-1234", one iteration more than four times the
// work factor of new hashes, salt 00112233445566778899aabbccddeeff. Right,
// but a count this high must be refused before any work is done.
const QString kPbkdf2AboveCap =
    QStringLiteral("pbkdf2-sha256$2400001$00112233445566778899aabbccddeeff$"
                   "5856402aac7a667c0170d945758ed361f06ef7fa8e75ace33e492b61d2c7a54d");
// The cap is four times 600000. If it moved, the vector with 2400001 iterations would no longer
// lie just above it, so the build stops here.
static_assert(kSecretHashMaxIterations == 2400000);

class SecretHashTest : public ::testing::Test
{
protected:
    // 1000 is also the count inside kPbkdf2Secret, which makes that vector count as current in the
    // upgrade tests.
    void SetUp() override { setSecretHashIterationsForTests(1000); }
    // The override outlives a single test, so it is cleared each time;
    // NewHashesUseTheFullWorkFactor must see 600000 whatever ran before it.
    void TearDown() override { setSecretHashIterationsForTests(0); }
};

struct VerifyCase
{
    const char *name;
    QString secret;
    QString stored;
    bool matches;
};

class VerifySecretTest : public SecretHashTest, public ::testing::WithParamInterface<VerifyCase>
{
};

TEST_P(VerifySecretTest, MatchesOnlyTheRightSecretInAWellFormedStoredText)
{
    EXPECT_EQ(verifySecret(GetParam().secret, GetParam().stored), GetParam().matches);
}

// Changes only the last part, which is the digest in both forms, so a refusal can't come from an
// altered method or salt.
QString upperHash(const QString &stored)
{
    QStringList parts = stored.split(QLatin1Char('$'));
    parts.last() = parts.last().toUpper();
    return parts.join(QLatin1Char('$'));
}

// Each near miss of a vector departs from it in one place. A count of 01000 has the same numeric
// value as 1000 and is refused for its spelling alone, while 1001 is well formed but leads to
// another digest. The short salt keeps 30 of 32 hex digits. The above-cap vector is paired with
// its right secret, so only the limit can refuse it. QString(...) makes a copy first because
// replace edits its object in place.
INSTANTIATE_TEST_SUITE_P(
    Forms, VerifySecretTest,
    ::testing::Values(
        VerifyCase{"LegacyRight", "secret", kLegacySecret, true},
        VerifyCase{"LegacyWrong", "Secret", kLegacySecret, false},
        VerifyCase{"LegacyEmptySecret", "", kLegacyEmpty, true},
        VerifyCase{"LegacyEmptySecretWrongAgainstOther", "", kLegacySecret, false},
        VerifyCase{"LegacyDollarAndColonInSecret", "a$b:c$", kLegacyDollarColon, true},
        VerifyCase{"LegacyArabicSecret", QStringLiteral("كلمة السر"), kLegacyArabic, true},
        VerifyCase{"LegacyFourthPart", "secret", kLegacySecret + "$extra", false},
        VerifyCase{"LegacyTrailingDollar", "secret", kLegacySecret + "$", false},
        VerifyCase{"LegacyMethodUpperCase", "secret", QString(kLegacySecret).replace(0, 6, "SHA256"), false},
        VerifyCase{"LegacyHashUpperCase", "secret", upperHash(kLegacySecret), false},
        VerifyCase{"LegacyHashTruncated", "secret", kLegacySecret.chopped(1), false},
        VerifyCase{"Pbkdf2Right", "secret", kPbkdf2Secret, true},
        VerifyCase{"Pbkdf2Wrong", "secret ", kPbkdf2Secret, false},
        VerifyCase{"Pbkdf2DollarAndColonInSecret", "a$b:c$", kPbkdf2DollarColon, true},
        VerifyCase{"Pbkdf2HashUpperCase", "secret", upperHash(kPbkdf2Secret), false},
        VerifyCase{"Pbkdf2OtherIterationCount", "secret", QString(kPbkdf2Secret).replace("$1000$", "$1001$"),
                   false},
        VerifyCase{"Pbkdf2LeadingZeroCount", "secret", QString(kPbkdf2Secret).replace("$1000$", "$01000$"),
                   false},
        VerifyCase{"Pbkdf2ZeroCount", "secret", QString(kPbkdf2Secret).replace("$1000$", "$0$"), false},
        VerifyCase{"Pbkdf2AbsurdCount", "secret", QString(kPbkdf2Secret).replace("$1000$", "$999999999$"),
                   false},
        VerifyCase{"Pbkdf2CountAboveCapRefusedThoughRight", "till-1234", kPbkdf2AboveCap, false},
        VerifyCase{"Pbkdf2FifthPart", "secret", kPbkdf2Secret + "$x", false},
        VerifyCase{"Pbkdf2ShortSalt", "secret", QString(kPbkdf2Secret).replace(kSalt, kSalt.left(30)), false},
        VerifyCase{"Empty", "", "", false}, VerifyCase{"PlainTextEqualToSecret", "secret", "secret", false},
        VerifyCase{"OtherMethod", "secret", "md5$abc$def", false}),
    vamlor::test::CaseName());

class HashRoundTripTest : public SecretHashTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(HashRoundTripTest, EachNewFormVerifiesAndDiffersFromTheLast)
{
    const QString secret = QString::fromUtf8(GetParam());
    const QString first = hashSecret(secret);
    const QString second = hashSecret(secret);

    // The count of 1000 comes from SetUp. The salt is 32 hex digits and the digest 64, which is 16
    // and 32 bytes.
    static const QRegularExpression shape(
        QStringLiteral("^pbkdf2-sha256\\$1000\\$[0-9a-f]{32}\\$[0-9a-f]{64}$"));
    EXPECT_TRUE(shape.match(first).hasMatch()) << first.toStdString();
    // The secret is the same both times, so the difference has to come from a new salt on each
    // call.
    EXPECT_NE(first, second);
    EXPECT_TRUE(verifySecret(secret, first));
    EXPECT_TRUE(verifySecret(secret, second));
    EXPECT_FALSE(verifySecret(secret + "x", first));
    // The hash carries the count now in force, and an equal count is not a reason to upgrade.
    EXPECT_FALSE(secretNeedsUpgrade(first));
}

// The cases are named by index because test names may hold only letters, digits and underscores,
// which these secrets break.
INSTANTIATE_TEST_SUITE_P(Secrets, HashRoundTripTest,
                         ::testing::Values("", "owner-pass", "a$b:c$", "كلمة السر"),
                         [](const auto &info) { return "Case" + std::to_string(info.index); });

struct UpgradeCase
{
    const char *name;
    QString stored;
    bool needsUpgrade;
};

class NeedsUpgradeTest : public SecretHashTest, public ::testing::WithParamInterface<UpgradeCase>
{
};

// The function gets no secret, so it can judge only the form and the count, not whether the digest
// is right.
TEST_P(NeedsUpgradeTest, OnlyWeakerWellFormedHashesAskForUpgrade)
{
    EXPECT_EQ(secretNeedsUpgrade(GetParam().stored), GetParam().needsUpgrade);
}

// With 1000 in force, 999 asks for an upgrade although the edited text no longer fits its digest.
// Text that is malformed or above the cap answers false, the same as a current hash, so false does
// not mean that the stored text can be verified.
INSTANTIATE_TEST_SUITE_P(Forms, NeedsUpgradeTest,
                         ::testing::Values(UpgradeCase{"Legacy", kLegacySecret, true},
                                           UpgradeCase{"Pbkdf2CurrentCount", kPbkdf2Secret, false},
                                           UpgradeCase{"Pbkdf2FewerIterations",
                                                       QString(kPbkdf2Secret).replace("$1000$", "$999$"),
                                                       true},
                                           UpgradeCase{"Pbkdf2AboveCap", kPbkdf2AboveCap, false},
                                           UpgradeCase{"LegacyFourParts", kLegacySecret + "$x", false},
                                           UpgradeCase{"Garbage", "hunter2", false},
                                           UpgradeCase{"Empty", "", false}),
                         vamlor::test::CaseName());

TEST(SecretHashRealCount, NewHashesUseTheFullWorkFactor)
{
    // Stops the test at once if an override is still active, since the checks below would then say
    // nothing about the real count.
    ASSERT_EQ(secretHashIterations(), 600000);
    const QString stored = hashSecret(QStringLiteral("owner-pass"));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("pbkdf2-sha256$600000$"))) << stored.toStdString();
    EXPECT_TRUE(verifySecret(QStringLiteral("owner-pass"), stored));
    // A hash of the testing work factor is weaker than what we use now.
    EXPECT_TRUE(secretNeedsUpgrade(kPbkdf2Secret));
}

TEST(SecretHashHelpers, SaltIsThirtyTwoLowerHexAndSha256MatchesKnownDigest)
{
    static const QRegularExpression hex32(QStringLiteral("^[0-9a-f]{32}$"));
    EXPECT_TRUE(hex32.match(newSecretSalt()).hasMatch());
    // Two separate calls must differ; a constant salt would pass the shape check above.
    EXPECT_NE(newSecretSalt(), newSecretSalt());
    // The published SHA-256 example for abc, which also fixes the output as lower-case hex.
    EXPECT_EQ(sha256Hex(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

} // namespace
} // namespace vamlor::security
