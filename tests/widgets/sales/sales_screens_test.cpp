// The sales pages offscreen: the returns table caps what is typed and saves
// through its button; the manual invoice keeps its first line; the sales list
// shows the rows of its loader.

#include "acc/fresh_books.h"
#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "models/access/current_session.h"
#include "models/sales/sales_access.h"
#include "support/settle.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_icon_btn.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/screens/sales/returns_screen.h"
#include "ui/screens/sales/sale_invoice_screen.h"
#include "ui/screens/sales/sales_screen.h"

#include <optional>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using acc::AccountingDB;

namespace {

class SalesScreens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        books_.emplace();
        // Read once the new books are in place; every record written by this fixture carries this
        // id.
        pid_ = models::CurrentSession::currentAccPid();
        // Lets every access question pass, so the pages are tested without a signed-in role. The
        // check is set on the class and outlives the test, which is why TearDown puts an empty one
        // back.
        models::SalesAccess::setCheckForTests([](const js::Value &) { return true; });
        seed(AccountingDB::kStock(), R"([{"id":"st1","name":"Panadol","qty":10}])");
        // Two at 50 less a discount of 10 is 90, so each unit was really paid at 45. The returns
        // test rests on this difference between list price and price paid.
        js::Record sale =
            parse(R"({"id":"S1","invoiceNo":"INV-9","customerName":"Rami","paymentMethod":"نقدي",
            "totalAmount":90,"paidAmount":90,"items":[{"stockId":"st1","name":"Panadol","qty":2,"unitPrice":50,
            "discount":10,"lineTotal":90}]})")
                .toMap();
        // Stamped when the test runs: with a fixed date the sale would not be among today's in the
        // sales list test.
        sale.insert(QStringLiteral("date"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        sale.insert(QStringLiteral("pharmacyId"), pid_);
        AccountingDB::instance().accWriteAll(AccountingDB::kSales(), js::List{sale});
    }
    void TearDown() override
    {
        models::SalesAccess::setCheckForTests({});
        books_.reset();
    }
    std::optional<acc::FreshBooks> books_;

    // Takes the value and drops any parse error, so a mistyped literal shows up only as missing
    // data later in a test.
    static js::Value parse(const char *text) { return js::parseJson(QByteArrayView(text)).value; }
    // Writes the records under the key after adding the pharmacy id to a copy of each, so the
    // literals in the tests can leave it out.
    void seed(const QString &key, const char *records)
    {
        js::List list;
        for (const js::Value &v : parse(records).toArray()) {
            js::Record r = v.toMap();
            r.insert(QStringLiteral("pharmacyId"), pid_);
            list.append(r);
        }
        AccountingDB::instance().accWriteAll(key, list);
    }

    js::Value pid_;
};

TEST_F(SalesScreens, ReturnsTableCapsTypedQuantitiesAndSavesAtThePricePaid)
{
    ReturnsScreen page;
    page.resize(1200, 900);
    page.show();
    QTest::keyClicks(page.saleNumber(), QStringLiteral("INV-9"));
    QTest::keyClick(page.saleNumber(), Qt::Key_Return);
    ASSERT_EQ(page.table()->rowCount(), 1);
    KvInput *qty = nullptr;
    // The row is there at once but its input may come later, so the pointer is fetched again until
    // it is set.
    ASSERT_TRUE(test::spinUntil([&] { return (qty = page.qtyInput(0)) != nullptr; }, 5000));
    qty->selectAll();
    QTest::keyClicks(qty, QStringLiteral("7"));
    // Only 2 were sold, so a typed 7 is brought down to 2; the cursor stays after the digit, as if
    // 2 had been typed.
    EXPECT_EQ(qty->text(), QStringLiteral("2"));
    EXPECT_EQ(qty->cursorPosition(), 1);
    // 2 units at the 45 paid make 90; at the list price it would be 100.
    EXPECT_TRUE(page.totalLabel()->text().contains(QStringLiteral("90.00")));
    // Leaving the number field for the table keeps the typed quantity.
    page.saleNumber()->setFocus();
    qty->setFocus();
    EXPECT_EQ(page.qtyInput(0)->text(), QStringLiteral("2"));
    QTest::mouseClick(page.saveButton(), Qt::LeftButton);
    const js::List returns = AccountingDB::instance().getSalesReturns(pid_);
    ASSERT_EQ(returns.size(), 1);
    EXPECT_EQ(returns.first().toMap().value(QStringLiteral("totalAmount")), js::Value(90));
    // A saved return empties the table, so the same lines are not left there to be saved again.
    EXPECT_EQ(page.table()->rowCount(), 0);
}

TEST_F(SalesScreens, ManualInvoiceKeepsItsFirstLineAndRemovesAddedOnes)
{
    SaleInvoiceScreen page;
    page.resize(1200, 800);
    page.show();
    QTest::mouseClick(page.addLineButton(), Qt::LeftButton);
    ASSERT_EQ(page.grid()->rowCount(), 2);
    // Column 5 holds the remove button. The cast gives null while the cell has no widget, which
    // the wait below relies on, and each call looks the button up afresh because rows come and go.
    auto removeOf = [&](int row) { return qobject_cast<KvIconBtn *>(page.grid()->cellWidget(row, 5)); };
    ASSERT_TRUE(test::spinUntil([&] { return removeOf(0) && removeOf(1); }, 5000));
    // The first line's button is there but takes nothing away: the count stays at 2.
    QTest::mouseClick(removeOf(0), Qt::LeftButton);
    EXPECT_EQ(page.grid()->rowCount(), 2);
    QTest::mouseClick(removeOf(1), Qt::LeftButton);
    EXPECT_EQ(page.grid()->rowCount(), 1);
}

TEST_F(SalesScreens, SalesListShowsTodaysSales)
{
    SalesScreen page;
    page.resize(1280, 800);
    page.show();
    // The rows come from a loader, so the list is polled for up to five seconds instead of being
    // read right after show.
    ASSERT_TRUE(test::spinUntil([&] { return page.list()->grid()->rowCount() == 1; }, 5000));
    EXPECT_EQ(page.list()->grid()->rows().first().first().plainText(), QStringLiteral("#INV-9"));
    EXPECT_TRUE(page.showsEditDelete());
}

} // namespace
