#pragma once

#include "core/api/safety_check_result.h"
#include "core/js/value.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vamlor::api {

// The gateway to the cloud services outside the accounting books: the drug
// catalogue with its categories and active substances, the drug-interaction
// and allergy checks, material requests, the pharmacy market, ordering from
// the drug warehouse, notifications, on-duty rosters and electronic invoices.
//
// Each wrapper builds one request and hands it to ApiClient::instance() (read
// at the time of the call); caching, offline answers, the outbox and error
// texts are the client's. GETs keep the offline cache on, writes keep
// queueing on; the client's ApiException and QueuedException reach the caller
// unchanged. Every answer comes back as a map: a map answer is copied, any
// other answer (a list, a number, null) becomes an empty map.
//
// Identifiers and names that go into a path are percent-encoded as one
// segment (see pathSegment); an empty, "." or ".." value is refused with
// std::invalid_argument before anything is sent.
//
// Wrappers that take a token want the pharmacy session token; the others send
// none. Holds no state. UI thread only.
class MaterialsApi
{
public:
    static MaterialsApi &instance();

    // The signed-in pharmacy's token, supplied by the session service;
    // pharmacyToken() is empty while it is unset or nobody is signed in.
    static std::function<QString()> pharmacyTokenSource;
    QString pharmacyToken() const;

    // The drug-interaction and allergy checks are sent now or never, within
    // this limit (milliseconds). Tests shorten it.
    static constexpr int kDefaultSafetyCheckTimeoutMs = 8000;
    void setSafetyCheckTimeoutMs(int timeoutMs) { safetyCheckTimeoutMs_ = timeoutMs; }

    // The answer as a map: a copy of a map, an empty map for anything else.
    static js::Record m(const js::Value &answer);
    // A copy of the filters without the entries holding null, undefined or
    // the empty text; 0 and false stay.
    static js::Record qs(const js::Record &filters);

    // --- catalogue, categories, active substances -------------------------

    struct MaterialSearch
    {
        QString categoryId;
        QString atcCode;
        std::optional<int> page;
    };
    // perPage is sent only when above 0; q, category and code only when not
    // empty; page only when given.
    QCoro::Task<js::Record> searchMaterials(QString q, int perPage, MaterialSearch options = {});
    QCoro::Task<js::Record> getMaterial(QString id);
    QCoro::Task<js::Record> getAlternatives(QString id);
    QCoro::Task<js::Record> catalogSync(QStringList ids);
    QCoro::Task<js::Record> createMaterial(js::Record body, QString token);
    QCoro::Task<js::Record> reportMaterialIssue(QString id, QString note, QString token);
    QCoro::Task<js::Record> myMaterialRequests(QString token);
    QCoro::Task<js::Record> submitMaterialRequest(js::Record body, QString token);
    // An empty type sends no query at all.
    QCoro::Task<js::Record> getTree(QString type);
    QCoro::Task<js::Record> createCategory(js::Record body, QString token);
    QCoro::Task<js::Record> searchAtc(QString q);
    QCoro::Task<js::Record> getAtcSubstanceChildren(QString level4);
    QCoro::Task<js::Record> getSubstanceInfo(QString code, QString name = {});

    // --- safety checks -----------------------------------------------------
    //
    // Reads, although they are POSTs: never queued and never served from the
    // cache. A check that gets no usable answer (offline, time-out, a server
    // error, an answer that is not an object) ends CouldNotCheck with the
    // reason; nothing is left in the outbox. So does an allergy check for an
    // empty, blank, "." or ".." customer id: nothing is sent.

    QCoro::Task<SafetyCheckResult> checkDrugInteractions(js::List materialIds);
    QCoro::Task<SafetyCheckResult> checkCustomerAllergy(QString customerId, js::List materialIds,
                                                        QString token);

    // --- pharmacy market ---------------------------------------------------

