#pragma once

// A party's figures read over a copy of the books on the thread pool, for the
// pages that show names at once and their figures when they are in.

#include "acc/books_copy.h"
#include "core/async/off_thread.h"
#include "core/js/value.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <memory>

namespace vamlor::models {

// `Books` is made from the copy and the pharmacy and completes its owners
// there too (following the changes committed meanwhile needs them). Null
// when the read failed: the caller reads in steps instead.
template<typename Books>
QCoro::Task<std::shared_ptr<Books>> readBooksAway(js::Value pharmacyId)
{
    auto copy = std::make_shared<acc::BooksCopy>(acc::BooksCopy::take());
    // The copy, with the lookups built on it, is let go on the thread pool:
    // at a year of books that takes longer than a step of the event loop.
    QFuture<std::shared_ptr<Books>> reading = async::offThread([copy = std::move(copy), pharmacyId]() mutable {
        auto books = std::make_shared<Books>(copy->open(), pharmacyId);
        books->completeOwners();
        copy.reset();
        return books;
    });
    std::shared_ptr<Books> books;
    try {
        books = co_await reading;
    } catch (...) {
        books = nullptr;
    }
    co_return books;
}

} // namespace vamlor::models
