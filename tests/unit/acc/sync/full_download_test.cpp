// A full download brings each collection whole or fails loudly: it keeps the
// cursor it had, tells the user, and is tried again after a pause. However
// large the books, a collection is read record by record, put in place in
// short steps, and is on the disk exactly as the store holds it.

#include "sync_fixture.h"

#include "acc/acc_collections.h"
#include "core/api/pharmacy_data_api.h"
#include "core/db/local_db.h"
#include "core/js/js_values.h"

#include <QObject>
#include <QUrlQuery>

#include <cstring>

namespace vamlor::test::accsync {
namespace {
namespace fulldownload {

const QString kSalesKey = acc::AccountingDB::kSales();
const QString kSalesPath = QStringLiteral("/pharmacy-data/sales");

QStringList idsOf(const js::List &list)
{
    QStringList out;
    for (const js::Value &v : list)
        out.append(js::jsStr(v.toMap().value(QLatin1StringView("id"))));
    return out;
}

QByteArray saleJson(const char *id, int total)
{
    return QByteArray(R"({"id":")") + id + R"(","pharmacyId":7,"total":)" + QByteArray::number(total) + "}";
}

class FullDownload : public SyncTest
{
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        QObject::connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::accSyncRejection, &listener_,
                         [this](const QString &m) {
                             if (!m.isEmpty())
                                 told.append(m);
                         });
        // The change feed hands a full download cursor 42; collections are
        // empty unless a test answers them.
        answers[QStringLiteral("/pharmacy-data-changes")] = FakeReply::json(200, R"({"cursor":42})");
        http_.setHandler([this](const api::HttpRequest &, const QString &path) {
            return answers.value(path, FakeReply::json(200, R"({"results":[]})"));
        });
    }

    bool download()
    {
        const auto done = settle(store().hydrateFromServer(), 60000);
        EXPECT_TRUE(done.ok());
        return done.value.value_or(false);
    }

    // What a restart would load: the rows on the disk, in order.
    static QStringList storedIds(const QString &entity)
    {
        return idsOf(db::LocalDb::instance().loadEntityOrdered(entity));
    }

    QHash<QString, FakeReply> answers;
    QStringList told;
    QObject listener_;
};

// The answer is over the 256 MiB a collection's answer could once be: it
// is read as it streams and arrives whole.
TEST_F(FullDownload, ASalesAnswerPastTheOldCapArrivesWhole)
{
    const QByteArray head = R"({"results":[)" + saleJson("s1", 10) + ",";
    const QByteArray tail = saleJson("s2", 20) + "]}";
    const qsizetype blanks = qsizetype(260) << 20;
    QByteArray body(head.size() + blanks + tail.size(), Qt::Uninitialized);
    std::memcpy(body.data(), head.constData(), size_t(head.size()));
    std::memset(body.data() + head.size(), ' ', size_t(blanks));
    std::memcpy(body.data() + head.size() + blanks, tail.constData(), size_t(tail.size()));
    answers[kSalesPath] = FakeReply::json(200, std::move(body));

    EXPECT_TRUE(download());
    EXPECT_EQ(idsOf(store().accReadAll(kSalesKey)), (QStringList{QStringLiteral("s1"), QStringLiteral("s2")}));
    EXPECT_EQ(storedIds(QStringLiteral("sales")), (QStringList{QStringLiteral("s1"), QStringLiteral("s2")}));
    ASSERT_TRUE(store().validCursor());
    EXPECT_EQ(store().validCursor()->cursor, 42);
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(FullDownload, ARecordOverTheLimitIsRefusedAndTheRestArrives)
{
    const QByteArray huge = R"({"id":"big","pharmacyId":7,"note":")" +
                            QByteArray(api::PharmacyDataApi::kMaxRecordBytes, 'x') + R"("})";
    answers[kSalesPath] =
        FakeReply::json(200, R"({"results":[)" + saleJson("s1", 1) + "," + huge + "," + saleJson("s3", 3) + "]}");

