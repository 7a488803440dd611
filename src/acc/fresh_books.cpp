#include "acc/fresh_books.h"

#include "acc/acc_bootstrap.h"
#include "acc/acc_notifiers.h"
#include "acc/accounting_db.h"

namespace vamlor::acc {

namespace {
// The start-up's and the notices' state is the process's, not the books':
// books of their own start without what the last ones left there.
void forgetProcessMarks()
{
    AccBootstrap::resetForTests();
    AccNotifiers::instance().resetForTests();
}
} // namespace

FreshBooks::FreshBooks() : store_(new AccountingDB)
{
    forgetProcessMarks();
    before_ = AccountingDB::setInstance(store_.get());
}

FreshBooks::~FreshBooks()
{
    AccountingDB::setInstance(before_);
    forgetProcessMarks();
}

} // namespace vamlor::acc
