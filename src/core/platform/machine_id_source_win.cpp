#include "core/platform/machine_id_source.h"

#include <QSettings>

namespace vamlor::platform {
namespace {

// The MachineGuid value that Windows setup writes once per installation. Read
// through the 64-bit registry view so that a 32-bit build sees the same value.
class RegistryMachineIdSource final : public MachineIdSource
{
public:
    QString machineId() const override
    {
        const QSettings key(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography"),
                            QSettings::Registry64Format);
        return normalize(key.value(QStringLiteral("MachineGuid")).toString());
    }
};

} // namespace

std::unique_ptr<MachineIdSource> MachineIdSource::createSystem()
{
    return std::make_unique<RegistryMachineIdSource>();
}

} // namespace vamlor::platform
