#include "acc/books_copy.h"

#include "acc/accounting_db.h"

namespace vamlor::acc {

struct BooksCopy::Image
{
    QHash<QString, store::Collection> collections;
    js::Record settings;
    js::Record counters;
    js::Value pharmacyId;
};

BooksCopy::BooksCopy() = default;
BooksCopy::BooksCopy(BooksCopy &&) noexcept = default;
BooksCopy &BooksCopy::operator=(BooksCopy &&) noexcept = default;
BooksCopy::~BooksCopy() = default;

BooksCopy BooksCopy::take()
{
    return take(AccountingDB::instance());
}

BooksCopy BooksCopy::take(const AccountingDB &books)
{
    books.wholeBooks();
    BooksCopy copy;
    copy.image_ = std::make_unique<Image>();
    copy.image_->collections = books.collections_;
    // Lookups build their indexes lazily into the collection they read
    // (mutable members), on this thread for the live books and on the worker
    // for the copy: each side needs its own collection structs, made here
    // before the worker starts. The structs are small; their lists and maps
    // stay shared until written.
    copy.image_->collections.detach();
    for (auto it = copy.image_->collections.begin(); it != copy.image_->collections.end(); ++it) {
        it->indexes.detach();
        it->texts.detach();
    }
    copy.image_->settings = books.settingsByPharmacy;
    // A plain till password is turned into a hash on its first read, which
    // is a write (here and to the server). The copy needs no password: left
    // out, no read of the copy can write.
    for (auto it = copy.image_->settings.begin(); it != copy.image_->settings.end(); ++it) {
        if (!it.value().isMap())
            continue;
        js::Record entry = it.value().toMap();
        if (!entry.contains(QLatin1StringView("tillPassword")))
            continue;
        entry.remove(QLatin1StringView("tillPassword"));
        it.value() = entry;
    }
    copy.image_->counters = books.counters;
    copy.image_->pharmacyId = books.pharmacyId;
    return copy;
}

const AccountingDB &BooksCopy::open()
{
    if (store_)
        return *store_;
    store_.reset(new AccountingDB());
    store_->collections_ = std::move(image_->collections);
    store_->settingsByPharmacy = image_->settings;
    store_->counters = image_->counters;
    store_->pharmacyId = image_->pharmacyId;
    return *store_;
}

const js::Value &BooksCopy::pharmacyId() const
{
    static const js::Value none;
    if (store_)
        return store_->pharmacyId;
    return image_ ? image_->pharmacyId : none;
}

const JournalBook &journalOf(const AccountingDB &books) { return books; }
const SalesBook &salesOf(const AccountingDB &books) { return books; }
const StockBook &stockOf(const AccountingDB &books) { return books; }
const PartiesBook &partiesOf(const AccountingDB &books) { return books; }
const TillBook &tillOf(const AccountingDB &books) { return books; }
const PurchasesBook &purchasesOf(const AccountingDB &books) { return books; }

js::Record settingsOf(const AccountingDB &books, const js::Value &pharmacyId)
{
    return const_cast<AccountingDB &>(books).getSettings(pharmacyId);
}

} // namespace vamlor::acc
