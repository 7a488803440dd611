/*
 * Keeps the customer figures of each pharmacy in memory, with the rows made from them, and updates
 * them on each change of the books instead of reading everything again. A background read waits in
 * reading_ or away_ and collects the changes it misses; keep replays those and moves the figures
 * into kept_. books and rows wait for the figures, while keptBooks and keptRows may answer null,
 * after which figuresRead tells that a background read has arrived. Figures are handed out as
 * shared pointers, and rows_ recognises its figures by that pointer.
 */
#include "models/customers/customer_figures.h"

#include "acc/acc_notifiers.h"
#include "acc/accounting_db.h"
#include "acc/collection_keys.h"
#include "acc/views/customer_view.h"
#include "acc/views/owned_document_view.h"
#include "core/async/detach.h"
#include "core/async/off_thread.h"
#include "models/kit/books_read_away.h"

#include <QTimer>

namespace vamlor::models {

CustomerFigures &CustomerFigures::instance()
{
    // Created at first use and never deleted, so no destructor runs at program exit.
    static CustomerFigures *figures = new CustomerFigures;
    return *figures;
}

CustomerFigures::CustomerFigures()
{
    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this,
            &CustomerFigures::onBooksChanged);
}

// Answers with current figures at once. A read in steps that is under way is finished here without
// a time limit instead of being started over.
std::shared_ptr<const CustomerBooks> CustomerFigures::books(const js::Value &pharmacyId)
{
    const acc::AccountingDB &db = acc::AccountingDB::instance();
    const QString key = acc::pidText(pharmacyId);
    if (const auto reading = reading_.find(key); reading != reading_.end()) {
        // Copied out first, because erase ends the life of the entry.
        Reading r = *reading;
        reading_.erase(reading);
        r.books->readUntil(QDeadlineTimer(QDeadlineTimer::Forever));
        // The result may be ignored: if a missed change could not be followed, nothing is stored,
        // and the check below reads the figures afresh.
        keep(key, std::move(r));
    }
    auto it = kept_.find(key);
    // A different signature means that the books are no longer in the state the figures were read
    // from.
    if (it == kept_.end() || (*it)->readAt != (*it)->signature(db)) {
        it = kept_.insert(key, std::make_shared<CustomerBooks>(db, pharmacyId));
        // Which document belongs to whom is needed only to follow a change:
        // it is read once the page that asked has been shown.
        QTimer::singleShot(0, this, &CustomerFigures::ownersIdleStep);
    }
    return *it;
}

// Never waits for a read. Null means that no current figures are kept; with read false it stays at
// that, otherwise a read is started unless one is already running for this pharmacy.
std::shared_ptr<const CustomerBooks> CustomerFigures::keptBooks(const js::Value &pharmacyId, bool read)
{
    const acc::AccountingDB &db = acc::AccountingDB::instance();
    const QString key = acc::pidText(pharmacyId);
    if (const auto it = kept_.constFind(key); it != kept_.cend()) {
        if ((*it)->readAt == (*it)->signature(db))
            return *it;
        kept_.remove(key);
    }
    if (!read || reading_.contains(key) || away_.contains(key))
        return nullptr;
    if (CustomerBooks::quickToRead(db)) {
        readInSteps(key, pharmacyId);
    } else {
        // The entry has no books yet but already collects missed changes. It must exist before the
        // read starts, because readAway gives up when it finds none at the end.
        away_.insert(key, Reading{pharmacyId, nullptr, {}});
        async::detach(readAway(key, pharmacyId));
    }
    return nullptr;
}

void CustomerFigures::readInSteps(const QString &key, const js::Value &pharmacyId)
{
    const acc::AccountingDB &db = acc::AccountingDB::instance();
    reading_.insert(key, Reading{pharmacyId, std::make_shared<CustomerBooks>(db, pharmacyId, CustomerBooks::InSteps{}), {}});
    QTimer::singleShot(0, this, &CustomerFigures::readingIdleStep);
}

// The parameters are taken by value, since references to the caller's variables could dangle once
// the coroutine is suspended.
QCoro::Task<> CustomerFigures::readAway(QString key, js::Value pharmacyId)
{
    QCoro::Task<std::shared_ptr<CustomerBooks>> reading = readBooksAway<CustomerBooks>(pharmacyId);
    std::shared_ptr<CustomerBooks> books = co_await reading;
    const auto it = away_.find(key);
    if (it == away_.end())
        co_return; // forgotten meanwhile
    Reading r = std::move(*it);
    away_.erase(it);
    if (!books) {
        // The missed changes are dropped with the old entry: the new read starts from the books as
        // they are now and collects its own.
        readInSteps(key, pharmacyId); // here instead
        co_return;
    }
    r.books = std::move(books);
    if (keep(key, std::move(r))) {
        emit figuresRead();
        co_return;
    }
    // A change that cannot be followed: read again.
    (void)keptBooks(pharmacyId);
}

