#pragma once

// The journal entries that recording a sale, a sales return, a purchase or
// a purchase return posts, made by the same builders the recording uses but
// not posted: an import holds a new document of another computer to them.

#include "core/js/value.h"

#include <QList>

namespace vamlor::acc {

class AccountingDB;

// The "sale" entry and the "cogs" entry, as addSale posts them.
QList<js::Record> saleEntriesOf(const AccountingDB &books, const js::Value &pharmacyId, const js::Record &sale);
// The "sales_return" entry and the "cogs_reversal" entry, as a return posts them.
QList<js::Record> salesReturnEntriesOf(const AccountingDB &books, const js::Value &pharmacyId, const js::Record &ret);
// The "purchase" entry, none when the total is not above 0.
QList<js::Record> purchaseEntriesOf(const js::Record &purchase);
// The "purchase_return" entry, none when the total is not above 0.
QList<js::Record> purchaseReturnEntriesOf(const AccountingDB &books, const js::Value &pharmacyId,
                                          const js::Record &ret);

} // namespace vamlor::acc
