/*
 * Translates Qt's reachability and transport medium into connection kinds. The constructor loads a
 * backend and listens to its two signals; either one makes current() read both values again, and
 * the result goes out through changed(). Without a backend info_ stays null, no signal is ever
 * sent and current() keeps answering "other".
 */
#include "core/platform/network_information_connectivity.h"

#include <QNetworkInformation>

namespace vamlor::platform {

NetworkInformationConnectivity::NetworkInformationConnectivity(QObject *parent) : Connectivity(parent)
{
    if (!QNetworkInformation::loadDefaultBackend())
        return;
    info_ = QNetworkInformation::instance();
    if (!info_)
        return;
    // Both signals share this full reading, so one change of network can emit changed() twice with
    // the same kinds.
    const auto notify = [this] { Q_EMIT changed(current()); };
    connect(info_, &QNetworkInformation::reachabilityChanged, this, notify);
    connect(info_, &QNetworkInformation::transportMediumChanged, this, notify);
}

QStringList NetworkInformationConnectivity::current() const
{
    if (!info_)
        return {QStringLiteral("other")};
    // Tested before the medium, so a disconnected machine gives "none" whatever medium is
    // reported.
    if (info_->reachability() == QNetworkInformation::Reachability::Disconnected)
        return {QStringLiteral("none")};
    // Unknown reachability counts as a connection: a wrong "offline" would
    // stop the status from ever showing the queue being sent.
    switch (info_->transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi:
        return {QStringLiteral("wifi")};
    case QNetworkInformation::TransportMedium::Ethernet:
        return {QStringLiteral("ethernet")};
    case QNetworkInformation::TransportMedium::Cellular:
        return {QStringLiteral("mobile")};
    case QNetworkInformation::TransportMedium::Bluetooth:
        return {QStringLiteral("bluetooth")};
    default:
        return {QStringLiteral("other")};
    }
}

} // namespace vamlor::platform
