#include "core/platform/machine_id_source.h"

#include <QFile>

namespace vamlor::platform {
namespace {

// systemd's identifier of this installation; "uninitialized" during first boot
// normalises to empty and the caller falls back.
class EtcMachineIdSource final : public MachineIdSource
{
public:
    QString machineId() const override
    {
        QFile file(QStringLiteral("/etc/machine-id"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return normalize(QString::fromLatin1(file.read(256)));
    }
};

} // namespace

std::unique_ptr<MachineIdSource> MachineIdSource::createSystem()
{
    return std::make_unique<EtcMachineIdSource>();
}

} // namespace vamlor::platform
