/*
 * Drives a list toolbar together with its controller, without a network: the fixture's loader
 * answers from 45 items in memory, or fails on demand, and records the parameters of each request.
 * A test acts on the widgets or the controller, spins the event loop until the controller reports
 * the expected state, lets the layout settle and then compares the grid, pager, summary and last
 * request. Waiting matters because loads are asynchronous and typed searches are delayed. The last
 * part checks the geometry of the toolbar and pager in a narrow window.
 */
#include "models/kit/kv_list_toolbar_controller.h"
#include "support/settle.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_native_select.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

using namespace vamlor::ui;
using vamlor::js::List;
using vamlor::js::Record;
using vamlor::js::Value;
using vamlor::models::KvColumn;
using vamlor::models::KvListFilter;
using vamlor::models::KvListToolbarController;
using vamlor::models::ListPage;
using vamlor::test::spinUntil;

namespace {

// Gives queued layout and paint work a few rounds to finish. It does not wait for timers such as
// the search delay; tests that depend on those use spinUntil().
void settleToolbar()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// The parameters are taken by value so that the coroutine frame holds its own copies, valid even
// if the task outlives the caller's variables.
QCoro::Task<ListPage> pageOfList(List all, Record params)
{
    co_return ListPage::local(all, params);
}

// The co_return is never reached but makes this function a coroutine. The exception is therefore
// stored in the task and thrown where the task is awaited; without it the throw would escape from
// the loader call itself.
QCoro::Task<ListPage> failing(QString text)
{
    throw std::runtime_error(text.toStdString());
    co_return ListPage();
}

// A page of 45 medicines served from memory, recording every request.
struct Fixture
{
    // Declared before the list and so destroyed after it, because the list works with a pointer to
    // this controller.
    KvListToolbarController controller;
    std::unique_ptr<KvListToolbar> list;
    QList<Record> requests;
    // Read by the loader on every call, so a test can load successfully first and then switch to
    // failures.
    bool fail = false;

    Fixture()
    {
        List all;
        for (int i = 1; i <= 45; ++i)
            all.append(QStringLiteral("دواء %1").arg(i));
        // Long enough that edits made directly one after another fall into one delay, short enough
        // not to slow the tests down.
        controller.setDebounceMs(20);
        controller.setEmptyText(QStringLiteral("لا توجد أصناف"));
        // The lambda keeps a pointer to the fixture, which must therefore stay where it was
        // constructed. The items are copied in, as the local list ends with the constructor.
        controller.setLoader([this, all](Record params) {
            requests.append(params);
            return fail ? failing(QStringLiteral("انقطع الاتصال")) : pageOfList(all, params);
        });
        list = std::make_unique<KvListToolbar>(&controller);
        list->setColumns({KvColumn{QStringLiteral("الصنف"), 1, false, false, {}}});
        list->setRowBuilder([](const Value &item) { return KvGridRow{item.toString()}; });
        list->resize(900, 600);
    }

    void showAndLoad()
    {
        list->show();
        // An absent message is the sign that a load has ended with rows to show. ASSERT_TRUE
        // returns only from this helper, so after a timeout the calling test records the failure
        // but still goes on.
        ASSERT_TRUE(spinUntil([&] { return !controller.message(); }));
        settleToolbar();
    }

    QStringList buttonLabels() const
    {
        QStringList labels;
        for (QAbstractButton *b : list->pagerButtons())
            labels.append(b->text());
        return labels;
    }

    // Searches the current buttons on each call and returns null when no label matches. Tests ask
    // again after a load instead of keeping a pointer, as the pager may have been rebuilt.
    QAbstractButton *button(const QString &label) const
    {
        for (QAbstractButton *b : list->pagerButtons()) {
            if (b->text() == label)
                return b;
        }
        return nullptr;
    }

