// The single-flight helper: one run, any number of waiters, each with the
// same outcome; bounded waits that give up without disturbing the run.

#include "core/async/detach.h"
#include "core/async/shared_task.h"
#include "support/settle.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

using namespace vamlor;
using namespace vamlor::test;
using namespace std::chrono_literals;

namespace {

// Counts starts, not ends: the counter goes up before the first wait. It is reached through a
// pointer, so it must outlive the run.
QCoro::Task<int> answerAfter(int *runs, std::chrono::milliseconds delay, int value)
{
    ++*runs;
    co_await QCoro::sleepFor(delay);
    co_return value;
}

QCoro::Task<int> failAfter(std::chrono::milliseconds delay)
{
    co_await QCoro::sleepFor(delay);
    throw std::runtime_error("broken");
}

// Takes the shared task by value, so the coroutine holds its own handle for as long as it waits.
QCoro::Task<int> await(async::SharedTask<int> run)
{
    co_return co_await run;
}

QCoro::Task<int> immediately(int value)
{
    co_return value;
}

TEST(SharedTask, EveryWaiterGetsTheResultOfTheOneRun)
{
    int runs = 0;
    const async::SharedTask<int> run(answerAfter(&runs, 10ms, 42));
    // Both waiters begin before the run ends, so they share a run still in progress.
    auto first = await(run);
    auto second = await(run);
    EXPECT_EQ(settle(std::move(first)).value, 42);
    EXPECT_EQ(settle(std::move(second)).value, 42);
    // A waiter that comes after the end gets the same result at once.
    EXPECT_EQ(settle(await(run)).value, 42);
    EXPECT_EQ(runs, 1);
}

TEST(SharedTask, EveryWaiterGetsTheError)
{
    const async::SharedTask<int> run(failAfter(5ms));
    auto first = await(run);
    auto second = await(run);
    for (auto *task : {&first, &second}) {
        const auto got = settle(std::move(*task));
        ASSERT_TRUE(got.error);
        EXPECT_EQ(async::describe(got.error), QStringLiteral("broken"));
    }
}

TEST(SharedTask, WorkThatEndsAtOnceIsDoneFromTheStart)
{
    const async::SharedTask<int> run(immediately(7));
    // Checked before any event loop turns: work that never suspends has finished when the
    // constructor returns.
    EXPECT_TRUE(run.isDone());
    EXPECT_EQ(settle(await(run)).value, 7);
}

TEST(SharedTask, BoundedWaitGivesUpWithoutStoppingTheRun)
{
    int runs = 0;
    const async::SharedTask<int> run(answerAfter(&runs, 200ms, 1));
    const auto early = settle(run.waitFor(5ms));
    ASSERT_TRUE(early.ok());
    // false means the time ran out, which is not an error. The run goes on, and the second, longer
    // wait sees its end.
    EXPECT_FALSE(*early.value);
    EXPECT_FALSE(run.isDone());

    const auto late = settle(run.waitFor(10s));
    ASSERT_TRUE(late.ok());
    EXPECT_TRUE(*late.value);
    EXPECT_TRUE(run.isDone());
}

TEST(SharedTask, BoundedWaitDoesNotThrowTheRunsError)
{
    const async::SharedTask<int> run(failAfter(5ms));
    const auto waited = settle(run.waitFor(10s));
    ASSERT_TRUE(waited.ok());
    // true says that the run has ended, not that it succeeded; the error is left to those who
    // await the result.
    EXPECT_TRUE(*waited.value);
}

} // namespace
