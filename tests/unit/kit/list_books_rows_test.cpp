/*
 * Checks how the list controller answers a notice that stored records changed: it refreshes or
 * drops rows in place, loads the page again, or does nothing. The fixture keeps its records in one
 * list which both the page source and the single-record lookup read. A case therefore writes to
 * that list first and then hands over the notice, as a store would. Counting runs of the page
 * source tells a reload from an in-place update, and the recorded row signals tell which rows were
 * touched.
 */
#include "models/kit/kv_list_toolbar_controller.h"

#include "acc/acc_notifiers.h"
#include "acc/books_change.h"
#include "support/printers.h"
#include "support/settle.h"
#include "row_signals.h"

#include <gtest/gtest.h>

#include <functional>

namespace vamlor::test::listbooks {

using namespace vamlor::models;
using vamlor::acc::BooksChange;
using vamlor::js::List;
using vamlor::js::Record;
using vamlor::js::Value;
using Applied = KvListToolbarController::BooksApplied;

namespace {

const QString kRows = QStringLiteral("ROWS");
const QString kOther = QStringLiteral("OTHER");
const QString kUnread = QStringLiteral("UNREAD");

Record rec(const QString &id, const QString &text)
{
    Record r;
    r.insert(QStringLiteral("id"), id);
    r.insert(QStringLiteral("text"), text);
    return r;
}

QString idOf(const Value &item)
{
    return item.toMap().value(QStringLiteral("id")).toString();
}

// Builds a notice about one collection, marked as local because the controller leaves notices from
// the server alone. With replaced set, the ids no longer limit what changed, so a shown id in the
// changed set still leads to a reload.
BooksChange changeOf(const QString &key, QSet<QString> changed, QSet<QString> removed = {}, bool replaced = false)
{
    BooksChange c;
    c.fromServer = false;
    c.collections.insert(key, BooksChange::Ids{std::move(changed), std::move(removed), replaced});
    return c;
}

// Seven records r0..r6 in pages of three; the list leaves out records whose
// text is "hidden".
class ListBooks : public ::testing::Test
{
public: // the cases' writes reach the held records
    List held;
    // Runs of the page source so far. Cases compare it with a value taken just before the notice,
    // since start() and goToPage() load pages too.
    int loads = 0;
    KvListToolbarController controller;

    void SetUp() override
    {
        for (int i = 0; i < 7; ++i)
            held.append(rec(QStringLiteral("r%1").arg(i), QStringLiteral("v%1").arg(i)));
        controller.setDefaultPerPage(3);
        // The filter runs before the paging, so the total and the page borders count visible
        // records. With r1 hidden the total is 6, and page one becomes r0, r2, r3 instead of a
        // page with a gap.
        controller.setPageSource([this](const Record &params) {
            ++loads;
            List shown;
            for (const Value &v : std::as_const(held))
                if (v.toMap().value(QStringLiteral("text")).toString() != QStringLiteral("hidden"))
                    shown.append(v);
            return ListPage::local(shown, params);
        });
        ListBooksRows rows;
        rows.rowsKey = kRows;
        rows.alsoReads = {kOther};
        rows.idOf = idOf;
        // Looks up the present version of one shown record. It has to apply the same filter as the
        // page source: a record that is gone or now hidden gives nullopt, and the controller then
        // loads the page again instead of refreshing a row that no longer belongs there.
        rows.itemOf = [this](const Value &shown, const Record &) -> std::optional<Value> {
            const QString id = idOf(shown);
            for (const Value &v : std::as_const(held))
                if (idOf(v) == id && v.toMap().value(QStringLiteral("text")).toString() != QStringLiteral("hidden"))
                    return v;
            return std::nullopt;
        };
        controller.followBooks(std::move(rows));
        controller.start();
        // Waits for the first page to settle, so that a late first load can't be counted as the
        // effect of a notice.
        ASSERT_TRUE(spinUntil([&] { return !controller.message(); }));
    }

