#pragma once

#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace vamlor::async {

// One run of a piece of work that any number of callers may wait for: the
// single-flight form of a task. A QCoro::Task can be awaited by one caller
// only and gives its result away; every copy of a SharedTask refers to the
// same run, and every waiter gets a copy of the same result or the same
// exception. The run goes on when nobody waits for it any more.
//
// UI thread only; not thread-safe.
template<typename T = void>
class SharedTask
{
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        bool done = false;
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::function<void()>> waiters;
    };

    struct Awaiter {
        std::shared_ptr<State> state;

        bool await_ready() const noexcept { return !state || state->done; }
        void await_suspend(std::coroutine_handle<> waiting)
        {
            state->waiters.push_back([waiting] { waiting.resume(); });
        }
        T await_resume() const
        {
            Q_ASSERT(state);
            if (state->error)
                std::rethrow_exception(state->error);
            if constexpr (!std::is_void_v<T>)
                return *state->value;
        }
    };

    // The waiter of a bounded wait: resumed once, by the end of the run or by
    // its timer, whichever comes first; the other one finds it gone or done.
    struct TimedWaiter {
        std::coroutine_handle<> waiting;
        bool resumed = false;
        bool finished = false;
        QTimer *timer = nullptr; // deleted later: it may be the sender that resumed us

        ~TimedWaiter()
        {
            if (timer) {
                timer->stop();
                timer->deleteLater();
            }
        }
    };

    // Awaited as a named variable: g++ 12 destroys a brace-initialised
    // temporary awaiter twice, which would release `state` one time too many.
    struct TimedAwaiter {
        TimedAwaiter(std::shared_ptr<State> s, std::chrono::milliseconds t) : state(std::move(s)), timeout(t) {}

        std::shared_ptr<State> state;
        std::chrono::milliseconds timeout;
        std::shared_ptr<TimedWaiter> waiter;

        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> waiting)
        {
            waiter = std::make_shared<TimedWaiter>();
            waiter->waiting = waiting;
            const std::weak_ptr<TimedWaiter> weak = waiter;
            state->waiters.push_back([weak] {
                if (const auto w = weak.lock(); w && !w->resumed) {
                    w->resumed = true;
                    w->finished = true;
                    w->timer->stop();
                    w->waiting.resume();
                }
            });
            waiter->timer = new QTimer;
            waiter->timer->setSingleShot(true);
            QObject::connect(waiter->timer, &QTimer::timeout, waiter->timer, [weak] {
                if (const auto w = weak.lock(); w && !w->resumed) {
                    w->resumed = true;
                    w->waiting.resume();
                }
            });
            waiter->timer->start(timeout);
        }
        bool await_resume() const noexcept { return !waiter || waiter->finished; }
    };

public:
    SharedTask() = default;
    // Takes over a started task (tasks run eagerly up to their first wait).
    explicit SharedTask(QCoro::Task<T> task) : state_(std::make_shared<State>())
    {
        run(state_, std::move(task));
    }

    bool isValid() const { return state_ != nullptr; }
    bool isDone() const { return state_ && state_->done; }

    // Waits for the end of the run: a copy of its result, or its exception.
    Awaiter operator co_await() const noexcept { return Awaiter{state_}; }

    // Waits at most `timeout` for the end of the run; true when it ended in
    // time, whether it succeeded or failed. Never throws the run's error.
    QCoro::Task<bool> waitFor(std::chrono::milliseconds timeout) const { return timedWait(state_, timeout); }

private:
    static QCoro::Task<> run(std::shared_ptr<State> state, QCoro::Task<T> task)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                state->value.emplace();
            } else {
                state->value.emplace(co_await task);
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
        // A waiter may start new work (and add waiters of its own) while it
        // runs; take the list first.
        std::vector<std::function<void()>> waiters;
        waiters.swap(state->waiters);
        for (const auto &resume : waiters)
            resume();
    }

    static QCoro::Task<bool> timedWait(std::shared_ptr<State> state, std::chrono::milliseconds timeout)
    {
        if (!state || state->done)
            co_return true;
        TimedAwaiter awaiter(state, timeout);
        const bool finished = co_await awaiter;
        co_return finished;
    }

    std::shared_ptr<State> state_;
};

} // namespace vamlor::async
