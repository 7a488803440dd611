#include "models/auth/pharmacy_register_form_model.h"

#include "core/api/api_exception.h"
#include "core/async/detach.h"
#include "core/auth/pharmacy_auth.h"

#include <QDebug>
#include <QPointer>
#include <QRegularExpression>

#include <exception>

namespace vamlor::models {
namespace {

bool matchesWhole(const QString &pattern, const QString &text)
{
    // Case-sensitive, single line; the patterns are anchored themselves.
    const QRegularExpression expression(pattern);
    return expression.match(text).hasMatch();
}

const QString kUsernamePattern = QStringLiteral("^[A-Za-z0-9_]{3,30}$");
const QString kPhonePattern = QStringLiteral("^[0-9+\\-\\s]{7,30}$");
const QString kEmailPattern = QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$");

} // namespace

PharmacyRegisterFormModel::PharmacyRegisterFormModel(QObject *parent) : QObject(parent) {}

QString PharmacyRegisterFormModel::buttonLabel() const
{
    return busy_ ? QStringLiteral("جارٍ الإرسال...") : QStringLiteral("إرسال طلب إنشاء الحساب");
}

std::optional<QString> PharmacyRegisterFormModel::validate(const Fields &f)
{
    if (f.pharmacyName.trimmed().isEmpty())
        return QStringLiteral("اسم الصيدلية مطلوب.");
    if (f.pharmacist.trimmed().isEmpty())
        return QStringLiteral("اسم الصيدلاني المسؤول مطلوب.");
    if (!matchesWhole(kEmailPattern, f.email.trimmed()))
        return QStringLiteral("البريد الإلكتروني غير صحيح.");
    if (f.address.trimmed().isEmpty())
        return QStringLiteral("عنوان الصيدلية مطلوب لتنسيق التوصيل مع الصيدليات الأخرى.");
    if (!matchesWhole(kPhonePattern, f.phone.trimmed()))
        return QStringLiteral("رقم الهاتف غير صحيح — أدخل أرقامًا فقط (يمكن استخدام + أو مسافات أو -).");
    if (!matchesWhole(kUsernamePattern, f.username.trimmed()))
        return QStringLiteral(
            "اسم المستخدم يجب أن يتكوّن من أحرف إنجليزية أو أرقام أو شرطة سفلية (_) فقط، 3 أحرف على الأقل.");
    if (f.password.size() < 6)
        return QStringLiteral("كلمة المرور يجب ألا تقل عن 6 أحرف.");
    // Sign-in trims the password; an account whose password begins or ends
    // with a blank could never sign in.
    if (const std::optional<QString> problem = auth::PharmacyAuth::registrationPasswordProblem(f.password))
        return problem;
    if (f.confirmation != f.password)
        return QStringLiteral("تأكيد كلمة المرور لا يطابق كلمة المرور المُدخَلة.");
    return std::nullopt;
}

void PharmacyRegisterFormModel::setBusy(bool busy)
{
    busy_ = busy;
    Q_EMIT changed();
}

QCoro::Task<> PharmacyRegisterFormModel::submit()
{
    if (busy_)
        co_return;
    if (const std::optional<QString> problem = validate(fields_)) {
        if (error_ != problem) {
            error_ = problem;
            Q_EMIT changed();
        }
        co_return;
    }

    error_.reset();
    setBusy(true);

    auth::PharmacyAuth::Registration form;
    form.address = fields_.address.trimmed();
    form.city = fields_.city.trimmed();
    form.email = fields_.email.trimmed();
    form.name = fields_.pharmacyName.trimmed();
    form.ownerName = fields_.pharmacist.trimmed();
    form.phone = fields_.phone.trimmed();
    form.username = fields_.username.trimmed();
    form.password = fields_.password;
    form.passwordConfirmation = fields_.confirmation;
    const QString username = form.username;

    QPointer<PharmacyRegisterFormModel> self(this);
    const OnSuccess onSuccess = onSuccess_;
    const OnPending onPending = onPending_;
    std::optional<QString> failure;
    try {
        const std::optional<QString> notice = co_await auth::PharmacyAuth::instance().registerPharmacy(form);
        if (!notice) {
            const std::optional<auth::Pharmacy> pharmacy = auth::PharmacyAuth::instance().pharmacy();
            if (pharmacy && onSuccess)
                co_await onSuccess(*pharmacy);
        } else if (onPending) {
            onPending(username, *notice);
        }
    } catch (const api::ApiException &e) {
        failure = e.message().isEmpty() ? failedText() : e.message();
    } catch (...) {
        qWarning().noquote() << "REGISTRATION FAILED: " << async::describe(std::current_exception());
        failure = failedText();
    }
    if (!self)
        co_return;
    error_ = failure;
    setBusy(false);
}

} // namespace vamlor::models
