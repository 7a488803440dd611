#pragma once

#include "core/js/value.h"

#include <QHash>
#include <QList>
#include <QString>

namespace vamlor::cloudsim {

// What the stand-in's pharmacy market remembers. Records are kept in the
// shape the API answers (snake_case keys); the seller record of a listing
// or an order is built when it is answered.
struct SimMarket {
    QList<js::Record> listings;   // pharmacy_id, status, qty_available, ...
    QList<js::Record> orders;     // buyer_id, seller_id, items, events, review
    QList<js::Record> reports;
    QList<js::Record> wanted;     // pharmacy_id, status, bids
    QList<js::Record> campaigns;  // pledged_qty grows with every pledge
    QList<js::Record> pledges;
    QList<js::Record> wishlist;   // pharmacy_id, keyword, material
    // Per pharmacy: is_verified and score of the seller badges.
    QHash<QString, js::Record> sellers;
    qint64 nextId = 1;
    qint64 nextOrderNo = 1001;
};

} // namespace vamlor::cloudsim
