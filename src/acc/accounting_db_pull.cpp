// The store's change pull: the server's changes since the cursor, put in the
// books a step at a time. The answer is read and checked on the thread pool;
// each step is one operation that commits whole, so a pull of a thousand
// sales never holds the interface up, and a crash or a failed write between
// steps leaves books that the next pull from the same cursor completes.

#include "acc/acc_collections.h"
#include "acc/accounting_db.h"
#include "acc/lookup_warmup.h"
#include "acc/server_record_check.h"
#include "acc/sync_keys.h"

#include "core/async/off_thread.h"
#include "core/js/js_values.h"

#include <QCoro/QCoroTimer>

#include <QDebug>
#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace vamlor::acc {
namespace {

using namespace synckeys;

constexpr qint64 kCursorMaxAgeMs = 600000;
// How long a pull waits, in all, for work on the pool that shares the
// collections it writes, and how often it looks again meanwhile.
constexpr qint64 kLookupWaitMs = 10'000;
constexpr std::chrono::milliseconds kLookupLook(10);

// What takes a while to free (a pull's records) is let go of on the pool.
template <typename T>
void releaseAside(T held)
{
    auto release = [h = std::move(held)]() mutable { h = T(); };
    async::offThread(std::move(release));
}

} // namespace

std::optional<AccountingDB::PullCursor> StoreSync::validCursor() const
{
    if (!pullCursor || pullCursor->pharmacyId != pidText(pharmacyId) ||
        pullCursor->tokenTag != tokenTag.value_or(QString()))
        return std::nullopt;
    return pullCursor;
}

QCoro::Task<bool> StoreSync::pullChanges()
{
    // A sync step never works on half the books.
    QCoro::Task<> booksWhole = booksReady();
    co_await booksWhole;
    if (!remote || pharmacyId.isNull() || pharmacyId.isUndefined() || !remoteEnabled)
        co_return false;
    const std::optional<PullCursor> cursor = validCursor();
    if (!cursor || nowMs() - cursor->obtainedAtMs > kCursorMaxAgeMs) {
        // A download that failed is tried again after a pause, not at once.
        if (nowMs() < downloadRetryAtMs_)
            co_return false;
        co_return co_await hydrateFromServer();
    }
    // Local changes go out first.
    if (persistence && (persistence->hasInFlight() || persistence->hasQueuedWrites()))
        co_return false;
    const Value pid = pharmacyId;
    const FetchWindow window(*this);
    Record answer;
    try {
        answer = co_await remote->changes(cursor->cursor);
    } catch (const std::exception &e) {
        qWarning().noquote() << "change pull failed:" << e.what();
        co_return false;
    }
    // Rebound while the answer was on its way: it is not this pharmacy's.
    if (pidText(pharmacyId) != pidText(pid))
        co_return false;
    if (answer.value(QLatin1StringView("reset")).isTrue()) {
        pullCursor.reset();
        co_return co_await hydrateFromServer();
    }
    const Value next = answer.value(QLatin1StringView("cursor"));
    // An answer that ends behind what these books saw of the log may be a
    // page of a long backlog, or come from a server gone back to an older
    // copy of itself, whose changes would take the books back: where the
    // log ends tells, and such a server is met by a full download (once: a
    // download that met it holds what it must, and pulls go on from there).
    if (const std::optional<qint64> reach = serverReach();
        isNumber(next) && reach && js::pi(next) < *reach && !serverBehind(pidText(pid))) {
        std::optional<qint64> end;
        try {
            const Record now = co_await remote->changes(-1);
            if (const Value c = now.value(QLatin1StringView("cursor")); isNumber(c))
                end = js::pi(c);
        } catch (const std::exception &e) {
            qWarning().noquote() << "change pull failed:" << e.what();
            co_return false;
        }
        if (pidText(pharmacyId) != pidText(pid))
            co_return false;
        if (end && *end < *reach) {
            pullCursor.reset();
            co_return co_await hydrateFromServer();
        }
    }
    if (isNumber(next))
        raiseServerReach(pidText(pid), js::pi(next), /*keep=*/false);
    QCoro::Task<std::optional<int>> applying =
        applyRemoteChangesInSteps(pid, std::exchange(answer, Record()), window.since());
    const std::optional<int> applied = co_await applying;
    // Stopped part way (or the books ended): the cursor stays, and the next
    // pull brings again what did not land.
    if (!applied)
        co_return false;
    if (isNumber(next) && pullCursor && pullCursor->pharmacyId == pidText(pid))
        pullCursor->cursor = js::pi(next);
    co_return true;
}

