// Books that outlive the server: a long day offline queues little and drains
// in a few batches, each change once and in order; a server that comes back
// with less than it acknowledged, or with older forms of what it
// acknowledged, never takes records from this computer silently.

#include "acc_cloud_fixture.h"

#include <QTemporaryDir>

#include <cmath>

using namespace vamlor;
using namespace vamlor::test;
using acc::AccountingDB;

namespace {

const QString kSales = AccountingDB::kSales();

class OfflineBooks : public AccSyncOnCloud
{
protected:
    static acc::LocalAccPersistence &persistence() { return acc::AccBootstrap::persistence(); }

    QStringList addStock(int count)
    {
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            js::Record item;
            item.insert(QStringLiteral("pharmacyId"), store().pharmacyId);
            item.insert(QStringLiteral("name"), QStringLiteral("باراسيتامول رقم %1").arg(i));
            item.insert(QStringLiteral("qty"), 100000);
            item.insert(QStringLiteral("unitCostPrice"), 875.35);
            item.insert(QStringLiteral("unitSalePrice"), 1250.5);
            ids.append(js::jsStr(store().addStockItem(item)->value(QLatin1StringView("id"))));
        }
        return ids;
    }

    // A two-line cash sale through the store's own operation: the sale, its
    // stock taken, its journal entries.
    void sell(const QStringList &stock, int n)
    {
        js::List items;
        double total = 0;
        for (int k = 0; k < 2; ++k) {
            js::Record line;
            line.insert(QStringLiteral("stockId"), stock.at((n + k) % stock.size()));
            line.insert(QStringLiteral("name"), QStringLiteral("باراسيتامول"));
            line.insert(QStringLiteral("qty"), 1 + k);
            line.insert(QStringLiteral("unitPrice"), 1250.5);
            line.insert(QStringLiteral("unitCost"), 875.35);
            line.insert(QStringLiteral("total"), 1250.5 * (1 + k));
            items.append(line);
            total += 1250.5 * (1 + k);
        }
        js::Record sale;
        sale.insert(QStringLiteral("pharmacyId"), store().pharmacyId);
        sale.insert(QStringLiteral("items"), items);
        sale.insert(QStringLiteral("totalAmount"), total);
        sale.insert(QStringLiteral("paidAmount"), total);
        sale.insert(QStringLiteral("customerId"), js::Value(nullptr));
        sale.insert(QStringLiteral("paymentMethod"), QStringLiteral("cash"));
        ASSERT_TRUE(store().addSale(sale).isOk());
    }

    // Sends everything: the answers let what waited behind them go out.
    void sendEverything()
    {
        for (int round = 0; round < 20; ++round) {
            settle(persistence().flush(), 30000);
            waitIdle();
            if (sync::OutboxStore::instance().count() == 0 && !persistence().uploadPending())
                return;
        }
        FAIL() << "the outbox did not empty";
    }

    QStringList localIds(const QString &key) const
    {
        QStringList ids;
        for (const js::Value &v : store().accReadAll(key))
            if (js::jsStr(v.toMap().value(QLatin1StringView("pharmacyId"))) == pharmacy_)
                ids.append(js::jsStr(v.toMap().value(QLatin1StringView("id"))));
        return ids;
    }

    qsizetype serverCount(const QString &entity) const { return sim_.records(pharmacy_, entity).size(); }
};

