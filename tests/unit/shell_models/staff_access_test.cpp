/*
 * Checks what a staff member at the controls may see, how the person at the controls is switched,
 * and two pieces of the accounting store that report results: commit notices and operation
 * results. An access snapshot combines an optional active member with the list of users, and it
 * answers for pages, sections and figures. The switch is opened on such a snapshot, a person is
 * picked, and a password attempt then asks a backend. Here the backend is a fake that waits at a
 * gate, so a test can act during a verification; it must start the attempt before it releases the
 * gate and then run the event loop until the answer has arrived.
 */
#include "acc/accounting_db.h"
#include "acc/fresh_books.h"
#include "acc/op_result.h"
#include "models/access/active_staff.h"
#include "models/access/staff_access_snapshot.h"
#include "models/access/staff_switch.h"
#include "models/shell/shell_texts.h"
#include "core/async/detach.h"
#include "support/settle.h"
#include "support/signal_count.h"

#include "core/js/json.h"

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

namespace vamlor::test {
namespace {

using models::ActiveStaff;
using models::StaffAccessSnapshot;
using models::StaffSwitch;

// Parses one JSON object into a record. The store test uses it for customers as well as for users.
js::Record user(const char *json)
{
    return js::parseJson(QByteArray(json)).value.toMap();
}

// Three members with different gaps: the first has hidden pages and sections, the second has a
// number as id and is stopped, and the third has no status and a hiddenPages value that is not a
// list.
js::List users()
{
    return js::List{user("{\"id\":\"u1\",\"name\":\"سارة\",\"role\":\"cashier\",\"status\":\"نشط\","
                         "\"hiddenPages\":[\"/app/stock\",\"/app/reports?x=1\"],"
                         "\"hiddenSections\":[\"sales-list\",\"customers-debt-stat\",\"stock-value-stat\"]}"),
                    user("{\"id\":5,\"name\":\"خالد\",\"status\":\"متوقّف\"}"),
                    user("{\"id\":\"u3\",\"name\":\"ليلى\",\"hiddenPages\":\"not a list\"}")};
}

TEST(ActiveStaffTest, ReadsOnlyObjectsWithAnId)
{
    // A numeric id is read as text, and a missing name becomes an empty one. The id alone is
    // required.
    EXPECT_EQ(ActiveStaff::fromJsonString(QStringLiteral("{\"id\":5}")), (ActiveStaff{QStringLiteral("5"), QString()}));
    for (const char *bad : {"", "[]", "{\"name\":\"x\"}", "{\"id\":null}", "{broken"})
        EXPECT_EQ(ActiveStaff::fromJsonString(QString::fromUtf8(bad)), std::nullopt) << bad;
    const ActiveStaff s{QStringLiteral("u1"), QStringLiteral("سارة")};
    // What is written must read back as the same member, since the text form is all that is kept.
    EXPECT_EQ(ActiveStaff::fromJsonString(s.toJsonString()), s);
}

TEST(StaffAccessSnapshotTest, OwnerSeesEverything)
{
    // No active member means the owner. The hidden pages in the users' records must then have no
    // effect.
    const StaffAccessSnapshot owner(std::nullopt, users());
    for (const char *loc : {"/app/users", "/app/stock", "/app/reports"})
        EXPECT_FALSE(owner.isPageHidden(QString::fromUtf8(loc)));
    EXPECT_FALSE(owner.isSectionHidden(QStringLiteral("sales-list")));
    EXPECT_TRUE(owner.hiddenStatLabels(QStringLiteral("/app/stock")).isEmpty());
    EXPECT_FALSE(owner.isLocked());
}

TEST(StaffAccessSnapshotTest, StaffMemberRules)
{
    const StaffAccessSnapshot sara(ActiveStaff{QStringLiteral("u1"), QStringLiteral("سارة")}, users());
    const struct {
        const char *location;
        bool hidden;
    } pages[] = {
        {"/app/users?tab=2", true}, {"/app/stock?filter=low", true}, {"/app/stock", true},
        {"/app/reports", false}, // an entry with a query never matches
        {"/app/dashboard", false},  {"/app/sales", false},
    };
    // "/app/users" is closed to her although her record does not list it. The query is cut from
    // the location asked about, but not from the stored entry: "/app/stock?filter=low" matches
    // "/app/stock", while the stored "/app/reports?x=1" does not match "/app/reports".
    for (const auto &p : pages)
        EXPECT_EQ(sara.isPageHidden(QString::fromUtf8(p.location)), p.hidden) << p.location;
    EXPECT_TRUE(sara.isSectionHidden(QStringLiteral("sales-list")));
    // A section's key is turned into the heading shown on its page, and only for that page, so the
    // till gets nothing from "sales-list".
    EXPECT_EQ(sara.hiddenSectionMatches(QStringLiteral("/app/sales")), QStringList{QStringLiteral("جميع المبيعات")});
    EXPECT_TRUE(sara.hiddenSectionMatches(QStringLiteral("/app/till")).isEmpty());
    // One key can hide a figure on more than one page: the total of debts appears on both of
    // these.
    for (const char *page : {"/app/customers", "/app/customer-debts"})
        EXPECT_TRUE(sara.hiddenStatLabels(QString::fromUtf8(page)).contains(QStringLiteral("إجمالي الآجل (ل.س)")));
    EXPECT_TRUE(sara.hiddenStatLabels(QStringLiteral("/app/stock")).contains(QStringLiteral("قيمة المخزون (ل.س)")));
    // Stopped members are offered only while they are the one at the controls.
    EXPECT_EQ(sara.pickableUsers().size(), 2);
    // The id "5" must find the record whose id is the number 5; otherwise this snapshot would be
    // locked.
    const StaffAccessSnapshot khaled(ActiveStaff{QStringLiteral("5"), QString()}, users());
    EXPECT_EQ(khaled.pickableUsers().size(), 3);
    EXPECT_EQ(StaffAccessSnapshot::sectionTable().size(), 20);
}

TEST(StaffAccessSnapshotTest, FailsClosedWithoutAKnownMember)
{
    // A member whose record has disappeared must end in the same state as one who could not be
    // read. Treating either as the owner would open everything.
    const StaffAccessSnapshot gone(ActiveStaff{QStringLiteral("u404"), QStringLiteral("?")}, users());
    const StaffAccessSnapshot unreadable = StaffAccessSnapshot::locked(users());
    for (const StaffAccessSnapshot *s : {&gone, &unreadable}) {
        EXPECT_TRUE(s->isLocked());
        // The dashboard stays reachable, so a locked user still has a page to stand on, but its
        // sales figures are hidden.
        EXPECT_FALSE(s->isPageHidden(QStringLiteral("/app/dashboard")));
        EXPECT_TRUE(s->isPageHidden(QStringLiteral("/app/pos")));
        EXPECT_TRUE(s->isPageHidden(QStringLiteral("/app/stock")));
        EXPECT_TRUE(s->isSectionHidden(QStringLiteral("pos-cost-info")));
        EXPECT_TRUE(s->hiddenStatLabels(QStringLiteral("/app/dashboard")).contains(QStringLiteral("مبيعات اليوم (ل.س)")));
    }
}

// The chip in the ribbon names who is at the controls; with access failed
// closed it never claims the owner's full permissions.
TEST(StaffAccessSnapshotTest, ChipSaysWhoIsAtTheControls)
{
    const struct {
        const char *name;
        // Built without arguments, a snapshot is the owner's.
        StaffAccessSnapshot snapshot;
        const char *chip;
    } cases[] = {
        {"owner", StaffAccessSnapshot(), "🔑 المالك (كل الصلاحيات)"},
        {"member", StaffAccessSnapshot(ActiveStaff{QStringLiteral("u1"), QStringLiteral("سارة")}, users()),
         "👤 الموظف: سارة"},
        {"unreadable_member", StaffAccessSnapshot::locked(users()), "🔒 الصلاحيات مقفلة — اختر المستخدم"},
        {"member_record_gone", StaffAccessSnapshot(ActiveStaff{QStringLiteral("u404"), QStringLiteral("?")}, users()),
         "🔒 الصلاحيات مقفلة — اختر المستخدم"},
    };
    // Both locked cases give the same chip. The "?" stored as the missing member's name must not
    // appear as if it were a person.
    for (const auto &c : cases)
        EXPECT_EQ(models::ShellTexts::staffChipText(c.snapshot), QString::fromUtf8(c.chip)) << c.name;
}

// A server answer that the test releases when it wants.
class Gate : public QObject
{
    Q_OBJECT
public:
    // The signal is not remembered. Released before a call is waiting at the gate, it is lost and
    // the call would wait on, so an attempt must be started first.
    void release() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// Stands in for the server and for the step that puts the new person at the controls. It counts
// the calls, holds each answer back until the gate opens, and records who was switched to.
struct FakeServer
{
    Gate gate;
    int staffCalls = 0;
    int ownerCalls = 0;
    // By default the password is accepted, and the user's record comes back without a name.
    StaffSwitch::StaffReply reply{true, std::nullopt, user("{\"id\":\"u1\"}")};
    bool ownerAccepts = true;
    // Each completed switch in order; an entry without a member would mean the owner.
    QList<std::optional<ActiveStaff>> completed;

