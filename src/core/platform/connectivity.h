#pragma once

#include <QObject>
#include <QStringList>

namespace vamlor::platform {

// What the platform says about the network: a list of connection kinds
// ("wifi", "ethernet", "mobile", "bluetooth", "other"), or "none" alone when
// the machine has no connection at all. It says nothing about whether the
// server can be reached; the sync engine finds that out by sending.
//
// Lives on the UI thread. Tests replace it with a fake that they drive.
class Connectivity : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The kinds of connection now. Throws when the platform cannot tell;
    // callers then assume a connection.
    virtual QStringList current() const = 0;

    static Connectivity &instance();
    // Replaces the process connectivity; nullptr restores the default. Not owned.
    static void setInstance(Connectivity *connectivity);

Q_SIGNALS:
    // The kinds of connection after a change.
    void changed(const QStringList &kinds);
};

} // namespace vamlor::platform
