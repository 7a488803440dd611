/*
 * Hands out the store as its narrower journal, parties, purchases and sales books by reference,
 * copying nothing, so each result lives only as long as the store behind it.
 */
#include "models/reports/report_reads.h"

#include "acc/accounting_db.h"

namespace vamlor::models::reports {

const acc::JournalBook &journalFace(const acc::AccountingDB &books)
{
    return books;
}

const acc::PartiesBook &partiesFace(const acc::AccountingDB &books)
{
    return books;
}

const acc::PurchasesBook &purchasesFace(const acc::AccountingDB &books)
{
    return books;
}

const acc::SalesBook &salesFace(const acc::AccountingDB &books)
{
    return books;
}

js::Record settingsOf(const acc::AccountingDB &books, const js::Value &pharmacyId)
{
    // The cast lets callers holding only a const store reach getSettings.
    return const_cast<acc::AccountingDB &>(books).getSettings(pharmacyId);
}

js::Record fxProfitOf(const acc::AccountingDB &books, const js::Value &pharmacyId, const js::Value &range)
{
    return const_cast<acc::AccountingDB &>(books).fxAwareProfitReport(pharmacyId, range);
}

} // namespace vamlor::models::reports
