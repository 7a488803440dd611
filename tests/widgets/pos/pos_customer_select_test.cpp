// The counter's customer select on a pharmacy with thousands of customers:
// the select is listed a slice per turn after the page opens, and a customer
// chosen with the keyboard before the last slice is still the ticket's.

#include "acc/accounting_db.h"
#include "acc/views/pos_ticket_view.h"
#include "core/settings/local_prefs.h"
#include "models/pos/pos_controller.h"
#include "support/acc_store_test.h"
#include "support/offline_pos_backend.h"
#include "support/settle.h"
#include "ui/kit/kv_select.h"
#include "ui/screens/pos/pos_screen.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace vamlor;
using namespace vamlor::ui;
using namespace Qt::StringLiterals;
using acc::AccountingDB;
using js::Record;
using js::Value;

// More than one turn's slice.
constexpr int kCustomers = 2'500;

// Opens the sale screen over a store of 2,500 customers and watches its select fill up. SetUp
// writes the customers before a screen exists, open() shows the screen without waiting, and each
// test decides how far the listing gets before it acts. The ticket's customer is read from the
// controller, so a choice has to get past the select to count.
class PosCustomerSelectTest : public test::accstore::StoreTest<>
{
protected:
    PosCustomerSelectTest() : StoreTest(test::accstore::localMs(2026, 3, 15, 10), 5) {}
    void SetUp() override
    {
        StoreTest::SetUp();
        prefs_ = std::make_unique<settings::LocalPrefs>(dir_.filePath(u"prefs.json"_s));
        // The instance is a plain pointer to prefs_, so TearDown clears it before prefs_ is
        // released.
        settings::LocalPrefs::setInstance(prefs_.get());
        js::List customers;
        for (int i = 1; i <= kCustomers; ++i) {
            Record c;
            c.insert("id"_L1, u"c%1"_s.arg(i));
            c.insert("pharmacyId"_L1, 42);
            c.insert("name"_L1, u"عميل %1"_s.arg(i));
            // Padded to six digits: customer 1 gets 0933000001, the number the tests look for.
            c.insert("phone"_L1, u"0933%1"_s.arg(i, 6, 10, QLatin1Char('0')));
            customers.append(c);
        }
        AccountingDB::instance().accWriteAllLocal(AccountingDB::kCustomers(), customers);
    }
    // The screen is dropped first, while the preferences and the store it uses still exist.
    void TearDown() override
    {
        screen_.reset();
        settings::LocalPrefs::setInstance(nullptr);
        prefs_.reset();
        StoreTest::TearDown();
    }
    // Returns without running the event loop, which lets a test catch the listing part way.
    PosScreen &open()
    {
        auto pos = std::make_unique<models::PosController>(Value(42), test::offlinePosBackend());
        screen_ = std::make_unique<PosScreen>(Value(42), std::move(pos));
        screen_->resize(1400, 900);
        screen_->show();
        return *screen_;
    }
    KvSelect *select() const { return screen_->findChild<KvSelect *>(u"posCustomer"_s); }
    QString ticketCustomer() const
    {
        return screen_->controller()->ticketText(acc::PosTicketView::kCustomerId);
    }

    QTemporaryDir dir_;
    std::unique_ptr<settings::LocalPrefs> prefs_;
    std::unique_ptr<PosScreen> screen_;
};

TEST_F(PosCustomerSelectTest, OpensOnTheCashCustomerAndListsEveryCustomerOnceDrawn)
{
    open();
    KvSelect *customer = select();
    ASSERT_TRUE(customer);
    EXPECT_EQ(customer->currentText(), u"عميل نقدي (بدون اسم)"_s);
    // One more than the customers, for the cash row at index 0; customer 1 is therefore at index
    // 1.
    ASSERT_TRUE(test::spinUntil([&] { return customer->count() == kCustomers + 1; }));
    EXPECT_EQ(customer->itemText(1), u"عميل 1 — 0933000001"_s);
    // Adding the rows must not move the choice away from the cash customer.
    EXPECT_EQ(customer->currentText(), u"عميل نقدي (بدون اسم)"_s);
}

TEST_F(PosCustomerSelectTest, ACustomerChosenByKeysBeforeTheLastSliceIsTheTickets)
{
    open();
    KvSelect *customer = select();
    ASSERT_TRUE(customer);
    // The turns of the opening, then the first slice of the listing: more
    // are left.
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::sendPostedEvents();
    // Guards the test itself: with the listing already complete, the keys below would prove
    // nothing about an early choice.
    ASSERT_LT(customer->count(), kCustomers + 1);

    // The first Down only opens the list. The next goes to the list's view and moves from the cash
    // row to customer 1, which Return picks.
    QTest::keyClick(customer, Qt::Key_Down);
    ASSERT_TRUE(test::spinUntil([&] { return customer->view()->isVisible(); }, 3000));
    QTest::keyClick(customer->view(), Qt::Key_Down);
    QTest::keyClick(customer->view(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !ticketCustomer().isEmpty(); }, 3000));
    EXPECT_EQ(ticketCustomer(), u"c1"_s);
    // Checked without a wait: by the time the ticket has its customer the whole list is there, and
    // the row chosen early is still the current one.
    EXPECT_EQ(customer->count(), kCustomers + 1);
    EXPECT_EQ(customer->currentText(), u"عميل 1 — 0933000001"_s);
}

} // namespace