    // Needs at least one recorded request. Integers are turned into decimal text, so page 1
    // compares equal to "1"; a value that is neither an integer nor a string gives an empty text.
    QString lastParam(const char *key) const
    {
        const QCborValue v = requests.last().value(QString::fromLatin1(key));
        return v.isInteger() ? QString::number(v.toInteger()) : v.toString();
    }
};

TEST(KvListToolbarView, FirstShowLoadsAndFillsGridAndPager)
{
    Fixture f;
    EXPECT_TRUE(f.requests.isEmpty()) << "nothing loads before the list is shown";
    f.showAndLoad();
    ASSERT_EQ(f.requests.size(), 1);
    EXPECT_EQ(f.list->grid()->rowCount(), 20);
    EXPECT_EQ(f.list->grid()->rows().first().first().plainText(), QStringLiteral("دواء 1"));
    EXPECT_EQ(f.list->summaryText(), QStringLiteral("عرض ١–٢٠ من ٤٥"));
    // 45 items at 20 to a page make three pages, between the two arrows. The button labels use
    // Western digits, whereas the summary uses Arabic-Indic ones.
    EXPECT_EQ(f.buttonLabels(), (QStringList{QStringLiteral("‹"), QStringLiteral("1"), QStringLiteral("2"),
                                             QStringLiteral("3"), QStringLiteral("›")}));
    EXPECT_FALSE(f.button(QStringLiteral("‹"))->isEnabled());
    EXPECT_TRUE(f.button(QStringLiteral("›"))->isEnabled());
}

// Labels clicked in order from page one, and what the pager shows after the last load. For
// example, two clicks on the next arrow lead to page 3 with items 41 to 45, where only the way
// back is enabled.
struct PagerCase
{
    const char *name;
    QStringList clicks;
    const char *summary;
    bool backEnabled;
    bool nextEnabled;
};

class KvListToolbarPager : public ::testing::TestWithParam<PagerCase> {};

TEST_P(KvListToolbarPager, ButtonsLoadTheirPage)
{
    Fixture f;
    f.showAndLoad();
    for (const QString &label : GetParam().clicks) {
        QAbstractButton *b = f.button(label);
        ASSERT_NE(b, nullptr) << label.toStdString();
        b->click();
        // Each load must end before the next click, since the following label is looked up in the
        // pager that this load leaves behind.
        ASSERT_TRUE(spinUntil([&] { return !f.controller.message(); }));
        settleToolbar();
    }
    EXPECT_EQ(f.list->summaryText(), QString::fromUtf8(GetParam().summary));
    EXPECT_EQ(f.button(QStringLiteral("‹"))->isEnabled(), GetParam().backEnabled);
    EXPECT_EQ(f.button(QStringLiteral("›"))->isEnabled(), GetParam().nextEnabled);
}

INSTANTIATE_TEST_SUITE_P(List, KvListToolbarPager,
                         ::testing::Values(PagerCase{"page_two", {QStringLiteral("2")}, "عرض ٢١–٤٠ من ٤٥", true, true},
                                           PagerCase{"next_twice", {QStringLiteral("›"), QStringLiteral("›")},
                                                     "عرض ٤١–٤٥ من ٤٥", true, false},
                                           PagerCase{"last_then_back", {QStringLiteral("3"), QStringLiteral("‹")},
                                                     "عرض ٢١–٤٠ من ٤٥", true, true}),
                         vamlor::test::CaseName());

TEST(KvListToolbarView, TypingSearchesOnceOnPageOne)
{
    Fixture f;
    f.showAndLoad();
    // Moving to page 2 first makes the return to page 1 observable; from page 1 the last check
    // would prove nothing.
    f.button(QStringLiteral("2"))->click();
    ASSERT_TRUE(spinUntil([&] { return f.controller.page() == 2; }));
    const auto before = f.requests.size();

    // Three edits in a row, with no event processing between them, must end in a single request
    // carrying the last text.
    f.list->searchBox()->setText(QStringLiteral("د"));
    f.list->searchBox()->setText(QStringLiteral("دو"));
    f.list->searchBox()->setText(QStringLiteral("دوا "));
    EXPECT_EQ(f.requests.size(), before);
    ASSERT_TRUE(spinUntil([&] { return f.requests.size() == before + 1; }));
    settleToolbar();
    EXPECT_EQ(f.requests.size(), before + 1);
    // The typed text ends in a space, and the request carries it trimmed.
    EXPECT_EQ(f.lastParam("q"), QStringLiteral("دوا"));
    EXPECT_EQ(f.lastParam("page"), QStringLiteral("1"));
}

TEST(KvListToolbarView, FailureShowsRedErrorAndHidesPagerButKeepsPageSize)
{
    Fixture f;
    f.showAndLoad();
    f.fail = true;
    f.controller.reload();
    // Waits for failed() and not for the message to go away as elsewhere, because an error leaves
    // a text to be shown.
    ASSERT_TRUE(spinUntil([&] { return f.controller.failed(); }));
    settleToolbar();
    KvGrid *grid = f.list->grid();
    // The 20 rows of the first load must be gone, so that old data does not stand beside the
    // error.
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_EQ(grid->rows().size(), 0);
    EXPECT_TRUE(f.list->summaryText().isEmpty());
    EXPECT_TRUE(f.list->pagerButtons().isEmpty());
    EXPECT_TRUE(f.list->perPageSelect()->isVisible());
    const QImage image = grid->viewport()->grab().toImage();
    bool red = false;
    for (int y = 0; y < image.height() && !red; ++y) {
        // The thresholds also accept the paler edges of smoothed letters. White and light grey are
        // ruled out by their high green value, 255 for white. Both loops stop at the first match.
        for (int x = 0; x < image.width() && !red; ++x)
            red = QColor(image.pixel(x, y)).red() > 150 && QColor(image.pixel(x, y)).green() < 120;
    }
    EXPECT_TRUE(red) << "the error text is drawn in red";
}

TEST(KvListToolbarView, PageSizeAndFilterPicksReload)
{
    Fixture f;
    f.list->setFilters({KvListFilter{QStringLiteral("status"), QStringLiteral("كل الحالات"),
                                     {{QStringLiteral("paid"), QStringLiteral("مدفوعة")}}, QString()}});
    f.showAndLoad();

    KvNativeSelect *perPage = f.list->perPageSelect();
    ASSERT_EQ(perPage->count(), 4);
    // Emits the signal that a user's pick would cause. Nothing else about the select is changed,
    // so the index travels to the list as the signal's argument.
    emit perPage->activated(2); // 50
    // The page size can change before its load has ended, so both conditions are needed before the
    // rows are counted.
    ASSERT_TRUE(spinUntil([&] { return f.controller.perPage() == 50 && !f.controller.message(); }));
    EXPECT_EQ(f.lastParam("per_page"), QStringLiteral("50"));
    EXPECT_EQ(f.list->grid()->rowCount(), 45);

    KvNativeSelect *status = f.list->filterSelect(0);
    ASSERT_NE(status, nullptr);
    // Entry 0 is the label for all states, so the filter's own first option, paid, is entry 1.
    emit status->activated(1);
    ASSERT_TRUE(spinUntil([&] { return f.lastParam("status") == QStringLiteral("paid"); }));
    EXPECT_EQ(f.lastParam("page"), QStringLiteral("1"));
}

TEST(KvListToolbarView, OutsideSearchFieldReplacesTheBoxAndIgnoresCaretMoves)
{
    Fixture f;
    QLineEdit outside;
    outside.setText(QStringLiteral("أسبرين"));
    // Set before the list is shown, so that the very first request already carries the text of the
    // outside field.
    f.list->setSearchController(&outside);
    f.showAndLoad();
    EXPECT_FALSE(f.list->searchBox()->isVisible());
    EXPECT_EQ(f.lastParam("q"), QStringLiteral("أسبرين"));
    const auto before = f.requests.size();

    // Neither call alters the text. A search started by them would still be waiting for its delay
    // here and show up as pending.
    outside.setCursorPosition(2);
    outside.setSelection(0, 3);
    settleToolbar();
    EXPECT_FALSE(f.controller.isSearchPending());

    outside.setText(QStringLiteral("بانادول"));
    ASSERT_TRUE(spinUntil([&] { return f.requests.size() == before + 1; }));
    EXPECT_EQ(f.lastParam("q"), QStringLiteral("بانادول"));

    f.controller.reset();
    EXPECT_TRUE(outside.text().isEmpty()) << "reset clears the outside field too";
}

TEST(KvListToolbarView, DestroyingTheListStopsItsController)
{
    Fixture f;
    f.showAndLoad();
    EXPECT_TRUE(f.controller.isAttached());
    // The list is destroyed while its controller lives on. A detached controller must not load, so
    // the reload below leaves the count at the one request of the first show.
    f.list.reset();
    EXPECT_FALSE(f.controller.isAttached());
    f.controller.reload();
    EXPECT_EQ(f.requests.size(), 1);
}

TEST(KvListToolbarView, MultiRowItemsStartGroups)
{
    Fixture f;
    // An item may give no rows at all, and then it must not start a group either. Here that
    // happens to names ending in 3.
    f.list->setMultiRowBuilder([](const Value &item) {
        const QString name = item.toString();
        if (name.endsWith(u'3'))
            return QList<KvGridRow>{};
        return QList<KvGridRow>{{name}, {QStringLiteral("تفاصيل")}};
    });
    f.showAndLoad();
    // Items 1..20 give two rows each, except 3 and 13 that give none.
    EXPECT_EQ(f.list->grid()->rowCount(), 36);
    const QSet<int> starts = f.list->grid()->groupStarts();
    // 18 items with two rows each make 36 rows and 18 starts. Items 1 and 2 take rows 0 to 3, item
    // 3 takes none, so item 4 starts at row 4; row 1 is the second row of item 1.
    EXPECT_EQ(starts.size(), 18);
    EXPECT_TRUE(starts.contains(0));
    EXPECT_TRUE(starts.contains(4)) << "item 4 follows the item that gave no rows";
    EXPECT_FALSE(starts.contains(1));
}

} // namespace

