// The stock count page as the router puts it into the shown window: the scan
// field has the keyboard from the moment the page shows, so a code the
// scanner types at once is counted.

#include "acc/accounting_db.h"
#include "models/access/current_session.h"
#include "support/acc_store_test.h"
#include "ui/kit/kv_input.h"
#include "ui/screens/stock/stock_count_screen.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using namespace vamlor::test;
using namespace vamlor::test::accstore;

namespace {

class StockCountPage : public StoreTest<>
{
protected:
    StockCountPage() : StoreTest(localMs(2026, 3, 20, 10), 3) {}
};

TEST_F(StockCountPage, TheScanFieldHasTheKeyboardAsThePageShows)
{
    js::Record item = rec(R"({"name":"بنادول إكسترا","barcode":"6001","qty":12,"unitCostPrice":10})");
    item.insert(QStringLiteral("pharmacyId"), models::CurrentSession::currentAccPid());
    ASSERT_TRUE(db().addStockItem(item).isOk());

    QWidget window;
    auto *column = new QVBoxLayout(&window);
    window.resize(1400, 900);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *page = new StockCountScreen(std::nullopt);
    column->addWidget(page);
    page->show();
    QApplication::processEvents();
    ASSERT_TRUE(page->scanField()->hasFocus()) << "the page shows with the scan field unfocused";

    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("6001"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(page->model().lines().size(), 1);
    EXPECT_EQ(page->model().lines().first().toMap().value(QStringLiteral("qty")), js::Value(1));
    EXPECT_TRUE(page->scanField()->hasFocus());
}

} // namespace
