// The paged lists whose models name their rows (ListBooksRows) follow the
// store's notices row by row: an edit of one shown record refreshes that row
// alone, a removed one leaves, and a replaced collection loads the page again.

#include "acc/acc_notifiers.h"
#include "acc/views/purchase_view.h"
#include "acc/views/return_view.h"
#include "acc/views/sale_view.h"
#include "acc/views/till_views.h"
#include "models/kit/kv_list_toolbar_controller.h"
#include "models/purchases/purchases_list_model.h"
#include "models/returns/sales_returns_model.h"
#include "models/sales/sales_list_model.h"
#include "models/till/till_model.h"
#include "support/acc_store_test.h"
#include "support/printers.h"
#include "support/settle.h"
#include "row_signals.h"

#include <functional>
#include <memory>

namespace vamlor::test::pagedbooks {
namespace {

using namespace vamlor::test::accstore;
using acc::AccountingDB;
using models::KvListToolbarController;
using models::ListBooksRows;
using models::ListPage;
using namespace Qt::StringLiterals;

// One model's list, bound to a fresh model of pharmacy 7.
struct BoundList
{
    // Keeps the model alive for the callbacks without naming its type, so that models of different
    // classes fit one struct. A shared_ptr<void> made from a typed one still deletes the object as
    // its real type.
    std::shared_ptr<void> model;
    ListBooksRows rows;
    KvListToolbarController::PageSource source;
};

struct PagedModel
{
    const char *name;
    // The collection the records are written to, and the one a notice must name for this list to
    // follow it.
    QString key;
    // A record of pharmacy 7 the list shows; `text` goes into the field its
    // row shows, `at` orders the records where the list sorts.
    std::function<js::Record(const QString &id, const QString &text, int at)> record;
    // Makes a new model at each call, so no case inherits the state of another.
    std::function<BoundList()> bind;
    // The text the row of an item shows.
    std::function<QString(const js::Value &item)> shown;
    // Row of b after a, b, c are stored; row of c.
    qsizetype rowOfB;
    qsizetype rowOfC;
};

// Takes ownership of a pointer fresh from new, so the same pointer must not be passed twice. It
// exists so that the type is deduced, which the shared_ptr constructor doesn't do for a raw
// pointer.
template <class Model> std::shared_ptr<Model> keep(Model *m)
{
    return std::shared_ptr<Model>(m);
}

// The fields the sales, returns and purchases records share. The pharmacy must match the 7 the
// models are made with. The day is at + 1, so 0 gives 2025-03-01; it fills a single digit, so at
// can't go beyond 8.
js::Record base(const QString &id, int at)
{
    js::Record r;
    r.insert(u"id"_s, id);
    r.insert(u"pharmacyId"_s, 7);
    r.insert(u"date"_s, u"2025-03-0%1T10:00:00.000Z"_s.arg(at + 1));
    r.insert(u"items"_s, js::List());
    r.insert(u"totalAmount"_s, 10);
    return r;
}

// In each entry, record must write the text into the same field that shown reads back, or an edit
// would pass unseen. The first three lists show a, b, c in the order of their dates.
const PagedModel kModels[] = {
    {"sales",
     AccountingDB::kSales(),
     [](const QString &id, const QString &text, int at) {
         js::Record r = base(id, at);
         r.insert(acc::SaleView::kCustomerName, text);
         return r;
     },
     [] {
         auto m = keep(new models::SalesListModel(7));
         m->showAll();
         // The callback captures the shared pointer, so the model lives at least as long as the
         // page source that calls it.
         return BoundList{m, m->booksRows(), [m](const js::Record &p) { return m->fetchPage(p); }};
     },
     [](const js::Value &item) { return acc::SaleView(item.toMap()).customerName(); },
     1,
     2},
    {"returns_log",
     AccountingDB::kSalesReturns(),
     [](const QString &id, const QString &text, int at) {
         js::Record r = base(id, at);
         r.insert(acc::ReturnView::kCustomerName, text);
         return r;
     },
     [] {
         auto m = keep(new models::SalesReturnsModel(7));
         return BoundList{m, m->logBooksRows(), [m](const js::Record &p) { return m->fetchLog(p); }};
     },
     [](const js::Value &item) { return models::SalesReturnsModel::logRowOf(item).customer; },
     1,
     2},
    {"purchases_register",
     AccountingDB::kPurchases(),
     [](const QString &id, const QString &text, int at) {
         js::Record r = base(id, at);
         r.insert(acc::PurchaseView::kSupplierName, text);
         return r;
     },
     [] {
         auto m = keep(new models::PurchasesListModel(7));
         return BoundList{m, m->booksRows(), [m](const js::Record &p) { return m->fetch(p); }};
     },
     [](const js::Value &item) { return acc::PurchaseView(item.toMap()).supplierName(); },
     1,
     2},
    // Newest close first: c, b, a.
    {"till_log",
     AccountingDB::kTill(),
     [](const QString &id, const QString &text, int at) {
         js::Record r;
         r.insert(acc::TillSessionView::kId, id);
         r.insert(acc::TillSessionView::kPharmacyId, 7);
         r.insert(acc::TillSessionView::kStatus, acc::TillSessionView::closedStatus());
         // The hour is 10 + at, so a closes at 10:00 and c at 12:00; c is the newest and takes row
         // 0, while b stays in the middle.
         r.insert(acc::TillSessionView::kCloseTime, u"2025-03-07T1%1:00:00.000Z"_s.arg(at));
         r.insert(acc::TillSessionView::kCashierName, text);
         return r;
     },
     [] {
         auto m = keep(new models::TillModel(7));
         return BoundList{m, m->closedLogRows(), [m](const js::Record &p) { return m->closedLog(p); }};
     },
     [](const js::Value &item) { return acc::TillSessionView(item.toMap()).cashierName(); },
     1,
     0},
};

class PagedModelFollowsBooks : public StoreTest<::testing::TestWithParam<PagedModel>>
{
protected:
    // The time handed to the store, noon on 8 March 2025, lies after the dates and close times of
    // the records, so none of them is in the future.
    PagedModelFollowsBooks() : StoreTest(localMs(2025, 3, 8, 12), 1) {}

