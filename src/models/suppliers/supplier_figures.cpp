/*
 * Works out each supplier's purchase count, purchase total and debt for one pharmacy, and keeps
 * them current from change notices. SupplierBooks holds the figures with the indexes they are
 * summed from, and SupplierFigures keeps such books by pharmacy id text. A reading passes through
 * purchases, owners, ledger and figures, in event loop steps or on the thread pool, while
 * onBooksChanged queues what is committed meanwhile. keep() replays that queue before the books
 * count as kept; after that follow() updates them in place, and when it returns false they are
 * dropped and read again.
 */
#include "models/suppliers/supplier_figures.h"

#include "acc/acc_notifiers.h"
#include "acc/accounting_db.h"
#include "acc/lookup_warmup.h"
#include "acc/party_ledger.h"
#include "acc/views/purchase_view.h"
#include "acc/views/supplier_view.h"
#include "core/async/detach.h"
#include "core/async/off_thread.h"
#include "models/kit/books_read_away.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/customers/document_owners.h"
#include "models/kit/record_named.h"

#include <QTimer>

#include <cmath>
#include <iterator>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::AccountingDB;
using acc::PartyLedger;

namespace {

// Narrower than "not truthy": an id of 0 is still an id here, and its purchases are filed under
// "0".
bool nullish(const js::Value &v)
{
    return v.isNull() || v.isUndefined();
}

// The collections besides the purchases that a supplier's account is read
// from; their documents name him in "supplierId" (a return may name him
// only through its purchase).
QStringList accountSources()
{
    return {acc::CollectionKeys::kPurchaseReturns(), acc::CollectionKeys::kSupplierPayments(), acc::CollectionKeys::kPaymentVouchers()};
}

// The first instant of a local month.
qint64 monthStartMs(int year, int month)
{
    return QDateTime(QDate(year, month, 1), QTime(0, 0)).toMSecsSinceEpoch();
}

const QList<QLatin1StringView> &purchaseFields()
{
    using acc::PurchaseView;
    // The order is a contract with readUntil, which takes the fields by position: 0 pharmacy, 1
    // id, 2 supplier, 3 total, 4 date.
    static const QList<QLatin1StringView> fields{PurchaseView::kPharmacyId, PurchaseView::kId,
                                                 PurchaseView::kSupplierId, PurchaseView::kTotalAmount,
                                                 PurchaseView::kDate};
    return fields;
}

} // namespace

// ---- SupplierBooks ----------------------------------------------------------

SupplierBooks::Purchase SupplierBooks::purchaseOf(const js::Value &supplierId, const js::Value &total,
                                                  const js::Value &date)
{
    Purchase p;
    // Without a supplier the purchase adds to no supplier's total, yet its date still counts in
    // purchasesIn.
    if (!nullish(supplierId))
        p.supplier = js::jsStr(supplierId);
    // As the store sums a supplier's purchases: parseFloat of a given total.
    p.total = !total.isUndefined() && js::truthy(total) ? js::parseFloatJs(total) : 0;
    // The instant only: the local month is found for the month asked, not
    // for each purchase (a local time of each is slow at 20,000).
    if (const double ms = js::jsTime(date); !std::isnan(ms))
        p.ms = qint64(ms);
    return p;
}

// Both readOwners and follow resolve a return here, so a first reading and a later change file it
// under the same supplier.
js::Value SupplierBooks::returnOwner(const AccountingDB &db, const js::Value &pharmacyId, const js::Record &ret)
{
    return db.purchaseReturnSupplierId(pharmacyId, ret);
}

// The reading in steps: the purchases a slice at a time, then the owners of
// the other documents, then the suppliers' side of the books in one ledger,
// then each supplier's figures.
struct SupplierBooks::Reading
{
    // The order matters: Figures sums the totals gathered in Purchases and asks the ledger built
    // in Ledger.
    enum class Phase { Purchases, Owners, Ledger, Figures };
    Phase phase = Phase::Purchases;
    acc::StoreCore::FieldsSnapshot purchases;
    // The place reached in the purchases, then set back to 0 and used again as the place in the
    // suppliers.
    qsizetype next = 0;
    std::unique_ptr<PartyLedger> ledger;
    QList<QString> suppliers;
};