std::shared_ptr<StoreSync::PulledItems> StoreSync::readPulled(const Record &changes, const QString &pt)
{
    QHash<QString, QString> keyOfEntity;
    for (const auto &[key, entity] : accEntities())
        keyOfEntity.insert(entity, key);
    auto items = std::make_shared<PulledItems>();
    const List records = changes.value(QLatin1StringView("records")).toArray();
    const List deletes = changes.value(QLatin1StringView("deletes")).toArray();
    items->reserve(records.size() + deletes.size());

    for (const Value &element : records) {
        if (!element.isMap())
            continue;
        const Record item = element.toMap();
        const Value dataValue = item.value(QLatin1StringView("data"));
        PulledItem out;
        out.id = js::jsStr(item.value(kId));
        out.data = dataValue.isMap() ? cloneRecord(dataValue.toMap()) : Record();
        const QString entity = js::jsStr(item.value(QLatin1StringView("entity")));
        if (entity == kSettingsEntity) {
            out.kind = PulledItem::Kind::settings;
        } else if (entity == kCountersEntity) {
            out.kind = PulledItem::Kind::counters;
        } else if (entity == kCustomersEntity) {
            out.kind = PulledItem::Kind::customer;
        } else if (const auto k = keyOfEntity.constFind(entity); k != keyOfEntity.cend()) {
            out.kind = PulledItem::Kind::record;
            out.key = *k;
            // The check reads the pharmacy, the id's presence and the
            // numbers, none of which the step changes.
            if (const std::optional<QString> reason = ServerRecordCheck::refusalOf(out.key, Value(pt), out.data))
                out.refusal = refusalText(out.key, idTextOf(out.data), *reason);
            else
                out.json = syncJson(out.data);
        } else {
            continue;
        }
        items->append(std::move(out));
    }
    for (const Value &element : deletes) {
        if (!element.isMap())
            continue;
        const Record item = element.toMap();
        PulledItem out;
        out.id = js::jsStr(item.value(kId));
        const QString entity = js::jsStr(item.value(QLatin1StringView("entity")));
        if (entity == kCustomersEntity) {
            out.kind = PulledItem::Kind::customerGone;
        } else if (const auto k = keyOfEntity.constFind(entity); k != keyOfEntity.cend()) {
            out.kind = PulledItem::Kind::recordGone;
            out.key = *k;
        } else {
            continue;
        }
        items->append(std::move(out));
    }
    return items;
}

