#pragma once

#include "core/platform/connectivity.h"

class QNetworkInformation;

namespace vamlor::platform {

// Connectivity from Qt's network information backends (the network list
// manager on Windows, NetworkManager on Linux). Where no backend loads (a
// Linux machine without NetworkManager, a container) the machine is taken to
// be online for good: the sync engine's timer and its attempts to send still
// find out when the server cannot be reached.
class NetworkInformationConnectivity final : public Connectivity
{
    Q_OBJECT

public:
    explicit NetworkInformationConnectivity(QObject *parent = nullptr);

    QStringList current() const override;

private:
    QNetworkInformation *info_ = nullptr; // Qt's process-wide object; not owned
};

} // namespace vamlor::platform
