// A server restored from an older copy of itself stands behind what these
// books saw of its change log. What it holds in another form than the books
// (an older form of a record it took, a record whose removal it took) is not
// taken: it waits, with what the server lacks, for the user's answer, and a
// pull does not take it either. A server that did not go back brings other
// devices' changes as before.

#include "sync_fixture.h"

#include "acc/acc_collections.h"
#include "core/js/js_values.h"

#include <QObject>

namespace vamlor::test::accsync {
namespace {
namespace serverwentback {

using acc::AccountingDB;

const QString kStockKey = AccountingDB::kStock();
const QString kSalesKey = AccountingDB::kSales();

QByteArray item(const char *id, int qty)
{
    return QByteArray(R"({"id":")") + id + R"(","pharmacyId":7,"name":"دواء","qty":)" + QByteArray::number(qty) + "}";
}

// Sales s<from> to s<to - 1> as the server lists them.
QByteArray salesBody(int from, int to)
{
    QByteArray body = R"({"results":[)";
    for (int i = from; i < to; ++i)
        body += QByteArray(i > from ? "," : "") + R"({"id":"s)" + QByteArray::number(i) + R"(","pharmacyId":7,"total":)" +
                QByteArray::number(i) + "}";
    return body + "]}";
}

QByteArray results(const QByteArray &records)
{
    return R"({"results":[)" + records + "]}";
}

class ServerWentBack : public SyncTest
{
protected:
    static constexpr int kSales = 40;

    void SetUp() override
    {
        SyncTest::SetUp();
        const auto notices = &acc::AccNotifiers::instance();
        QObject::connect(notices, &acc::AccNotifiers::downloadHeld, &listener_, [this] { ++asked; });
        http_.setHandler([this](const api::HttpRequest &r, const QString &path) {
            if (r.method == "PATCH")
                return FakeReply::json(200, R"({"records":[)" + merged + R"(],"cursor":)" +
                                                QByteArray::number(++serverAt) + "}");
            return answers.value(path, FakeReply::json(200, R"({"results":[]})"));
        });
        // The books hold what the server listed at 42: st1 (100 packs), st2
        // (50) and sales s0 to s39. Then st1 is sold from and s3 removed
        // here, and the server takes both (its log at 51 and 52).
        serve(42, item("st1", 100) + "," + item("st2", 50), salesBody(0, kSales));
        ASSERT_TRUE(download());
        serverAt = 50;
        setQty("st1", 90);
        js::List sales = store().accReadAll(kSalesKey);
        sales.removeAt(indexOf(sales, QStringLiteral("s3")));
        store().accWriteAll(kSalesKey, sales);
        waitIdle();
        ASSERT_FALSE(store().hasUnsyncedChanges(kStockKey));
        ASSERT_FALSE(store().hasUnsyncedChanges(kSalesKey));
        ASSERT_EQ(store().serverReach(), 52);
        clock.advanceMs(60000);
    }

    // What the server answers from now on: its log's place, its stock and
    // its sales.
    void serve(qint64 at, const QByteArray &stock, const QByteArray &sales)
    {
        answers[QStringLiteral("/pharmacy-data-changes")] =
            FakeReply::json(200, R"({"cursor":)" + QByteArray::number(at) + "}");
        answers[QStringLiteral("/pharmacy-data/stock")] = FakeReply::json(200, results(stock));
        answers[QStringLiteral("/pharmacy-data/sales")] = FakeReply::json(200, sales);
        serverAt = at;
    }

    // The server restored from its copy of 45: st1 as it had it then, s3
    // not removed.
    void restoreOlderCopy() { serve(45, item("st1", 100) + "," + item("st2", 50), salesBody(0, kSales)); }

    bool download()
    {
        const auto done = settle(store().hydrateFromServer(), 60000);
        EXPECT_TRUE(done.ok());
        waitIdle();
        return done.value.value_or(false);
    }

    static qsizetype indexOf(const js::List &list, const QString &id)
    {
        for (qsizetype i = 0; i < list.size(); ++i)
            if (js::jsStr(list.at(i).toMap().value(QLatin1StringView("id"))) == id)
                return i;
        return -1;
    }

    static double qtyOf(const QString &id)
    {
        const std::optional<js::Record> r = store().findById(kStockKey, js::Value(id));
        return r ? js::pf(r->value(QLatin1StringView("qty"))) : -1;
    }

    static void setQty(const QString &id, int qty)
    {
        js::List stock = store().accReadAll(kStockKey);
        const qsizetype at = indexOf(stock, id);
        js::Record r = stock.at(at).toMap();
        r.insert(QStringLiteral("qty"), qty);
        stock[at] = r;
        store().accWriteAll(kStockKey, stock);
    }

    static bool holdsSale(const QString &id) { return store().findById(kSalesKey, js::Value(id)).has_value(); }

    static std::optional<AccountingDB::HeldDrop> heldOf(const QString &key)
    {
        for (const AccountingDB::HeldDrop &h : store().heldDrops())
            if (h.key == key)
                return h;
        return std::nullopt;
    }

    int setAside(const QString &key) const
    {
        for (const AccountingDB::SetAsideGroup &g : store().setAsideGroups())
            if (g.key == key)
                return g.count;
        return 0;
    }

    QHash<QString, FakeReply> answers;
    QByteArray merged; // the records the server answers an upload with
    qint64 serverAt = 0;
    int asked = 0;
    QObject listener_;
};

TEST_F(ServerWentBack, HoldsTheBooksFormsAndAsksOnce)
{
    restoreOlderCopy();
    EXPECT_TRUE(download());
    EXPECT_EQ(qtyOf(QStringLiteral("st1")), 90);
    EXPECT_FALSE(holdsSale(QStringLiteral("s3"))) << "a removal the server took came back";
    EXPECT_EQ(asked, 1);
    const std::optional<AccountingDB::HeldDrop> stock = heldOf(kStockKey);
    ASSERT_TRUE(stock);
    EXPECT_EQ(stock->older, QStringList{QStringLiteral("st1")});
    const std::optional<AccountingDB::HeldDrop> sales = heldOf(kSalesKey);
    ASSERT_TRUE(sales);
    EXPECT_EQ(sales->back, QStringList{QStringLiteral("s3")});

    // A pull from the restored server's log does not take them either.
    answers[QStringLiteral("/pharmacy-data-changes")] = FakeReply::json(
        200, R"({"cursor":46,"records":[{"id":"st1","entity":"stock","data":)" + item("st1", 100) + "}]}");
    ASSERT_TRUE(settle(store().pullChanges()).value.value_or(false));
    EXPECT_EQ(qtyOf(QStringLiteral("st1")), 90);

    // Asked once, however many downloads meet it, even once other writes
    // have taken its log past where these books saw it.
    EXPECT_TRUE(download());
    answers[QStringLiteral("/pharmacy-data-changes")] = FakeReply::json(200, R"({"cursor":70})");
    EXPECT_TRUE(download());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(qtyOf(QStringLiteral("st1")), 90);
    EXPECT_FALSE(holdsSale(QStringLiteral("s3")));
}

// An upload the server answers from behind what these books saw of it is
// merged into its older forms: the books keep theirs, and a download meets
// the server.
TEST_F(ServerWentBack, AnUploadAnsweredFromBehindKeepsTheBooksForm)
{
    restoreOlderCopy();
    merged = R"({"id":"st1","pharmacyId":7,"name":"دواء قديم","qty":80})";
    // The stock, written a moment ago, is left out of that download; the
    // sales are not.
    const int downloads = http_.count("GET", QStringLiteral("/pharmacy-data/sales"));
    setQty(QStringLiteral("st1"), 80);
    waitIdle();
    ASSERT_TRUE(spinUntil([this, downloads] {
        return http_.count("GET", QStringLiteral("/pharmacy-data/sales")) > downloads &&
               !sync::SessionSync::instance().isHydrating();
    }));
    waitIdle();
    const std::optional<js::Record> st1 = store().findById(kStockKey, js::Value(QStringLiteral("st1")));
    ASSERT_TRUE(st1);
    EXPECT_EQ(st1->value(QLatin1StringView("name")).toString(), QStringLiteral("دواء"));
    EXPECT_EQ(js::pf(st1->value(QLatin1StringView("qty"))), 80);
    EXPECT_EQ(asked, 1);
}

// Another device's change, from a server that did not go back, is taken as
// before; so is the older copy once the server is followed from where it
// stands.
TEST_F(ServerWentBack, AServerThatDidNotGoBackBringsOtherDevicesChanges)
{
    serve(60, item("st1", 80) + "," + item("st2", 50), salesBody(0, kSales).replace(R"({"id":"s3","pharmacyId":7,"total":3},)", ""));
    EXPECT_TRUE(download());
    EXPECT_EQ(qtyOf(QStringLiteral("st1")), 80);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(store().heldDrops().isEmpty());
    EXPECT_EQ(store().serverReach(), 60);
}

TEST_F(ServerWentBack, KeepingTheBooksSendsTheirFormsAndRemovalsAgain)
{
    restoreOlderCopy();
    EXPECT_TRUE(download());
    const qsizetype stockBefore = deltasTo(QStringLiteral("stock")).size();
    const qsizetype salesBefore = deltasTo(QStringLiteral("sales")).size();
    store().keepHeldDrops();
    waitIdle();

    const QList<js::Record> stock = deltasTo(QStringLiteral("stock")).mid(stockBefore);
    ASSERT_EQ(stock.size(), 1);
    const js::Record up = stock.first().value(QLatin1StringView("upserts")).toArray().at(0).toMap();
    EXPECT_EQ(js::pf(up.value(QLatin1StringView("record")).toMap().value(QLatin1StringView("qty"))), 90);
    EXPECT_EQ(js::pf(up.value(QLatin1StringView("base")).toMap().value(QLatin1StringView("qty"))), 100);
    const QList<js::Record> sales = deltasTo(QStringLiteral("sales")).mid(salesBefore);
    ASSERT_EQ(sales.size(), 1);
    EXPECT_EQ(deleteIds(sales.first()), QStringList{QStringLiteral("s3")});

    // The server holds the books' forms again: nothing more is held, and
    // its log is followed from where it stands (below what it went back
    // from).
    const qint64 now = serverAt;
    serve(now, item("st1", 90) + "," + item("st2", 50),
          salesBody(0, kSales).replace(R"({"id":"s3","pharmacyId":7,"total":3},)", ""));
    EXPECT_TRUE(download());
    EXPECT_TRUE(store().heldDrops().isEmpty());
    EXPECT_LT(store().serverReach().value_or(0), 52);
    EXPECT_EQ(asked, 1);
}

TEST_F(ServerWentBack, TakingTheServerCopySetsTheBooksFormsAside)
{
    restoreOlderCopy();
    EXPECT_TRUE(download());
    store().acceptHeldDrops();
    ASSERT_TRUE(spinUntil([] { return !sync::SessionSync::instance().isHydrating(); }));
    waitIdle();
    EXPECT_EQ(qtyOf(QStringLiteral("st1")), 100);
    EXPECT_TRUE(holdsSale(QStringLiteral("s3")));
    EXPECT_EQ(setAside(kStockKey), 1);
    EXPECT_TRUE(store().heldDrops().isEmpty());
    EXPECT_LT(store().serverReach().value_or(0), 52);
    EXPECT_EQ(asked, 1);
}

// What the server lacks waits with the other forms, whatever its share, so
// that the stock never keeps a sale the sales no longer hold; so it does
// beside a collection passed over, whose forms are not known. Alone, a small
// share is set aside at once as before.
struct LackCase
{
    const char *name;
    bool olderStock;
    bool stockWrittenJustNow;
    bool salesHeld;
};

class LackedWithOtherForms : public ServerWentBack, public ::testing::WithParamInterface<LackCase>
{
};

TEST_P(LackedWithOtherForms, WaitTogether)
{
    const LackCase &c = GetParam();
    // The last sale lacking: 1 of 39 here, under the share set aside at once.
    serve(45, item("st1", c.olderStock ? 100 : 90) + "," + item("st2", 50),
          salesBody(0, kSales - 1).replace(R"({"id":"s3","pharmacyId":7,"total":3},)", ""));
    if (c.stockWrittenJustNow)
        setQty(QStringLiteral("st2"), 49);
    const bool whole = download();
    if (!c.stockWrittenJustNow) {
        EXPECT_TRUE(whole);
    }
    EXPECT_EQ(holdsSale(QStringLiteral("s%1").arg(kSales - 1)), c.salesHeld);
    EXPECT_EQ(heldOf(kSalesKey).has_value(), c.salesHeld);
    EXPECT_EQ(setAside(kSalesKey), c.salesHeld ? 0 : 1);
    EXPECT_EQ(qtyOf(QStringLiteral("st1")), 90);
}

INSTANTIATE_TEST_SUITE_P(Sync, LackedWithOtherForms,
                         ::testing::Values(LackCase{"with_an_older_stock_item", true, false, true},
                                           LackCase{"beside_a_stock_passed_over", false, true, true},
                                           LackCase{"alone", false, false, false}),
                         vamlor::test::CaseName());

// A lack held for the user's answer keeps waiting for it when the next
// download sees it alone, under the share set aside at once: the user is
// still being asked to keep it.
TEST_F(ServerWentBack, ALackHeldForTheAnswerWaitsForItThroughTheNextDownload)
{
    const QByteArray lacking = salesBody(0, kSales - 1).replace(R"({"id":"s3","pharmacyId":7,"total":3},)", "");
    serve(45, item("st1", 90) + "," + item("st2", 50), lacking);
    setQty(QStringLiteral("st2"), 49);
    download();
    ASSERT_TRUE(heldOf(kSalesKey));

    clock.advanceMs(60000);
    serve(serverAt, item("st1", 90) + "," + item("st2", 49), lacking);
    EXPECT_TRUE(download());
    const QString last = QStringLiteral("s%1").arg(kSales - 1);
    EXPECT_TRUE(holdsSale(last));
    EXPECT_TRUE(heldOf(kSalesKey));
    EXPECT_EQ(setAside(kSalesKey), 0);
    EXPECT_EQ(asked, 1);

    const qsizetype before = deltasTo(QStringLiteral("sales")).size();
    store().keepHeldDrops();
    waitIdle();
    const QList<js::Record> sent = deltasTo(QStringLiteral("sales")).mid(before);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(js::jsStr(sent.first().value(QLatin1StringView("upserts")).toArray().at(0).toMap()
                            .value(QLatin1StringView("record")).toMap().value(QLatin1StringView("id"))),
              last);
}

TEST_F(ServerWentBack, SettingsTheServerHeldLaterWaitToo)
{
    js::Record patch;
    patch.insert(QStringLiteral("name"), QStringLiteral("صيدلية النور"));
    store().saveSettings(js::Value(7), patch);
    waitIdle();
    clock.advanceMs(60000);
    restoreOlderCopy();
    answers[QStringLiteral("/pharmacy-data/settings")] =
        FakeReply::json(200, results(R"({"id":"default","name":"صيدلية قديمة"})"));
    EXPECT_TRUE(download());
    EXPECT_EQ(store().getSettings(js::Value(7)).value(QLatin1StringView("name")).toString(),
              QStringLiteral("صيدلية النور"));
    ASSERT_TRUE(heldOf(AccountingDB::kSettings()));

    const qsizetype before = deltasTo(QStringLiteral("settings")).size();
    store().keepHeldDrops();
    waitIdle();
    const QList<js::Record> sent = deltasTo(QStringLiteral("settings")).mid(before);
    ASSERT_EQ(sent.size(), 1);
    const js::Record up = sent.first().value(QLatin1StringView("upserts")).toArray().at(0).toMap();
    EXPECT_EQ(up.value(QLatin1StringView("record")).toMap().value(QLatin1StringView("name")).toString(),
              QStringLiteral("صيدلية النور"));
    EXPECT_EQ(up.value(QLatin1StringView("base")).toMap().value(QLatin1StringView("name")).toString(),
              QStringLiteral("صيدلية قديمة"));
}

// Counters the server lacks go to it again, or it would hand their numbers
// out once more; it keeps the larger of each.
TEST_F(ServerWentBack, CountersTheServerLacksGoToItAgain)
{
    js::Record mine;
    mine.insert(QStringLiteral("7_sales"), 12);
    store().mergeCountersLocally(mine);
    restoreOlderCopy();
    answers[QStringLiteral("/pharmacy-data/counters")] = FakeReply::json(200, results(R"({"id":"default","7_sales":5})"));
    EXPECT_TRUE(download());
    const QList<js::Record> sent = deltasTo(QStringLiteral("counters"));
    ASSERT_EQ(sent.size(), 1);
    const js::Record up = sent.first().value(QLatin1StringView("upserts")).toArray().at(0).toMap();
    EXPECT_EQ(js::pi(up.value(QLatin1StringView("record")).toMap().value(QLatin1StringView("7_sales"))), 12);
}

} // namespace serverwentback
} // namespace
} // namespace vamlor::test::accsync
