// What the books promise when writes fail: a confirmed operation is on the
// disk, a failed one leaves nothing behind, and unsent work is never lost to
// a failed upload, a restart or a download.

#include "sync_fixture.h"

#include "core/db/local_db.h"
#include "core/js/js_values.h"
#include "core/sync/outbox_store.h"
#include "core/sync/sync_engine.h"

#include <QFile>
#include <QMap>
#include <QRandomGenerator>

#include <sqlite3.h>

namespace vamlor::test::accsync {
namespace {

const QString kSalesKey = acc::AccountingDB::kSales();

QStringList idsOf(const js::List &list)
{
    QStringList out;
    for (const js::Value &v : list)
        out.append(js::jsStr(v.toMap().value(QLatin1StringView("id"))));
    return out;
}

class DurableBooks : public SyncTest
{
protected:
    QStringList storedSaleIds() { return idsOf(db::LocalDb::instance().loadEntityOrdered(QStringLiteral("sales"))); }

    // A new process over the same data folder: the store is read back from
    // the database and bound again.
    void restart()
    {
        books_.emplace();
        ASSERT_TRUE(settle(acc::AccBootstrap::load()).ok());
        ASSERT_TRUE(settle(acc::AccBootstrap::syncSession()).ok());
    }

    QStringList allDeletes(const QString &entity) const
    {
        QStringList out;
        for (const js::Record &body : deltasTo(entity))
            out += deleteIds(body);
        return out;
    }

    QStringList allUpserts(const QString &entity) const
    {
        QStringList out;
        for (const js::Record &body : deltasTo(entity))
            out += upsertIds(body);
        return out;
    }

