#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over a stock movement (the STOCK_MOVEMENTS records): the
// reports read only its kind, quantity and day.
class StockMovementView : public RecordView
{
public:
    static constexpr QLatin1StringView kType{"type"};
    static constexpr QLatin1StringView kQty{"qty"};
    static constexpr QLatin1StringView kDate{"date"};

    explicit StockMovementView(js::Record record) : RecordView(std::move(record)) {}

    QString type() const { return text(kType); }
    double qty() const { return number(kQty); }
    js::Value date() const { return raw(kDate); }
};

// A typed view over one reorder suggestion of the stock book: the item,
// its daily pace and days left as the store wrote them, and the quantity.
class ReorderSuggestionView : public RecordView
{
public:
    static constexpr QLatin1StringView kItem{"item"};
    static constexpr QLatin1StringView kAvgDaily{"avgDaily"};
    static constexpr QLatin1StringView kDaysLeft{"daysLeft"};
    static constexpr QLatin1StringView kSuggestedQty{"suggestedQty"};

    explicit ReorderSuggestionView(js::Record record) : RecordView(std::move(record)) {}

    js::Record item() const { return map(kItem); }
    js::Value avgDaily() const { return raw(kAvgDaily); }
    js::Value daysLeft() const { return raw(kDaysLeft); }
    double suggestedQty() const { return number(kSuggestedQty); }
};

} // namespace vamlor::acc