TEST_F(OfflineBooks, ADayOfflineQueuesABatchPerCollectionAndDrainsEachChangeOnceInOrder)
{
    const QStringList stock = addStock(5);
    sendEverything();
    sim_.clearRequestLog();
    sim_.setOffline(true);

    // What the queue and a sale's upload pass cost, after a short and after
    // a long backlog.
    struct Cost
    {
        qsizetype queued = 0;
        qint64 marksLookedAt = 0;
    };
    int sold = 0;
    const auto sellUpTo = [&](int n) {
        while (sold < n - 1)
            sell(stock, sold++);
        waitIdle();
        const qint64 before = store().uploadMarksVisited();
        sell(stock, sold++);
        waitIdle();
        return Cost{sync::OutboxStore::instance().count(), store().uploadMarksVisited() - before};
    };
    const Cost early = sellUpTo(10);
    const Cost late = sellUpTo(260);
    EXPECT_LE(early.queued, 8) << "more than a batch per collection";
    EXPECT_EQ(late.queued, early.queued) << "the queue grew with the day";
    EXPECT_EQ(late.marksLookedAt, early.marksLookedAt) << "a pass looked at the backlog";

    sim_.setOffline(false);
    sendEverything();

    // Few requests: the first batches, then the rest of each collection.
    int salesPatches = 0;
    for (const cloudsim::LoggedRequest &r : sim_.requestsTo("PATCH", QStringLiteral("/pharmacy-data/sales")))
        salesPatches += r.applied ? 1 : 0;
    EXPECT_LE(salesPatches, 1 + int(std::ceil(sold / 400.0)));
    const QStringList sales = localIds(kSales);
    ASSERT_EQ(sales.size(), sold);
    EXPECT_EQ(serverCount(QStringLiteral("sales")), sold);
    // Each sale written once on the server.
    for (const QString &id : sales)
        ASSERT_EQ(sim_.recordVersion(pharmacy_, QStringLiteral("sales"), id), 1) << id.toStdString();
    EXPECT_EQ(serverCount(QStringLiteral("journal")), localIds(AccountingDB::kJournal()).size());
    // In order: the server ends with each item's last quantity.
    for (const QString &id : stock) {
        const js::Record local = store().findById(AccountingDB::kStock(), js::Value(id)).value_or(js::Record());
        const js::Value remote = sim_.record(pharmacy_, QStringLiteral("stock"), id);
        EXPECT_EQ(js::pf(remote.toMap().value(QLatin1StringView("qty"))), js::pf(local.value(QLatin1StringView("qty"))));
    }
    EXPECT_EQ(sim_.idempotentReplays(), 0);
    for (const QString &key : {kSales, AccountingDB::kStock(), AccountingDB::kJournal()})
        EXPECT_FALSE(store().hasUnsyncedChanges(key)) << key.toStdString();
}

// The server is brought back from an older copy: it lacks sales it once
// acknowledged. A small share of a collection is set aside and told; a
// large share waits for the user's answer. Set-aside sales are put back and
// reach the server again.
struct LostCase
{
    const char *name;
    int inOlderCopy;
    int made;
    enum class Answer { NotAsked, TakeServerCopy, KeepHere } answer;
};

class ServerLostData : public OfflineBooks, public ::testing::WithParamInterface<LostCase> {};

TEST_P(ServerLostData, NeverTakesRecordsFromThisComputer)
{
    const LostCase &c = GetParam();
    const QString id = QStringLiteral("sl%1");
    for (int i = 0; i < c.inOlderCopy; ++i)
        addSale(id.arg(i), i);
    sendEverything();
    QTemporaryDir dir;
    const QString older = dir.filePath(QStringLiteral("older.json"));
    ASSERT_TRUE(sim_.saveState(older));
    for (int i = c.inOlderCopy; i < c.made; ++i)
        addSale(id.arg(i), i);
    sendEverything();
    ASSERT_EQ(serverCount(QStringLiteral("sales")), c.made);
    ASSERT_TRUE(sim_.loadState(older));

    QStringList told;
    int asked = 0;
    QObject listener;
    QObject::connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::recordsSetAside, &listener,
                     [&told](const QString &m) { told.append(m); });
    QObject::connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::downloadHeld, &listener, [&asked] { ++asked; });
    const int lost = c.made - c.inOlderCopy;
    // Downloaded a while after the last sale.
    store().lastLocalWriteMs.clear();
    const QString lostText = AccountingDB::recordsOfText(kSales, lost);

    ASSERT_TRUE(settle(store().hydrateFromServer()).value.value_or(false));
    if (c.answer == LostCase::Answer::NotAsked) {
        EXPECT_EQ(asked, 0);
    } else {
        // Nothing changes until the user answers.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(localIds(kSales).size(), c.made);
        EXPECT_TRUE(told.isEmpty());
        const QList<AccountingDB::HeldDrop> held = store().heldDrops();
        ASSERT_EQ(held.size(), 1);
        EXPECT_EQ(held.first().key, kSales);
        EXPECT_EQ(held.first().ids.size(), lost);
        if (c.answer == LostCase::Answer::KeepHere) {
            store().keepHeldDrops();
            sendEverything();
            EXPECT_EQ(serverCount(QStringLiteral("sales")), c.made) << "the kept sales did not reach the server";
            ASSERT_TRUE(settle(store().hydrateFromServer()).value.value_or(false));
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(localIds(kSales).size(), c.made);
            EXPECT_TRUE(store().setAsideGroups().isEmpty());
            return;
        }
        // A new download sets them aside.
        store().acceptHeldDrops();
        ASSERT_TRUE(spinUntil([&told] { return !told.isEmpty(); }));
        ASSERT_TRUE(spinUntil([] { return !sync::SessionSync::instance().isHydrating(); }));
    }
    // Set aside, not deleted, and the user told how many of what.
    EXPECT_EQ(localIds(kSales).size(), c.inOlderCopy);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(lostText)) << told.first().toStdString();
    const QList<AccountingDB::SetAsideGroup> groups = store().setAsideGroups();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.first().key, kSales);
    EXPECT_EQ(groups.first().count, lost);

    // Put back, and sent to the server again.
    EXPECT_EQ(store().putBackSetAside(kSales), lost);
    EXPECT_EQ(localIds(kSales).size(), c.made);
    sendEverything();
    EXPECT_EQ(serverCount(QStringLiteral("sales")), c.made);
    EXPECT_TRUE(store().setAsideGroups().isEmpty());
    ASSERT_TRUE(settle(store().hydrateFromServer()).value.value_or(false));
    EXPECT_EQ(localIds(kSales).size(), c.made);
}

