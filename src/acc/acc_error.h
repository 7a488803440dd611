#pragma once

#include "acc/op_result.h"

#include <QString>

#include <exception>

namespace vamlor::acc {

// What a store operation throws for a fault, not a refusal: a failed commit
// (saveFailedMessage), a posting that would not balance, a number that is not
// finite, a refusal met inside an operation that had already written. The
// operation rolls back; `message` is a complete Arabic sentence that the
// model edge (refusingOnError) shows as it is; what() is only for logs.
// Refusals a user can meet are OpResult values, never this.
class AccError : public std::exception
{
public:
    explicit AccError(QString message) : message(std::move(message)), utf8_(this->message.toUtf8()) {}

    const char *what() const noexcept override { return utf8_.constData(); }

    QString message;

private:
    QByteArray utf8_;
};

// The value of an operation called inside another operation that has already
// written: a refusal there means the outer operation missed a check, so it
// throws, and the outer operation rolls back whole with the message.
template<typename T>
T valueOrRollBack(OpResult<T> result)
{
    if (!result)
        throw AccError(result.msg());
    return std::move(result.value());
}

} // namespace vamlor::acc
