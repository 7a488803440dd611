// The sync-status section: its status texts, the rows of this pharmacy's
// queued writes (another pharmacy's are left out) in two time zones, reads
// that fail keeping what was shown, and "مزامنة الآن" saying so when the drain
// fails or the server could not be reached.

#include "settings_fixture.h"

#include "models/settings/sync_section.h"

#include <QCoro/QCoroTask>

#include <stdexcept>

using namespace vamlor;
using namespace vamlor::test::settings;
using models::SyncSection;

namespace {

// A connection state and a number of waiting writes, with the line the section must show for them.
struct TextCase
{
    bool online;
    int pending;
    const char *text;
};

class SyncTexts : public ::testing::TestWithParam<TextCase>
{};

TEST_P(SyncTexts, SayWhetherOnlineAndHowManyWait)
{
    const TextCase c = GetParam();
    EXPECT_EQ(SyncSection::statusText(c.online, c.pending), QString::fromUtf8(c.text));
}

// The noun after the number changes with the count: 3 and 12 take different Arabic forms. Offline
// with nothing waiting drops the second half of the line instead of saying 0.
INSTANTIATE_TEST_SUITE_P(States, SyncTexts,
                         ::testing::Values(TextCase{true, 0, "🟢 متصل ومتزامن بالكامل"},
                                           TextCase{true, 3, "🟡 جارٍ المزامنة — 3 عمليات متبقية"},
                                           TextCase{false, 0, "🔴 غير متصل"},
                                           TextCase{false, 12, "🔴 غير متصل — 12 عملية بانتظار المزامنة"}));

Record item(const char *json)
{
    return rec(json);
}

// A queue, a connectivity and a drain the test sets by hand.
struct FakeSync
{
    // "wifi" and "ethernet" count as online and "none" as offline, while an empty list leaves the
    // last known state alone.
    QStringList kinds{QStringLiteral("wifi")};
    bool connectivityFails = false;
    QList<Record> queue;
    bool queueFails = false;
    bool drainFails = false;
    std::optional<sync::SyncStatus> status;
    int drains = 0;

