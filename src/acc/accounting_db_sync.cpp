// The store's server binding: baselines and delta upload, merged answers, the
// change pull, the full download, and the store steps of the session binding.

#include "acc/acc_collections.h"
#include "acc/accounting_db.h"

#include "core/js/js_values.h"
#include "core/js/json.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <exception>
#include <utility>

namespace vamlor::acc {
namespace {

constexpr qint64 kRecentWriteMs = 10000;
constexpr qint64 kCursorMaxAgeMs = 600000;

const QLatin1StringView kId("id");
const QLatin1StringView kPharmacyId("pharmacyId");
const QString kSettingsEntity = QStringLiteral("settings");
const QString kCountersEntity = QStringLiteral("counters");
const QString kCustomersEntity = QStringLiteral("customers");

// The secrets a device in a staff session must not keep.
const QLatin1StringView kSecretKeys[] = {QLatin1StringView("passwordHash"), QLatin1StringView("password"),
                                         QLatin1StringView("tillPasswordHash"),
                                         QLatin1StringView("tillPassword")};

QString idTextOf(const js::Record &record)
{
    return js::jsStr(record.value(kId));
}

bool hasId(const js::Record &record)
{
    const js::Value id = record.value(kId);
    return !id.isUndefined() && !id.isNull();
}

js::Record withDefaultId(js::Record map)
{
    map.insert(kId, QStringLiteral("default"));
    return map;
}

js::Value decodeJson(const QByteArray &text)
{
    const js::JsonParseResult parsed = js::parseJson(text);
    return parsed.ok() ? parsed.value : js::Value(nullptr);
}

bool isDeviceCode(const QString &code)
{
    static const QRegularExpression re(QStringLiteral("^D\\d+$"));
    return re.match(code).hasMatch();
}

bool isNumber(const js::Value &v)
{
    return v.isInteger() || v.isDouble();
}

const QString kUnsentText = QStringLiteral(
    "تعذّر إرسال التغييرات إلى الخادم لعدم وجود جلسة صالحة؛ ستُرسل مع التعديل التالي بعد تسجيل الدخول");

} // namespace

// ---- write path steps ---------------------------------------------------------

void AccountingDB::beforeWrite(const QString &key)
{
    ensureSyncBaseline(key);
}

void AccountingDB::afterWrite(const CollectionChange &change)
{
    // Records cut off by a cap leave only this computer's view: they are
    // forgotten by the baseline so that no later comparison sends them as
    // deletes.
    if (!change.trimmedIds.isEmpty()) {
        const auto it = syncBaselines_.find(change.key);
        if (it != syncBaselines_.end()) {
            for (const QString &id : change.trimmedIds)
                it->map.remove(id);
        }
    }
    if (change.localOnly)
        return;
    if (batchDepth_ > 0) {
        holdChange(change);
        return;
    }
    syncKeyToServer(change.key, change);
}

AccountingDB::DeltaBatch::DeltaBatch(AccountingDB &db) : db_(db)
{
    ++db_.batchDepth_;
}

AccountingDB::DeltaBatch::~DeltaBatch()
{
    if (--db_.batchDepth_ == 0)
        db_.sendHeldChanges();
}

void AccountingDB::holdChange(const CollectionChange &change)
{
    auto held = std::find_if(heldChanges_.begin(), heldChanges_.end(),
                             [&change](const CollectionChange &c) { return c.key == change.key; });
    if (held == heldChanges_.end()) {
        CollectionChange first;
        first.key = change.key;
        heldChanges_.append(first);
        held = heldChanges_.end() - 1;
    }
    // Ids only: the delta reads each record as it is when the batch ends.
    const auto addAll = [](QStringList &to, const QStringList &from) {
        for (const QString &id : from)
            if (!to.contains(id))
                to.append(id);
    };
    addAll(held->changedIds, change.changedIds);
    addAll(held->removedIds, change.removedIds);
    addAll(held->trimmedIds, change.trimmedIds);
    held->wholeList = held->wholeList || change.wholeList;
}

void AccountingDB::sendHeldChanges()
{
    const QList<CollectionChange> held = std::exchange(heldChanges_, {});
    for (CollectionChange change : held) {
        if (change.wholeList)
            change.list = accReadAll(change.key);
        try {
            syncKeyToServer(change.key, change);
        } catch (...) {
            // Runs from a destructor: nothing may escape. What was not sent
            // stays pending against the baseline and goes with the next write.
            qWarning() << "could not queue the changes of" << change.key;
            if (const auto it = syncBaselines_.find(change.key); it != syncBaselines_.end())
                it->pending = true;
        }
    }
}

// ---- baselines ------------------------------------------------------------------

void AccountingDB::ensureSyncBaseline(const QString &key)
{
    if (!deltaEntityOf(key) || pharmacyId.isNull() || pharmacyId.isUndefined())
        return;
    const auto it = syncBaselines_.constFind(key);
    if (it != syncBaselines_.cend() && it->pid == pidText(pharmacyId))
        return;
    setSyncBaseline(key, pharmacyId, recordsOfPharmacy(accReadAll(key), pharmacyId));
}

void AccountingDB::setSyncBaseline(const QString &key, const Value &pid, const List &records)
{
    SyncBaseline baseline;
    baseline.pid = pidText(pid);
    baseline.map.reserve(records.size());
    for (const Value &v : records) {
        const Record r = v.toMap();
        if (!hasId(r))
            continue;
        const QString id = idTextOf(r);
        if (!baseline.map.contains(id))
            baseline.order.append(id);
        baseline.map.insert(id, syncJsonOf(key, r));
    }
    syncBaselines_.insert(key, std::move(baseline));
}

std::optional<QByteArray> AccountingDB::baselineTextOf(const QString &key, const QString &id) const
{
    const auto it = syncBaselines_.constFind(key);
    if (it == syncBaselines_.cend() || it->pid != pidText(pharmacyId))
        return std::nullopt;
    const auto e = it->map.constFind(id);
    if (e == it->map.cend())
        return std::nullopt;
    return *e;
}

bool AccountingDB::hasSyncBaseline(const QString &key) const
{
    const auto it = syncBaselines_.constFind(key);
    return it != syncBaselines_.cend() && it->pid == pidText(pharmacyId);
}

std::optional<QByteArray> AccountingDB::singletonBaselineOf(const QString &entity) const
{
    const auto it = singletonBaselines_.constFind(entity);
    if (it == singletonBaselines_.cend() || it->pid != pidText(pharmacyId))
        return std::nullopt;
    return it->json;
}

bool AccountingDB::hasUnsyncedChanges(const QString &key)
{
    const auto it = syncBaselines_.constFind(key);
    return it != syncBaselines_.cend() && it->pid == pidText(pharmacyId) && it->pending;
}

std::optional<AccountingDB::Record> AccountingDB::ownRecordById(const QString &key, const QString &idText) const
{
    std::optional<Record> found = findById(key, Value(idText));
    if (!found) {
        bool numeric = false;
        const qint64 n = idText.toLongLong(&numeric);
        if (numeric)
            found = findById(key, Value(n));
    }
    if (found && pidText(found->value(kPharmacyId)) != pidText(pharmacyId))
        return std::nullopt;
    return found;
}

// ---- delta upload -------------------------------------------------------------------

void AccountingDB::syncKeyToServer(const QString &key, const CollectionChange &change)
{
    const std::optional<QString> entity = deltaEntityOf(key);
    if (!entity)
        return;
    const bool bound = !pharmacyId.isNull() && !pharmacyId.isUndefined();
    const auto it = syncBaselines_.find(key);
    if (!bound || !remoteEnabled || !persistence) {
        // The changes wait against the old baseline; the next bound write
        // compares the whole collection so they go out with it.
        if (it != syncBaselines_.end())
            it->pending = true;
        return;
    }
    if (it == syncBaselines_.end())
        return; // ensureSyncBaseline ran before the write; nothing to compare with
    SyncBaseline &baseline = *it;
    const QString pid = pidText(pharmacyId);

    QList<SyncUpsert> upserts;
    QStringList deletes;
    const auto consider = [&](const QString &id, const Record &record) {
        const QByteArray json = syncJsonOf(key, record);
        const auto e = baseline.map.constFind(id);
        if (e != baseline.map.cend() && *e == json)
            return;
        Record sent = record;
        sent.insert(kId, id);
        upserts.append(SyncUpsert{sent, e != baseline.map.cend() ? decodeJson(*e) : Value(nullptr), json});
    };

    if (baseline.pending || change.wholeList) {
        QSet<QString> seen;
        for (const Value &v : change.list) {
            const Record r = v.toMap();
            if (pidText(r.value(kPharmacyId)) != pid || !hasId(r))
                continue;
            const QString id = idTextOf(r);
            seen.insert(id);
            consider(id, r);
        }
        QSet<QString> listed;
        for (const QString &id : std::as_const(baseline.order)) {
            if (baseline.map.contains(id) && !seen.contains(id) && !listed.contains(id)) {
                deletes.append(id);
                listed.insert(id);
            }
        }
        for (auto e = baseline.map.cbegin(); e != baseline.map.cend(); ++e) {
            if (!seen.contains(e.key()) && !listed.contains(e.key()))
                deletes.append(e.key());
        }
    } else {
        for (const QString &id : change.changedIds) {
            if (const std::optional<Record> r = ownRecordById(key, id))
                consider(id, *r);
        }
        const QSet<QString> trimmed(change.trimmedIds.cbegin(), change.trimmedIds.cend());
        for (const QString &id : change.removedIds) {
            if (!trimmed.contains(id) && baseline.map.contains(id) && !ownRecordById(key, id))
                deletes.append(id);
        }
    }

    if (upserts.isEmpty() && deletes.isEmpty()) {
        baseline.pending = false;
        return;
    }

    const Value boundPid = pharmacyId;
    AccPersistence::DeltaDone onDone = [this, key, boundPid](const QList<SyncUpsert> &sent,
                                                              const QList<Record> &merged) {
        applyMergedRecords(key, boundPid, sent, merged);
    };
    AccPersistence::DeltaRejected onRejected = [this, key](const QString &message) {
        reportUnsent(key, message, /*resync=*/true);
    };
    if (!persistence->sendDelta(*entity, upserts, deletes, std::move(onDone), std::move(onRejected))) {
        // Not (all) queued: the baseline stays, so the changes are still
        // pending and are neither lost nor overwritten by a download.
        baseline.pending = true;
        reportUnsent(key, kUnsentText, /*resync=*/false);
        return;
    }
    // Queued: the server will have these versions.
    for (const SyncUpsert &u : std::as_const(upserts)) {
        const QString id = idTextOf(u.record);
        if (!baseline.map.contains(id))
            baseline.order.append(id);
        baseline.map.insert(id, u.json);
    }
    for (const QString &id : std::as_const(deletes))
        baseline.map.remove(id);
    baseline.pending = false;
}

void AccountingDB::reportUnsent(const QString &key, const QString &message, bool resync)
{
    if (resync)
        lastLocalWriteMs.insert(key, 0); // the fresh download must not be held back for this key
    if (onSyncRejected)
        onSyncRejected(message);
    if (resync && onResyncNeeded)
        onResyncNeeded();
}

void AccountingDB::syncSingletonToServer(const QString &entity, const Record &map,
                                         std::function<void(const Record &)> merge)
{
    if (pharmacyId.isNull() || pharmacyId.isUndefined() || !remoteEnabled || !persistence)
        return;
    const Record record = withDefaultId(cloneRecord(map));
    const QByteArray json = syncJson(record);
    const QString pid = pidText(pharmacyId);
    const auto it = singletonBaselines_.constFind(entity);
    const bool counts = it != singletonBaselines_.cend() && it->pid == pid;
    if (counts && it->json == json)
        return;
    const Value base = counts ? decodeJson(it->json) : Value(nullptr);
    const QString key = entity == kSettingsEntity ? kSettings() : kCounters();

    AccPersistence::DeltaDone onDone = [merge](const QList<SyncUpsert> &, const QList<Record> &merged) {
        if (merge && !merged.isEmpty())
            merge(merged.first());
    };
    // A refused settings or counters upload is reported like a refused
    // collection: the device must not keep believing the server has it.
    AccPersistence::DeltaRejected onRejected = [this, key](const QString &message) {
        reportUnsent(key, message, /*resync=*/true);
    };
    if (!persistence->sendDelta(entity, {SyncUpsert{record, base, json}}, {}, std::move(onDone),
                                std::move(onRejected))) {
        reportUnsent(key, kUnsentText, /*resync=*/false);
        return;
    }
    singletonBaselines_.insert(entity, SingletonBaseline{pid, json});
}

// ---- merged answers ---------------------------------------------------------------

void AccountingDB::applyMergedRecords(const QString &key, const Value &pid, const QList<SyncUpsert> &sent,
                                      const QList<Record> &merged)
{
    if (merged.isEmpty())
        return;
    QHash<QString, QByteArray> sentJson;
    for (const SyncUpsert &u : sent)
        sentJson.insert(idTextOf(u.record), u.json);
    const QString pt = pidText(pid);
    List list = accReadAll(key);
    QHash<QString, qsizetype> firstOf;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Record r = list.at(i).toMap();
        if (pidText(r.value(kPharmacyId)) == pt) {
            const QString id = idTextOf(r);
            if (!firstOf.contains(id))
                firstOf.insert(id, i);
        }
    }
    const auto baseline = syncBaselines_.find(key);
    bool changed = false;
    for (const Record &m : merged) {
        const QString id = idTextOf(m);
        const auto at = firstOf.constFind(id);
        const auto was = sentJson.constFind(id);
        if (at == firstOf.cend() || was == sentJson.cend())
            continue;
        const Record local = list.at(*at).toMap();
        // Changed again after sending: the newer local edit goes out next.
        if (syncJsonOf(key, local) != *was)
            continue;
        Record replacement = stripSecrets(key, cloneRecord(m));
        replacement.insert(kId, local.value(kId));
        list[*at] = replacement;
        if (baseline != syncBaselines_.end() && baseline->pid == pt)
            baseline->map.insert(id, syncJson(replacement));
        changed = true;
    }
    if (changed)
        accWriteAllLocal(key, list);
}

