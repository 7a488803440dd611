#pragma once

#include "acc/party_statement.h"
#include "core/js/value.h"

namespace vamlor::acc {

class PartiesBook;

// One customer's account as his profile shows it, read in one walk of his
// documents: his sales (stored order, each holding what the statement's
// rows read of it: customerId, date, id, invoiceNo, totalAmount,
// paidAmount, paymentMethod, and its lines only counted) and his statement,
// the rows PartiesBook::customerStatement gives.
struct CustomerAccount
{
    js::List sales;
    PartyStatement statement;

    static CustomerAccount read(const PartiesBook &books, const js::Value &pharmacyId, const js::Value &customerId);
};

} // namespace vamlor::acc