// The server is brought back from a copy older than what it acknowledged:
// it lacks the sales made since and holds the stock, the till session and
// the settings as they were before them. The next pull takes none of it
// silently: every sale stays and the stock still equals the opening less
// what the sales took, until the user answers; either answer leaves books
// that agree with themselves, and keeping them brings the server back to
// them.
struct ForgotCase
{
    const char *name;
    bool keep; // the user keeps the books (otherwise takes the server's copy)
};

class ServerForgot : public OfflineBooks, public ::testing::WithParamInterface<ForgotCase>
{
protected:
    static constexpr double kOpening = 100000;

    double stockSum() const
    {
        double sum = 0;
        for (const js::Value &v : store().getStock(store().pharmacyId))
            sum += js::pf(v.toMap().value(QLatin1StringView("qty")));
        return sum;
    }

    // Each sale takes 3 packs (two lines of 1 and 2).
    double expectedStock(int items) const { return items * kOpening - 3.0 * double(localIds(kSales).size()); }

    QString tillBalance() const
    {
        const std::optional<js::Record> open = store().currentTillSession(store().pharmacyId);
        return open ? QString::number(js::pf(open->value(QLatin1StringView("currentBalance")))) : QString();
    }

    QString settingsName() const
    {
        return store().getSettings(store().pharmacyId).value(QLatin1StringView("name")).toString();
    }
};

