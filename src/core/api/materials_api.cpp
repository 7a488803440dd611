/*
 * Maps the catalogue, market, warehouse, notice and invoice endpoints onto the shared API client.
 * The methods build a path and a query or body, then go through get(), post() or sendNow(), or
 * straight to the client for PATCH and DELETE on market data; m() reduces the answer to a record.
 * Writes passed to post() may be queued by the client, while sendNow() and the safety checks use
 * its direct call because their callers need the real answer. Errors from the client pass through
 * to the caller, except in safetyCheck(), which turns them into a result.
 */
#include "core/api/materials_api.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/path_segment.h"
#include "core/api/transport_error.h"
#include "core/js/js_values.h"

#include <QLatin1StringView>

namespace vamlor::api {
namespace {

// Our own texts for a check that got no usable answer without a client
// message of its own.
const QString kCheckUnreadable = QStringLiteral("تعذّر إجراء الفحص — ردّ الخادم غير مفهوم");
const QString kCheckFailed = QStringLiteral("تعذّر إجراء الفحص");

using L = QLatin1StringView;

// For body fields: an empty text is sent as an explicit null, so the key is still present. Query
// parameters use insertIfNotEmpty() instead, which leaves the key out. Text of blanks only is not
// empty for either of them.
js::Value nullIfEmpty(const QString &text)
{
    return text.isEmpty() ? js::Value(nullptr) : js::Value(text);
}

void insertIfNotEmpty(js::Record &map, L key, const QString &text)
{
    if (!text.isEmpty())
        map.insert(key, text);
}

js::Record statusOpen()
{
    js::Record query;
    query.insert(L("status"), QStringLiteral("open"));
    return query;
}

} // namespace

// Empty until the application sets it; pharmacyToken() then answers an empty string, because
// calling an unset std::function would throw.
std::function<QString()> MaterialsApi::pharmacyTokenSource;

MaterialsApi &MaterialsApi::instance()
{
    static MaterialsApi api;
    return api;
}

// Asks the source on each call and keeps no copy, so a token that changes is picked up by the next
// request.
QString MaterialsApi::pharmacyToken() const
{
    return pharmacyTokenSource ? pharmacyTokenSource() : QString();
}

// An answer that is not a map, such as a list, a text or null, becomes an empty record. Callers
// can therefore look up keys without checking the type, but cannot tell such an answer from an
// empty map.
js::Record MaterialsApi::m(const js::Value &answer)
{
    return answer.isMap() ? answer.toMap() : js::Record();
}

// Drops filters that are null, undefined or an empty string and keeps all others, zero and false
// included: {status: "", city: null, page: 0} becomes {page: 0}.
js::Record MaterialsApi::qs(const js::Record &filters)
{
    js::Record out;
    for (auto it = filters.cbegin(); it != filters.cend(); ++it) {
        const js::Value &value = it.value();
        if (value.isNull() || value.isUndefined() || (value.isString() && value.toString().isEmpty()))
            continue;
        out.insert(it.key(), value);
    }
    return out;
}

// The arguments of these coroutines are taken by value because the call suspends: a reference to a
// caller's temporary could dangle by the time the body goes on.
QCoro::Task<js::Record> MaterialsApi::get(QString path, js::Record query, QString token)
{
    co_return m(co_await ApiClient::instance().get(path, token, query));
}

// `description` is a readable label for the write that travels with it to the client;
// createMaterial() and einvoiceSubmit() build theirs from the body.
QCoro::Task<js::Record> MaterialsApi::post(QString path, js::Value body, QString token, QString description)
{
    co_return m(co_await ApiClient::instance().post(path, body, token, description));
}

// For writes that must reach the server now or fail in front of the user. The 15000 is the time
// limit in milliseconds, in the place where safetyCheck() passes its own. The idempotency key is
// handed on as given; none is made here.
QCoro::Task<js::Record> MaterialsApi::sendNow(QString method, QString path, js::Value body, QString token,
                                              QString idempotencyKey)
{
    co_return m(co_await ApiClient::instance().direct(method, path, body, {}, token, 15000, idempotencyKey));
}

// --- catalogue, categories, active substances ------------------------------

QCoro::Task<js::Record> MaterialsApi::searchMaterials(QString q, int perPage, MaterialSearch options)
{
    js::Record query;
    insertIfNotEmpty(query, L("q"), q);
    insertIfNotEmpty(query, L("category_id"), options.categoryId);
    insertIfNotEmpty(query, L("atc_code"), options.atcCode);
    if (perPage > 0)
        query.insert(L("per_page"), perPage);
    if (options.page)
        query.insert(L("page"), *options.page);
    co_return co_await get(QStringLiteral("/materials"), query);
}

QCoro::Task<js::Record> MaterialsApi::getMaterial(QString id)
{
    co_return co_await get(QStringLiteral("/materials/") + pathSegment(id));
}

QCoro::Task<js::Record> MaterialsApi::getAlternatives(QString id)
{
    co_return co_await get(QStringLiteral("/materials/") + pathSegment(id) + QStringLiteral("/alternatives"));
}

QCoro::Task<js::Record> MaterialsApi::catalogSync(QStringList ids)
{
    js::Record query;
    // The ids go out as one comma-separated parameter, so 3, 7 and 12 are sent as "3,7,12"; an id
    // must not contain a comma itself.
    query.insert(L("ids"), ids.join(QLatin1Char(',')));
    co_return co_await get(QStringLiteral("/materials/catalog-sync"), query);
}

QCoro::Task<js::Record> MaterialsApi::createMaterial(js::Record body, QString token)
{
    // The name is read only for the label shown with the write; the body is sent unchanged,
    // whether or not it holds a name.
    const QString name = js::escStr(js::jget(body, L("name")));
    co_return co_await post(QStringLiteral("/materials"), body, token,
                            QStringLiteral("إضافة مادة ") + QLatin1Char('"') + name + QLatin1Char('"'));
}

QCoro::Task<js::Record> MaterialsApi::reportMaterialIssue(QString id, QString note, QString token)
{
    js::Record body;
    body.insert(L("note"), note);
    co_return co_await post(QStringLiteral("/materials/") + pathSegment(id) + QStringLiteral("/report-issue"),
                            body, token, QStringLiteral("إبلاغ عن خطأ بصنف"));
}

QCoro::Task<js::Record> MaterialsApi::myMaterialRequests(QString token)
{
    co_return co_await get(QStringLiteral("/material-requests/mine"), {}, token);
}

QCoro::Task<js::Record> MaterialsApi::submitMaterialRequest(js::Record body, QString token)
{
    co_return co_await post(QStringLiteral("/material-requests"), body, token);
}

QCoro::Task<js::Record> MaterialsApi::getTree(QString type)
{
    js::Record query;
    // An empty type leaves the parameter out, so the choice of tree falls to the server.
    insertIfNotEmpty(query, L("type"), type);
    co_return co_await get(QStringLiteral("/categories"), query);
}

QCoro::Task<js::Record> MaterialsApi::createCategory(js::Record body, QString token)
{
    co_return co_await post(QStringLiteral("/categories"), body, token);
}

QCoro::Task<js::Record> MaterialsApi::searchAtc(QString q)
{
    js::Record query;
    // Sent even when empty, unlike the `q` of searchMaterials(), so the request always carries the
    // parameter.
    query.insert(L("q"), q);
    co_return co_await get(QStringLiteral("/atc-substances"), query);
}

// Uses the same endpoint as searchAtc(); the server tells the two requests apart by `level4` in
// place of `q`.
QCoro::Task<js::Record> MaterialsApi::getAtcSubstanceChildren(QString level4)
{
    js::Record query;
    query.insert(L("level4"), level4);
    co_return co_await get(QStringLiteral("/atc-substances"), query);
}

QCoro::Task<js::Record> MaterialsApi::getSubstanceInfo(QString code, QString name)
{
    // The code identifies the substance in the path; the name is an optional extra and is left out
    // when empty.
    js::Record query;
    insertIfNotEmpty(query, L("name"), name);
    co_return co_await get(QStringLiteral("/atc-substances/") + pathSegment(code) + QStringLiteral("/info"),
                           query);
}

// --- safety checks -----------------------------------------------------------

QCoro::Task<SafetyCheckResult> MaterialsApi::checkDrugInteractions(js::List materialIds)
{
    co_return co_await safetyCheck(QStringLiteral("/drug-interactions/check"), materialIds, {});
}

QCoro::Task<SafetyCheckResult> MaterialsApi::checkCustomerAllergy(QString customerId, js::List materialIds,
                                                                  QString token)
{
    // A sale without a usable customer id has nobody to check against: the
    // point of sale shows "not checked", it must not fail the sale.
    if (customerId.trimmed().isEmpty() || customerId == u"." || customerId == u"..") {
        // The result keeps its default state and only gains a message, just as after a failed
        // request, so the caller needs no separate case for a sale without a customer.
        SafetyCheckResult result;
        result.message = kCheckFailed;
        co_return result;
    }
    co_return co_await safetyCheck(QStringLiteral("/customers/") + pathSegment(customerId) +
                                       QStringLiteral("/check-allergy"),
                                   materialIds, token);
}

// Runs a check and reports the outcome as a value: only an answer that is a map sets the state to
// Checked. An unreadable answer, an API error or a transport error leaves the default state with a
// message, so a caller must test the state before it reads `answer`. Exceptions of other types
// still pass through.
QCoro::Task<SafetyCheckResult> MaterialsApi::safetyCheck(QString path, js::List materialIds, QString token)
{
    // Queued, a check would be answered long after the sale it was for, and
    // the caller would have been told "saved" instead of "not checked".
    js::Record body;
    body.insert(L("material_ids"), materialIds);
    SafetyCheckResult result;
    try {
        // Has its own time limit, separate from the one in sendNow(), so the wait at the point of
        // sale can be set without touching other writes.
        const js::Value answer = co_await ApiClient::instance().direct(QStringLiteral("POST"), path, body, {},
                                                                       token, safetyCheckTimeoutMs_);
        if (answer.isMap()) {
            result.state = SafetyCheckResult::State::Checked;
            result.answer = answer.toMap();
        } else {
            result.message = kCheckUnreadable;
        }
    } catch (const ApiException &e) {
        // Here the server's or client's own message is shown, and `offline` lets the caller tell a
        // missing connection from a refusal.
        result.message = e.message();
        result.offline = e.offline();
    } catch (const TransportError &) {
        result.message = kCheckFailed;
    }
    co_return result;
}

// --- pharmacy market -----------------------------------------------------------

QCoro::Task<js::Record> MaterialsApi::browseMarket(int perPage, QString token, MarketFilter filter)
{
    js::Record query;
    insertIfNotEmpty(query, L("q"), filter.q);
    insertIfNotEmpty(query, L("category_id"), filter.categoryId);
    // The price bounds are texts, and only an empty one is skipped: a minimum of "0" is sent as a
    // real bound.
    insertIfNotEmpty(query, L("min_price"), filter.minPrice);
    insertIfNotEmpty(query, L("max_price"), filter.maxPrice);
    // Sent with every browse, so the pharmacy's own offers stay out; those come from
    // myMarketListings().
    query.insert(L("exclude_mine"), QStringLiteral("1"));
    if (perPage > 0)
        query.insert(L("per_page"), perPage);
    co_return co_await get(QStringLiteral("/market/listings"), query, token);
}

QCoro::Task<js::Record> MaterialsApi::myMarketListings(js::Record filters, QString token)
{
    co_return co_await get(QStringLiteral("/market/listings-mine"), qs(filters), token);
}

QCoro::Task<js::Record> MaterialsApi::createMarketListing(js::Record body, QString token)
{
    co_return co_await post(QStringLiteral("/market/listings"), body, token);
}

QCoro::Task<js::Record> MaterialsApi::updateMarketListing(QString id, js::Record body, QString token)
{
    const QString path = QStringLiteral("/market/listings/") + pathSegment(id);
    // Goes to the client itself because get() and post() do not cover PATCH; m() is applied here
    // so that the answer has the same form as elsewhere.
    co_return m(co_await ApiClient::instance().patch(path, body, token));
}

QCoro::Task<js::Record> MaterialsApi::deleteMarketListing(QString id, QString token)
{
    const QString path = QStringLiteral("/market/listings/") + pathSegment(id);
    // As with the update, m() is applied by hand; a reply without a map body gives an empty
    // record, which is no sign of failure.
    co_return m(co_await ApiClient::instance().remove(path, token));
}

QCoro::Task<js::Record> MaterialsApi::reportMarketListing(QString id, QString reason, QString note,
                                                          QString token)
{
    js::Record body;
    body.insert(L("reason"), reason);
    // The note is optional to the user, but its key is always sent, as null when nothing was
    // written.
    body.insert(L("note"), nullIfEmpty(note));
    co_return co_await post(QStringLiteral("/market/listings/") + pathSegment(id) + QStringLiteral("/report"),
                            body, token);
}

QCoro::Task<js::Record> MaterialsApi::checkoutMarketCart(js::List items, QString buyerNote, QString token)
{
    js::Record body;
    body.insert(L("items"), items);
    body.insert(L("buyer_note"), nullIfEmpty(buyerNote));
    co_return co_await post(QStringLiteral("/market/orders"), body, token);
}

QCoro::Task<js::Record> MaterialsApi::listMarketOrders(QString role, js::Record filters, QString token)
{
    // A filter named role wins over the argument but keeps the first place.
    js::Record query;
    query.insert(L("role"), role);
    for (auto it = filters.cbegin(); it != filters.cend(); ++it)
        query.insert(it.key(), it.value());
    // qs() runs after the merge, so it also cleans the role. With role "buyer" and filters {role:
    // "seller", status: ""} the query is {role: "seller"}; a null role among the filters removes
    // the parameter altogether.
    co_return co_await get(QStringLiteral("/market/orders"), qs(query), token);
}

QCoro::Task<js::Record> MaterialsApi::getMarketOrder(QString id, QString token)
{
    co_return co_await get(QStringLiteral("/market/orders/") + pathSegment(id), {}, token);
}

QCoro::Task<js::Record> MaterialsApi::updateMarketOrderStatus(QString id, QString status,
                                                              std::optional<QString> note, js::Record extra,
                                                              QString token)
{
    js::Record body;
    body.insert(L("status"), status);
    // A note that is not given and one that is empty both go out as null, so the server sees no
    // difference between them.
    body.insert(L("note"), note ? nullIfEmpty(*note) : js::Value(nullptr));
    // Inserted last, so an entry of `extra` replaces a field of the same name: {note: "late"}
    // overrides the null set above, and a `status` in it would override the argument. Unlike list
    // filters, these entries are not passed through qs(), so nulls are sent.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        body.insert(it.key(), it.value());
    co_return co_await post(QStringLiteral("/market/orders/") + pathSegment(id) + QStringLiteral("/status"),
                            body, token);
}

QCoro::Task<js::Record> MaterialsApi::payMarketOrder(QString id, double amount, QString method,
                                                     QString reference, QString token)
{
    js::Record body;
    body.insert(L("amount"), amount);
    body.insert(L("method"), method);
    body.insert(L("reference"), nullIfEmpty(reference));
    // There is no argument for a note, so the field is sent as a fixed null beside the optional
    // reference.
    body.insert(L("note"), nullptr);
    co_return co_await post(QStringLiteral("/market/orders/") + pathSegment(id) + QStringLiteral("/pay"),
                            body, token);
}

QCoro::Task<js::Record> MaterialsApi::submitMarketOrderReview(QString id, int rating, QString comment,
                                                              QString token)
{
    js::Record body;
    body.insert(L("rating"), rating);
    body.insert(L("comment"), nullIfEmpty(comment));
    co_return co_await post(QStringLiteral("/market/orders/") + pathSegment(id) + QStringLiteral("/review"),
                            body, token);
}

// Lists open requests only, since the status is fixed by statusOpen(), and passes no token.
QCoro::Task<js::Record> MaterialsApi::listWantedRequests()
{
    co_return co_await get(QStringLiteral("/market/wanted-requests"), statusOpen());
}

QCoro::Task<js::Record> MaterialsApi::createWantedRequest(js::Record body, QString token)
{
    co_return co_await post(QStringLiteral("/market/wanted-requests"), body, token);
}

QCoro::Task<js::Record> MaterialsApi::bidOnWantedRequest(QString id, js::Record body, QString token)
{
    co_return co_await post(
        QStringLiteral("/market/wanted-requests/") + pathSegment(id) + QStringLiteral("/bids"), body, token);
}

// Both ids are put through pathSegment() one by one, since the path names the request and the bid
// inside it. The action has no fields, so the body is undefined and not an empty record.
QCoro::Task<js::Record> MaterialsApi::acceptWantedBid(QString id, QString bidId, QString token)
{
    co_return co_await post(QStringLiteral("/market/wanted-requests/") + pathSegment(id) +
                                QStringLiteral("/bids/") + pathSegment(bidId) + QStringLiteral("/accept"),
                            js::jsUndefined(), token);
}

// Like the wanted requests, limited to open campaigns and asked for without a token.
QCoro::Task<js::Record> MaterialsApi::listGroupBuyCampaigns()
{
    co_return co_await get(QStringLiteral("/group-buy/campaigns"), statusOpen());
}

QCoro::Task<js::Record> MaterialsApi::pledgeGroupBuy(QString id, double qty, QString token)
{
    js::Record body;
    // The quantity is a double and is sent as a number, so fractions survive.
    body.insert(L("qty"), qty);
    co_return co_await post(
        QStringLiteral("/group-buy/campaigns/") + pathSegment(id) + QStringLiteral("/pledge"), body, token);
}

QCoro::Task<js::Record> MaterialsApi::listWishlist(QString token)
{
    co_return co_await get(QStringLiteral("/market/wishlist"), {}, token);
}

QCoro::Task<js::Record> MaterialsApi::addWishlistItem(js::Record body, QString token)
{
    co_return co_await post(QStringLiteral("/market/wishlist"), body, token);
}

QCoro::Task<js::Record> MaterialsApi::removeWishlistItem(QString id, QString token)
{
    const QString path = QStringLiteral("/market/wishlist/") + pathSegment(id);
    co_return m(co_await ApiClient::instance().remove(path, token));
}

// --- warehouse ordering ----------------------------------------------------------

QCoro::Task<js::Record> MaterialsApi::warehouseItems(QString q, QString manufacturer, QString token)
{
    js::Record query;
    insertIfNotEmpty(query, L("q"), q);
    insertIfNotEmpty(query, L("manufacturer"), manufacturer);
    co_return co_await get(QStringLiteral("/warehouse/items"), query, token);
}

QCoro::Task<js::Record> MaterialsApi::warehouseRecentItems(QString token)
{
    co_return co_await get(QStringLiteral("/warehouse/items/recent"), {}, token);
}

QCoro::Task<js::Record> MaterialsApi::warehouseBestSelling(QString token)
{
    co_return co_await get(QStringLiteral("/warehouse/items/best-selling"), {}, token);
}

QCoro::Task<js::Record> MaterialsApi::warehouseManufacturers(QString token)
{
    co_return co_await get(QStringLiteral("/warehouse/manufacturers"), {}, token);
}

QCoro::Task<js::Record> MaterialsApi::warehouseBanners(QString token)
{
    co_return co_await get(QStringLiteral("/warehouse/banners"), {}, token);
}

QCoro::Task<js::Record> MaterialsApi::warehouseDeliverySettings(QString token)
{
    co_return co_await get(QStringLiteral("/warehouse/delivery-settings"), {}, token);
}

QCoro::Task<js::Record> MaterialsApi::warehouseFavorites(QString token)
{
    co_return co_await get(QStringLiteral("/warehouse/favorites"), {}, token);
}

// Takes the id as a raw value and not as text, so a numeric id stays a number in the body. The
// removal takes text because its id goes into the path.
QCoro::Task<js::Record> MaterialsApi::addWarehouseFavorite(js::Value warehouseItemId, QString token)
{
    js::Record body;
    body.insert(L("warehouse_item_id"), warehouseItemId);
    co_return co_await sendNow(QStringLiteral("POST"), QStringLiteral("/warehouse/favorites"), body, token, {});
}

QCoro::Task<js::Record> MaterialsApi::removeWarehouseFavorite(QString id, QString token)
{
    const QString path = QStringLiteral("/warehouse/favorites/") + pathSegment(id);
    co_return co_await sendNow(QStringLiteral("DELETE"), path, js::jsUndefined(), token, {});
}

// The key has to come from the caller: when an order is tried again after a time-out, sending the
// same key lets the server recognise the repeat, whereas a new key would look like a second order.
QCoro::Task<js::Record> MaterialsApi::checkoutWarehouseOrder(js::List items, QString pharmacyNote,
                                                             QString token, QString idempotencyKey)
{
    js::Record body;
    body.insert(L("items"), items);
    body.insert(L("pharmacy_note"), nullIfEmpty(pharmacyNote));
    co_return co_await sendNow(QStringLiteral("POST"), QStringLiteral("/warehouse/orders"), body, token,
                               idempotencyKey);
}

QCoro::Task<js::Record> MaterialsApi::listWarehouseOrders(js::Record filters, QString token)
{
    co_return co_await get(QStringLiteral("/warehouse/orders"), qs(filters), token);
}

QCoro::Task<js::Record> MaterialsApi::getWarehouseOrder(QString id, QString token)
{
    co_return co_await get(QStringLiteral("/warehouse/orders/") + pathSegment(id), {}, token);
}

// Despite its general name, it can only cancel: the status is fixed to "cancelled" and the note to
// null. Another status would need a new argument here.
QCoro::Task<js::Record> MaterialsApi::updateWarehouseOrderStatus(QString id, QString token,
                                                                 QString idempotencyKey)
{
    js::Record body;
    body.insert(L("status"), QStringLiteral("cancelled"));
    body.insert(L("note"), nullptr);
    co_return co_await sendNow(QStringLiteral("POST"),
                               QStringLiteral("/warehouse/orders/") + pathSegment(id) + QStringLiteral("/status"),
                               body, token, idempotencyKey);
}

QCoro::Task<js::Record> MaterialsApi::myWarehouseReturns(js::Record filters, QString token)
{
    co_return co_await get(QStringLiteral("/warehouse/returns"), qs(filters), token);
}

// Sent directly, like the order itself; a retry of the same return should reuse its key.
QCoro::Task<js::Record> MaterialsApi::submitWarehouseReturn(js::Record body, QString token,
                                                            QString idempotencyKey)
{
    co_return co_await sendNow(QStringLiteral("POST"), QStringLiteral("/warehouse/returns"), body, token,
                               idempotencyKey);
}

QCoro::Task<js::Record> MaterialsApi::myLedger(js::Record filters, QString token)
{
    co_return co_await get(QStringLiteral("/warehouse/ledger"), qs(filters), token);
}

QCoro::Task<js::Record> MaterialsApi::myWarehousePayments(js::Record filters, QString token)
{
    co_return co_await get(QStringLiteral("/warehouse/payments"), qs(filters), token);
}

// The caller should keep one key per payment and reuse it on a retry, so that a lost answer does
// not lead to a payment being recorded twice.
QCoro::Task<js::Record> MaterialsApi::submitWarehousePayment(js::Record body, QString token,
                                                             QString idempotencyKey)
{
    co_return co_await sendNow(QStringLiteral("POST"), QStringLiteral("/warehouse/payments"), body, token,
                               idempotencyKey);
}

QCoro::Task<js::Record> MaterialsApi::myWarehouseInvoices(js::Record filters, QString token)
{
    co_return co_await get(QStringLiteral("/warehouse/invoices"), qs(filters), token);
}

QCoro::Task<js::Record> MaterialsApi::getWarehouseInvoice(QString id, QString token)
{
    co_return co_await get(QStringLiteral("/warehouse/invoices/") + pathSegment(id), {}, token);
}

// --- notices and information --------------------------------------------------

QCoro::Task<js::Record> MaterialsApi::getActiveAnnouncement()
{
    co_return co_await get(QStringLiteral("/announcements/active"));
}

QCoro::Task<js::Record> MaterialsApi::listNotifications(QString token)
{
    co_return co_await get(QStringLiteral("/notifications"), {}, token);
}

// Marks one notice through its own path; the id is the whole message, so there is no body to send.
QCoro::Task<js::Record> MaterialsApi::markNotificationRead(QString id, QString token)
{
    co_return co_await post(QStringLiteral("/notifications/") + pathSegment(id) + QStringLiteral("/read"),
                            js::jsUndefined(), token);
}

QCoro::Task<js::Record> MaterialsApi::markAllNotificationsRead(QString token)
{
    co_return co_await post(QStringLiteral("/notifications/mark-all-read"), js::jsUndefined(), token);
}

QCoro::Task<js::Record> MaterialsApi::contactInfo()
{
    co_return co_await get(QStringLiteral("/contact-info"));
}

// --- on-duty pharmacies ------------------------------------------------------------

QCoro::Task<js::Record> MaterialsApi::onDutyCities()
{
    co_return co_await get(QStringLiteral("/on-duty/cities"));
}

QCoro::Task<js::Record> MaterialsApi::onDuty(QString city)
{
    // The city is free text inside the path, so it goes through pathSegment() like the ids do.
    co_return co_await get(QStringLiteral("/on-duty/") + pathSegment(city));
}

// --- electronic invoices -------------------------------------------------------------

QString MaterialsApi::einvoiceDescription(const QString &invoiceRef)
{
    return QStringLiteral("فوترة إلكترونية ") + invoiceRef;
}

QCoro::Task<js::Record> MaterialsApi::einvoiceSubmit(js::Record body, QString token)
{
    // The reference is read from the body so that label and content cannot disagree; the body
    // itself is sent unchanged.
    const QString ref = js::escStr(js::jget(body, L("invoice_ref")));
    co_return co_await post(QStringLiteral("/pharmacy/einvoice"), body, token, einvoiceDescription(ref));
}

} // namespace vamlor::api
