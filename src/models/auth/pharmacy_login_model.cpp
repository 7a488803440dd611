/*
 * Switches the pharmacy page between its two tabs and carries out what follows either form. A
 * signed-in pharmacy passes through finishSignIn() to afterAuthSuccess(), which sets the session,
 * waits for the books, applies the currency and asks for the dashboard. A registration awaiting
 * approval comes back through afterRegisterPending(). The forms' callbacks hold the page weakly,
 * because a request can outlast it.
 */
#include "models/auth/pharmacy_login_model.h"

#include "core/sync/session_sync.h"
#include "models/auth/auth_locations.h"
#include "models/auth/pharmacy_login_form_model.h"
#include "models/auth/pharmacy_register_form_model.h"
#include "models/auth/session_start.h"
#include "models/providers/pharmacy_session_provider.h"

namespace vamlor::models {

// Only the exact text "register" opens the registration tab; no argument, or "Register", gives the
// login tab.
PharmacyLoginModel::PharmacyLoginModel(const std::optional<QString> &requestedTab, QObject *parent)
    : QObject(parent), isLoginTab_(requestedTab != QStringLiteral("register"))
{
}

void PharmacyLoginModel::showLoginTab()
{
    if (isLoginTab_)
        return;
    isLoginTab_ = true;
    Q_EMIT tabChanged();
}

void PharmacyLoginModel::showRegisterTab()
{
    if (!isLoginTab_ && !pendingNotice_)
        return;
    isLoginTab_ = false;
    pendingNotice_.reset();
    Q_EMIT tabChanged();
}

PharmacyLoginFormModel *PharmacyLoginModel::makeLoginForm(QObject *parent) const
{
    auto *form = new PharmacyLoginFormModel(pendingNotice_, parent);
    const QPointer<PharmacyLoginModel> page(const_cast<PharmacyLoginModel *>(this));
    form->setOnSuccess([page](auth::Pharmacy pharmacy) { return finishSignIn(page, std::move(pharmacy)); });
    return form;
}

PharmacyRegisterFormModel *PharmacyLoginModel::makeRegisterForm(QObject *parent) const
{
    auto *form = new PharmacyRegisterFormModel(parent);
    const QPointer<PharmacyLoginModel> page(const_cast<PharmacyLoginModel *>(this));
    form->setOnSuccess([page](auth::Pharmacy pharmacy) { return finishSignIn(page, std::move(pharmacy)); });
    form->setOnPending([page](const QString &username, const QString &notice) {
        if (page)
            page->afterRegisterPending(username, notice);
    });
    return form;
}

// Static, with its arguments by value: they live in the coroutine's frame, so the task needs
// neither the form nor the lambda that started it.
QCoro::Task<> PharmacyLoginModel::finishSignIn(QPointer<PharmacyLoginModel> page, auth::Pharmacy pharmacy)
{
    if (page)
        co_await page->afterAuthSuccess(std::move(pharmacy));
}

QCoro::Task<> PharmacyLoginModel::afterAuthSuccess(auth::Pharmacy pharmacy)
{
    pharmacySessionProvider().set(pharmacy);
    // Taken before the first wait. The currency step uses no member, so it still runs when the
    // page has gone; the signal is then skipped.
    const QPointer<PharmacyLoginModel> self(this);
    co_await sync::SessionSync::instance().hydrateOnce();
    SessionStart::applyCurrencyOf(pharmacy.id);
    if (self)
        Q_EMIT self->navigateTo(AuthLocations::dashboard());
}

void PharmacyLoginModel::afterRegisterPending(const QString &username, const QString &notice)
{
    // The shared fields and the notice are set before tabChanged(), because the form made in
    // answer to it reads them.
    PharmacyLoginFormModel::setUsername(username);
    PharmacyLoginFormModel::setPassword(QString());
    pendingNotice_ = notice;
    isLoginTab_ = true;
    Q_EMIT tabChanged();
}

} // namespace vamlor::models