TEST_P(ServerForgot, ItsOlderFormsWaitForTheUserAndTheBooksStayWhole)
{
    const ForgotCase &c = GetParam();
    const QStringList stock = addStock(4);
    js::Record till;
    till.insert(QStringLiteral("pharmacyId"), store().pharmacyId);
    till.insert(QStringLiteral("openingBalance"), 50);
    const js::Value session = store().openTillSession(till)->value(QLatin1StringView("id"));
    const auto cashIn = [&session] {
        js::Record m;
        m.insert(QStringLiteral("type"), QStringLiteral("in"));
        m.insert(QStringLiteral("amount"), 100);
        m.insert(QStringLiteral("reason"), QStringLiteral("بيع"));
        ASSERT_TRUE(store().addTillMovement(session, m).isOk());
    };
    for (int n = 0; n < 3; ++n)
        sell(stock, n);
    sendEverything();
    QTemporaryDir dir;
    const QString older = dir.filePath(QStringLiteral("older.json"));
    ASSERT_TRUE(sim_.saveState(older));
    const double stockThen = stockSum();

    // 30 sales, the till's cash and a new pharmacy name, all acknowledged.
    for (int n = 3; n < 33; ++n) {
        sell(stock, n);
        cashIn();
    }
    js::Record name;
    name.insert(QStringLiteral("name"), QStringLiteral("صيدلية النور الجديدة"));
    store().saveSettings(store().pharmacyId, name);
    sendEverything();
    const QStringList salesHere = localIds(kSales);
    const double stockHere = stockSum();
    const QString tillHere = tillBalance();
    ASSERT_EQ(salesHere.size(), 33);
    ASSERT_EQ(stockHere, expectedStock(4));
    ASSERT_NE(stockHere, stockThen);

    ASSERT_TRUE(sim_.loadState(older));
    int asked = 0;
    QObject listener;
    QObject::connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::downloadHeld, &listener, [&asked] { ++asked; });
    store().lastLocalWriteMs.clear();
    ASSERT_TRUE(settle(acc::AccBootstrap::syncSession()).ok());
    waitIdle();
    ASSERT_TRUE(settle(store().pullChanges()).value.value_or(false));

    // Nothing changed: every sale, the stock they took, the till, the name.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(localIds(kSales), salesHere);
    EXPECT_EQ(stockSum(), stockHere);
    EXPECT_EQ(tillBalance(), tillHere);
    EXPECT_EQ(settingsName(), QStringLiteral("صيدلية النور الجديدة"));
    QStringList held;
    for (const AccountingDB::HeldDrop &h : store().heldDrops())
        held.append(h.key);
    EXPECT_TRUE(held.contains(kSales));
    EXPECT_TRUE(held.contains(AccountingDB::kStock()));
    EXPECT_TRUE(held.contains(AccountingDB::kTill()));
    EXPECT_TRUE(held.contains(AccountingDB::kSettings()));

    if (c.keep) {
        store().keepHeldDrops();
        sendEverything();
        EXPECT_EQ(serverCount(QStringLiteral("sales")), salesHere.size());
        for (const QString &id : stock) {
            const js::Record local = store().findById(AccountingDB::kStock(), js::Value(id)).value_or(js::Record());
            EXPECT_EQ(js::pf(sim_.record(pharmacy_, QStringLiteral("stock"), id).toMap().value(QLatin1StringView("qty"))),
                      js::pf(local.value(QLatin1StringView("qty"))));
        }
        ASSERT_TRUE(settle(store().hydrateFromServer()).value.value_or(false));
        // In the server's order now.
        QStringList sales = localIds(kSales);
        sales.sort();
        QStringList sent = salesHere;
        sent.sort();
        EXPECT_EQ(sales, sent);
        EXPECT_EQ(stockSum(), stockHere);
        EXPECT_EQ(tillBalance(), tillHere);
        EXPECT_EQ(settingsName(), QStringLiteral("صيدلية النور الجديدة"));
    } else {
        store().acceptHeldDrops();
        ASSERT_TRUE(spinUntil([] { return !sync::SessionSync::instance().isHydrating(); }));
        waitIdle();
        EXPECT_EQ(localIds(kSales).size(), 3);
        EXPECT_EQ(stockSum(), stockThen);
        EXPECT_NE(settingsName(), QStringLiteral("صيدلية النور الجديدة"));
    }
    // The stock is the opening less what the books' sales took.
    EXPECT_EQ(stockSum(), expectedStock(4));
    EXPECT_TRUE(store().heldDrops().isEmpty());
    EXPECT_EQ(asked, 1);
    // The server is followed from where it stands now: a later download
    // asks nothing.
    ASSERT_TRUE(settle(store().hydrateFromServer()).value.value_or(false));
    EXPECT_TRUE(store().heldDrops().isEmpty());
    EXPECT_EQ(asked, 1);
}

INSTANTIATE_TEST_SUITE_P(OfflineBooks, ServerForgot,
                         ::testing::Values(ForgotCase{"keeping_the_books", true},
                                           ForgotCase{"taking_the_server_copy", false}),
                         vamlor::test::CaseName());

INSTANTIATE_TEST_SUITE_P(
    OfflineBooks, ServerLostData,
    ::testing::Values(LostCase{"a_small_share_is_set_aside_at_once", 39, 40, LostCase::Answer::NotAsked},
                      LostCase{"a_large_share_waits_then_takes_the_server_copy", 2, 5,
                               LostCase::Answer::TakeServerCopy},
                      LostCase{"a_large_share_waits_then_stays_and_is_sent_again", 2, 5, LostCase::Answer::KeepHere}),
    vamlor::test::CaseName());

} // namespace
