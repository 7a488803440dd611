// The customers' part of a full download: this pharmacy's customers become
// the server's, in the server's order after every other pharmacy's, and the
// local database holds what the books hold, however few of them changed.

#include "sync_fixture.h"

#include "acc/acc_collections.h"
#include "acc/local_acc_persistence.h"
#include "core/db/local_db.h"
#include "core/js/js_values.h"

#include <QUrlQuery>

namespace vamlor::test::accsync {
namespace {

using acc::AccountingDB;
using namespace Qt::StringLiterals;

// A customer as the server hands it down; `version` tells its forms apart.
js::Record serverCustomer(int id, const QString &version)
{
    js::Record r;
    r.insert(u"id"_s, id);
    r.insert(u"pharmacy_id"_s, 7);
    r.insert(u"name"_s, u"زبون %1"_s.arg(id));
    r.insert(u"phone"_s, u"09%1"_s.arg(version));
    r.insert(u"loyalty_points"_s, 3);
    r.insert(u"created_at"_s, u"2025-01-01T00:00:00.000Z"_s);
    return r;
}

// Another pharmacy's customer as the books hold it.
js::Record otherCustomer(const QString &id)
{
    return jr(QByteArray(R"({"id":")" + id.toUtf8() + R"(","pharmacyId":8,"name":"جار"})").constData());
}

// "7:1:a" is this pharmacy's customer 1 in form a as an earlier download
// left it; "8:o1" another pharmacy's customer o1.
js::Value localCustomer(const QString &token)
{
    const QStringList parts = token.split(u':');
    if (parts.first() == u"8"_s)
        return otherCustomer(parts.at(1));
    return AccountingDB::mapServerCustomer(serverCustomer(parts.at(1).toInt(), parts.at(2)));
}

// "1:a": customer 1 in form a.
js::Record serverOf(const QString &token)
{
    const QStringList parts = token.split(u':');
    return serverCustomer(parts.at(0).toInt(), parts.at(1));
}

struct DownloadCase
{
    const char *name;
    QStringList local;  // the books' customers before, in order
    QStringList server; // the server's, in its order (two to a page)
};

class CustomersDownload : public SyncTest, public ::testing::WithParamInterface<DownloadCase>
{
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        http_.setHandler([this](const api::HttpRequest &r, const QString &path) { return answer(r, path); });
    }

    FakeReply answer(const api::HttpRequest &request, const QString &path) const
    {
        if (path == u"/pharmacy-data-changes"_s)
            return FakeReply::json(200, R"({"cursor":1})");
        if (path != u"/customers"_s || request.method != "GET")
            return FakeReply::json(200, R"({"results":[]})");
        const int page = QUrlQuery(request.url).queryItemValue(u"page"_s).toInt();
        js::List results;
        for (qsizetype i = (page - 1) * 2; i < std::min<qsizetype>(server.size(), page * 2); ++i)
            results.append(server.at(i));
        js::Record meta;
        meta.insert(u"last_page"_s, std::max<qsizetype>(1, (server.size() + 1) / 2));
        js::Record body;
        body.insert(u"results"_s, results);
        body.insert(u"meta"_s, meta);
        return FakeReply::json(200, js::toJson(js::Value(body)));
    }

    QList<js::Record> server;
};

TEST_P(CustomersDownload, LeavesTheOtherPharmaciesCustomersThenTheServersInItsOrder)
{
    const DownloadCase &c = GetParam();
    js::List before;
    for (const QString &token : c.local)
        before.append(localCustomer(token));
    store().accWriteAllLocal(AccountingDB::kCustomers(), before);
    clock.advanceMs(60'000);
    for (const QString &token : c.server)
        server.append(serverOf(token));
    // What the download has always made: the others as they stood, then
    // the server's customers as the store maps them.
    js::List expected;
    for (const js::Value &v : std::as_const(before))
        if (js::jsStr(v.toMap().value("pharmacyId"_L1)) != u"7"_s)
            expected.append(v);
    for (const js::Record &s : std::as_const(server))
        expected.append(AccountingDB::mapServerCustomer(s));
    const qint64 lastWrite = store().lastLocalWriteMs.value(AccountingDB::kCustomers(), 0);
    std::optional<acc::BooksChange> told;
    QObject listener;
    QObject::connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, &listener,
                     [&told](const acc::BooksChange &change) {
                         if (change.collections.contains(AccountingDB::kCustomers()))
                             told = change;
                     });

    ASSERT_TRUE(settle(store().hydrateFromServer()).ok());

    EXPECT_EQ(store().accReadAll(AccountingDB::kCustomers()), expected);
    ASSERT_TRUE(settle(acc::AccBootstrap::persistence().flush()).ok());
    EXPECT_EQ(db::LocalDb::instance().loadEntityOrdered(acc::accEntityOf(AccountingDB::kCustomers())), expected);
    // Server data: no time of a local write, nothing to send back.
    EXPECT_EQ(store().lastLocalWriteMs.value(AccountingDB::kCustomers(), 0), lastWrite);
    EXPECT_EQ(http_.count("POST", u"/customers"_s) + http_.count("PATCH", u"/customers"_s), 0);
    if (expected != before) {
        ASSERT_TRUE(told);
        EXPECT_TRUE(told->collections.value(AccountingDB::kCustomers()).replaced);
        EXPECT_TRUE(told->fromServer);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sync, CustomersDownload,
    ::testing::Values(
        DownloadCase{"unchanged", {u"8:o1"_s, u"7:1:a"_s, u"7:2:a"_s}, {u"1:a"_s, u"2:a"_s}},
        DownloadCase{"adds_changes_and_removes",
                     {u"8:o1"_s, u"7:1:a"_s, u"7:2:a"_s, u"7:3:a"_s, u"8:o2"_s},
                     {u"1:a"_s, u"2:b"_s, u"4:a"_s, u"5:a"_s}},
        DownloadCase{"adds_at_the_front", {u"7:1:a"_s, u"7:2:a"_s}, {u"9:a"_s, u"1:a"_s, u"2:a"_s}},
        DownloadCase{"mine_among_the_others",
                     {u"7:3:a"_s, u"8:o1"_s, u"7:1:a"_s, u"8:o2"_s, u"7:2:a"_s},
                     {u"1:a"_s, u"2:a"_s, u"3:b"_s}},
        DownloadCase{"server_in_another_order", {u"7:1:a"_s, u"7:2:a"_s, u"7:3:a"_s}, {u"3:a"_s, u"1:a"_s, u"2:b"_s}},
        DownloadCase{"server_repeats_one", {u"7:1:a"_s, u"7:2:a"_s}, {u"1:a"_s, u"2:a"_s, u"1:a"_s}},
        DownloadCase{"server_has_none", {u"8:o1"_s, u"7:1:a"_s}, {}},
        DownloadCase{"books_had_none", {u"8:o1"_s}, {u"1:a"_s, u"2:a"_s, u"3:a"_s}}),
    vamlor::test::CaseName());

} // namespace
} // namespace vamlor::test::accsync
