/*
 * Signs a pharmacy owner in with one process-wide username and password that the forms share,
 * while busy, error and success belong to the single form. A setter stores a changed text and then
 * tells the registered forms. submit() copies the credentials, awaits the login, clears the shared
 * password and awaits the page's callback; exceptions on that path end up in error().
 */
#include "models/auth/pharmacy_login_form_model.h"

#include "core/api/api_exception.h"
#include "core/async/detach.h"
#include "core/auth/pharmacy_auth.h"
#include "models/providers/pharmacy_session_provider.h"

#include <QDebug>
#include <QList>
#include <QPointer>

#include <exception>

namespace vamlor::models {
namespace {

struct SharedCredentials
{
    QString username;
    QString password;
    // Weak pointers: a deleted form turns null here by itself, and its entry is dropped when the
    // next form is constructed.
    QList<QPointer<PharmacyLoginFormModel>> forms;
};

void notifyForms();

SharedCredentials &shared()
{
    static SharedCredentials credentials;
    // Initialised once, at the first call of shared(), so the sign-out listener is connected a
    // single time however many forms are made. The lambda calls shared() only when the signal
    // arrives, after this initialisation has finished.
    static const bool watching = [] {
        // Signing out ends the typed password's use. The provider follows
        // the session and also hears the frame's own sign-out.
        PharmacySessionProvider &provider = pharmacySessionProvider();
        QObject::connect(&provider, &PharmacySessionProvider::changed, &provider,
                         [](const std::optional<auth::Pharmacy> &pharmacy) {
                             if (!pharmacy && !shared().password.isEmpty()) {
                                 shared().password.clear();
                                 notifyForms();
                             }
                         });
        return true;
    }();
    Q_UNUSED(watching);
    return credentials;
}

void notifyForms()
{
    // A copy: a listener may create or delete forms.
    const QList<QPointer<PharmacyLoginFormModel>> forms = shared().forms;
    for (const QPointer<PharmacyLoginFormModel> &form : forms) {
        // Tested at each step, since a listener called earlier in this loop may have deleted a
        // form that comes later.
        if (form)
            Q_EMIT form->credentialsChanged();
    }
}

} // namespace

PharmacyLoginFormModel::PharmacyLoginFormModel(std::optional<QString> notice, QObject *parent)
    : QObject(parent), success_(std::move(notice))
{
    QList<QPointer<PharmacyLoginFormModel>> &forms = shared().forms;
    forms.removeAll(nullptr);
    forms.append(this);
}

QString PharmacyLoginFormModel::username()
{
    return shared().username;
}

QString PharmacyLoginFormModel::password()
{
    return shared().password;
}

void PharmacyLoginFormModel::setUsername(const QString &text)
{
    // An unchanged text stops here, so a field that writes back what credentialsChanged() just
    // gave it does not start another round.
    if (shared().username == text)
        return;
    shared().username = text;
    notifyForms();
}

void PharmacyLoginFormModel::setPassword(const QString &text)
{
    if (shared().password == text)
        return;
    shared().password = text;
    notifyForms();
}

void PharmacyLoginFormModel::userEdited()
{
    if (!error_)
        return;
    error_.reset();
    Q_EMIT changed();
}

QString PharmacyLoginFormModel::buttonLabel() const
{
    return busy_ ? QStringLiteral("جارٍ التحقق...") : QStringLiteral("دخول");
}

void PharmacyLoginFormModel::setBusy(bool busy)
{
    busy_ = busy;
    Q_EMIT changed();
}

QCoro::Task<> PharmacyLoginFormModel::submit()
{
    if (busy_)
        co_return;
    // A password is taken exactly as typed: blanks may belong to it.
    const QString name = username().trimmed();
    const QString secret = password();
    if (name.isEmpty() || secret.isEmpty()) {
        // The username is looked at first: with "  " and an empty password the trimmed name is
        // empty, so the username field is reported.
        Q_EMIT missing(name.isEmpty() ? Field::username : Field::password);
        co_return;
    }

    error_.reset();
    success_.reset();
    setBusy(true);

    // The form may be deleted during either wait below. The weak pointer shows that afterwards,
    // and the copied callback can still run without the form.
    QPointer<PharmacyLoginFormModel> self(this);
    const OnSuccess onSuccess = onSuccess_;
    std::optional<QString> failure;
    try {
        const auth::Pharmacy pharmacy = co_await auth::PharmacyAuth::instance().login(name, secret);
        // Static, so it works even when this form is gone. It comes before the callback, so a
        // failure there still leaves the shared password empty.
        setPassword(QString());
        if (onSuccess)
            co_await onSuccess(pharmacy);
    } catch (const api::ApiException &e) {
        failure = e.message().isEmpty() ? wrongCredentialsText() : e.message();
    } catch (...) {
        // Not the server's word on the credentials (a local error after the
        // sign-in): saying the password is wrong would send the user the
        // wrong way.
        qWarning().noquote() << "SIGN-IN FAILED: " << async::describe(std::current_exception());
        failure = auth::PharmacyAuth::signInFailedText();
    }
    if (!self)
        co_return;
    // After a success this stores none. It precedes setBusy(), whose changed() announces the error
    // and the end of the wait together.
    error_ = failure;
    setBusy(false);
}

} // namespace vamlor::models
