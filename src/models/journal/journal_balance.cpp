/*
 * Answers with a pharmacy's debit and credit sums by account from memory and keeps them level with
 * the live journal. kept() reads a small journal on the spot; for a larger one a snapshot goes to
 * the thread pool, and changes committed meanwhile gather under the same key in reading_ until
 * readAway() replays them through catchUp(). Later change notices pass through the same catchUp(),
 * which accepts additions at the front and otherwise has the sums dropped. Both maps belong to one
 * store, so followStore() runs before a lookup trusts them.
 */
#include "models/journal/journal_balance.h"

#include "acc/acc_notifiers.h"
#include "acc/collection_keys.h"
#include "acc/journal_book.h"
#include "acc/views/journal_entry_view.h"
#include "core/async/detach.h"
#include "core/js/js_values.h"
#include "core/js/packed_fields.h"
#include "models/journal/journal_digest.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include <QSet>

#include <memory>

namespace vamlor::models {

namespace {

acc::StoreCore::FieldsSnapshot journalNow()
{
    return acc::journalBook().accFieldsSnapshot(acc::CollectionKeys::kJournal(), {});
}

} // namespace

JournalBalance &JournalBalance::instance()
{
    static JournalBalance *balance = new JournalBalance;
    return *balance;
}

JournalBalance::JournalBalance() : readHere_(JournalDigest::kReadHere)
{
    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this,
            &JournalBalance::onBooksChanged);
}

void JournalBalance::forget()
{
    kept_.clear();
    reading_.clear();
    store_.clear();
}

void JournalBalance::followStore()
{
    // Other books: both maps go together, so that a reading still under way finds its key gone and
    // drops its result.
    if (store_ != acc::journalBook().lifeGuard()) {
        forget();
        store_ = acc::journalBook().lifeGuard();
    }
}

const acc::AccountSums *JournalBalance::kept(const js::Value &pharmacyId)
{
    followStore();
    const QString key = js::pidText(pharmacyId);
    const acc::StoreCore::FieldsSnapshot journal = journalNow();
    if (const auto it = kept_.constFind(key); it != kept_.cend()) {
        // The size of the whole journal is the cheap test that no notice was missed: sums taken at
        // 500 entries do not answer for a journal of 501.
        if (it->stored == journal.size())
            return &it->sums;
        kept_.erase(it); // written past without a word
    }
    if (reading_.contains(key))
        return nullptr;
    if (journal.size() <= readHere_) {
        const auto it = kept_.insert(key, Sums{pharmacyId, acc::AccountSums::ofJournal(journal, pharmacyId),
                                               journal.size()});
        // The address lies inside kept_, so it must not be held past the next change of that map.
        return &it->sums;
    }
    startReading(key, pharmacyId, async::Urgency::Asked);
    return nullptr;
}

void JournalBalance::readAhead(const js::Value &pharmacyId)
{
    followStore();
    const QString key = js::pidText(pharmacyId);
    if (kept_.contains(key) || reading_.contains(key) ||
        acc::journalBook().accCount(acc::CollectionKeys::kJournal()) <= readHere_)
        return;
    startReading(key, pharmacyId, async::Urgency::Ahead);
}

void JournalBalance::startReading(const QString &key, const js::Value &pharmacyId, async::Urgency urgency)
{
    // The empty list has to stand before the reading begins, or a change committed during it would
    // have nowhere to be noted.
    reading_.insert(key, {});
    async::detach(readAway(key, pharmacyId, urgency));
}

