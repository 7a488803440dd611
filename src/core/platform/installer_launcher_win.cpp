#include "core/platform/installer_launcher.h"

#include <QDir>
#include <QThread>

#include <QCoro/QCoroThread>

#include <memory>
#include <string>

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

namespace vamlor::platform {
namespace {

// ShellExecuteExW with "runas": Windows shows its consent prompt and starts
// the program elevated, passing the parameters text to it unchanged (no
// command interpreter reads it). The call returns once the prompt is answered,
// so it runs on a worker thread to keep the window painting meanwhile.
class ShellExecuteInstallerLauncher final : public InstallerLauncher
{
public:
    QCoro::Task<bool> launchElevated(QString program, QStringList arguments) override
    {
        const std::wstring file = QDir::toNativeSeparators(program).toStdWString();
        const std::wstring parameters = windowsCommandLine(arguments).toStdWString();
        const auto started = std::make_shared<bool>(false);
        const std::unique_ptr<QThread> worker(QThread::create([file, parameters, started] {
            // The shell may hand the request to COM components; they want a
            // single-threaded apartment on the calling thread.
            const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
            SHELLEXECUTEINFOW info{};
            info.cbSize = sizeof(info);
            // NOASYNC: the process is created before the call returns, since
            // the program ends right after a successful start.
            info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
            info.lpVerb = L"runas";
            info.lpFile = file.c_str();
            info.lpParameters = parameters.c_str();
            info.nShow = SW_SHOWNORMAL;
            *started = ShellExecuteExW(&info) == TRUE;
            if (SUCCEEDED(com))
                CoUninitialize();
        }));
        worker->start();
        co_await qCoro(worker.get()).waitForFinished();
        // finished() comes just before the thread ends; a QThread must not be
        // destroyed while its thread still runs.
        worker->wait();
        co_return *started;
    }
};

} // namespace

std::unique_ptr<InstallerLauncher> InstallerLauncher::createSystem()
{
    return std::make_unique<ShellExecuteInstallerLauncher>();
}

} // namespace vamlor::platform
