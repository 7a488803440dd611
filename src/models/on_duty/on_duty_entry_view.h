#pragma once

#include "models/kit/reply_view.h"

namespace vamlor::models {

// One pharmacy of the on-duty roster's reply, as the cards and the shared
// pictures show it: each field its text, empty when absent or null.
class OnDutyEntryView : public ReplyView
{
public:
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kDutyType{"duty_type"};
    static constexpr QLatin1StringView kAddress{"address"};
    static constexpr QLatin1StringView kPhone{"phone"};

    explicit OnDutyEntryView(js::Record record) : ReplyView(std::move(record)) {}

    QString name() const { return text(kName); }
    // "h24", "until_morning" or another kind the roster names.
    QString dutyType() const { return text(kDutyType); }
    QString address() const { return text(kAddress); }
    QString phone() const { return text(kPhone); }
};

} // namespace vamlor::models
