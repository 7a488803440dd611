/*
 * Drives a paged list controller against a scripted loader and checks which loads it sends, whose
 * reply it shows, and what the message, pager and summary say. The fake server records the
 * parameters of each call and holds its promise, so a test decides when, in what order and how a
 * call ends. Replies reach the controller through the event loop, so tests spin or settle between
 * answering and checking. Calls are numbered from 0, and after startLoaded the next one is number
 * 1.
 */
#include "models/kit/kv_list_toolbar_controller.h"

#include "core/api/api_exception.h"
#include "support/settle.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

using namespace vamlor::models;
using vamlor::js::List;
using vamlor::js::Record;
using vamlor::test::spinUntil;

namespace {

// A loader whose replies the test hands out one by one, in any order.
class FakeServer
{
public:
    // Its index in calls is the handle that reply, fail and param take. The promise is shared with
    // the waiting coroutine, so it lives as long as either needs it.
    struct Call
    {
        Record params;
        std::shared_ptr<QPromise<ListPage>> promise;
    };
    QList<Call> calls;

    KvListToolbarController::Loader loader()
    {
        // The lambda is not a coroutine itself. It hands this and the parameters to a static one,
        // whose arguments are kept in the coroutine frame, so a suspended call does not depend on
        // the closure staying alive.
        return [this](Record params) { return serve(this, std::move(params)); };
    }

    void reply(int call, ListPage page)
    {
        // The result must go in before finish, because a finished promise takes no more results.
        // Answer each call once.
        calls[call].promise->addResult(std::move(page));
        calls[call].promise->finish();
    }

    void fail(int call, std::exception_ptr error)
    {
        // The stored exception is rethrown at the co_await in serve and so reaches the controller
        // as a failed load.
        calls[call].promise->setException(std::move(error));
        calls[call].promise->finish();
    }

