#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

namespace vamlor::models {
class PharmacyRegisterFormModel;
}

namespace vamlor::ui {

class LoginButton;
class LoginError;
class LoginField;

// The registration tab over its model: nine fields in pairs, the send button
// and the error line. Only the confirmation field sends on Enter.
class PharmacyRegisterForm : public QWidget
{
    Q_OBJECT

public:
    enum Field { pharmacyName, pharmacist, phone, email, city, address, username, password, confirmation };

    // model: owned from now on.
    explicit PharmacyRegisterForm(models::PharmacyRegisterFormModel *model, QWidget *parent = nullptr);

    models::PharmacyRegisterFormModel *model() const { return model_; }
    LoginField *field(Field which) const { return fields_[which]; }
    LoginButton *button() const { return button_; }
    LoginError *errorLine() const { return error_; }

    void submit();

private:
    void refresh();
    void collect();

    models::PharmacyRegisterFormModel *model_;
    LoginField *fields_[9] = {};
    LoginButton *button_;
    LoginError *error_;
};

} // namespace vamlor::ui