// The key and the id come by value because the coroutine runs on after its caller's references are
// gone.
QCoro::Task<> JournalBalance::readAway(QString key, js::Value pharmacyId, async::Urgency urgency)
{
    const QPointer<QObject> store = acc::journalBook().lifeGuard();
    const acc::StoreCore::FieldsSnapshot journal = journalNow();
    QFuture<std::shared_ptr<acc::AccountSums>> reading = async::offThread(
        [journal, pharmacyId] {
            return std::make_shared<acc::AccountSums>(acc::AccountSums::ofJournal(journal, pharmacyId));
        },
        urgency);
    std::shared_ptr<acc::AccountSums> read;
    try {
        read = co_await reading;
    } catch (...) {
        // A failed reading keeps nothing, yet goes on below to clear its key and emit sumsRead(),
        // without which ready() would wait for good.
        read = nullptr;
    }
    const auto it = reading_.find(key);
    if (it == reading_.end() || store != store_ || !store_) {
        emit sumsRead();
        co_return; // forgotten meanwhile
    }
    const QList<acc::BooksChange> missed = *it;
    // The key must be free before startReading() enters it again below; erased later, it would
    // take the new reading's list with it.
    reading_.erase(it);
    if (read) {
        Sums sums{pharmacyId, std::move(*read), journal.size()};
        if (catchUp(sums, missed))
            kept_.insert(key, std::move(sums));
        else
            startReading(key, pharmacyId, urgency); // changed under the reading
    }
    emit sumsRead();
}

QCoro::Task<> JournalBalance::ready(js::Value pharmacyId)
{
    const QString key = js::pidText(pharmacyId);
    (void)kept(pharmacyId);
    // The signal does not say which pharmacy was read, and a reading that could not catch up
    // starts over under the same key, so the key is looked for again each time.
    while (reading_.contains(key)) {
        auto read = qCoro(this, &JournalBalance::sumsRead);
        co_await read;
    }
}

bool JournalBalance::catchUp(Sums &sums, const QList<acc::BooksChange> &changes)
{
    const QString key = acc::CollectionKeys::kJournal();
    QSet<QString> added;
    qsizetype told = 0;
    for (const acc::BooksChange &change : changes) {
        if (!change.touches(key))
            continue;
        const acc::BooksChange::Ids ids = change.idsOf(key);
        if (ids.replaced || !ids.removed.isEmpty())
            return false;
        added.unite(ids.changed);
        told += ids.changed.size();
    }
    // Postings go to the front of the journal: what grew there must be
    // every entry the changes name, each named once, or one of them was an
    // entry written again.
    const acc::StoreCore::FieldsSnapshot now = journalNow();
    const qsizetype count = now.size() - sums.stored;
    // With 500 entries stored and 503 now, three ids named once each pass. An entry written again
    // gives a count of 0 against 1 told, and an entry added and then edited gives 1 against 2;
    // both are refused.
    if (count != told || count != added.size())
        return false;
    js::PackedFields id({acc::JournalEntryView::kId});
    for (qsizetype i = 0; i < count; ++i) {
        now.readAt(i, id);
        if (!added.contains(js::jsStr(id.at(0).value())))
            return false;
    }
    // A second walk, after every id was checked, so that a refusal leaves no entry half added in.
    for (qsizetype i = 0; i < count; ++i) {
        const js::Record entry = now.recordAt(i);
        if (entry.value(acc::JournalEntryView::kPharmacyId) == sums.pharmacyId)
            sums.sums.addEntry(entry);
    }
    sums.stored = now.size();
    return true;
}

void JournalBalance::onBooksChanged(const acc::BooksChange &change)
{
    if (!change.touches(acc::CollectionKeys::kJournal()))
        return;
    // Every reading notes the change, whichever pharmacy it concerns, because the stored count
    // covers all pharmacies' entries.
    for (QList<acc::BooksChange> &missed : reading_)
        missed.append(change);
    if (!store_ || store_ != acc::journalBook().lifeGuard())
        return;
    QList<js::Value> again;
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (catchUp(*it, {change})) {
            ++it;
            continue;
        }
        // The id is copied before the erase destroys it, and reading starts after the loop because
        // readAhead() consults the same map.
        again.append(it->pharmacyId);
        it = kept_.erase(it);
    }
    // Read again now, so that the next opening of the page finds them.
    for (const js::Value &pharmacyId : again)
        readAhead(pharmacyId);
}

} // namespace vamlor::models
