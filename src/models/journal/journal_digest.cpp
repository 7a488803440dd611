/*
 * Draws from each journal entry the few figures a register page filters and sums by, and holds
 * them sorted by time. JournalSums builds the array from a snapshot and then follows changes entry
 * by entry; JournalDigest keeps one such set per pharmacy, reads it at once or on the thread pool,
 * and replays the changes noted during the reading. Time and sequence number together are the sort
 * key, and where_ gives that key for an id, so that an entry is found by binary search. Figures
 * that cannot follow a change, or that belong to another store, are dropped and read anew.
 */
#include "models/journal/journal_digest.h"

#include "acc/acc_notifiers.h"
#include "acc/collection_keys.h"
#include "acc/journal_book.h"
#include "acc/views/journal_entry_view.h"
#include "core/async/detach.h"
#include "core/async/off_thread.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/js/packed_fields.h"
#include "models/access/current_session.h"
#include "models/journal/journal_balance.h"
#include "models/kit/record_named.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vamlor::models {

using acc::JournalEntryView;
using acc::JournalLineView;

namespace {

// Oldest first, equal times the back of the journal first: read backwards,
// newest first in stored order. New entries, the newest, go at the end.
// Entries whose date cannot be read go before all (the register does not
// use the figures while it holds any), so that the order stays total.
bool before(const JournalSums::Entry &a, const JournalSums::Entry &b)
{
    // NaN compares false with everything, so left to the comparison of times it would seem equal
    // to every date at once, and the sort and the binary searches would lose the strict order they
    // rest on.
    const bool aUndated = std::isnan(a.time);
    const bool bUndated = std::isnan(b.time);
    if (aUndated != bUndated)
        return aUndated;
    if (!aUndated && a.time != b.time)
        return a.time < b.time;
    // Two undated entries are settled here as well, by sequence number alone.
    return a.seq < b.seq;
}

} // namespace

JournalSums::JournalSums(const acc::StoreCore::FieldsSnapshot &journal, const js::Value &pharmacyId)
    : pharmacyId_(pharmacyId), pidText_(pharmacyId.isString() ? pharmacyId.toString().toUtf8() : QByteArray())
{
    // The order of the names fixes the positions used below: 0 is the id, 1 the pharmacy, 2 the
    // type, 3 the date and 4 the lines.
    js::PackedFields entry({JournalEntryView::kId, JournalEntryView::kPharmacyId, JournalEntryView::kType,
                            JournalEntryView::kDate, JournalEntryView::kLines});
    js::PackedItems line({JournalLineView::kDebit, JournalLineView::kCredit});
    const qsizetype n = journal.size();
    entries_.reserve(size_t(n));
    where_.reserve(n);
    // From the back: postings go to the front, so the entries come oldest
    // first and are mostly in order already.
    for (qsizetype i = n - 1; i >= 0; --i) {
        journal.readAt(i, entry);
        Entry e;
        // In a journal of three entries the back one, at index 2, gets 1 and the front one gets 3.
        // Later postings count on upwards, so no entry is ever renumbered.
        e.seq = n - i;
        if (const std::optional<QByteArrayView> id = entry.at(0).utf8())
            e.idText = idTexts_.keep(*id);
        else
            setId(e, entry.at(0).value());
        // Entries of other pharmacies are kept too, merely unmarked, since stored() is compared
        // with the count of the whole journal.
        e.mine = entry.at(1).equals(pharmacyId_, pidText_);
        if (const std::optional<QByteArrayView> text = entry.at(2).utf8())
            e.type = typeOf(*text);
        else
            e.type = typeOf(js::jsStr(entry.at(2).value()).toUtf8());
        e.time = entry.at(3).time();
        for (line.over(entry.at(4)); line.next();) {
            e.debit += JournalLineView::leadingNumberOf(line.at(0).value());
            e.credit += JournalLineView::leadingNumberOf(line.at(1).value());
        }
        if (std::isnan(e.time))
            ++undated_;
        // The key is a view into idTexts_, so the text must have been kept before this line.
        where_.insert(e.idText, {e.time, e.seq});
        entries_.push_back(std::move(e));
    }
    topSeq_ = n;
    // The check is one linear walk, which spares the sort when the postings already stand in the
    // order of their dates.
    if (!std::is_sorted(entries_.begin(), entries_.end(), before))
        std::stable_sort(entries_.begin(), entries_.end(), before);
}

