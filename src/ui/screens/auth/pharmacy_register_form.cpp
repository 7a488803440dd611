/*
 * Lays out nine registration fields in pairs and keeps a model's copy of them current. Every edit
 * runs collect(), which copies all nine texts, and then tells the model which field was touched.
 * The model's changed signal comes back to refresh() for the button and the error line. Submitting
 * collects once more and starts the model's task.
 */
#include "ui/screens/auth/pharmacy_register_form.h"

#include "core/async/detach.h"
#include "models/auth/pharmacy_register_form_model.h"
#include "ui/screens/auth/login_button.h"
#include "ui/screens/auth/login_error.h"
#include "ui/screens/auth/login_field.h"
#include "ui/screens/auth/login_submit.h"
#include "ui/theme/ui_scale.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vamlor::ui {

using models::PharmacyRegisterFormModel;

namespace {

// Options for a plain field with a hint; the password fields start from these and add their own
// flags.
LoginField::Options hinted(const QString &hint, LoginField::Keyboard keyboard = LoginField::Keyboard::text)
{
    LoginField::Options options;
    options.hint = hint;
    options.keyboard = keyboard;
    return options;
}

} // namespace

PharmacyRegisterForm::PharmacyRegisterForm(PharmacyRegisterFormModel *model, QWidget *parent)
    : QWidget(parent), model_(model)
{
    // The form owns the model from here on and uses it unchecked, so it must not be null.
    model_->setParent(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(14));

    using K = LoginField::Keyboard;
    fields_[pharmacyName] = new LoginField(QStringLiteral("اسم الصيدلية"), hinted(QStringLiteral("صيدلية النور")));
    fields_[pharmacist] =
        new LoginField(QStringLiteral("الصيدلاني المسؤول"), hinted(QStringLiteral("د. أحمد محمد")));
    fields_[phone] = new LoginField(QStringLiteral("رقم الهاتف"), hinted(QStringLiteral("09xxxxxxxx"), K::phone));
    fields_[email] =
        new LoginField(QStringLiteral("البريد الإلكتروني"), hinted(QStringLiteral("name@example.com"), K::email));
    fields_[city] = new LoginField(QStringLiteral("المدينة"), hinted(QStringLiteral("حلب")));
    fields_[address] = new LoginField(QStringLiteral("العنوان"), hinted(QStringLiteral("حي الفرقان، شارع النيل")));
    fields_[username] = new LoginField(QStringLiteral("اسم المستخدم"), hinted(QStringLiteral("noor_pharmacy")));
    LoginField::Options secret = hinted(QStringLiteral("6 أحرف على الأقل"));
    secret.obscured = true;
    fields_[password] = new LoginField(QStringLiteral("كلمة المرور"), secret);
    LoginField::Options again = hinted(QStringLiteral("أعد كتابة كلمة المرور"));
    again.obscured = true;
    // Only the confirmation, the last field, submits on Enter; in the others Enter does nothing.
    again.submits = true;
    fields_[confirmation] = new LoginField(QStringLiteral("تأكيد كلمة المرور"), again);

    auto *usernameNote =
        new QLabel(QStringLiteral("أحرف إنجليزية أو أرقام أو شرطة سفلية (_) فقط، 3 أحرف على الأقل."));
    usernameNote->setTextFormat(Qt::PlainText);
    usernameNote->setWordWrap(true);
    usernameNote->setFont(appFont(12.5));
    usernameNote->setStyleSheet(QStringLiteral("color: #666666;"));
    // Level with the input, below the neighbour's label.
    usernameNote->setContentsMargins(0, px(28), 0, 0);

    // Pairs of equal cells side by side, aligned to their tops.
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(px(14));
    grid->setVerticalSpacing(px(14));
    // Equal stretch factors share the spare width evenly between the columns.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // The table is the visual order, one row per pair: row 2, cell 1 is the address. The note
    // fills the cell beside the username, which has no partner field. A further pair needs the
    // array size and the loop bound raised together.
    QWidget *const pairs[5][2] = {{fields_[pharmacyName], fields_[pharmacist]},
                                  {fields_[phone], fields_[email]},
                                  {fields_[city], fields_[address]},
                                  {fields_[username], usernameNote},
                                  {fields_[password], fields_[confirmation]}};
    for (int row = 0; row < 5; ++row) {
        for (int cell = 0; cell < 2; ++cell)
            grid->addWidget(pairs[row][cell], row, cell, Qt::AlignTop);
    }
    // The fields and the note were created without a parent; joining the form's layout makes them
    // its children.
    column->addLayout(grid);

    button_ = new LoginButton(model_->buttonLabel(), [this] { submit(); }, 16, std::nullopt, this);
    column->addWidget(button_);
    error_ = new LoginError(this);
    column->addWidget(error_);

    using M = PharmacyRegisterFormModel::Field;
    // Pairs each field on screen with the model's name for it. A field left out would not report
    // its edits, so its text would reach the model only with another field's edit or on
    // submitting.
    const std::pair<Field, M> concerns[] = {
        {pharmacyName, M::pharmacyName}, {pharmacist, M::pharmacist}, {phone, M::phone},
        {email, M::email},               {city, M::city},             {address, M::address},
        {username, M::username},         {password, M::password},     {confirmation, M::confirmation}};
    for (const auto &[shown, field] : concerns) {
        // field = field copies the value into the handler, because the table is local to the
        // constructor and gone when an edit arrives. The texts are collected first, so
        // userEdited() finds the model up to date.
        connect(fields_[shown], &LoginField::edited, this, [this, field = field] {
            collect();
            // A message about the field being corrected goes at once.
            model_->userEdited(field);
        });
    }
    connect(fields_[confirmation], &LoginField::submitted, this, &PharmacyRegisterForm::submit);
    connect(model_, &PharmacyRegisterFormModel::changed, this, &PharmacyRegisterForm::refresh);
    // Shows the model's present state, which no signal has announced yet.
    refresh();
}

void PharmacyRegisterForm::collect()
{
    // A reference into the model, so the assignments below change its own data. All nine texts are
    // copied as typed, without trimming or checking; a new field needs a line here as well as an
    // entry in the table of edits.
    PharmacyRegisterFormModel::Fields &f = model_->fields();
    f.pharmacyName = fields_[pharmacyName]->text();
    f.pharmacist = fields_[pharmacist]->text();
    f.email = fields_[email]->text();
    f.city = fields_[city]->text();
    f.address = fields_[address]->text();
    f.phone = fields_[phone]->text();
    f.username = fields_[username]->text();
    f.password = fields_[password]->text();
    f.confirmation = fields_[confirmation]->text();
}

void PharmacyRegisterForm::submit()
{
    // Text put into a field by code emits no edited(), so this is where it reaches the model.
    collect();
    // The task runs detached and holds only a guarded pointer: if the form and its model are
    // deleted before it starts, nothing is submitted.
    async::detach(submitIfAlive(QPointer(model_)));
}

void PharmacyRegisterForm::refresh()
{
    // The action is passed each time, because the button loses its own while busy and needs it
    // back afterwards.
    showSubmitState(button_, error_, model_->buttonLabel(), model_->busy(), model_->error(),
                    [this] { submit(); });
}

} // namespace vamlor::ui
