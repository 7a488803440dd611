#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over a staff member as the server's staff session names it
// and as the device remembers the member at the counter: the id and name.
class StaffMemberView : public RecordView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kName{"name"};

    explicit StaffMemberView(js::Record record) : RecordView(std::move(record)) {}

    // The id as JavaScript text; whether one is given (not absent or null).
    QString idText() const;
    bool hasId() const { return has(kId); }
    // The name as text; the fallback when absent or null.
    QString name(const QString &fallback = {}) const { return textOr(kName, fallback); }
};

} // namespace vamlor::acc
