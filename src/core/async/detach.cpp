/*
 * Runs a task unawaited inside a coroutine that catches whatever it throws and logs it as text.
 */
#include "core/async/detach.h"

#include <QDebug>

namespace vamlor::async {
namespace {

QCoro::Task<> guarded(QCoro::Task<> task)
{
    try {
        co_await task;
    } catch (...) {
        qCritical().noquote() << QStringLiteral("UNCAUGHT: ") + describe(std::current_exception());
    }
}

} // namespace

void detach(QCoro::Task<> task)
{
    // The returned Task is dropped; QCoro keeps the suspended coroutine alive until it ends.
    guarded(std::move(task));
}

QString describe(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined, so null is answered first.
    if (!error)
        return QStringLiteral("no error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace vamlor::async
