#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A row of StockBook::reorderSuggestions: the stock record, its daily sales
// over the window (text with one decimal), the days its stock lasts and the
// quantity to order.
class ReorderSuggestionView : public RecordView
{
public:
    static constexpr QLatin1StringView kItem{"item"};
    static constexpr QLatin1StringView kAvgDaily{"avgDaily"};
    static constexpr QLatin1StringView kDaysLeft{"daysLeft"};
    static constexpr QLatin1StringView kSuggestedQty{"suggestedQty"};

    explicit ReorderSuggestionView(js::Record record) : RecordView(std::move(record)) {}

    js::Record item() const { return map(kItem); }
    QString avgDailyText() const { return text(kAvgDaily); }
    QString daysLeftText() const { return text(kDaysLeft); }
    double suggestedQty() const { return number(kSuggestedQty); }
};

// A row of StockBook::reorderPlan: the stock record and its min/max figures.
// Numbers read as Number() with NaN as 0 (a missing maximum reads 0).
class ReorderPlanView : public RecordView
{
public:
    static constexpr QLatin1StringView kItem{"item"};
    static constexpr QLatin1StringView kAvailable{"available"};
    static constexpr QLatin1StringView kMin{"min"};
    static constexpr QLatin1StringView kMax{"max"};
    static constexpr QLatin1StringView kOrderQty{"orderQty"};
    static constexpr QLatin1StringView kEstCost{"estCost"};

    explicit ReorderPlanView(js::Record record) : RecordView(std::move(record)) {}

    js::Record item() const { return map(kItem); }
    double available() const { return number(kAvailable); }
    double min() const { return number(kMin); }
    double max() const { return number(kMax); }
    double orderQty() const { return number(kOrderQty); }
    double estCost() const { return number(kEstCost); }
};

} // namespace vamlor::acc
