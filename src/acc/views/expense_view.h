#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over a record of the EXPENSES collection.
class ExpenseView : public RecordView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kPharmacyId{"pharmacyId"};
    static constexpr QLatin1StringView kDate{"date"};
    static constexpr QLatin1StringView kCategory{"category"};
    static constexpr QLatin1StringView kAmount{"amount"};
    static constexpr QLatin1StringView kNote{"note"};
    static constexpr QLatin1StringView kExchangeRate{"exchangeRate"};

    explicit ExpenseView(js::Record record) : RecordView(std::move(record)) {}

    QString id() const { return text(kId); }
    js::Value idValue() const { return raw(kId); }
    js::Value date() const { return raw(kDate); }
    QString givenCategory() const { return given(kCategory); }
    QString givenNote() const { return given(kNote); }
    // The amount as the totals read it (Number(), not finite as 0).
    double amount() const { return money(kAmount); }
};

} // namespace vamlor::acc
