/*
 * Passes the store core's loading state to callers that do not include the store, and turns a
 * failed wait into a refused result carrying its message.
 */
#include "acc/books_loading.h"

#include "acc/store_core.h"

namespace vamlor::acc {

bool booksLoading()
{
    return storeCore().booksLoading();
}

bool booksUnread()
{
    return storeCore().booksUnread();
}

QCoro::Task<OpResult<>> booksReady()
{
    try {
        QCoro::Task<> ready = storeCore().booksReady();
        co_await ready;
    } catch (...) {
        co_return OpResult<>::refused(refusalMessageOf(std::current_exception()));
    }
    co_return OpResult<>::ok();
}

QString booksLoadingText()
{
    return StoreCore::booksLoadingText();
}

} // namespace vamlor::acc