qsizetype StoreSync::applyPullStep(const PulledItems &items, qsizetype from, PullProgress &progress)
{
    const QString &pt = progress.pt;
    const auto touch = [&progress](const QString &key) {
        if (!progress.touched.contains(key))
            progress.touched.append(key);
    };
    // A local change or deletion the server has not acknowledged wins over
    // what the server sends, and so does one it took after it was asked:
    // asked again at each step, as uploads are answered between them.
    QHash<QString, QSet<QString>> taken;
    if (progress.tookSince)
        for (auto it = takenMeanwhile_.cbegin(); it != takenMeanwhile_.cend(); ++it)
            taken.insert(it.key(), tookSince(it.key(), *progress.tookSince));
    // So does what waits for the user's answer about a server that went
    // back to an older copy.
    const auto unsent = [&](const QString &key, const QString &id) {
        const MarkState *m = markFor(key, id);
        return (m && m->mark.pid == pt) || taken.value(key).contains(id) || heldForAnswer(key, id);
    };
    const auto recentlyWritten = [this](const QString &key) {
        return nowMs() - lastLocalWriteMs.value(key, 0) < kRecentWriteMs;
    };
    List customers;
    bool customersRead = false;
    bool customersChanged = false;
    const auto customersList = [&]() -> List & {
        if (!customersRead) {
            customers = accReadAll(kCustomers());
            customersRead = true;
        }
        return customers;
    };

    QElapsedTimer spent;
    spent.start();
    const qsizetype most = std::max(1, pullStepRecords);
    qsizetype at = from;
    // Each record is written on its own (found through the collection's
    // index), so a step costs what it brings, not the size of the books.
    Operation op(self());
    ServerWrites fromServer(self());
    for (; at < items.size() && at - from < most && (at == from || spent.elapsed() < kPullStepMs); ++at) {
        const PulledItem &item = items.at(at);
        const QString &id = item.id;
        switch (item.kind) {
        case PulledItem::Kind::settings: {
            if (recentlyWritten(kSettings()) || unsent(kSettings(), kDefaultId))
                break; // the local settings changed since the last synchronisation
            Record all = readMap(kSettings());
            Record stored = item.data;
            stored.remove(kId);
            stored = stripSettingsSecrets(stored);
            all.insert(pt, stored);
            writeMap(kSettings(), all);
            singletonBaselines_.insert(kSettingsEntity, SingletonBaseline{pt, syncJson(withDefaultId(stored))});
            touch(kSettings());
            break;
        }
        case PulledItem::Kind::counters:
            self().mergeCountersLocally(item.data);
            break;
        case PulledItem::Kind::customer: {
            if (recentlyWritten(kCustomers()) || heldForAnswer(kCustomers(), id))
                break;
            List &list = customersList();
            qsizetype found = -1;
            for (qsizetype i = 0; i < list.size(); ++i) {
                if (idTextOf(list.at(i).toMap()) == id) {
                    found = i;
                    break;
                }
            }
            // Mapped here: a customer without a creation time is given the
            // clock's, which belongs to the interface thread.
            const Record mapped = mapServerCustomer(item.data);
            if (found >= 0)
                list[found] = mapped;
            else
                list.prepend(mapped);
            customersChanged = true;
            touch(kCustomers());
            break;
        }
        case PulledItem::Kind::record: {
            const QString &key = item.key;
            if (unsent(key, id))
                break;
            if (item.refusal) {
                progress.refusals.append(*item.refusal);
                break;
            }
            const std::optional<Record> local = ownRecordById(key, id);
            Record incoming = stripSecrets(key, item.data);
            const Value storedId = local ? local->value(kId) : item.data.value(kId);
            const bool asCame = !hideSecrets && storedId == item.data.value(kId);
            incoming.insert(kId, storedId);
            if (local &&
                (incoming == *local || (asCame ? item.json : syncJson(incoming)) == syncJsonOf(key, *local)))
                break;
            if (local)
                accReplace(key, incoming);
            else
                accPrepend(key, incoming);
            touch(key);
            break;
        }
        case PulledItem::Kind::customerGone: {
            List &list = customersList();
            bool removed = false;
            for (qsizetype i = list.size() - 1; i >= 0; --i) {
                if (idTextOf(list.at(i).toMap()) == id) {
                    list.removeAt(i);
                    removed = true;
                }
            }
            if (removed) {
                customersChanged = true;
                touch(kCustomers());
            }
            break;
        }
        case PulledItem::Kind::recordGone: {
            if (unsent(item.key, id))
                break; // a local change wins
            const std::optional<Record> local = ownRecordById(item.key, id);
            if (!local)
                break;
            accRemove(item.key, local->value(kId));
            if (persistence)
                persist([&] { persistence->removalsTaken(item.key, {id}, pt); });
            touch(item.key);
            break;
        }
        }
    }
    if (customersChanged)
        accWriteAllLocal(kCustomers(), customers);
    if (at < items.size())
        opChange_.pullGoesOn = true;
    return at;
}