// Gives the waiting reads one slice of time and moves the finished ones into kept_. True while a
// read remains, which tells the caller to schedule another step.
bool CustomerFigures::readStep()
{
    // One deadline serves all the reads, so the length of a step does not grow with the number of
    // pharmacies.
    const QDeadlineTimer deadline(kStepMs, Qt::PreciseTimer);
    bool read = false;
    for (auto it = reading_.begin(); it != reading_.end();) {
        CustomerBooks &books = *it->books;
        // Figures that missed a change follow it through the table of
        // document owners: it is filled in steps too before.
        if (!books.readUntil(deadline) || (!it->missed.isEmpty() && !books.completeOwnersUntil(deadline))) {
            ++it;
            continue;
        }
        const QString key = it.key();
        Reading r = std::move(*it);
        it = reading_.erase(it);
        // Passed as a copy, because r is needed below for the pharmacy id when the changes cannot
        // be followed.
        if (keep(key, r)) {
            read = true;
        } else {
            // A change that cannot be followed: read again.
            const acc::AccountingDB &db = acc::AccountingDB::instance();
            reading_.insert(key, Reading{r.pharmacyId,
                                         std::make_shared<CustomerBooks>(db, r.pharmacyId, CustomerBooks::InSteps{}),
                                         {}});
            // The insert may rehash the table, after which the iterator must not be used.
            break; // the iteration restarts at the next step
        }
    }
    if (read) {
        QTimer::singleShot(0, this, &CustomerFigures::ownersIdleStep);
        // Emitted after the loop, because a receiver may call books or keptBooks and so alter
        // reading_. For the same reason the return value is worked out afterwards.
        emit figuresRead();
    }
    return !reading_.isEmpty();
}

void CustomerFigures::readingIdleStep()
{
    // In steps, so that the page answers input between them.
    if (readStep())
        QTimer::singleShot(0, this, &CustomerFigures::readingIdleStep);
}

// Replays the missed changes in the order they came. At the first one that cannot be followed it
// stores nothing and answers false, leaving the caller to read again.
bool CustomerFigures::keep(const QString &key, Reading reading)
{
    for (const acc::BooksChange &change : std::as_const(reading.missed)) {
        if (!follow(reading.books, change))
            return false;
    }
    kept_.insert(key, std::move(reading.books));
    return true;
}

// Fills the owner tables in one go, however long it takes; completeOwnersStep does the same in
// slices.
void CustomerFigures::completeOwners()
{
    for (const std::shared_ptr<CustomerBooks> &books : std::as_const(kept_))
        books->completeOwners();
}

bool CustomerFigures::completeOwnersStep()
{
    const QDeadlineTimer deadline(kStepMs, Qt::PreciseTimer);
    bool complete = true;
    // The call stands before the && on purpose: the other way round, one incomplete table would
    // keep the ones after it from being worked on.
    for (const std::shared_ptr<CustomerBooks> &books : std::as_const(kept_))
        complete = books->completeOwnersUntil(deadline) && complete;
    return complete;
}

void CustomerFigures::ownersIdleStep()
{
    // In steps, so that the page answers input between them.
    if (!completeOwnersStep())
        QTimer::singleShot(0, this, &CustomerFigures::ownersIdleStep);
}

// Brings figures up to one change. False means that the change cannot be followed, and books is
// then left untouched. The ids of customers whose figures moved are added to moved when it is
// given.
bool CustomerFigures::follow(std::shared_ptr<CustomerBooks> &books, const acc::BooksChange &change,
                             QSet<QString> *moved)
{
    const acc::AccountingDB &db = acc::AccountingDB::instance();
    // Pages may still hold the figures they showed: changes go to a copy.
    auto next = std::make_shared<CustomerBooks>(*books);
    // No set and an empty set differ: the first means the effect is unknown, the second that no
    // customer's figures are touched.
    const std::optional<QSet<QString>> affected = next->affectedBy(db, change);
    if (!affected)
        return false;
    if (!affected->isEmpty()) {
        next->refresh(db, *affected);
        books = next;
        if (moved)
            *moved += *affected;
    } else {
        // The same object stays in place, so rows made from it remain valid by pointer. Its
        // signature must still move on, or the next use would take the figures for outdated and
        // read everything again.
        books->readAt = next->signature(db);
    }
    return true;
}

void CustomerFigures::onBooksChanged(const acc::BooksChange &change)
{
    QHash<QString, QSet<QString>> moved;
    // Even when the figures are not concerned, followRows runs below with nothing moved, since the
    // rows also carry the customers' own records.
    if (!(kept_.isEmpty() && reading_.isEmpty() && away_.isEmpty()) && CustomerBooks::concerns(change)) {
        // Figures still being read cannot follow yet, so the change is noted for keep.
        for (Reading &reading : reading_)
            reading.missed.append(change);
        for (Reading &reading : away_)
            reading.missed.append(change);
        for (auto it = kept_.begin(); it != kept_.end();) {
            if (!follow(*it, change, &moved[it.key()]))
                it = kept_.erase(it); // read again at the next use
            else
                ++it;
        }
    }
    // Must come after the loop above: the rows are rebuilt from the figures that kept_ holds by
    // then.
    followRows(change, moved);
}

