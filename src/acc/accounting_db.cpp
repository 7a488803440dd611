/*
 * Hands out one store object under the type of each of its faces, so what is written through one
 * face is seen through the others. Each accessor asks instance() anew: installing another store
 * redirects later calls, but not references already taken.
 */
#include "acc/accounting_db.h"
#include "acc/store_indexes.h"

#include <utility>

namespace vamlor::acc {

namespace {
AccountingDB *installedStore = nullptr;
}

AccountingDB &AccountingDB::instance()
{
    if (installedStore)
        return *installedStore;
    // Made on the first call that finds no store installed.
    static AccountingDB program;
    return program;
}

AccountingDB *AccountingDB::setInstance(AccountingDB *store)
{
    return std::exchange(installedStore, store);
}

AccountingDB::AccountingDB()
{
    self_ = this;
    // Only defines the indexes; each is built when first needed.
    defineBooksIndexes(*this);
}

StoreCore &storeCore()
{
    return AccountingDB::instance();
}

StoreSync &storeSync()
{
    return AccountingDB::instance();
}

AdminBook &adminBook()
{
    return AccountingDB::instance();
}

JournalBook &journalBook()
{
    return AccountingDB::instance();
}

StockBook &stockBook()
{
    return AccountingDB::instance();
}

SalesBook &salesBook()
{
    return AccountingDB::instance();
}

TillBook &tillBook()
{
    return AccountingDB::instance();
}

PartiesBook &partiesBook()
{
    return AccountingDB::instance();
}

PurchasesBook &purchasesBook()
{
    return AccountingDB::instance();
}

PreparationsBook &preparationsBook()
{
    return AccountingDB::instance();
}

} // namespace vamlor::acc