QByteArrayView JournalSums::IdTexts::keep(QByteArrayView text)
{
    // With 65,530 of 65,536 bytes used, a 36-byte id opens a new block and the last 6 bytes stay
    // unused. A text longer than 64 KiB gets a block of its own length. Growing a block instead
    // would move the bytes that other views point at.
    if (text.size() > size_ - used_) {
        size_ = std::max<qsizetype>(64 * 1024, text.size());
        blocks_.push_back(std::make_unique<char[]>(size_t(size_)));
        used_ = 0;
    }
    char *at = blocks_.back().get() + used_;
    // The bytes of an erased entry stay here until the whole set of figures goes.
    std::copy(text.begin(), text.end(), at);
    used_ += text.size();
    return {at, text.size()};
}

void JournalSums::setId(Entry &entry, const js::Value &id)
{
    if (id.isString()) {
        entry.idText = idTexts_.keep(id.toString().toUtf8());
        return;
    }
    // A number or no id at all: the store's lookup by id tells it from its text.
    entry.idText = idTexts_.keep(js::jsStr(id).toUtf8());
    // Kept by sequence number, which stays with the entry when it is rewritten; idOf() looks here
    // first and takes the text when nothing is found.
    otherIds_.insert(entry.seq, id);
}

js::Value JournalSums::idOf(const Entry &entry) const
{
    if (!otherIds_.isEmpty())
        if (const auto it = otherIds_.constFind(entry.seq); it != otherIds_.cend())
            return *it;
    return js::Value(QString::fromUtf8(entry.idText));
}

int JournalSums::typeOf(QByteArrayView text)
{
    // Types are appended and not removed, so an index handed out earlier stays right for the
    // entries that carry it.
    for (qsizetype at = 0; at < types_.size(); ++at)
        if (types_.at(at) == text)
            return int(at);
    types_.append(text.toByteArray());
    return int(types_.size() - 1);
}

// Fills in the owner, the time and the two sums. The caller adds the type, the sequence number and
// then the id, in that order for the last two, before insert() can place the entry.
JournalSums::Entry JournalSums::entryOf(const js::Record &record) const
{
    Entry e;
    e.mine = record.value(JournalEntryView::kPharmacyId) == pharmacyId_;
    e.time = js::jsTime(record.value(JournalEntryView::kDate));
    const js::Value lines = record.value(JournalEntryView::kLines);
    // An entry whose lines are no array keeps both sums at 0, and a line that is no map is read as
    // an empty record.
    if (lines.isArray())
        for (const js::Value &l : lines.toArray()) {
            const js::Record m = l.isMap() ? l.toMap() : js::Record();
            e.debit += JournalLineView::leadingNumberOf(m.value(JournalLineView::kDebit));
            e.credit += JournalLineView::leadingNumberOf(m.value(JournalLineView::kCredit));
        }
    return e;
}

void JournalSums::insert(Entry entry)
{
    if (std::isnan(entry.time))
        ++undated_;
    // Entered before the entry is moved from in the next statement. A posting newer than the rest
    // lands at the end of the array and shifts nothing.
    where_.insert(entry.idText, {entry.time, entry.seq});
    entries_.insert(std::upper_bound(entries_.begin(), entries_.end(), entry, before), std::move(entry));
}

bool JournalSums::erase(const QString &id)
{
    const QByteArray text = id.toUtf8();
    const auto at = where_.constFind(QByteArrayView(text));
    if (at == where_.cend())
        return false;
    // before() looks at time and sequence number alone, so a probe with these two finds the entry
    // without its other fields.
    Entry probe;
    probe.time = at->first;
    probe.seq = at->second;
    where_.erase(at);
    otherIds_.remove(probe.seq);
    if (std::isnan(probe.time))
        --undated_;
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), probe, before);
    // The sequence number tells whether the entry found is the one meant; another one here shows
    // that the index and the array disagree, and the caller must drop the figures.
    if (it == entries_.end() || it->seq != probe.seq)
        return false;
    entries_.erase(it);
    return true;
}

