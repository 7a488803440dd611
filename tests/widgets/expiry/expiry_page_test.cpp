// The expiry page over a small store: the items near or past expiry in the
// chosen window, narrowed by the search and the windows, and a write-off that
// goes through its model: on a disk that takes nothing the disk message shows
// and the stock stays as it was.

#include "acc/accounting_db.h"
#include "models/access/current_session.h"
#include "support/acc_store_test.h"
#include "support/failing_persistence.h"
#include "support/page_probe.h"
#include "support/pool_hold.h"
#include "ui/kit/kv_checkbox.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/screens/expiry/expiry_screen.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using namespace vamlor::test;
using namespace vamlor::test::accstore;
using acc::AccountingDB;

namespace {

constexpr int kNameColumn = 2;
constexpr int kQtyColumn = 7;
constexpr int kActionsColumn = 12;

class ExpiryPage : public StoreTest<>
{
protected:
    ExpiryPage() : StoreTest(localMs(2026, 3, 20, 10), 5) {}

    void SetUp() override
    {
        StoreTest::SetUp();
        const js::Value pid = models::CurrentSession::currentAccPid();
        // Expired, within 30 days, and a year away (outside every window).
        for (const char *text :
             {R"({"name":"بنادول","barcode":"111","qty":4,"unitsPerPack":1,"looseQty":0,"unitCostPrice":10,
                 "expiryDate":"2026-03-01"})",
              R"({"name":"فيتامين سي","barcode":"222","qty":2,"unitsPerPack":1,"looseQty":0,"unitCostPrice":5,
                 "expiryDate":"2026-04-05"})",
              R"({"name":"أموكسيل","barcode":"333","qty":9,"unitsPerPack":1,"looseQty":0,"unitCostPrice":7,
                 "expiryDate":"2027-03-20"})"}) {
            js::Record item = rec(text);
            item.insert(QStringLiteral("pharmacyId"), pid);
            ids_ << db().addStockItem(item)->value(QStringLiteral("id"));
        }
    }

    QStringList names(const ExpiryScreen &page) const { return columnTexts(page.grid(), kNameColumn); }

    static void open(ExpiryScreen &page)
    {
        page.resize(1500, 1000);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    }

    js::List ids_;
};

TEST_F(ExpiryPage, OpensWithTheItemsNearOrPastExpiryAndFiltersNarrowThem)
{
    ExpiryScreen page(std::nullopt);
    open(page);
    // Soonest first; the item a year away is in no window.
    EXPECT_EQ(names(page), (QStringList{QStringLiteral("بنادول"), QStringLiteral("فيتامين سي")}));
    EXPECT_EQ(columnTexts(page.grid(), kQtyColumn), (QStringList{QStringLiteral("4"), QStringLiteral("2")}));

    page.searchField()->setFocus();
    typeText(page.searchField(), QStringLiteral("فيتا"));
    EXPECT_EQ(names(page), QStringList{QStringLiteral("فيتامين سي")});
    page.searchField()->clear();
    typeText(page.searchField(), QStringLiteral("111"));
    EXPECT_EQ(names(page), QStringList{QStringLiteral("بنادول")});
}

TEST_F(ExpiryPage, AWindowShowsOnlyItsItems)
{
    ExpiryScreen page(QStringLiteral("expired"));
    open(page);
    EXPECT_EQ(names(page), QStringList{QStringLiteral("بنادول")});
    QTest::mouseClick(page.windowButton(QStringLiteral("d30")), Qt::LeftButton);
    EXPECT_EQ(names(page), QStringList{QStringLiteral("فيتامين سي")});
}

