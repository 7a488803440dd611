#pragma once

#include "core/auth/pharmacy.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vamlor::models {

// The owner's sign-in form. Its username and password are process-wide: every
// form shows and edits the same two texts, so what was typed survives leaving
// the page (a failed attempt, a logout). Only a successful sign-in and a
// registration that waits for approval clear the password.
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

    // Signs in with the trimmed texts. Does nothing while busy or when either
    // is blank. Failures become error(); nothing is thrown.
    QCoro::Task<> submit();

    static QString usernameLabel() { return QStringLiteral("اسم المستخدم"); }
    static QString passwordLabel() { return QStringLiteral("كلمة المرور"); }
    static QString wrongCredentialsText() { return QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة."); }

Q_SIGNALS:
    // busy, error or success changed.
    void changed();
    // The shared username or password changed (by any form or the page).
    void credentialsChanged();

private:
    void setBusy(bool busy);

    OnSuccess onSuccess_;
    bool busy_ = false;
    std::optional<QString> error_;
    std::optional<QString> success_;
};

} // namespace vamlor::models
