#pragma once

#include <QString>

#include <exception>

namespace vamlor::acc {

// A refusal of a store operation. `message` is a complete Arabic sentence that
// screens show as it is; what() is only for logs.
class AccError : public std::exception
{
public:
    explicit AccError(QString message) : message(std::move(message)), utf8_(this->message.toUtf8()) {}

    const char *what() const noexcept override { return utf8_.constData(); }

    QString message;

private:
    QByteArray utf8_;
};

} // namespace vamlor::acc
