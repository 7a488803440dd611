#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace vamlor::models {

// The warehouse staff sign-in page. Its fields belong to the page and start
// empty with every visit. There is no offline sign-in for the portal.
class WarehouseStaffLoginModel : public QObject
{
    Q_OBJECT

public:
    explicit WarehouseStaffLoginModel(QObject *parent = nullptr);

    QString username() const { return username_; }
    QString password() const { return password_; }
    void setUsername(const QString &text) { username_ = text; }
    void setPassword(const QString &text) { password_ = text; }

    bool busy() const { return busy_; }
    std::optional<QString> error() const { return error_; }
    QString buttonLabel() const;

    // Signs in with the trimmed username and the password exactly as typed
    // (a password of blanks counts as filled). Does nothing while busy, when
    // the trimmed username is empty or the password is empty. Failures become
    // error(); nothing is thrown.
    QCoro::Task<> submit();

    static QString subtitle() { return QStringLiteral("بوابة موظف المستودع — تحضير الطلبيات وخطوط التوصيل"); }
    static QString info()
    {
        return QStringLiteral("بيانات الدخول تُصدرها إدارة المستودع لكل موظف — تواصل مع الإدارة إن لم تملكها.");
    }
    static QString failedText() { return QStringLiteral("تعذّر تسجيل الدخول."); }

Q_SIGNALS:
    void changed();
    void navigateTo(const QString &location);

private:
    void setBusy(bool busy);

    QString username_;
    QString password_;
    bool busy_ = false;
    std::optional<QString> error_;
};

} // namespace vamlor::models
