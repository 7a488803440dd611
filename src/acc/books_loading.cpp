#include "acc/books_loading.h"

#include "acc/store_core.h"

namespace vamlor::acc {

bool booksLoading()
{
    return storeCore().booksLoading();
}

QCoro::Task<> booksReady()
{
    QCoro::Task<> ready = storeCore().booksReady();
    co_await ready;
}

QString booksLoadingText()
{
    return StoreCore::booksLoadingText();
}

} // namespace vamlor::acc