// ---- secrets ------------------------------------------------------------------------

AccountingDB::Record AccountingDB::stripSecrets(const QString &key, const Record &record) const
{
    if (!hideSecrets)
        return record;
    Record out = record;
    if (key == kSettings())
        return stripSettingsSecrets(out);
    for (const QLatin1StringView k : kSecretKeys)
        out.remove(k);
    return out;
}

AccountingDB::Record AccountingDB::stripSettingsSecrets(const Record &settings) const
{
    if (!hideSecrets)
        return settings;
    Record out = settings;
    if (js::truthy(out.value(QLatin1StringView("tillPasswordHash"))) ||
        js::truthy(out.value(QLatin1StringView("tillPassword"))))
        out.insert(QLatin1StringView("tillPasswordSet"), true);
    for (const QLatin1StringView k : kSecretKeys)
        out.remove(k);
    return out;
}

// ---- change pull --------------------------------------------------------------------

std::optional<AccountingDB::PullCursor> AccountingDB::validCursor() const
{
    if (!pullCursor || pullCursor->pharmacyId != pidText(pharmacyId) ||
        pullCursor->tokenTag != tokenTag.value_or(QString()))
        return std::nullopt;
    return pullCursor;
}

QCoro::Task<bool> AccountingDB::pullChanges()
{
    if (!remote || pharmacyId.isNull() || pharmacyId.isUndefined() || !remoteEnabled)
        co_return false;
    const std::optional<PullCursor> cursor = validCursor();
    if (!cursor || nowMs() - cursor->obtainedAtMs > kCursorMaxAgeMs)
        co_return co_await hydrateFromServer();
    // Local changes go out first.
    if (persistence && (persistence->hasInFlight() || persistence->hasQueuedWrites()))
        co_return false;
    const Value pid = pharmacyId;
    Record answer;
    try {
        answer = co_await remote->changes(cursor->cursor);
    } catch (...) {
        co_return false;
    }
    // Rebound while the answer was on its way: it is not this pharmacy's.
    if (pidText(pharmacyId) != pidText(pid))
        co_return false;
    if (answer.value(QLatin1StringView("reset")).isTrue()) {
        pullCursor.reset();
        co_return co_await hydrateFromServer();
    }
    applyRemoteChanges(pid, answer);
    const Value next = answer.value(QLatin1StringView("cursor"));
    if (isNumber(next) && pullCursor)
        pullCursor->cursor = js::pi(next);
    co_return true;
}

