#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over the books' preview of a batch's cost (what producing a
// formula so many times would take and cost). Figures are handed on as the
// books computed them, for the money and number texts.
class BatchPreviewView : public RecordView
{
public:
    static constexpr QLatin1StringView kIngredientsCost{"ingredientsCost"};
    static constexpr QLatin1StringView kLaborCost{"laborCost"};
    static constexpr QLatin1StringView kOverheadCost{"overheadCost"};
    static constexpr QLatin1StringView kTotalCost{"totalCost"};
    static constexpr QLatin1StringView kUnitCost{"unitCost"};
    static constexpr QLatin1StringView kProducedQty{"producedQty"};
    static constexpr QLatin1StringView kSuggestedPackPrice{"suggestedPackPrice"};
    static constexpr QLatin1StringView kLines{"lines"};
    static constexpr QLatin1StringView kAllSufficient{"allSufficient"};

    explicit BatchPreviewView(js::Record record) : RecordView(std::move(record)) {}

    js::Value ingredientsCost() const { return raw(kIngredientsCost); }
    js::Value laborCost() const { return raw(kLaborCost); }
    js::Value overheadCost() const { return raw(kOverheadCost); }
    js::Value totalCost() const { return raw(kTotalCost); }
    js::Value unitCost() const { return raw(kUnitCost); }
    js::Value producedQty() const { return raw(kProducedQty); }
    // The price the books suggest for the whole batch (Number(), NaN as 0).
    double suggestedPackPrice() const { return number(kSuggestedPackPrice); }
    // One line per ingredient, read through BatchPreviewLineView.
    js::List lines() const { return list(kLines); }
    // Every ingredient is held in full only when the books said so (true).
    bool allSufficient() const { return raw(kAllSufficient).isTrue(); }
};

// One ingredient of a batch preview: what is needed, what is held, whether
// it is enough and what it costs.
class BatchPreviewLineView : public RecordView
{
public:
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kUnit{"unit"};
    static constexpr QLatin1StringView kNeeded{"needed"};
    static constexpr QLatin1StringView kAvailable{"available"};
    static constexpr QLatin1StringView kSufficient{"sufficient"};
    static constexpr QLatin1StringView kLineCost{"lineCost"};

    explicit BatchPreviewLineView(js::Record record) : RecordView(std::move(record)) {}

    QString name() const { return text(kName); }
    QString unit() const { return text(kUnit); }
    js::Value needed() const { return raw(kNeeded); }
    js::Value available() const { return raw(kAvailable); }
    // Enough is held only when the books said so (true itself).
    bool sufficient() const { return raw(kSufficient).isTrue(); }
    js::Value lineCost() const { return raw(kLineCost); }
};

} // namespace vamlor::acc
