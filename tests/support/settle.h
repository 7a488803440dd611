#pragma once

#include "core/api/api_exception.h"
#include "core/async/shared_task.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

#include <gtest/gtest.h>

namespace vamlor::test {

// The end of a task: its value or its exception.
template<typename T>
struct Settled {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    bool finished = false;
    std::optional<Value> value;
    std::exception_ptr error;

    bool ok() const { return finished && !error; }
    template<typename E>
    std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
    std::optional<api::ApiException> apiError() const { return errorAs<api::ApiException>(); }
    std::optional<api::QueuedException> queued() const { return errorAs<api::QueuedException>(); }
};

namespace detail {

template<typename T>
QCoro::Task<> settleInto(QCoro::Task<T> task, std::shared_ptr<Settled<T>> out, QPointer<QEventLoop> loop)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            out->value.emplace();
        } else {
            out->value.emplace(co_await task);
        }
    } catch (...) {
        out->error = std::current_exception();
    }
    out->finished = true;
    if (loop)
        loop->quit();
}

inline QCoro::Task<> joinShared(async::SharedTask<> run)
{
    co_await run;
}

} // namespace detail

// Runs the event loop until the task ends and gives its value or exception.
// The limit only keeps a broken test from hanging: a task still running then
// is a test failure.
template<typename T>
Settled<T> settle(QCoro::Task<T> task, int limitMs = 20000)
{
    auto out = std::make_shared<Settled<T>>();
    QEventLoop loop;
    detail::settleInto<T>(std::move(task), out, &loop);
    if (!out->finished) {
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!out->finished)
        ADD_FAILURE() << "the task did not finish within " << limitMs << " ms";
    return *out;
}

// A task left to run while the test goes on (its request held at the
// stand-in, say): its end, once it came, as settle() gives it.
template<typename T>
std::shared_ptr<Settled<T>> startSettling(QCoro::Task<T> task)
{
    auto out = std::make_shared<Settled<T>>();
    detail::settleInto<T>(std::move(task), out, nullptr);
    return out;
}

inline Settled<void> settle(async::SharedTask<> run, int limitMs = 20000)
{
    return settle<void>(detail::joinShared(std::move(run)), limitMs);
}

// Runs the event loop until the condition holds; false when it never did
// within the limit (a guard against hanging, not a time measurement).
template<typename Condition>
bool spinUntil(Condition condition, int limitMs = 20000)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    if (condition())
        return true;
    poll.start(1);
    loop.exec();
    return condition();
}

} // namespace vamlor::test