namespace {

// A working copy of one collection during a pull. Positions are counted from
// the end of the list, so records put in front do not move the others, and
// removed records leave a gap (undefined) until the list is stored.
struct Working
{
    js::List list;
    QHash<QString, qsizetype> fromEnd; // first own record of each id text
    qsizetype size() const { return list.size(); }
    qsizetype at(const QString &id) const
    {
        const auto it = fromEnd.constFind(id);
        return it == fromEnd.cend() ? -1 : list.size() - 1 - *it;
    }
    void prepend(const QString &id, const js::Record &record)
    {
        list.prepend(record);
        fromEnd.insert(id, list.size() - 1);
    }
    js::List compacted() const
    {
        js::List out;
        for (const js::Value &v : list) {
            if (!v.isUndefined())
                out.append(v);
        }
        return out;
    }
};

} // namespace

int AccountingDB::applyRemoteChanges(const Value &pid, const Record &changes)
{
    const QString pt = pidText(pid);
    QHash<QString, QString> keyOfEntity;
    for (const auto &[key, entity] : accEntities())
        keyOfEntity.insert(entity, key);

    QHash<QString, Working> work;
    QStringList touched;
    const auto touch = [&touched](const QString &key) {
        if (!touched.contains(key))
            touched.append(key);
    };
    const auto workOf = [&](const QString &key) -> Working & {
        auto it = work.find(key);
        if (it == work.end()) {
            ensureSyncBaseline(key);
            Working w;
            w.list = accReadAll(key);
            const qsizetype n = w.list.size();
            for (qsizetype i = 0; i < n; ++i) {
                const Record r = w.list.at(i).toMap();
                if (pidText(r.value(kPharmacyId)) != pt)
                    continue;
                const QString id = idTextOf(r);
                if (!w.fromEnd.contains(id))
                    w.fromEnd.insert(id, n - 1 - i);
            }
            it = work.insert(key, std::move(w));
        }
        return *it;
    };
    const auto baselineOf = [&](const QString &key) -> SyncBaseline * {
        const auto it = syncBaselines_.find(key);
        return it != syncBaselines_.end() && it->pid == pt ? &*it : nullptr;
    };
    const auto recentlyWritten = [this](const QString &key) {
        return nowMs() - lastLocalWriteMs.value(key, 0) < kRecentWriteMs;
    };

    List customers;
    bool customersRead = false;
    const auto customersList = [&]() -> List & {
        if (!customersRead) {
            customers = accReadAll(kCustomers());
            customersRead = true;
        }
        return customers;
    };

    for (const Value &element : changes.value(QLatin1StringView("records")).toArray()) {
        if (!element.isMap())
            continue;
        const Record item = element.toMap();
        const QString id = js::jsStr(item.value(kId));
        const Value dataValue = item.value(QLatin1StringView("data"));
        const Record data = dataValue.isMap() ? cloneRecord(dataValue.toMap()) : Record();
        const QString entity = js::jsStr(item.value(QLatin1StringView("entity")));

        if (entity == kSettingsEntity) {
            if (recentlyWritten(kSettings()))
                continue;
            Record all = readMap(kSettings());
            const Value current = all.value(pt);
            const QByteArray currentText =
                syncJson(withDefaultId(current.isMap() ? current.toMap() : Record()));
            const auto sb = singletonBaselines_.constFind(kSettingsEntity);
            if (sb != singletonBaselines_.cend() && sb->pid == pt && sb->json != currentText)
                continue; // the local settings changed since the last synchronisation
            Record stored = data;
            stored.remove(kId);
            stored = stripSettingsSecrets(stored);
            all.insert(pt, stored);
            writeMap(kSettings(), all);
            singletonBaselines_.insert(kSettingsEntity, SingletonBaseline{pt, syncJson(withDefaultId(stored))});
            touch(kSettings());
        } else if (entity == kCountersEntity) {
            mergeCountersLocally(data);
        } else if (entity == kCustomersEntity) {
            if (recentlyWritten(kCustomers()))
                continue;
            List &list = customersList();
            const Record mapped = mapServerCustomer(data);
            qsizetype found = -1;
            for (qsizetype i = 0; i < list.size(); ++i) {
                if (idTextOf(list.at(i).toMap()) == id) {
                    found = i;
                    break;
                }
            }
            if (found >= 0)
                list[found] = mapped;
            else
                list.prepend(mapped);
            touch(kCustomers());
        } else if (const auto k = keyOfEntity.constFind(entity); k != keyOfEntity.cend()) {
            const QString &key = *k;
            Working &w = workOf(key);
            const qsizetype at = w.at(id);
            const std::optional<Record> local =
                at >= 0 ? std::optional<Record>(w.list.at(at).toMap()) : std::nullopt;
            const std::optional<QByteArray> localText =
                local ? std::optional<QByteArray>(syncJsonOf(key, *local)) : std::nullopt;
            SyncBaseline *baseline = baselineOf(key);
            std::optional<QByteArray> baseText;
            if (baseline) {
                const auto e = baseline->map.constFind(id);
                if (e != baseline->map.cend())
                    baseText = *e;
            }
            // A local change the server has not acknowledged wins.
            if (localText != baseText)
                continue;
            Record incoming = stripSecrets(key, data);
            incoming.insert(kId, local ? local->value(kId) : data.value(kId));
            const QByteArray incomingText = syncJson(incoming);
            if (local && incomingText == *localText)
                continue;
            if (at >= 0)
                w.list[at] = incoming;
            else
                w.prepend(id, incoming);
            if (baseline) {
                if (!baseline->map.contains(id))
                    baseline->order.append(id);
                baseline->map.insert(id, incomingText);
            }
            touch(key);
        }
    }

    for (const Value &element : changes.value(QLatin1StringView("deletes")).toArray()) {
        if (!element.isMap())
            continue;
        const Record item = element.toMap();
        const QString id = js::jsStr(item.value(kId));
        const QString entity = js::jsStr(item.value(QLatin1StringView("entity")));
        if (entity == kCustomersEntity) {
            List &list = customersList();
            bool removed = false;
            for (qsizetype i = list.size() - 1; i >= 0; --i) {
                if (idTextOf(list.at(i).toMap()) == id) {
                    list.removeAt(i);
                    removed = true;
                }
            }
            if (removed)
                touch(kCustomers());
        } else if (const auto k = keyOfEntity.constFind(entity); k != keyOfEntity.cend()) {
            const QString &key = *k;
            Working &w = workOf(key);
            SyncBaseline *baseline = baselineOf(key);
            const qsizetype at = w.at(id);
            if (at < 0) {
                if (baseline)
                    baseline->map.remove(id);
                continue;
            }
            const QByteArray localText = syncJsonOf(key, w.list.at(at).toMap());
            const bool same = baseline && baseline->map.value(id) == localText && baseline->map.contains(id);
            if (!same)
                continue; // a local change wins
            w.list[at] = js::jsUndefined();
            w.fromEnd.remove(id);
            baseline->map.remove(id);
            touch(key);
        }
    }

    for (const QString &key : std::as_const(touched)) {
        if (key == kSettings())
            continue;
        if (key == kCustomers())
            accWriteAllLocal(key, customers);
        else
            accWriteAllLocal(key, work.value(key).compacted());
    }
    if (!touched.isEmpty() && onRemoteApplied)
        onRemoteApplied();
    return int(touched.size());
}

