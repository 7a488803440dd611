// The users page's model over a small store: the table's rows, the role
// labels, adding with its refusals, stopping and deleting, the edit dialog's
// save, the owner-only rule and the activity search. A write the disk cannot
// take is refused with the store's message and changes nothing.

#include "users_fixture.h"

#include "core/js/js_values.h"
#include "models/users/user_edit.h"
#include "models/users/user_roles.h"
#include "support/failing_persistence.h"

using namespace vamlor;
using namespace vamlor::test::users;
using models::UserEdit;
using models::UserRoles;
using models::UsersModel;

namespace {

// Leaves out status, last login and pharmacy, so a test adds only what it needs; store() fills in
// pharmacy 7. The hash is a plain marker text that no password is checked against, only compared
// to see whether it was replaced.
Record member(const char *id, const char *name, const char *username, const char *role)
{
    Record r;
    r.insert(QStringLiteral("id"), s(id));
    r.insert(QStringLiteral("name"), s(name));
    r.insert(QStringLiteral("username"), s(username));
    r.insert(QStringLiteral("role"), s(role));
    r.insert(QStringLiteral("passwordHash"), QStringLiteral("stored-hash"));
    return r;
}

class UsersModelTest : public UsersTest<>
{
protected:
    void SetUp() override
    {
        // The base class has to prepare the store before any member is put into it.
        UsersTest::SetUp();
        Record stopped = member("usr1", "سامر", "samer", "cashier");
        stopped.insert(QStringLiteral("status"), s("متوقّف"));
        stopped.insert(QStringLiteral("lastLogin"), localIso(2026, 3, 18, 9, 30));
        // store() prepends from the last to the first, so the members end up in the order written
        // here: usr1, usr2, usr3.
        store({stopped, member("usr2", "ليلى", "Layla", "head_pharmacist"), member("usr3", "رامي", "rami", "auditor")});
        Record other = member("usr9", "غريب", "stranger", "owner");
        // store() sets the pharmacy only where it is missing, so this member stays with pharmacy
        // 8. He is there to show that the page of pharmacy 7 neither lists, counts nor changes
        // him.
        other.insert(QStringLiteral("pharmacyId"), Value(8));
        store({other});
    }
    static qsizetype storedCount() { return db().getUsers(kPid).size(); }
    static qsizetype logCount() { return db().getActivityLog(kPid).size(); }
};

TEST_F(UsersModelTest, RowsShowThePharmacysMembersInStoredOrder)
{
    const QList<UsersModel::Row> rows = model().rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0).number, QStringLiteral("1"));
    EXPECT_EQ(rows.at(0).name, s("سامر"));
    EXPECT_EQ(rows.at(0).roleLabel, s("الموظف/الكاشير"));
    // Only the day is shown; the stored 9:30 is left out.
    EXPECT_EQ(rows.at(0).lastLogin, QStringLiteral("18/03/2026"));
    EXPECT_EQ(rows.at(0).status, s("متوقّف"));
    EXPECT_TRUE(rows.at(0).stopped);
    // No status counts as active; never logged in shows a dash.
    EXPECT_EQ(rows.at(1).status, s("نشط"));
    EXPECT_FALSE(rows.at(1).stopped);
    EXPECT_EQ(rows.at(1).lastLogin, s("—"));
    // A role this program does not know shows its key.
    EXPECT_EQ(rows.at(2).roleLabel, QStringLiteral("auditor"));
    EXPECT_EQ(rows.at(2).number, QStringLiteral("3"));
}

