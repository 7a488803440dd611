#include "models/market/market_writes.h"

#include "core/api/api_client.h"
#include "core/api/path_segment.h"
#include "core/js/json.h"
#include "models/kit/reply_values.h"
#include "core/platform/random_source.h"

namespace vamlor::models::market {

using namespace vamlor::js;
using api::pathSegment;

namespace {

Value nullIfEmpty(const QString &text)
{
    return text.isEmpty() ? Value(nullptr) : Value(text);
}

QString seg(const QString &id)
{
    return pathSegment(id);
}

} // namespace

QString newIdempotencyKey()
{
    return QString::fromLatin1(platform::RandomSource::instance().secureBytes(16).toHex());
}

QByteArray RepeatKeys::requestOf(const QString &method, const QString &path, const Value &body)
{
    return method.toUtf8() + ' ' + path.toUtf8() + '\n' + toJson(body);
}

QString RepeatKeys::keyFor(const QByteArray &request)
{
    for (const auto &entry : pending_)
        if (entry.first == request)
            return entry.second;
    if (pending_.size() >= kKept)
        pending_.removeFirst();
    pending_.append({request, newIdempotencyKey()});
    return pending_.last().second;
}

void RepeatKeys::confirmed(const QByteArray &request)
{
    pending_.removeIf([&](const auto &entry) { return entry.first == request; });
}

QCoro::Task<Record> MarketWrites::send(QString method, QString path, Value body, QString token)
{
    const QByteArray request = RepeatKeys::requestOf(method, path, body);
    const std::shared_ptr<RepeatKeys> keys = keys_; // this copy may go while the write is out
    const QString key = keys->keyFor(request);
    auto sending = api::ApiClient::instance().direct(method, path, body, {}, token, kTimeoutMs, key);
    const Value answer = co_await sending;
    keys->confirmed(request);
    co_return asMap(answer).value_or(Record());
}

QCoro::Task<Record> MarketWrites::checkout(List items, QString buyerNote, QString token)
{
    Record body;
    body.insert(QStringLiteral("items"), items);
    body.insert(QStringLiteral("buyer_note"), nullIfEmpty(buyerNote));
    auto sending = send(QStringLiteral("POST"), QStringLiteral("/market/orders"), body, token);
    co_return co_await sending;
}

QCoro::Task<Record> MarketWrites::createListing(Record body, QString token)
{
    auto sending = send(QStringLiteral("POST"), QStringLiteral("/market/listings"), body, token);
    co_return co_await sending;
}

QCoro::Task<Record> MarketWrites::updateListing(QString id, Record body, QString token)
{
    auto sending = send(QStringLiteral("PATCH"), QStringLiteral("/market/listings/") + seg(id), body, token);
    co_return co_await sending;
}

QCoro::Task<Record> MarketWrites::deleteListing(QString id, QString token)
{
    auto sending = send(QStringLiteral("DELETE"), QStringLiteral("/market/listings/") + seg(id), {}, token);
    co_return co_await sending;
}

QCoro::Task<Record> MarketWrites::reportListing(QString id, QString reason, QString note, QString token)
{
    Record body;
    body.insert(QStringLiteral("reason"), reason);
    body.insert(QStringLiteral("note"), nullIfEmpty(note));
    auto sending = send(QStringLiteral("POST"), QStringLiteral("/market/listings/") + seg(id) +
                                                        QStringLiteral("/report"),
                            body, token);
    co_return co_await sending;
}

QCoro::Task<Record> MarketWrites::updateOrderStatus(QString id, QString status, std::optional<QString> note,
                                                   QStringList issueTypes, QString token)
{
    Record body;
    body.insert(QStringLiteral("status"), status);
    body.insert(QStringLiteral("note"), note ? nullIfEmpty(*note) : Value(nullptr));
    if (!issueTypes.isEmpty())
        body.insert(QStringLiteral("issue_types"), List::fromStringList(issueTypes));
    auto sending = send(QStringLiteral("POST"),
                            QStringLiteral("/market/orders/") + seg(id) + QStringLiteral("/status"), body, token);
    co_return co_await sending;
}

QCoro::Task<Record> MarketWrites::payOrder(QString id, double amount, QString method, QString reference,
                                          QString token)
{
    Record body;
    body.insert(QStringLiteral("amount"), _num(amount));
    body.insert(QStringLiteral("method"), method);
    body.insert(QStringLiteral("reference"), nullIfEmpty(reference));
    body.insert(QStringLiteral("note"), nullptr);
    auto sending = send(QStringLiteral("POST"),
                            QStringLiteral("/market/orders/") + seg(id) + QStringLiteral("/pay"), body, token);
    co_return co_await sending;
}

QCoro::Task<Record> MarketWrites::reviewOrder(QString id, int rating, QString comment, QString token)
{
    Record body;
    body.insert(QStringLiteral("rating"), rating);
    body.insert(QStringLiteral("comment"), nullIfEmpty(comment));
    auto sending = send(QStringLiteral("POST"),
                            QStringLiteral("/market/orders/") + seg(id) + QStringLiteral("/review"), body, token);
    co_return co_await sending;
}

QCoro::Task<Record> MarketWrites::createWanted(Record body, QString token)
{
    auto sending = send(QStringLiteral("POST"), QStringLiteral("/market/wanted-requests"), body, token);
    co_return co_await sending;
}

QCoro::Task<Record> MarketWrites::bid(QString requestId, Record body, QString token)
{
    auto sending = send(QStringLiteral("POST"),
                            QStringLiteral("/market/wanted-requests/") + seg(requestId) + QStringLiteral("/bids"),
                            body, token);
    co_return co_await sending;
}

QCoro::Task<Record> MarketWrites::acceptBid(QString requestId, QString bidId, QString token)
{
    auto sending = send(QStringLiteral("POST"),
                            QStringLiteral("/market/wanted-requests/") + seg(requestId) +
                                QStringLiteral("/bids/") + seg(bidId) + QStringLiteral("/accept"),
                            {}, token);
    co_return co_await sending;
}

QCoro::Task<Record> MarketWrites::pledge(QString campaignId, double qty, QString token)
{
    Record body;
    body.insert(QStringLiteral("qty"), _num(qty));
    auto sending = send(QStringLiteral("POST"),
                            QStringLiteral("/group-buy/campaigns/") + seg(campaignId) + QStringLiteral("/pledge"),
                            body, token);
    co_return co_await sending;
}

QCoro::Task<Record> MarketWrites::addWish(QString keyword, QString token)
{
    Record body;
    body.insert(QStringLiteral("keyword"), keyword);
    auto sending = send(QStringLiteral("POST"), QStringLiteral("/market/wishlist"), body, token);
    co_return co_await sending;
}

QCoro::Task<Record> MarketWrites::removeWish(QString id, QString token)
{
    auto sending = send(QStringLiteral("DELETE"), QStringLiteral("/market/wishlist/") + seg(id), {}, token);
    co_return co_await sending;
}

} // namespace vamlor::models::market
