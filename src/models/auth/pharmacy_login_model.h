#pragma once

#include "core/auth/pharmacy.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace vamlor::models {

class PharmacyLoginFormModel;
class PharmacyRegisterFormModel;

// The pharmacy sign-in page: which tab shows, the notice of a registration
// that waits for approval, and what follows a successful sign-in.
class PharmacyLoginModel : public QObject
{
    Q_OBJECT

public:
    // requestedTab: the location's "tab" argument; "register" opens the
    // registration tab.
    explicit PharmacyLoginModel(const std::optional<QString> &requestedTab = std::nullopt,
                                QObject *parent = nullptr);

    bool isLoginTab() const { return isLoginTab_; }
    std::optional<QString> pendingNotice() const { return pendingNotice_; }

    // The tab buttons.
    void showLoginTab();
    void showRegisterTab(); // also forgets the pending notice

    // A form for the current tab, wired to this page; the caller owns it.
    PharmacyLoginFormModel *makeLoginForm(QObject *parent) const;
    PharmacyRegisterFormModel *makeRegisterForm(QObject *parent) const;

    // After a sign-in or an accepted registration: downloads the pharmacy's
    // books, sets its currency, then asks for the dashboard (while the page
    // lives).
    QCoro::Task<> afterAuthSuccess(auth::Pharmacy pharmacy);
    // After a registration that waits for approval: back to the login tab
    // with the username filled in, the password empty and the notice shown.
    void afterRegisterPending(const QString &username, const QString &notice);

    static QString subtitle() { return QStringLiteral("نظام إدارة الصيدلية — دخول أو تسجيل صيدلية جديدة"); }
    static QString loginTabLabel() { return QStringLiteral("تسجيل الدخول"); }
    static QString registerTabLabel() { return QStringLiteral("إنشاء حساب صيدلية"); }
    static QString backLabel() { return QStringLiteral("⟵ رجوع"); }

Q_SIGNALS:
    // The tab or the pending notice changed: the page shows a new form.
    void tabChanged();
    void navigateTo(const QString &location);

private:
    static QCoro::Task<> finishSignIn(QPointer<PharmacyLoginModel> page, auth::Pharmacy pharmacy);

    bool isLoginTab_;
    std::optional<QString> pendingNotice_;
};

} // namespace vamlor::models
