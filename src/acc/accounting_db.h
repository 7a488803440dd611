#pragma once

// The one in-memory store of a pharmacy's books: the core (store_core.h),
// its sync part (store_sync.h) and one face per area, joined in one object.
// A model reaches the books through the face of its area; this header is for
// the code that binds, loads and tests the whole store.

#include "acc/admin_book.h"
#include "acc/journal_book.h"
#include "acc/parties_book.h"
#include "acc/preparations_book.h"
#include "acc/purchases_book.h"
#include "acc/sales_book.h"
#include "acc/stock_book.h"
#include "acc/store_core.h"
#include "acc/store_sync.h"
#include "acc/till_book.h"

namespace vamlor::acc {

class AccountingDB final : public StoreSync,
                           public AdminBook,
                           public JournalBook,
                           public StockBook,
                           public SalesBook,
                           public TillBook,
                           public PartiesBook,
                           public PurchasesBook,
                           public PreparationsBook
{
public:
    // The process's books: the ones a FreshBooks installed while it lives,
    // else the program's.
    static AccountingDB &instance();

private:
    friend class FreshBooks;
    friend class BooksCopy;
    // The stores over copies that whole-list writes and imports are made in.
    friend class StoreCore;
    friend class AdminBook;
    AccountingDB();
    // Returns the books installed before (null: the program's).
    static AccountingDB *setInstance(AccountingDB *store);
};

} // namespace vamlor::acc