    // Writes by position but names the record by the same number, so it fits only while r0 still
    // stands at index 0. After a prepend it would overwrite a different record.
    void set(int i, const QString &text) { held[i] = rec(QStringLiteral("r%1").arg(i), text); }
    QStringList shownIds() const
    {
        QStringList out;
        for (const Value &v : controller.items())
            out.append(idOf(v));
        return out;
    }
};

struct NoticeCase
{
    const char *name;
    qint64 page;
    std::function<void(ListBooks &)> write; // what the store did before telling
    BooksChange change;
    Applied applied;
    QList<qsizetype> changedRows; // rowsChanged, in order
    QList<qsizetype> removedRows; // rowsRemoved, in order
    QStringList shown;            // the page after it
    qint64 total;
};

class ListBooksNotice : public ListBooks, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(ListBooksNotice, RefreshesTheNamedRowsOrReloadsThePage)
{
    const NoticeCase &c = GetParam();
    // Page one is already showing after SetUp, so only other pages need a move. The move loads a
    // page, which is why the load count is taken after it.
    if (c.page != 1) {
        controller.goToPage(c.page);
        ASSERT_TRUE(spinUntil([&] { return controller.page() == c.page; }));
    }
    // The write comes before the notice because the controller reads the records while handling
    // it. In the other order a refreshed row would still show the old text.
    c.write(*this);
    const int loadsBefore = loads;
    RowSignals rows(controller);

    EXPECT_EQ(controller.applyBooksChange(c.change), c.applied);
    // A reload is awaited until the source has run once more. For the other outcomes the expected
    // count equals the present one, so the condition holds at once.
    ASSERT_TRUE(spinUntil([&] { return loads == loadsBefore + (c.applied == Applied::reload ? 1 : 0); }));

