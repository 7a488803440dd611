#pragma once

#include "core/js/value.h"

#include <cmath>

// The report tabs read across every area of the books at once. This is the
// one report file that sees the whole store: it hands the tabs the faces they
// read through, so no tab includes the store itself.
namespace vamlor::acc {
class AccountingDB;
class JournalBook;
class PartiesBook;
class PurchasesBook;
class SalesBook;
} // namespace vamlor::acc

namespace vamlor::models::reports {

const acc::JournalBook &journalFace(const acc::AccountingDB &books);
const acc::PartiesBook &partiesFace(const acc::AccountingDB &books);
const acc::PurchasesBook &purchasesFace(const acc::AccountingDB &books);
const acc::SalesBook &salesFace(const acc::AccountingDB &books);

// The two reads the store declares writable (a settings record may be
// migrated on its first read); the reports only read through them.
js::Record settingsOf(const acc::AccountingDB &books, const js::Value &pharmacyId);
js::Record fxProfitOf(const acc::AccountingDB &books, const js::Value &pharmacyId, const js::Value &range);

// Records from other devices and older versions may hold "1e999": an amount
// that is not finite counts as 0, so no "Infinity" or "NaN" reaches a figure.
inline double finiteOr0(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

} // namespace vamlor::models::reports
