#include "models/kit/list_books_rows.h"

#include "acc/books_change.h"

#include <algorithm>

namespace vamlor::models {

namespace {

// Whether the test holds for the rows' collection or one the cells read.
template <class Test> bool anyCollection(const ListBooksRows &rows, const Test &test)
{
    return test(rows.rowsKey) || std::any_of(rows.alsoReads.cbegin(), rows.alsoReads.cend(), test);
}

} // namespace

bool ListBooksRows::concerns(const acc::BooksChange &change) const
{
    return anyCollection(*this, [&change](const QString &key) { return change.touches(key); });
}

bool ListBooksRows::replaced(const acc::BooksChange &change) const
{
    return anyCollection(*this, [&change](const QString &key) { return change.replaces(key); });
}

} // namespace vamlor::models
