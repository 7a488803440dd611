#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over the preparations' figures (the formula library's
// tiles): active formulas, this month's batches and their cost, and the
// formula made most. Values are handed on as the books computed them.
class FormulaStatsView : public RecordView
{
public:
    static constexpr QLatin1StringView kFormulaCount{"formulaCount"};
    static constexpr QLatin1StringView kBatchCountMonth{"batchCountMonth"};
    static constexpr QLatin1StringView kCostMonth{"costMonth"};
    static constexpr QLatin1StringView kTopFormula{"topFormula"};

    explicit FormulaStatsView(js::Record record) : RecordView(std::move(record)) {}

    js::Value formulaCount() const { return raw(kFormulaCount); }
    js::Value batchCountMonth() const { return raw(kBatchCountMonth); }
    js::Value costMonth() const { return raw(kCostMonth); }
    // The top formula's name when there is one (a falsy value is none).
    QString topFormula() const { return given(kTopFormula); }
};

// A typed view over what importing the ready-made formulas added: formulas
// and the raw materials made for them.
class FormulaImportView : public RecordView
{
public:
    static constexpr QLatin1StringView kAddedFormulas{"addedFormulas"};
    static constexpr QLatin1StringView kAddedMaterials{"addedMaterials"};

    explicit FormulaImportView(js::Record record) : RecordView(std::move(record)) {}

    js::Value addedFormulas() const { return raw(kAddedFormulas); }
    js::Value addedMaterials() const { return raw(kAddedMaterials); }
};

} // namespace vamlor::acc