    void SetUp() override
    {
        StoreTest::SetUp();
        const PagedModel &m = GetParam();
        // The records go in before the hook below is set, so storing them sends no notice through
        // it.
        db().accWriteAll(m.key, {m.record(u"a"_s, u"A"_s, 0), m.record(u"b"_s, u"B"_s, 1),
                                 m.record(u"c"_s, u"C"_s, 2)});
        // Links the store to the lists: whatever it commits from here on is told to the shared
        // notifier, which the controller follows.
        db().onCommitted = [](const acc::BooksChange &c) { acc::AccNotifiers::instance().tellBooksChanged(c); };
        bound = m.bind();
        list.setPageSource([this](const js::Record &params) {
            ++loads;
            return bound.source(params);
        });
        list.followBooks(bound.rows);
        list.start();
        // The cases index rows by number, so all three records have to be on the page before one
        // starts.
        ASSERT_TRUE(spinUntil([&] { return list.items().size() == 3; }));
    }
    void TearDown() override
    {
        // Cleared before the base class tears the store down, so that nothing committed from then
        // on reaches the shared notifier.
        db().onCommitted = nullptr;
        StoreTest::TearDown();
    }

    QStringList shownTexts() const
    {
        QStringList out;
        for (const js::Value &item : list.items())
            out.append(GetParam().shown(item));
        return out;
    }

    // Declared before list so that it is destroyed after it: the controller's page source calls
    // into bound and must not outlive it.
    BoundList bound;
    KvListToolbarController list;
    int loads = 0;
};

// The new version of b keeps its place in time (at is 1 again), so the sort order holds and the
// row can be refreshed where it stands. The signals are read straight after the write, so the
// whole path from commit to row has to run within accReplace.
TEST_P(PagedModelFollowsBooks, AnEditRefreshesItsRowAlone)
{
    const PagedModel &m = GetParam();
    QStringList expected = shownTexts();
    expected[m.rowOfB] = u"B2"_s;
    const int loadsBefore = loads;
    RowSignals rows(list);

    ASSERT_TRUE(db().accReplace(m.key, m.record(u"b"_s, u"B2"_s, 1)));

    EXPECT_EQ(rows.changed, QList<qsizetype>{m.rowOfB});
    EXPECT_TRUE(rows.removed.isEmpty());
    EXPECT_EQ(loads, loadsBefore); // no load of the page
    EXPECT_EQ(shownTexts(), expected);
}

// The three records fit on one page, so no other record has to move up and the row goes without a
// load. In the closing log c is row 0, so this also covers removing the first row.
TEST_P(PagedModelFollowsBooks, ARemovedRecordLeavesItsRow)
{
    const PagedModel &m = GetParam();
    QStringList expected = shownTexts();
    expected.removeAt(m.rowOfC);
    const int loadsBefore = loads;
    RowSignals rows(list);

    ASSERT_TRUE(db().accRemove(m.key, u"c"_s));

    EXPECT_EQ(rows.removed, QList<qsizetype>{m.rowOfC});
    EXPECT_TRUE(rows.changed.isEmpty());
    EXPECT_EQ(loads, loadsBefore);
    EXPECT_EQ(shownTexts(), expected);
    EXPECT_EQ(list.total(), 2);
}

// Nothing is written here; the notice is told directly, and the same three records come back. It
// names b, a shown record that would otherwise be refreshed in place, so the replaced flag alone
// is what brings on the load.
TEST_P(PagedModelFollowsBooks, AReplacedCollectionLoadsThePageAgain)
{
    const PagedModel &m = GetParam();
    const int loadsBefore = loads;
    RowSignals rows(list);
    acc::BooksChange change;
    change.fromServer = false;
    change.collections.insert(m.key, {{u"b"_s}, {}, true});

    acc::AccNotifiers::instance().tellBooksChanged(change);

    EXPECT_TRUE(spinUntil([&] { return loads == loadsBefore + 1; }));
    EXPECT_TRUE(rows.changed.isEmpty());
    EXPECT_EQ(list.items().size(), 3);
}

INSTANTIATE_TEST_SUITE_P(Lists, PagedModelFollowsBooks, ::testing::ValuesIn(kModels), vamlor::test::CaseName());

} // namespace
} // namespace vamlor::test::pagedbooks