// Takes the same path as a reading in steps, with a deadline that never expires, so the figures
// are complete when the constructor returns.
SupplierBooks::SupplierBooks(const AccountingDB &db, const js::Value &pharmacyId)
    : SupplierBooks(db, pharmacyId, InSteps{})
{
    readUntil(db, QDeadlineTimer(QDeadlineTimer::Forever));
}

SupplierBooks::SupplierBooks(const AccountingDB &db, const js::Value &pharmacyId, InSteps)
    : pharmacyId_(pharmacyId), reading_(std::make_unique<Reading>())
{
    reading_->purchases = db.accFieldsSnapshot(acc::CollectionKeys::kPurchases(), purchaseFields());
    // Grown once: growing it slice by slice makes a few slices long.
    purchases_.reserve(reading_->purchases.size());
    // The books as they were when the reading began: a change never
    // announced while it goes on is seen at the next use.
    readAt = signature(db);
}

// Defined here because Reading is incomplete in the header, and unique_ptr needs the whole type to
// delete it.
SupplierBooks::~SupplierBooks() = default;

// Each pass of the loop does one slice of the current phase and looks at the clock only
// afterwards, so even an expired deadline moves the reading on. All progress is held in reading_,
// which lets the next call resume where this one stopped.
bool SupplierBooks::readUntil(const AccountingDB &db, const QDeadlineTimer &deadline)
{
    // Records are read in slices between looks at the clock.
    constexpr qsizetype kSlice = 128;
    constexpr qsizetype kSuppliersPerSlice = 4;
    while (reading_) {
        Reading &r = *reading_;
        switch (r.phase) {
        case Reading::Phase::Purchases: {
            // With 300 purchases the passes end at 128, 256 and 300. With none, the first pass
            // goes straight on to the next phase.
            const qsizetype end = std::min(r.purchases.size(), r.next + kSlice);
            for (; r.next < end; ++r.next) {
                const QList<js::Value> f = r.purchases.fieldsAt(r.next);
                if (f.at(0) == pharmacyId_)
                    addPurchase(js::jsStr(f.at(1)), purchaseOf(f.at(2), f.at(3), f.at(4)));
            }
            if (r.next == r.purchases.size()) {
                // Lets go of the snapshot, which the later phases do not use.
                r.purchases = {};
                r.phase = Reading::Phase::Owners;
            }
            break;
        }
        case Reading::Phase::Owners:
            readOwners(db);
            // Set before the early return below, or the next call would read the owners again.
            r.phase = Reading::Phase::Ledger;
            // The ledger reads the whole journal: in a step of its own.
            if (!deadline.isForever())
                return false;
            break;
        case Reading::Phase::Ledger:
            // Every supplier's account from one reading of the books.
            r.ledger = std::make_unique<PartyLedger>(db, PartyLedger::Side::Suppliers, pharmacyId_);
            for (const js::Value &v : db.getSuppliers(pharmacyId_))
                r.suppliers.append(acc::SupplierView(v.toMap()).id());
            r.next = 0;
            r.phase = Reading::Phase::Figures;
            // A pharmacy without suppliers needs the next step too, since only the Figures phase
            // ends the reading.
            if (!deadline.isForever())
                return false;
            break;
        case Reading::Phase::Figures: {
            // Ten suppliers take three passes, of 4, 4 and 2; each refresh walks the pharmacy's
            // supplier list again to find their ids.
            const qsizetype end = std::min(r.suppliers.size(), r.next + kSuppliersPerSlice);
            QSet<QString> slice;
            for (; r.next < end; ++r.next)
                slice.insert(r.suppliers.at(r.next));
            refresh(db, slice, r.ledger.get());
            // Frees the ledger, makes isRead() true and ends the loop. The reference r dangles
            // from here on and must not be used.
            if (r.next == r.suppliers.size())
                reading_.reset();
            break;
        }
        }
        if (deadline.hasExpired())
            break;
    }
    return isRead();
}

// Both collections must be within the limit: a long journal alone sends the reading to the thread
// pool.
bool SupplierBooks::quickToRead(const acc::StoreCore &db)
{
    return db.accCount(acc::CollectionKeys::kPurchases()) <= acc::LookupWarmup::kIndexedInAStep &&
           db.accCount(acc::CollectionKeys::kJournal()) <= acc::LookupWarmup::kIndexedInAStep;
}

