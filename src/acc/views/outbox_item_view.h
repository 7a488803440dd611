#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over one queued server write as the outbox lists it (not a
// record of the books, but read the same lenient way).
class OutboxItemView : public RecordView
{
public:
    static constexpr QLatin1StringView kDescription{"description"};
    static constexpr QLatin1StringView kPath{"path"};
    static constexpr QLatin1StringView kQueuedAt{"queued_at"};
    static constexpr QLatin1StringView kPharmacyId{"pharmacy_id"};

    explicit OutboxItemView(js::Record record) : RecordView(std::move(record)) {}

    // The description when one is given, else the request's path.
    QString operation() const
    {
        const QString description = given(kDescription);
        return description.isEmpty() ? text(kPath) : description;
    }
    // When it was queued, as stored (epoch milliseconds as a rule).
    js::Value queuedAt() const { return raw(kQueuedAt); }
    // The pharmacy the write belongs to, "" for none.
    QString pharmacyId() const { return text(kPharmacyId); }
};

} // namespace vamlor::acc