    QString param(int call, const char *key) const
    {
        const QCborValue v = calls[call].params.value(QString::fromLatin1(key));
        // Integers become decimal text, so page numbers and search texts compare alike. Any other
        // non-string reads as empty, so check the keys where absent and empty must be told apart.
        return v.isInteger() ? QString::number(v.toInteger()) : v.toString();
    }

private:
    static QCoro::Task<ListPage> serve(FakeServer *server, Record params)
    {
        auto promise = std::make_shared<QPromise<ListPage>>();
        promise->start();
        // The call is recorded before the coroutine suspends, which lets tests count calls right
        // after the action that caused them.
        server->calls.append({std::move(params), promise});
        co_return co_await promise->future();
    }
};

// Lets queued work (future watchers, zero timers) run without waiting for
// anything in particular.
void settle()
{
    // Several rounds, because handling one event can queue another. It returns even if nothing
    // happened, which suits checks that something did not occur.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The item count is independent of the total, so a test can mark a reply by its number of rows.
ListPage pageOf(qint64 page, int items, qint64 total = 45, qint64 perPage = 20)
{
    ListPage p;
    for (int i = 0; i < items; ++i)
        p.items.append(QStringLiteral("item %1-%2").arg(page).arg(i));
    p.total = total;
    p.page = page;
    p.perPage = perPage;
    // Division rounded up: (45 + 19) / 20 = 3 pages, and a total of 0 gives 0.
    p.lastPage = (total + perPage - 1) / perPage;
    return p;
}

class ListController : public ::testing::Test
{
protected:
    // Declared before the controller and so destroyed after it, because the loader holds a plain
    // pointer to this object.
    FakeServer server;
    KvListToolbarController controller;

    void SetUp() override
    {
        controller.setLoader(server.loader());
        controller.setEmptyText(QStringLiteral("لا توجد بيانات"));
        // A short pause, so tests that wait for a delayed search stay quick.
        controller.setDebounceMs(20);
    }

    // Starts the list and answers its first load with page 1.
    void startLoaded()
    {
        controller.start();
        ASSERT_EQ(server.calls.size(), 1);
        server.reply(0, pageOf(1, 20));
        // The loading text disappears only once the reply has been applied, so its absence marks
        // the end of the load.
        ASSERT_TRUE(spinUntil([&] { return !controller.message(); }));
    }
};

TEST_F(ListController, FirstLoadSendsFiltersAfterTheFixedKeysAndShowsLoading)
{
    KvListFilter status{QStringLiteral("status"), QStringLiteral("كل الحالات"), {}, QStringLiteral("open")};
    KvListFilter kind{QStringLiteral("kind"), QStringLiteral("الكل"), {}, {}};
    controller.setFilters({status, kind});
    controller.editSearch(QStringLiteral("  asp  "));
    controller.start();

    ASSERT_EQ(server.calls.size(), 1);
    // The order of the keys matters here, not just their presence. The list also proves that kind
    // is sent although its value is empty.
    EXPECT_EQ(server.calls[0].params.keys(),
              (QList<QCborValue>{QStringLiteral("q"), QStringLiteral("page"), QStringLiteral("per_page"),
                                 QStringLiteral("status"), QStringLiteral("kind")}));
    // The typed text was "  asp  "; it is trimmed before sending.
    EXPECT_EQ(server.param(0, "q"), QStringLiteral("asp"));
    EXPECT_EQ(server.calls[0].params.value(QStringLiteral("page")).toInteger(), 1);
    EXPECT_EQ(server.calls[0].params.value(QStringLiteral("per_page")).toInteger(), 20);
    EXPECT_EQ(server.param(0, "status"), QStringLiteral("open"));
    EXPECT_EQ(server.param(0, "kind"), QString());
    EXPECT_EQ(controller.message(), QStringLiteral("جارٍ التحميل..."));

    // An answer with no rows is a success: the empty text replaces the loading text, and the
    // summary counts from 0 to 0.
    server.reply(0, pageOf(1, 0, 0));
    ASSERT_TRUE(spinUntil([&] { return controller.message() != QStringLiteral("جارٍ التحميل..."); }));
    EXPECT_EQ(controller.message(), QStringLiteral("لا توجد بيانات"));
    EXPECT_FALSE(controller.failed());
    EXPECT_EQ(controller.summaryText(), QStringLiteral("عرض ٠–٠ من ٠"));
}

// Three loads overlap (pages 1, 2, 3); their replies arrive in the order of
// the case. Only the newest load's outcome may show.
struct OrderCase
{
    const char *name;
    QList<int> order;
    bool olderFail; // the two older loads fail instead of answering
};

// WithParamInterface is used because ListController already derives from Test; TestWithParam would
// bring in a second Test base.
class OutOfOrderReplies : public ListController, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(OutOfOrderReplies, OnlyTheNewestLoadIsApplied)
{
    controller.start();
    controller.goToPage(2);
    controller.goToPage(3);
    // Changing page does not wait for the load in progress, so all three calls are open at once.
    ASSERT_EQ(server.calls.size(), 3);
    EXPECT_EQ(server.param(2, "page"), QStringLiteral("3"));

    for (const int call : GetParam().order) {
        // Call 2 is the newest and always succeeds; only calls 0 and 1 can fail.
        if (call != 2 && GetParam().olderFail)
            server.fail(call, std::make_exception_ptr(std::runtime_error("old failure")));
        else
            server.reply(call, pageOf(call + 1, call + 1));
        // Lets each reply arrive before the next is sent; otherwise the order of the case would
        // not be tested.
        settle();
    }
    ASSERT_TRUE(spinUntil([&] { return !controller.message(); }));
    settle();

    EXPECT_EQ(controller.page(), 3);
    EXPECT_EQ(controller.items().size(), 3);
    EXPECT_FALSE(controller.failed());
    EXPECT_FALSE(controller.message().has_value());
    EXPECT_EQ(controller.total(), 45);
}

INSTANTIATE_TEST_SUITE_P(Lists, OutOfOrderReplies,
                         ::testing::Values(OrderCase{"in_order", {0, 1, 2}, false},
                                           OrderCase{"newest_first", {2, 1, 0}, false},
                                           OrderCase{"newest_between", {1, 2, 0}, false},
                                           OrderCase{"older_errors_after_newest", {2, 0, 1}, true},
                                           OrderCase{"older_errors_before_newest", {0, 1, 2}, true}),
                         vamlor::test::CaseName());

TEST_F(ListController, QuickTypingMakesOneLoadOnPageOne)
{
    startLoaded();
    // Leaves page 1 first, so the return to it by the search can be seen.
    controller.goToPage(3);
    server.reply(1, pageOf(3, 5));
    ASSERT_TRUE(spinUntil([&] { return controller.page() == 3; }));

    controller.editSearch(QStringLiteral("a"));
    controller.editSearch(QStringLiteral("ab"));
    controller.editSearch(QStringLiteral("abc"));
    EXPECT_EQ(server.calls.size(), 2) << "no load before the pause";
    EXPECT_TRUE(controller.isSearchPending());

    ASSERT_TRUE(spinUntil([&] { return server.calls.size() == 3; }));
    // Gives a surplus load from the earlier edits time to show up before the count is checked
    // again.
    settle();
    EXPECT_EQ(server.calls.size(), 3);
    EXPECT_EQ(server.param(2, "q"), QStringLiteral("abc"));
    EXPECT_EQ(server.param(2, "page"), QStringLiteral("1"));
}

struct OutsideCase
{
    const char *name;
    QStringList notifications;
    int loads; // loads after the first
    const char *lastQuery;
};

class OutsideSearch : public ListController, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(OutsideSearch, OnlyANewTrimmedTextSearches)
{
    startLoaded();
    for (const QString &text : GetParam().notifications)
        controller.followOutsideSearch(text);
    // The result is ignored on purpose: in the cases without a load no search is pending, and the
    // wait ends at once.
    spinUntil([&] { return !controller.isSearchPending(); });
    settle();
    // Takes off the load made by startLoaded.
    EXPECT_EQ(server.calls.size() - 1, GetParam().loads);
    if (GetParam().loads > 0) {
        EXPECT_EQ(server.param(int(server.calls.size()) - 1, "q"), QString::fromUtf8(GetParam().lastQuery));
    }
}

// A null or blank text trims to the empty search already in force and starts nothing. "d" and "do"
// follow each other within the pause and end in one load for the last text.
INSTANTIATE_TEST_SUITE_P(Lists, OutsideSearch,
                         ::testing::Values(OutsideCase{"caret_moves_only", {QString(), QString()}, 0, ""},
                                           OutsideCase{"blanks_only", {QStringLiteral("   ")}, 0, ""},
                                           OutsideCase{"typed_word", {QStringLiteral("d"), QStringLiteral("do")}, 1, "do"},
                                           OutsideCase{"trailing_blank_after_word",
                                                       {QStringLiteral("do"), QStringLiteral("do ")}, 1, "do"}),
                         vamlor::test::CaseName());

struct ErrorCase
{
    const char *name;
    // A function rather than a ready exception, so it is created when the case runs and not while
    // the table is built.
    std::function<std::exception_ptr()> error;
    const char *shown;
};

class LoadErrors : public ListController, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(LoadErrors, ShowPrefixAndMessageAndHidePager)
{
    startLoaded();
    const List before = controller.items();
    controller.reload();
    ASSERT_EQ(server.calls.size(), 2);
    server.fail(1, GetParam().error());
    ASSERT_TRUE(spinUntil([&] { return controller.failed(); }));
    EXPECT_EQ(controller.message(), QString::fromUtf8(GetParam().shown));
    // -1 means the total is unknown, as opposed to 0 for an empty list.
    EXPECT_EQ(controller.total(), -1);
    EXPECT_FALSE(controller.showsPager());
    EXPECT_EQ(controller.items(), before) << "old items stay, hidden behind the message";
}

// All three kinds of exception put their own text behind the same prefix; the plain runtime_error
// checks that this is not limited to the API types.
INSTANTIATE_TEST_SUITE_P(
    Lists, LoadErrors,
    ::testing::Values(
        ErrorCase{"api_message",
                  [] {
                      return std::make_exception_ptr(vamlor::api::ApiException(
                          QStringLiteral("لا يوجد اتصال بالإنترنت حاليًا"), std::nullopt, {}, true));
                  },
                  "خطأ: لا يوجد اتصال بالإنترنت حاليًا"},
        ErrorCase{"queued_message",
                  [] { return std::make_exception_ptr(vamlor::api::QueuedException(QStringLiteral("حُفظ"))); },
                  "خطأ: حُفظ"},
        ErrorCase{"other_error_text", [] { return std::make_exception_ptr(std::runtime_error("bad reply")); },
                  "خطأ: bad reply"}),
    vamlor::test::CaseName());

TEST_F(ListController, OnLoadedThrowingShowsTheError)
{
    // The reply itself succeeds; the failure comes from the handler, and it must end in the error
    // state like a failed load.
    controller.setOnLoaded([](const ListPage &) { throw std::runtime_error("handler broke"); });
    controller.start();
    server.reply(0, pageOf(1, 3));
    ASSERT_TRUE(spinUntil([&] { return controller.failed(); }));
    EXPECT_EQ(controller.message(), QStringLiteral("خطأ: handler broke"));
}

TEST_F(ListController, SilentRefreshKeepsRowsUntilTheReply)
{
    QObject notifier;
    // objectNameChanged merely serves as a signal that is easy to emit: setObjectName with a new
    // name fires it.
    controller.followRefresh(&notifier, &QObject::objectNameChanged);
    startLoaded();

    notifier.setObjectName(QStringLiteral("changed"));
    // The signal starts the load directly, without a turn of the event loop.
    ASSERT_EQ(server.calls.size(), 2);
    EXPECT_FALSE(controller.message().has_value()) << "rows stay on screen";
    EXPECT_EQ(controller.items().size(), 20);
    server.reply(1, pageOf(1, 7));
    ASSERT_TRUE(spinUntil([&] { return controller.items().size() == 7; }));
}

TEST_F(ListController, RefreshAfterStopLoadsNothing)
{
    QObject notifier;
    controller.followRefresh(&notifier, &QObject::objectNameChanged);
    startLoaded();
    // The connection to the notifier was made before start, yet after stop its signal must have no
    // effect.
    controller.stop();
    notifier.setObjectName(QStringLiteral("changed"));
    EXPECT_EQ(server.calls.size(), 1);
}

// The fixture does not start the controller, so each call here meets one that is not attached.
TEST_F(ListController, OperationsDoNothingWhileDetached)
{
    controller.reset();
    controller.setFilter(QStringLiteral("k"), QStringLiteral("v"));
    controller.search();
    controller.goToPage(2);
    controller.choosePerPage(QStringLiteral("50"));
    controller.editSearch(QStringLiteral("x"));
    auto task = controller.reload();
    settle();
    // The task must already be finished; a caller awaiting it would otherwise wait for a load that
    // never starts.
    EXPECT_TRUE(task.isReady());
    EXPECT_TRUE(server.calls.isEmpty());
    EXPECT_FALSE(controller.isSearchPending());
}

TEST_F(ListController, ReplyAfterStopIsDropped)
{
    controller.start();
    controller.stop();
    server.reply(0, pageOf(1, 20));
    settle();
    // A dropped reply changes nothing at all, so even the loading text from start remains.
    EXPECT_EQ(controller.message(), QStringLiteral("جارٍ التحميل..."));
    EXPECT_TRUE(controller.items().isEmpty());
}

TEST_F(ListController, ReplyAfterControllerIsGoneIsDropped)
{
    auto doomed = std::make_unique<KvListToolbarController>();
    doomed->setLoader(server.loader());
    doomed->start();
    // The controller goes while its load is still open; the promise lives on in the server's call
    // list and is answered afterwards.
    doomed.reset();
    server.reply(0, pageOf(1, 20));
    settle(); // must not touch the deleted controller
    SUCCEED();
}

TEST_F(ListController, ReloadCompletesWithItsLoad)
{
    startLoaded();
    auto task = controller.reload();
    EXPECT_FALSE(task.isReady());
    server.reply(1, pageOf(1, 2));
    // Runs the event loop until the task ends. The rows are checked straight after, so they must
    // be in place by the time the task completes.
    QCoro::waitFor(task);
    EXPECT_EQ(controller.items().size(), 2);
}

struct ResetCase
{
    const char *name;
    bool keepSearch;
    const char *expectedQ;
    const char *expectedStatus;
};

class ResetList : public ListController, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(ResetList, GoesToPageOneAndClearsUnlessKept)
{
    // Only status is declared as a filter. The key extra is set later without a declaration, and
    // reset treats the two differently.
    controller.setFilters({KvListFilter{QStringLiteral("status"), QStringLiteral("الكل"), {}, {}}});
    startLoaded();
    controller.editSearch(QStringLiteral("para"));
    controller.search();
    controller.setFilter(QStringLiteral("status"), QStringLiteral("paid"));
    controller.setFilter(QStringLiteral("extra"), QStringLiteral("x"));
    controller.goToPage(2);
    QStringList echoed;
    // Connected only after the edits above, so the list holds just what reset emits.
    QObject::connect(&controller, &KvListToolbarController::searchTextChanged,
                     [&](const QString &t) { echoed.append(t); });

    controller.reset(GetParam().keepSearch);
    // The earlier loads are left unanswered, since only the parameters of the newest request
    // matter here.
    const int last = int(server.calls.size()) - 1;
    EXPECT_EQ(server.param(last, "page"), QStringLiteral("1"));
    EXPECT_EQ(server.param(last, "q"), QString::fromUtf8(GetParam().expectedQ));
    EXPECT_EQ(server.param(last, "status"), QString::fromUtf8(GetParam().expectedStatus));
    EXPECT_EQ(server.param(last, "extra"), QStringLiteral("x")) << "a key no filter declares stays";
    // Clearing announces one empty text so that a view can follow; keeping the search must
    // announce nothing.
    EXPECT_EQ(echoed, GetParam().keepSearch ? QStringList() : QStringList{QString()});

    // The view echoing the cleared text back is no new search.
    controller.editSearch(controller.searchText());
    EXPECT_FALSE(controller.isSearchPending());
}

INSTANTIATE_TEST_SUITE_P(Lists, ResetList,
                         ::testing::Values(ResetCase{"clears_search_and_filters", false, "", ""},
                                           ResetCase{"keeps_search_and_filters", true, "para", "paid"}),
                         vamlor::test::CaseName());

struct ParamsCase
{
    const char *name;
    std::function<void(KvListToolbarController &)> act;
    const char *page;
    const char *perPage;
};

class ParamsAfterInput : public ListController, public ::testing::WithParamInterface<ParamsCase> {};

TEST_P(ParamsAfterInput, PageAndSizeSent)
{
    startLoaded();
    // Starting from page 3 tells apart the inputs that return to page 1 from those that keep the
    // page.
    controller.goToPage(3);
    GetParam().act(controller);
    const int last = int(server.calls.size()) - 1;
    EXPECT_EQ(server.param(last, "page"), QString::fromUtf8(GetParam().page));
    EXPECT_EQ(server.param(last, "per_page"), QString::fromUtf8(GetParam().perPage));
}

// A page size that is not a number falls back to 20 but still returns to page 1. A filter whose
// key is page overrides the page number, so 7 is sent instead of 1.
INSTANTIATE_TEST_SUITE_P(
    Lists, ParamsAfterInput,
    ::testing::Values(
        ParamsCase{"page_size_number", [](auto &c) { c.choosePerPage(QStringLiteral("50")); }, "1", "50"},
        ParamsCase{"page_size_not_a_number", [](auto &c) { c.choosePerPage(QStringLiteral("all")); }, "1", "20"},
        ParamsCase{"filter_back_to_page_one", [](auto &c) { c.setFilter(QStringLiteral("s"), QStringLiteral("x")); },
                   "1", "20"},
        ParamsCase{"filter_named_page_replaces_it",
                   [](auto &c) { c.setFilter(QStringLiteral("page"), QStringLiteral("7")); }, "7", "20"},
        ParamsCase{"search_back_to_page_one", [](auto &c) { c.search(); }, "1", "20"},
        ParamsCase{"reload_keeps_page", [](auto &c) { c.reload(); }, "3", "20"}),
    vamlor::test::CaseName());

TEST_F(ListController, SummaryCountsWithTheReplysPageSize)
{
    startLoaded();
    controller.choosePerPage(QStringLiteral("50"));
    // The reply reports a size of 20 although 50 was requested. Page 2 then covers (2 - 1) * 20 +
    // 1 = 21 to 40; counting with 50 would start at 51.
    server.reply(1, pageOf(2, 20, 45, 20));
    ASSERT_TRUE(spinUntil([&] { return controller.page() == 2; }));
    EXPECT_EQ(controller.perPage(), 50);
    EXPECT_EQ(controller.summaryText(), QStringLiteral("عرض ٢١–٤٠ من ٤٥"));
}

TEST_F(ListController, SearchLoadsAtOnceAndCancelsThePendingOne)
{
    startLoaded();
    controller.editSearch(QStringLiteral("ib"));
    controller.search();
    // The load goes out inside search itself, with no pause, and carries the text that was still
    // waiting.
    EXPECT_EQ(server.calls.size(), 2);
    EXPECT_FALSE(controller.isSearchPending());
    EXPECT_EQ(server.param(1, "q"), QStringLiteral("ib"));
}

TEST_F(ListController, PageSourceServesPagesOfAHeldList)
{
    List held;
    for (int i = 0; i < 25; ++i)
        held.append(i);
    QList<Record> asked;
    // Takes the place of the loader set in SetUp, as the empty call list at the end confirms. Both
    // locals are captured by reference, so no load may run after the test body.
    controller.setPageSource([&](const Record &params) {
        asked.append(params);
        return ListPage::local(held, params);
    });
    controller.start();
    ASSERT_TRUE(spinUntil([&] { return !controller.message(); }));
    EXPECT_EQ(controller.items().size(), 20);
    EXPECT_EQ(controller.total(), 25);

    controller.goToPage(2);
    ASSERT_TRUE(spinUntil([&] { return controller.page() == 2 && controller.items().size() == 5; }));
    // The items are 0 to 24, so page 2 begins with 20 and holds the remaining five.
    EXPECT_EQ(controller.items().first().toInteger(), 20);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked.last().value(QStringLiteral("page")).toInteger(), 2);
    EXPECT_TRUE(server.calls.isEmpty());
}

} // namespace
