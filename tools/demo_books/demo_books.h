#pragma once

// Three months of a living pharmacy, recorded through the store's own
// operations, for the demo the cloud stand-in serves: stock bought from a few
// suppliers and sold every day (packs and loose units, cash and credit,
// loyalty), returns, till sessions, expenses, vouchers, customer and supplier
// payments and an exchange with the neighbouring pharmacy.

#include "core/js/value.h"

#include <QDate>
#include <QList>
#include <QString>

namespace vamlor::cloudsim {
class CloudSim;
}

namespace vamlor::demo {

// What the books start from: the pharmacy's settings and what its server
// already holds (stock items, taken in with nothing on the shelf, customers
// in the store's shape, and the cashier of the till: id and name).
struct DemoStart
{
    js::Value pharmacyId;
    js::Record settings;
    js::Record cashier;
    js::List stock;
    js::List customers;
};

// Records the books into the installed store (AccountingDB::instance()),
// dated over the 90 days before `today` and today up to `nowMs` (local
// time), each operation at its own moment of the store's clock. The same
// start, seed and day give the same books. Returns the number of sales.
int recordDemoBooks(const DemoStart &start, const QDate &today, qint64 nowMs, unsigned seed);

// Records the books of the stand-in's demo pharmacy and stores them on the
// stand-in, as if another device of the pharmacy had uploaded them, so that
// the program downloads them at sign-in. Does nothing when the pharmacy
// already has sales (a kept server), so a second start adds nothing. Runs
// on books of its own, with a clock and random numbers of its own: in a test,
// call it before the program's books start (making books of its own resets
// the process's start-up marks). Answers the number of sales recorded.
int seedDemoBooks(cloudsim::CloudSim &sim, const QString &pharmacyId, qint64 nowMs, unsigned seed = 2026);

} // namespace vamlor::demo