// Does nothing until the Owners phase has made the table. It can be const because the table is
// filled through the pointer.
void SupplierBooks::completeOwners() const
{
    if (owners_ && !owners_->isComplete())
        owners_->complete();
}

void SupplierBooks::readOwners(const AccountingDB &db)
{
    // Returns are filed under the supplier they count for, their own or
    // their purchase's.
    js::List returns;
    for (const js::Value &v : db.accReadAll(acc::CollectionKeys::kPurchaseReturns())) {
        js::Record r = v.toMap();
        const acc::PurchaseReturnView ret(r);
        if (ret.pharmacyIdValue() != pharmacyId_)
            continue;
        // Remembered so that follow() can refuse a change of this purchase, which might move the
        // return to another supplier.
        if (ret.countsThroughPurchase())
            returnsThrough_.insert(ret.purchaseId());
        // With the resolved owner written under the supplier key, DocumentOwners can be given one
        // key for all three collections.
        r.insert(acc::PurchaseReturnView::kSupplierId, returnOwner(db, pharmacyId_, r));
        returns.append(r);
    }
    owners_ = std::make_shared<DocumentOwners>(
        pharmacyId_, acc::SupplierPaymentView::kSupplierId,
        QList<std::pair<QString, js::List>>{
            {acc::CollectionKeys::kPurchaseReturns(), returns},
            {acc::CollectionKeys::kSupplierPayments(), db.accReadAll(acc::CollectionKeys::kSupplierPayments())},
            {acc::CollectionKeys::kPaymentVouchers(), db.accReadAll(acc::CollectionKeys::kPaymentVouchers())}});
}

// The entry in purchases_ records what was added to totals_ and dates_, and removePurchase relies
// on it to take the same things out again. The three must change together.
void SupplierBooks::addPurchase(const QString &id, const Purchase &p)
{
    // Inserting over the old entry would leave its date in dates_, and its total under the former
    // supplier if the two differ.
    if (purchases_.contains(id))
        removePurchase(id); // a repeated id: the one read last counts
    purchases_.insert(id, p);
    if (p.supplier)
        totals_[*p.supplier].insert(id, p.total);
    if (p.ms)
        dates_.insert(*p.ms);
}

void SupplierBooks::removePurchase(const QString &id)
{
    const auto it = purchases_.constFind(id);
    if (it == purchases_.cend())
        return;
    if (it->supplier) {
        auto t = totals_.find(*it->supplier);
        if (t != totals_.end()) {
            t->remove(id);
            if (t->isEmpty())
                totals_.erase(t);
        }
    }
    // Erases one entry by iterator: erasing by value would drop every purchase made at the same
    // instant. The entry is there because addPurchase put it in.
    if (it->ms)
        dates_.erase(dates_.find(*it->ms));
    // Comes last because the supplier and the date used above are read through this iterator.
    purchases_.erase(it);
}

// Figures are computed afresh, not adjusted by differences, so refreshing a supplier twice does no
// harm. A supplier without a record still gets a count and a total, but owes nothing and is owed
// 0.
void SupplierBooks::refresh(const AccountingDB &db, const QSet<QString> &suppliers, const PartyLedger *ledger)
{
    // The supplier records of the pharmacy, by the text of their ids (the
    // first one of a text counts).
    QHash<QString, js::Value> ids;
    for (const js::Value &v : db.getSuppliers(pharmacyId_)) {
        const js::Value id = acc::SupplierView(v.toMap()).idValue();
        const QString text = js::jsStr(id);
        if (suppliers.contains(text) && !ids.contains(text))
            ids.insert(text, id);
    }
    for (const QString &text : suppliers) {
        SupplierFigure f;
        if (const auto t = totals_.constFind(text); t != totals_.cend()) {
            // Purchases of 100 and 50 give a count of 2 and a total of 150.
            f.purchases = int(t->size());
            for (const double total : *t)
                f.total += total;
        }
        if (const auto id = ids.constFind(text); id != ids.cend()) {
            // Balances are asked for with the record's own id value, not its text. A balance of
            // -50, in the pharmacy's favour, shows as 0 owed.
            const double b = ledger ? ledger->balance(*id) : db.supplierBalance(pharmacyId_, *id);
            f.owed = b > 0 ? b : 0;
        }
        // A figure of zeros is not stored, since of() returns the same for a missing one. Removing
        // it also clears what was kept for a supplier whose last purchase has gone.
        if (f == SupplierFigure{})
            figures_.remove(text);
        else
            figures_.insert(text, f);
    }
}

