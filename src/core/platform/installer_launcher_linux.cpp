#include "core/platform/installer_launcher.h"

#include "core/update/update_exception.h"

namespace vamlor::platform {
namespace {

// The desktop installer is a Windows program; on Linux the program is updated
// by the system's package manager.
class UnsupportedInstallerLauncher final : public InstallerLauncher
{
public:
    QCoro::Task<bool> launchElevated(QString, QStringList) override
    {
        throw update::UpdateException(QStringLiteral("التحديث التلقائي غير مدعوم على هذا النظام"));
        co_return false;
    }
};

} // namespace

std::unique_ptr<InstallerLauncher> InstallerLauncher::createSystem()
{
    return std::make_unique<UnsupportedInstallerLauncher>();
}

} // namespace vamlor::platform