// ---- full download -------------------------------------------------------------------

QCoro::Task<> AccountingDB::downloadEntity(QString key, QString entity, bool queued, Value pid)
{
    if (queued || nowMs() - lastLocalWriteMs.value(key, 0) < kRecentWriteMs || hasUnsyncedChanges(key))
        co_return;
    const qint64 fetchStart = nowMs();
    QList<Record> fetched;
    try {
        fetched = co_await remote->pharmacyDataList(entity);
    } catch (...) {
        co_return; // that collection stays as it is
    }
    const QString pt = pidText(pid);
    if (pidText(pharmacyId) != pt)
        co_return;
    // Written locally while the fetch was on its way: the fetched list may
    // lack that write, whose delta is queued; keep the local list.
    if (lastLocalWriteMs.value(key, 0) >= fetchStart)
        co_return;
    List list;
    for (const Value &v : accReadAll(key)) {
        if (pidText(v.toMap().value(kPharmacyId)) != pt)
            list.append(v);
    }
    List own;
    for (const Record &r : std::as_const(fetched)) {
        const Record stored = stripSecrets(key, r);
        list.append(stored);
        own.append(stored);
    }
    accWriteAllLocal(key, list);
    setSyncBaseline(key, pid, own);
}

QCoro::Task<> AccountingDB::downloadSettings(Value pid)
{
    const QString pt = pidText(pid);
    const qint64 fetchStart = nowMs();
    QList<Record> records;
    try {
        records = co_await remote->pharmacyDataList(kSettingsEntity);
    } catch (...) {
        co_return;
    }
    if (pidText(pharmacyId) != pt)
        co_return;
    const bool serverHasNone = records.isEmpty();
    const qint64 lastWrite = lastLocalWriteMs.value(kSettings(), 0);
    if (!serverHasNone && nowMs() - lastWrite >= kRecentWriteMs && lastWrite < fetchStart) {
        Record all = readMap(kSettings());
        const Value current = all.value(pt);
        const QByteArray currentText = syncJson(withDefaultId(current.isMap() ? current.toMap() : Record()));
        const auto sb = singletonBaselines_.constFind(kSettingsEntity);
        const bool unsynced = sb != singletonBaselines_.cend() && sb->pid == pt && sb->json != currentText;
        if (!unsynced) {
            Record stored = cloneRecord(records.first());
            stored.remove(kId);
            stored = stripSettingsSecrets(stored);
            all.insert(pt, stored);
            writeMap(kSettings(), all);
            singletonBaselines_.insert(kSettingsEntity, SingletonBaseline{pt, syncJson(withDefaultId(stored))});
        }
    }
    if (profileOf) {
        if (const std::optional<Record> profile = profileOf(pt))
            seedSettingsFromProfile(pid, *profile, serverHasNone);
    }
}

