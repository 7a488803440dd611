#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over any document of the books that belongs to a party (a
// sale, a return, a payment, a voucher): the id and the pharmacy every
// document carries, and its owner under the field its collection names it
// (customerId, supplierId).
class OwnedDocumentView : public RecordView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kPharmacyId{"pharmacyId"};

    explicit OwnedDocumentView(js::Record record) : RecordView(std::move(record)) {}

    // The id as JavaScript text (String(id)).
    QString idText() const;
    js::Value pharmacyIdValue() const { return raw(kPharmacyId); }
    // The owner's id under the given field as stored; absent when none.
    js::Value owner(QLatin1StringView field) const { return raw(field); }
};

} // namespace vamlor::acc