    void setMaxPages(qint64 pages)
    {
        sqlite3 *handle = db::LocalDb::instance().db();
        const QByteArray sql = "PRAGMA max_page_count = " + QByteArray::number(pages);
        ASSERT_EQ(sqlite3_exec(handle, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    }

    qint64 pageCount()
    {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db::LocalDb::instance().db(), "PRAGMA page_count", -1, &stmt, nullptr);
        sqlite3_step(stmt);
        const qint64 n = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return n;
    }

    static js::Record bigSale(const QString &id)
    {
        js::Record r = sale(id, 7, 5);
        // Several pages of Arabic text, whatever their size, that no packing
        // of the kept writes makes smaller: letters in no order.
        QRandomGenerator letters(7);
        QString note;
        for (int i = 0; i < 60000; ++i)
            note.append(QChar(0x0628 + int(letters.bounded(19))));
        r.insert(QStringLiteral("note"), note);
        return r;
    }
};

TEST_F(DurableBooks, AConfirmedWriteIsInTheDatabaseBeforeItReturns)
{
    store().accPrepend(kSalesKey, sale(QStringLiteral("sl1"), 7, 10));
    // No event loop has run since.
    EXPECT_EQ(storedSaleIds(), QStringList{QStringLiteral("sl1")});
    const auto mark = store().uploadMarkOf(kSalesKey, QStringLiteral("sl1"));
    ASSERT_TRUE(mark.has_value());
    EXPECT_FALSE(mark->base.has_value());
}

TEST_F(DurableBooks, AFullDiskFailsTheOperationWithAMessageAndKeepsEverythingConfirmed)
{
    store().accPrepend(kSalesKey, sale(QStringLiteral("sl1"), 7, 10));
    setMaxPages(pageCount());
    try {
        store().accPrepend(kSalesKey, bigSale(QStringLiteral("sl2")));
        FAIL() << "a write to a full disk was reported as saved";
    } catch (const acc::AccError &e) {
        EXPECT_EQ(e.message, acc::AccountingDB::saveFailedMessage());
    }
    // Nothing half-done: the books, the database and the upload marks are as
    // they were before the failed operation.
    EXPECT_EQ(idsOf(store().accReadAll(kSalesKey)), QStringList{QStringLiteral("sl1")});
    EXPECT_EQ(storedSaleIds(), QStringList{QStringLiteral("sl1")});
    EXPECT_FALSE(store().uploadMarkOf(kSalesKey, QStringLiteral("sl2")).has_value());

    // Space returns: work goes on, and a restart finds every confirmed sale.
    setMaxPages(1 << 20);
    store().accPrepend(kSalesKey, bigSale(QStringLiteral("sl3")));
    restart();
    EXPECT_EQ(idsOf(store().accReadAll(kSalesKey)), (QStringList{QStringLiteral("sl3"), QStringLiteral("sl1")}));
}

TEST_F(DurableBooks, AnOperationThatSwallowsAFailedWriteStillCannotCommitHalfOfIt)
{
    store().accPrepend(kSalesKey, sale(QStringLiteral("sl1"), 7, 10));
    setMaxPages(pageCount());
    const auto halfDone = [this] {
        acc::AccountingDB::Operation op(store());
        try {
            store().accPrepend(kSalesKey, bigSale(QStringLiteral("sl2")));
        } catch (const acc::AccError &) {
        }
        store().accPrepend(acc::AccountingDB::kJournal(), sale(QStringLiteral("je2"), 7, 20));
    };
    EXPECT_THROW(halfDone(), acc::AccError);
    setMaxPages(1 << 20);
    EXPECT_EQ(idsOf(store().accReadAll(kSalesKey)), QStringList{QStringLiteral("sl1")});
    EXPECT_TRUE(store().accReadAll(acc::AccountingDB::kJournal()).isEmpty());
    restart();
    EXPECT_EQ(idsOf(store().accReadAll(kSalesKey)), QStringList{QStringLiteral("sl1")});
    EXPECT_TRUE(store().accReadAll(acc::AccountingDB::kJournal()).isEmpty());
}

TEST_F(DurableBooks, AnOperationThatThrowsHalfWayLeavesNothingBehind)
{
    store().accPrepend(kSalesKey, sale(QStringLiteral("sl1"), 7, 10));
    try {
        acc::AccountingDB::Operation op(store());
        store().accPrepend(kSalesKey, sale(QStringLiteral("sl2"), 7, 20));
        store().accPrepend(acc::AccountingDB::kJournal(), sale(QStringLiteral("je2"), 7, 20));
        throw acc::AccError(QStringLiteral("رفض"));
    } catch (const acc::AccError &) {
    }
    EXPECT_EQ(idsOf(store().accReadAll(kSalesKey)), QStringList{QStringLiteral("sl1")});
    EXPECT_TRUE(store().accReadAll(acc::AccountingDB::kJournal()).isEmpty());
    EXPECT_EQ(storedSaleIds(), QStringList{QStringLiteral("sl1")});
    EXPECT_FALSE(store().uploadMarkOf(kSalesKey, QStringLiteral("sl2")).has_value());
}

TEST_F(DurableBooks, AWriteThatCouldNotBeQueuedNeverDeletesWhatTheServerHas)
{
    // Three sales the server has acknowledged.
    js::List three;
    for (int i = 1; i <= 3; ++i)
        three.append(sale(QStringLiteral("sl%1").arg(i), 7, i));
    store().accWriteAll(kSalesKey, three);
    waitIdle();
    EXPECT_FALSE(store().hasUnsyncedChanges(kSalesKey));

    // One sale while the session is gone, then a restart, then more sales.
    ASSERT_TRUE(settle(auth_->clearSession()).ok());
    store().accPrepend(kSalesKey, sale(QStringLiteral("sl4"), 7, 4));
    waitIdle();
    signIn(QStringLiteral("tok7b"));
    restart();
    waitIdle();
    store().accPrepend(kSalesKey, sale(QStringLiteral("sl5"), 7, 5));
    waitIdle();

    EXPECT_TRUE(allDeletes(QStringLiteral("sales")).isEmpty());
    const QStringList sent = allUpserts(QStringLiteral("sales"));
    EXPECT_TRUE(sent.contains(QStringLiteral("sl4")));
    EXPECT_TRUE(sent.contains(QStringLiteral("sl5")));
    EXPECT_FALSE(store().hasUnsyncedChanges(kSalesKey));
    EXPECT_EQ(store().accReadAll(kSalesKey).size(), 5);
}

TEST_F(DurableBooks, UnsentWorkSurvivesARestartAndAFullDownload)
{
    ASSERT_TRUE(settle(auth_->clearSession()).ok());
    store().accPrepend(kSalesKey, sale(QStringLiteral("sl1"), 7, 10));
    waitIdle();
    // The server does not take it for now.
    http_.setHandler([](const api::HttpRequest &r, const QString &) {
        return r.method == "PATCH" ? FakeReply::json(503) : FakeReply::json(200, "{}");
    });
    signIn(QStringLiteral("tok7b"));
    restart();
    http_.script("GET", QStringLiteral("/pharmacy-data/sales"), FakeReply::json(200, R"({"results":[]})"));
    ASSERT_TRUE(settle(store().hydrateFromServer()).value.value_or(false));
    EXPECT_EQ(idsOf(store().accReadAll(kSalesKey)), QStringList{QStringLiteral("sl1")});
    EXPECT_TRUE(store().uploadMarkOf(kSalesKey, QStringLiteral("sl1")).has_value());
}

// The server ends with the last version of a record that was queued. A
// record back at the version of an earlier queued batch (an item's stock
// after a purchase and a sale of the same packs) is not on the server until
// the batches after that one are answered too; clearing its mark on the
// earlier answer left the server, and the next download, with the later one.
TEST_F(DurableBooks, ARecordBackAtAnEarlierQueuedVersionStillReachesTheServer)
{
    struct Case
    {
        const char *name;
        bool restartBeforeSending;
    };
    for (const Case &c : {Case{"after a restart", true}, Case{"in the same run", false}}) {
        SCOPED_TRACE(c.name);
        http_.setHandler([](const api::HttpRequest &r, const QString &) {
            return r.method == "PATCH" ? FakeReply::json(503) : FakeReply::json(200, "{}");
        });
        const QString id = QStringLiteral("sl-") + QString::fromLatin1(c.name).left(5);
        store().accPrepend(kSalesKey, sale(id, 7, 10));
        waitIdle();
        if (!c.restartBeforeSending) {
            // Acknowledged at 10: the server's version and the mark's base.
            http_.setHandler([](const api::HttpRequest &, const QString &) { return FakeReply::json(200, "{}"); });
            ASSERT_TRUE(settle(sync::SyncEngine::instance().drain(5000)).ok());
            waitIdle();
            ASSERT_FALSE(store().uploadMarkOf(kSalesKey, id).has_value());
            http_.setHandler([](const api::HttpRequest &r, const QString &) {
                return r.method == "PATCH" ? FakeReply::json(503) : FakeReply::json(200, "{}");
            });
        }
        store().accReplace(kSalesKey, sale(id, 7, 20));
        waitIdle();
        if (c.restartBeforeSending) {
            // Back at 10 while the session is gone: nothing more is queued.
            ASSERT_TRUE(settle(auth_->clearSession()).ok());
            store().accReplace(kSalesKey, sale(id, 7, 10));
            waitIdle();
            signIn(QStringLiteral("tok7b"));
            restart();
        } else {
            store().accReplace(kSalesKey, sale(id, 7, 10));
            waitIdle();
        }
        // The server takes everything now, in order.
        http_.setHandler([](const api::HttpRequest &, const QString &) { return FakeReply::json(200, "{}"); });
        for (int pass = 0; pass < 4; ++pass) {
            store().requestUpload();
            waitIdle();
            ASSERT_TRUE(settle(sync::SyncEngine::instance().drain(5000)).ok());
            waitIdle();
        }
        double last = -1;
        for (const js::Record &body : deltasTo(QStringLiteral("sales")))
            for (const js::Value &u : body.value(QLatin1StringView("upserts")).toArray())
                if (js::jsStr(u.toMap().value(QLatin1StringView("record")).toMap().value(QLatin1StringView("id"))) == id)
                    last = js::pf(u.toMap().value(QLatin1StringView("record")).toMap().value(QLatin1StringView("total")));
        EXPECT_EQ(last, 10) << "the last version sent is not the local one";
        EXPECT_FALSE(store().uploadMarkOf(kSalesKey, id).has_value());
        EXPECT_EQ(sync::OutboxStore::instance().all().size(), 0);
    }
}

TEST_F(DurableBooks, ASaleWhoseOutboxItemWasLostIsSentAgainAndKeptByADownload)
{
    http_.script("PATCH", QStringLiteral("/pharmacy-data/sales"), FakeReply::json(503));
    store().accPrepend(kSalesKey, sale(QStringLiteral("sl1"), 7, 10));
    waitIdle();
    // The item's file was damaged and set aside.
    const QList<js::Record> items = sync::OutboxStore::instance().all();
    ASSERT_EQ(items.size(), 1);
    sync::OutboxStore::instance().remove(js::jsStr(items.first().value(QLatin1StringView("id"))));

    http_.script("GET", QStringLiteral("/pharmacy-data/sales"), FakeReply::json(200, R"({"results":[]})"));
    ASSERT_TRUE(settle(store().hydrateFromServer()).value.value_or(false));
    EXPECT_EQ(idsOf(store().accReadAll(kSalesKey)), QStringList{QStringLiteral("sl1")});

    http_.script("PATCH", QStringLiteral("/pharmacy-data/sales"), FakeReply::json(200, "{}"));
    store().requestUpload();
    waitIdle();
    EXPECT_EQ(allUpserts(QStringLiteral("sales")).count(QStringLiteral("sl1")), 2);
    EXPECT_FALSE(store().uploadMarkOf(kSalesKey, QStringLiteral("sl1")).has_value());
}

// A record's mark is kept under the number of its latest change; a deletion
// takes a new number, and the change it replaces must not come back at a
// restart beside it.
TEST_F(DurableBooks, AChangedThenDeletedRecordKeepsOneMarkAcrossARestart)
{
    http_.script("PATCH", QStringLiteral("/pharmacy-data/sales"), FakeReply::json(503));
    store().accWriteAllLocal(kSalesKey, js::List{sale(QStringLiteral("sl1"), 7, 1)}); // from the server
    store().accReplace(kSalesKey, sale(QStringLiteral("sl1"), 7, 2));
    const qint64 changed = store().uploadMarkOf(kSalesKey, QStringLiteral("sl1"))->made;
    store().accRemove(kSalesKey, QStringLiteral("sl1"));
    ASSERT_NE(store().uploadMarkOf(kSalesKey, QStringLiteral("sl1"))->made, changed);
    waitIdle();
    restart();
    const auto mark = store().uploadMarkOf(kSalesKey, QStringLiteral("sl1"));
    ASSERT_TRUE(mark.has_value());
    EXPECT_TRUE(mark->deleted);
    EXPECT_EQ(db::LocalDb::instance().loadUploadMarks().size(), 1);
}

// A record changed again before its upload keeps the mark it has, base and
// number, whether the mark's row is written again or not: a restart finds it
// as the books held it, and the upload sends the last version.
TEST_F(DurableBooks, ARecordChangedAgainBeforeItsUploadKeepsItsMarkAcrossARestart)
{
    http_.script("PATCH", QStringLiteral("/pharmacy-data/sales"), FakeReply::json(503));
    store().accWriteAllLocal(kSalesKey, js::List{sale(QStringLiteral("sl1"), 7, 1)}); // from the server
    store().accReplace(kSalesKey, sale(QStringLiteral("sl1"), 7, 2));
    const auto first = store().uploadMarkOf(kSalesKey, QStringLiteral("sl1"));
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(first->base.has_value());
    for (const int amount : {3, 4}) {
        store().accReplace(kSalesKey, sale(QStringLiteral("sl1"), 7, amount));
        const auto again = store().uploadMarkOf(kSalesKey, QStringLiteral("sl1"));
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->made, first->made);
        EXPECT_EQ(again->base, first->base);
    }
    waitIdle();
    restart();
    const auto mark = store().uploadMarkOf(kSalesKey, QStringLiteral("sl1"));
    ASSERT_TRUE(mark.has_value());
    EXPECT_EQ(mark->made, first->made);
    EXPECT_EQ(mark->base, first->base);
    EXPECT_FALSE(mark->deleted);
    EXPECT_EQ(db::LocalDb::instance().loadUploadMarks().size(), 1);
    EXPECT_EQ(js::nb(store().findById(kSalesKey, QStringLiteral("sl1"))->value(QLatin1StringView("total"))), 4);
}

// Start-up reads and files the marks off the interface thread: marks of
// several collections, made in turns, changed and deleted, come back each
// under its collection as they were, and new ones are numbered after them.
TEST_F(DurableBooks, MarksOfSeveralCollectionsComeBackWholeAfterARestart)
{
    // The server takes nothing for now.
    http_.setHandler([](const api::HttpRequest &r, const QString &) {
        return r.method == "PATCH" ? FakeReply::json(503) : FakeReply::json(200, "{}");
    });
    const QString kPurchasesKey = acc::AccountingDB::kPurchases();
    store().accWriteAllLocal(kSalesKey, js::List{sale(QStringLiteral("s0"), 7, 1)}); // from the server
    for (int i = 1; i <= 3; ++i) {
        store().accPrepend(kSalesKey, sale(QStringLiteral("s%1").arg(i), 7, i));
        store().accPrepend(kPurchasesKey, sale(QStringLiteral("p%1").arg(i), 7, i));
    }
    store().accReplace(kSalesKey, sale(QStringLiteral("s0"), 7, 9));
    store().accRemove(kPurchasesKey, QStringLiteral("p2"));
    const auto marksOf = [](const QString &key, const QStringList &ids) {
        QStringList out;
        for (const QString &id : ids) {
            const auto m = store().uploadMarkOf(key, id);
            out.append(m ? QStringLiteral("%1:%2:%3:%4").arg(id).arg(m->made).arg(m->deleted).arg(m->base.has_value())
                         : id + QStringLiteral(":none"));
        }
        return out;
    };
    const QStringList saleIds{QStringLiteral("s0"), QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")};
    const QStringList purchaseIds{QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3")};
    const QStringList sales = marksOf(kSalesKey, saleIds);
    const QStringList purchases = marksOf(kPurchasesKey, purchaseIds);
    qint64 last = 0;
    for (const QString &key : {kSalesKey, kPurchasesKey})
        for (const QString &id : saleIds + purchaseIds)
            if (const auto m = store().uploadMarkOf(key, id))
                last = std::max(last, m->made);
    waitIdle();
    restart();
    EXPECT_EQ(marksOf(kSalesKey, saleIds), sales);
    EXPECT_EQ(marksOf(kPurchasesKey, purchaseIds), purchases);
    EXPECT_FALSE(store().uploadMarkOf(kSalesKey, QStringLiteral("p1")).has_value());
    store().accPrepend(kSalesKey, sale(QStringLiteral("s4"), 7, 4));
    EXPECT_GT(store().uploadMarkOf(kSalesKey, QStringLiteral("s4"))->made, last);
}

TEST_F(DurableBooks, DeletesGoOutOnlyForRecordsAnOperationRemoved)
{
    js::List two{sale(QStringLiteral("sl1"), 7, 1), sale(QStringLiteral("sl2"), 7, 2)};
    store().accWriteAllLocal(kSalesKey, two); // from the server
    store().accRemove(kSalesKey, QStringLiteral("sl1"));
    // Records cut from the local view by a download of another pharmacy's
    // data, or replaced locally, are no deletion.
    store().accWriteAllLocal(kSalesKey, js::List());
    store().accPrepend(kSalesKey, sale(QStringLiteral("sl3"), 7, 3));
    waitIdle();
    EXPECT_EQ(allDeletes(QStringLiteral("sales")), QStringList{QStringLiteral("sl1")});
}

// The server's side of deltas as the cloud stand-in does it: a record that
// moved on since an upsert's base gets the fields the client changed against
// that base and keeps the rest; a repeated idempotency key gets the first
// answer again and changes nothing.
struct MergingDeltaServer
{
    struct Applied
    {
        js::Record record;
        js::Value base;
    };

    bool taking = true;
    QHash<QString, js::Record> records;     // by entity + '/' + id
    QHash<QString, QList<Applied>> applied; // likewise
    QHash<QByteArray, QByteArray> answers;  // by idempotency key
    int replays = 0;

    static QMap<QString, QByteArray> fieldsOf(const js::Record &r)
    {
        QMap<QString, QByteArray> out;
        for (auto it = r.cbegin(); it != r.cend(); ++it)
            out.insert(js::jsStr(it.key()), js::toJson(it.value()));
        return out;
    }

    static js::Record threeWay(const js::Record &server, const js::Record &base, const js::Record &client)
    {
        const QMap<QString, QByteArray> was = fieldsOf(base);
        js::Record merged = server;
        for (auto it = client.cbegin(); it != client.cend(); ++it) {
            const auto b = was.constFind(js::jsStr(it.key()));
            if (b == was.cend() || *b != js::toJson(it.value()))
                merged.insert(it.key(), it.value());
        }
        return merged;
    }

    FakeReply answer(const api::HttpRequest &r, const QString &path)
    {
        const QString prefix = QStringLiteral("/pharmacy-data/");
        const QString entity = path.mid(prefix.size());
        if (r.method != "PATCH" || !path.startsWith(prefix) || entity == QStringLiteral("counters"))
            return FakeReply::json(200, "{}");
        if (!taking)
            return FakeReply::json(503);
        const QByteArray key = FakeHttpTransport::header(r, "Idempotency-Key");
        if (const auto it = answers.constFind(key); it != answers.cend()) {
            ++replays;
            return FakeReply::json(200, *it);
        }
        const js::Record body = js::parseJson(r.body).value.toMap();
        js::List merged;
        for (const js::Value &u : body.value(QLatin1StringView("upserts")).toArray()) {
            const js::Record incoming = u.toMap().value(QLatin1StringView("record")).toMap();
            const js::Value base = u.toMap().value(QLatin1StringView("base"));
            const QString at = entity + u'/' + js::jsStr(incoming.value(QLatin1StringView("id")));
            js::Record result = incoming;
            const auto current = records.constFind(at);
            if (current != records.cend() && base.isMap() && fieldsOf(*current) != fieldsOf(base.toMap()))
                result = threeWay(*current, base.toMap(), incoming);
            records.insert(at, result);
            applied[at].append(Applied{incoming, base});
            merged.append(result);
        }
        for (const js::Value &d : body.value(QLatin1StringView("deletes")).toArray())
            records.remove(entity + u'/' + js::jsStr(d));
        js::Record reply;
        reply.insert(QLatin1StringView("records"), merged);
        const QByteArray text = js::toJson(reply);
        answers.insert(key, text);
        return FakeReply::json(200, text);
    }
};

js::Record noted(const QString &id, double total, const QString &note)
{
    js::Record r = sale(id, 7, total);
    r.insert(QStringLiteral("note"), note);
    return r;
}

QString fieldText(const js::Record &r, const QString &field)
{
    return js::jsStr(r.value(field));
}

class DurableUploads : public DurableBooks
{
protected:
    void SetUp() override
    {
        DurableBooks::SetUp();
        http_.setHandler([this](const api::HttpRequest &r, const QString &path) { return server_.answer(r, path); });
    }

    // Lets the server take everything queued, in order, as often as the
    // answers ask for another upload pass.
    void sendEverything()
    {
        server_.taking = true;
        for (int pass = 0; pass < 4; ++pass) {
            store().requestUpload();
            waitIdle();
            ASSERT_TRUE(settle(sync::SyncEngine::instance().drain(5000)).ok());
            waitIdle();
        }
    }

    js::Record localSale(const QString &id)
    {
        return store().findById(kSalesKey, js::Value(id)).value_or(js::Record());
    }

    MergingDeltaServer server_;
};

// A record's text changed and changed back while the first change was still
// queued: sent against the acknowledged version, the server's merge took the
// text as untouched by the client and kept the queued one; for a sale its
// answer then replaced the local record too.
struct QueuedBaseCase
{
    const char *name;
    bool settings;           // the pharmacy's settings, else a sale
    bool restartWhileQueued; // the queued change outlives the process
    bool putBackAtOnce;      // the second edit is undone before any pass runs
};

class UploadBase : public DurableUploads, public ::testing::WithParamInterface<QueuedBaseCase>
{
protected:
    QString entity() const { return GetParam().settings ? QStringLiteral("settings") : QStringLiteral("sales"); }
    QString id() const { return GetParam().settings ? QStringLiteral("default") : QStringLiteral("sl1"); }
    QString textField() const { return GetParam().settings ? QStringLiteral("invoicePrefix") : QStringLiteral("note"); }
    QString numberField() const { return GetParam().settings ? QStringLiteral("taxRate") : QStringLiteral("total"); }

    void write(const QString &text, double number)
    {
        if (!GetParam().settings) {
            store().accReplace(kSalesKey, noted(id(), number, text));
            return;
        }
        js::Record patch;
        patch.insert(textField(), text);
        patch.insert(numberField(), number);
        store().saveSettings(js::Value(7), patch);
    }

    js::Record local()
    {
        return GetParam().settings ? store().getSettings(js::Value(7)) : localSale(id());
    }

    QList<MergingDeltaServer::Applied> applied() const { return server_.applied.value(entity() + u'/' + id()); }
};

TEST_P(UploadBase, IsTheLastQueuedVersionSoTheLastEditReachesTheServer)
{
    const QueuedBaseCase &c = GetParam();
    if (!c.settings)
        store().accPrepend(kSalesKey, noted(id(), 10, QStringLiteral("a")));
    else
        write(QStringLiteral("a"), 10);
    sendEverything();
    ASSERT_EQ(applied().size(), 1);
    const QString key = c.settings ? acc::AccountingDB::kSettings() : kSalesKey;
    ASSERT_FALSE(store().uploadMarkOf(key, id()).has_value());

    server_.taking = false;
    write(QStringLiteral("b"), 10);
    waitIdle();
    ASSERT_EQ(sync::OutboxStore::instance().count(), 1);
    if (c.restartWhileQueued)
        restart();

    QString lastText = QStringLiteral("a");
    double lastNumber = 20;
    if (c.putBackAtOnce) {
        write(lastText, lastNumber);
        lastText = QStringLiteral("b");
        lastNumber = 10;
    }
    write(lastText, lastNumber);
    waitIdle();
    // The newer version waits for the queued batch's answer and goes out
    // against it; back at the queued version, that batch brings the server
    // to it.
    EXPECT_EQ(sync::OutboxStore::instance().count(), 1);

    sendEverything();
    const QList<MergingDeltaServer::Applied> sent = applied();
    ASSERT_EQ(sent.size(), c.putBackAtOnce ? 2 : 3);
    if (!c.putBackAtOnce) {
        EXPECT_EQ(fieldText(sent.last().base.toMap(), textField()), QStringLiteral("b"))
            << "the newer version went out against the acknowledged one";
    }
    const js::Record onServer = server_.records.value(entity() + u'/' + id());
    EXPECT_EQ(fieldText(onServer, textField()), lastText);
    EXPECT_EQ(js::pf(onServer.value(numberField())), lastNumber);
    EXPECT_EQ(fieldText(local(), textField()), lastText);
    EXPECT_EQ(js::pf(local().value(numberField())), lastNumber);
    EXPECT_FALSE(store().uploadMarkOf(key, id()).has_value());
    EXPECT_EQ(sync::OutboxStore::instance().count(), 0);
}

INSTANTIATE_TEST_SUITE_P(DurableBooks, UploadBase,
                         ::testing::Values(QueuedBaseCase{"sale_same_run", false, false, false},
                                           QueuedBaseCase{"sale_after_a_restart", false, true, false},
                                           QueuedBaseCase{"sale_put_back_before_a_pass", false, false, true},
                                           QueuedBaseCase{"sale_put_back_after_a_restart", false, true, true},
                                           QueuedBaseCase{"settings_same_run", true, false, false},
                                           QueuedBaseCase{"settings_after_a_restart", true, true, false},
                                           QueuedBaseCase{"settings_put_back_before_a_pass", true, false, true}),
                         vamlor::test::CaseName());

// The process ends right after a delta's answer is recorded. The item must
// still be queued then, or the records would go out again against the
// version before that answer and the server's merge would overwrite what
// another device changed since. Sent again under the same key, the answer
// comes back again and must change nothing.
struct AnsweredTwiceCase
{
    const char *name;
    const char *editedNote; // the user's note set before the item goes out again; none: left alone
};

class AnsweredTwice : public DurableUploads, public ::testing::WithParamInterface<AnsweredTwiceCase> {};

TEST_P(AnsweredTwice, AnItemStillQueuedAfterItsAnswerWasRecordedChangesNothingWhenAnsweredAgain)
{
    const QString id = QStringLiteral("sl1");
    const QString at = QStringLiteral("sales/") + id;
    store().accPrepend(kSalesKey, noted(id, 10, QStringLiteral("a")));
    sendEverything();
    server_.records[at].insert(QStringLiteral("note"), QStringLiteral("z")); // another device

    // What the disk holds once the answer's merged sale is committed.
    std::optional<bool> queuedAtCommit;
    QString itemFile;
    QByteArray itemText;
    QObject listener;
    QObject::connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, &listener,
                     [&](const acc::BooksChange &change) {
                         if (!change.fromServer || queuedAtCommit)
                             return;
                         sync::OutboxStore &outbox = sync::OutboxStore::instance();
                         queuedAtCommit = outbox.count() == 1;
                         if (*queuedAtCommit) {
                             const js::Record item = outbox.all().first();
                             itemFile = outbox.fileOf(item.value(QLatin1StringView("seq")).toInteger());
                             QFile f(itemFile);
                             if (f.open(QIODevice::ReadOnly))
                                 itemText = f.readAll();
                             // The server has it: whoever asks meanwhile is not told it is on its way.
                             const auto ids = store().persistence->queuedItemIds();
                             EXPECT_TRUE(ids && ids->isEmpty());
                             const auto batches = store().persistence->queuedBatches(QStringLiteral("7"));
                             EXPECT_TRUE(batches && batches->isEmpty());
                         }
                     });
    store().accReplace(kSalesKey, noted(id, 20, QStringLiteral("a")));
    sendEverything();
    ASSERT_TRUE(queuedAtCommit.has_value()) << "no merged answer was recorded";
    ASSERT_TRUE(*queuedAtCommit) << "the item left the outbox before its answer was recorded";
    ASSERT_FALSE(itemText.isEmpty());
    EXPECT_EQ(fieldText(localSale(id), QStringLiteral("note")), QStringLiteral("z"));
    EXPECT_EQ(sync::OutboxStore::instance().count(), 0);
    server_.records[at].insert(QStringLiteral("total"), 30); // another device, later

    // The process had ended there: its outbox still holds the item (its
    // file is put back once this run's removal, off the interface thread,
    // is through).
    server_.taking = false;
    sync::OutboxStore::instance().waitForFiles();
    {
        QFile f(itemFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(itemText), itemText.size());
    }
    sync::OutboxStore::instance().open(sync::OutboxStore::instance().directory());
    ASSERT_EQ(sync::OutboxStore::instance().count(), 1);
    restart();
    const bool edited = GetParam().editedNote != nullptr;
    const QString lastNote = edited ? QString::fromLatin1(GetParam().editedNote) : QStringLiteral("z");
    if (edited) {
        store().accReplace(kSalesKey, noted(id, 20, lastNote));
        waitIdle();
    }

    sendEverything();
    EXPECT_EQ(server_.replays, 1);
    // Only the user's own change went out besides the batch sent again.
    EXPECT_EQ(server_.applied.value(at).size(), edited ? 3 : 2);
    const js::Record onServer = server_.records.value(at);
    EXPECT_EQ(fieldText(onServer, QStringLiteral("note")), lastNote);
    EXPECT_EQ(js::pf(onServer.value(QLatin1StringView("total"))), 30) << "another device's change was overwritten";
    EXPECT_EQ(fieldText(localSale(id), QStringLiteral("note")), lastNote);
    EXPECT_FALSE(store().uploadMarkOf(kSalesKey, id).has_value());
    EXPECT_EQ(sync::OutboxStore::instance().count(), 0);
}

INSTANTIATE_TEST_SUITE_P(DurableBooks, AnsweredTwice,
                         ::testing::Values(AnsweredTwiceCase{"left_alone", nullptr},
                                           AnsweredTwiceCase{"edited_after_the_restart", "u"},
                                           // as the batch sent again carries it
                                           AnsweredTwiceCase{"edited_back_to_the_version_sent", "a"}),
                         vamlor::test::CaseName());

struct ReplyCase
{
    const char *name;
    const char *records; // the server's list
    QStringList kept;    // ids stored
};

class ServerReplies : public DurableBooks, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ServerReplies, AreCheckedRecordByRecordBeforeTheyReachTheBooks)
{
    QStringList rejections;
    QObject listener;
    QObject::connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::accSyncRejection, &listener,
                     [&rejections](const QString &m) { rejections.append(m); });
    http_.script("GET", QStringLiteral("/pharmacy-data/sales"),
                 FakeReply::json(200, QByteArray(R"({"results":)") + GetParam().records + "}"));
    ASSERT_TRUE(settle(store().hydrateFromServer()).value.value_or(false));
    EXPECT_EQ(idsOf(store().accReadAll(kSalesKey)), GetParam().kept);
    EXPECT_FALSE(rejections.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Sync, ServerReplies,
    ::testing::Values(
        ReplyCase{"another_pharmacy", R"([{"id":"a","pharmacyId":7},{"id":"b","pharmacyId":8}])", {"a"}},
        ReplyCase{"without_id", R"([{"pharmacyId":7,"total":1},{"id":"a","pharmacyId":7}])", {"a"}},
        ReplyCase{"empty_id", R"([{"id":"","pharmacyId":7},{"id":"a","pharmacyId":7}])", {"a"}},
        ReplyCase{"repeated_id",
                  R"([{"id":"a","pharmacyId":7,"total":1},{"id":"a","pharmacyId":7,"total":2},)"
                  R"({"id":"b","pharmacyId":7}])",
                  {"b"}},
        ReplyCase{"infinite_amount",
                  R"([{"id":"a","pharmacyId":7,"totalAmount":"Infinity"},{"id":"b","pharmacyId":7}])", {"b"}},
        ReplyCase{"text_quantity",
                  R"([{"id":"a","pharmacyId":7,"items":[{"qty":"two"}]},{"id":"b","pharmacyId":7}])", {"b"}}),
    vamlor::test::CaseName());

TEST_F(DurableBooks, AMergedAnswerCannotMoveASaleToAnotherPharmacy)
{
    http_.script("PATCH", QStringLiteral("/pharmacy-data/sales"),
                 FakeReply::json(200, R"({"records":[{"id":"sl1","pharmacyId":8,"total":1}]})"));
    store().accPrepend(kSalesKey, sale(QStringLiteral("sl1"), 7, 1));
    waitIdle();
    const js::List now = store().accReadAll(kSalesKey);
    ASSERT_EQ(now.size(), 1);
    EXPECT_EQ(js::jsStr(now.at(0).toMap().value(QLatin1StringView("pharmacyId"))), QStringLiteral("7"));
}

} // namespace
} // namespace vamlor::test::accsync