    StaffSwitch::Backend backend()
    {
        StaffSwitch::Backend b;
        // The closures only call static coroutines and pass the server as a pointer. If a closure
        // were itself the coroutine, its captures would be gone once the closure was destroyed,
        // while the coroutine still waited.
        b.staffSession = [this](QString, QString) { return staff(this); };
        b.ownerLogin = [this](QString) { return owner(this); };
        b.complete = [this](std::optional<ActiveStaff> m) { return complete(this, m); };
        return b;
    }
    static QCoro::Task<StaffSwitch::StaffReply> staff(FakeServer *s)
    {
        // Counted before the wait, so a test can see that the request was sent while its answer is
        // still held back.
        ++s->staffCalls;
        co_await qCoro(&s->gate, &Gate::opened);
        // Read only after the gate has opened, so a test may change the reply until then.
        co_return s->reply;
    }
    static QCoro::Task<bool> owner(FakeServer *s)
    {
        ++s->ownerCalls;
        co_await qCoro(&s->gate, &Gate::opened);
        co_return s->ownerAccepts;
    }
    static QCoro::Task<> complete(FakeServer *s, std::optional<ActiveStaff> m)
    {
        s->completed.append(m);
        co_return;
    }
};

class StaffSwitchTest : public ::testing::Test
{
protected:
    FakeServer server_;
    // Must be declared after server_: it is built from the server's backend, and it is destroyed
    // first, while the objects its callbacks point to still exist.
    StaffSwitch switch_{server_.backend()};
    const ActiveStaff sara_{QStringLiteral("u1"), QStringLiteral("سارة")};

