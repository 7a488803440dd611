#pragma once

// An empty store for the next measurement, as a start of the program makes
// it: installed as the process's until the next call or endBooks. It makes
// no books: the realistic books are written on it (real_books.h) and
// opened on it (bench_books.h); the benchmarks that start from empty books
// (a download, a day of sales from the first) start from it.

#include "acc/accounting_db.h"
#include "acc/fresh_books.h"

#include <optional>

namespace vamlor::bench {

inline std::optional<acc::FreshBooks> &benchBooks()
{
    static std::optional<acc::FreshBooks> books;
    return books;
}

inline acc::AccountingDB &freshBooks()
{
    benchBooks().reset();
    return benchBooks().emplace().store();
}

// Gives the books' memory back before the next measurement.
inline void endBooks()
{
    benchBooks().reset();
}

} // namespace vamlor::bench