TEST(UserRoles, LabelsAndPermissionLinesOfEveryRole)
{
    struct Case
    {
        const char *key;
        const char *label;
        const char *permissions;
    };
    // The last two cases are not in the role table. An unknown key is shown as its own label but
    // has no permissions to list, while an empty key gives a dash for both.
    const QList<Case> cases = {
        {"owner", "المالك", "all"},
        {"head_pharmacist", "الصيدلاني الرئيسي", "stock، sales، purchases، reports، customers، suppliers، compounding"},
        {"pharmacist", "صيدلاني عادي", "sales، purchases، compounding"},
        {"cashier", "الموظف/الكاشير", "sales، till"},
        {"accountant", "المحاسب", "reports، expenses"},
        {"sales_manager", "مدير المبيعات", "reports:sales"},
        {"auditor", "auditor", "—"},
        {"", "—", "—"},
    };
    QStringList order;
    for (const models::UserRole &role : UserRoles::all())
        order.append(role.key);
    // The order is checked as well as the content, and the default key below is the third entry,
    // not the first.
    EXPECT_EQ(order, (QStringList{"owner", "head_pharmacist", "pharmacist", "cashier", "accountant", "sales_manager"}));
    for (const Case &c : cases) {
        EXPECT_EQ(UserRoles::label(s(c.key)), s(c.label)) << c.key;
        EXPECT_EQ(UserRoles::permissionLine(s(c.key)), s(c.permissions)) << c.key;
    }
    EXPECT_EQ(UserRoles::defaultKey(), QStringLiteral("pharmacist"));
}

TEST_F(UsersModelTest, AddRefusesMissingFieldsAndTakenUsernamesAndWritesNothing)
{
    struct Case
    {
        const char *name;
        const char *username;
        const char *password;
        const char *refusal;
    };
    // Fields of blanks count as missing, and " rami " is trimmed before it is compared with the
    // stored usernames, so it is taken as well.
    const QList<Case> cases = {
        {"", "nour", "1234", "املأ كل الحقول"},
        {"نور", "  ", "1234", "املأ كل الحقول"},
        {"نور", "nour", "   ", "املأ كل الحقول"},
        {"نور", "rami", "1234", "اسم المستخدم مستخدم بالفعل"},
        {"نور", " rami ", "1234", "اسم المستخدم مستخدم بالفعل"},
    };
    for (const Case &c : cases) {
        const acc::OpResult<> r = finished(model().add({s(c.name), s(c.username), s(c.password), QStringLiteral("cashier")}));
        ASSERT_FALSE(r.isOk()) << c.username;
        EXPECT_EQ(r.msg(), s(c.refusal)) << c.username;
    }
    // Checked once after all five refusals: still the three members from SetUp, and no log line.
    EXPECT_EQ(storedCount(), 3);
    EXPECT_EQ(logCount(), 0);
}

TEST_F(UsersModelTest, AddStoresAnActiveMemberWithAHashAndLogsIt)
{
    // Usernames differ in letter case: "layla" is not "Layla". Another
    // pharmacy's "stranger" does not count.
    for (const char *username : {" layla ", "stranger"})
        ASSERT_TRUE(finished(model().add({s(" نور "), s(username), s(" سر123 "), QStringLiteral("accountant")})).isOk());
    const List users = db().getUsers(kPid);
    // Three members from SetUp and the two just added; the second username is in use only in
    // pharmacy 8, so it is free here.
    ASSERT_EQ(users.size(), 5);
    // New members go to the front: "stranger" was added last and is at 0, so "layla" is at 1. The
    // log below is ordered the same way.
    const Record added = users.at(1).toMap();
    EXPECT_EQ(added.value(QStringLiteral("name")), Value(s("نور")));
    // The username was typed with blanks around it and is stored without them, as is the name
    // above.
    EXPECT_EQ(added.value(QStringLiteral("username")), Value(QStringLiteral("layla")));
    EXPECT_EQ(added.value(QStringLiteral("role")), Value(QStringLiteral("accountant")));
    EXPECT_EQ(added.value(QStringLiteral("status")), Value(s("نشط")));
    EXPECT_TRUE(added.value(QStringLiteral("lastLogin")).isNull());
    // An empty list is written at once, so a new member starts with no hidden pages.
    EXPECT_EQ(added.value(QStringLiteral("hiddenPages")), Value(List()));
    // The password is kept only as a hash of the trimmed text.
    EXPECT_FALSE(added.contains(QStringLiteral("password")));
    EXPECT_TRUE(db().verifyUserPassword(added.value(QStringLiteral("id")), s("سر123")));
    const List log = db().getActivityLog(kPid);
    ASSERT_EQ(log.size(), 2);
    const Record entry = log.at(1).toMap();
    EXPECT_EQ(entry.value(QStringLiteral("userName")), Value(s("نور")));
    EXPECT_EQ(entry.value(QStringLiteral("action")), Value(s("إضافة مستخدم جديد")));
    // The log names the role by its label, not by the key accountant that is stored.
    EXPECT_EQ(entry.value(QStringLiteral("details")), Value(s("الدور: المحاسب")));
}