    // Brings the panel to the password view: the owner is at the controls and picks a member. A
    // false result from pick() means that the panel stays open because a password is needed.
    void openOnSara()
    {
        switch_.open(StaffAccessSnapshot(std::nullopt, users()));
        ASSERT_FALSE(switch_.pick(sara_));
        ASSERT_TRUE(switch_.passwordView());
    }
};

TEST_F(StaffSwitchTest, PickingThePersonAtTheControlsClosesThePanel)
{
    switch_.open(StaffAccessSnapshot(std::nullopt, users()));
    Count closes(&switch_, &StaffSwitch::closeRequested);
    // The snapshot says that the owner is at the controls, so picking the owner changes nothing
    // and no password is asked.
    EXPECT_TRUE(switch_.pick(std::nullopt));
    EXPECT_EQ(closes.size(), 1);
    // Locked out, the owner row asks for the owner's password.
    switch_.open(StaffAccessSnapshot::locked(users()));
    // The same choice as above, but in a locked state nobody counts as being at the controls, so
    // it must not pass without a password.
    EXPECT_FALSE(switch_.pick(std::nullopt));
    EXPECT_EQ(switch_.heading(), QStringLiteral("🔑 كلمة مرور صاحب الصيدلية"));
}

TEST_F(StaffSwitchTest, EmptyPasswordSendsNothing)
{
    openOnSara();
    // The attempt ends without the gate being opened, which it could not do if it had asked the
    // server.
    ASSERT_TRUE(settle(switch_.attempt(QString())).ok());
    EXPECT_EQ(switch_.error(), QStringLiteral("أدخل كلمة المرور"));
    EXPECT_EQ(server_.staffCalls, 0);
}

TEST_F(StaffSwitchTest, OneVerificationAtATimeAndNoWayBackDuringIt)
{
    openOnSara();
    async::detach(switch_.attempt(QStringLiteral("pw")));
    // The first attempt is still held at the gate, so this one must end without a second request.
    async::detach(switch_.attempt(QStringLiteral("pw"))); // Enter pressed twice
    EXPECT_EQ(server_.staffCalls, 1);
    EXPECT_FALSE(switch_.canGoBack());
    // Must do nothing while the verification runs. Going back would let another person be picked
    // before the answer for this one arrives.
    switch_.back();
    EXPECT_TRUE(switch_.passwordView()) << "the list came back while a verification runs";
    server_.gate.release();
    // The answer continues through the event loop, so the test has to run it until the attempt is
    // over.
    ASSERT_TRUE(spinUntil([&] { return !switch_.running(); }));
    EXPECT_EQ(server_.completed.size(), 1);
}

TEST_F(StaffSwitchTest, AcceptedVerificationCompletesAfterThePanelClosed)
{
    openOnSara();
    Count switched(&switch_, &StaffSwitch::switched);
    async::detach(switch_.attempt(QStringLiteral("pw")));
    // The server may already have accepted the password when the panel closes, so closing must not
    // cancel the switch.
    switch_.close();
    server_.gate.release();
    ASSERT_TRUE(spinUntil([&] { return !server_.completed.isEmpty(); }));
    // The server's record has no name: the name shown in the list stays.
    EXPECT_EQ(server_.completed.first(), (std::optional<ActiveStaff>(sara_)));
    // The signal is sent although the panel is closed, so whoever shows the current person still
    // learns of the change.
    EXPECT_EQ(switched.size(), 1);
}

TEST_F(StaffSwitchTest, RefusalsShowTheServersMessageOrTheDefault)
{
    const struct {
        std::optional<QString> message;
        QString shown;
    } cases[] = {
        {QStringLiteral("محاولات كثيرة — انتظر دقيقة ثم أعد المحاولة"), QStringLiteral("محاولات كثيرة — انتظر دقيقة ثم أعد المحاولة")},
        {std::nullopt, QStringLiteral("كلمة مرور غير صحيحة")},
    };
    // The same switch serves both cases. Opening it again for each one also shows that a refusal
    // does not block the next attempt.
    for (const auto &c : cases) {
        server_.reply = StaffSwitch::StaffReply{false, c.message, std::nullopt};
        openOnSara();
        // Created anew in each round, so the expected count is 1 both times.
        Count refused(&switch_, &StaffSwitch::passwordRefused);
        async::detach(switch_.attempt(QStringLiteral("bad")));
        server_.gate.release();
        ASSERT_TRUE(spinUntil([&] { return !switch_.running(); }));
        EXPECT_EQ(switch_.error(), c.shown);
        EXPECT_EQ(refused.size(), 1);
    }
    EXPECT_TRUE(server_.completed.isEmpty());
}

TEST(StoreChangeNotice, TellsWhatEachCommittedOperationWrote)
{
    acc::FreshBooks books;
    acc::AccountingDB &db = books.store();
    QList<acc::BooksChange> told;
    // Called with the notice of each commit. It holds a reference to the list above, which must be
    // declared first.
    db.onCommitted = [&told](const acc::BooksChange &c) { told.append(c); };
    const QString key = acc::AccountingDB::kCustomers();
    {
        // Groups the writes below into one commit, which takes place when the object goes out of
        // scope. That is why the notice is looked for only after the closing brace.
        acc::AccountingDB::Operation op(db);
        db.accWriteAll(key, js::List{user("{\"id\":\"c1\",\"pharmacyId\":1}"), user("{\"id\":\"c2\",\"pharmacyId\":1}")});
        db.accReplace(key, user("{\"id\":\"c2\",\"pharmacyId\":1,\"name\":\"x\"}"));
        EXPECT_TRUE(told.isEmpty()) << "told before the commit";
    }
    ASSERT_EQ(told.size(), 1);
    ASSERT_TRUE(told.first().touches(key));
    // Both writes arrive in a single notice. The customer c2 was written twice, but the ids form a
    // set and name it once.
    EXPECT_EQ(told.first().collections.value(key).changed, (QSet<QString>{QStringLiteral("c1"), QStringLiteral("c2")}));
    EXPECT_FALSE(told.first().fromServer);

    // Without an Operation around it, a write is a commit of its own and is told at once.
    db.accRemove(key, js::Value(QStringLiteral("c1")));
    ASSERT_EQ(told.size(), 2);
    EXPECT_EQ(told.last().collections.value(key).removed, QSet<QString>{QStringLiteral("c1")});

    db.accWriteAllLocal(key, js::List{user("{\"id\":\"c9\",\"pharmacyId\":1}")});
    // This way of writing marks its notice as data from the server, which lets a listener tell it
    // from the user's own changes.
    EXPECT_TRUE(told.last().fromServer);

    // A rolled-back operation tells nothing.
    try {
        // The exception leaves the block before the operation has completed, so its destructor
        // undoes the write. The handler is empty because only the missing notice matters.
        acc::AccountingDB::Operation op(db);
        db.accPrepend(key, user("{\"id\":\"c10\",\"pharmacyId\":1}"));
        throw acc::AccError(QStringLiteral("no"));
    } catch (const acc::AccError &) {
    }
    // Still the three from before: the grouped operation, the removal and the local write.
    EXPECT_EQ(told.size(), 3);
}

TEST(OpResultTest, RefusalsCarryTheUsersMessage)
{
    const auto ok = acc::refusingOnError([] { return 5; });
    EXPECT_TRUE(ok.isOk());
    EXPECT_EQ(ok.value(), 5);
    // The return type has to be written out because the body only throws, and the result would
    // otherwise carry no int. The text of the AccError becomes the message of the refusal.
    const auto refused = acc::refusingOnError([]() -> int { throw acc::AccError(QStringLiteral("مرفوض")); });
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.msg(), QStringLiteral("مرفوض"));
    // A body that answers with a result of its own gives it as it is, not nested.
    const auto passed = acc::refusingOnError([] { return acc::OpResult<int>::refused(QStringLiteral("لا")); });
    // Checked while compiling: a result wrapped in another result would be a different type.
    // decay_t removes the const of the variable before the comparison.
    static_assert(std::is_same_v<std::decay_t<decltype(passed)>, acc::OpResult<int>>);
    EXPECT_EQ(passed.msg(), QStringLiteral("لا"));
    // A successful result is passed through in the same way, so one call to value() reaches the 7.
    EXPECT_EQ(acc::refusingOnError([] { return acc::OpResult<int>::ok(7); }).value(), 7);
}

} // namespace
} // namespace vamlor::test

#include "staff_access_test.moc"
