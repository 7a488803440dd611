#pragma once

#include "core/js/value.h"
#include "models/kit/send_keys.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace vamlor::models::market {

// The market's writes. They are sent now or never: a market write is never
// put in the outbox (it would be sent later while its form or cart is still
// on screen to be pressed again). Offline, the call fails with the client's
// offline ApiException and nothing is kept. Every write carries an
// Idempotency-Key from the writes' SendKeys, the checkout the key its cart
// keeps.
class MarketWrites
{
public:
    // Writes made through copies share the keys.
    explicit MarketWrites(std::shared_ptr<SendKeys> keys = std::make_shared<SendKeys>()) : keys_(std::move(keys)) {}

    static constexpr int kTimeoutMs = 20000;

    // The checkout's request {items, buyer_note (null when empty)}, and its
    // text for the key.
    static js::Record checkoutBody(js::List items, const QString &buyerNote);
    static QString checkoutRequest(const js::Record &body);
    static QCoro::Task<js::Record> checkout(js::Record body, QString token, QString idempotencyKey);
    QCoro::Task<js::Record> createListing(js::Record body, QString token);
    QCoro::Task<js::Record> updateListing(QString id, js::Record body, QString token);
    QCoro::Task<js::Record> deleteListing(QString id, QString token);
    QCoro::Task<js::Record> reportListing(QString id, QString reason, QString note, QString token);
    QCoro::Task<js::Record> updateOrderStatus(QString id, QString status, std::optional<QString> note,
                                              QStringList issueTypes, QString token);
    QCoro::Task<js::Record> payOrder(QString id, double amount, QString method, QString reference,
                                     QString token);
    QCoro::Task<js::Record> reviewOrder(QString id, int rating, QString comment, QString token);
    QCoro::Task<js::Record> createWanted(js::Record body, QString token);
    QCoro::Task<js::Record> bid(QString requestId, js::Record body, QString token);
    QCoro::Task<js::Record> acceptBid(QString requestId, QString bidId, QString token);
    QCoro::Task<js::Record> pledge(QString campaignId, double qty, QString token);
    QCoro::Task<js::Record> addWish(QString keyword, QString token);
    QCoro::Task<js::Record> removeWish(QString id, QString token);

private:
    QCoro::Task<js::Record> send(QString method, QString path, js::Value body, QString token);

    std::shared_ptr<SendKeys> keys_;
};

} // namespace vamlor::models::market
