#pragma once

#include "core/auth/pharmacy.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>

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

    enum class Field { pharmacyName, pharmacist, email, city, address, phone, username, password, confirmation };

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
    // As validate(), with the field the message is about.
    static std::optional<std::pair<Field, QString>> check(const Fields &fields);

    // The user edited a field: a rule's message about that field goes, and
    // so does the server's answer, which concerns the whole form.
    void userEdited(Field field);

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
    std::optional<Field> errorField_; // none: the error is about the whole form
};

} // namespace vamlor::models