QCoro::Task<> AccountingDB::downloadCounters(Value pid)
{
    const QString pt = pidText(pid);
    QList<Record> records;
    try {
        records = co_await remote->pharmacyDataList(kCountersEntity);
    } catch (...) {
        co_return;
    }
    if (pidText(pharmacyId) != pt || records.isEmpty())
        co_return;
    Record incoming = cloneRecord(records.first());
    incoming.remove(kId);
    mergeCountersLocally(incoming);
    singletonBaselines_.insert(kCountersEntity, SingletonBaseline{pt, syncJson(withDefaultId(incoming))});
}

QCoro::Task<> AccountingDB::downloadCustomers(Value pid)
{
    if (nowMs() - lastLocalWriteMs.value(kCustomers(), 0) < kRecentWriteMs)
        co_return;
    const QString pt = pidText(pid);
    const qint64 fetchStart = nowMs();
    List downloaded;
    try {
        int last = 1;
        for (int page = 1; page <= last; ++page) {
            const std::pair<QList<Record>, int> answer = co_await remote->listCustomersPage(page);
            for (const Record &c : answer.first)
                downloaded.append(mapServerCustomer(c));
            last = answer.second;
        }
    } catch (...) {
        co_return; // all or nothing
    }
    if (pidText(pharmacyId) != pt || lastLocalWriteMs.value(kCustomers(), 0) >= fetchStart)
        co_return;
    List list;
    for (const Value &v : accReadAll(kCustomers())) {
        if (pidText(v.toMap().value(kPharmacyId)) != pt)
            list.append(v);
    }
    for (const Value &v : std::as_const(downloaded))
        list.append(v);
    accWriteAllLocal(kCustomers(), list);
}

