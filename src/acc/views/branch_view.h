#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over a record of the BRANCHES collection.
class BranchView : public RecordView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kAddress{"address"};

    explicit BranchView(js::Record record) : RecordView(std::move(record)) {}

    QString id() const { return text(kId); }
    QString name() const { return text(kName); }
    // "" when none was given (absent, null or empty).
    QString address() const { return given(kAddress); }
};

} // namespace vamlor::acc