// Works on the figures in place and may return false after some of them were already changed, so a
// refused set must be thrown away, as both callers do.
bool JournalSums::follow(const acc::JournalBook &journal, const acc::BooksChange &change)
{
    const QString key = acc::CollectionKeys::kJournal();
    if (!change.touches(key))
        return true;
    const acc::BooksChange::Ids ids = change.idsOf(key);
    if (ids.replaced)
        return false;
    const auto held = [this](const QString &id) {
        const QByteArray text = id.toUtf8();
        const auto at = where_.constFind(QByteArrayView(text));
        return at == where_.cend() ? std::nullopt : std::optional<qint64>(at->second);
    };
    // A removed id that is not held needs no work; a held one that cannot be erased ends the
    // following.
    for (const QString &id : ids.removed)
        if (held(id) && !erase(id))
            return false;
    // A written entry that was held keeps its place (the store replaces a
    // record where it stands); a new one goes to the front, as every
    // posting does.
    QSet<QString> added;
    for (const QString &id : ids.changed) {
        // Read before erase() takes the id out of where_. An entry with number 7 given a new date
        // moves in the array but keeps 7, so among equal times it still stands where the store has
        // it.
        const std::optional<qint64> seq = held(id);
        if (!seq) {
            added.insert(id);
            continue;
        }
        // The change names ids and carries no contents here, so the new contents are looked up in
        // the live journal.
        const std::optional<js::Record> record = recordNamed(journal, key, id);
        if (!record || !erase(id))
            return false;
        Entry e = entryOf(*record);
        e.type = typeOf(js::jsStr(record->value(JournalEntryView::kType)).toUtf8());
        e.seq = *seq;
        setId(e, record->value(JournalEntryView::kId));
        insert(std::move(e));
    }
    const acc::StoreCore::FieldsSnapshot now = journal.accFieldsSnapshot(key, {});
    const qsizetype count = qsizetype(added.size());
    if (count > now.size())
        return false;
    js::PackedFields entry({JournalEntryView::kId});
    QList<js::Record> front;
    // The first entries of the journal must be exactly the added ones. They are gathered before
    // any is inserted, because one stranger among them means the journal was written in another
    // order.
    for (qsizetype i = 0; i < count; ++i) {
        now.readAt(i, entry);
        if (!added.contains(js::jsStr(entry.at(0).value())))
            return false;
        front.append(now.recordAt(i));
    }
    for (qsizetype i = 0; i < count; ++i) {
        const js::Record &record = front.at(i);
        Entry e = entryOf(record);
        e.type = typeOf(js::jsStr(record.value(JournalEntryView::kType)).toUtf8());
        // With topSeq_ at 100 and two new entries, index 0 gets 102 and index 1 gets 101, so the
        // front stays highest.
        e.seq = topSeq_ + (count - i);
        setId(e, record.value(JournalEntryView::kId));
        insert(std::move(e));
    }
    // Not lowered when entries are removed, so a number is not given out twice.
    topSeq_ += count;
    // The last test is against the live count: a difference means that something was written which
    // this change did not tell of.
    return stored() == now.size();
}

JournalDigest &JournalDigest::instance()
{
    static JournalDigest *digest = new JournalDigest;
    return *digest;
}

JournalDigest::JournalDigest()
{
    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this, &JournalDigest::onBooksChanged);
}

void JournalDigest::forget()
{
    kept_.clear();
    reading_.clear();
    store_.clear();
}

// Kept figures count as current when they come from the store in use and cover as many entries as
// the journal holds now.
bool JournalDigest::current(const QString &key) const
{
    const acc::JournalBook &journal = acc::journalBook();
    const auto it = kept_.constFind(key);
    return it != kept_.cend() && store_ == journal.lifeGuard() &&
           (*it)->stored() == journal.accCount(acc::CollectionKeys::kJournal());
}

bool JournalDigest::wouldWait(const js::Value &pharmacyId) const
{
    // Unlike kept(), this starts no reading and drops nothing, so it can be asked freely.
    return !current(js::pidText(pharmacyId)) &&
           acc::journalBook().accCount(acc::CollectionKeys::kJournal()) > readHere_;
}

void JournalDigest::followStore()
{
    const acc::JournalBook &journal = acc::journalBook();
    if (store_ != journal.lifeGuard()) {
        forget();
        store_ = journal.lifeGuard();
    }
}

std::shared_ptr<const JournalSums> JournalDigest::kept(const js::Value &pharmacyId)
{
    followStore();
    const acc::JournalBook &journal = acc::journalBook();
    const QString key = js::pidText(pharmacyId);
    if (current(key))
        return kept_.value(key);
    // What is left under the key is out of date by now; it goes before the new reading, so that it
    // is not followed any further.
    kept_.remove(key);
    if (reading_.contains(key))
        return nullptr;
    if (journal.accCount(acc::CollectionKeys::kJournal()) <= readHere_) {
        auto sums = std::make_shared<JournalSums>(journal.accFieldsSnapshot(acc::CollectionKeys::kJournal(), {}),
                                                  pharmacyId);
        kept_.insert(key, sums);
        return sums;
    }
    startReading(key, pharmacyId, async::Urgency::Asked);
    return nullptr;
}

