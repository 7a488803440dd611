#pragma once

#include <QString>

#include <exception>
#include <string>

namespace vamlor::update {

// A step of an update that failed, with the Arabic message the update prompt
// shows as it is.
class UpdateException : public std::exception
{
public:
    explicit UpdateException(QString message) : message_(std::move(message)), what_(message_.toStdString()) {}

    const QString &message() const { return message_; }
    const char *what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    std::string what_;
};

} // namespace vamlor::update
