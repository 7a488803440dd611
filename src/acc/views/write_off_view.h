#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over what a stock write-off took (StockBook::writeOffStock):
// the packs and loose units as written, and the loss they cost.
class WriteOffView : public RecordView
{
public:
    static constexpr QLatin1StringView kQty{"qty"};
    static constexpr QLatin1StringView kLooseQty{"looseQty"};
    static constexpr QLatin1StringView kAmount{"amount"};

    explicit WriteOffView(js::Record record) : RecordView(std::move(record)) {}

    // As written, for the message that names them.
    js::Value qtyValue() const { return raw(kQty); }
    js::Value looseQtyValue() const { return raw(kLooseQty); }
    js::Value amountValue() const { return raw(kAmount); }
};

} // namespace vamlor::acc
