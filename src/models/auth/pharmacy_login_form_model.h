#pragma once

#include "core/auth/pharmacy.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vamlor::models {

// The owner's sign-in form. Its username and password are shared by every
// form, so what was typed survives leaving the page after a failed attempt.
// The password does not outlive a session: a successful sign-in, a logout
// and a registration that waits for approval clear it, so a shared counter
// computer never offers the last user's password.
class PharmacyLoginFormModel : public QObject
{
    Q_OBJECT

public:
    // Awaited after a successful sign-in, while the form stays busy.
    using OnSuccess = std::function<QCoro::Task<>(auth::Pharmacy)>;

    // notice: the success notice to show at first (a pending registration).
    explicit PharmacyLoginFormModel(std::optional<QString> notice = std::nullopt, QObject *parent = nullptr);

    void setOnSuccess(OnSuccess onSuccess) { onSuccess_ = std::move(onSuccess); }

    static QString username();
    static QString password();
    // Both notify every live form when the text changes.
    static void setUsername(const QString &text);
    static void setPassword(const QString &text);

    bool busy() const { return busy_; }
    std::optional<QString> error() const { return error_; }
    // Shown under the error line after "✅ ".
    std::optional<QString> success() const { return success_; }
    QString buttonLabel() const;

    // Which field a submit found empty.
    enum class Field { username, password };

    // Signs in with the trimmed username and the password exactly as typed.
    // Does nothing while busy; with a blank username or an empty password it
    // sends nothing, shows no message and reports the field through
    // missing(). Failures become error(); nothing is thrown.
    QCoro::Task<> submit();

    // The user edited a field: the error, which concerns both, goes.
    void userEdited();

    static QString usernameLabel() { return QStringLiteral("اسم المستخدم"); }
    static QString passwordLabel() { return QStringLiteral("كلمة المرور"); }
    static QString wrongCredentialsText() { return QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة."); }

Q_SIGNALS:
    // busy, error or success changed.
    void changed();
    // The shared username or password changed (by any form or the page).
    void credentialsChanged();
    // A submit found this field empty; the form puts the caret there.
    void missing(Field field);

private:
    void setBusy(bool busy);

    OnSuccess onSuccess_;
    bool busy_ = false;
    std::optional<QString> error_;
    std::optional<QString> success_;
};

} // namespace vamlor::models
