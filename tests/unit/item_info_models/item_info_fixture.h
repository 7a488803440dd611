/*
 * Answers catalogue requests from tables that a test fills, and puts stock items into a store
 * under one pharmacy id. A request such as getMaterial logs its key, waits at a gate if hold is
 * set, throws if failures lists the key, and then looks up its reply. The keys join a prefix and
 * the argument, as in "search:amox", so a test steers a request by spelling its key the same way.
 * The tables are read after the gate opens, so a held reply can still be changed until then.
 */
#pragma once

// A store with a fixed clock and a scripted catalogue whose answers a test
// holds back and releases in the order it wants.

#include "models/pos/item_catalogue_source.h"

#include "core/api/api_exception.h"
#include "core/js/json.h"
#include "support/acc_store_test.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QHash>

#include <memory>

namespace vamlor::test::iteminfo {

using namespace accstore;
using js::List;
using js::Record;
using js::Value;

// addItem stamps this id on its items, and a test that needs a foreign pharmacy passes another
// value.
const Value kItemPid(7);

// Opens once; what waits on it goes on.
class ReplyGate
{
public:
    // The promise has to be started first, so that its future counts as running until open()
    // finishes it.
    ReplyGate() { promise.start(); }
    void open() { promise.finish(); }
    QFuture<void> future() { return promise.future(); }

private:
    QPromise<void> promise;
};

class ScriptedCatalogue final : public models::ItemCatalogueSource
{
public:
    QHash<QString, Value> idOfItem;      // item name -> material id (null: none)
    QHash<QString, Record> materials;    // id -> material
    QHash<QString, Record> alternatives; // id -> reply
    QHash<QString, Record> searches;     // q -> reply
    QHash<QString, Record> monographs;   // code -> monograph
    QHash<QString, int> failures;        // what -> status of an ApiException
    bool hold = false;                   // replies wait for their gate
    // An entry stays after its gate has opened, and a later held request with the same key
    // replaces it.
    QHash<QString, std::shared_ptr<ReplyGate>> gates;
    QStringList calls;

    // The key must already have a gate: value() gives a null pointer for an unknown key, and it is
    // dereferenced here. Tests therefore spin until the gate exists before they release it.
    void release(const QString &key) { gates.value(key)->open(); }

    QCoro::Task<Value> resolveMaterialId(Record item) override
    {
        const QString name = js::jsStr(item.value(QStringLiteral("name")));
        calls << QStringLiteral("resolve:") + name;
        co_await wait(QStringLiteral("resolve:") + name);
        // The failure is checked before the item's own materialId, so even a linked item can be
        // made to fail.
        failIfAsked(QStringLiteral("resolve:") + name);
        if (!item.value(QStringLiteral("materialId")).isUndefined() && !item.value(QStringLiteral("materialId")).isNull())
            co_return item.value(QStringLiteral("materialId"));
        co_return idOfItem.value(name, Value(nullptr));
    }
    QCoro::Task<Value> materialIdByName(Value name) override
    {
        calls << QStringLiteral("byName:") + js::jsStr(name);
        // Goes by the name table alone, with no gate and no scripted failure.
        co_return idOfItem.value(js::jsStr(name), Value(nullptr));
    }
    QCoro::Task<Record> getMaterial(QString id) override
    {
        calls << QStringLiteral("material:") + id;
        co_await wait(QStringLiteral("material:") + id);
        failIfAsked(QStringLiteral("material:") + id);
        Record r;
        // An unknown id gives a record without "material" and not an error. A missing material and
        // a failed request are thus two separate cases.
        if (materials.contains(id))
            r.insert(QStringLiteral("material"), materials.value(id));
        co_return r;
    }
    QCoro::Task<Record> getAlternatives(QString id) override
    {
        calls << QStringLiteral("alternatives:") + id;
        co_await wait(QStringLiteral("alternatives:") + id);
        failIfAsked(QStringLiteral("alternatives:") + id);
        co_return alternatives.value(id);
    }
    QCoro::Task<Record> searchMaterials(QString q, int) override
    {
        calls << QStringLiteral("search:") + q;
        co_await wait(QStringLiteral("search:") + q);
        failIfAsked(QStringLiteral("search:") + q);
        co_return searches.value(q);
    }
    QCoro::Task<Record> substanceMonograph(QString code, QString name) override
    {
        // The log entry carries the name after a bar, while the failure key below is the code
        // alone: "monograph:M01AE01|Ibuprofen" is logged, "monograph:M01AE01" fails.
        calls << QStringLiteral("monograph:") + code + QStringLiteral("|") + name;
        failIfAsked(QStringLiteral("monograph:") + code);
        co_return monographs.value(code);
    }

private:
    QCoro::Task<> wait(QString key)
    {
        if (!hold)
            co_return;
        // Shared between the table and this suspended coroutine, so the gate lives on even if a
        // second request replaces its entry.
        auto gate = std::make_shared<ReplyGate>();
        gates.insert(key, gate);
        QFuture<void> opened = gate->future();
        co_await opened;
    }
    void failIfAsked(const QString &key)
    {
        if (failures.contains(key)) {
            const int status = failures.value(key);
            // A 404 has its own text and other statuses share the server error, so tests can tell
            // from the message which of the two reached the user.
            throw api::ApiException(status == 404 ? QStringLiteral("المادة غير موجودة.") : QStringLiteral("خطأ في الخادم"),
                                    status, js::jsUndefined(), false);
        }
    }
};

inline Record jrec(const char *text)
{
    return js::parseJson(QByteArrayView(text)).value.toMap();
}

class ItemInfoTest : public StoreTest<>
{
protected:
    ItemInfoTest() : StoreTest(localMs(2026, 3, 15, 10, 0), 5) {}

    Record addItem(const char *json)
    {
        Record item = jrec(json);
        // Overwrites a pharmacyId given in the JSON. The record returned is the stored one, so
        // tests can read its id from it.
        item.insert(QStringLiteral("pharmacyId"), kItemPid);
        return *db().addStockItem(item);
    }

    ScriptedCatalogue catalogue;
};

} // namespace vamlor::test::iteminfo