std::shared_ptr<const QList<CustomerRow>> CustomerFigures::rows(const js::Value &pharmacyId)
{
    std::shared_ptr<const CustomerBooks> figures = books(pharmacyId);
    return rowsOver(acc::pidText(pharmacyId), pharmacyId, std::move(figures));
}

std::shared_ptr<const QList<CustomerRow>> CustomerFigures::keptRows(const js::Value &pharmacyId, bool read)
{
    std::shared_ptr<const CustomerBooks> figures = keptBooks(pharmacyId, read);
    if (!figures)
        return nullptr;
    return rowsOver(acc::pidText(pharmacyId), pharmacyId, std::move(figures));
}

std::shared_ptr<const QList<CustomerRow>> CustomerFigures::rowsOver(const QString &key, const js::Value &pharmacyId,
                                                                   std::shared_ptr<const CustomerBooks> books)
{
    const acc::AccountingDB &db = acc::AccountingDB::instance();
    const qsizetype customers = db.accCount(acc::CollectionKeys::kCustomers());
    // Rows are reused for the same figures object, the same database and an unchanged customer
    // count. The entry holds the figures alive, so a new object cannot turn up at the same
    // address.
    if (const auto it = rows_.constFind(key);
        it != rows_.cend() && it->books == books && it->store == &db && it->customers == customers)
        return it->rows;
    KeptRows kept{pharmacyId, books, nullptr, {}, &db, customers};
    auto rows = std::make_shared<QList<CustomerRow>>(books->rowsOf(db.getCustomers(pharmacyId)));
    // Remembers the place of each row under the customer's id, so that followRows can renew single
    // rows. Customers may share an id, which then has several places.
    for (qsizetype i = 0; i < rows->size(); ++i)
        kept.placesOf.insert(acc::CustomerView(rows->at(i).c).id(), i);
    kept.rows = std::move(rows);
    rows_.insert(key, kept);
    return kept.rows;
}

// Renews the rows touched by a change and leaves the others. Where that is not possible the entry
// is dropped, and rowsOver builds it again when next asked.
void CustomerFigures::followRows(const acc::BooksChange &change, const QHash<QString, QSet<QString>> &moved)
{
    if (rows_.isEmpty())
        return;
    const acc::AccountingDB &db = acc::AccountingDB::instance();
    const acc::BooksChange::Ids customers = change.idsOf(acc::CollectionKeys::kCustomers());
    for (auto it = rows_.begin(); it != rows_.end();) {
        KeptRows &kept = *it;
        const auto figures = kept_.constFind(it.key());
        // Figures dropped, a customer removed, or rows of other books.
        bool follows = figures != kept_.cend() && customers.removed.isEmpty() && !customers.replaced &&
                       kept.store == &db;
        const QSet<QString> movedHere = moved.value(it.key());
        if (follows && customers.changed.isEmpty() && movedHere.isEmpty()) {
            // The figures object may be a new one even though no row moved; without this the
            // pointer test in rowsOver would fail and rebuild the rows.
            kept.books = *figures; // nothing of the rows moved
            ++it;
            continue;
        }
        QList<CustomerRow> rows;
        if (follows) {
            // A copy, so lists already handed out to pages keep what they showed.
            rows = *kept.rows;
            for (const QString &id : customers.changed) {
                const QList<qsizetype> places = kept.placesOf.values(id);
                // A customer new to the pharmacy takes a place of the
                // stored order, and customers sharing an id are told apart
                // only by a reading of them all: the rows are made again.
                if (places.size() != 1) {
                    follows = false;
                    break;
                }
                // Found by the id as stored (5 is not "5").
                const std::optional<js::Record> c = db.findById(
                    acc::CollectionKeys::kCustomers(), acc::CustomerView(rows.at(places.first()).c).idValue());
                // A customer that is gone or now belongs to another pharmacy has no place in these
                // rows, and patching cannot take a row out.
                if (!c ||
                    acc::OwnedDocumentView(*c).pharmacyIdValue() != kept.pharmacyId) {
                    follows = false;
                    break;
                }
                for (const qsizetype place : places)
                    rows[place] = (*figures)->rowOf(*c);
            }
        }
        if (follows) {
            // These customers' figures moved, so the record already in the row is used again. One
            // that also changed itself had its new record put in above, and an id without a row is
            // passed over.
            for (const QString &id : movedHere)
                for (const qsizetype place : kept.placesOf.values(id))
                    rows[place] = (*figures)->rowOf(rows.at(place).c);
            kept.rows = std::make_shared<const QList<CustomerRow>>(std::move(rows));
            // Rows, figures and count are replaced together, as rowsOver compares the figures and
            // the count before it reuses the rows.
            kept.books = *figures;
            kept.customers = db.accCount(acc::CollectionKeys::kCustomers());
            ++it;
        } else {
            it = rows_.erase(it); // made again at the next use
        }
    }
}

} // namespace vamlor::models