    // The closures hold a pointer to this object, so it must outlive the section and stay where it
    // is. They read the fields when called, which lets a test change a field between two
    // refreshes.
    SyncSection::Ports ports()
    {
        SyncSection::Ports p;
        p.connectivity = [this] {
            if (connectivityFails)
                throw std::runtime_error("cannot tell");
            return kinds;
        };
        p.queue = [this] {
            if (queueFails)
                throw std::runtime_error("outbox closed");
            return queue;
        };
        p.trySync = [this] {
            // Counted before the drain runs, so a drain that fails still counts as started.
            ++drains;
            return async::SharedTask<>(drain(drainFails));
        };
        p.lastStatus = [this] { return status; };
        return p;
    }
    // As a coroutine it keeps the exception inside the task, so the failure appears when the task
    // is awaited and not when trySync is called. The co_return is what makes it a coroutine,
    // although it never waits for anything.
    static QCoro::Task<> drain(bool fails)
    {
        if (fails)
            throw std::runtime_error("outbox folder cannot be written");
        co_return;
    }
};

class SyncSectionTest : public SettingsTest<>
{
protected:
    FakeSync fake_;
};

TEST_F(SyncSectionTest, ListsOnlyThisPharmacysItemsInQueueOrder)
{
    // Of the four items, q1 and q3 belong to pharmacy 7, q2 to pharmacy 8 and q4 to none. The ids
    // are texts here while kPid is a number, so the match must not depend on the kind of value.
    fake_.queue = {item(R"({"id":"q1","path":"/pharmacy-data/sales","description":"بيع INV-1","pharmacy_id":"7"})"),
                   item(R"({"id":"q2","path":"/pharmacy-data/stock","description":"ستوك","pharmacy_id":"8"})"),
                   item(R"({"id":"q3","path":"/pharmacy-data/customers","description":"","pharmacy_id":"7"})"),
                   item(R"({"id":"q4","path":"/auth/me","pharmacy_id":null})")};
    SyncSection section(kPid, fake_.ports());
    section.refresh();
    ASSERT_EQ(section.rows().size(), 2);
    EXPECT_EQ(section.rows().at(0).operation, s("بيع INV-1"));
    // No description: the request's path.
    EXPECT_EQ(section.rows().at(1).operation, QStringLiteral("/pharmacy-data/customers"));
    // The count comes from the rows kept, 2, and not from the 4 items in the queue.
    EXPECT_EQ(section.statusText(), s("🟡 جارٍ المزامنة — 2 عملية متبقية"));
}

TEST_F(SyncSectionTest, TimesAreLocalAndAMissingTimeShowsADash)
{
    // 2024-03-05 23:30 UTC.
    const Record at = item(R"({"path":"/x","queued_at":1709681400000})");
    const Record none = item(R"({"path":"/x"})");
    // A missing key and a null must look the same, and neither may be shown as a date.
    EXPECT_EQ(SyncSection::rowOf(none).savedAt, s("—"));
    EXPECT_EQ(SyncSection::rowOf(item(R"({"path":"/x","queued_at":null})")).savedAt, s("—"));
    // The expected text depends on the zone of the process. In other zones only this last check is
    // skipped; the dashes above have been checked by then.
    if (!inZone("Asia/Damascus") && !inZone("America/New_York"))
        GTEST_SKIP() << "runs in the two zones of tests/CMakeLists.txt";
    // At UTC+3 23:30 becomes 02:30 of the next day, and at UTC-5 it becomes 18:30 of the same day,
    // so a mistake in the zone would show in the date as well as in the hour.
    EXPECT_EQ(SyncSection::rowOf(at).savedAt,
              inZone("Asia/Damascus") ? QStringLiteral("06/03/2024 02:30") : QStringLiteral("05/03/2024 18:30"));
}

TEST_F(SyncSectionTest, FollowsConnectivityAndKeepsWhatFailedReadsCannotTell)
{
    // This time the pharmacy id is a number, the other form in which an item may carry it.
    fake_.queue = {item(R"({"path":"/a","pharmacy_id":7})")};
    SyncSection section(kPid, fake_.ports());
    section.refresh();
    EXPECT_TRUE(section.online());
    fake_.kinds = {QStringLiteral("none")};
    section.refresh();
    EXPECT_FALSE(section.online());
    EXPECT_EQ(section.statusText(), s("🔴 غير متصل — 1 عملية بانتظار المزامنة"));
    // An empty list says nothing: the flag stays.
    fake_.kinds = {};
    section.refresh();
    EXPECT_FALSE(section.online());
    // Both reads throw now. The refresh must absorb that and keep the offline flag and the one row
    // it had.
    fake_.connectivityFails = true;
    fake_.queueFails = true;
    section.refresh();
    EXPECT_FALSE(section.online());
    EXPECT_EQ(section.rows().size(), 1);
    // The queue still fails here, so this also shows that one failing read does not stop the other
    // from being taken over.
    fake_.connectivityFails = false;
    fake_.kinds = {QStringLiteral("ethernet")};
    section.refresh();
    EXPECT_TRUE(section.online());
}

TEST_F(SyncSectionTest, SyncNowIsRefusedOfflineAndStartsNothing)
{
    fake_.kinds = {QStringLiteral("none")};
    SyncSection section(kPid, fake_.ports());
    section.refresh();
    EXPECT_EQ(section.canSync().msg(), s("لا يوجد اتصال بالإنترنت حاليًا"));
    // canSync() only answers whether a sync may start; asking must not set off a drain.
    EXPECT_EQ(fake_.drains, 0);
}

struct DrainCase
{
    const char *name;
    bool drainFails;
    bool unreachable;
    bool ok;
    const char *message;
};

// The store fixture is built over the parameter class, so each case gets both a clean store and
// its DrainCase.
class SyncNow : public SettingsTest<::testing::TestWithParam<DrainCase>>
{};

TEST_P(SyncNow, SaysDoneOnlyWhenTheDrainReachedTheServer)
{
    const DrainCase c = GetParam();
    FakeSync fake;
    fake.drainFails = c.drainFails;
    // Only the last member differs between cases: it tells whether the server could not be
    // reached.
    fake.status = sync::SyncStatus{true, 1, false, c.unreachable};
    // A drain may end without an error and still have sent nothing, so the result has to depend on
    // the status as well as on the drain.
    const acc::OpResult<QString> done = finish(SyncSection::syncNow(fake.ports()));
    EXPECT_EQ(fake.drains, 1);
    EXPECT_EQ(done.isOk(), c.ok) << c.name;
    EXPECT_EQ(c.ok ? done.value() : done.msg(), QString::fromUtf8(c.message)) << c.name;
}

// With "no answer" the drain itself succeeds and the status causes the refusal. With "local
// failure" the drain throws, and the text of the exception becomes the message.
INSTANTIATE_TEST_SUITE_P(
    Drains, SyncNow,
    ::testing::Values(DrainCase{"sent", false, false, true, "اكتملت المزامنة"},
                      DrainCase{"no answer", false, true, false,
                                "تعذّر الوصول إلى الخادم — العمليات محفوظة وستُرسَل عند عودة الاتصال"},
                      DrainCase{"local failure", true, false, false, "outbox folder cannot be written"}));

TEST_F(SyncSectionTest, AStaffMemberAtTheControlsCannotStartASync)
{
    // The third argument answers whether a staff member is at the controls. The refusal must be
    // the same text the settings model gives.
    SyncSection section(kPid, fake_.ports(), [] { return true; });
    EXPECT_EQ(section.canSync().msg(), models::SettingsModel::ownerOnlyMessage());
}

} // namespace
