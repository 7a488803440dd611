// The suppliers page over a small store: the stored suppliers, the search
// narrowing them, and the add and delete dialogs writing through the page's
// model: on a disk that takes nothing the disk message shows, the dialog stays
// open with what was typed and the books keep what they had. A supplier's
// statement shows each row's type whole.

#include "acc/accounting_db.h"
#include "models/access/current_session.h"
#include "models/suppliers/supplier_figures.h"
#include "support/acc_store_test.h"
#include "support/failing_persistence.h"
#include "support/page_probe.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_input.h"
#include "ui/screens/suppliers/supplier_profile_screen.h"
#include "ui/screens/suppliers/suppliers_screen.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using namespace vamlor::test;
using namespace vamlor::test::accstore;
using acc::AccountingDB;

namespace {

// Positions in the suppliers grid's rows. They are shared by the cell lookups, the name list and
// the delete button search, so a column added before one of them shifts it and these numbers must
// follow.
constexpr int kNameColumn = 1;
constexpr int kPhoneColumn = 3;
constexpr int kActionsColumn = 8;

class SuppliersPage : public StoreTest<>
{
protected:
    SuppliersPage() : StoreTest(localMs(2026, 3, 20, 10), 9) {}

    void SetUp() override
    {
        StoreTest::SetUp();
        // The figures live in one instance for the whole process. They are forgotten before and
        // after each test, so that no test starts with figures read from another test's books; the
        // test on when the figures are read needs them absent.
        models::SupplierFigures::instance().forget();
        pid_ = models::CurrentSession::currentAccPid();
        // The second supplier has an empty phone, which the dash check relies on. Neither record
        // carries an id; the statement test reads one back from the store.
        for (const char *text : {R"({"name":"مستودع الشفاء","phone":"011 222","contactPerson":"سامر"})",
                                 R"({"name":"شركة النور","phone":""})"}) {
            js::Record s = rec(text);
            s.insert(QStringLiteral("pharmacyId"), pid_);
            db().addSupplier(s);
        }
    }
    void TearDown() override
    {
        models::SupplierFigures::instance().forget();
        StoreTest::TearDown();
    }

    static void open(SuppliersScreen &page)
    {
        page.resize(1400, 900);
        page.show();
        // A failed ASSERT in this helper leaves only the helper, and the calling test goes on to
        // its next line.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        // This waits for the first row only. The figures may still be unread here, so a test that
        // needs them waits for them itself.
        ASSERT_TRUE(spinUntil([&] { return page.grid()->rowCount() > 0; }));
    }
    static QStringList names(const SuppliersScreen &page) { return columnTexts(page.grid(), kNameColumn); }
    qsizetype storedCount() const { return db().getSuppliers(pid_).size(); }

    // Returns the first input under root whose text equals the given one exactly, or null when
    // there is none. An empty text therefore finds the first input that is still blank.
    static KvInput *inputShowing(QWidget *root, const QString &text)
    {
        for (KvInput *in : root->findChildren<KvInput *>())
            if (in->text() == text)
                return in;
        return nullptr;
    }

    js::Value pid_;
};

TEST_F(SuppliersPage, OpensWithTheStoredSuppliersAndTheSearchNarrowsThem)
{
    SuppliersScreen page(pid_);
    open(page);
    EXPECT_EQ(page.grid()->rowCount(), 2);
    EXPECT_TRUE(names(page).contains(QStringLiteral("مستودع الشفاء")));
    // A supplier without a phone shows a dash.
    const int noor = int(names(page).indexOf(QStringLiteral("شركة النور")));
    // indexOf gives -1 for a missing name, so the row is checked before it is used as an index.
    ASSERT_GE(noor, 0);
    EXPECT_EQ(page.grid()->rows().at(noor).at(kPhoneColumn).plainText(), QStringLiteral("—"));

    page.searchInput()->setFocus();
    typeText(page.searchInput(), QStringLiteral("النور"));
    // Compared without a wait: the search must have narrowed the rows by the time the typing
    // returns.
    EXPECT_EQ(names(page), QStringList{QStringLiteral("شركة النور")});
}

// The names show at once; the figures are read once the page has been
// drawn, so that their reading never lengthens the turn of its first frame.
TEST_F(SuppliersPage, TheFiguresAreReadOnceThePageIsDrawn)
{
    constexpr int kPurchasesColumn = 4;
    SuppliersScreen page(pid_);
    // The page has not been shown yet. Twenty turns of the event loop give work queued by the
    // constructor its chance to run, so a reading that did not wait for the drawing would show up
    // in the checks below.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    ASSERT_EQ(page.grid()->rowCount(), 2);
    EXPECT_EQ(page.grid()->rows().first().at(kPurchasesColumn).plainText(), QStringLiteral("…"));
    EXPECT_FALSE(models::SupplierFigures::instance().keptBooks(pid_, false))
        << "the figures were read before the page was drawn";

    open(page);
    // Showing the page lets the reading start. No purchase was seeded, so the ellipsis gives way
    // to 0.
    ASSERT_TRUE(spinUntil([&] { return page.grid()->rows().first().at(kPurchasesColumn).plainText() == QStringLiteral("0"); }));
}

TEST_F(SuppliersPage, AnAddOnAFullDiskShowsTheDiskMessageAndKeepsTheDialogOpen)
{
    SuppliersScreen page(pid_);
    open(page);
    KvButton *add = buttonNamed(&page, QStringLiteral("+ مورّد جديد"));
    ASSERT_TRUE(add);
    QTest::mouseClick(add, Qt::LeftButton);
    // A QPointer turns null if the dialog is deleted, so the checks after a save can tell a
    // deleted dialog from one that is still open.
    const QPointer<KvDialogOverlay> dialog = waitForDialog(&page);
    ASSERT_TRUE(dialog);
    KvInput *name = inputShowing(dialog, QString());
    ASSERT_TRUE(name);
    typeText(name, QStringLiteral("مستودع الأمل"));
    KvButton *save = buttonNamed(dialog, QStringLiteral("💾 حفظ"));
    ASSERT_TRUE(save);
    {
        // The disk refuses writes only inside this block. The toast is awaited before the block
        // ends, so the failure is seen while the disk is still full; the second click on save then
        // meets a working disk.
        FullDisk disk;
        QTest::mouseClick(save, Qt::LeftButton);
        ASSERT_TRUE(waitForToast(&page, AccountingDB::saveFailedMessage()));
    }
    // Checked before the name input is read again: the input was found inside the dialog and would
    // be gone with it.
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->isClosed());
    EXPECT_EQ(name->text(), QStringLiteral("مستودع الأمل"));
    EXPECT_EQ(storedCount(), 2);