namespace vamlor::test::accsync {
namespace {

// Writes that leave a collection holding a repeated id, or a record without
// one: a restart must read back exactly the books that were confirmed, and
// the repeats must go together with their id.
struct RepeatCase
{
    const char *name;
    std::function<void(acc::AccountingDB &)> write;
    QStringList held; // ids after the write, "-" for a record without one
};

class RepeatedIds : public DurableBooks, public ::testing::WithParamInterface<RepeatCase> {};

QStringList heldIds(const js::List &list)
{
    QStringList out;
    for (const js::Value &v : list) {
        const js::Value id = v.toMap().value(QLatin1StringView("id"));
        out.append(id.isUndefined() ? QStringLiteral("-") : js::jsStr(id));
    }
    return out;
}

js::Record withoutId(const js::Record &r)
{
    js::Record out = r;
    out.remove(QLatin1StringView("id"));
    return out;
}

TEST_P(RepeatedIds, ReadBackAsTheyWereConfirmed)
{
    store().accPrepend(kSalesKey, sale(QStringLiteral("sl1"), 7, 1));
    store().accPrepend(kSalesKey, sale(QStringLiteral("sl2"), 7, 2));
    GetParam().write(store());
    const js::List before = store().accReadAll(kSalesKey);
    ASSERT_EQ(heldIds(before), GetParam().held);

    restart();
    EXPECT_EQ(js::toJson(store().accReadAll(kSalesKey)), js::toJson(before));

    // Removing the id takes every copy of it, on the disk too.
    store().accRemove(kSalesKey, QStringLiteral("sl1"));
    const js::List after = store().accReadAll(kSalesKey);
    EXPECT_FALSE(heldIds(after).contains(QStringLiteral("sl1")));
    restart();
    EXPECT_EQ(js::toJson(store().accReadAll(kSalesKey)), js::toJson(after));
}

INSTANTIATE_TEST_SUITE_P(
    DurableBooks, RepeatedIds,
    ::testing::Values(
        RepeatCase{"prepend_of_a_held_id",
                   [](acc::AccountingDB &s) { s.accPrepend(kSalesKey, sale(QStringLiteral("sl1"), 7, 9)); },
                   {QStringLiteral("sl1"), QStringLiteral("sl2"), QStringLiteral("sl1")}},
        RepeatCase{"whole_list_with_a_repeat",
                   [](acc::AccountingDB &s) {
                       s.accWriteAll(kSalesKey, js::List{sale(QStringLiteral("sl1"), 7, 3), sale(QStringLiteral("sl2"), 7, 2),
                                                         sale(QStringLiteral("sl1"), 7, 4), sale(QStringLiteral("sl1"), 7, 5)});
                   },
                   {QStringLiteral("sl1"), QStringLiteral("sl2"), QStringLiteral("sl1"), QStringLiteral("sl1")}},
        RepeatCase{"record_without_an_id",
                   [](acc::AccountingDB &s) {
                       js::List l = s.accReadAll(kSalesKey);
                       l.insert(1, withoutId(sale(QStringLiteral("x"), 7, 6)));
                       s.accWriteAll(kSalesKey, l);
                   },
                   {QStringLiteral("sl2"), QStringLiteral("-"), QStringLiteral("sl1")}}),
    vamlor::test::CaseName());

TEST_F(DurableBooks, EachCommittedOperationTellsWhatItChangedAndARolledBackOneTellsNothing)
{
    QList<acc::BooksChange> told;
    QObject listener;
    QObject::connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, &listener,
                     [&told](const acc::BooksChange &c) { told.append(c); });
    {
        acc::AccountingDB::Operation op(store());
        store().accPrepend(kSalesKey, sale(QStringLiteral("sl1"), 7, 1));
        store().accPrepend(acc::AccountingDB::kJournal(), sale(QStringLiteral("je1"), 7, 1));
        EXPECT_TRUE(told.isEmpty()); // not before the commit
    }
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.at(0).collections.value(kSalesKey).changed, QSet<QString>{QStringLiteral("sl1")});
    EXPECT_TRUE(told.at(0).touches(acc::AccountingDB::kJournal()));
    EXPECT_FALSE(told.at(0).fromServer);

    try {
        acc::AccountingDB::Operation op(store());
        store().accRemove(kSalesKey, QStringLiteral("sl1"));
        throw acc::AccError(QStringLiteral("رفض"));
    } catch (const acc::AccError &) {
    }
    EXPECT_EQ(told.size(), 1);

    store().accWriteAllLocal(kSalesKey, js::List()); // server data
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told.at(1).fromServer);
    EXPECT_EQ(told.at(1).collections.value(kSalesKey).removed, QSet<QString>{QStringLiteral("sl1")});
}

} // namespace
} // namespace vamlor::test::accsync
