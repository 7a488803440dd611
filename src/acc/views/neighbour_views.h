#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over a neighbour pharmacy's card (NEIGHBORS).
class NeighbourView : public RecordView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kPharmacyId{"pharmacyId"};
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kPhone{"phone"};
    static constexpr QLatin1StringView kNotes{"notes"};

    explicit NeighbourView(js::Record record) : RecordView(std::move(record)) {}

    QString id() const { return text(kId); }
    js::Value idValue() const { return raw(kId); }
    QString name() const { return text(kName); }
    // The name as the card list compares it (nothing for a falsy name).
    QString givenName() const { return given(kName); }
    QString givenPhone() const { return given(kPhone); }
};

// A typed view over one exchange with a neighbour (NEIGHBOR_TRANSACTIONS):
// a send, a return or a cash settlement.
class NeighbourTxView : public RecordView
{
public:
    static constexpr QLatin1StringView kType{"type"};
    static constexpr QLatin1StringView kItems{"items"};
    static constexpr QLatin1StringView kTotalValue{"totalValue"};
    static constexpr QLatin1StringView kNotes{"notes"};
    static constexpr QLatin1StringView kDate{"date"};

    explicit NeighbourTxView(js::Record record) : RecordView(std::move(record)) {}

    QString type() const { return text(kType); }
    bool isSend() const { return type() == QLatin1StringView("send"); }
    bool isReturn() const { return type() == QLatin1StringView("return"); }
    // Its lines; none for cash (or a value that is no list).
    js::List items() const { return list(kItems); }
    // Number() of the total, NaN as 0.
    double totalValue() const { return number(kTotalValue); }
    QString givenNotes() const { return given(kNotes); }
    js::Value date() const { return raw(kDate); }
};

// A line of an exchange, and of the lines the page hands to the store.
class NeighbourLineView : public RecordView
{
public:
    static constexpr QLatin1StringView kStockId{"stockId"};
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kQty{"qty"};
    static constexpr QLatin1StringView kUnitValue{"unitValue"};

    explicit NeighbourLineView(js::Record record) : RecordView(std::move(record)) {}

    QString name() const { return text(kName); }
    // parseFloat of each, NaN as 0.
    double qty() const { return leadingNumber(kQty); }
    double unitValue() const { return leadingNumber(kUnitValue); }
};

// A row of the store's item tally of one neighbour: sent, returned, still out.
class NeighbourTallyView : public RecordView
{
public:
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kSentQty{"sentQty"};
    static constexpr QLatin1StringView kReturnedQty{"returnedQty"};
    static constexpr QLatin1StringView kRemainingQty{"remainingQty"};

    explicit NeighbourTallyView(js::Record record) : RecordView(std::move(record)) {}

    QString name() const { return text(kName); }
    double sent() const { return leadingNumber(kSentQty); }
    double returned() const { return leadingNumber(kReturnedQty); }
    double remaining() const { return leadingNumber(kRemainingQty); }
};

// The cloud's reply of the pharmacy's current account with the
// administration, and one of its entries. Amounts are read as Number() reads
// them: an absent or null amount is 0, an unreadable one NaN (shown as such).
class LedgerReplyView : public RecordView
{
public:
    static constexpr QLatin1StringView kBalance{"balance"};
    static constexpr QLatin1StringView kTotalDebit{"total_debit"};
    static constexpr QLatin1StringView kTotalCredit{"total_credit"};
    static constexpr QLatin1StringView kEntries{"entries"};

    explicit LedgerReplyView(js::Record record) : RecordView(std::move(record)) {}

    js::Value balance() const { return raw(kBalance); }
    js::Value totalDebit() const { return raw(kTotalDebit); }
    js::Value totalCredit() const { return raw(kTotalCredit); }
};

class LedgerEntryView : public RecordView
{
public:
    static constexpr QLatin1StringView kCreatedAt{"created_at"};
    static constexpr QLatin1StringView kType{"type"};
    static constexpr QLatin1StringView kAmount{"amount"};
    static constexpr QLatin1StringView kBalanceAfter{"balance_after"};
    static constexpr QLatin1StringView kDescription{"description"};

    explicit LedgerEntryView(js::Record record) : RecordView(std::move(record)) {}

    js::Value createdAt() const { return raw(kCreatedAt); }
    QString type() const { return text(kType); }
    js::Value amount() const { return raw(kAmount); }
    js::Value balanceAfter() const { return raw(kBalanceAfter); }
    // Untouched: the list shows String() of it, "undefined" when absent.
    js::Value description() const { return raw(kDescription); }
};

} // namespace vamlor::acc
