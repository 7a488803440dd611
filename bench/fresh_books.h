#pragma once

// Books of their own for the next measurement, as a start of the program
// makes them: installed as the process's until the next call or endBooks.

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