namespace {

// Every visible widget of the list that the user works with lies wholly
// inside the list, at least as wide as it asks to be, and none overlaps
// another.
QStringList misplacedParts(KvListToolbar *list)
{
    QList<QWidget *> parts{list->searchBox(), list->perPageSelect()};
    // filterSelect() returns null past the last filter, which ends the loop without a separate
    // count.
    for (int i = 0; list->filterSelect(i); ++i)
        parts << list->filterSelect(i);
    for (QAbstractButton *b : list->pagerButtons())
        parts << b;
    QStringList problems;
    QList<QRect> placed;
    for (QWidget *w : parts) {
        // Asks whether the part would be visible within the list, so parts hidden on purpose, such
        // as a replaced search box, are not reported.
        if (!w->isVisibleTo(list))
            continue;
        // Parts may sit in nested containers, so all are mapped to the list's coordinates before
        // they are compared.
        const QRect r(w->mapTo(list, QPoint(0, 0)), w->size());
        const QString name = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') +
                             QString::number(r.x()) + QLatin1Char(',') + QString::number(r.y());
        if (!list->rect().contains(r))
            problems << name + QStringLiteral(" outside the list");
        // The search box is left out because it may shrink below its preferred width; selects and
        // buttons may not.
        if (w != list->searchBox() && w->width() < w->sizeHint().width())
            problems << name + QStringLiteral(" squeezed");
        // Comparing only with parts placed earlier checks each pair once. Rectangles that merely
        // touch do not intersect and are not reported.
        for (const QRect &other : std::as_const(placed)) {
            if (other.intersects(r))
                problems << name + QStringLiteral(" overlaps");
        }
        placed << r;
    }
    return problems;
}

} // namespace

