#pragma once

#include "core/js/value.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace vamlor::models::market {

// Keys of writes that have not been confirmed yet: the same request sent
// again (same method, path and body) goes with the same key, so that the
// server applies it once even when the answer of the first sending was lost.
// A confirmed request gives its key up; the next one of the same content is
// a new write.
class RepeatKeys
{
public:
    QString keyFor(const QByteArray &request);
    void confirmed(const QByteArray &request);
    static QByteArray requestOf(const QString &method, const QString &path, const js::Value &body);

private:
    static constexpr int kKept = 32;
    QList<QPair<QByteArray, QString>> pending_;
};

// A fresh idempotency key: 128 random bits as hex.
QString newIdempotencyKey();

// The market's writes. They are sent now or never: a market write is never
// put in the outbox (it would be sent later while its form or cart is still
// on screen to be pressed again). Offline, the call fails with the client's
// offline ApiException and nothing is kept. Every write carries an
// Idempotency-Key from the caller's RepeatKeys.
class MarketWrites
{
public:
    // Writes made through copies share the keys.
    explicit MarketWrites(std::shared_ptr<RepeatKeys> keys = std::make_shared<RepeatKeys>()) : keys_(std::move(keys)) {}

    static constexpr int kTimeoutMs = 20000;

    QCoro::Task<js::Record> checkout(js::List items, QString buyerNote, QString token);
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

    std::shared_ptr<RepeatKeys> keys_;
};

} // namespace vamlor::models::market