void JournalDigest::readAhead(const js::Value &pharmacyId)
{
    followStore();
    const QString key = js::pidText(pharmacyId);
    if (current(key) || reading_.contains(key) ||
        acc::journalBook().accCount(acc::CollectionKeys::kJournal()) <= readHere_)
        return;
    kept_.remove(key);
    startReading(key, pharmacyId, async::Urgency::Ahead);
}

void JournalDigest::readAfterStartUp()
{
    static bool connected = false;
    // The flag is set and tested in one go, so a second call does not connect the signals twice.
    if (std::exchange(connected, true))
        return;
    // The pharmacy is asked for when the signal fires and not when it is connected, so the session
    // of that moment counts.
    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksWarm, &instance(),
            [] { instance().readAhead(CurrentSession::currentAccPid()); });
    // The trial balance's sums are one light walk of the journal: read while
    // the rest of the lookups are built, they are there when a page opens
    // right after start-up.
    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::counterWarm, &instance(),
            [] { JournalBalance::instance().readAhead(CurrentSession::currentAccPid()); });
}

void JournalDigest::startReading(const QString &key, const js::Value &pharmacyId, async::Urgency urgency)
{
    reading_.insert(key, Reading{});
    async::detach(readAway(key, pharmacyId, urgency));
}

QCoro::Task<> JournalDigest::readAway(QString key, js::Value pharmacyId, async::Urgency urgency)
{
    const acc::JournalBook &journal = acc::journalBook();
    // The store is noted together with the snapshot; after the wait it tells whether the figures
    // still belong to the books in use.
    const QPointer<QObject> store = journal.lifeGuard();
    // Taking the snapshot copies nothing; its walk is the work.
    QFuture<std::shared_ptr<JournalSums>> reading = async::offThread(
        [snapshot = journal.accFieldsSnapshot(acc::CollectionKeys::kJournal(), {}), pharmacyId] {
            return std::make_shared<JournalSums>(snapshot, pharmacyId);
        },
        urgency);
    std::shared_ptr<JournalSums> sums;
    try {
        sums = co_await reading;
    } catch (...) {
        // An exception from the pool counts as no result: nothing is kept, waiters are still
        // woken, and the next kept() tries again.
        sums = nullptr;
    }
    const auto it = reading_.find(key);
    if (it == reading_.end() || store != store_ || !store_) {
        emit sumsRead();
        co_return; // forgotten meanwhile
    }
    const Reading r = *it;
    reading_.erase(it);
    if (sums) {
        // Replayed in the order committed. The first change that cannot be followed ends it, and
        // the figures are left to be read at the next use.
        for (const acc::BooksChange &change : r.missed)
            if (!sums->follow(acc::journalBook(), change)) {
                sums = nullptr;
                break;
            }
    }
    if (sums)
        kept_.insert(key, std::move(sums));
    emit sumsRead();
}

QCoro::Task<> JournalDigest::ready(js::Value pharmacyId)
{
    const QString key = js::pidText(pharmacyId);
    (void)kept(pharmacyId);
    // The signal comes for any pharmacy's reading, so the wait goes on until this key is no longer
    // being read.
    while (reading_.contains(key)) {
        auto read = qCoro(this, &JournalDigest::sumsRead);
        co_await read;
    }
}

void JournalDigest::onBooksChanged(const acc::BooksChange &change)
{
    if (!change.touches(acc::CollectionKeys::kJournal()))
        return;
    // Counted before the checks on the store below, so the count moves on even when no figures are
    // kept.
    ++changes_;
    for (Reading &reading : reading_)
        reading.missed.append(change);
    if (!store_ || store_ != acc::journalBook().lifeGuard())
        return;
    // Followed in place: the register reads the figures within one step
    // and keeps nothing of them, and a copy of 200,000 entries at every
    // sale would cost more than the sale.
    for (auto it = kept_.begin(); it != kept_.end();) {
        // Whoever still holds the pointer from kept() sees these same figures change, so
        // references into entries() do not outlast a change of the books.
        if ((*it)->follow(acc::journalBook(), change))
            ++it;
        else
            it = kept_.erase(it); // read again at the next use
    }
}

} // namespace vamlor::models