TEST_F(UsersModelTest, WritesTheDiskCannotTakeAreRefusedAndChangeNothing)
{
    // A full copy rather than a count, so that a half-done toggle or edit would also show.
    const List before = db().getUsers(kPid);
    {
        // The disk is full only while this object lives. The checks after the block run with a
        // working store again.
        test::FullDisk disk;
        const QList<std::pair<const char *, acc::OpResult<>>> results = {
            {"add", finished(model().add({s("نور"), s("nour"), s("1234"), QStringLiteral("cashier")}))},
            {"toggle", model().toggle(Value(QStringLiteral("usr2")))},
            {"delete", model().remove(Value(QStringLiteral("usr2")))},
        };
        for (const auto &[what, r] : results) {
            ASSERT_FALSE(r.isOk()) << what;
            EXPECT_EQ(r.msg(), AccountingDB::saveFailedMessage()) << what;
        }
        // Opening the dialog only reads, so it works on a full disk; the refusal comes with the
        // save.
        std::optional<UserEdit> edit = UserEdit::open(model(), Value(QStringLiteral("usr2")));
        ASSERT_TRUE(edit);
        // A valid new name with her own username passes the dialog's checks, so the save gets as
        // far as the store and fails there.
        edit->name = s("ليلى أحمد");
        EXPECT_EQ(finished(edit->save(model())).msg(), AccountingDB::saveFailedMessage());
        // The table still reads.
        EXPECT_EQ(model().rows().size(), 3);
    }
    // The members in the store must be as before too: a refused write may not leave its change
    // behind.
    EXPECT_EQ(db().getUsers(kPid), before);
    EXPECT_EQ(logCount(), 0);
}

TEST_F(UsersModelTest, TheNewMemberAndItsLogLineAreOneWrite)
{
    // The disk fills after one operation: both are kept or neither, never
    // the member without the line that tells of him.
    bool added = false;
    {
        test::FullDisk disk(1);
        // Either outcome is accepted here. What counts is that the answer agrees with the store:
        // four members and one log line when it says added, three and none when it does not.
        added = finished(model().add({s("نور"), s("nour"), s("1234"), QStringLiteral("cashier")})).isOk();
    }
    EXPECT_EQ(storedCount(), added ? 4 : 3);
    EXPECT_EQ(logCount(), added ? 1 : 0);
}

TEST_F(UsersModelTest, ToggleStopsAndActivatesAndDeleteRemovesOnlyThatMember)
{
    const Value layla(QStringLiteral("usr2"));
    // The same call works both ways. Layla has no stored status, which counts as active, so the
    // first call stops her and the second writes the active status out.
    ASSERT_TRUE(model().toggle(layla).isOk());
    EXPECT_EQ(storedUser(layla).value(QStringLiteral("status")), Value(s("متوقّف")));
    ASSERT_TRUE(model().toggle(layla).isOk());
    EXPECT_EQ(storedUser(layla).value(QStringLiteral("status")), Value(s("نشط")));
    ASSERT_TRUE(model().remove(layla).isOk());
    EXPECT_EQ(storedCount(), 2);
    // Gone meanwhile, or another pharmacy's: refused, not reported done.
    for (const char *id : {"usr2", "usr9"}) {
        EXPECT_EQ(model().toggle(Value(s(id))).msg(), UsersModel::vanishedMessage()) << id;
        EXPECT_EQ(model().remove(Value(s(id))).msg(), UsersModel::vanishedMessage()) << id;
    }
    EXPECT_EQ(db().getUsers(Value(8)).size(), 1);
    // Unlike adding, neither stopping nor deleting a member writes a log line.
    EXPECT_EQ(logCount(), 0);
}

