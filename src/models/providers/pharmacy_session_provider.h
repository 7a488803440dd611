#pragma once

#include "core/auth/pharmacy.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace vamlor::auth {
class PharmacyAuth;
}

namespace vamlor::models {

// The signed-in pharmacy as the screens and the accounting store see it.
// Its first value is the session's pharmacy at the moment it is created (on
// first use); then it follows every change of the session, and the sign-in
// page and the frame's sign-out may set it directly.
//
// UI thread only.
class PharmacySessionProvider : public QObject
{
    Q_OBJECT

public:
    using Listener = std::function<void(const std::optional<auth::Pharmacy> &)>;

    // Follows this session object. Not owned; it must outlive the provider
    // or be a QObject that the provider stops following when it goes.
    explicit PharmacySessionProvider(auth::PharmacyAuth &session, QObject *parent = nullptr);

    std::optional<auth::Pharmacy> value() const { return value_; }
    // Publishes a change only when the value differs.
    void set(const std::optional<auth::Pharmacy> &pharmacy);

    // Calls listener with the current value at once and then with every
    // change, as long as context lives.
    QMetaObject::Connection watch(QObject *context, Listener listener);

Q_SIGNALS:
    void changed(const std::optional<vamlor::auth::Pharmacy> &pharmacy);

private:
    QPointer<auth::PharmacyAuth> session_;
    std::optional<auth::Pharmacy> value_;
};

// The process provider, created on first use over PharmacyAuth::instance();
// it lives as long as the process.
PharmacySessionProvider &pharmacySessionProvider();

} // namespace vamlor::models
