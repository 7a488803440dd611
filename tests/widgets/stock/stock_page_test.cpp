// The stock page over a small store: the items held, the search narrowing
// them, the items added but never moved under their own filter, and a delete
// that goes through its model: an item with stock on hand is refused before
// anything is asked, and on a disk that takes nothing the disk message shows
// and the item stays. The count report shows and takes each row's expiry in
// a date field.

#include "acc/accounting_db.h"
#include "models/access/current_session.h"
#include "support/acc_store_test.h"
#include "support/failing_persistence.h"
#include "support/page_probe.h"
#include "support/pool_hold.h"
#include "ui/kit/kv_checkbox.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/screens/stock/stock_count_screen.h"
#include "ui/screens/stock/stock_screen.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using namespace vamlor::test;
using namespace vamlor::test::accstore;
using acc::AccountingDB;

namespace {

constexpr int kNameColumn = 2;
constexpr int kQtyColumn = 8;
constexpr int kActionsColumn = 14;

class StockPage : public StoreTest<>
{
protected:
    StockPage() : StoreTest(localMs(2026, 3, 20, 10), 3) {}

    void SetUp() override
    {
        StoreTest::SetUp();
        const js::Value pid = models::CurrentSession::currentAccPid();
        // Two items held and one added but never bought or sold (idle).
        for (const char *text : {R"({"name":"بنادول إكسترا","barcode":"6001","qty":12,"unitsPerPack":1,"looseQty":0,
                                    "unitCostPrice":10,"unitSalePrice":15})",
                                 R"({"name":"شاش طبي","barcode":"6002","qty":3,"unitsPerPack":1,"looseQty":0,
                                    "unitCostPrice":2,"unitSalePrice":3})",
                                 R"({"name":"قطن طبي","barcode":"6003","qty":0,"unitsPerPack":1,"looseQty":0,
                                    "unitCostPrice":1,"unitSalePrice":2})"}) {
            js::Record item = rec(text);
            item.insert(QStringLiteral("pharmacyId"), pid);
            ids_ << db().addStockItem(item)->value(QStringLiteral("id"));
        }
    }

    // Opens the page under a status filter (none: every item held).
    void open(std::optional<QString> filter, int rows)
    {
        page_ = std::make_unique<StockScreen>(std::move(filter));
        page_->resize(1600, 1000);
        page_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
        ASSERT_TRUE(spinUntil([this, rows] { return grid()->rowCount() == rows; })) << grid()->rowCount();
    }

    void TearDown() override
    {
        page_.reset();
        StoreTest::TearDown();
    }

    KvGrid *grid() const { return page_->list()->grid(); }
    QStringList names() const { return columnTexts(grid(), kNameColumn); }
    int rowOf(const QString &name) const { return int(names().indexOf(name)); }

    void pressDelete(const QString &name)
    {
        const int row = rowOf(name);
        ASSERT_GE(row, 0);
        KvButton *del = cellButton(grid(), row, kActionsColumn, QStringLiteral("🗑"));
        ASSERT_TRUE(del);
        QTest::mouseClick(del, Qt::LeftButton);
    }

    bool stored(const js::Value &id) const { return db().findById(AccountingDB::kStock(), id).has_value(); }

    js::List ids_;
    std::unique_ptr<StockScreen> page_;
};

TEST_F(StockPage, OpensWithTheItemsHeldAndTheSearchNarrowsThem)
{
    open(std::nullopt, 2);
    EXPECT_FALSE(names().contains(QStringLiteral("قطن طبي")));
    EXPECT_TRUE(names().contains(QStringLiteral("بنادول إكسترا")));
    EXPECT_TRUE(names().contains(QStringLiteral("شاش طبي")));
    EXPECT_EQ(grid()->rows().at(rowOf(QStringLiteral("بنادول إكسترا"))).at(kQtyColumn).plainText(),
              QStringLiteral("12"));

    page_->searchField()->setFocus();
    typeText(page_->searchField(), QStringLiteral("شاش"));
    ASSERT_TRUE(spinUntil([this] { return names() == QStringList{QStringLiteral("شاش طبي")}; }));
    page_->searchField()->clear();
    typeText(page_->searchField(), QStringLiteral("6001"));
    ASSERT_TRUE(spinUntil([this] { return names() == QStringList{QStringLiteral("بنادول إكسترا")}; }));
}

