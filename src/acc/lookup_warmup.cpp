#include "acc/lookup_warmup.h"
#include "acc/acc_notifiers.h"

#include "acc/party_ledger.h"
#include "acc/sales_book.h"
#include "acc/stock_book.h"
#include "acc/stock_name_lookups.h"
#include "acc/stock_search.h"
#include "acc/store_core.h"
#include "core/async/off_thread.h"
#include "core/async/shared_task.h"

#include <QHash>
#include <QPointer>

namespace vamlor::acc {

namespace {

// A rebuilt lookup is given up after this many writes overtook it: its first
// use builds it then.
constexpr int kAttempts = 3;

// The builds under way, by store and lookup. A finished one is as good as
// none: the next warm asks the store again.
QHash<const StoreCore *, QHash<QString, async::SharedTask<>>> &flights()
{
    static QHash<const StoreCore *, QHash<QString, async::SharedTask<>>> running;
    return running;
}

// A build nobody took holds a whole lookup of a year of books: it is freed
// on the pool, where the interface cannot be kept waiting for it.
void freeAside(std::shared_ptr<StoreCore::IndexBuild> build)
{
    (void)async::offThread([build = std::move(build)]() mutable { build.reset(); });
}

QCoro::Task<> buildOne(StoreCore *db, QPointer<QObject> alive, LookupName name)
{
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::shared_ptr<StoreCore::IndexBuild> build = db->accIndexBuild(name.key, name.index);
        if (!build)
            co_return;
        QFuture<void> making = async::offThread([build] { build->build(); });
        co_await making;
        const bool taken = alive && db->accAdoptIndex(*build);
        const bool ended = !alive;
        if (!taken)
            freeAside(std::move(build));
        if (taken || ended)
            co_return;
    }
}

} // namespace

QCoro::Task<> LookupWarmup::warm(StoreCore &db, QList<LookupName> lookups)
{
    // Builds of books that ended or finished are forgotten.
    for (auto store = flights().begin(); store != flights().end();) {
        store->removeIf([](const auto &flight) { return flight.value().isDone(); });
        store = store->isEmpty() ? flights().erase(store) : std::next(store);
    }
    QHash<QString, async::SharedTask<>> &running = flights()[&db];
    QList<async::SharedTask<>> waits;
    for (const LookupName &name : std::as_const(lookups)) {
        const QString id = name.key + u'\n' + name.index;
        auto it = running.find(id);
        if (it == running.end()) {
            if (!db.accIndexBuild(name.key, name.index))
                continue;
            it = running.insert(id, async::SharedTask<>(buildOne(&db, QPointer<QObject>(db.lifeGuard()), name)));
        }
        waits.append(*it);
    }
    for (const async::SharedTask<> &w : std::as_const(waits)) {
        const async::SharedTask<> one = w;
        co_await one;
    }
}

bool LookupWarmup::isWarm(const StoreCore &db, const QList<LookupName> &lookups)
{
    for (const LookupName &name : lookups)
        if (db.accIndexBuild(name.key, name.index))
            return false;
    return true;
}

bool LookupWarmup::wouldWait(const StoreCore &db, const QList<LookupName> &lookups)
{
    for (const LookupName &name : lookups)
        if (db.accCount(name.key) > kIndexedInAStep && db.accIndexBuild(name.key, name.index))
            return true;
    return false;
}

QCoro::Task<> LookupWarmup::warmAfterLoad(StoreCore &db)
{
    const QPointer<QObject> alive(db.lifeGuard());
    QCoro::Task<> counter = warm(db, StockSearch::lookups());
    co_await counter;
    if (!alive)
        co_return; // the books ended meanwhile
    Q_EMIT AccNotifiers::instance().counterWarm();
    QCoro::Task<> rest = warm(db, afterLoad());
    co_await rest;
}

// After the counter's search: what the customer pages read through, the stock
// page's activity, the sales list's days, and the stock's lookups by barcode
// and name (a purchase line finds its item through them).
QList<LookupName> LookupWarmup::afterLoad()
{
    return StockSearch::lookups() + PartyLedger::lookups() + StockBook::activityLookups() + SalesBook::dayLookups() +
           stockNameLookups();
}

} // namespace vamlor::acc
