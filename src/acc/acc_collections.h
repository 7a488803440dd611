#pragma once

#include "acc/collection_keys.h"

#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <optional>

namespace vamlor::acc {

// The fixed table of the store's 28 collections, in the order start-up loads,
// export writes and the purge walks them.
struct CollectionDef
{
    QLatin1StringView name;   // "SALES"
    QLatin1StringView key;    // "zr_acc_sales"
    QLatin1StringView entity; // server entity; empty when not synchronised by delta
    bool isMap = false;       // SETTINGS and COUNTERS
    int cap = 0;              // local view cap over all pharmacies; 0 = none
    // Held packed (each record as its encoded bytes, decoded on use): the
    // collections that grow with every sale and are read mostly by walks.
    bool packed = false;
    // Money and quantities, as the operations read them ("items[].qty" for a
    // field of each line): what the books refuse to store unless it reads as
    // one finite amount.
    QList<QLatin1StringView> numericFields;
};

const QList<CollectionDef> &collectionTable();

// name -> storage key, all 28 rows in table order.
const QList<std::pair<QString, QString>> &collectionKeys();
// storage key -> server entity, the 25 delta rows in table order.
const QList<std::pair<QString, QString>> &accEntities();
// The server entity of a key synchronised by delta, none otherwise.
std::optional<QString> deltaEntityOf(const QString &key);
// The row of a storage key, none for an unknown key.
const CollectionDef *collectionOfKey(const QString &key);

// How many records of all pharmacies together the local view keeps (0: all).
// The journal is never capped: its entries are the books.
int capOf(const QString &key);
// Whether the collection under the storage key is held packed.
bool isPackedKey(const QString &key);

} // namespace vamlor::acc
