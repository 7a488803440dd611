#pragma once

#include <QString>

#include <stdexcept>

namespace vamlor::settings {

// Thrown when an address typed for the cloud API is refused; message() is the
// Arabic text shown to the user.
class InvalidApiBaseUrl : public std::runtime_error
{
public:
    explicit InvalidApiBaseUrl(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }

    const QString &message() const { return message_; }

private:
    QString message_;
};

} // namespace vamlor::settings
