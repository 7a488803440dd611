#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// One ingredient of a formula: the stock item it takes and how much of it a
// batch needs.
class FormulaIngredientView : public RecordView
{
public:
    static constexpr QLatin1StringView kStockId{"stockId"};
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kQtyPerBatch{"qtyPerBatch"};
    static constexpr QLatin1StringView kUnit{"unit"};

    explicit FormulaIngredientView(js::Record record) : RecordView(std::move(record)) {}

    QString name() const { return text(kName); }
    // The quantity as typed when given, "" when missing, null or 0.
    QString qtyPerBatchText() const { return given(kQtyPerBatch); }
    QString unit() const { return text(kUnit); }
    // The stock item's id as stored, for handing back to the store.
    js::Value stockId() const { return raw(kStockId); }
    bool hasStockId() const { return flag(kStockId); }
};

// A typed view over a compounding formula (the FORMULAS collection).
class FormulaView : public RecordView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kPharmacyId{"pharmacyId"};
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kForm{"form"};
    static constexpr QLatin1StringView kYieldQty{"yieldQty"};
    static constexpr QLatin1StringView kYieldUnit{"yieldUnit"};
    static constexpr QLatin1StringView kShelfLifeDays{"shelfLifeDays"};
    static constexpr QLatin1StringView kIngredients{"ingredients"};
    static constexpr QLatin1StringView kInstructions{"instructions"};
    static constexpr QLatin1StringView kLaborCost{"laborCost"};
    static constexpr QLatin1StringView kOverheadPct{"overheadPct"};
    static constexpr QLatin1StringView kSuggestedMarkupPct{"suggestedMarkupPct"};
    static constexpr QLatin1StringView kNotes{"notes"};
    static constexpr QLatin1StringView kActive{"active"};

    explicit FormulaView(js::Record record) : RecordView(std::move(record)) {}

    QString id() const { return text(kId); }
    js::Value idValue() const { return raw(kId); }
    QString name() const { return text(kName); }
    // The dosage form as text, "" when absent or null.
    QString form() const { return text(kForm); }
    // The form when given, else "".
    QString givenForm() const { return given(kForm); }
    // The yield as stored text ("" when absent) and as the number it begins with.
    QString yieldQtyText() const { return text(kYieldQty); }
    double yieldQty() const { return leadingNumber(kYieldQty); }
    QString yieldUnit() const { return text(kYieldUnit); }
    QString shelfLifeDaysText() const { return text(kShelfLifeDays); }
    // The shelf life when given, "" when missing, null or 0.
    QString givenShelfLifeDays() const { return given(kShelfLifeDays); }
    // The shelf life in days as parseFloat reads it: NaN when none reads.
    double shelfLifeDays() const;
    QString instructions() const { return text(kInstructions); }
    QString notes() const { return text(kNotes); }
    // Costs as typed when given, "" when missing, null or 0.
    QString laborCostText() const { return given(kLaborCost); }
    QString overheadPctText() const { return given(kOverheadPct); }
    // The markup as text; 0 is a value, only absent and null are none.
    QString markupPctText() const { return text(kSuggestedMarkupPct); }
    bool hasMarkupPct() const { return has(kSuggestedMarkupPct); }
    // Only an explicit false retires a formula: an absent flag is active.
    bool isRetired() const { return raw(kActive).isFalse(); }
    qsizetype ingredientCount() const { return list(kIngredients).size(); }
    FormulaIngredientView ingredient(qsizetype i) const;
};

} // namespace vamlor::acc
