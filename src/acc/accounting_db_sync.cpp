// The store's server binding, download half: the full download and the
// store steps of the session binding (the change pull is in
// accounting_db_pull.cpp). Server records are checked before they reach the
// books, and unsent local work always wins.

#include "acc/acc_collections.h"
#include "acc/accounting_db.h"
#include "acc/acc_error.h"
#include "acc/server_record_check.h"
#include "acc/sync_keys.h"

#include "core/api/api_exception.h"
#include "core/async/off_thread.h"
#include "core/js/js_values.h"
#include "core/js/json.h"

#include <QDebug>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace vamlor::acc {
namespace {

using namespace synckeys;

// The secrets a device in a staff session must not keep.
const QLatin1StringView kSecretKeys[] = {QLatin1StringView("passwordHash"), QLatin1StringView("password"),
                                         QLatin1StringView("tillPasswordHash"),
                                         QLatin1StringView("tillPassword")};

bool isDeviceCode(const QString &code)
{
    static const QRegularExpression re(QStringLiteral("^D\\d+$"));
    return re.match(code).hasMatch();
}

} // namespace

// ---- secrets ------------------------------------------------------------------------

AccountingDB::Record StoreSync::stripSecrets(const QString &key, const Record &record) const
{
    return hideSecrets ? withoutSecrets(key, record) : record;
}

AccountingDB::Record StoreSync::stripSettingsSecrets(const Record &settings) const
{
    return hideSecrets ? settingsWithoutSecrets(settings) : settings;
}

AccountingDB::Record StoreSync::withoutSecrets(const QString &key, const Record &record)
{
    if (key == kSettings())
        return settingsWithoutSecrets(record);
    Record out = record;
    for (const QLatin1StringView k : kSecretKeys)
        out.remove(k);
    return out;
}

AccountingDB::Record StoreSync::settingsWithoutSecrets(const Record &settings)
{
    Record out = settings;
    if (js::truthy(out.value(QLatin1StringView("tillPasswordHash"))) ||
        js::truthy(out.value(QLatin1StringView("tillPassword"))))
        out.insert(QLatin1StringView("tillPasswordSet"), true);
    for (const QLatin1StringView k : kSecretKeys)
        out.remove(k);
    return out;
}

// ---- what the server took while records were on their way ---------------------------

StoreSync::FetchWindow::FetchWindow(StoreSync &store) : store_(store), since_(store.answersTaken_)
{
    ++store_.openFetches_;
}

StoreSync::FetchWindow::~FetchWindow()
{
    if (--store_.openFetches_ == 0)
        store_.takenMeanwhile_.clear();
}

void StoreSync::noteTaken(const QString &key, const AccPersistence::QueuedBatch &batch)
{
    if (openFetches_ == 0)
        return;
    const qint64 number = ++answersTaken_;
    QHash<QString, qint64> &taken = takenMeanwhile_[key];
    for (const SyncUpsert &u : batch.upserts)
        taken.insert(idTextOf(u.record), number);
    for (const QString &id : batch.deletes)
        taken.insert(id, number);
}

QSet<QString> StoreSync::tookSince(const QString &key, qint64 since) const
{
    QSet<QString> ids;
    const auto k = takenMeanwhile_.constFind(key);
    if (k == takenMeanwhile_.cend())
        return ids;
    for (auto it = k->cbegin(); it != k->cend(); ++it)
        if (it.value() > since)
            ids.insert(it.key());
    return ids;
}

// ---- how far the server's change log came ---------------------------------------------

namespace {
// Beside each pharmacy's reach, the pharmacy whose server was found behind
// and not settled yet.
const QLatin1StringView kBehindEntry("behind");
} // namespace

void StoreSync::readServerReach()
{
    if (std::exchange(serverReachRead_, true) || !persistence)
        return;
    const Record stored = persistence->storedServerReach();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        const QString pt = it.key().isString() ? it.key().toString() : js::jsStr(it.key());
        if (pt == kBehindEntry && behindFor_.isEmpty())
            behindFor_ = js::jsStr(it.value());
        else if (isNumber(it.value()) && !serverReach_.contains(pt))
            serverReach_.insert(pt, js::pi(it.value()));
    }
    keptReach_ = serverReach_;
}

bool StoreSync::serverBehind(const QString &pt)
{
    readServerReach();
    return !pt.isEmpty() && behindFor_ == pt;
}

