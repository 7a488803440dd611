#include "core/platform/connectivity.h"

#include "core/platform/network_information_connectivity.h"

#include <memory>

namespace vamlor::platform {
namespace {

Connectivity *g_override = nullptr;

} // namespace

Connectivity &Connectivity::instance()
{
    if (g_override)
        return *g_override;
    // Created on first use, on the thread that first asks (the UI thread).
    static const std::unique_ptr<Connectivity> defaultConnectivity = std::make_unique<NetworkInformationConnectivity>();
    return *defaultConnectivity;
}

void Connectivity::setInstance(Connectivity *connectivity)
{
    g_override = connectivity;
}

} // namespace vamlor::platform