// Ids are matched as text, so the number 7 and the text "7" find the same figure.
SupplierFigure SupplierBooks::of(const js::Value &supplierId) const
{
    return figures_.value(js::jsStr(supplierId));
}

int SupplierBooks::purchasesIn(int year, int month) const
{
    const qint64 from = monthStartMs(year, month);
    // The range leaves out its end: for December 2024 it runs up to 1 January 2025 at 00:00 local
    // time, and a purchase at that very instant counts in January.
    const qint64 to = month == 12 ? monthStartMs(year + 1, 1) : monthStartMs(year, month + 1);
    return int(std::distance(dates_.lower_bound(from), dates_.lower_bound(to)));
}

// Covers the same collections as signature(); one added to either belongs in both.
bool SupplierBooks::concerns(const acc::BooksChange &change)
{
    bool relevant = change.touches(acc::CollectionKeys::kPurchases()) || change.touches(acc::CollectionKeys::kSuppliers()) ||
                    change.touches(acc::CollectionKeys::kJournal());
    for (const QString &key : accountSources())
        relevant = relevant || change.touches(key);
    return relevant;
}

// Only sizes are compared, so an edit that leaves the counts alone does not show here and must
// come through a change notice.
QList<qsizetype> SupplierBooks::signature(const AccountingDB &db) const
{
    QList<qsizetype> out{db.accCount(acc::CollectionKeys::kPurchases()), db.accCount(acc::CollectionKeys::kSuppliers()),
                         db.accCount(acc::CollectionKeys::kJournal())};
    for (const QString &key : accountSources())
        out.append(db.accCount(key));
    return out;
}

// Gathers the suppliers a change touches, before and after it, then refreshes just those. It needs
// books whose owners have been read. It may return false with the indexes already partly changed,
// so the caller must then discard the books.
bool SupplierBooks::follow(const AccountingDB &db, const acc::BooksChange &change)
{
    // A collection replaced wholesale is read again whole.
    for (const acc::BooksChange::Ids &ids : change.collections)
        if (ids.replaced)
            return false;
    QSet<QString> affected;
    bool documents = false;

    if (const auto ids = change.collections.constFind(acc::CollectionKeys::kPurchases()); ids != change.collections.cend()) {
        documents = true;
        // Changed purchases are taken out along with removed ones, after noting the supplier they
        // had. If one moves from supplier A to B, A is noted here and B when it is added back
        // below.
        for (const QSet<QString> *set : {&ids->removed, &ids->changed}) {
            for (const QString &id : *set) {
                // Returns that count for a purchase's supplier may move with it.
                if (returnsThrough_.contains(id))
                    return false;
                if (const auto it = purchases_.constFind(id); it != purchases_.cend() && it->supplier)
                    affected.insert(*it->supplier);
                removePurchase(id);
            }
        }
        for (const QString &id : ids->changed) {
            const std::optional<js::Record> r = recordNamed(db, acc::CollectionKeys::kPurchases(), id);
            // A purchase no longer found, or now under another pharmacy, simply stays out.
            if (!r)
                continue;
            const acc::PurchaseView purchase(*r);
            if (purchase.pharmacyIdValue() != pharmacyId_)
                continue;
            const Purchase p = purchaseOf(purchase.supplierIdValue(), purchase.raw(acc::PurchaseView::kTotalAmount),
                                          purchase.date());
            addPurchase(id, p);
            if (p.supplier)
                affected.insert(*p.supplier);
        }
    }

    // The former owners are looked up below, so the table must be full before entries in it are
    // replaced.
    owners_->complete();
    for (const QString &key : accountSources()) {
        const auto ids = change.collections.constFind(key);
        if (ids == change.collections.cend())
            continue;
        documents = true;
        const bool returns = key == acc::CollectionKeys::kPurchaseReturns();
        for (const QString &id : ids->removed) {
            // Looked up before the entry is removed, or the supplier who lost the document would
            // keep his old figures.
            if (const std::optional<QString> owner = owners_->ownerOf(key, id))
                affected.insert(*owner);
            owners_->remove(key, id);
        }
        for (const QString &id : ids->changed) {
            // The supplier it belonged to and the one it belongs to now.
            if (const std::optional<QString> owner = owners_->ownerOf(key, id))
                affected.insert(*owner);
            const std::optional<js::Record> r = db.findById(key, js::Value(id));
            // Payments, vouchers and returns name the pharmacy and the
            // supplier under the same keys.
            if (!r || acc::SupplierPaymentView(*r).pharmacyIdValue() != pharmacyId_) {
                owners_->remove(key, id);
                continue;
            }
            js::Value owner = acc::SupplierPaymentView(*r).supplierIdValue();
            if (const acc::PurchaseReturnView ret(*r); returns && ret.countsThroughPurchase()) {
                // Ids are added to this set but not taken out, so one whose return has gone at
                // worst causes a full reading that was not needed.
                returnsThrough_.insert(ret.purchaseId());
                owner = returnOwner(db, pharmacyId_, *r);
            }
            // With no owner now, only the former supplier, noted above, is refreshed.
            if (nullish(owner)) {
                owners_->remove(key, id);
                continue;
            }
            owners_->set(key, id, js::jsStr(owner));
            affected.insert(js::jsStr(owner));
        }
    }

    // The presence of a supplier's record decides whether his balance is asked for, so adding or
    // removing one changes his figure even without a document.
    if (const auto ids = change.collections.constFind(acc::CollectionKeys::kSuppliers()); ids != change.collections.cend()) {
        affected += ids->changed;
        affected += ids->removed;
    }
    // Postings change with their documents; postings alone (a pull of the
    // journal) cannot be followed to a supplier.
    if (!documents && DocumentOwners::postingsOfUnnamedDocuments(change))
        return false;
    // Without a ledger, each affected supplier's balance is asked for by itself, which spares a
    // reading of the whole journal.
    refresh(db, affected, nullptr);
    // Must move on with the change: after one added purchase the sizes differ from the old ones,
    // and the next use would throw away figures just brought up to date.
    readAt = signature(db);
    return true;
}