// A stock too large to read in a turn shows its first page at once, off the
// front of the stock, while its whole reading waits on the thread pool: its
// count and value say so until that reading comes.
TEST_F(StockPage, ALargeStockShowsItsFirstPageBeforeItsWholeReading)
{
    const js::Value pid = models::CurrentSession::currentAccPid();
    js::List stock = db().accReadAll(AccountingDB::kStock());
    for (int i = 0; i < 5'000; ++i) {
        js::Record item = rec(R"({"qty":1,"unitsPerPack":1,"looseQty":0,"unitCostPrice":2})");
        item.insert(QStringLiteral("id"), QStringLiteral("bulk-%1").arg(i));
        item.insert(QStringLiteral("name"), QStringLiteral("صنف %1").arg(i));
        item.insert(QStringLiteral("pharmacyId"), pid);
        stock.append(item);
    }
    db().accWriteAll(AccountingDB::kStock(), stock);
    // The totals strip under the list: its two labels and their values.
    const auto totals = [this] {
        QStringList texts;
        for (const QLabel *label : page_->findChildren<QLabel *>())
            texts << label->text();
        return texts.mid(texts.indexOf(QStringLiteral("عدد النتائج:")), 4);
    };

    PoolHold hold;
    page_ = std::make_unique<StockScreen>(std::nullopt);
    page_->resize(1600, 1000);
    page_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
    ASSERT_TRUE(spinUntil([this] { return grid()->rowCount() == 20; }, 5000)) << "the first page waits for the pool";
    const QStringList front = names();
    EXPECT_TRUE(front.contains(QStringLiteral("بنادول إكسترا")));
    EXPECT_FALSE(front.contains(QStringLiteral("قطن طبي"))) << "an idle item stays out";
    EXPECT_EQ(totals(), (QStringList{QStringLiteral("عدد النتائج:"), QStringLiteral("…"),
                                     QStringLiteral("قيمة المخزون:"), QStringLiteral("…")}));

    hold.release();
    ASSERT_TRUE(spinUntil([&] { return totals().contains(QStringLiteral("5002 صنف")); })) << totals().join(u' ').toStdString();
    EXPECT_EQ(names(), front) << "the whole reading's first page is the front page";
}

// A tick shows where it is taken: in a row's box, and in every row's box
// and the header's once the header's box is ticked.
TEST_F(StockPage, TickedBoxesShowTheirTicks)
{
    open(std::nullopt, 2);
    const auto rowBox = [this](int row) { return qobject_cast<KvCheckbox *>(grid()->cellWidget(row, 0)); };
    ASSERT_TRUE(spinUntil([&] { return rowBox(0) && rowBox(1); }));
    QTest::mouseClick(rowBox(1), Qt::LeftButton);
    EXPECT_TRUE(rowBox(1)->value());
    EXPECT_FALSE(rowBox(0)->value());
    EXPECT_EQ(page_->model().selected().size(), 1);

    auto *header = grid()->findChild<KvCheckbox *>(QStringLiteral("selectAll"));
    ASSERT_TRUE(header);
    QTest::mouseClick(header, Qt::LeftButton);
    EXPECT_TRUE(header->value());
    ASSERT_TRUE(spinUntil([&] { return rowBox(0) && rowBox(0)->value() && rowBox(1) && rowBox(1)->value(); }));
    QTest::mouseClick(rowBox(0), Qt::LeftButton);
    EXPECT_FALSE(rowBox(0)->value());
    EXPECT_TRUE(header->value()) << "the header shows its own tick, not whether every row is ticked";
}

TEST_F(StockPage, AnItemWithStockOnHandIsNotDeleted)
{
    open(std::nullopt, 2);
    pressDelete(QStringLiteral("بنادول إكسترا"));
    ASSERT_TRUE(spinUntil([this] {
        for (const QString &t : toastTexts(page_.get()))
            if (t.startsWith(QStringLiteral("لا يمكن حذف صنف ما زال له رصيد")))
                return true;
        return false;
    }));
    EXPECT_EQ(openDialog(page_.get()), nullptr);
    EXPECT_TRUE(stored(ids_.at(0)));
}

TEST_F(StockPage, ADeleteOnAFullDiskShowsTheDiskMessageAndKeepsTheItem)
{
    open(QStringLiteral("idle"), 1);
    {
        FullDisk disk;
        pressDelete(QStringLiteral("قطن طبي"));
        ASSERT_TRUE(confirmOpenDialog(page_.get()));
        ASSERT_TRUE(waitForToast(page_.get(), AccountingDB::saveFailedMessage()));
    }
    EXPECT_TRUE(stored(ids_.at(2)));
    EXPECT_GE(rowOf(QStringLiteral("قطن طبي")), 0);

    pressDelete(QStringLiteral("قطن طبي"));
    ASSERT_TRUE(confirmOpenDialog(page_.get()));
    ASSERT_TRUE(spinUntil([this] { return rowOf(QStringLiteral("قطن طبي")) < 0; }));
    EXPECT_FALSE(stored(ids_.at(2)));
}

TEST_F(StockPage, TheCountReportShowsAndTakesTheExpiryInADateField)
{
    StockCountScreen count(std::nullopt);
    count.resize(1400, 900);
    count.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&count));
    ASSERT_TRUE(count.model().addScan(QStringLiteral("6001"), QStringLiteral("2"), QStringLiteral("2028-06-17")).added);
    count.openReport();
    ASSERT_TRUE(count.showsReport());
    KvDateInput *expiry = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        const QList<KvDateInput *> fields = count.reportGrid()->findChildren<KvDateInput *>();
        expiry = fields.isEmpty() ? nullptr : fields.first();
        return expiry && expiry->isVisible();
    }));
    EXPECT_EQ(expiry->shownText(), QStringLiteral("17/06/2028"));
    emit expiry->changed(QStringLiteral("2029-01-31"));
    EXPECT_EQ(count.model().reportRows().first().expiry, QStringLiteral("2029-01-31"));
    EXPECT_EQ(expiry->shownText(), QStringLiteral("31/01/2029"));
}

} // namespace