void StoreSync::markServerBehind(const QString &pt)
{
    readServerReach();
    if (behindFor_ == pt)
        return;
    behindFor_ = pt;
    keepServerReach();
}

std::optional<qint64> StoreSync::serverReach()
{
    readServerReach();
    const auto it = serverReach_.constFind(pidText(pharmacyId));
    return it == serverReach_.cend() ? std::nullopt : std::optional<qint64>(*it);
}

void StoreSync::keepServerReach()
{
    if (!persistence)
        return;
    Record byPharmacy;
    for (auto it = serverReach_.cbegin(); it != serverReach_.cend(); ++it)
        byPharmacy.insert(it.key(), it.value());
    if (!behindFor_.isEmpty())
        byPharmacy.insert(kBehindEntry, behindFor_);
    Operation op(self());
    beginWrite(QString());
    persist([&] { persistence->serverReachWritten(byPharmacy); });
}

void StoreSync::raiseServerReach(const QString &pt, qint64 reach, bool keep)
{
    readServerReach();
    const auto it = serverReach_.constFind(pt);
    if (it == serverReach_.cend() || *it < reach)
        serverReach_.insert(pt, reach);
    // A raise a pull saw goes with the next one kept: what matters is how
    // far the server had come with what it took from these books.
    if (keep && keptReach_.value(pt, -1) != serverReach_.value(pt)) {
        keepServerReach();
        keptReach_ = serverReach_;
    }
}

void StoreSync::settleServerReach(const QString &pt, qint64 reach)
{
    readServerReach();
    qWarning().noquote() << "the server's change log is followed from" << reach << "on";
    serverReach_.insert(pt, reach);
    behindFor_.clear();
    keepServerReach();
    keptReach_ = serverReach_;
}

// ---- full download -------------------------------------------------------------------

namespace {

// A failed full download is tried again after this pause, doubled with each
// failure in a row up to the longest.
constexpr qint64 kFirstRetryMs = 30000;
constexpr qint64 kLongestRetryMs = 600000;

const QString kDownloadStopped = QStringLiteral(
    "توقّف تنزيل بيانات الصيدلية من الخادم لأنه لم يُجب أو كان بطيئًا جدًا؛ بقيت البيانات على هذا الجهاز كما هي، "
    "وستُعاد المحاولة تلقائيًا");
const QString kDownloadIncomplete = QStringLiteral(
    "تعذّر تنزيل بعض بيانات الصيدلية من الخادم (%1)؛ بقيت نسختها على هذا الجهاز كما هي، وستُعاد المحاولة تلقائيًا");

bool isOffline(const std::exception &e)
{
    const auto *api = dynamic_cast<const api::ApiException *>(&e);
    return api && api->offline();
}

} // namespace

QCoro::Task<std::optional<QString>> StoreSync::downloadEntity(QString key, QString entity, bool queued, Value pid,
                                                                 DownloadGroup group, Behind behind)
{
    // A collection a download passes over, or that fails, is not seen: a
    // server found behind is not settled by it.
    auto unseen = qScopeGuard([&behind] {
        if (behind)
            behind->allSeen = false;
    });
    if (queued || nowMs() - lastLocalWriteMs.value(key, 0) < kRecentWriteMs)
        co_return std::nullopt;
    const qint64 fetchStart = nowMs();
    const FetchWindow window(*this);
    auto fetched = std::make_shared<DownloadedRecords>(key, pid, hideSecrets, isPackedKey(key));
    try {
        co_await remote->readPharmacyDataList(entity, fetched, group);
    } catch (const std::exception &e) {
        qWarning().noquote() << "download of" << entity << "failed; the local copy stays:" << e.what();
        co_return entity;
    }
    if (pidText(pharmacyId) != pidText(pid))
        co_return std::nullopt;
    // Written locally while the fetch was on its way: the fetched list may
    // lack that write; keep the local list.
    if (lastLocalWriteMs.value(key, 0) >= fetchStart)
        co_return std::nullopt;
    const std::optional<QString> failed = co_await putInPlace(key, pid, std::move(fetched), window.since(), behind);
    if (!failed)
        unseen.dismiss();
    co_return failed;
}

