/*
 * Checks a request for a pharmacy account locally, then sends it. check() finds the first broken
 * rule and its field; submit() keeps both, so userEdited() knows which edit clears the message. An
 * answer without a notice means the pharmacy is signed in and leads to onSuccess, while a notice
 * means waiting and leads to onPending. Exceptions become an error tied to no field.
 */
#include "models/auth/pharmacy_register_form_model.h"

#include "core/api/api_exception.h"
#include "core/async/detach.h"
#include "core/auth/pharmacy_auth.h"
#include "core/js/arabic_digits.h"

#include <QDebug>
#include <QPointer>
#include <QRegularExpression>

#include <exception>

namespace vamlor::models {
namespace {

// Callers pass trimmed text. That matters because "$" would also match just before a final line
// break.
bool matchesWhole(const QString &pattern, const QString &text)
{
    // Case-sensitive, single line; the patterns are anchored themselves.
    const QRegularExpression expression(pattern);
    return expression.match(text).hasMatch();
}

// Three to thirty ASCII letters, digits or underscores: "ab" is refused, "ab_" is accepted.
const QString kUsernamePattern = QStringLiteral("^[A-Za-z0-9_]{3,30}$");
// The length counts signs and blanks as well as digits: "+963-11" has seven characters and just
// passes.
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
    if (const auto problem = check(f))
        return problem->second;
    return std::nullopt;
}

// The first broken rule ends the check, so a blank pharmacy name hides a wrong email until the
// name is filled. The city has no rule and may stay empty.
std::optional<std::pair<PharmacyRegisterFormModel::Field, QString>>
PharmacyRegisterFormModel::check(const Fields &f)
{
    using P = std::pair<Field, QString>;
    if (f.pharmacyName.trimmed().isEmpty())
        return P{Field::pharmacyName, QStringLiteral("اسم الصيدلية مطلوب.")};
    if (f.pharmacist.trimmed().isEmpty())
        return P{Field::pharmacist, QStringLiteral("اسم الصيدلاني المسؤول مطلوب.")};
    if (!matchesWhole(kEmailPattern, f.email.trimmed()))
        return P{Field::email, QStringLiteral("البريد الإلكتروني غير صحيح.")};
    if (f.address.trimmed().isEmpty())
        return P{Field::address, QStringLiteral("عنوان الصيدلية مطلوب لتنسيق التوصيل مع الصيدليات الأخرى.")};
    // Arabic-Indic digits are digits: a number typed on an Arabic keyboard
    // is a valid number.
    if (!matchesWhole(kPhonePattern, js::latinDigits(f.phone.trimmed())))
        return P{Field::phone,
                 QStringLiteral("رقم الهاتف غير صحيح — أدخل أرقامًا فقط (يمكن استخدام + أو مسافات أو -).")};
    if (!matchesWhole(kUsernamePattern, f.username.trimmed()))
        return P{Field::username,
                 QStringLiteral(
                     "اسم المستخدم يجب أن يتكوّن من أحرف إنجليزية أو أرقام أو شرطة سفلية (_) فقط، 3 أحرف على الأقل.")};
    // The password is measured untrimmed, so inner blanks count: "ab  cd" has six characters and
    // passes this rule.
    if (f.password.size() < 6)
        return P{Field::password, QStringLiteral("كلمة المرور يجب ألا تقل عن 6 أحرف.")};
    // Accounts made before passwords were taken as typed at sign-in could not
    // begin or end with a blank; the rule stays so every account signs in
    // the same way on every version of the program.
    if (const std::optional<QString> problem = auth::PharmacyAuth::registrationPasswordProblem(f.password))
        return P{Field::password, *problem};
    if (f.confirmation != f.password)
        return P{Field::confirmation, QStringLiteral("تأكيد كلمة المرور لا يطابق كلمة المرور المُدخَلة.")};
    return std::nullopt;
}

void PharmacyRegisterFormModel::userEdited(Field field)
{
    // With a message about the phone, editing the email leaves it and editing the phone clears it.
    // When errorField_ is none, an edit of whichever field clears it.
    if (!error_ || (errorField_ && *errorField_ != field))
        return;
    error_.reset();
    errorField_.reset();
    Q_EMIT changed();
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
    if (const auto problem = check(fields_)) {
        errorField_ = problem->first;
        // Submitting again with the same rule broken changes nothing visible, so no signal is
        // sent.
        if (error_ != problem->second) {
            error_ = problem->second;
            Q_EMIT changed();
        }
        co_return;
    }

    error_.reset();
    errorField_.reset();
    setBusy(true);

    // A separate copy of the texts: edits made through fields() during the request do not alter
    // it.
    auth::PharmacyAuth::Registration form;
    form.address = fields_.address.trimmed();
    form.city = fields_.city.trimmed();
    form.email = fields_.email.trimmed();
    form.name = fields_.pharmacyName.trimmed();
    form.ownerName = fields_.pharmacist.trimmed();
    // The same conversion as in check(), so the number that passed the rule is the one sent.
    form.phone = js::latinDigits(fields_.phone.trimmed());
    form.username = fields_.username.trimmed();
    form.password = fields_.password;
    form.passwordConfirmation = fields_.confirmation;
    const QString username = form.username;

    // onPending can make the page replace this form, and the form may also go during a wait. The
    // callbacks are therefore copied, and self is tested before members are touched again.
    QPointer<PharmacyRegisterFormModel> self(this);
    const OnSuccess onSuccess = onSuccess_;
    const OnPending onPending = onPending_;
    std::optional<QString> failure;
    try {
        const std::optional<QString> notice = co_await auth::PharmacyAuth::instance().registerPharmacy(form);
        if (!notice) {
            // No notice means the sign-in is already done, so the pharmacy is read from the
            // service; if it holds none, onSuccess is not called.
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
    // errorField_ was cleared before sending, so a failure stored here concerns the whole form.
    error_ = failure;
    setBusy(false);
}

} // namespace vamlor::models
