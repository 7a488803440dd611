#pragma once

#include "core/js/value.h"
#include "fault_rule.h"
#include "logged_request.h"
#include "sim_state.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace vamlor::cloudsim {

// A stand-in for the cloud REST API, for tests (in-process) and the demo (the
// cloud_sim program). It serves the API under "/api" on 127.0.0.1 only, keeps
// its state in memory, and can be told to misbehave: answer a status, wait,
// hang, drop the connection before or after applying a write, or go offline.
//
// The server runs on its own threads; every public function is thread-safe
// and may be called while requests are served.
class CloudSim
{
public:
    // The shared catalogue (materials, categories, substances, interactions)
    // is there from the start; pharmacies are added by the helpers below or
    // by seedDemo().
    CloudSim();
    ~CloudSim();
    CloudSim(const CloudSim &) = delete;
    CloudSim &operator=(const CloudSim &) = delete;

    // Listens on 127.0.0.1:port (0: a free port) and answers the bound port,
    // or 0 when the port could not be bound.
    int start(int port = 0);
    // Wakes hanging and delayed requests (their connections are closed
    // without an answer), closes every connection and joins the server.
    void stop();
    bool isRunning() const;
    int port() const;
    // "http://127.0.0.1:<port>/api"
    QString baseUrl() const;

    // --- faults -----------------------------------------------------------
    int addFault(FaultRule rule); // answers an id for removeFault
    void removeFault(int id);
    void clearFaults();
    // Offline: every request is dropped without an answer and nothing is
    // applied; open connections are closed when it is switched on.
    void setOffline(bool offline);
    bool isOffline() const;
    // Lets hanging requests go: their connections are closed unanswered.
    void releaseHangs();
    // Lets held requests in: they are handled and answered as usual.
    void openHolds();

    // --- request log ------------------------------------------------------
    QList<LoggedRequest> requests() const;
    QList<LoggedRequest> requestsTo(const QByteArray &method, const QString &path) const;
    // Requests received with exactly this method (empty: any) and path.
    int requestCount(const QByteArray &method, const QString &path) const;
    // "METHOD /path" -> number of requests received.
    QHash<QString, int> countsByPath() const;
    // Waits until at least n requests of the method and path have been
    // received (not necessarily answered); false after timeoutMs.
    bool waitForRequests(const QByteArray &method, const QString &path, int n, int timeoutMs) const;
    // Answers replayed from the idempotency record instead of applied again
    // (since the last clearRequestLog()).
    int idempotentReplays() const;
    void clearRequestLog();

    // --- state set-up -----------------------------------------------------
    // A pharmacy whose owner signs in with the user name (or the phone in the
    // profile) and password. The profile may carry name, owner_name, city,
    // address, phone, email, license_number. Answers the pharmacy id.
    QString addPharmacy(const QString &username, const QString &password, js::Record profile = {});
    void setPharmacyApproved(const QString &pharmacyId, bool approved);
    // A token of a new owner session, as a login would hand out.
    QString issueToken(const QString &pharmacyId, const QString &deviceId = {});
    // A staff member: a "users" record of the pharmacy's data with a salted
    // password hash. Answers the user id.
    QString addStaff(const QString &pharmacyId, const QString &name, const QString &role,
                     const QString &password, const QString &username = {});
    QString issueStaffToken(const QString &pharmacyId, const QString &userId);
    QString addWarehouseStaff(const QString &username, const QString &password, const QString &name,
                              const QString &role);
    void revokeToken(const QString &token);
    bool isTokenValid(const QString &token) const;
    std::optional<QString> pharmacyIdOfToken(const QString &token) const;
    // Registration answers without a token (the account waits for approval).
    void setRegistrationNeedsApproval(bool needsApproval);