    EXPECT_TRUE(download());
    EXPECT_EQ(idsOf(store().accReadAll(kSalesKey)), (QStringList{QStringLiteral("s1"), QStringLiteral("s3")}));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(QStringLiteral("8 ميغابايت"))) << told.first().toStdString();
    EXPECT_TRUE(store().validCursor());
}

struct FailureCase
{
    const char *name;
    FakeReply purchases;
    bool stopped; // no answer: the rest of the download stops too
};

class FailedCollection : public FullDownload, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(FailedCollection, KeepsTheCursorTellsTheUserAndIsTriedAgainAfterAPause)
{
    const FailureCase &c = GetParam();
    // A download of an hour ago left a cursor; a purchase of then is local.
    store().pullCursor = acc::AccountingDB::PullCursor{7, platform::Clock::instance().nowMs(), QStringLiteral("7"),
                                                       *store().tokenTag};
    store().accWriteAllLocal(acc::AccountingDB::kPurchases(), {jr(R"({"id":"p1","pharmacyId":7,"total":5})")});
    clock.advanceMs(3600000);
    answers[QStringLiteral("/pharmacy-data/purchases")] = c.purchases;
    answers[kSalesPath] = FakeReply::json(200, "{\"results\":[" + saleJson("s1", 1) + "]}");

    EXPECT_FALSE(settle(store().pullChanges()).value.value_or(true));
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(c.stopped ? QStringLiteral("توقّف تنزيل") : QStringLiteral("purchases")))
        << told.first().toStdString();
    // The old cursor stays: nothing of the failed download is taken as seen.
    ASSERT_TRUE(store().pullCursor);
    EXPECT_EQ(store().pullCursor->cursor, 7);
    EXPECT_EQ(idsOf(store().accReadAll(acc::AccountingDB::kPurchases())), QStringList{QStringLiteral("p1")});
    EXPECT_EQ(http_.count("GET", QStringLiteral("/pharmacy-data/settings")), c.stopped ? 0 : 1);

    // Not again at once, but after a pause.
    const int tries = http_.count("GET", QStringLiteral("/pharmacy-data/purchases"));
    clock.advanceMs(3000);
    EXPECT_FALSE(settle(store().pullChanges()).value.value_or(true));
    EXPECT_EQ(http_.count("GET", QStringLiteral("/pharmacy-data/purchases")), tries);
    answers[QStringLiteral("/pharmacy-data/purchases")] = FakeReply::json(200, R"({"results":[]})");
    clock.advanceMs(30000);
    EXPECT_TRUE(settle(store().pullChanges()).value.value_or(false));
    EXPECT_EQ(http_.count("GET", QStringLiteral("/pharmacy-data/purchases")), tries + 1);
    ASSERT_TRUE(store().validCursor());
    EXPECT_EQ(store().validCursor()->cursor, 42);
    EXPECT_EQ(idsOf(store().accReadAll(kSalesKey)), QStringList{QStringLiteral("s1")});
}

INSTANTIATE_TEST_SUITE_P(
    Sync, FailedCollection,
    ::testing::Values(FailureCase{"server_error", FakeReply::json(500, R"({"message":"boom"})"), false},
                      FailureCase{"cut_short", FakeReply::json(200, R"({"results":[{"id":"p2","pharmacyId":7})"),
                                  true},
                      FailureCase{"results_not_a_list", FakeReply::json(200, R"({"results":{"id":"p2"}})"), false},
                      FailureCase{"no_connection", FakeReply::fail(api::HttpResponse::Failure::Connection), true},
                      FailureCase{"timed_out", FakeReply::fail(api::HttpResponse::Failure::Timeout), true}),
    vamlor::test::CaseName());

// A download whose change cursor gets no answer goes no further: without a
// cursor it could not be continued, and the server is not answering.
TEST_F(FullDownload, ACursorWithoutAnswerStopsTheDownload)
{
    answers[QStringLiteral("/pharmacy-data-changes")] = FakeReply::fail(api::HttpResponse::Failure::Timeout);
    EXPECT_FALSE(download());
    EXPECT_EQ(http_.count("GET", kSalesPath), 0);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(QStringLiteral("توقّف تنزيل")));
}

