#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace vamlor::models {

// The role page's rules: its texts and the server-address setting behind its
// server dialog.
class RoleSelectModel
{
public:
    RoleSelectModel() = delete;

    static QString prompt() { return QStringLiteral("اختر نوع الحساب لتسجيل الدخول"); }
    static QString pharmacyLabel() { return QStringLiteral("صيدلية"); }
    static QString warehouseStaffLabel() { return QStringLiteral("موظف مستودع"); }
    static QString serverButtonTip() { return QStringLiteral("عنوان الخادم"); }
    static QString dialogTitle() { return QStringLiteral("عنوان الخادم"); }
    static QString fieldLabel() { return QStringLiteral("رابط API"); }
    // The note under the field: the built-in endpoint.
    static QString officialServerNote();

    // The address the dialog opens with: the one in force.
    static QString currentServerAddress();

    // What the dialog's Save answers for the typed text: none (the text is
    // blank: nothing is stored) or the trimmed address.
    static std::optional<QString> answerFor(const QString &typed);
    // The refusal of a non-blank typed address, or none when it can be saved.
    // Tokens and queued writes follow this address, so only https with a host
    // is accepted.
    static std::optional<QString> addressProblem(const QString &typed);

    // Stores the dialog's answer and rebuilds the HTTP client on it; gives the
    // notice to show, or none when the answer was blank (nothing changes).
    // Throws settings::InvalidApiBaseUrl, storing nothing, for a refused address.
    static QCoro::Task<std::optional<QString>> saveServerAddress(QString answer);
};

} // namespace vamlor::models