    // Writes a record as another device would (a new version and a change in
    // the feed). The record's "id" names it.
    void putRecord(const QString &pharmacyId, const QString &entity, const js::Record &record);
    void removeRecord(const QString &pharmacyId, const QString &entity, const QString &id);
    // A server customer (snake_case keys); answers its id.
    QString addCustomer(const QString &pharmacyId, const js::Record &fields);
    // Sets a server customer's loyalty points (as the customer calls would).
    void setCustomerPoints(const QString &pharmacyId, const QString &customerId, qint64 points);
    // Forgets the change feed up to now: older cursors get a reset answer.
    void forgetChanges();

    void addMaterial(const js::Record &material); // needs "id"
    // A large catalogue over an ATC tree (cloud_sim_catalogue_browse.cpp); a
    // picture base gives every seventh material a picture of the stand-in.
    void seedLargeCatalogue(int materialCount, const QString &pictureBase = {});
    void setExchangeRate(const js::Value &rate);  // the "rate" answered; undefined: 503
    void setDesktopRelease(const js::Value &release); // the whole answer; undefined: 404
    void setAnnouncement(const js::Value &announcement);
    // The monograph pack: its version (undefined: pack-info answers 404) and
    // monographs; the pack served is their gzip-compressed JSON.
    void setMonographPack(const js::Value &version, const js::List &monographs);
    // Serves these bytes as the pack instead (a damaged or foreign pack).
    void setMonographPackBytes(const QByteArray &bytes);
    // The on-duty roster answer of a city (phase, roster, next; the city is
    // added when answering) and the city list.
    void setOnDutyReply(const QString &slug, const js::Record &answer);
    js::Record onDutyReply(const QString &slug) const;
    void setOnDutyCities(const QList<js::Record> &cities);

    // The demo pharmacy of the cloud_sim program: owner "demo" / "demo1234",
    // staff, stock items, customers and settings. Answers its id.
    QString seedDemo();
    // The pharmacy market's demo: two more pharmacies (answers their ids)
    // with offers, orders, wanted requests, campaigns and a wishlist of
    // three pharmacies; the demo pharmacy must exist. Once.
    QStringList seedMarket();
    // The market's records, for tests.
    js::List marketOrders() const;
    js::List marketListings() const;
    static constexpr const char *kMarketSellerUsername = "amal";
    static constexpr const char *kMarketSellerPassword = "amal1234";
    static constexpr const char *kMarketThirdUsername = "noor";
    static constexpr const char *kMarketThirdPassword = "noor1234";

    // Point-of-sale demo data on top (alternatives, interactions, an allergic
    // customer of the demo pharmacy, monographs); once.
    void seedPointOfSale();

    // --- keeping the state --------------------------------------------------
    // Writes everything the server remembers to a file (atomically), or
    // replaces the state with what such a file holds: a kept demo finds its
    // server as it left it, and a test brings a server back from an older
    // copy. False when the file could not be written or read.
    bool saveState(const QString &path) const;
    bool loadState(const QString &path);
    // Goes up with every request that may have changed the state.
    quint64 stateVersion() const;

    // --- state inspection -------------------------------------------------
    js::List records(const QString &pharmacyId, const QString &entity) const;
    // The stored record, or undefined.
    js::Value record(const QString &pharmacyId, const QString &entity, const QString &id) const;
    // Writes the record has seen; 0 when it does not exist.
    qint64 recordVersion(const QString &pharmacyId, const QString &entity, const QString &id) const;
    js::List customers(const QString &pharmacyId) const;
    qint64 changeCursor() const;
    qint64 counterValue(const QString &pharmacyId, const QString &key) const;
    QString deviceCode(const QString &pharmacyId, const QString &deviceId) const;
    js::List einvoices(const QString &pharmacyId) const;
    js::List materialRequests(const QString &pharmacyId) const;
    int sessionCount(const QString &pharmacyId) const;

    // Called once per request when its outcome is known, on a server thread,
    // outside the state lock. Set it before start().
    void setRequestObserver(std::function<void(const LoggedRequest &)> observer);