    struct MarketFilter
    {
        QString q;
        QString categoryId;
        QString minPrice;
        QString maxPrice;
    };
    QCoro::Task<js::Record> browseMarket(int perPage, QString token, MarketFilter filter = {});
    QCoro::Task<js::Record> myMarketListings(js::Record filters, QString token);
    QCoro::Task<js::Record> createMarketListing(js::Record body, QString token);
    QCoro::Task<js::Record> updateMarketListing(QString id, js::Record body, QString token);
    QCoro::Task<js::Record> deleteMarketListing(QString id, QString token);
    QCoro::Task<js::Record> reportMarketListing(QString id, QString reason, QString note, QString token);
    QCoro::Task<js::Record> checkoutMarketCart(js::List items, QString buyerNote, QString token);
    QCoro::Task<js::Record> listMarketOrders(QString role, js::Record filters, QString token);
    QCoro::Task<js::Record> getMarketOrder(QString id, QString token);
    // The entries of `extra` are added last and win over status and note.
    QCoro::Task<js::Record> updateMarketOrderStatus(QString id, QString status, std::optional<QString> note,
                                                    js::Record extra, QString token);
    QCoro::Task<js::Record> payMarketOrder(QString id, double amount, QString method, QString reference,
                                           QString token);
    QCoro::Task<js::Record> submitMarketOrderReview(QString id, int rating, QString comment, QString token);
    QCoro::Task<js::Record> listWantedRequests();
    QCoro::Task<js::Record> createWantedRequest(js::Record body, QString token);
    QCoro::Task<js::Record> bidOnWantedRequest(QString id, js::Record body, QString token);
    QCoro::Task<js::Record> acceptWantedBid(QString id, QString bidId, QString token);
    QCoro::Task<js::Record> listGroupBuyCampaigns();
    QCoro::Task<js::Record> pledgeGroupBuy(QString id, double qty, QString token);
    QCoro::Task<js::Record> listWishlist(QString token);
    QCoro::Task<js::Record> addWishlistItem(js::Record body, QString token);
    QCoro::Task<js::Record> removeWishlistItem(QString id, QString token);

    // --- warehouse ordering ------------------------------------------------

    QCoro::Task<js::Record> warehouseItems(QString q, QString manufacturer, QString token);
    QCoro::Task<js::Record> warehouseRecentItems(QString token);
    QCoro::Task<js::Record> warehouseBestSelling(QString token);
    QCoro::Task<js::Record> warehouseManufacturers(QString token);
    QCoro::Task<js::Record> warehouseBanners(QString token);
    QCoro::Task<js::Record> warehouseDeliverySettings(QString token);
    QCoro::Task<js::Record> warehouseFavorites(QString token);
    //
    // The warehouse writes are sent now or never (ApiClient::direct), never
    // queued: a page keeps what was entered when one fails, and a write it is
    // asked to send again must not also wait in the outbox. Orders, cancels,
    // returns and payments carry the caller's Idempotency-Key, which stays
    // the same while the same request is sent again.
    QCoro::Task<js::Record> addWarehouseFavorite(js::Value warehouseItemId, QString token);
    QCoro::Task<js::Record> removeWarehouseFavorite(QString id, QString token);
    QCoro::Task<js::Record> checkoutWarehouseOrder(js::List items, QString pharmacyNote, QString token,
                                                   QString idempotencyKey = {});
    QCoro::Task<js::Record> listWarehouseOrders(js::Record filters, QString token);
    QCoro::Task<js::Record> getWarehouseOrder(QString id, QString token);
    // The only status change a pharmacy makes: cancelling its order.
    QCoro::Task<js::Record> updateWarehouseOrderStatus(QString id, QString token, QString idempotencyKey = {});
    QCoro::Task<js::Record> myWarehouseReturns(js::Record filters, QString token);
    QCoro::Task<js::Record> submitWarehouseReturn(js::Record body, QString token, QString idempotencyKey = {});
    QCoro::Task<js::Record> myLedger(js::Record filters, QString token);
    QCoro::Task<js::Record> myWarehousePayments(js::Record filters, QString token);
    QCoro::Task<js::Record> submitWarehousePayment(js::Record body, QString token, QString idempotencyKey = {});
    QCoro::Task<js::Record> myWarehouseInvoices(js::Record filters, QString token);
    QCoro::Task<js::Record> getWarehouseInvoice(QString id, QString token);

    // --- notices and information ------------------------------------------

    QCoro::Task<js::Record> getActiveAnnouncement();
    QCoro::Task<js::Record> listNotifications(QString token);
    QCoro::Task<js::Record> markNotificationRead(QString id, QString token);
    QCoro::Task<js::Record> markAllNotificationsRead(QString token);
    QCoro::Task<js::Record> contactInfo();

    // --- on-duty pharmacies --------------------------------------------------

    QCoro::Task<js::Record> onDutyCities();
    QCoro::Task<js::Record> onDuty(QString city);

    // --- electronic invoices -------------------------------------------------

    // The outbox description of a queued invoice: "فوترة إلكترونية " and its
    // reference. It names the invoice even when the stored body is damaged.
    static QString einvoiceDescription(const QString &invoiceRef);
    QCoro::Task<js::Record> einvoiceSubmit(js::Record body, QString token);

private:
    QCoro::Task<js::Record> get(QString path, js::Record query = {}, QString token = {});
    QCoro::Task<js::Record> post(QString path, js::Value body, QString token, QString description = {});
    // A write sent now or never (the warehouse's).
    QCoro::Task<js::Record> sendNow(QString method, QString path, js::Value body, QString token,
                                    QString idempotencyKey);
    QCoro::Task<SafetyCheckResult> safetyCheck(QString path, js::List materialIds, QString token);

    int safetyCheckTimeoutMs_ = kDefaultSafetyCheckTimeoutMs;
};

} // namespace vamlor::api
