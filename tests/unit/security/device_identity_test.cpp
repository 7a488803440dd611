/*
 * Runs DeviceIdentity against a temporary prefs.json and a faked machine identifier to pin when a
 * stored device id is kept and when it is replaced. State passes from one start to the next
 * through the file alone. A well-formed id stays when the stored fingerprint is missing or matches
 * the machine; otherwise a new id is made and saved. The remaining tests cover the fallback
 * fingerprint, overlapping calls, the reported fields and the layout of a random id.
 */
#include "core/security/device_identity.h"

#include "core/platform/machine_id_source.h"
#include "core/platform/random_source.h"
#include "core/security/secret_hash.h"
#include "core/settings/local_prefs.h"
#include "support/temp_data_folder.h"

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QSysInfo>
#include <gtest/gtest.h>

namespace vamlor::security {
namespace {

using settings::LocalPrefs;

class FakeMachineId final : public platform::MachineIdSource
{
public:
    explicit FakeMachineId(QString id) : id_(std::move(id)) {}
    QString machineId() const override { return id_; }

private:
    QString id_;
};

// Hands out 0, 1, 2 and so on instead of random bytes, so an id built from them shows which byte
// landed where.
class CountingRandom final : public platform::RandomSource
{
public:
    QByteArray secureBytes(int count) override
    {
        QByteArray out(count, Qt::Uninitialized);
        for (int i = 0; i < count; ++i)
            out[i] = static_cast<char>(i);
        return out;
    }
    quint32 bounded(quint32) override { return 0; }
};

// Works out the expected fingerprint: a fixed prefix plus the identifier goes through SHA-256, and
// the first 32 of the 64 hex digits are kept.
QString fingerprintOf(const QString &identifier)
{
    return sha256Hex("vamlor-device:" + identifier).left(32);
}

class DeviceIdentityTest : public ::testing::Test
{
protected:
    QString prefsPath() const { return folder_.filePath(QStringLiteral("prefs.json")); }

    // Preferences as a previous run left them.
    void storePrefs(const std::optional<QString> &id, const std::optional<QString> &fingerprint)
    {
        LocalPrefs prefs(prefsPath());
        // An empty optional leaves the key out of the file, which is a different case from storing
        // an empty string.
        if (id)
            prefs.write(QStringLiteral("zr_device_id"), *id);
        if (fingerprint)
            prefs.write(QStringLiteral("zr_device_hw"), *fingerprint);
    }

    // One start of the program on a computer with this machine identifier.
    struct Start
    {
        QString id;
        QString storedId;
        QString storedFingerprint;
    };
    Start startOn(const QString &machineId)
    {
        Start out;
        {
            // The inner scope destroys these preferences before the file is opened again, so the
            // stored values below are read from disk.
            LocalPrefs prefs(prefsPath());
            FakeMachineId machine(machineId);
            DeviceIdentity identity(&prefs, &machine);
            out.id = QCoro::waitFor(identity.deviceId());
        }
        LocalPrefs reread(prefsPath());
        out.storedId = reread.readNow(QStringLiteral("zr_device_id")).value_or(QString());
        out.storedFingerprint = reread.readNow(QStringLiteral("zr_device_hw")).value_or(QString());
        return out;
    }

