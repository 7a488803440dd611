#pragma once

#include "core/async/work_pool.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <QCoro/QCoroFuture>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace vamlor::async {

// Runs work on the program's pool (workPool); the future (co_await it from the
// UI thread) gives its result, or throws what it threw. The work must touch
// nothing the UI thread may change meanwhile: give it copies (Qt's shared
// containers copy in constant time).
// Work done ahead of need (figures read before anyone asks for them) is
// queued Ahead, on a thread of its own (aheadPool): work asked for meanwhile
// neither waits behind it nor holds it up.
enum class Urgency { Asked, Ahead };

template<typename Work>
QFuture<std::invoke_result_t<Work>> offThread(Work work, Urgency urgency = Urgency::Asked)
{
    using Result = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    startBelowInterface(urgency == Urgency::Ahead ? aheadPool() : workPool(), [promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
            } else {
                promise->addResult(work());
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace vamlor::async
