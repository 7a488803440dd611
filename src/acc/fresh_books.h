#pragma once

#include <memory>

namespace vamlor::acc {

class AccountingDB;

// Books of their own, installed as the process's (AccountingDB::instance())
// while this lives, with the start-up's session mark and the remote notices
// fresh too: what a test, or the registry of a fresh start, builds instead of
// resetting the program's store. Ending it puts back the books installed
// before. UI thread only; end it only when no operation, upload or pull of
// these books is still running.
class FreshBooks
{
public:
    FreshBooks();
    ~FreshBooks();
    FreshBooks(const FreshBooks &) = delete;
    FreshBooks &operator=(const FreshBooks &) = delete;

    AccountingDB &store() { return *store_; }

private:
    std::unique_ptr<AccountingDB> store_;
    AccountingDB *before_;
};

} // namespace vamlor::acc
