/*
 * Mirrors the session's pharmacy in value_ and passes changes on to watchers. Session signals and
 * direct callers both go through set, which drops equal values, so setting the same pharmacy twice
 * emits once at most.
 */
#include "models/providers/pharmacy_session_provider.h"

#include "core/auth/pharmacy_auth.h"

namespace vamlor::models {

PharmacySessionProvider::PharmacySessionProvider(auth::PharmacyAuth &session, QObject *parent)
    : QObject(parent), session_(&session), value_(session.pharmacy())
{
    connect(&session, &auth::PharmacyAuth::pharmacyChanged, this, [this] {
        if (session_)
            set(session_->pharmacy());
    });
}

void PharmacySessionProvider::set(const std::optional<auth::Pharmacy> &pharmacy)
{
    if (value_ == pharmacy)
        return;
    // Stored before the signal, so a listener that calls value() already gets the new pharmacy.
    value_ = pharmacy;
    Q_EMIT changed(value_);
}

QMetaObject::Connection PharmacySessionProvider::watch(QObject *context, Listener listener)
{
    // Must come before the connect, which moves the listener away.
    listener(value_);
    return connect(this, &PharmacySessionProvider::changed, context, std::move(listener));
}

PharmacySessionProvider &pharmacySessionProvider()
{
    // Never destroyed: screens may still read it while the process ends.
    static auto *provider = new PharmacySessionProvider(auth::PharmacyAuth::instance());
    return *provider;
}

} // namespace vamlor::models
