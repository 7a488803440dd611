#pragma once

#include "core/platform/connectivity.h"

#include <stdexcept>

namespace vamlor::test {

// Connectivity that a test sets and changes by hand.
class FakeConnectivity final : public platform::Connectivity
{
public:
    QStringList current() const override
    {
        if (failing_)
            throw std::runtime_error("connectivity cannot be read");
        return kinds_;
    }
    // Changes the state without telling anyone.
    void set(const QStringList &kinds) { kinds_ = kinds; }
    // Changes the state and sends the change event.
    void change(const QStringList &kinds)
    {
        kinds_ = kinds;
        Q_EMIT changed(kinds);
    }
    void setFailing(bool failing) { failing_ = failing; }

private:
    QStringList kinds_{QStringLiteral("wifi")};
    bool failing_ = false;
};

} // namespace vamlor::test