// What the store holds after a download is what the disk holds, row for row
// and in order, whatever the download changed: the rows are written ahead
// and take effect with it.
struct RowsCase
{
    const char *name;
    QList<QByteArray> local; // synchronised local sales, in order
    QList<QByteArray> server;
    QStringList after;
};

class DownloadRows : public FullDownload, public ::testing::WithParamInterface<RowsCase>
{
};

TEST_P(DownloadRows, AreTheStoresRecordsInOrder)
{
    const RowsCase &c = GetParam();
    js::List local;
    for (const QByteArray &s : c.local)
        local.append(js::parseJson(s).value);
    store().accWriteAllLocal(kSalesKey, local);
    QByteArray body = "{\"results\":[";
    for (qsizetype i = 0; i < c.server.size(); ++i)
        body += (i ? "," : "") + c.server.at(i);
    answers[kSalesPath] = FakeReply::json(200, body + "]}");
    int changes = 0;
    bool replaced = true;
    QObject counter;
    QObject::connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, &counter,
                     [&changes, &replaced](const acc::BooksChange &change) {
                         if (!change.touches(kSalesKey))
                             return;
                         ++changes;
                         // Pages read a downloaded collection whole.
                         replaced = replaced && change.replaces(kSalesKey);
                     });

    EXPECT_TRUE(download());
    // A sale the server lacks is set aside, here half of them: once the
    // user agrees.
    if (!store().heldDrops().isEmpty()) {
        store().acceptHeldDrops();
        EXPECT_TRUE(download());
    }
    const js::List held = store().accReadAll(kSalesKey);
    EXPECT_EQ(idsOf(held), c.after);
    EXPECT_EQ(changes, c.local == c.server ? 0 : 1);
    EXPECT_TRUE(replaced);
    const js::List stored = db::LocalDb::instance().loadEntityOrdered(QStringLiteral("sales"));
    EXPECT_EQ(stored, held);
}

INSTANTIATE_TEST_SUITE_P(
    Sync, DownloadRows,
    ::testing::Values(
        RowsCase{"first_download", {}, {saleJson("a", 1), saleJson("b", 2)}, {"a", "b"}},
        RowsCase{"nothing_new", {saleJson("a", 1), saleJson("b", 2)}, {saleJson("a", 1), saleJson("b", 2)},
                 {"a", "b"}},
        RowsCase{"one_changed", {saleJson("a", 1), saleJson("b", 2)}, {saleJson("a", 1), saleJson("b", 9)},
                 {"a", "b"}},
        RowsCase{"one_gone_one_new_in_front", {saleJson("a", 1), saleJson("b", 2)},
                 {saleJson("c", 3), saleJson("a", 1)}, {"c", "a"}},
        RowsCase{"new_ones_behind", {saleJson("a", 1)}, {saleJson("a", 1), saleJson("b", 2), saleJson("c", 3)},
                 {"a", "b", "c"}},
        RowsCase{"new_order", {saleJson("a", 1), saleJson("b", 2), saleJson("c", 3)},
                 {saleJson("c", 3), saleJson("a", 1), saleJson("b", 2)}, {"c", "a", "b"}},
        RowsCase{"new_ones_on_both_sides", {saleJson("a", 1)}, {saleJson("x", 1), saleJson("a", 1), saleJson("y", 2)},
                 {"x", "a", "y"}}),
    vamlor::test::CaseName());

