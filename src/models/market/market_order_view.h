#pragma once

#include "models/kit/reply_view.h"
#include "models/market/market_orders.h"

namespace vamlor::models::market {

// The other side of an order (its "buyer" or "seller"): a seller's badges read
// the whole record.
class OrderPartyView : public ReplyView
{
public:
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kPhone{"phone"};
    static constexpr QLatin1StringView kAddress{"address"};

    explicit OrderPartyView(js::Record record) : ReplyView(std::move(record)) {}

    QString name() const { return text(kName); }
    // The name, or an em dash when none is given.
    QString nameOrDash() const;
    std::optional<QString> phone() const { return givenText(kPhone); }
    std::optional<QString> address() const { return givenText(kAddress); }
};

// One line of an order: the price and total by their leading number, as the
// server may send them as text.
class OrderItemView : public ReplyView
{
public:
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kQty{"qty"};
    static constexpr QLatin1StringView kUnitPrice{"unit_price"};
    static constexpr QLatin1StringView kLineTotal{"line_total"};

    explicit OrderItemView(js::Record record) : ReplyView(std::move(record)) {}

    QString name() const { return text(kName); }
    QString qty() const { return text(kQty); }
    double unitPrice() const { return leadingNumber(kUnitPrice); }
    double lineTotal() const { return leadingNumber(kLineTotal); }
};

// One event of an order's tracking.
class OrderEventView : public ReplyView
{
public:
    static constexpr QLatin1StringView kEvent{"event"};
    static constexpr QLatin1StringView kNote{"note"};
    static constexpr QLatin1StringView kCreatedAt{"created_at"};

    explicit OrderEventView(js::Record record) : ReplyView(std::move(record)) {}

    QString event() const { return text(kEvent); }
    std::optional<QString> note() const { return givenText(kNote); }
    QString day() const { return ReplyView::day(kCreatedAt); }
    QString time() const { return timeOfDay(kCreatedAt); }
};

// The buyer's review of an order.
class OrderReviewView : public ReplyView
{
public:
    static constexpr QLatin1StringView kRating{"rating"};
    static constexpr QLatin1StringView kComment{"comment"};

    explicit OrderReviewView(js::Record record) : ReplyView(std::move(record)) {}

    // As given: the stars read it by their own rule.
    js::Value rating() const { return raw(kRating); }
    std::optional<QString> comment() const { return givenText(kComment); }
};

// A market order, as a row of the orders list and as the "order" of one
// order's reply.
class MarketOrderView : public ReplyView
{
public:
    static constexpr QLatin1StringView kOrder{"order"};
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kOrderNo{"order_no"};
    static constexpr QLatin1StringView kStatus{"status"};
    static constexpr QLatin1StringView kPaymentStatus{"payment_status"};
    static constexpr QLatin1StringView kTotalAmount{"total_amount"};
    static constexpr QLatin1StringView kPaidAmount{"paid_amount"};
    static constexpr QLatin1StringView kCreatedAt{"created_at"};
    static constexpr QLatin1StringView kExpectedDelivery{"expected_delivery_date"};
    static constexpr QLatin1StringView kBuyerNote{"buyer_note"};
    static constexpr QLatin1StringView kBuyer{"buyer"};
    static constexpr QLatin1StringView kSeller{"seller"};
    static constexpr QLatin1StringView kItems{"items"};
    static constexpr QLatin1StringView kEvents{"events"};
    static constexpr QLatin1StringView kReview{"review"};

    explicit MarketOrderView(js::Record record) : ReplyView(std::move(record)) {}
    // The "order" of one order's reply; an empty order when it is no map.
    static MarketOrderView ofReply(const js::Record &reply);

    QString id() const { return text(kId); }
    QString orderNo() const { return text(kOrderNo); }
    QString status() const { return text(kStatus); }
    QString paymentStatus() const { return text(kPaymentStatus); }
    // The total by its leading number ("150.5 ل.س" reads 150.5).
    double totalAmount() const { return leadingNumber(kTotalAmount); }
    // What is left to pay: the total less what was paid, each by Number().
    double remaining() const { return number(kTotalAmount) - number(kPaidAmount); }
    QString createdDay() const { return day(kCreatedAt); }
    // The expected delivery's day, when one is given.
    std::optional<QString> expectedDeliveryDay() const;
    std::optional<QString> buyerNote() const { return givenText(kBuyerNote); }
    // The other side for the viewer: the seller for a buyer and the other way.
    std::optional<OrderPartyView> counterpart(OrderRole viewer) const;
    QList<OrderItemView> items() const;
    QList<OrderEventView> events() const;
    std::optional<OrderReviewView> review() const;
};

} // namespace vamlor::models::market
