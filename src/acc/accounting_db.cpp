#include "acc/accounting_db.h"

namespace vamlor::acc {

AccountingDB &AccountingDB::instance()
{
    static AccountingDB store;
    return store;
}

AccountingDB::AccountingDB()
{
    self_ = this;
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
