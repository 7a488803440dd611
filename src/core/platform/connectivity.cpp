#include "core/platform/connectivity.h"

#include "core/platform/network_information_connectivity.h"

#include <memory>

namespace vamlor::platform {
namespace {

Connectivity *g_connectivityOverride = nullptr;

} // namespace

Connectivity &Connectivity::instance()
{
    if (g_connectivityOverride)
        return *g_connectivityOverride;
    // Created on first use, on the thread that first asks (the UI thread).
    static const std::unique_ptr<Connectivity> defaultConnectivity = std::make_unique<NetworkInformationConnectivity>();
    return *defaultConnectivity;
}

void Connectivity::setInstance(Connectivity *connectivity)
{
    g_connectivityOverride = connectivity;
}

} // namespace vamlor::platform