QCoro::Task<QStringList> StoreSync::placeBehind(Behind behind)
{
    struct Placing
    {
        QString key;
        std::function<bool()> moved;
        std::shared_ptr<PreparedDownload> prepared;
        std::optional<qint64> stage;
    };
    QList<Placing> placings;
    for (BehindRound::Made &m : behind->made) {
        const QString key = m.key;
        const QString pt = m.pt;
        const quint64 writesBefore = m.writesBefore;
        auto moved = [this, key, pt, writesBefore] {
            return pidText(pharmacyId) != pt || keyWrites_.value(key) != writesBefore;
        };
        if (moved())
            behind->allSeen = false;
        else
            placings.append(Placing{key, std::move(moved), std::move(m.prepared), std::nullopt});
    }
    behind->made.clear();

    // The lacks of one round are judged together: a sale and the entries
    // it posts live in two collections, and judged apart the one could wait
    // while the other is set aside. Anything the server holds in another
    // form or again, a collection not seen (its forms unknown), or a lack
    // beyond the share of one collection holds every lack for the user's
    // one answer. A lack the user was asked about waits for that answer,
    // however this round judges it: the next download would otherwise set
    // aside what the user is still being asked to keep.
    bool holdLacks = !behind->allSeen;
    for (const Placing &p : std::as_const(placings)) {
        const PreparedDownload &d = *p.prepared;
        const qsizetype lacks = unanswered(p.key, idsOf(d.missing));
        holdLacks = holdLacks || !d.older.isEmpty() || !d.back.isEmpty() ||
                    double(lacks) > kHeldDropShare * double(d.own) || (lacks > 0 && heldDrops_.contains(p.key));
    }
    for (qsizetype i = 0; i < placings.size();) {
        const PreparedDownload &d = *placings.at(i).prepared;
        const QString &key = placings.at(i).key;
        if (!d.older.isEmpty() || !d.back.isEmpty() || (holdLacks && unanswered(key, idsOf(d.missing)) > 0)) {
            holdForAnswer(HeldDrop{key, idsOf(d.missing), int(d.own), d.older, d.back, d.serverForms});
            placings.removeAt(i);
            continue;
        }
        heldDrops_.remove(key);
        if (d.unchanged)
            placings.removeAt(i);
        else
            ++i;
    }

    // Every collection is written ahead, then all are put in place in one
    // operation: a crash keeps the whole round or none of it.
    QStringList failures;
    if (placings.isEmpty())
        co_return failures;
    const auto dropStage = [this](Placing &p) {
        if (p.stage)
            persistence->dropStaged(*std::exchange(p.stage, std::nullopt));
    };
    bool staged = true;
    try {
        for (Placing &p : placings) {
            if (persistence) {
                StagedRows rows = std::exchange(p.prepared->rows, StagedRows());
                QCoro::Task<std::optional<qint64>> staging = persistence->stageRows(std::move(rows));
                p.stage = co_await staging;
            }
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "the download from a server found behind could not be written ahead:" << e.what();
        staged = false;
    }
    if (!staged) {
        for (Placing &p : placings) {
            dropStage(p);
            failures.append(accEntityOf(p.key));
        }
        co_return failures;
    }
    // Written meanwhile: the download may lack that write (stages are
    // dropped outside operations).
    for (qsizetype i = 0; i < placings.size();) {
        if (placings[i].moved()) {
            behind->allSeen = false;
            dropStage(placings[i]);
            placings.removeAt(i);
        } else {
            ++i;
        }
    }
    if (placings.isEmpty())
        co_return failures;
    const qsizetype toldBefore = downloadSetAside_.size();
    const auto answersBefore = dropsAccepted_;
    try {
        Operation op(self());
        for (Placing &p : placings)
            swapIn(p.key, *p.prepared, std::exchange(p.stage, std::nullopt));
    } catch (const std::exception &e) {
        qWarning().noquote() << "the download from a server found behind could not be saved:" << e.what();
        for (Placing &p : placings)
            dropStage(p);
        downloadSetAside_.resize(toldBefore);
        dropsAccepted_ = answersBefore;
        for (const Placing &p : std::as_const(placings))
            failures.append(accEntityOf(p.key));
        co_return failures;
    }
    // What the changes held takes a while to free: not on the interface
    // thread.
    auto release = [placed = std::move(placings)]() mutable { placed.clear(); };
    async::offThread(std::move(release));
    co_return failures;
}

QCoro::Task<std::optional<AccountingDB::Record>> StoreSync::downloadSingleton(QString entity,
                                                                               DownloadGroup group)
{
    const auto gathered = std::make_shared<api::GatheredRecords>();
    co_await remote->readPharmacyDataList(entity, gathered, std::move(group));
    if (gathered->records.isEmpty())
        co_return std::nullopt;
    co_return gathered->records.first();
}

QCoro::Task<std::optional<QString>> StoreSync::downloadSettings(Value pid, DownloadGroup group, Behind behind)
{
    const QString pt = pidText(pid);
    const qint64 fetchStart = nowMs();
    const FetchWindow window(*this);
    std::optional<Record> first;
    try {
        first = co_await downloadSingleton(kSettingsEntity, group);
    } catch (const std::exception &e) {
        qWarning().noquote() << "download of the settings failed:" << e.what();
        co_return kSettingsEntity;
    }
    if (pidText(pharmacyId) != pt)
        co_return std::nullopt;
    const bool serverHasNone = !first;
    const qint64 lastWrite = lastLocalWriteMs.value(kSettings(), 0);
    const MarkState *m = markFor(kSettings(), kDefaultId);
    const bool unsynced = (m && m->mark.pid == pt) || tookSince(kSettings(), window.since()).contains(kDefaultId);
    if (serverHasNone) {
        // A server gone back to before it had the settings gets them again.
        if (behind && !unsynced && settingsByPharmacy.value(pt).isMap())
            sendAgain(kSettings(), kDefaultId, std::nullopt, /*removed=*/false);
    } else if (nowMs() - lastWrite < kRecentWriteMs || lastWrite >= fetchStart) {
        if (behind)
            behind->allSeen = false;
    } else {
        Record all = readMap(kSettings());
        Record stored = cloneRecord(*first);
        stored.remove(kId);
        stored = stripSettingsSecrets(stored);
        const QByteArray theirs = syncJson(withDefaultId(stored));
        // From a server found behind, settings other than the books' wait
        // for the user's answer.
        const Value mine = all.value(pt);
        const bool otherForm =
            behind && !unsynced && mine.isMap() && syncJson(withDefaultId(mine.toMap())) != theirs;
        if (otherForm && unanswered(kSettings(), {kDefaultId}) > 0) {
            holdForAnswer(HeldDrop{kSettings(), {}, 1, {kDefaultId}, {}, {{kDefaultId, theirs}}});
        } else {
            heldDrops_.remove(kSettings());
            if (!unsynced) {
                all.insert(pt, stored);
                writeMap(kSettings(), all);
                singletonBaselines_.insert(kSettingsEntity, SingletonBaseline{pt, theirs});
                dropsAccepted_.remove(kSettings());
            }
        }
    }
    if (profileOf) {
        if (const std::optional<Record> profile = profileOf(pt))
            self().seedSettingsFromProfile(pid, *profile, serverHasNone);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> StoreSync::downloadCounters(Value pid, DownloadGroup group)
{
    const QString pt = pidText(pid);
    std::optional<Record> first;
    try {
        first = co_await downloadSingleton(kCountersEntity, group);
    } catch (const std::exception &e) {
        qWarning().noquote() << "download of the counters failed:" << e.what();
        co_return kCountersEntity;
    }
    if (pidText(pharmacyId) != pt)
        co_return std::nullopt;
    Record incoming;
    if (first) {
        if (const std::optional<QString> refusal = checkCounters(*first)) {
            reportRefusals({*refusal});
            co_return std::nullopt;
        }
        incoming = cloneRecord(*first);
        incoming.remove(kId);
        self().mergeCountersLocally(incoming);
        singletonBaselines_.insert(kCountersEntity, SingletonBaseline{pt, syncJson(withDefaultId(incoming))});
    }
    // Numbers the server lacks (it went back to an older copy) go to it
    // again: it would otherwise hand them out once more. The server keeps
    // the larger of each, so sending them never takes one back.
    const Record mine = singletonRecord(kCountersEntity);
    bool lacks = false;
    for (auto it = mine.cbegin(); it != mine.cend() && !lacks; ++it) {
        const QString name = it.key().isString() ? it.key().toString() : js::jsStr(it.key());
        if (name == kId)
            continue;
        const double theirs = js::parseFloatJs(incoming.value(name));
        lacks = std::isnan(theirs) || js::parseFloatJs(it.value()) > theirs;
    }
    if (lacks && !markFor(kCounters(), kDefaultId))
        sendAgain(kCounters(), kDefaultId, first ? std::optional(syncJson(withDefaultId(incoming))) : std::nullopt,
                  /*removed=*/false);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> StoreSync::downloadCustomers(Value pid, DownloadGroup group, Behind behind)
{
    auto unseen = qScopeGuard([&behind] {
        if (behind)
            behind->allSeen = false;
    });
    if (nowMs() - lastLocalWriteMs.value(kCustomers(), 0) < kRecentWriteMs)
        co_return std::nullopt;
    const QString pt = pidText(pid);
    const qint64 fetchStart = nowMs();
    List downloaded;
    try {
        int last = 1;
        for (int page = 1; page <= last; ++page) {
            if (group->isStopped())
                co_return kCustomersEntity;
            const std::pair<QList<Record>, int> answer = co_await remote->listCustomersPage(page);
            for (const Record &c : answer.first)
                downloaded.append(mapServerCustomer(c));
            last = answer.second;
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "download of the customers failed; the local copy stays:" << e.what();
        if (isOffline(e))
            group->stop(QStringLiteral("customers"));
        co_return kCustomersEntity; // all or nothing
    }
    const QString key = kCustomers();
    // Signed out, rebound or written here meanwhile: the local list stays.
    const auto stale = [&] { return pidText(pharmacyId) != pt || lastLocalWriteMs.value(key, 0) >= fetchStart; };
    if (stale())
        co_return std::nullopt;
    // The new list is made and compared with the local one off the
    // interface thread, its rows written ahead in steps, and only what
    // changed is put in place, in one short operation.
    const quint64 writesBefore = keyWrites_.value(key);
    const auto moved = [&] { return stale() || keyWrites_.value(key) != writesBefore; };
    Collection local;
    if (const Collection *now = collectionFor(key))
        local = *now;
    std::optional<BehindCheck> check;
    if (behind) {
        check.emplace();
        if (const auto accepted = dropsAccepted_.constFind(key);
            accepted != dropsAccepted_.cend() && accepted->pid == pt)
            check->accepted = accepted->ids;
    }
    std::shared_ptr<PreparedDownload> prepared;
    try {
        auto work = [pt, local = std::move(local), downloaded, defs = indexDefs_.value(key), check] {
            return prepareCustomers(pt, local, downloaded, defs, check);
        };
        QFuture<std::shared_ptr<PreparedDownload>> making = async::offThread(std::move(work));
        prepared = co_await making;
    } catch (const AccError &) {
        throw; // a number the books cannot hold, refused as by any write
    } catch (const std::exception &e) {
        qWarning().noquote() << "the downloaded customers could not be put in place:" << e.what();
        co_return kCustomersEntity;
    }
    if (stale())
        co_return std::nullopt;
    if (behind) {
        // From a server found behind: customers it holds in other forms
        // (their points) wait for the user's answer, and the list stays.
        if (moved())
            co_return std::nullopt;
        if (!prepared->older.isEmpty()) {
            holdForAnswer(HeldDrop{key, {}, int(prepared->own), prepared->older, {}, prepared->serverForms});
            unseen.dismiss();
            co_return std::nullopt;
        }
        heldDrops_.remove(key);
    }
    if (prepared->unchanged && !moved()) {
        unseen.dismiss();
        co_return std::nullopt;
    }
    if (!moved()) {
        bool placed = false;
        try {
            QCoro::Task<bool> placing = stageAndSwapIn(key, std::move(prepared), moved);
            placed = co_await placing;
        } catch (const AccError &) {
            throw; // not saved, as any write of the books that fails
        } catch (const std::exception &e) {
            qWarning().noquote() << "the downloaded customers could not be written:" << e.what();
            co_return kCustomersEntity;
        }
        if (placed)
            unseen.dismiss();
        if (placed || stale() || behind)
            co_return std::nullopt;
    } else if (behind) {
        co_return std::nullopt;
    }
    // Another write of the customers came in between (a customer added, a
    // pulled change): the list is made again here, over it.
    List list;
    for (const Value &v : accReadAll(key)) {
        if (pidText(v.toMap().value(kPharmacyId)) != pt)
            list.append(v);
    }
    for (const Value &v : std::as_const(downloaded))
        list.append(v);
    {
        Operation op(*this);
        accWriteAllLocal(key, list);
        opChange_.collections[key].replaced = true; // pages read the downloaded customers whole
    }
    co_return std::nullopt;
}

QCoro::Task<bool> StoreSync::hydrateFromServer()
{
    QCoro::Task<> booksWhole = booksReady();
    co_await booksWhole;
    if (!remote || pharmacyId.isNull() || pharmacyId.isUndefined() || !remoteEnabled)
        co_return false;
    const Value pid = pharmacyId;
    const QString pt = pidText(pid);
    // Its requests stop together: once one got no answer, the download
    // cannot arrive whole, and waiting for the others would only take long.
    const DownloadGroup group = std::make_shared<api::RequestGroup>();
    QStringList failures;

    std::optional<qint64> cursor;
    try {
        const Record answer = co_await remote->changes(-1);
        const Value c = answer.value(QLatin1StringView("cursor"));
        if (isNumber(c))
            cursor = js::pi(c);
    } catch (const std::exception &e) {
        qWarning().noquote() << "no change cursor before the download:" << e.what();
        if (isOffline(e))
            group->stop(QStringLiteral("cursor"));
    }

    // A server whose change log stands behind what these books saw of it
    // went back to an older copy of itself (or was found so before, and not
    // settled since): what it holds in other forms waits for the user's
    // answer (placeBehind).
    Behind behind;
    if (const std::optional<qint64> reach = serverReach();
        serverBehind(pt) || (cursor && reach && *cursor < *reach)) {
        qWarning().noquote() << "the server's change log stands at" << cursor.value_or(-1) << "behind"
                             << reach.value_or(-1) << "as seen here: it went back to an older copy";
        behind = std::make_shared<BehindRound>();
        markServerBehind(pt);
        if (persistence)
            behind->removed = persistence->takenRemovals(pt);
    } else if (cursor) {
        raiseServerReach(pt, *cursor, /*keep=*/true);
    }

    // What a download set aside, or held, is told by the first download to
    // end (two may run at once): nothing is cleared here that one has not
    // told yet.
    if (!group->isStopped()) {
        const QSet<QString> queued = persistence ? persistence->queuedEntities(pt) : QSet<QString>();
        // All entities at the same time (tasks run up to their first wait
        // when created), then wait for each.
        std::vector<QCoro::Task<std::optional<QString>>> fetches;
        for (const auto &[key, entity] : accEntities())
            fetches.push_back(downloadEntity(key, entity, queued.contains(entity), pid, group, behind));
        for (QCoro::Task<std::optional<QString>> &fetch : fetches) {
            if (const std::optional<QString> failed = co_await fetch)
                failures.append(*failed);
        }
        if (behind) {
            QCoro::Task<QStringList> placing = placeBehind(behind);
            failures.append(co_await placing);
        }
    }
    if (!group->isStopped()) {
        if (const std::optional<QString> failed = co_await downloadSettings(pid, group, behind))
            failures.append(*failed);
    }
    if (!group->isStopped()) {
        if (const std::optional<QString> failed = co_await downloadCounters(pid, group))
            failures.append(*failed);
    }
    if (!group->isStopped()) {
        if (const std::optional<QString> failed = co_await downloadCustomers(pid, group, behind))
            failures.append(*failed);
    }
    tellSetAside(std::exchange(downloadSetAside_, {}));
    if (!group->isStopped())
        co_await ensureDeviceCode();

    // Only a download that arrived whole may take the new cursor: pulls from
    // it would never bring again what a failed collection lacks.
    const bool whole = failures.isEmpty() && !group->isStopped();
    if (whole && cursor && pidText(pharmacyId) == pt)
        pullCursor = PullCursor{*cursor, nowMs(), pt, tokenTag.value_or(QString())};
    // Every collection seen and nothing left to hold: the server's log, as
    // it is now, is the one to follow.
    if (behind && whole && cursor && behind->allSeen && heldDrops_.isEmpty() && pidText(pharmacyId) == pt)
        settleServerReach(pt, *cursor);
    noteDownload(whole, failures, group->isStopped());
    if (onRemoteApplied)
        onRemoteApplied();
    co_return whole;
}

void StoreSync::noteDownload(bool whole, const QStringList &failures, bool stopped)
{
    if (whole) {
        downloadRetryDelayMs_ = 0;
        downloadRetryAtMs_ = 0;
        return;
    }
    downloadRetryDelayMs_ = std::clamp(downloadRetryDelayMs_ * 2, kFirstRetryMs, kLongestRetryMs);
    downloadRetryAtMs_ = nowMs() + downloadRetryDelayMs_;
    const QString message = stopped ? kDownloadStopped : kDownloadIncomplete.arg(failures.join(QStringLiteral("، ")));
    qWarning().noquote() << "the full download did not arrive whole:" << message;
    if (onSyncRejected)
        onSyncRejected(message);
}

QCoro::Task<> StoreSync::ensureDeviceCode()
{
    if (!remote || pharmacyId.isNull() || pharmacyId.isUndefined() || !remoteEnabled || !deviceId)
        co_return;
    const QString pt = pidText(pharmacyId);
    if (isDeviceCode(deviceCodes.value(pt)))
        co_return;
    try {
        const std::optional<QString> code = co_await remote->deviceCode(*deviceId);
        if (code && isDeviceCode(*code)) {
            deviceCodes.insert(pt, *code);
            if (onDeviceCode)
                onDeviceCode(pt, *code);
        }
    } catch (const std::exception &e) {
        // Numbering keeps using the local code.
        qWarning().noquote() << "no device code from the server:" << e.what();
    }
}

AccountingDB::Record StoreSync::mapServerCustomer(const Record &server)
{
    const auto field = [&server](const char *name, const Value &missing) {
        const Value v = server.value(QLatin1StringView(name));
        return v.isUndefined() || v.isNull() ? missing : v;
    };
    const Value empty = QString();
    Record out;
    out.insert(QLatin1StringView("id"), field("id", Value(nullptr)));
    out.insert(QLatin1StringView("pharmacyId"), field("pharmacy_id", Value(nullptr)));
    out.insert(QLatin1StringView("name"), field("name", Value(nullptr)));
    for (const char *k : {"phone", "address", "email", "notes", "national_id", "date_of_birth", "allergies_note"})
        out.insert(QLatin1StringView(k), field(k, empty));
    const Value codes = server.value(QLatin1StringView("allergy_atc_codes"));
    out.insert(QLatin1StringView("allergy_atc_codes"), codes.isArray() ? codes : Value(List()));
    out.insert(QLatin1StringView("chronic_conditions"), field("chronic_conditions", empty));
    const Value points = server.value(QLatin1StringView("loyalty_points"));
    out.insert(QLatin1StringView("loyaltyPoints"), js::truthy(points) ? points : Value(0));
    const Value created = server.value(QLatin1StringView("created_at"));
    out.insert(QLatin1StringView("createdAt"), js::truthy(created) ? created : Value(iso()));
    return cloneRecord(out);
}

// ---- start-up, purge, secret hiding ------------------------------------------------------

namespace {

// A pharmacy id stored as numeric text is the pharmacy's number: that
// number, none when the stored id needs no change.
std::optional<AccountingDB::Value> numberOfTextPid(const AccountingDB::Value &pid)
{
    if (!pid.isString())
        return std::nullopt;
    const AccountingDB::Value norm = acc::normPid(pid.toString());
    return norm.isInteger() ? std::optional(norm) : std::nullopt;
}

} // namespace

AccountingDB::List StoreSync::withNormalisedPids(List list)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (const std::optional<Value> norm = numberOfTextPid(list.at(i).toMap().value(kPharmacyId))) {
            Record r = list.at(i).toMap();
            r.insert(kPharmacyId, *norm);
            list[i] = r;
        }
    }
    return list;
}

QList<js::PackedRecord> StoreSync::withNormalisedPids(QList<js::PackedRecord> list)
{
    for (js::PackedRecord &r : list) {
        if (const std::optional<Value> norm = numberOfTextPid(r.pharmacyId)) {
            Record m = js::unpackRecord(r.bytes);
            m.insert(kPharmacyId, *norm);
            r.bytes = js::packRecord(m);
            r.pharmacyId = *norm;
        }
    }
    return list;
}

void StoreSync::loadAll(const Record &loadedCounters, const QList<std::pair<QString, List>> &lists,
                           const Record &settings, QList<std::pair<QString, QList<js::PackedRecord>>> packedLists)
{
    // Loaded rows are already on the disk: nothing to write back.
    AccPersistence *const keep = persistence;
    persistence = nullptr;
    QHash<QString, List> byKey;
    for (const auto &[key, list] : lists)
        byKey.insert(key, list);
    QHash<QString, QList<js::PackedRecord>> packedByKey;
    for (auto &[key, list] : packedLists)
        packedByKey.insert(key, std::move(list));
    packedLists.clear();
    for (const CollectionDef &def : collectionTable()) {
        const QString key(def.key);
        if (def.isMap || loadedAhead_.contains(key) || loadingKeys_.contains(key))
            continue;
        if (auto p = packedByKey.find(key); p != packedByKey.end())
            accLoadPacked(key, withNormalisedPids(std::exchange(*p, {})));
        else
            accLoadLocal(key, withNormalisedPids(byKey.value(key)));
    }
    persistence = keep;
    loadedAhead_.clear();
    settingsByPharmacy = settings;
    counters = loadedCounters;
}

void StoreSync::loadAhead(const QString &key, const List &records)
{
    AccPersistence *const keep = persistence;
    persistence = nullptr;
    accLoadLocal(key, withNormalisedPids(records));
    persistence = keep;
    loadedAhead_.insert(key);
}

void StoreSync::purgeLocalPharmacyData(const Value &pid)
{
    const QString pt = pidText(pid);
    Operation op(self());
    for (const CollectionDef &def : collectionTable()) {
        const QString key(def.key);
        if (key == kSettings()) {
            Record m = readMap(key);
            m.remove(pt);
            writeMap(key, m);
        } else if (key == kCounters()) {
            const Record m = readMap(key);
            Record kept;
            const QString prefix = pt + QLatin1Char('_');
            for (auto it = m.cbegin(); it != m.cend(); ++it) {
                if (!it.key().toString().startsWith(prefix))
                    kept.insert(it.key(), it.value());
            }
            writeMap(key, kept);
        } else {
            const List list = accReadAll(key);
            List kept;
            for (const Value &v : list) {
                if (pidText(v.toMap().value(kPharmacyId)) != pt)
                    kept.append(v);
            }
            if (kept.size() != list.size())
                accWriteAllLocal(key, kept);
        }
        lastLocalWriteMs.remove(key);
    }
    for (auto k = marks_.begin(); k != marks_.end(); ++k) {
        const QStringList ids = k->keys();
        for (const QString &id : ids)
            if (k->value(id).mark.pid == pt)
                clearMark(k.key(), id);
    }
    singletonBaselines_.clear();
    heldDrops_.clear();
    heldUnasked_ = false;
    dropsAccepted_.clear();
    pullCursor.reset();
    readServerReach();
    const bool wasBehind = behindFor_ == pt;
    if (wasBehind)
        behindFor_.clear();
    if (serverReach_.remove(pt) > 0 || wasBehind) {
        keepServerReach();
        keptReach_ = serverReach_;
    }
}

void StoreSync::hideStaffSecrets(const Value &pid)
{
    const QString pt = pidText(pid);
    Operation op(self());
    Record all = readMap(kSettings());
    const Value mine = all.value(pt);
    if (mine.isMap()) {
        Record s = mine.toMap();
        if (js::truthy(s.value(QLatin1StringView("tillPasswordHash"))) ||
            js::truthy(s.value(QLatin1StringView("tillPassword")))) {
            s.insert(QLatin1StringView("tillPasswordSet"), true);
            s.remove(QLatin1StringView("tillPasswordHash"));
            s.remove(QLatin1StringView("tillPassword"));
            all.insert(pt, s);
            writeMap(kSettings(), all);
        }
    }
    List users = accReadAll(kUsers());
    bool changed = false;
    for (qsizetype i = 0; i < users.size(); ++i) {
        Record u = users.at(i).toMap();
        if (pidText(u.value(kPharmacyId)) != pt)
            continue;
        if (u.contains(QLatin1StringView("passwordHash")) || u.contains(QLatin1StringView("password"))) {
            u.remove(QLatin1StringView("passwordHash"));
            u.remove(QLatin1StringView("password"));
            users[i] = u;
            changed = true;
        }
    }
    if (changed)
        accWriteAllLocal(kUsers(), users);
    singletonBaselines_.remove(kSettingsEntity);
    pullCursor.reset();
}

} // namespace vamlor::acc
