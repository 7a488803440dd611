#pragma once

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

namespace vamlor::acc {

class StoreCore;

// A lookup of the books by its collection's storage key and its name.
struct LookupName
{
    QString key;
    QString index;
};

// Lookups built away from the interface thread. A lookup is otherwise built
// on its first use, on the thread that asks: at a year of sales the journal's
// lookup by reference takes a second, which the interface must not wait for.
class LookupWarmup
{
public:
    LookupWarmup() = delete;

    // Builds those of the lookups the store has not built yet on the thread
    // pool and hands them to the store. A lookup already being built is
    // waited for, not built twice. One whose collection changed meanwhile is
    // built again from the collection as it is now; a store that ended
    // meanwhile is left alone.
    static QCoro::Task<> warm(StoreCore &db, QList<LookupName> lookups);
    // Whether the store has built them all (a first use waits for nothing).
    static bool isWarm(const StoreCore &db, const QList<LookupName> &lookups);
    // Whether a first use now would keep its thread long: one of them is not
    // built and its collection holds more records than a step indexes (a
    // small one is built at its first use, unnoticed).
    static bool wouldWait(const StoreCore &db, const QList<LookupName> &lookups);
    static constexpr qsizetype kIndexedInAStep = 5'000;

    // What start-up builds once the books are loaded: the counter's search
    // first, then what the customer pages read through, then the stock
    // page's activity, then the sales list's days.
    static QList<LookupName> afterLoad();
    // Builds afterLoad's lookups, the counter's search alone first: built
    // beside the others it waits for the allocator with them, and the
    // counter is the first page a pharmacist uses. Tells counterWarm once
    // that is built.
    static QCoro::Task<> warmAfterLoad(StoreCore &db);
};

} // namespace vamlor::acc
