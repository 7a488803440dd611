#pragma once

// What the returns to a supplier took back of his purchases: the purchases'
// edits and deletions and the returns themselves keep it within what each
// purchase came to. Only the store's purchase files use it.

#include "acc/accounting_db.h"

#include <QStringList>

namespace vamlor::acc {

// The purchases a return names: its own (its first line's purchase), then
// each line's, each once.
QStringList purchaseIdsOfReturn(const js::Record &ret);
// What one return takes back of one purchase, in cents as posted: its total
// when it takes back that purchase alone, else the lines that come from it
// (a line's own purchase, else its return's).
double takenBackOf(const js::Record &ret, const QString &purchaseId);
// What the pharmacy's returns took back of the purchase so far.
double returnedOf(const AccountingDB &db, const js::Value &pharmacyId, const js::Value &purchaseId);

} // namespace vamlor::acc
