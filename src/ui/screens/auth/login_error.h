#pragma once

#include <QLabel>

#include <optional>

namespace vamlor::ui {

// The red error line of the sign-in forms. With no message it is hidden and
// takes no space.
class LoginError : public QLabel
{
    Q_OBJECT

public:
    explicit LoginError(QWidget *parent = nullptr);

    void setMessage(const std::optional<QString> &message);
    std::optional<QString> message() const { return message_; }

private:
    std::optional<QString> message_;
};

} // namespace vamlor::ui
