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

} // namespace vamlor::acc