// A long list's rows past the first screenful are made on the thread pool:
// held there, the page shows its first screenful and goes on answering;
// released, it shows every row.
TEST_F(ExpiryPage, ALongListShowsItsFirstScreenfulAtOnceAndTheRestOnceMadeAway)
{
    const js::Value pid = models::CurrentSession::currentAccPid();
    js::List stock = db().accReadAll(AccountingDB::kStock());
    for (int i = 0; i < 150; ++i) {
        js::Record item = rec(R"({"qty":1,"unitsPerPack":1,"looseQty":0,"unitCostPrice":1,"expiryDate":"2026-04-10"})");
        item.insert(QStringLiteral("id"), QStringLiteral("soon-%1").arg(i));
        item.insert(QStringLiteral("name"), QStringLiteral("دواء %1").arg(i));
        item.insert(QStringLiteral("pharmacyId"), pid);
        stock.append(item);
    }
    db().accWriteAll(AccountingDB::kStock(), stock);

    PoolHold hold;
    ExpiryScreen page(std::nullopt);
    open(page);
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(page.grid()->rowCount(), 100);
    EXPECT_EQ(names(page).first(), QStringLiteral("بنادول"));

    hold.release();
    ASSERT_TRUE(spinUntil([&] { return page.grid()->rowCount() == 152; })) << page.grid()->rowCount();
    EXPECT_EQ(names(page).last(), QStringLiteral("دواء 149"));
    EXPECT_EQ(columnTexts(page.grid(), kQtyColumn).last(), QStringLiteral("1"));
}

// A tick shows where it is taken: in a row's box, and in every row's box
// and the header's once the header's box is ticked.
TEST_F(ExpiryPage, TickedBoxesShowTheirTicks)
{
    ExpiryScreen page(std::nullopt);
    open(page);
    const auto rowBox = [&](int row) { return qobject_cast<KvCheckbox *>(page.grid()->cellWidget(row, 0)); };
    ASSERT_TRUE(spinUntil([&] { return rowBox(0) && rowBox(1); }));
    QTest::mouseClick(rowBox(1), Qt::LeftButton);
    EXPECT_TRUE(rowBox(1)->value());
    EXPECT_FALSE(rowBox(0)->value());
    EXPECT_EQ(page.model().selectedOrAll().size(), 1);

    KvCheckbox *header = nullptr;
    for (KvCheckbox *box : page.grid()->findChildren<KvCheckbox *>())
        if (box != rowBox(0) && box != rowBox(1))
            header = box;
    ASSERT_TRUE(header);
    QTest::mouseClick(header, Qt::LeftButton);
    EXPECT_TRUE(header->value());
    EXPECT_TRUE(rowBox(0)->value());
    EXPECT_TRUE(rowBox(1)->value());
    QTest::mouseClick(rowBox(0), Qt::LeftButton);
    EXPECT_FALSE(rowBox(0)->value());
    EXPECT_TRUE(header->value()) << "the header shows its own tick, not whether every row is ticked";
}

TEST_F(ExpiryPage, AWriteOffOnAFullDiskShowsTheDiskMessageAndKeepsTheStock)
{
    ExpiryScreen page(QStringLiteral("expired"));
    open(page);
    ASSERT_TRUE(spinUntil([&] { return page.grid()->cellWidget(0, kActionsColumn) != nullptr; }));
    auto *writeOff = page.grid()->cellWidget(0, kActionsColumn)->findChild<KvButton *>(QStringLiteral("row_🗑"));
    ASSERT_TRUE(writeOff);
    QTest::mouseClick(writeOff, Qt::LeftButton);
    const QPointer<KvDialogOverlay> dialog = waitForDialog(&page);
    ASSERT_TRUE(dialog);
    auto *qty = dialog->findChild<KvInput *>(QStringLiteral("writeOffQty"));
    ASSERT_TRUE(qty);
    // The whole expired quantity is proposed.
    EXPECT_EQ(qty->text(), QStringLiteral("4"));
    KvButton *save = buttonNamed(dialog, QStringLiteral("💾 حفظ"));
    ASSERT_TRUE(save);
    {
        FullDisk disk;
        QTest::mouseClick(save, Qt::LeftButton);
        ASSERT_TRUE(waitForToast(page.window(), AccountingDB::saveFailedMessage()));
    }
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->isClosed());
    EXPECT_EQ(js::nb(db().findById(AccountingDB::kStock(), ids_.at(0))->value(QStringLiteral("qty"))), 4);

    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !dialog || dialog->isClosed(); }));
    EXPECT_EQ(js::nb(db().findById(AccountingDB::kStock(), ids_.at(0))->value(QStringLiteral("qty"))), 0);
    // Nothing of it is left in stock: the page no longer lists it.
    ASSERT_TRUE(spinUntil([&] { return names(page).isEmpty(); }));
}

} // namespace
