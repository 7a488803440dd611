#pragma once

// Figures read over a copy of the books on the thread pool, for the pages
// that show what is quick at once and the rest when it is in.

#include "acc/books_copy.h"
#include "core/async/off_thread.h"
#include "core/js/value.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <type_traits>

namespace vamlor::models {

// `read` runs on the thread pool over a copy of the books taken now; the copy,
// with the lookups built on it, is let go there too: at a year of books that
// takes longer than a step of the event loop. None when the read failed: the
// caller reads here instead.
template<typename Read>
QCoro::Task<std::optional<std::invoke_result_t<Read &, const acc::AccountingDB &>>> readOverCopy(Read read)
{
    using Result = std::invoke_result_t<Read &, const acc::AccountingDB &>;
    auto copy = std::make_shared<acc::BooksCopy>(acc::BooksCopy::take());
    QFuture<Result> reading = async::offThread([copy = std::move(copy), read = std::move(read)]() mutable {
        Result result = read(copy->open());
        copy.reset();
        return result;
    });
    std::optional<Result> out;
    try {
        out = co_await reading;
    } catch (...) {
        out.reset();
    }
    co_return out;
}

// `Books` is made from the copy and the pharmacy and completes its owners
// there too (following the changes committed meanwhile needs them). Null
// when the read failed: the caller reads in steps instead.
template<typename Books>
QCoro::Task<std::shared_ptr<Books>> readBooksAway(js::Value pharmacyId)
{
    QCoro::Task<std::optional<std::shared_ptr<Books>>> reading =
        readOverCopy([pharmacyId](const acc::AccountingDB &books) {
            auto read = std::make_shared<Books>(books, pharmacyId);
            read->completeOwners();
            return read;
        });
    const std::optional<std::shared_ptr<Books>> books = co_await reading;
    co_return books ? *books : nullptr;
}

} // namespace vamlor::models