TEST_F(UsersModelTest, AMemberStoredWithANumberIdIsDeletedAndToggled)
{
    Record numbered = member("", "هادي", "hadi", "cashier");
    // Replaces the empty text id that member() set, so the stored id is a number and not the text
    // "5".
    numbered.insert(QStringLiteral("id"), Value(5));
    store({numbered});
    ASSERT_TRUE(model().toggle(Value(5)).isOk());
    EXPECT_EQ(storedUser(Value(5)).value(QStringLiteral("status")), Value(s("متوقّف")));
    // The page hands ids on as it shows them; the text of the number finds it.
    ASSERT_TRUE(model().remove(Value(QStringLiteral("5"))).isOk());
    // Four members with the numbered one, three once he is gone.
    EXPECT_EQ(storedCount(), 3);
    EXPECT_TRUE(storedUser(Value(5)).isEmpty());
}

TEST_F(UsersModelTest, WhileAStaffMemberIsAtTheControlsEveryActionIsRefused)
{
    // The models made by model() ask for this flag through a callback, so changing it takes effect
    // without rebuilding the fixture.
    staffAtControls_ = true;
    const List before = db().getUsers(kPid);
    EXPECT_EQ(model().access().msg(), UsersModel::ownerOnlyMessage());
    EXPECT_EQ(finished(model().add({s("نور"), s("nour"), s("1234"), QStringLiteral("owner")})).msg(), UsersModel::ownerOnlyMessage());
    EXPECT_EQ(model().toggle(Value(QStringLiteral("usr2"))).msg(), UsersModel::ownerOnlyMessage());
    EXPECT_EQ(model().remove(Value(QStringLiteral("usr2"))).msg(), UsersModel::ownerOnlyMessage());
    std::optional<UserEdit> edit = UserEdit::open(model(), Value(QStringLiteral("usr2")));
    // The dialog may still be opened while a staff member is at the controls; only its save is
    // refused.
    ASSERT_TRUE(edit);
    // Without the refusal, this edit would give a staff member the owner's role.
    edit->role = QStringLiteral("owner");
    edit->setHidden({false, {}, QStringLiteral("/app/pos")}, false);
    EXPECT_EQ(finished(edit->save(model())).msg(), UsersModel::ownerOnlyMessage());
    EXPECT_EQ(db().getUsers(kPid), before);
    // Lifting the flag alone gives access back, which shows that the refusals came from it.
    staffAtControls_ = false;
    EXPECT_TRUE(model().access().isOk());
}

