#include "acc/acc_bootstrap.h"

#include "acc/acc_collections.h"
#include "acc/acc_notifiers.h"
#include "acc/accounting_db.h"
#include "acc/einvoice.h"
#include "acc/http_acc_remote.h"
#include "acc/local_acc_persistence.h"
#include "acc/lookup_warmup.h"
#include "acc/stock_search.h"

#include "core/api/api_client.h"
#include "core/api/materials_api.h"
#include "core/async/detach.h"
#include "core/async/off_thread.h"
#include "core/auth/pharmacy_auth.h"
#include "core/db/local_db.h"
#include "core/security/device_identity.h"
#include "core/settings/local_prefs.h"
#include "core/sync/outbox.h"
#include "core/sync/session_sync.h"
#include "core/sync/sync_engine.h"
#include "core/update/app_updater.h"

#include <QDebug>
#include <QPointer>
#include <QPromise>
#include <QScopeGuard>

#include <QCoro/QCoroFuture>

#include <memory>
#include <stdexcept>
#include <utility>

namespace vamlor::acc {
namespace {

const QString kDeviceCodePref = QStringLiteral("zr_device_code_");
const QString kActiveStaffPref = QStringLiteral("zr_active_staff_");

// Preferences of one pharmacy that the purge deletes.
const char *const kPurgedPrefs[] = {"zr_pos_tickets_", "zr_market_cart_", "zr_market_send_", "zr_wh_cart_",
                                    "zr_wh_send_",      "zr_active_staff_", "zr_purchase_draft_"};

// The staff token whose session hides the password hashes; none while the
// owner acts.
std::optional<QString> &staffToken()
{
    static std::optional<QString> token;
    return token;
}

std::unique_ptr<AccRemote> &remoteInstance()
{
    static std::unique_ptr<AccRemote> remote;
    return remote;
}

js::Value orNull(const std::optional<QString> &text)
{
    return text ? js::Value(*text) : js::Value(nullptr);
}

std::optional<js::Record> profileOf(const QString &pharmacyId)
{
    const std::optional<auth::Pharmacy> p = auth::PharmacyAuth::instance().pharmacy();
    if (!p || p->id != pharmacyId)
        return std::nullopt;
    js::Record profile;
    profile.insert(QLatin1StringView("name"), p->name);
    profile.insert(QLatin1StringView("address"), orNull(p->address));
    profile.insert(QLatin1StringView("phone"), orNull(p->phone));
    profile.insert(QLatin1StringView("email"), orNull(p->email));
    profile.insert(QLatin1StringView("license"), orNull(p->licenseNumber));
    return profile;
}

std::optional<QString> pharmacyIdForToken(const QString &token)
{
    auth::PharmacyAuth &a = auth::PharmacyAuth::instance();
    const std::optional<auth::Pharmacy> p = a.pharmacy();
    if (token.isEmpty() || !p || a.currentToken() != token)
        return std::nullopt;
    return p->id;
}

void onDeviceCode(const QString &pharmacyId, const QString &code)
{
    async::detach(settings::LocalPrefs::instance().write(kDeviceCodePref + pharmacyId, code));
}

void startHydration()
{
    sync::SessionSync::instance().hydrateOnce();
}

QString pharmacyTokenNow()
{
    return auth::PharmacyAuth::instance().tokenNow().value_or(QString());
}


// The large collections start-up reads after the rest: each read and made
// ready on the thread pool, then adopted by the store on this thread.
struct BooksReading
{
    struct Read
    {
        db::LocalDb::PackedRead rowsRead; // its rows moved into `part`
        StoreSync::LoadedPart part;
    };
    using Future = QFuture<std::shared_ptr<Read>>;
    QStringList keys; // still to adopt, in the table's order; cleared when dropped
    QHash<QString, Future> reads; // those being read
    QPointer<QObject> store;      // the store's life guard
};

std::shared_ptr<BooksReading> &booksReading()
{
    static std::shared_ptr<BooksReading> reading;
    return reading;
}

bool &readingFails()
{
    static bool fails = false;
    return fails;
}

BooksReading::Future readAside(const QString &key)
{
    return db::LocalDb::instance()
        .loadEntityPackedAside(acc::accEntityOf(key))
        .then([key, fails = readingFails()](db::LocalDb::PackedRead rowsRead) {
            if (fails)
                throw std::runtime_error("the side reading was made to fail");
            auto read = std::make_shared<BooksReading::Read>();
            read->part = StoreSync::buildLoaded(key, std::move(rowsRead.rows));
            rowsRead.rows.clear();
            read->rowsRead = std::move(rowsRead);
            return read;
        });
}

// What a reading the books no longer take holds of a large collection (the
// books ended, or a new load dropped it) is freed on the thread pool: at a
// year of books that is a whole collection of records and its lookups,
// which the counter of the books now open must not wait for. The contents
// are moved out, so that whichever copy of a future lets go of its result
// last (QCoro's watcher goes later, from the event loop) frees an empty
// shell only.
void freeReadsAside(BooksReading &reading)
{
    QList<std::shared_ptr<BooksReading::Read>> left;
    for (const BooksReading::Future &future : std::as_const(reading.reads)) {
        if (!future.isFinished())
            continue; // its last holder is then the pool's task that reads it
        try {
            left.append(std::make_shared<BooksReading::Read>(std::move(*future.result())));
        } catch (...) {
            // A failed read holds nothing.
        }
    }
    reading.reads.clear();
    if (!left.isEmpty())
        (void)async::offThread([left = std::move(left)]() mutable { left.clear(); });
}

// One collection into the store: as read aside, or read here when its
// reading has not begun. A step that does not grow with it in the first
// case but for rows found damaged, which the database sets aside.
void adoptRead(AccountingDB &store, BooksReading &reading, const QString &key)
{
    if (!reading.keys.contains(key) || !reading.store)
        return;
    db::LocalDb &db = db::LocalDb::instance();
    StoreSync::LoadedPart part;
    if (reading.reads.contains(key)) {
        const BooksReading::Future future = reading.reads.take(key);
        const std::shared_ptr<BooksReading::Read> read = future.result();
        db.keepPackedRead(acc::accEntityOf(key), std::move(read->rowsRead));
        part = std::move(read->part);
    } else {
        part = StoreSync::buildLoaded(key, db.loadEntityPacked(acc::accEntityOf(key)));
    }
    reading.keys.removeOne(key);
    AccBootstrap::setAsideAtLoad() += db.takeSetAsideReport();
    store.adoptLoaded(std::move(part));
}

std::shared_ptr<BooksReading> startReading(AccountingDB &store, const QStringList &keys)
{
    auto reading = std::make_shared<BooksReading>();
    reading->keys = keys;
    reading->store = store.lifeGuard();
    booksReading() = reading;
    // Whatever cannot wait for them (a read or a write that did not await
    // booksReady) takes the rest at once, as a load used to.
    store.beginBooksLoading(keys, [&store, weak = std::weak_ptr<BooksReading>(reading)] {
        const std::shared_ptr<BooksReading> r = weak.lock();
        if (!r)
            return;
        for (const QString &key : QStringList(r->keys))
            adoptRead(store, *r, key);
    });
    return reading;
}

std::shared_ptr<QPromise<void>> &readingHeld()
{
    static std::shared_ptr<QPromise<void>> held;
    return held;
}

QCoro::Task<> readTheRest(AccountingDB &store, std::shared_ptr<BooksReading> reading, QCoro::Task<> stockSearch)
{
    // The counter's search is built first, with the machine to itself; the
    // collections are then read one after the other, each in parallel
    // inside: read side by side they fought over the disk.
    const auto freeLeft = qScopeGuard([reading] { freeReadsAside(*reading); });
    try {
        co_await stockSearch;
    } catch (...) {
        // Its lookups are then built by the first search.
    }
    while (!reading->keys.isEmpty()) {
        const QString key = reading->keys.first();
        if (!reading->reads.contains(key))
            reading->reads.insert(key, readAside(key));
        // Named before it is awaited (g++ 12).
        const BooksReading::Future future = reading->reads.value(key);
        try {
            co_await future;
            if (const std::shared_ptr<QPromise<void>> held = readingHeld()) {
                const QFuture<void> released = held->future();
                co_await released;
            }
            // Books found unread meanwhile (by a read that did not wait)
            // stay so: they are not made whole behind the pages' backs.
            if (!reading->store || store.booksUnread())
                co_return;
            adoptRead(store, *reading, key);
        } catch (...) {
            // The books stay loading and are unread: every write is refused
            // rather than made on what was not read, and whoever waits for
            // them is told. A reading dropped by a newer load tells nothing.
            if (reading->store && booksReading() == reading)
                store.booksReadingFailed();
            co_return;
        }
    }
    if (!reading->store || store.booksLoading())
        co_return;
    if (booksReading() == reading)
        booksReading().reset();
    // The counter's search and the customers' accounts read through lookups
    // that take seconds to build at a year of books: built on the thread
    // pool now, so that neither a first key nor a first page waits for them.
    QCoro::Task<> warming = LookupWarmup::warmAfterLoad(store);
    co_await warming;
    if (reading->store)
        Q_EMIT AccNotifiers::instance().booksWarm();
}

} // namespace

std::function<void()> AccBootstrap::refreshMonographs;

LocalAccPersistence &AccBootstrap::persistence()
{
    static LocalAccPersistence persistence;
    return persistence;
}

void AccBootstrap::resetForTests()
{
    staffToken().reset();
}

void AccBootstrap::holdReadingForTests(bool held)
{
    if (held && !readingHeld()) {
        readingHeld() = std::make_shared<QPromise<void>>();
        readingHeld()->start();
    } else if (!held && readingHeld()) {
        readingHeld()->finish();
        readingHeld().reset();
    }
}

void AccBootstrap::failReadingForTests(bool fails)
{
    readingFails() = fails;
}

QCoro::Task<> AccBootstrap::load()
{
    AccountingDB &store = AccountingDB::instance();
    store.persistence = &persistence();
    store.onResyncNeeded = &startHydration;
    store.deviceId = co_await security::DeviceIdentity::instance().deviceId();
    store.onDeviceCode = &onDeviceCode;
    store.onSyncRejected = [](const QString &message) { AccNotifiers::instance().setSyncRejection(message); };
    store.onRemoteApplied = [] { AccNotifiers::instance().raiseRemoteRevision(); };
    store.onSetAside = [](const QString &message) { Q_EMIT AccNotifiers::instance().recordsSetAside(message); };
    store.onDropsHeld = [] { Q_EMIT AccNotifiers::instance().downloadHeld(); };
    store.onCommitted = [](const BooksChange &change) { AccNotifiers::instance().tellBooksChanged(change); };
    store.profileOf = &profileOf;

    api::ApiClient::pharmacyIdForToken = &pharmacyIdForToken;
    api::MaterialsApi::pharmacyTokenSource = &pharmacyTokenNow;
    // An installer replaces the program: the books and the outbox are saved first.
    update::AppUpdater::instance().setFlushHook(&AccBootstrap::flushForExit);
    auth::PharmacyAuth::beforeStaffSession = &AccBootstrap::beforeStaffSession;
    auth::PharmacyAuth::onStaffSession = &AccBootstrap::onStaffSession;
    auth::PharmacyAuth::purgeLocalPharmacy = &AccBootstrap::purgeLocalPharmacy;
    sync::SessionSync::syncSession = &AccBootstrap::syncSessionHook;
    sync::SyncEngine::itemSettled = &EInvoice::outboxItemSettled;
    // The answer to a queued write is written into the books.
    sync::SyncEngine::beforeDrain = [] { return AccountingDB::instance().booksReady(); };
    sync::SessionSync::pullChanges = &AccBootstrap::pullChangesHook;
    sync::SessionSync::hydrateFromServer = &AccBootstrap::hydrateHook;

    co_await api::ApiClient::instance().purgeLegacyCache();

    remoteInstance() = std::make_unique<HttpAccRemote>();
    store.remote = remoteInstance().get();

    db::LocalDb &db = db::LocalDb::instance();
    // A reading of an earlier load still under way is dropped: these books
    // are read again whole.
    if (const std::shared_ptr<BooksReading> old = std::exchange(booksReading(), nullptr))
        old->keys.clear();
    // A day's unsent changes leave a mark each: read and filed beside the books.
    store.readUploadMarksAhead();
    // The counter's search needs the stock alone: its lookups are built on
    // the thread pool while the rest of the books is read.
    store.loadAhead(AccountingDB::kStock(), db.loadEntityOrdered(acc::accEntityOf(AccountingDB::kStock())));
    QCoro::Task<> stockSearch = StockSearch::warm(store);
    // What grows with every sale is read off the interface thread once the
    // counter is at work; the books are loading until it is in.
    QStringList later;
    for (const CollectionDef &def : collectionTable())
        if (def.packed)
            later.append(QString(def.key));
    const std::shared_ptr<BooksReading> reading = startReading(store, later);
    QList<std::pair<QString, js::List>> lists;
    for (const CollectionDef &def : collectionTable()) {
        const QString key(def.key);
        if (!def.isMap && !def.packed && key != AccountingDB::kStock())
            lists.append({key, key == AccountingDB::kTill() ? persistence().loadTillSessions()
                                                             : db.loadEntityOrdered(acc::accEntityOf(key))});
    }
    // An unreadable map is set aside by the database and starts from
    // defaults; it is never written over in place.
    const js::Record settings = db.readCachedMap(AccountingDB::kSettings()).value_or(js::Record());
    const js::Record counters = db.readCachedMap(AccountingDB::kCounters()).value_or(js::Record());
    store.loadAll(counters, lists, settings);
    store.loadUploadMarks();
    setAsideAtLoad() = db.takeSetAsideReport();
    // The first sale after start-up should wait for the disk no longer than
    // the next one does.
    QStringList entities;
    for (const CollectionDef &def : collectionTable())
        if (!def.isMap)
            entities.append(acc::accEntityOf(QString(def.key)));
    db.primeWrites(entities);
    async::detach(readTheRest(store, reading, std::move(stockSearch)));
}

QList<db::LocalDb::SetAsideRow> &AccBootstrap::setAsideAtLoad()
{
    static QList<db::LocalDb::SetAsideRow> rows;
    return rows;
}

QCoro::Task<> AccBootstrap::syncSession()
{
    AccountingDB &store = AccountingDB::instance();
    auth::PharmacyAuth &a = auth::PharmacyAuth::instance();
    const std::optional<auth::Pharmacy> p = a.pharmacy();
    store.pharmacyId = p ? acc::normPid(p->id) : js::Value(nullptr);

    const std::optional<QString> token = co_await a.token();
    store.remoteEnabled = token && !token->isEmpty();
    store.tokenTag = store.remoteEnabled ? std::optional<QString>(api::ApiClient::tokenTag(*token)) : std::nullopt;

    // A staff session: the staff switch keeps the active member, or this run
    // started the session with the token now in use.
    bool staff = false;
    if (p) {
        const std::optional<QString> active = co_await settings::LocalPrefs::instance().read(kActiveStaffPref + p->id);
        staff = (active && !active->isEmpty()) || (staffToken() && token == staffToken());
    }
    store.hideSecrets = staff;
    // What follows writes: it waits for the books whole.
    QCoro::Task<> ready = store.booksReady();
    co_await ready;

    const std::optional<js::Record> profile =
        store.profileOf ? store.profileOf(p ? p->id : QString()) : std::nullopt;
    if (p && store.remoteEnabled && profile)
        store.seedSettingsFromProfile(acc::normPid(p->id), *profile);
    if (p && !store.deviceCodes.contains(p->id)) {
        const std::optional<QString> code = co_await settings::LocalPrefs::instance().read(kDeviceCodePref + p->id);
        if (code && !code->isEmpty())
            store.deviceCodes.insert(p->id, *code);
    }
    if (p && refreshMonographs)
        refreshMonographs();
    // Batches an earlier run queued report to this run's store again, and
    // what never reached the outbox goes now.
    store.reconnectQueuedUploads();
}

QCoro::Task<> AccBootstrap::logout()
{
    auth::PharmacyAuth &a = auth::PharmacyAuth::instance();
    const std::optional<auth::Pharmacy> p = a.pharmacy();
    const std::optional<QString> token = co_await a.token();
    bool staffActive = false;
    if (p) {
        const std::optional<QString> active = co_await settings::LocalPrefs::instance().read(kActiveStaffPref + p->id);
        staffActive = active && !active->isEmpty();
    }
    const bool flushed = co_await persistence().flush();
    co_await a.clearSession();
    co_await syncSession();
    if (!p || !token || token->isEmpty())
        co_return;
    if (!staffActive) {
        const bool parked = co_await a.parkSession(p->id, *token);
        if (parked)
            co_return; // kept for the next offline sign-in
    }
    if (flushed && !sync::Outbox::current().hasToken(*token)) {
        if (const auto purge = auth::PharmacyAuth::purgeLocalPharmacy)
            co_await purge(p->id);
        co_await a.revoke(*token);
    }
    // Otherwise token and data stay, so the queued writes can still be sent.
}

QCoro::Task<> AccBootstrap::flushForExit()
{
    co_await persistence().flush();
}

QCoro::Task<> AccBootstrap::purgeLocalPharmacy(QString pharmacyId)
{
    AccountingDB::instance().purgeLocalPharmacyData(acc::normPid(pharmacyId));
    settings::LocalPrefs &prefs = settings::LocalPrefs::instance();
    for (const char *prefix : kPurgedPrefs)
        co_await prefs.remove(QLatin1StringView(prefix) + pharmacyId);
    co_await persistence().flush();
    db::LocalDb::instance().deletePharmacyRecords(pharmacyId);
}

QCoro::Task<> AccBootstrap::beforeStaffSession()
{
    co_await persistence().flush();
}

QCoro::Task<> AccBootstrap::onStaffSession(QString pharmacyId)
{
    AccountingDB &store = AccountingDB::instance();
    staffToken() = auth::PharmacyAuth::instance().currentToken();
    store.hideSecrets = true;
    store.hideStaffSecrets(acc::normPid(pharmacyId));
    co_await persistence().flush();
}

QCoro::Task<> AccBootstrap::syncSessionHook()
{
    co_await syncSession();
}

QCoro::Task<bool> AccBootstrap::pullChangesHook()
{
    co_return co_await AccountingDB::instance().pullChanges();
}

QCoro::Task<bool> AccBootstrap::hydrateHook()
{
    co_return co_await AccountingDB::instance().hydrateFromServer();
}

} // namespace vamlor::acc
