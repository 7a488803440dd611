#pragma once

#include "core/auth/pharmacy.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vamlor::models {

// The request for a new pharmacy account. Its fields start empty with every
// new form and belong to it.
class PharmacyRegisterFormModel : public QObject
{
    Q_OBJECT

public:
    // The server signed the new pharmacy in.
    using OnSuccess = std::function<QCoro::Task<>(auth::Pharmacy)>;
    // The account waits for approval: the trimmed username and the notice.
    using OnPending = std::function<void(QString username, QString notice)>;

    // The texts as typed; the rules trim where they say so.
    struct Fields
    {
        QString pharmacyName;
        QString pharmacist;
        QString email;
        QString city;
        QString address;
        QString phone;
        QString username;
        QString password;
        QString confirmation;
    };

    explicit PharmacyRegisterFormModel(QObject *parent = nullptr);

    void setOnSuccess(OnSuccess onSuccess) { onSuccess_ = std::move(onSuccess); }
    void setOnPending(OnPending onPending) { onPending_ = std::move(onPending); }

    Fields &fields() { return fields_; }
    const Fields &fields() const { return fields_; }

    bool busy() const { return busy_; }
    std::optional<QString> error() const { return error_; }
    QString buttonLabel() const;

    // The message of the first rule the fields break, or none. The order is
    // the rules', not the screen's.
    static std::optional<QString> validate(const Fields &fields);

    // Validates, then sends the request. Does nothing while busy. Failures
    // become error(); nothing is thrown.
    QCoro::Task<> submit();

    static QString failedText() { return QStringLiteral("تعذّر إنشاء الحساب."); }

Q_SIGNALS:
    void changed();

private:
    void setBusy(bool busy);

    Fields fields_;
    OnSuccess onSuccess_;
    OnPending onPending_;
    bool busy_ = false;
    std::optional<QString> error_;
};

} // namespace vamlor::models