TEST_F(UsersModelTest, EditKeepsARoleOutsideTheTableInsteadOfMakingTheMemberAnOwner)
{
    const Value rami(QStringLiteral("usr3"));
    std::optional<UserEdit> edit = UserEdit::open(model(), rami);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->role, QStringLiteral("auditor"));
    EXPECT_EQ(edit->permissionLine(), s("—"));
    // The six known roles and the member's own unknown one, added at the end so that the dialog
    // can show it as selected.
    ASSERT_EQ(edit->roleOptions().size(), 7);
    EXPECT_EQ(edit->roleOptions().last().key, QStringLiteral("auditor"));
    edit->name = s("رامي خليل");
    ASSERT_TRUE(finished(edit->save(model())).isOk());
    const Record saved = storedUser(rami);
    // Only the name was changed, so the unknown key must come back from the save as it was and not
    // be swapped for a role of the table.
    EXPECT_EQ(saved.value(QStringLiteral("role")), Value(QStringLiteral("auditor")));
    EXPECT_EQ(saved.value(QStringLiteral("name")), Value(s("رامي خليل")));

    // A known role offers the six roles only, and its permissions.
    std::optional<UserEdit> layla = UserEdit::open(model(), Value(QStringLiteral("usr2")));
    ASSERT_TRUE(layla);
    EXPECT_EQ(layla->roleOptions().size(), 6);
    EXPECT_EQ(layla->permissionLine(), UserRoles::permissionLine(QStringLiteral("head_pharmacist")));
}

TEST_F(UsersModelTest, EditSaveRefusesBlankNamesAndAnotherMembersUsername)
{
    struct Case
    {
        const char *name;
        const char *username;
        // A successful save has an empty message, so one comparison covers both outcomes.
        const char *refusal; // "" when saved
    };
    // The order matters, because all cases edit usr2: "RAMI" is really saved, and the last case
    // puts "Layla" back, which is what the check after the loop finds.
    const QList<Case> cases = {
        {"  ", "Layla", "الاسم واسم المستخدم مطلوبان"},
        {"ليلى", "", "الاسم واسم المستخدم مطلوبان"},
        {"ليلى", " rami", "اسم المستخدم مستخدم بالفعل"},
        {"ليلى", "RAMI", ""},  // letter case makes another username
        {"ليلى", "Layla", ""}, // her own username
    };
    for (const Case &c : cases) {
        // Opened anew for each case, so that fields typed in a refused case do not reach the next
        // one.
        std::optional<UserEdit> edit = UserEdit::open(model(), Value(QStringLiteral("usr2")));
        ASSERT_TRUE(edit);
        edit->name = s(c.name);
        edit->username = s(c.username);
        EXPECT_EQ(finished(edit->save(model())).msg(), s(c.refusal)) << c.username;
    }
    EXPECT_EQ(storedUser(Value(QStringLiteral("usr2"))).value(QStringLiteral("username")), Value(QStringLiteral("Layla")));
}

TEST_F(UsersModelTest, EditChangesThePasswordOnlyWhenANewOneIsTyped)
{
    const Value layla(QStringLiteral("usr2"));
    // An empty field and one with only blanks both mean that the password stays; the save succeeds
    // and the marker hash is untouched.
    for (const char *typed : {"", "   "}) {
        std::optional<UserEdit> edit = UserEdit::open(model(), layla);
        ASSERT_TRUE(edit);
        edit->newPassword = s(typed);
        ASSERT_TRUE(finished(edit->save(model())).isOk());
        EXPECT_EQ(storedUser(layla).value(QStringLiteral("passwordHash")), Value(QStringLiteral("stored-hash")));
    }
    std::optional<UserEdit> edit = UserEdit::open(model(), layla);
    edit->newPassword = s(" جديد ");
    ASSERT_TRUE(finished(edit->save(model())).isOk());
    const Record saved = storedUser(layla);
    EXPECT_FALSE(saved.contains(QStringLiteral("password")));
    // The new password was typed with blanks around it and is checked without them, since it is
    // trimmed before hashing, as when adding.
    EXPECT_TRUE(db().verifyUserPassword(layla, s("جديد")));
}