QCoro::Task<bool> AccountingDB::hydrateFromServer()
{
    if (!remote || pharmacyId.isNull() || pharmacyId.isUndefined() || !remoteEnabled)
        co_return false;
    const Value pid = pharmacyId;
    const QString pt = pidText(pid);

    std::optional<qint64> cursor;
    try {
        const Record answer = co_await remote->changes(-1);
        const Value c = answer.value(QLatin1StringView("cursor"));
        if (isNumber(c))
            cursor = js::pi(c);
    } catch (...) {
    }

    const QSet<QString> queued = persistence ? persistence->queuedEntities(pt) : QSet<QString>();
    // All entities at the same time (tasks run up to their first wait when
    // created), then wait for each.
    std::vector<QCoro::Task<>> fetches;
    for (const auto &[key, entity] : accEntities())
        fetches.push_back(downloadEntity(key, entity, queued.contains(entity), pid));
    for (QCoro::Task<> &fetch : fetches)
        co_await fetch;

    co_await downloadSettings(pid);
    co_await downloadCounters(pid);
    co_await downloadCustomers(pid);
    co_await ensureDeviceCode();

    if (cursor && pidText(pharmacyId) == pt)
        pullCursor = PullCursor{*cursor, nowMs(), pt, tokenTag.value_or(QString())};
    if (onRemoteApplied)
        onRemoteApplied();
    co_return true;
}