    test::TempDataFolder folder_;
};

TEST_F(DeviceIdentityTest, FirstStartStoresANewIdAndTheFingerprint)
{
    const Start start = startOn(QStringLiteral("0f5e"));
    static const QRegularExpression shape(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    EXPECT_TRUE(shape.match(start.id).hasMatch()) << start.id.toStdString();
    EXPECT_EQ(start.storedId, start.id);
    // A literal digest, because an expectation built with fingerprintOf would change along with
    // sha256Hex and hide the change.
    EXPECT_EQ(start.storedFingerprint, QStringLiteral("199a45bbcd5392a881a2217a5936f251"));
}

TEST_F(DeviceIdentityTest, SameComputerKeepsItsIdAcrossStarts)
{
    const Start first = startOn(QStringLiteral("aaaa"));
    const Start second = startOn(QStringLiteral("aaaa"));
    EXPECT_EQ(second.id, first.id);
}

TEST_F(DeviceIdentityTest, PrefsCopiedToAnotherComputerGetANewId)
{
    const QString oldId = QStringLiteral("11111111-2222-3333-4444-555555555555");
    storePrefs(oldId, fingerprintOf(QStringLiteral("aaaa")));
    const Start start = startOn(QStringLiteral("bbbb"));
    EXPECT_NE(start.id, oldId);
    EXPECT_EQ(start.storedId, start.id);
    EXPECT_EQ(start.storedFingerprint, fingerprintOf(QStringLiteral("bbbb")));
}

TEST_F(DeviceIdentityTest, NoStoredFingerprintKeepsTheIdAndRecordsTheFingerprint)
{
    // Not in UUID form, but its 18 letters and digits with dashes are acceptable, so recording a
    // fingerprint must not cost the computer its id.
    storePrefs(QStringLiteral("legacy-device-0001"), std::nullopt);
    const Start start = startOn(QStringLiteral("aaaa"));
    EXPECT_EQ(start.id, QStringLiteral("legacy-device-0001"));
    EXPECT_EQ(start.storedFingerprint, fingerprintOf(QStringLiteral("aaaa")));
}

struct StoredIdCase
{
    const char *name;
    QString stored;
    bool kept;
};

class StoredIdTest : public DeviceIdentityTest, public ::testing::WithParamInterface<StoredIdCase>
{
};

TEST_P(StoredIdTest, OnlyIdsOfEightToSixtyFourLettersDigitsAndDashesAreKept)
{
    // The fingerprint matches the machine, so the form of the id alone decides the result.
    storePrefs(GetParam().stored, fingerprintOf(QStringLiteral("aaaa")));
    const Start start = startOn(QStringLiteral("aaaa"));
    if (GetParam().kept) {
        EXPECT_EQ(start.id, GetParam().stored);
    } else {
        EXPECT_NE(start.id, GetParam().stored);
        EXPECT_EQ(start.id.size(), 36);
        EXPECT_EQ(start.storedId, start.id);
    }
}

// AbCd-123 has 8 characters and sits on the lower limit; 64 and 65 characters lie on either side
// of the upper one. The underscore and space cases are 9 long, so the character rules them out and
// not the length.
INSTANTIATE_TEST_SUITE_P(
    Ids, StoredIdTest,
    ::testing::Values(StoredIdCase{"TooShort", "abc", false}, StoredIdCase{"Underscore", "abcd_efgh", false},
                      StoredIdCase{"Space", "abcd efgh", false}, StoredIdCase{"Empty", "", false},
                      StoredIdCase{"SixtyFive", QString(65, QLatin1Char('a')), false},
                      StoredIdCase{"Eight", "AbCd-123", true},
                      StoredIdCase{"SixtyFour", QString(64, QLatin1Char('F')), true},
                      StoredIdCase{"Uuid", "0a1b2c3d-0000-1111-2222-333344445555", true}),
    vamlor::test::CaseName());

TEST_F(DeviceIdentityTest, WithoutMachineIdentifierTheFingerprintComesFromHostUserAndPlatform)
{
    // USERNAME comes first and USER counts only when that is empty. The platform part is fixed, so
    // the expectation holds on Linux only.
    QString user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty())
        user = qEnvironmentVariable("USER");
    const QString expected = fingerprintOf(QSysInfo::machineHostName() + "|" + user + "|linux");

    FakeMachineId none{QString()};
    LocalPrefs prefs(prefsPath());
    EXPECT_EQ(DeviceIdentity(&prefs, &none).hardwareFingerprint(), expected);
    EXPECT_EQ(DeviceIdentity(&prefs, &none).hardwareFingerprint(), expected);
    FakeMachineId some{QStringLiteral("abc")};
    EXPECT_EQ(DeviceIdentity(&prefs, &some).hardwareFingerprint(),
              QStringLiteral("ec93f3797e73ddd42c545628c2e7b0d3"));
}

TEST_F(DeviceIdentityTest, CallersAskingTogetherOnFirstStartGetOneId)
{
    LocalPrefs prefs(prefsPath());
    FakeMachineId machine(QStringLiteral("aaaa"));
    DeviceIdentity identity(&prefs, &machine);
    // Both tasks are created before either is waited for, so the calls overlap and must still
    // agree on one id.
    auto first = identity.deviceId();
    auto second = identity.deviceId();
    const QString a = QCoro::waitFor(std::move(first));
    const QString b = QCoro::waitFor(std::move(second));
    EXPECT_EQ(a, b);
    // prefs is still alive, so its writes must reach the disk before a second LocalPrefs reads the
    // file.
    QCoro::waitFor(prefs.flush());
    EXPECT_EQ(LocalPrefs(prefsPath()).readNow(QStringLiteral("zr_device_id")), a);
}

TEST_F(DeviceIdentityTest, FieldsCarryIdNameAndPlatform)
{
    LocalPrefs prefs(prefsPath());
    FakeMachineId machine(QStringLiteral("aaaa"));
    DeviceIdentity identity(&prefs, &machine);
    const auto fields = QCoro::waitFor(identity.fields());
    EXPECT_EQ(fields.keys(), (QStringList{"device_id", "device_name", "platform"}));
    EXPECT_EQ(fields.value("device_id"), QCoro::waitFor(identity.deviceId()));
    EXPECT_EQ(fields.value("device_name"), DeviceIdentity::deviceName());
    EXPECT_FALSE(fields.value("device_name").isEmpty());
    EXPECT_EQ(fields.value("platform"), QStringLiteral("linux"));
}

TEST(DeviceIdentityRandomId, SixteenSecureBytesInUuidGroups)
{
    CountingRandom random;
    platform::RandomSource::setInstance(&random);
    const QString id = DeviceIdentity::randomId();
    // random lives on this stack, so the shared pointer must be taken back before the test ends.
    platform::RandomSource::setInstance(nullptr);
    // Bytes 0 to 15 appear in order, in groups of 4, 2, 2, 2 and 6. No UUID version or variant
    // bits are set: the seventh byte stays 06 and the ninth 08.
    EXPECT_EQ(id, QStringLiteral("00010203-0405-0607-0809-0a0b0c0d0e0f"));
}

} // namespace
} // namespace vamlor::security