    // The same dialog is saved again without retyping, so the new supplier can only come from the
    // text kept after the failure. The stored count goes from 2 to 3.
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !dialog || dialog->isClosed(); }));
    ASSERT_TRUE(spinUntil([&] { return names(page).contains(QStringLiteral("مستودع الأمل")); }));
    EXPECT_EQ(storedCount(), 3);
}

TEST_F(SuppliersPage, ADeleteOnAFullDiskShowsTheDiskMessageAndKeepsTheSupplier)
{
    SuppliersScreen page(pid_);
    open(page);
    // The row and its button are looked up afresh on each call, because the lambda runs once on
    // the full disk and once after it, and no button is kept from the earlier grid state.
    const auto pressDelete = [&] {
        const int row = int(names(page).indexOf(QStringLiteral("شركة النور")));
        ASSERT_GE(row, 0);
        KvButton *del = cellButton(page.grid(), row, kActionsColumn, QStringLiteral("🗑"));
        ASSERT_TRUE(del);
        QTest::mouseClick(del, Qt::LeftButton);
        ASSERT_TRUE(confirmOpenDialog(&page));
    };
    {
        FullDisk disk;
        pressDelete();
        ASSERT_TRUE(waitForToast(&page, AccountingDB::saveFailedMessage()));
    }
    EXPECT_EQ(storedCount(), 2);
    EXPECT_TRUE(names(page).contains(QStringLiteral("شركة النور")));

    // The same delete repeated on a working disk shows that the refused one left the supplier
    // deletable: 2 stored become 1.
    pressDelete();
    ASSERT_TRUE(spinUntil([&] { return !names(page).contains(QStringLiteral("شركة النور")); }));
    EXPECT_EQ(storedCount(), 1);
}

TEST_F(SuppliersPage, TheStatementShowsEveryRowsTypeWhole)
{
    // Which supplier comes first does not matter, as the purchase and the statement page both use
    // this id.
    const QString supplierId = js::jsStr(db().getSuppliers(pid_).first().toMap().value(QStringLiteral("id")));
    // Paid in cash at the purchase: the statement's longest type, "مدفوع عند الشراء".
    js::Record purchase = rec(R"({"totalAmount":1000,"paidAmount":1000,
        "items":[{"name":"أموكسيسيلين 500","qty":10,"unitCost":100}]})");
    purchase.insert(QStringLiteral("pharmacyId"), pid_);
    purchase.insert(QStringLiteral("supplierId"), supplierId);
    ASSERT_TRUE(db().addPurchase(purchase).isOk());
    SupplierProfileScreen page(pid_, supplierId);
    page.resize(1280, 800);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QStringList types;
    ASSERT_TRUE(spinUntil([&] {
        // Cleared on each attempt, so the failure message lists only the badges of the last look
        // and not those of every turn.
        types.clear();
        for (KvBadge *badge : page.findChildren<KvBadge *>())
            if (badge->isVisible())
                types << badge->text();
        return types.contains(QString::fromUtf8("مدفوع عند الشراء"));
    })) << types.join(u',').toStdString();
    for (KvBadge *badge : page.findChildren<KvBadge *>()) {
        // A badge narrower than its size hint has too little room for its text. Hidden badges are
        // skipped, since only what the page shows is checked.
        if (badge->isVisible())
            EXPECT_GE(badge->width(), badge->sizeHint().width()) << badge->text().toStdString() << " is cut";
    }
}

} // namespace