QCoro::Task<> AccountingDB::ensureDeviceCode()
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
    } catch (...) {
        // Numbering keeps using the local code.
    }
}

AccountingDB::Record AccountingDB::mapServerCustomer(const Record &server)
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

void AccountingDB::loadAll(const Record &loadedCounters, const QList<std::pair<QString, List>> &lists,
                           const Record &settings)
{
    // Loaded rows are already on the disk: nothing to write back.
    AccPersistence *const keep = persistence;
    persistence = nullptr;
    QHash<QString, List> byKey;
    for (const auto &[key, list] : lists)
        byKey.insert(key, list);
    for (const CollectionDef &def : collectionTable()) {
        if (def.isMap)
            continue;
        List list = byKey.value(QString(def.key));
        for (qsizetype i = 0; i < list.size(); ++i) {
            const Value pid = list.at(i).toMap().value(kPharmacyId);
            if (pid.isString()) {
                const Value norm = normPid(pid.toString());
                if (norm.isInteger()) {
                    Record r = list.at(i).toMap();
                    r.insert(kPharmacyId, norm);
                    list[i] = r;
                }
            }
        }
        accLoadLocal(QString(def.key), list);
    }
    persistence = keep;
    settingsByPharmacy = settings;
    counters = loadedCounters;
}

void AccountingDB::purgeLocalPharmacyData(const Value &pid)
{
    const QString pt = pidText(pid);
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
        syncBaselines_.remove(key);
        lastLocalWriteMs.remove(key);
    }
    singletonBaselines_.clear();
    pullCursor.reset();
}

void AccountingDB::hideStaffSecrets(const Value &pid)
{
    const QString pt = pidText(pid);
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
    syncBaselines_.remove(kUsers());
    singletonBaselines_.remove(kSettingsEntity);
    pullCursor.reset();
}

} // namespace vamlor::acc

namespace vamlor::acc {

void AccountingDB::resetSyncForTests()
{
    syncBaselines_.clear();
    singletonBaselines_.clear();
    pullCursor.reset();
    remote = nullptr;
    onSyncRejected = nullptr;
    onResyncNeeded = nullptr;
    onRemoteApplied = nullptr;
    onDeviceCode = nullptr;
    profileOf = nullptr;
    deviceId.reset();
    deviceCodes.clear();
    hideSecrets = false;
}

} // namespace vamlor::acc
