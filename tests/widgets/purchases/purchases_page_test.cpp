// The purchases register over a small store: the stored invoices, the search
// narrowing them, and a delete through the page's model: on a disk that takes
// nothing the disk message shows and the invoice stays. A new invoice shows a
// line's total whole, however large.

#include "acc/accounting_db.h"
#include "core/format/money.h"
#include "models/access/current_session.h"
#include "models/purchases/purchase_invoice_form.h"
#include "support/acc_store_test.h"
#include "support/failing_persistence.h"
#include "support/page_probe.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/screens/purchases/purchase_invoice_screen.h"
#include "ui/screens/purchases/purchases_screen.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using namespace vamlor::test;
using namespace vamlor::test::accstore;
using acc::AccountingDB;

namespace {

// Both must follow the grid's column order: suppliers() reads its names from the first, and
// pressDelete looks for its button in the second.
constexpr int kSupplierColumn = 2;
constexpr int kActionsColumn = 7;

class PurchasesPage : public StoreTest<>
{
protected:
    PurchasesPage() : StoreTest(localMs(2026, 3, 20, 10), 13) {}

    void SetUp() override
    {
        StoreTest::SetUp();
        // The same id goes into the records, the page and storedCount(), so all of them speak of
        // one pharmacy's invoices.
        pid_ = models::CurrentSession::currentAccPid();
        js::List list;
        for (const char *text :
             {R"({"id":"pu2","date":"2026-03-14T09:00:00.000Z","supplierName":"شركة الشفاء","invoiceNo":"A-77",
                 "items":[],"totalAmount":1000,"paidAmount":1000,"paymentStatus":"مدفوع"})",
              R"({"id":"pu1","date":"2026-03-01T09:00:00.000Z","supplierName":"مستودع النور","items":[],
                 "totalAmount":500,"paidAmount":0,"paymentStatus":"آجل"})"}) {
            js::Record p = rec(text);
            p.insert(QStringLiteral("pharmacyId"), pid_);
            list.append(p);
        }
        // The list is written with 14 March ahead of 1 March, the order the first test expects in
        // the grid.
        db().accWriteAll(AccountingDB::kPurchases(), list);
        page_ = std::make_unique<PurchasesScreen>(pid_);
        page_->resize(1400, 900);
        page_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page_.get()));
        // The rows may arrive after the page is shown; no test starts before both are there.
        ASSERT_TRUE(spinUntil([this] { return grid()->rowCount() == 2; }));
    }
    void TearDown() override
    {
        // The members are destroyed only after TearDown, so without this the page would still be
        // open while the base takes down the store under it.
        page_.reset();
        StoreTest::TearDown();
    }

    KvGrid *grid() const { return page_->list()->grid(); }
    QStringList suppliers() const { return columnTexts(grid(), kSupplierColumn); }
    // Counts in the store and not in the grid, so a test can tell what was saved from what is
    // shown.
    qsizetype storedCount() const { return db().getPurchases(pid_).size(); }

    // Looks the row up by name on each call, since rows move when one goes. It returns once the
    // dialog is confirmed and does not wait for the delete, so the caller waits for the toast or
    // the changed list.
    void pressDelete(const QString &supplier)
    {
        const int row = int(suppliers().indexOf(supplier));
        ASSERT_GE(row, 0);
        KvButton *del = cellButton(grid(), row, kActionsColumn, QStringLiteral("🗑"));
        ASSERT_TRUE(del);
        QTest::mouseClick(del, Qt::LeftButton);
        ASSERT_TRUE(confirmOpenDialog(page_.get()));
    }

    js::Value pid_;
    std::unique_ptr<PurchasesScreen> page_;
};

TEST_F(PurchasesPage, OpensWithTheStoredInvoicesAndTheSearchNarrowsThem)
{
    // Newest first, as the store keeps them.
    EXPECT_EQ(suppliers(), (QStringList{QStringLiteral("شركة الشفاء"), QStringLiteral("مستودع النور")}));
    page_->searchInput()->setFocus();
    // The word occurs in only one of the two names, so the wait ends only when the other row is
    // gone.
    typeText(page_->searchInput(), QStringLiteral("النور"));
    ASSERT_TRUE(spinUntil([this] { return suppliers() == QStringList{QStringLiteral("مستودع النور")}; }));
}

TEST_F(PurchasesPage, ADeleteOnAFullDiskShowsTheDiskMessageAndKeepsTheInvoice)
{
    {
        // The toast is awaited inside the block, so the delete has had its answer before the disk
        // object goes away.
        FullDisk disk;
        pressDelete(QStringLiteral("مستودع النور"));
        ASSERT_TRUE(waitForToast(page_.get(), AccountingDB::saveFailedMessage()));
    }
    EXPECT_EQ(storedCount(), 2);
    EXPECT_EQ(grid()->rowCount(), 2);

    // The same delete again, now without the full disk: the failed attempt has left the row and
    // its button usable, and the count goes from 2 to 1.
    pressDelete(QStringLiteral("مستودع النور"));
    ASSERT_TRUE(spinUntil([this] { return suppliers() == QStringList{QStringLiteral("شركة الشفاء")}; }));
    EXPECT_EQ(storedCount(), 1);
}

TEST_F(PurchasesPage, ALineTotalOfEightFiguresShowsWholeWithItsCurrency)
{
    PurchaseInvoiceScreen invoice(pid_);
    invoice.resize(1280, 800);
    invoice.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&invoice));
    // The page restores the pharmacy's unsaved invoice first; this one starts empty.
    ASSERT_TRUE(spinUntil([&] { return invoice.form()->draftReady(); }));
    invoice.form()->clear();
    using Field = models::InvoiceLine::Field;
    models::InvoiceLine *entry = invoice.form()->entry();
    entry->setText(Field::Name, QString::fromUtf8("أموكسيسيلين 500"));
    entry->setText(Field::Qty, QStringLiteral("1000"));
    entry->setText(Field::Price, QStringLiteral("12345.50"));
    ASSERT_TRUE(invoice.form()->addEntry().ok);
    // 1000 pieces at 12345.50 make 12345500.00, eight figures before the decimal point.
    const QString total = format::money(js::Value(12345500.0));
    QLabel *shown = nullptr;
    // Each turn searches the labels afresh, as the one for the new line may not exist yet when
    // addEntry returns.
    ASSERT_TRUE(spinUntil([&] {
        for (QLabel *label : invoice.table()->findChildren<QLabel *>())
            if (label->text() == total && label->isVisible())
                shown = label;
        return shown != nullptr;
    }));
    // Layout requests are posted events; they are delivered first so that the label is measured at
    // its settled width.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // text() gives the full string even when the label is too narrow to draw it, so the widths are
    // compared.
    EXPECT_LE(shown->fontMetrics().horizontalAdvance(total), shown->contentsRect().width()) << "the total is cut";
    invoice.form()->clear();
}

} // namespace
