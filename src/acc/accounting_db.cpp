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

} // namespace vamlor::acc
