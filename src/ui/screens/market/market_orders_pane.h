#pragma once

#include "models/market/market_orders.h"
#include "models/market/market_writes.h"
#include "ui/screens/market/market_common.h"

#include <functional>

class QVBoxLayout;

namespace vamlor::ui {

class KvListToolbar;
class KvButton;

// The orders tab: the orders the pharmacy placed (buyer) or received
// (seller), page by page; each opens the order dialog.
class MarketOrdersPane : public MarketPane
{
    Q_OBJECT

public:
    explicit MarketOrdersPane(QWidget *parent = nullptr);
    void reload() override;
    void setRole(models::market::OrderRole role);
    models::market::OrderRole role() const { return role_; }
    KvListToolbar *list() const { return list_; }

private:
    void mountList();

    models::market::OrderRole role_ = models::market::OrderRole::Buyer;
    std::optional<QString> token_;
    bool ready_ = false;
    KvButton *buyerPill_;
    KvButton *sellerPill_;
    QVBoxLayout *area_;
    KvListToolbar *list_ = nullptr;
    QWidget *placeholder_ = nullptr;
};

// The order dialog: header, items, tracking, the actions the viewer has,
// receipt, payment and review. onDone runs after each successful action.
QCoro::Task<> showMarketOrder(QPointer<QWidget> context, QString orderId, std::function<void()> onDone,
                              models::market::OrderRole role);
// The order dialog over a reply of GET "/market/orders/<id>" already in hand;
// its actions are sent with token.
QCoro::Task<> showMarketOrderReply(QPointer<QWidget> context, js::Record reply, std::function<void()> onDone,
                                   models::market::OrderRole role, QString token);

} // namespace vamlor::ui
