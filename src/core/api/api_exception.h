#pragma once

#include "core/js/value.h"

#include <QString>
#include <exception>
#include <optional>

namespace vamlor::api {

// A failed call to the cloud API, with a message ready to show.
class ApiException : public std::exception
{
public:
    ApiException(QString message, std::optional<int> statusCode, js::Value body, bool offline)
        : message_(std::move(message)), statusCode_(statusCode), body_(std::move(body)), offline_(offline)
    {
    }

    const QString &message() const { return message_; }
    // The HTTP status of the answer (0 when it had none); empty when no answer came.
    std::optional<int> statusCode() const { return statusCode_; }
    // The decoded body of the answer; undefined when there was none.
    const js::Value &body() const { return body_; }
    // True when no answer was received (no connection, time-out).
    bool offline() const { return offline_; }

    const char *what() const noexcept override { return "ApiException"; }

private:
    QString message_;
    std::optional<int> statusCode_;
    js::Value body_;
    bool offline_;
};

// A write that was stored in the outbox instead of being sent. Callers report
// it as a success with a notice.
class QueuedException : public std::exception
{
public:
    explicit QueuedException(QString message) : message_(std::move(message)) {}
    const QString &message() const { return message_; }
    const char *what() const noexcept override { return "QueuedException"; }

private:
    QString message_;
};

} // namespace vamlor::api