    static constexpr const char *kDemoUsername = "demo";
    static constexpr const char *kDemoPhone = "0944000000";
    static constexpr const char *kDemoPassword = "demo1234";
    static constexpr const char *kDemoStaffUsername = "sara";
    static constexpr const char *kDemoStaffPassword = "staff1234";
    static constexpr const char *kDemoWarehouseUsername = "picker";
    static constexpr const char *kDemoWarehousePassword = "picker1234";
    // Warehouse ordering and its staff portal (cloud_sim_warehouse*.cpp): a
    // demo employee who both picks and delivers, and the gate code of a day
    // that attendance scans must carry.
    static constexpr const char *kDemoCourierUsername = "courier";
    static constexpr const char *kDemoCourierPassword = "courier1234";
    static QString warehouseGateCode(const QDate &day);

private:
    struct Call {
        QByteArray method;
        QString path;         // under the API root
        QStringList segments; // path split at "/", empty parts left out
        QHash<QString, QString> query;
        QString rawQuery;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        js::Value json;       // the parsed body; undefined without one
        bool jsonBroken = false;
        QString token;
        QString deviceId;
        QString idempotencyKey;
        bool underApi = true;
        bool replayed = false;
    };
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json; charset=utf-8";
    };
    struct Decision {
        FaultRule::Action action = FaultRule::Action::Pass;
        int delayMs = 0;
        int dripBytes = 0;
        int dripEveryMs = 0;
        bool offline = false;
        Reply reply;
    };

    // Request plumbing (cloud_sim.cpp).
    void serve(const httplib::Request &req, httplib::Response &res);
    Call makeCall(const httplib::Request &req) const;
    Decision decide(const Call &call);
    Reply handle(Call &call);
    Reply route(Call &call);
    // Waits up to ms, or until stop() (or releaseHangs() when hang is set);
    // false when woken early.
    bool pause(int ms, bool hang);
    // Waits until openHolds() is called after the request arrived (the hold
    // generation then); false when stop() came first.
    bool awaitOpening(quint64 arrivedAt);
    quint64 holdGeneration();
    void dropConnection(const httplib::Request &req) const;
    void closeAllConnections() const;
    qint64 logArrival(const Call &call);
    void logOutcome(qint64 serial, LoggedRequest::Outcome outcome, int status, bool applied,
                    bool replayed, bool faulted);

    // Shared reply and state helpers (cloud_sim.cpp).
    static Reply json(int status, const js::Value &value);
    static Reply message(int status, const QString &text);
    static Reply invalid(const QList<QPair<QString, QString>> &fieldErrors);
    static Reply invalid(const QString &field, const QString &text);
    static Reply notFound();
    static Reply unauthenticated();
    static QString nowIso();
    static QString passwordHash(const QString &salt, const QString &password);
    static QString newToken();
    // The session of the call's token, or nullptr.
    const SimState::Session *sessionOf(const Call &call) const;
    // As sessionOf, but only an owner or staff session of a pharmacy.
    const SimState::Session *pharmacySessionOf(const Call &call) const;
    QString newSession(SimState::Session::Kind kind, const QString &pharmacyId,
                       const QString &staffId, const QString &deviceId);
    SimState::Pharmacy *pharmacy(const QString &id);
    const SimState::Pharmacy *pharmacy(const QString &id) const;
    void recordChange(const QString &pharmacyId, const QString &entity, const QString &id);
    void storeRecord(const QString &pharmacyId, const QString &entity, const js::Record &record,
                     const QString &deviceId);
    bool eraseRecord(const QString &pharmacyId, const QString &entity, const QString &id);
    // The set-up helpers without the lock, for callers that hold it.
    QString createPharmacy(const QString &username, const QString &password, const js::Record &profile);
    QString createStaff(const QString &pharmacyId, const QString &name, const QString &role,
                        const QString &password, const QString &username, const js::List &hiddenPages = {});
    QString createWarehouseStaff(const QString &username, const QString &password, const QString &name,
                                 const QString &role);
    QString createCustomer(const QString &pharmacyId, const js::Record &given);

    // Sessions (cloud_sim_sessions.cpp).
    std::optional<Reply> routeSessions(Call &call);
    Reply pharmacyLogin(const Call &call);
    Reply pharmacyRegister(const Call &call);
    Reply pharmacyLogout(const Call &call);
    Reply staffSession(const Call &call);
    Reply pharmacyMe(const Call &call);
    Reply warehouseLogin(const Call &call);
    Reply warehouseLogout(const Call &call);
    Reply warehouseMe(const Call &call);
    js::Record staffView(const QString &pharmacyId, const QString &userId) const;

    // Pharmacy data (cloud_sim_pharmacy_data.cpp).
    std::optional<Reply> routePharmacyData(Call &call);
    Reply listEntity(const Call &call, const QString &pharmacyId, const QString &entity);
    Reply applyDelta(const Call &call, const QString &pharmacyId, const QString &entity);
    Reply pullChanges(const Call &call, const QString &pharmacyId);
    Reply nextCounter(const Call &call, const QString &pharmacyId);
    Reply deviceCodeFor(const Call &call, const QString &pharmacyId);
    Reply verifyTillPassword(const Call &call, const QString &pharmacyId);
    Reply listCustomers(const Call &call, const QString &pharmacyId);
    Reply postCustomer(const Call &call, const QString &pharmacyId);
    Reply updateCustomer(const Call &call, const QString &pharmacyId, const QString &id);
    Reply deleteCustomer(const Call &call, const QString &pharmacyId, const QString &id);
    Reply checkAllergy(const Call &call, const QString &pharmacyId, const QString &id);
    js::Record makeCustomer(const QString &pharmacyId, const js::Record &fields);

    // Catalogue (cloud_sim_catalogue.cpp).
    std::optional<Reply> routeCatalogue(Call &call);
    Reply searchMaterials(const Call &call);
    Reply materialAlternatives(const js::Record &material);
    Reply catalogSync(const Call &call);
    Reply createMaterial(const Call &call);
    Reply reportMaterialIssue(const Call &call, const QString &id);
    Reply submitMaterialRequest(const Call &call);
    Reply myMaterialRequests(const Call &call);
    Reply categoryTree(const Call &call);
    Reply createCategory(const Call &call);
    Reply searchAtc(const Call &call);
    Reply substanceInfo(const Call &call, const QString &code);
    Reply checkInteractions(const Call &call);
    const js::Record *findMaterial(const QString &id) const;
    void seedCatalogue();
    std::optional<Reply> routeMonographs(const Call &call);
    void seedMonographs();

    // The pharmacy market (cloud_sim_market.cpp).
    std::optional<Reply> routeMarket(Call &call);

    // On-duty pharmacies and their public page (cloud_sim_on_duty.cpp).
    std::optional<Reply> routeOnDuty(Call &call);
    std::optional<Reply> publicOnDutyPage(const Call &call);
    void seedOnDuty();

    // Everything else (cloud_sim_misc.cpp).
    std::optional<Reply> routeMisc(Call &call);
    // The drug warehouse and its staff portal (cloud_sim_warehouse*.cpp).
    std::optional<Reply> routeWarehouse(Call &call);
    std::optional<Reply> routeWarehouseStaff(Call &call);
    void seedWarehouse();

    SimState state_;
    std::function<void(const LoggedRequest &)> observer_;
    mutable std::mutex mutex_; // guards state_, the log and the fault rules
    mutable std::condition_variable logChanged_;
    QList<LoggedRequest> log_;
    qint64 nextSerial_ = 1;
    int replays_ = 0;
    QList<QPair<int, FaultRule>> faults_;
    int nextFaultId_ = 1;
    bool offline_ = false;
    quint64 stateVersion_ = 0;

    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool stopping_ = false;       // guarded by wakeMutex_
    quint64 hangGeneration_ = 0;  // bumped by releaseHangs(); guarded by wakeMutex_
    quint64 holdGeneration_ = 0;  // bumped by openHolds(); guarded by wakeMutex_

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<int> port_{0};
};

} // namespace vamlor::cloudsim
