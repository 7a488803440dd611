// The item ledger opened right after start-up, while start-up still builds
// the books' lookups on the work pool: on books too long to read on the
// interface thread it shows the item's rows once its reading comes, as a
// ledger opened again once the books are whole shows them; on small books it
// does not build the lookups by item on the interface thread either.

#include "acc/accounting_db.h"
#include "acc/lookup_warmup.h"
#include "acc/stock_book.h"
#include "core/async/detach.h"
#include "models/access/current_session.h"
#include "models/stock/item_ledger_model.h"
#include "support/acc_store_test.h"
#include "support/page_probe.h"
#include "support/pool_hold.h"
#include "ui/kit/kv_grid.h"
#include "ui/screens/stock/item_ledger_screen.h"

#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace vamlor;
using namespace vamlor::ui;
using namespace vamlor::test;
using namespace vamlor::test::accstore;
using acc::AccountingDB;
using namespace Qt::StringLiterals;

namespace {

class ItemLedgerPage : public StoreTest<>
{
protected:
    ItemLedgerPage() : StoreTest(localMs(2026, 3, 20, 10), 3) {}

    // The item's purchase and three sales behind `others` sales of another.
    static void seed(int others)
    {
        const js::Value pid = models::CurrentSession::currentAccPid();
        js::Record item = rec(R"({"id":"a","name":"بنادول","barcode":"6001","qty":20,"unitsPerPack":1,"looseQty":0,
                                  "unitCostPrice":10,"unitSalePrice":15})");
        item.insert(u"pharmacyId"_s, pid);
        db().accWriteAllLocal(AccountingDB::kStock(), {item});
        js::Record purchase = rec(R"({"id":"p1","invoiceNo":"77","items":[{"stockId":"a","qty":30,"unitCost":10}]})");
        purchase.insert(u"pharmacyId"_s, pid);
        purchase.insert(u"date"_s, localIso(2026, 3, 1, 9));
        db().accWriteAllLocal(AccountingDB::kPurchases(), {purchase});
        // A year's worth of other sales behind three of the item's.
        js::List sales;
        for (int i = 0; i < 3; ++i) {
            js::Record sale = rec(R"({"items":[{"stockId":"a","qty":1}]})");
            sale.insert(u"id"_s, u"s%1"_s.arg(i));
            sale.insert(u"pharmacyId"_s, pid);
            sale.insert(u"date"_s, localIso(2026, 3, 10 + i, 12));
            sales.append(sale);
        }
        for (int i = 0; i < others; ++i) {
            js::Record sale = rec(R"({"items":[{"stockId":"other","qty":1}]})");
            sale.insert(u"id"_s, u"f%1"_s.arg(i));
            sale.insert(u"pharmacyId"_s, pid);
            sale.insert(u"date"_s, localIso(2026, 2, 1 + i % 28, 12));
            sales.append(sale);
        }
        db().accWriteAllLocal(AccountingDB::kSales(), sales);
        ASSERT_FALSE(models::ItemLedgerModel::quickToRead());
    }
    static constexpr int kLong = int(acc::LookupWarmup::kIndexedInAStep) + 1;

    static std::unique_ptr<ItemLedgerScreen> open()
    {
        auto page = std::make_unique<ItemLedgerScreen>(u"بنادول"_s);
        page->resize(1400, 900);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        return page;
    }

    static QList<QStringList> rowsOf(const ItemLedgerScreen &page)
    {
        QList<QStringList> rows;
        for (int column = 0; column < 6; ++column)
            rows.append(columnTexts(page.grid(), column));
        return rows;
    }
};

TEST_F(ItemLedgerPage, OpenedWhileStartUpBuildsTheLookupsShowsItsRows)
{
    seed(kLong);
    std::optional<PoolHold> held(std::in_place);
    ASSERT_FALSE(acc::LookupWarmup::isWarm(db(), acc::LookupWarmup::afterLoad()));
    async::detach(acc::LookupWarmup::warmAfterLoad(db()));
    const std::unique_ptr<ItemLedgerScreen> early = open();
    QTest::qWait(50);
    EXPECT_EQ(early->grid()->rowCount(), 0); // its reading waits on the pool

    held.reset();
    // The opening balance, the purchase and the three sales.
    ASSERT_TRUE(spinUntil([&] { return early->grid()->rowCount() == 5; })) << early->grid()->rowCount();
    ASSERT_TRUE(spinUntil([&] { return acc::LookupWarmup::isWarm(db(), acc::LookupWarmup::afterLoad()); }));
    const std::unique_ptr<ItemLedgerScreen> later = open();
    ASSERT_TRUE(spinUntil([&] { return later->grid()->rowCount() == 5; })) << later->grid()->rowCount();
    EXPECT_EQ(rowsOf(*early), rowsOf(*later));
    // 20 held now after 30 in and 3 out: 7 short before the first document.
    EXPECT_EQ(columnTexts(later->grid(), 5), (QStringList{u"-7"_s, u"23"_s, u"22"_s, u"21"_s, u"20"_s}));
}

TEST_F(ItemLedgerPage, SmallBooksWhoseLookupsAreNotBuiltAreReadOnThePool)
{
    seed(10);
    std::optional<PoolHold> held(std::in_place);
    const std::unique_ptr<ItemLedgerScreen> page = open();
    QTest::qWait(50);
    EXPECT_EQ(page->grid()->rowCount(), 0);
    EXPECT_FALSE(acc::LookupWarmup::isWarm(db(), acc::StockBook::activityLookups()))
        << "the lookups by item were built on the interface thread";
    held.reset();
    ASSERT_TRUE(spinUntil([&] { return page->grid()->rowCount() == 5; })) << page->grid()->rowCount();
    EXPECT_EQ(columnTexts(page->grid(), 5), (QStringList{u"-7"_s, u"23"_s, u"22"_s, u"21"_s, u"20"_s}));
}

} // namespace