int StoreSync::endPull(const PullProgress &progress)
{
    reportRefusals(progress.refusals);
    if (!progress.touched.isEmpty() && onRemoteApplied)
        onRemoteApplied();
    return int(progress.touched.size());
}

int StoreSync::applyRemoteChanges(const Value &pid, const Record &changes, std::optional<qint64> tookSinceAsked)
{
    PullProgress progress{pidText(pid), tookSinceAsked, {}, {}};
    const std::shared_ptr<PulledItems> items = readPulled(changes, progress.pt);
    try {
        for (qsizetype at = 0; at < items->size();)
            at = applyPullStep(*items, at, progress);
    } catch (...) {
        endPull(progress);
        throw;
    }
    return endPull(progress);
}

QCoro::Task<std::optional<int>> StoreSync::applyRemoteChangesInSteps(Value pid, Record changes,
                                                                     std::optional<qint64> tookSinceAsked)
{
    const QPointer<QObject> alive(lifeGuard());
    PullProgress progress{pidText(pid), tookSinceAsked, {}, {}};
    std::shared_ptr<PulledItems> items;
    try {
        // The answer goes with the work, so it is freed there too. Named
        // before it is awaited: g++ 12 destroys a temporary of a co_await
        // expression twice.
        auto work = [changes = std::exchange(changes, Record()), pt = progress.pt] {
            return readPulled(changes, pt);
        };
        QFuture<std::shared_ptr<PulledItems>> reading = async::offThread(std::move(work));
        items = co_await reading;
    } catch (const std::exception &e) {
        qWarning().noquote() << "the pulled changes could not be read:" << e.what();
        co_return std::nullopt;
    }
    if (!alive)
        co_return std::nullopt;

    QStringList written;
    for (const PulledItem &item : std::as_const(*items))
        if (!item.key.isEmpty() && !written.contains(item.key))
            written.append(item.key);
    // Only a large table costs much to copy.
    const auto lookupBuildHolds = [this, &written] {
        for (const QString &key : std::as_const(written)) {
            const Collection *c = collectionFor(key);
            if (c && c->byId.size() > LookupWarmup::kIndexedInAStep && !c->byId.isDetached())
                return true;
        }
        return false;
    };
    QElapsedTimer waited;
    qsizetype at = 0;
    try {
        while (at < items->size()) {
            // Rebound meanwhile: the rest is not this pharmacy's any more.
            if (pidText(pharmacyId) != progress.pt)
                break;
            // Work on the pool (a lookup being built, a copy of the books)
            // shares the collection's table of ids until it is done: a write
            // would copy the table of a year of sales on the interface
            // thread, and the lookup, overtaken, would be built again. The
            // pull lets that work finish first, within a bound.
            if (lookupBuildHolds() && (!waited.isValid() || waited.elapsed() < kLookupWaitMs)) {
                if (!waited.isValid())
                    waited.start();
                QCoro::Task<> look = QCoro::sleepFor(kLookupLook);
                co_await look;
                if (!alive) {
                    releaseAside(std::move(items));
                    co_return std::nullopt;
                }
                continue;
            }
            at = applyPullStep(*items, at, progress);
            if (at < items->size()) {
                const std::chrono::milliseconds none(0);
                QCoro::Task<> turn = QCoro::sleepFor(none);
                co_await turn;
                if (!alive) {
                    releaseAside(std::move(items));
                    co_return std::nullopt;
                }
            }
        }
    } catch (const std::exception &e) {
        // The steps before it are committed; the next pull brings the rest.
        qWarning().noquote() << "a step of the change pull could not be saved, the pull stops there:" << e.what();
    }
    const bool whole = at >= items->size();
    releaseAside(std::move(items));
    const int changed = endPull(progress);
    if (!whole)
        co_return std::nullopt;
    co_return changed;
}

} // namespace vamlor::acc
