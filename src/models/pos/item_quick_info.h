#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace vamlor::models {

// A stock item's short card at the counter, its reorder flag, the link to its
// ledger, and its price history. Widget-free.
class ItemQuickInfo
{
public:
    // The card as noted when it opens.
    struct Card
    {
        js::Record item;
        QString title;                           // the item's name
        QString barcode;                         // "" for none (shown "—")
        QList<QPair<QString, QString>> facts;    // label, value (the barcode's value is "")
        bool flagged = false;                    // on the list of items to order
        QString reorderLabel;
    };

    // One listed change of price, newest first.
    struct PriceEntry
    {
        QString when;   // "07/03/2025 14:05"
        QString reason; // "" for none
        bool saleChanged = false;
        QString saleText; // "100.00 ← ▲ 120.00 ل.س", read left to right
        bool saleRose = false;
        bool costShown = false;
        QString costText;
    };

    // The pharmacy's item with this id; none when it is not (or no longer) there.
    static std::optional<Card> card(const js::Value &pharmacyId, const js::Value &stockId);
    // Flips the reorder flag: the message to show, refused with an empty
    // message when the item is gone. Right after start-up it waits for the
    // books whole (the frame says so) instead of freezing.
    static QCoro::Task<acc::OpResult<QString>> toggleNeedsReorder(js::Value pharmacyId, js::Value stockId);
    // "/app/item-ledger?item=" + the name as a query component (blanks as "+").
    static QString ledgerLocation(const QString &itemName);

    // The listed changes (newest first). hideCost: purchase prices are hidden
    // (changes of the purchase price alone are then not listed).
    static QList<PriceEntry> priceHistory(const js::Record &item, bool hideCost);
    // The date of the latest price change as text, "" when none.
    static QString lastPricedAt(const js::Record &item);

    static QString noHistoryText() { return QStringLiteral("لا يوجد تغيير مسجَّل في سعر هذا الصنف بعد"); }
};

} // namespace vamlor::models
