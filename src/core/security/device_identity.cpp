/*
 * Gives the installation an id that survives restarts but not a move to another computer.
 * deviceId() reads the stored id and fingerprint, compares the latter with hardwareFingerprint(),
 * keeps or replaces the id and writes back what changed; fields() adds the device and platform
 * names to it. Id and fingerprint are cached in the object after the first call, without a lock.
 * Preferences and machine source are looked up at each use unless the constructor was given its
 * own.
 */
#include "core/security/device_identity.h"

#include "core/platform/machine_id_source.h"
#include "core/platform/random_source.h"
#include "core/security/secret_hash.h"
#include "core/settings/local_prefs.h"

#include <QRegularExpression>
#include <QSysInfo>

#include <memory>

namespace vamlor::security {
namespace {

const QString kIdKey = QStringLiteral("zr_device_id");
const QString kFingerprintKey = QStringLiteral("zr_device_hw");
// Fixed on every installation: the fingerprint must stay the same across
// versions, or every device would get a new id after an update. 14 characters.
const QString kFingerprintPrefix = QStringLiteral("vamlor-device:");

// Takes precedence over the default while set; the caller keeps ownership and must clear it before
// destroying the object.
DeviceIdentity *g_deviceIdentityOverride = nullptr;
std::unique_ptr<DeviceIdentity> g_defaultIdentity;

} // namespace

DeviceIdentity::DeviceIdentity(settings::LocalPrefs *prefs, platform::MachineIdSource *machine)
    : prefs_(prefs), machine_(machine)
{
}

DeviceIdentity &DeviceIdentity::instance()
{
    if (g_deviceIdentityOverride)
        return *g_deviceIdentityOverride;
    if (!g_defaultIdentity)
        g_defaultIdentity = std::make_unique<DeviceIdentity>();
    return *g_defaultIdentity;
}

void DeviceIdentity::setInstance(DeviceIdentity *identity)
{
    g_deviceIdentityOverride = identity;
}

void DeviceIdentity::resetForTests()
{
    // Leaves an installed override alone; references taken earlier from the default identity
    // dangle after this.
    g_defaultIdentity.reset();
}

settings::LocalPrefs &DeviceIdentity::prefs()
{
    return prefs_ ? *prefs_ : settings::LocalPrefs::instance();
}

platform::MachineIdSource &DeviceIdentity::machine()
{
    return machine_ ? *machine_ : platform::MachineIdSource::instance();
}

bool DeviceIdentity::isAcceptableId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9-]{8,64}$"));
    return pattern.match(id).hasMatch();
}

QString DeviceIdentity::platformName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

QString DeviceIdentity::deviceName()
{
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("Desktop") : host;
}

QString DeviceIdentity::randomId()
{
    const QString hex = QString::fromLatin1(platform::RandomSource::instance().secureBytes(16).toHex());
    return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) +
           QLatin1Char('-') + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12);
}

QString DeviceIdentity::hardwareFingerprint()
{
    if (!fingerprint_.isEmpty())
        return fingerprint_;
    QString identifier = machine().machineId();
    // Without a machine id the fingerprint rests on host name, user and platform, as in
    // "pc1|ana|linux", so renaming the host or running as another user then changes it.
    if (identifier.isEmpty()) {
        QString user = qEnvironmentVariable("USERNAME");
        if (user.isEmpty())
            user = qEnvironmentVariable("USER");
        identifier =
            QSysInfo::machineHostName() + QLatin1Char('|') + user + QLatin1Char('|') + platformName();
    }
    // Keeps half of the digest's 64 hex digits. With another length or input layout the stored
    // fingerprints would no longer match, and deviceId() would issue new ids.
    fingerprint_ = sha256Hex(kFingerprintPrefix + identifier).left(32);
    return fingerprint_;
}

QCoro::Task<QString> DeviceIdentity::deviceId()
{
    if (!deviceId_.isEmpty())
        co_return deviceId_;
    settings::LocalPrefs &store = prefs();
    const QString fingerprint = hardwareFingerprint();
    const QString storedFingerprint = store.readNow(kFingerprintKey).value_or(QString());
    const QString storedId = store.readNow(kIdKey).value_or(QString());
    // An id stored without a fingerprint counts as belonging to this computer: it is kept, and the
    // fingerprint is added below.
    const bool computerChanged = !storedFingerprint.isEmpty() && storedFingerprint != fingerprint;

    // Decided and cached before the first wait, so callers that ask while the
    // preferences are being written all get this same id.
    QString id = storedId;
    const bool newId = !isAcceptableId(storedId) || computerChanged;
    if (newId)
        id = randomId();
    deviceId_ = id;

    // QCoro tasks start when called, so both operations are under way before the first wait. When
    // only the fingerprint is missing, the id takes the flush branch and the fingerprint alone is
    // written.
    QCoro::Task<> idWritten = newId ? store.write(kIdKey, id) : store.flush();
    QCoro::Task<> fingerprintWritten =
        storedFingerprint != fingerprint ? store.write(kFingerprintKey, fingerprint) : store.flush();
    co_await idWritten;
    co_await fingerprintWritten;
    co_return id;
}

QCoro::Task<QMap<QString, QString>> DeviceIdentity::fields()
{
    QMap<QString, QString> out;
    out.insert(QStringLiteral("device_id"), co_await deviceId());
    out.insert(QStringLiteral("device_name"), deviceName());
    out.insert(QStringLiteral("platform"), platformName());
    co_return out;
}

} // namespace vamlor::security
