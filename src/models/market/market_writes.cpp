/*
 * Sends the market's changes to the server and hands back the answer's record. Most methods only
 * build a path and a body and pass them to send(), which takes an idempotency key for the request,
 * awaits the client and tells the shared SendKeys how the write ended. The checkout goes past
 * send(): its caller gets the request text from checkoutRequest(), and brings the key itself.
 * Failures reach the caller as exceptions. Arguments are taken by value because the coroutines use
 * them after the caller has moved on.
 */
#include "models/market/market_writes.h"

#include "core/api/api_client.h"
#include "core/api/path_segment.h"
#include "core/js/json.h"
#include "models/kit/reply_values.h"

namespace vamlor::models::market {

using namespace vamlor::js;
using api::pathSegment;

namespace {

// Optional texts travel as an explicit null when left blank, so their field stays in the body.
Value nullIfEmpty(const QString &text)
{
    return text.isEmpty() ? Value(nullptr) : Value(text);
}

// The ids placed in this class's paths pass through here; a new path should do the same rather
// than join a raw id.
QString seg(const QString &id)
{
    return pathSegment(id);
}

} // namespace

QCoro::Task<Record> MarketWrites::send(QString method, QString path, Value body, QString token)
{
    // The key hangs on method, path and body. The token is not part of this text, so a new login
    // alone does not change the request.
    const QString request = SendKeys::requestOf(method, path, body);
    const std::shared_ptr<SendKeys> keys = keys_; // this copy may go while the write is out
    const QString key = keys->keyFor(request);
    Value answer;
    try {
        // After this await the object may be gone. The code below uses only locals and parameters,
        // which live in the coroutine's frame, and must not touch a member.
        auto sending = api::ApiClient::instance().direct(method, path, body, {}, token, kTimeoutMs, key);
        answer = co_await sending;
    } catch (...) {
        // SendKeys is told of the failure with its exception before the caller sees it, so its
        // record of the request is settled by the time a retry asks for a key.
        keys->ended(request, std::current_exception());
        throw;
    }
    keys->ended(request);
    // An answer that is no object still means the write went through, so it gives an empty record
    // and no error.
    co_return asMap(answer).value_or(Record());
}

Record MarketWrites::checkoutBody(List items, const QString &buyerNote)
{
    Record body;
    body.insert(QStringLiteral("items"), items);
    body.insert(QStringLiteral("buyer_note"), nullIfEmpty(buyerNote));
    return body;
}

// Method and path must stay the same as in checkout(), or the key would be tied to a text other
// than the request really sent.
QString MarketWrites::checkoutRequest(const Record &body)
{
    return SendKeys::requestOf(QStringLiteral("POST"), QStringLiteral("/market/orders"), body);
}

// Static and without SendKeys: the caller must pass the same key again when it repeats the same
// cart, and gets no bookkeeping from here.
QCoro::Task<Record> MarketWrites::checkout(Record body, QString token, QString idempotencyKey)
{
    auto sending = api::ApiClient::instance().direct(QStringLiteral("POST"), QStringLiteral("/market/orders"), body, {},
                                                     token, kTimeoutMs, idempotencyKey);
    const Value answer = co_await sending;
    co_return asMap(answer).value_or(Record());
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
    // A delete carries no body, so its key rests on the method and the path with the id.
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
    // No note and an empty note both send null; the field itself is never left out.
    body.insert(QStringLiteral("note"), note ? nullIfEmpty(*note) : Value(nullptr));
    // Unlike the note, the issue types are left out when there are none, so the server sees no
    // empty list.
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
    // This call offers no note to its callers, but the field is still sent, as null.
    body.insert(QStringLiteral("note"), nullptr);
    auto sending = send(QStringLiteral("POST"),
                            QStringLiteral("/market/orders/") + seg(id) + QStringLiteral("/pay"), body, token);
    co_return co_await sending;
}

QCoro::Task<Record> MarketWrites::reviewOrder(QString id, int rating, QString comment, QString token)
{
    Record body;
    // The rating goes out as given; its range is not checked here.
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

// Both ids are in the path, which therefore tells the request of one bid from that of another
// although neither has a body.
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
    // The keyword is sent as it is, an empty one too; it does not become null as the optional
    // notes do.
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