// ---- SupplierFigures ---------------------------------------------------------

SupplierFigures &SupplierFigures::instance()
{
    // Never deleted, so it outlives the destruction of static objects at exit.
    static SupplierFigures *figures = new SupplierFigures;
    return *figures;
}

SupplierFigures::SupplierFigures()
{
    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this,
            &SupplierFigures::onBooksChanged);
}

// Blocks until the figures are there. A reading on the thread pool is not waited for: the books
// are read here, and that reading replaces them when it is kept.
std::shared_ptr<const SupplierBooks> SupplierFigures::books(const js::Value &pharmacyId)
{
    const acc::AccountingDB &db = acc::AccountingDB::instance();
    const QString key = acc::pidText(pharmacyId);
    if (const auto reading = reading_.find(key); reading != reading_.end()) {
        Reading r = *reading;
        reading_.erase(reading);
        r.books->readUntil(db, QDeadlineTimer(QDeadlineTimer::Forever));
        // The result needs no test: if a missed change cannot be followed nothing is kept, and the
        // lookup below reads the books anew.
        keep(key, std::move(r));
    }
    auto it = kept_.find(key);
    if (it == kept_.end() || (*it)->readAt != (*it)->signature(db))
        it = kept_.insert(key, std::make_shared<SupplierBooks>(db, pharmacyId));
    return *it;
}

std::shared_ptr<const SupplierBooks> SupplierFigures::keptBooks(const js::Value &pharmacyId, bool read)
{
    const acc::AccountingDB &db = acc::AccountingDB::instance();
    const QString key = acc::pidText(pharmacyId);
    if (const auto it = kept_.constFind(key); it != kept_.cend()) {
        if ((*it)->readAt == (*it)->signature(db))
            return *it;
        kept_.remove(key);
    }
    // Allows one reading per pharmacy at a time, else every redraw while waiting would begin
    // another.
    if (read && !reading_.contains(key) && !away_.contains(key))
        beginReading(key, pharmacyId);
    return nullptr;
}

