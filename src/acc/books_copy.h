#pragma once

// A read-only copy of the books for work off the interface thread: taking it
// copies the collections' handles (Qt's shared containers, constant time)
// on the interface thread; opening it builds a throwaway store over them on
// the worker, whose own read functions (totals, trial balance, stock lists)
// then run there. Later writes of the live books detach from the copy and
// never show in it.

#include "core/js/value.h"

#include <memory>

namespace vamlor::acc {

class AccountingDB;
class JournalBook;
class SalesBook;
class StockBook;
class PartiesBook;
class TillBook;
class PurchasesBook;

class BooksCopy
{
public:
    // Interface thread: the books as they are now (the process's store when
    // none is given).
    static BooksCopy take();
    static BooksCopy take(const AccountingDB &books);

    BooksCopy(BooksCopy &&) noexcept;
    BooksCopy &operator=(BooksCopy &&) noexcept;
    ~BooksCopy();

    // Any thread, once: the store over the copy. It has no persistence and
    // no remote; nothing may write to it.
    const AccountingDB &open();

    const js::Value &pharmacyId() const;

private:
    struct Image;
    BooksCopy();
    std::unique_ptr<Image> image_;
    std::unique_ptr<AccountingDB> store_;
};

// The faces of a store, for models that see the books through their areas.
const JournalBook &journalOf(const AccountingDB &books);
const SalesBook &salesOf(const AccountingDB &books);
const StockBook &stockOf(const AccountingDB &books);
const PartiesBook &partiesOf(const AccountingDB &books);
const TillBook &tillOf(const AccountingDB &books);
const PurchasesBook &purchasesOf(const AccountingDB &books);

// The settings. The store declares this read writable (a plain till password
// becomes a hash on its first read); a copy holds no till password, so on a
// copy it only reads.
js::Record settingsOf(const AccountingDB &books, const js::Value &pharmacyId);

} // namespace vamlor::acc
