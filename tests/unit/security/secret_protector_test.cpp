/*
 * Checks that SecretProtector gives protected bytes back unchanged, refuses altered data and keeps
 * its key in secret.key inside the current data folder. The fixture points that folder at a
 * temporary place, and the key file is the only thing two protectors share. Tests therefore switch
 * the folder or damage the file to see which key is in use.
 */
#include "core/platform/secret_protector.h"

#include "support/temp_data_folder.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace vamlor::platform {
namespace {

class SecretProtectorTest : public ::testing::Test
{
protected:
    // Declared before protector_ so that it is built first and destroyed last; the protector then
    // has the temporary folder for its whole life.
    test::TempDataFolder folder_;
    std::unique_ptr<SecretProtector> protector_ = SecretProtector::createSystem();
};

struct PlainCase
{
    const char *name;
    QByteArray plain;
};

class ProtectRoundTripTest : public SecretProtectorTest, public ::testing::WithParamInterface<PlainCase>
{
};

TEST_P(ProtectRoundTripTest, UnprotectGivesBackTheBytesAndTheProtectedFormHidesThem)
{
    const QByteArray plain = GetParam().plain;
    const QByteArray sealed = protector_->protect(plain);
    ASSERT_FALSE(sealed.isEmpty());
    // A value of a few bytes could turn up in the sealed data by chance, and an empty one is
    // contained in everything, so the check starts at 4 bytes.
    if (plain.size() >= 4) {
        EXPECT_FALSE(sealed.contains(plain));
    }
    EXPECT_NE(protector_->protect(plain), sealed) << "every value needs a fresh nonce";
    const auto back = protector_->unprotect(sealed);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, plain);
}

// The binary value gives its length of 5 because it starts with a zero byte, where a plain C
// string would end. The large one is 1048576 bytes.
INSTANTIATE_TEST_SUITE_P(Values, ProtectRoundTripTest,
                         ::testing::Values(PlainCase{"Empty", QByteArray()},
                                           PlainCase{"Token", QByteArray("tok_51Hq8xYz-abcdef")},
                                           PlainCase{"Arabic", QStringLiteral("رمز الجلسة").toUtf8()},
                                           PlainCase{"Binary", QByteArray("\0\1\2\xff\xfe", 5)},
                                           PlainCase{"Large", QByteArray(1 << 20, 'x')}),
                         vamlor::test::CaseName());

struct TamperCase
{
    const char *name;
    std::function<QByteArray(QByteArray)> tamper;
};

class ProtectTamperTest : public SecretProtectorTest, public ::testing::WithParamInterface<TamperCase>
{
};

TEST_P(ProtectTamperTest, AlteredDataDoesNotUnprotect)
{
    const QByteArray sealed = protector_->protect("session-token-123");
    // The untouched data must open first, otherwise a protector that refuses everything would
    // pass.
    ASSERT_TRUE(protector_->unprotect(sealed).has_value());
    EXPECT_FALSE(protector_->unprotect(GetParam().tamper(sealed)).has_value());
}

// Works on its own copy. XOR with 1 changes the lowest bit, so the byte differs whatever it was;
// index must lie inside the data.
QByteArray flipAt(QByteArray data, qsizetype index)
{
    data[index] = static_cast<char>(data[index] ^ 0x01);
    return data;
}

// The offsets assume 12 nonce bytes in front and a tag at the end. 28 is 12 plus a 16-byte tag, so
// that case leaves no room for any ciphertext.
INSTANTIATE_TEST_SUITE_P(
    Changes, ProtectTamperTest,
    ::testing::Values(TamperCase{"NonceBit", [](QByteArray d) -> QByteArray { return flipAt(d, 0); }},
                      TamperCase{"CipherBit", [](QByteArray d) -> QByteArray { return flipAt(d, 12); }},
                      TamperCase{"TagBit",
                                 [](QByteArray d) -> QByteArray { return flipAt(d, d.size() - 1); }},
                      TamperCase{"Truncated", [](QByteArray d) -> QByteArray { return d.chopped(1); }},
                      TamperCase{"Extended", [](QByteArray d) -> QByteArray { return d + 'x'; }},
                      TamperCase{"OnlyNonceAndTag", [](QByteArray d) -> QByteArray { return d.left(28); }},
                      TamperCase{"Empty", [](QByteArray) -> QByteArray { return QByteArray(); }}),
    vamlor::test::CaseName());

TEST_F(SecretProtectorTest, KeyFileIsPrivateAndHoldsOneKey)
{
    // Uses the protector once so that the key file exists before it is inspected.
    ASSERT_FALSE(protector_->protect("x").isEmpty());
    const QString keyPath = folder_.filePath(QStringLiteral("secret.key"));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(keyPath).constData(), &st), 0);
    // The mask drops the file type bits; 0600 leaves read and write to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QFileInfo(keyPath).size(), 32);
}

TEST_F(SecretProtectorTest, AnotherInstanceUsesTheSameKeyFile)
{
    const QByteArray sealed = protector_->protect("token");
    const auto other = SecretProtector::createSystem();
    const auto back = other->unprotect(sealed);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, QByteArray("token"));
}

TEST_F(SecretProtectorTest, DataOfAnotherDataFolderDoesNotUnprotect)
{
    const QByteArray sealed = protector_->protect("token");
    // Creating a second folder makes it the current one, so the existing protector must look for
    // its key there and not go on with the earlier key.
    test::TempDataFolder otherFolder;
    EXPECT_FALSE(protector_->unprotect(sealed).has_value());
}

TEST_F(SecretProtectorTest, DamagedKeyFileIsReplacedNotUsed)
{
    QFile key(folder_.filePath(QStringLiteral("secret.key")));
    ASSERT_TRUE(key.open(QIODevice::WriteOnly));
    key.write("short");
    // Closing writes the 5 bytes out before the protector reads the file.
    key.close();
    const QByteArray sealed = protector_->protect("token");
    ASSERT_FALSE(sealed.isEmpty());
    EXPECT_EQ(QFileInfo(key.fileName()).size(), 32);
    // A new instance can open the data only if the replacement key was saved, not just held in
    // memory.
    EXPECT_EQ(SecretProtector::createSystem()->unprotect(sealed).value_or(QByteArray()), QByteArray("token"));
}

} // namespace
} // namespace vamlor::platform