    EXPECT_EQ(rows.changed, c.changedRows);
    EXPECT_EQ(rows.removed, c.removedRows);
    EXPECT_EQ(shownIds(), c.shown);
    EXPECT_EQ(controller.total(), c.total);
}

const auto nothing = [](ListBooks &) {};

// Rows are updated in place only when the page keeps its borders. A change to r5 while page one
// shows r0 to r2 reloads, since an unseen record may have moved into view. Removing r1 from page
// one reloads as well, because r3 has to move up from page two. Seven records in threes make three
// pages with r6 alone on the last; without it six records make two pages, so a reload of page
// three ends on r3 to r5.
INSTANTIATE_TEST_SUITE_P(
    Lists, ListBooksNotice,
    ::testing::Values(
        NoticeCase{"one_shown_record_changed", 1, [](ListBooks &t) { t.set(1, QStringLiteral("new")); },
                   changeOf(kRows, {QStringLiteral("r1")}), Applied::rows, {1}, {},
                   {QStringLiteral("r0"), QStringLiteral("r1"), QStringLiteral("r2")}, 7},
        NoticeCase{"a_collection_the_list_does_not_read", 1, nothing, changeOf(kUnread, {QStringLiteral("r1")}),
                   Applied::nothing, {}, {}, {QStringLiteral("r0"), QStringLiteral("r1"), QStringLiteral("r2")}, 7},
        NoticeCase{"a_record_off_the_page", 1, nothing, changeOf(kRows, {QStringLiteral("r5")}), Applied::reload, {},
                   {}, {QStringLiteral("r0"), QStringLiteral("r1"), QStringLiteral("r2")}, 7},
        NoticeCase{"a_new_record",
                   1,
                   [](ListBooks &t) { t.held.prepend(rec(QStringLiteral("n"), QStringLiteral("new"))); },
                   changeOf(kRows, {QStringLiteral("n")}),
                   Applied::reload,
                   {},
                   {},
                   {QStringLiteral("n"), QStringLiteral("r0"), QStringLiteral("r1")},
                   8},
        NoticeCase{"a_shown_record_the_filters_now_leave_out", 1, [](ListBooks &t) { t.set(1, QStringLiteral("hidden")); },
                   changeOf(kRows, {QStringLiteral("r1")}), Applied::reload, {}, {},
                   {QStringLiteral("r0"), QStringLiteral("r2"), QStringLiteral("r3")}, 6},
        NoticeCase{"a_collection_the_cells_read", 1, nothing, changeOf(kOther, {QStringLiteral("x")}),
                   Applied::reload, {}, {}, {QStringLiteral("r0"), QStringLiteral("r1"), QStringLiteral("r2")}, 7},
        NoticeCase{"the_collection_replaced",
                   1,
                   [](ListBooks &t) { t.set(0, QStringLiteral("hidden")); },
                   changeOf(kRows, {QStringLiteral("r0")}, {}, true),
                   Applied::reload,
                   {},
                   {},
                   {QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3")},
                   6},
        // The last page emptied: the one before shows.
        NoticeCase{"the_last_row_of_the_last_page_removed", 3,
                   [](ListBooks &t) { t.held.removeLast(); }, changeOf(kRows, {}, {QStringLiteral("r6")}),
                   Applied::reload, {}, {}, {QStringLiteral("r3"), QStringLiteral("r4"), QStringLiteral("r5")}, 6},
        NoticeCase{"a_removed_record_on_an_inner_page", 1, [](ListBooks &t) { t.held.removeAt(1); },
                   changeOf(kRows, {}, {QStringLiteral("r1")}), Applied::reload, {}, {},
                   {QStringLiteral("r0"), QStringLiteral("r2"), QStringLiteral("r3")}, 6}),
    vamlor::test::CaseName());

// The eighth record gives the last page two rows, r6 and r7. Removing r7 leaves a row behind and
// no later page has to fill the gap, so the row can go without a load and the total drops from 8
// to 7.
TEST_F(ListBooks, RemovedRowLeavesTheLastPageInPlace)
{
    held.append(rec(QStringLiteral("r7"), QStringLiteral("v7")));
    controller.goToPage(3);
    // Page one has three rows, so a count of two shows that page three has arrived.
    ASSERT_TRUE(spinUntil([&] { return controller.items().size() == 2; }));
    held.removeLast();
    const int loadsBefore = loads;
    RowSignals rows(controller);

    EXPECT_EQ(controller.applyBooksChange(changeOf(kRows, {}, {QStringLiteral("r7")})), Applied::rows);
    EXPECT_EQ(loads, loadsBefore);
    EXPECT_EQ(rows.removed, QList<qsizetype>{1});
    EXPECT_TRUE(rows.changed.isEmpty());
    EXPECT_EQ(shownIds(), QStringList{QStringLiteral("r6")});
    EXPECT_EQ(controller.total(), 7);
}

// Goes through the shared notifier instead of calling the controller directly. The record is
// already changed when the server's notice is told, so the row staying quiet shows that the notice
// was skipped, not that there was nothing to refresh. The checks follow without waiting, so the
// local notice has to be handled before tellBooksChanged returns.
TEST_F(ListBooks, FollowsLocalNoticesAndLeavesTheServersToTheRemoteRevision)
{
    set(0, QStringLiteral("changed"));
    RowSignals rows(controller);
    BooksChange fromServer = changeOf(kRows, {QStringLiteral("r0")});
    fromServer.fromServer = true;
    vamlor::acc::AccNotifiers::instance().tellBooksChanged(fromServer);
    EXPECT_TRUE(rows.changed.isEmpty());
    vamlor::acc::AccNotifiers::instance().tellBooksChanged(changeOf(kRows, {QStringLiteral("r0")}));
    EXPECT_EQ(rows.changed, QList<qsizetype>{0});
    EXPECT_EQ(controller.items().first().toMap().value(QStringLiteral("text")).toString(), QStringLiteral("changed"));
}

// r0 is still a row of the page loaded earlier and would normally be refreshed; after stop() the
// notice must cause neither a row update nor a load.
TEST_F(ListBooks, NothingWhileTheListIsNotShown)
{
    controller.stop();
    const int loadsBefore = loads;
    EXPECT_EQ(controller.applyBooksChange(changeOf(kRows, {QStringLiteral("r0")})), Applied::nothing);
    EXPECT_EQ(loads, loadsBefore);
}

} // namespace
} // namespace vamlor::test::listbooks
