#pragma once

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

namespace vamlor::platform {
class MachineIdSource;
}
namespace vamlor::settings {
class LocalPrefs;
}

namespace vamlor::security {

// A stable id for this installation, created once and kept in the preferences
// ("zr_device_id") together with the fingerprint of the computer it was issued
// on ("zr_device_hw"). A preferences file copied to another computer brings a
// foreign fingerprint along, and the copy then gets an id of its own.
//
// Call from the UI thread only.
class DeviceIdentity
{
public:
    // Null arguments: the process-wide instances at the time of each call.
    explicit DeviceIdentity(settings::LocalPrefs *prefs = nullptr,
                            platform::MachineIdSource *machine = nullptr);

    static DeviceIdentity &instance();
    // Replaces the process identity; nullptr restores the default. Not owned.
    static void setInstance(DeviceIdentity *identity);
    // Forgets what the default identity computed (the next call reads the
    // preferences and the machine again).
    static void resetForTests();

    // The device id, computed once per process. The preference writes it makes
    // have finished when the task completes.
    QCoro::Task<QString> deviceId();
    // 32 lower-case hex digits identifying this computer, computed once.
    QString hardwareFingerprint();
    // device_id, device_name and platform, sent with login and registration.
    QCoro::Task<QMap<QString, QString>> fields();

    // The host name; "Desktop" when it cannot be read.
    static QString deviceName();
    // The platform name sent to the server: "windows" or "linux".
    static QString platformName();
    // A new id: 16 secure random bytes as 8-4-4-4-12 lower-case hex digits.
    static QString randomId();
    // True when a stored id may be used as it is.
    static bool isAcceptableId(const QString &id);

private:
    settings::LocalPrefs &prefs();
    platform::MachineIdSource &machine();

    settings::LocalPrefs *prefs_;
    platform::MachineIdSource *machine_;
    QString deviceId_;
    QString fingerprint_;
};

} // namespace vamlor::security