// A page with many filters in a narrow window: the toolbar and the pager
// wrap onto more lines instead of pushing the list wider than the window.
TEST(KvListToolbarView, ToolbarAndPagerWrapInANarrowWindow)
{
    Fixture f;
    QList<KvListFilter> filters;
    for (const char *key : {"status", "kind", "supplier", "store"}) {
        filters << KvListFilter{QString::fromLatin1(key), QStringLiteral("كل الحالات المسجلة"),
                                {{QStringLiteral("a"), QStringLiteral("مدفوعة بالكامل")}}, QString()};
    }
    f.list->setFilters(filters);
    f.showAndLoad();
    f.list->resize(900, 600);
    settleToolbar();
    // Positions in the wide window serve as the reference for the narrow one, so no pixel value
    // has to be written down.
    const int wideSearchTop = f.list->searchBox()->mapTo(f.list.get(), QPoint(0, 0)).y();
    const int wideGridTop = f.list->grid()->mapTo(f.list.get(), QPoint(0, 0)).y();

    f.list->resize(260, 700);
    settleToolbar();
    // Qt raises a requested size to the widget's minimum, so a toolbar that could not wrap would
    // leave the list wider than 260.
    EXPECT_EQ(f.list->width(), 260) << "the list does not force the window wider";
    const QStringList problems = misplacedParts(f.list.get());
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(f.list->searchBox()->mapTo(f.list.get(), QPoint(0, 0)).y(), wideSearchTop);
    EXPECT_GT(f.list->grid()->mapTo(f.list.get(), QPoint(0, 0)).y(), wideGridTop)
        << "the filters took more lines above the grid";
    // The page size select went below the page buttons.
    const QAbstractButton *next = f.button(QStringLiteral("›"));
    ASSERT_NE(next, nullptr);
    // The last pixel row of the button is y + height - 1: a button at 600 with height 30 ends at
    // 629, so the select must start at 630 or lower.
    EXPECT_GT(f.list->perPageSelect()->mapTo(f.list.get(), QPoint(0, 0)).y(),
              next->mapTo(f.list.get(), QPoint(0, 0)).y() + next->height() - 1);
}
