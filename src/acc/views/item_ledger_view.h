#pragma once

#include "acc/views/record_view.h"
#include "acc/views/stock_item_view.h"

namespace vamlor::acc {

// Typed views over what the store's item ledger gives (AccountingDB::
// itemLedger): the item, its balances over the period and its movements.
// The figures are the store's own numbers; they read as stored text.

// One movement of the item.
class LedgerEventView : public RecordView
{
public:
    static constexpr QLatin1StringView kDate{"date"};
    static constexpr QLatin1StringView kType{"type"};
    static constexpr QLatin1StringView kRef{"ref"};
    static constexpr QLatin1StringView kIn{"in"};
    static constexpr QLatin1StringView kOut{"out"};
    static constexpr QLatin1StringView kCost{"cost"};
    static constexpr QLatin1StringView kBalance{"balance"};

    explicit LedgerEventView(js::Record record) : RecordView(std::move(record)) {}

    // The moment as given, for the date texts.
    js::Value date() const { return raw(kDate); }
    QString type() const { return text(kType); }
    QString ref() const { return text(kRef); }
    // The quantity in and out as text, "" when none moved (0).
    QString inText() const { return given(kIn); }
    QString outText() const { return given(kOut); }
    double cost() const { return number(kCost); }
    QString balanceText() const { return text(kBalance); }
};

class ItemLedgerView : public RecordView
{
public:
    static constexpr QLatin1StringView kItem{"item"};
    static constexpr QLatin1StringView kOpening{"opening"};
    static constexpr QLatin1StringView kEvents{"events"};
    static constexpr QLatin1StringView kTotalIn{"totalIn"};
    static constexpr QLatin1StringView kTotalOut{"totalOut"};
    static constexpr QLatin1StringView kClosing{"closing"};
    static constexpr QLatin1StringView kCurrent{"current"};

    explicit ItemLedgerView(js::Record record) : RecordView(std::move(record)) {}

    StockItemView item() const { return StockItemView(map(kItem)); }
    js::List events() const { return list(kEvents); }
    QString openingText() const { return text(kOpening); }
    QString totalInText() const { return text(kTotalIn); }
    QString totalOutText() const { return text(kTotalOut); }
    QString closingText() const { return text(kClosing); }
    QString currentText() const { return text(kCurrent); }
};

} // namespace vamlor::acc
