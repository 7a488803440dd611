#pragma once

// Runs a task to its end for a benchmark's setup or step and hands back its
// result: refusable results have no empty value, which QCoro::waitFor needs.

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

namespace vamlor::bench {

template<typename T>
QCoro::Task<> into(QCoro::Task<T> task, std::optional<T> *out)
{
    out->emplace(co_await task);
}

template<typename T>
T finish(QCoro::Task<T> task)
{
    std::optional<T> out;
    QCoro::waitFor(into(std::move(task), &out));
    return std::move(*out);
}

} // namespace vamlor::bench
