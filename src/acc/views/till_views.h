#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over one movement of a till session (an element of its
// "movements").
class TillMovementView : public RecordView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kType{"type"};
    static constexpr QLatin1StringView kAmount{"amount"};
    static constexpr QLatin1StringView kReason{"reason"};
    static constexpr QLatin1StringView kTime{"time"};
    static constexpr QLatin1StringView kSource{"source"};
    static constexpr QLatin1StringView kSaleId{"saleId"};
    static constexpr QLatin1StringView kUserName{"userName"};
    // The types as stored: money into the drawer and out of it.
    static QString inType() { return QStringLiteral("in"); }
    static QString outType() { return QStringLiteral("out"); }

    explicit TillMovementView(js::Record record) : RecordView(std::move(record)) {}

    js::Value idValue() const { return raw(kId); }
    // Exactly the stored text "in" or "out"; any other type is neither.
    bool isIn() const { return raw(kType) == js::Value(inType()); }
    bool isOut() const { return raw(kType) == js::Value(outType()); }
    double amount() const { return number(kAmount); }
    // The reason as text ("" when absent or null).
    QString reason() const { return text(kReason); }
    // The reason when it is stored as text, else "": a number is no reason.
    QString reasonIfText() const;
    js::Value time() const { return raw(kTime); }
};

// A typed view over a record of the TILL collection: one cashier session.
class TillSessionView : public RecordView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kPharmacyId{"pharmacyId"};
    static constexpr QLatin1StringView kStatus{"status"};
    static constexpr QLatin1StringView kCashierId{"cashierId"};
    static constexpr QLatin1StringView kCashierName{"cashierName"};
    static constexpr QLatin1StringView kOpenedBy{"openedBy"};
    static constexpr QLatin1StringView kOpenTime{"openTime"};
    static constexpr QLatin1StringView kCloseTime{"closeTime"};
    static constexpr QLatin1StringView kOpeningBalance{"openingBalance"};
    static constexpr QLatin1StringView kCurrentBalance{"currentBalance"};
    static constexpr QLatin1StringView kActualBalance{"actualBalance"};
    static constexpr QLatin1StringView kDiff{"diff"};
    static constexpr QLatin1StringView kCloseNotes{"closeNotes"};
    static constexpr QLatin1StringView kMovements{"movements"};
    static QString closedStatus() { return QStringLiteral("closed"); }

    explicit TillSessionView(js::Record record) : RecordView(std::move(record)) {}

    js::Value idValue() const { return raw(kId); }
    bool isClosed() const { return raw(kStatus) == js::Value(closedStatus()); }
    // The cashier's name when stored as text, else "".
    QString cashierName() const;
    bool hasOpenTime() const { return flag(kOpenTime); }
    js::Value openTime() const { return raw(kOpenTime); }
    js::Value closeTime() const { return raw(kCloseTime); }
    double openingBalance() const { return number(kOpeningBalance); }
    double currentBalance() const { return number(kCurrentBalance); }
    double actualBalance() const { return number(kActualBalance); }
    // The notes when stored as text, else "".
    QString closeNotes() const;
    // The movements in the order they were made; none when no list.
    js::List movements() const { return list(kMovements); }
};

} // namespace vamlor::acc
