#pragma once

#include "core/js/value.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace vamlor::cloudsim {

// What the stand-in's drug warehouse remembers: its catalogue and promotions,
// every pharmacy's orders with their way through the staff side, returns,
// account entries, payments, invoices and favourites, the delivery routes and
// the staff's attendance. Seeded at the first warehouse request; guarded by
// the server's state mutex like the rest of SimState.
struct WarehouseSim {
    bool seeded = false;
    QList<js::Record> items;
    QList<js::Record> banners;
    js::Record settings;
    QList<js::Record> orders;   // each with "pharmacy_id"; the pharmacy sees its own
    QList<js::Record> returns;
    QList<js::Record> payments;
    QList<js::Record> ledger;
    QList<js::Record> invoices;
    QList<js::Record> routes;   // stops name their order by "order_id"
    QHash<QString, QList<js::Value>> favorites; // pharmacy id -> item ids
    QHash<QString, js::Record> attendance;      // staff id + "|" + day -> {check_in, check_out}
    QSet<QString> seededPharmacies;
    qint64 nextId = 1;
    qint64 nextOrderNo = 1001;
};

} // namespace vamlor::cloudsim
