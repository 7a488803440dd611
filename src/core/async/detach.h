#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <exception>

namespace vamlor::async {

// Lets a task run to its end with nobody waiting for it. Exceptions must never
// get lost in the event loop: a failure is printed on the console as
// "UNCAUGHT: " followed by the error.
void detach(QCoro::Task<> task);

// The text of a caught exception for console lines.
QString describe(const std::exception_ptr &error);

} // namespace vamlor::async
