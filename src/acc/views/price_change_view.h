#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over one entry of a stock item's price history: the sale
// price (and the cost, when it changed) before and after, when and why.
class PriceChangeView : public RecordView
{
public:
    static constexpr QLatin1StringView kDate{"date"};
    static constexpr QLatin1StringView kFrom{"from"};
    static constexpr QLatin1StringView kTo{"to"};
    static constexpr QLatin1StringView kCostFrom{"costFrom"};
    static constexpr QLatin1StringView kCostTo{"costTo"};
    static constexpr QLatin1StringView kReason{"reason"};

    explicit PriceChangeView(js::Record record) : RecordView(std::move(record)) {}

    // The instant as stored, for the date functions.
    js::Value date() const { return raw(kDate); }
    // Whether a time is given (a falsy value is none).
    bool hasDate() const { return flag(kDate); }
    double from() const { return number(kFrom); }
    double to() const { return number(kTo); }
    // Whether the entry records the cost too.
    bool hasCost() const { return has(kCostFrom); }
    double costFrom() const { return number(kCostFrom); }
    double costTo() const { return number(kCostTo); }
    // The reason when given, else "".
    QString reason() const { return given(kReason); }
};

} // namespace vamlor::acc
