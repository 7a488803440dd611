#include "acc/acc_notifiers.h"
#include "acc/accounting_db.h"
#include "models/customers/customer_figures.h"
#include "models/customers/customer_options.h"
#include "support/acc_store_test.h"
#include "support/settle.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_grid_feed.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_read_only_input.h"
#include "ui/kit/kv_select.h"
#include "ui/platform/url_launcher.h"
#include "acc/lookup_warmup.h"
#include "ui/screens/customers/customer_debts_screen.h"
#include "ui/screens/customers/customer_profile_screen.h"
#include "ui/screens/customers/customers_screen.h"
#include "ui/screens/customers/stat_tiles_view.h"
#include "ui/theme/ui_scale.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using namespace vamlor::test::accstore;
using acc::AccountingDB;
using vamlor::test::spinUntil;
using vamlor::models::CustomersListModel;

namespace {

const js::Value kPagesPid{7};

class PagesLauncher final : public UrlLauncher
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

class CustomerPages : public StoreTest<>
{
protected:
    CustomerPages() : StoreTest(localMs(2026, 3, 20, 10), 77) {}
    void SetUp() override
    {
        StoreTest::SetUp();
        models::CustomerFigures::instance().forget();
        models::CustomerOptions::instance().forget();
        AccountingDB &store = AccountingDB::instance();
        // The sales are written through the store, so that the pages hear of them.
        store.onCommitted = [](const acc::BooksChange &c) { acc::AccNotifiers::instance().tellBooksChanged(c); };
        add(rec(R"({"id":42,"pharmacyId":7,"name":"سامي","phone":"0933 111 222"})"));
        add(rec(R"({"id":"c2","pharmacyId":7,"name":"لينا","phone":""})"));
        UrlLauncher::setInstance(&launcher_);
    }
    void TearDown() override
    {
        UrlLauncher::setInstance(nullptr);
        AccountingDB::instance().onCommitted = nullptr;
        models::CustomerFigures::instance().forget();
        models::CustomerOptions::instance().forget();
        StoreTest::TearDown();
    }
    static void add(const js::Record &customer) { db().accPrepend(AccountingDB::kCustomers(), customer); }
    // Books too long to be read on the interface thread.
    static void makeBooksLong()
    {
        js::List filler;
        for (int i = 0; i <= int(acc::LookupWarmup::kIndexedInAStep); ++i) {
            js::Record e;
            e.insert(QStringLiteral("id"), QStringLiteral("je-f%1").arg(i));
            e.insert(QStringLiteral("pharmacyId"), 9);
            e.insert(QStringLiteral("date"), localIso(2026, 3, 1, 9));
            e.insert(QStringLiteral("ref"), QStringLiteral("f%1").arg(i));
            e.insert(QStringLiteral("type"), QStringLiteral("sale"));
            e.insert(QStringLiteral("lines"), js::List());
            filler.append(e);
        }
        db().accWriteAllLocal(AccountingDB::kJournal(), filler);
        ASSERT_FALSE(models::CustomerProfileModel::quickToRead());
    }
    static void creditSale(const char *id, const js::Value &customer, double total)
    {
        js::Record s = rec(R"({"pharmacyId":7,"totalAmount":0,"paidAmount":0,"items":[]})");
        s.insert(QStringLiteral("id"), QString::fromLatin1(id));
        s.insert(QStringLiteral("customerId"), customer);
        s.insert(QStringLiteral("totalAmount"), total);
        s.insert(QStringLiteral("date"), localIso(2026, 3, 19, 9));
        AccountingDB::Operation op(db());
        db().accPrepend(AccountingDB::kSales(), s);
    }
    PagesLauncher launcher_;
};

// The width a grid's cell leaves its text within the paddings, and what its
// text takes in the font the grid draws it in.
struct CellFit
{
    double room;
    double text;
};

CellFit cellFit(const KvGrid &grid, int row, int column)
{
    const KvGridStyle &style = grid.tableStyle();
    const KvGridCell &cell = grid.rows().at(row).at(column);
    const double size = cell.style().sizeUnits > 0 ? cell.style().sizeUnits : style.fontSize;
    const QFont font = appFont(size, cell.style().bold ? QFont::DemiBold : QFont::Normal);
    return {double(grid.cellRect(row, column).width() - 2 * px(style.cellPaddingH)),
            QFontMetricsF(font).horizontalAdvance(cell.plainText())};
}

TEST_F(CustomerPages, ASaleElsewhereUpdatesTheListAndKeepsTheSearch)
{
    CustomersScreen page(kPagesPid, QStringLiteral("debt"));
    page.resize(1400, 900);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_EQ(page.grid()->rowCount(), 0);
    page.searchField()->setFocus();
    QTest::keyClicks(page.searchField(), QStringLiteral("0933"));
    page.searchField()->setCursorPosition(2);

    // A credit sale at the counter (the id as text) makes him a debtor.
    creditSale("s1", js::Value(QStringLiteral("42")), 700);
    ASSERT_TRUE(spinUntil([&] { return page.grid()->rowCount() == 1; }));
    EXPECT_EQ(page.grid()->rows().first().at(4).plainText(), QStringLiteral("1"));
    EXPECT_EQ(page.grid()->rows().first().at(6).plainText(), QStringLiteral("700.00 ل.س"));
    EXPECT_EQ(page.tiles()->values().at(2), QStringLiteral("1"));
    // An edit of the sale in place (the books keep their sizes) is followed too.
    js::Record patch;
    patch.insert(QStringLiteral("totalAmount"), 900);
    ASSERT_TRUE(db().updateSale(js::Value(QStringLiteral("s1")), patch).isOk());
    ASSERT_TRUE(spinUntil([&] { return page.grid()->rows().first().at(6).plainText() == QStringLiteral("900.00 ل.س"); }));
    // What the user typed stays, with the caret where it was.
    EXPECT_EQ(page.searchField()->text(), QStringLiteral("0933"));
    EXPECT_EQ(page.searchField()->cursorPosition(), 2);
    EXPECT_TRUE(page.searchField()->hasFocus());
}

TEST_F(CustomerPages, DebtorsCallOnlyWithAPhoneNumber)
{
    creditSale("s1", js::Value(42), 300);
    creditSale("s2", js::Value(QStringLiteral("c2")), 500);
    CustomerDebtsScreen page(kPagesPid);
    page.resize(1400, 900);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    KvGrid *grid = page.list()->grid();
    ASSERT_TRUE(spinUntil([&] {
        return grid->rowCount() == 2 && grid->rows().at(0).at(4).plainText() != CustomersListModel::loadingText();
    }));
    // Largest debt first.
    EXPECT_EQ(grid->rows().at(0).first().plainText(), QStringLiteral("لينا"));
    for (int row = 0; row < 2; ++row) {
        ASSERT_TRUE(spinUntil([&] { return grid->cellWidget(row, 5) != nullptr; }));
        KvButton *call = nullptr;
        for (KvButton *b : grid->cellWidget(row, 5)->findChildren<KvButton *>())
            if (b->text() == QStringLiteral("اتصل"))
                call = b;
        ASSERT_TRUE(call);
        QTest::mouseClick(call, Qt::LeftButton);
    }
    ASSERT_EQ(launcher_.opened.size(), 1);
    EXPECT_EQ(launcher_.opened.first().toString(), QStringLiteral("tel:0933111222"));
}

// Both pages list the customers' names and phones at once, their figures'
// cells saying they are loading, and fill the figures once read: the
// debtors page then keeps only those who owe, largest debt first.
TEST_F(CustomerPages, NamesShowAtOnceAndFiguresWhenRead)
{
    add(rec(R"({"id":"c3","pharmacyId":7,"name":"هدى","phone":"0944"})"));
    creditSale("s1", js::Value(42), 300);
    creditSale("s2", js::Value(QStringLiteral("c2")), 500);
    // Made before the event loop has turned once: the figures are not read yet.
    CustomersScreen list(kPagesPid, QString());
    ASSERT_EQ(list.grid()->rowCount(), 3);
    EXPECT_EQ(list.grid()->rows().at(0).at(1).plainText(), QStringLiteral("هدى"));
    EXPECT_EQ(list.grid()->rows().at(0).at(6).plainText(), CustomersListModel::loadingText());
    const models::CustomerDebtsModel model(kPagesPid);
    ASSERT_FALSE(model.figuresKept());
    const js::List loading = model.loadingItems(QStringLiteral("0933"));
    ASSERT_EQ(loading.size(), 1);
    EXPECT_EQ(models::CustomerDebtsModel::cells(loading.first().toMap()),
              QStringList({QStringLiteral("سامي"), QStringLiteral("0933 111 222"), QStringLiteral("…"),
                           QStringLiteral("…"), CustomersListModel::loadingText()}));

    CustomerDebtsScreen debtors(kPagesPid);
    KvGrid *owing = debtors.list()->grid();
    for (QWidget *page : {static_cast<QWidget *>(&list), static_cast<QWidget *>(&debtors)}) {
        page->resize(1400, 900);
        page->show();
    }
    // Laid out with the figures held back (no timer has run): the loading
    // text is whole in the balance column of a page as wide as the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ASSERT_EQ(list.grid()->rows().at(0).at(6).plainText(), CustomersListModel::loadingText());
    const CellFit held = cellFit(*list.grid(), 0, 6);
    EXPECT_LE(held.text, held.room) << "the loading text is cut in the balance column";
    ASSERT_TRUE(spinUntil([&] {
        return owing->rowCount() == 2 && owing->rows().at(0).at(4).plainText() != CustomersListModel::loadingText();
    }));
    EXPECT_EQ(owing->rows().at(0).at(0).plainText(), QStringLiteral("لينا"));
    EXPECT_EQ(owing->rows().at(0).at(4).plainText(), QStringLiteral("500.00 ل.س"));
    EXPECT_EQ(owing->rows().at(1).at(4).plainText(), QStringLiteral("300.00 ل.س"));
    ASSERT_TRUE(spinUntil([&] {
        return list.grid()->rows().at(2).at(6).plainText() == QStringLiteral("300.00 ل.س");
    }));
    EXPECT_EQ(list.grid()->rows().at(0).at(6).plainText(), QStringLiteral("0.00 ل.س"));
    EXPECT_EQ(list.tiles()->values().at(2), QStringLiteral("2"));
}

// A long list shows its first rows at once; the others, and the figures
// read for them, wait until the page has been drawn, so that none of that
// work falls into the turn of its first frame. Then they all come.
TEST_F(CustomerPages, TheOtherRowsAndTheFiguresFollowTheFirstFrame)
{
    const int count = KvGridFeed::kFirstRows + 20;
    for (int i = 2; i < count; ++i) {
        js::Record c = rec(R"({"pharmacyId":7,"phone":""})");
        c.insert(QStringLiteral("id"), QStringLiteral("k%1").arg(i));
        c.insert(QStringLiteral("name"), QStringLiteral("عميل %1").arg(i));
        add(c);
    }
    creditSale("s1", js::Value(42), 300);
    CustomersScreen page(kPagesPid, QString());
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(page.grid()->rowCount(), KvGridFeed::kFirstRows);
    EXPECT_FALSE(models::CustomerFigures::instance().keptBooks(kPagesPid, false))
        << "the figures were read before the page was drawn";

    page.resize(1400, 900);
    page.show();
    // Sami was stored first: the last row.
    ASSERT_TRUE(spinUntil([&] {
        return page.grid()->rowCount() == count &&
               page.grid()->rows().last().at(6).plainText() == QStringLiteral("300.00 ل.س");
    }));
    EXPECT_EQ(page.grid()->rows().last().at(1).plainText(), QStringLiteral("سامي"));
}

// On long books the profile reads its statement on the pool while the page is
// being made; a sale written before that reading lands is not lost: the
// older reading is dropped and the page shows the books with the sale.
TEST_F(CustomerPages, ProfileOnLongBooksReadsWhileMadeAndKeepsASaleMeanwhile)
{
    creditSale("s1", js::Value(42), 300);
    makeBooksLong();

    CustomerProfileScreen page(kPagesPid, QStringLiteral("42"));
    EXPECT_FALSE(page.model().isRead()) << "long books are not read on the interface thread";
    creditSale("s2", js::Value(42), 200);
    ASSERT_TRUE(spinUntil([&] { return page.model().isRead(); }));
    EXPECT_EQ(page.balanceField()->text(), QStringLiteral("500.00 ل.س"));
    EXPECT_EQ(page.model().statement(QString()).size(), 2);
}

// On long books his page opened again shows at once what it read, while
// nothing was written since; a write since has it read again.
TEST_F(CustomerPages, ProfileOpenedAgainOnUnwrittenBooksShowsAtOnce)
{
    creditSale("s1", js::Value(42), 300);
    makeBooksLong();
    {
        CustomerProfileScreen first(kPagesPid, QStringLiteral("42"));
        ASSERT_TRUE(spinUntil([&] { return first.model().isRead(); }));
    }
    {
        CustomerProfileScreen again(kPagesPid, QStringLiteral("42"));
        EXPECT_TRUE(again.model().isRead());
        EXPECT_EQ(again.balanceField()->text(), QStringLiteral("300.00 ل.س"));
        again.show();
        ASSERT_TRUE(spinUntil([&] { return again.statement()->grid()->rowCount() == 1; }));
    }
    EXPECT_FALSE(CustomerProfileScreen(kPagesPid, QStringLiteral("c2")).model().isRead()) << "another customer";
    creditSale("s2", js::Value(42), 200);
    CustomerProfileScreen afterSale(kPagesPid, QStringLiteral("42"));
    EXPECT_FALSE(afterSale.model().isRead());
    ASSERT_TRUE(spinUntil([&] { return afterSale.model().isRead(); }));
    EXPECT_EQ(afterSale.balanceField()->text(), QStringLiteral("500.00 ل.س"));
}

// The picker's entries are kept across pages, listed once the page is made;
// one laid out before a customer was added shows him once the change is told.
TEST_F(CustomerPages, ProfilePickerShowsACustomerAddedAfterItWasLaidOut)
{
    const auto labels = [](const KvSelect &picker) {
        QStringList out;
        for (const KvOption &o : picker.options())
            out.append(o.label);
        return out;
    };
    CustomerProfileScreen page(kPagesPid, QStringLiteral("42"));
    // Listed once the page is made, in a step of its own: labelling thousands
    // of customers there held the page's first view.
    EXPECT_TRUE(page.picker()->options().isEmpty());
    ASSERT_TRUE(spinUntil([&] { return !page.picker()->options().isEmpty(); }));
    EXPECT_EQ(labels(*page.picker()),
              (QStringList{QStringLiteral("اختر عميلاً..."), QStringLiteral("لينا"), QStringLiteral("سامي — 0933 111 222")}));
    EXPECT_EQ(page.picker()->currentValue(), QVariant(QStringLiteral("42")));
    {
        AccountingDB::Operation op(db());
        add(rec(R"({"id":"c3","pharmacyId":7,"name":"هدى","phone":"0944"})"));
    }
    EXPECT_TRUE(labels(*page.picker()).contains(QStringLiteral("هدى — 0944")));
    EXPECT_EQ(page.picker()->currentValue(), QVariant(QStringLiteral("42")));
}

} // namespace