TEST_F(UsersModelTest, EditSavesBothHiddenListsInOfferOrderAndDropsPagesNoLongerOffered)
{
    Record hider = member("usr4", "وفاء", "wafa", "cashier");
    // Stored out of offer order, with one page that is no longer offered, to see what a save makes
    // of such a list.
    hider.insert(QStringLiteral("hiddenPages"),
                 Value(List{QStringLiteral("/app/market"), QStringLiteral("/app/old-page"), QStringLiteral("/app/pos")}));
    store({hider});
    const Value wafa(QStringLiteral("usr4"));
    std::optional<UserEdit> edit = UserEdit::open(model(), wafa);
    ASSERT_TRUE(edit);
    // The labels are left empty: a choice is found by its kind and value, so a caller does not
    // need its text.
    const models::HideChoice pos{false, {}, QStringLiteral("/app/pos")};
    const models::HideChoice market{false, {}, QStringLiteral("/app/market")};
    const models::HideChoice tillStats{true, {}, QStringLiteral("till-stats")};
    // Without stored sections none is ticked.
    EXPECT_TRUE(edit->isHidden(pos));
    EXPECT_FALSE(edit->isHidden(tillStats));
    edit->setHidden(market, false);
    edit->setHidden(tillStats, true);
    ASSERT_TRUE(finished(edit->save(model())).isOk());
    Record saved = storedUser(wafa);
    // Market was unticked here, and the old page is dropped because it is not offered, so of the
    // three stored pages only /app/pos remains.
    EXPECT_EQ(saved.value(QStringLiteral("hiddenPages")), Value(List{QStringLiteral("/app/pos")}));
    EXPECT_EQ(saved.value(QStringLiteral("hiddenSections")), Value(List{QStringLiteral("till-stats")}));

    // Nothing ticked still writes both lists.
    edit = UserEdit::open(model(), Value(QStringLiteral("usr2")));
    ASSERT_TRUE(finished(edit->save(model())).isOk());
    saved = storedUser(Value(QStringLiteral("usr2")));
    EXPECT_EQ(saved.value(QStringLiteral("hiddenPages")), Value(List()));
    EXPECT_EQ(saved.value(QStringLiteral("hiddenSections")), Value(List()));
}

TEST_F(UsersModelTest, ActivitySearchMatchesUserActionOrDetailsIgnoringLetterCase)
{
    db().logActivity(kPid, s("سامر"), s("بيع"), Value(s("فاتورة INV-7")));
    db().logActivity(kPid, s("Layla"), s("إضافة مستخدم جديد"), Value(s("الدور: المحاسب")));
    db().logActivity(kPid, QString(), s("استعادة نسخة"), Value());
    // Holds the same invoice text as the first line but belongs to pharmacy 8, so it must not
    // raise any count below.
    db().logActivity(Value(8), s("غريب"), s("بيع"), Value(s("inv-7")));
    struct Case
    {
        const char *q;
        int found;
    };
    // The empty search finds the three lines of pharmacy 7. "inv-7" finds INV-7 in the details and
    // "layla" finds the user Layla, so letter case is ignored in both; the other words match an
    // action or the details.
    const QList<Case> cases = {{"", 3}, {"inv-7", 1}, {"layla", 1}, {"بيع", 1}, {"المحاسب", 1}, {"لا شيء", 0}};
    for (const Case &c : cases) {
        Record params;
        params.insert(QStringLiteral("q"), s(c.q));
        EXPECT_EQ(model().activity(params).total, c.found) << c.q;
    }
    const List newestFirst = model().activity({}).items;
    // The newest line comes first: index 0 is the last one logged for pharmacy 7, which has
    // neither user nor details, and index 2 is the first.
    const UsersModel::ActivityRow noUser = UsersModel::activityRow(newestFirst.at(0));
    EXPECT_EQ(noUser.user, s("—"));
    EXPECT_EQ(noUser.action, s("استعادة نسخة"));
    // The time comes from the fixture's fixed clock, set to 20 March 2026 at 10:00 local time.
    EXPECT_EQ(noUser.time, QStringLiteral("20/03/2026 10:00"));
    // Action and details are joined by a dash. The line without details above shows its action
    // alone, with no dash left over.
    EXPECT_EQ(UsersModel::activityRow(newestFirst.at(2)).action, s("بيع — فاتورة INV-7"));
}

} // namespace
