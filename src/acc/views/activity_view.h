#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over an entry of the activity log: when, what was done and
// its details.
class ActivityView : public RecordView
{
public:
    static constexpr QLatin1StringView kAt{"at"};
    static constexpr QLatin1StringView kUserName{"userName"};
    static constexpr QLatin1StringView kAction{"action"};
    static constexpr QLatin1StringView kDetails{"details"};

    explicit ActivityView(js::Record record) : RecordView(std::move(record)) {}

    // The time as stored, for the date and time texts.
    js::Value at() const { return raw(kAt); }
    // Who did it when given, else "".
    QString userName() const { return given(kUserName); }
    // The action when given, else "".
    QString action() const { return given(kAction); }
    // The details when given, else "".
    QString details() const { return given(kDetails); }
};

} // namespace vamlor::acc