void SupplierFigures::beginReading(const QString &key, const js::Value &pharmacyId)
{
    if (SupplierBooks::quickToRead(acc::AccountingDB::instance())) {
        readInSteps(key, pharmacyId);
        return;
    }
    // The entry must be there before the task starts: onBooksChanged queues missed changes in it,
    // and readAway takes its absence to mean the reading was forgotten.
    away_.insert(key, Reading{pharmacyId, nullptr, {}});
    async::detach(readAway(key, pharmacyId));
}

void SupplierFigures::readInSteps(const QString &key, const js::Value &pharmacyId)
{
    const acc::AccountingDB &db = acc::AccountingDB::instance();
    reading_.insert(key, Reading{pharmacyId, std::make_shared<SupplierBooks>(db, pharmacyId, SupplierBooks::InSteps{}),
                                 {}});
    QTimer::singleShot(0, this, &SupplierFigures::readingIdleStep);
}

// The parameters are taken by value because the coroutine goes on after its caller has returned,
// when references could dangle.
QCoro::Task<> SupplierFigures::readAway(QString key, js::Value pharmacyId)
{
    QCoro::Task<std::shared_ptr<SupplierBooks>> reading = readBooksAway<SupplierBooks>(pharmacyId);
    std::shared_ptr<SupplierBooks> books = co_await reading;
    // Looked up only after the wait, since away_ may have changed during it.
    const auto it = away_.find(key);
    if (it == away_.end())
        co_return; // forgotten meanwhile
    Reading r = std::move(*it);
    away_.erase(it);
    // The queued changes are dropped with r: the new reading starts from the store as it is now,
    // which already holds them.
    if (!books) {
        readInSteps(key, pharmacyId); // here instead
        co_return;
    }
    r.books = std::move(books);
    if (keep(key, std::move(r))) {
        emit changed();
        co_return;
    }
    // A change that cannot be followed: read again.
    beginReading(key, pharmacyId);
}

// All readings share one deadline, but each still gets at least a slice, so one long reading
// cannot hold up the others.
bool SupplierFigures::readStep()
{
    const acc::AccountingDB &db = acc::AccountingDB::instance();
    const QDeadlineTimer deadline(kStepMs, Qt::PreciseTimer);
    bool read = false;
    for (auto it = reading_.begin(); it != reading_.end();) {
        if (!it->books->readUntil(db, deadline)) {
            ++it;
            continue;
        }
        const QString key = it.key();
        // Moved out before the erase, which destroys the entry.
        Reading r = std::move(*it);
        it = reading_.erase(it);
        // Passed as a copy, because the pharmacy id is still needed if the books cannot be kept.
        if (keep(key, r)) {
            read = true;
        } else {
            // A change that cannot be followed: read again.
            beginReading(key, r.pharmacyId);
            // beginReading may insert into reading_, which invalidates the iterator.
            break; // the iteration restarts at the next step
        }
    }
    // Sent after the loop, so a page that answers by calling keptBooks cannot alter reading_ while
    // it is being walked.
    if (read)
        emit changed();
    return !reading_.isEmpty();
}

void SupplierFigures::readingIdleStep()
{
    // In steps, so that the page answers input between them.
    if (readStep())
        QTimer::singleShot(0, this, &SupplierFigures::readingIdleStep);
}

bool SupplierFigures::keep(const QString &key, Reading reading)
{
    const acc::AccountingDB &db = acc::AccountingDB::instance();
    // A change the reading had already seen does not count twice: follow() replaces purchases by
    // id and computes the figures again from the present store.
    for (const acc::BooksChange &change : std::as_const(reading.missed)) {
        if (!reading.books->follow(db, change))
            return false;
    }
    kept_.insert(key, std::move(reading.books));
    return true;
}

void SupplierFigures::onBooksChanged(const acc::BooksChange &change)
{
    if (!SupplierBooks::concerns(change))
        return;
    // Books still being read cannot follow a change yet, so it is queued in the order of commit
    // for keep() to replay.
    for (Reading &reading : reading_)
        reading.missed.append(change);
    for (Reading &reading : away_)
        reading.missed.append(change);
    const acc::AccountingDB &db = acc::AccountingDB::instance();
    for (auto it = kept_.begin(); it != kept_.end();) {
        // Followed in place: pages hold the figures only while they build.
        if (!(*it)->follow(db, change))
            it = kept_.erase(it); // read again at the next use
        else
            ++it;
    }
    emit changed();
}

} // namespace vamlor::models