// A synchronised sale the server no longer has is not dropped by the
// streamed download: it leaves the collection and is set aside with it, on
// the disk in the same operation, and the user is told.
TEST_F(FullDownload, ASaleTheServerLacksIsSetAsideWithTheDownload)
{
    js::List local;
    QStringList kept;
    QByteArray body = "{\"results\":[";
    for (int i = 0; i < 30; ++i) {
        const QByteArray id = "s" + QByteArray::number(i);
        local.append(js::parseJson(saleJson(id.constData(), i)).value);
        if (i == 29)
            continue; // the server lost it
        kept.append(QString::fromLatin1(id));
        body += (i ? "," : "") + saleJson(id.constData(), i);
    }
    store().accWriteAllLocal(kSalesKey, local);
    answers[kSalesPath] = FakeReply::json(200, body + "]}");
    QStringList setAside;
    QObject::connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::recordsSetAside, &listener_,
                     [&setAside](const QString &m) { setAside.append(m); });

    EXPECT_TRUE(download());
    EXPECT_EQ(idsOf(store().accReadAll(kSalesKey)), kept);
    EXPECT_EQ(storedIds(QStringLiteral("sales")), kept);
    EXPECT_TRUE(store().heldDrops().isEmpty());
    const QList<acc::AccountingDB::SetAsideGroup> groups = store().setAsideGroups();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.first().key, kSalesKey);
    EXPECT_EQ(groups.first().count, 1);
    ASSERT_EQ(setAside.size(), 1);
    EXPECT_TRUE(setAside.first().contains(acc::AccountingDB::recordsOfText(kSalesKey, 1))) << setAside.first().toStdString();
    ASSERT_TRUE(store().validCursor());
    EXPECT_EQ(store().validCursor()->cursor, 42);
}

// The server answers the download with its records as they were when it
// was asked. An upload the server takes after that, and whose answer is
// recorded before the download is put in place, leaves no mark behind: the
// download must not undo it. Here a sale removed here and a sale made here
// wait behind a batch in the outbox; the batch's answer lets them go out as
// the download starts, and the server takes them while the download's answer
// (a list from before) is on its way.
TEST_F(FullDownload, WhatTheServerTookWhileTheDownloadWasOnItsWayStays)
{
    js::List local;
    QByteArray before = "{\"results\":[";
    for (int i = 0; i < 30; ++i) {
        const QByteArray id = "s" + QByteArray::number(i);
        local.append(js::parseJson(saleJson(id.constData(), i)).value);
        before += (i ? "," : "") + saleJson(id.constData(), i);
    }
    store().accWriteAllLocal(kSalesKey, local);
    // A changed sale goes out and waits for its answer.
    http_.script("PATCH", kSalesPath, FakeReply::json(200, "{}").hold());
    js::List next = store().accReadAll(kSalesKey);
    js::Record changed = next.at(1).toMap();
    changed.insert(QStringLiteral("total"), 100);
    next[1] = changed;
    store().accWriteAll(kSalesKey, next);
    ASSERT_TRUE(spinUntil([this] { return http_.heldCount() == 1; }));
    // Behind it: a sale removed, a sale made.
    next.removeAt(0);
    next.prepend(js::parseJson(saleJson("new", 7)).value);
    store().accWriteAll(kSalesKey, next);
    QCoreApplication::processEvents();
    ASSERT_EQ(deltasTo(QStringLiteral("sales")).size(), 1);
    clock.advanceMs(60000);

    // The cursor's answer and the batch's come together; the list of the
    // download is the server's before the two go out, and comes last.
    answers[QStringLiteral("/pharmacy-data-changes")] = FakeReply::json(200, R"({"cursor":42})").hold();
    http_.script("GET", kSalesPath, FakeReply::json(200, before + "]}").hold());
    QCoro::Task<bool> downloading = store().hydrateFromServer();
    ASSERT_TRUE(spinUntil([this] { return http_.heldCount() == 2; }));
    http_.release();
    ASSERT_TRUE(spinUntil([this] { return http_.count("GET", kSalesPath) == 1 && deltasTo(QStringLiteral("sales")).size() == 2; }));
    ASSERT_TRUE(spinUntil([this] { return !store().hasUnsyncedChanges(kSalesKey) && !engine().isDraining(); }));
    http_.release();
    EXPECT_TRUE(settle(std::move(downloading)).value.value_or(false));

    const QStringList held = idsOf(store().accReadAll(kSalesKey));
    EXPECT_FALSE(held.contains(QStringLiteral("s0"))) << "a sale removed here is back";
    EXPECT_TRUE(held.contains(QStringLiteral("new"))) << "a sale made here is gone";
    EXPECT_EQ(storedIds(QStringLiteral("sales")), held);
    EXPECT_TRUE(store().setAsideGroups().isEmpty());
}

} // namespace fulldownload
} // namespace
} // namespace vamlor::test::accsync
