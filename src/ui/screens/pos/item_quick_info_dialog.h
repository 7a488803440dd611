#pragma once

#include "core/js/value.h"
#include "models/pos/item_quick_info.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

namespace vamlor::ui {

// The price changes of a stock item, newest first; purchase prices hidden
// when hideCost (the staff member may not see them).
class PriceHistoryListView : public QWidget
{
    Q_OBJECT

public:
    PriceHistoryListView(const js::Record &item, bool hideCost, QWidget *parent = nullptr);
};

// What the quick card's buttons do beyond the dialog itself.
struct ItemQuickInfoActions
{
    // Adds one pack to the cart; the text the cart answers ("" for none).
    std::function<QString(const QString &stockId)> addToCart;
    // Opens the full item card.
    std::function<void(const QString &stockId)> openItemCard;
    // Goes to a location of the frame (the item ledger).
    std::function<void(const QString &location)> go;
};

// The quick card of a stock item of the pharmacy: seven facts and five
// buttons (item card, ledger, prices, add to cart, reorder flag). Opens
// nothing for an item that is not there. hideCost is read by the caller from
// the page's staff access (dialogs lie outside it).
QCoro::Task<> openItemQuickInfo(QWidget *context, js::Value pharmacyId, js::Value stockId, bool hideCost,
                                ItemQuickInfoActions actions);

// The price history dialog of a stock item.
QCoro::Task<> viewItemPriceHistory(QWidget *context, js::Value pharmacyId, js::Value stockId, bool hideCost);

} // namespace vamlor::ui
