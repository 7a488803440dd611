/*
 * Joins the file-based request queue to the local database and answers questions about what is
 * waiting. Calls go through isOpen(), which opens the store beside the database and moves over the
 * rows of the old table, so even a plain question can read and write files and can throw.
 * Questions are answered by scanning the items the store holds in memory; changes go through the
 * store, which keeps memory and item files in step. The handle itself holds only references.
 */
#include "core/sync/outbox.h"

#include "core/db/db_error.h"
#include "core/db/local_db.h"
#include "core/js/json.h"
#include "core/platform/atomic_file.h"
#include "core/platform/clock.h"
#include "core/settings/local_prefs.h"
#include "core/sync/outbox_store.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>

namespace vamlor::sync {
namespace {

Q_LOGGING_CATEGORY(lcOutboxOpen, "vamlor.sync")

using js::Record;
using js::Value;

const QString kPharmacyData = QStringLiteral("/pharmacy-data/");

bool textEquals(const Record &item, QLatin1StringView key, const QString &text)
{
    // A missing key or a JSON null does not match, not even against an empty text.
    const Value v = item.value(key);
    return v.isString() && v.toString() == text;
}

Value orNull(const std::optional<QString> &text)
{
    return text ? Value(*text) : Value(nullptr);
}

// The whole of an old row whose body is not JSON, for a person to find.
Record setAsideRecord(const db::LocalDb::LegacyOutboxRow &row)
{
    Record aside;
    aside.insert(QLatin1StringView("id"), orNull(row.id));
    aside.insert(QLatin1StringView("method"), row.method);
    aside.insert(QLatin1StringView("path"), row.path);
    // The caller must pass a row that has a body; it is dereferenced unchecked.
    aside.insert(QLatin1StringView("body"), QString::fromUtf8(*row.body));
    Value token = Value(nullptr);
    if (row.token) {
        const auto sealed = settings::LocalPrefs::protectedValue(*row.token);
        // Throwing here comes before the file is written and the row deleted, so the row stays in
        // the table.
        if (!sealed)
            throw db::DbError("local database: a session token could not be protected");
        token = *sealed;
    }
    aside.insert(QLatin1StringView("token"), token);
    aside.insert(QLatin1StringView("description"), orNull(row.description));
    aside.insert(QLatin1StringView("queued_at"), row.queuedAt);
    aside.insert(QLatin1StringView("pharmacy_id"), orNull(row.pharmacyId));
    aside.insert(QLatin1StringView("auth_failed"), row.authFailed ? 1 : 0);
    return aside;
}

} // namespace

Outbox Outbox::current()
{
    // The handle refers to the services of this moment; a store replaced later is seen only by a
    // handle made after that.
    return Outbox(OutboxStore::instance(), db::LocalDb::instance());
}

bool Outbox::isOpen()
{
    if (!store_.isOpen()) {
        if (!db_.isOpen())
            return false;
        // A database at /data/local.db gives the folder /data/outbox.
        store_.open(QFileInfo(db::LocalDb::databasePath()).dir().filePath(QStringLiteral("outbox")));
    }
    // An open operation's transaction must not take the old rows' deletion
    // along: a rollback would bring back rows already queued as files.
    if (db_.isOpen() && !db_.inOperation())
        moveLegacyRows();
    return true;
}

void Outbox::open()
{
    // The database must be open first: isOpen() takes the folder from its path and does nothing
    // while it is closed.
    db_.db();
    isOpen();
}

// Each row is deleted only after its item or its ".bad" file is written, so a throw in between
// leaves that row and the later ones for the next isOpen(). Moved rows get new sequence numbers in
// the order read, behind items already queued.
void Outbox::moveLegacyRows()
{
    for (const db::LocalDb::LegacyOutboxRow &row : db_.legacyOutboxRows()) {
        Value body = Value(nullptr);
        if (row.body) {
            const js::JsonParseResult parsed = js::parseJson(*row.body);
            // At 1700000000000 ms, row 12 becomes "legacy-1700000000000-12.bad"; the rowid keeps
            // apart rows set aside in the same millisecond.
            if (!parsed.ok()) {
                // Keep the whole row where a person can find it, then go on: a
                // row that can never be read must not keep the queue shut.
                const QString name = QStringLiteral("legacy-%1-%2.bad")
                                         .arg(platform::Clock::instance().nowMs())
                                         .arg(row.rowid);
                const QString file = QDir(store_.directory()).filePath(name);
                if (!platform::AtomicFile::write(file,
                                                 js::toJson(setAsideRecord(row), js::JsonFormat::Indented)))
                    throw db::DbError("local database: cannot set aside an old outbox row in " +
                                      name.toStdString());
                qCWarning(lcOutboxOpen).noquote()
                    << QStringLiteral("local database: an old outbox row has a body that is"
                                      " not JSON (%1); set aside as %2")
                           .arg(parsed.error, name);
                db_.removeLegacyOutboxRow(row.rowid);
                continue;
            }
            if (parsed.value.isMap())
                body = parsed.value;
        }
        // With the empty base URL the item belongs to no particular server, so queuedFor() accepts
        // it for any address. A refused token stays marked as refused.
        store_.add(row.method, row.path, body, row.token, row.description, row.pharmacyId, {},
                   row.authFailed);
        db_.removeLegacyOutboxRow(row.rowid);
    }
}

QString Outbox::enqueue(const QString &method, const QString &path, const Value &body,
                        const std::optional<QString> &token, const std::optional<QString> &description,
                        const std::optional<QString> &pharmacyId, const QString &baseUrl)
{
    if (!isOpen())
        open();
    return store_.add(method, path, body, token, description, pharmacyId, baseUrl, false);
}

QString Outbox::enqueueAside(const QString &method, const QString &path, const Value &body,
                             const std::optional<QString> &token, const std::optional<QString> &description,
                             const std::optional<QString> &pharmacyId, const QString &baseUrl)
{
    if (!isOpen())
        open();
    // The item is in queue() at once, before its file exists; written() tells when it may be
    // relied on, and dropUnwritten() takes it out if the write failed.
    return store_.add(method, path, body, token, description, pharmacyId, baseUrl, false,
                      OutboxStore::Write::Aside);
}

QFuture<bool> Outbox::written(const QString &id)
{
    // For an id with no write on record the answer is ready at once: whether the item is in the
    // queue.
    return store_.written(id);
}

void Outbox::dropUnwritten(const QString &id)
{
    store_.dropUnwritten(id);
}

QList<Record> Outbox::queue()
{
    return isOpen() ? store_.all() : QList<Record>();
}

int Outbox::count()
{
    return isOpen() ? int(store_.count()) : 0;
}

bool Outbox::needsLogin()
{
    const QList<Record> items = queue();
    return std::any_of(items.cbegin(), items.cend(), &OutboxStore::isAuthFailed);
}

void Outbox::markAuthFailed(const QString &id)
{
    if (!isOpen())
        return;
    // The mark is saved in the item's file and survives a restart. hasSendableFor() skips the item
    // until retag() gives it a new token.
    store_.update([&](const Record &item) { return textEquals(item, QLatin1StringView("id"), id); },
                  [](const Record &) {
                      Record patch;
                      patch.insert(QLatin1StringView("auth_failed"), 1);
                      return patch;
                  });
}

void Outbox::remove(const QString &id)
{
    // The item leaves memory now, its file only after the flush. Deleting the file first could,
    // after a power cut, leave neither the request nor its recorded answer.
    if (isOpen())
        store_.removeAfter(id, db_.flushLogAside());
}

bool Outbox::hasToken(const QString &token)
{
    // Items hold their tokens in the clear in memory. One whose token could not be unprotected
    // keeps the sealed text and does not match; items waiting for a sign-in do count.
    const QList<Record> items = queue();
    return std::any_of(items.cbegin(), items.cend(), [&](const Record &item) {
        return textEquals(item, QLatin1StringView("token"), token);
    });
}

bool Outbox::hasPharmacy(const QString &pharmacyId)
{
    const QList<Record> items = queue();
    return std::any_of(items.cbegin(), items.cend(), [&](const Record &item) {
        return textEquals(item, QLatin1StringView("pharmacy_id"), pharmacyId);
    });
}

int Outbox::retag(const QString &newToken, const std::optional<QString> &oldToken, const QString &pharmacyId,
                  const QString &baseUrl)
{
    if (!isOpen())
        return 0;
    // An item without a base URL passes for every server.
    const auto forThisServer = [&](const Record &item) {
        return baseUrl.isEmpty() || OutboxStore::queuedFor(item, baseUrl);
    };
    // Files are rewritten one by one, so a throw midway leaves the earlier items already changed.
    int changed = store_.update(
        [&](const Record &item) {
            return forThisServer(item) && textEquals(item, QLatin1StringView("pharmacy_id"), pharmacyId) &&
                   !textEquals(item, QLatin1StringView("token"), newToken);
        },
        [&](const Record &) {
            Record patch;
            patch.insert(QLatin1StringView("token"), newToken);
            patch.insert(QLatin1StringView("auth_failed"), 0);
            return patch;
        });
    // Catches items of the old token filed under another pharmacy or none. Those changed above now
    // hold newToken, so none is counted twice: moving p1 from t1 to t3 with items (p1, t1), (p1,
    // t2) and (none, t1) changes two, then one, and returns 3.
    if (oldToken && !oldToken->isEmpty() && *oldToken != newToken) {
        changed += store_.update(
            [&](const Record &item) {
                return forThisServer(item) && textEquals(item, QLatin1StringView("token"), *oldToken);
            },
            [&](const Record &) {
                Record patch;
                patch.insert(QLatin1StringView("token"), newToken);
                patch.insert(QLatin1StringView("auth_failed"), 0);
                // Without the pharmacy id, hasPharmacy(), entities() and a later first pass would
                // miss this item.
                patch.insert(QLatin1StringView("pharmacy_id"), pharmacyId);
                return patch;
            });
    }
    return changed;
}

QSet<QString> Outbox::entities(const QString &pharmacyId)
{
    QSet<QString> entities;
    for (const Record &item : queue()) {
        if (!textEquals(item, QLatin1StringView("pharmacy_id"), pharmacyId))
            continue;
        const Value path = item.value(QLatin1StringView("path"));
        if (!path.isString() || !path.toString().startsWith(kPharmacyData))
            continue;
        const QString rest = path.toString().mid(kPharmacyData.size());
        // Only the query is cut off: "/pharmacy-data/sales?page=2" gives "sales". The set keeps
        // one entry for several writes to the same entity.
        entities.insert(rest.section(QLatin1Char('?'), 0, 0));
    }
    return entities;
}

} // namespace vamlor::sync
