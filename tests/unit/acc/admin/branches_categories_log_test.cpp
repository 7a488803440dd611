// Branches, item categories and the activity log of a pharmacy.

#include "admin_fixture.h"

#include "core/js/js_values.h"

using namespace vamlor;
using namespace vamlor::test;
using js::Record;
using js::Value;

namespace {

// A text id where kPid is a number, so the store is exercised with both kinds of pharmacy id.
const Value kOtherPid(QStringLiteral("p_demo"));

// The key has to be plain Latin-1, because QLatin1StringView does not decode UTF-8.
QString field(const Value &record, const char *key)
{
    return js::jsStr(record.toMap().value(QLatin1StringView(key)));
}

// --- branches -------------------------------------------------------------------------------

struct BranchCase
{
    const char *name;
    const char *address; // JSON
    // JSON text pasted unchanged into the expected record, so it carries its own quotes.
    const char *stored;
};

class AddBranch : public StoreTest, public ::testing::WithParamInterface<BranchCase>
{
};

TEST_P(AddBranch, StoresTheAddressOrEmptyText)
{
    const Record back = db().addBranch(kPid, QStringLiteral("الفرع الأول"), jsonValue(GetParam().address));
    const js::List branches = db().getBranches(kPid);
    ASSERT_EQ(branches.size(), 1);
    // The caller gets back the same record that was stored, including the generated id.
    EXPECT_EQ(branches.at(0).toMap(), back);
    // Comparing the whole text also pins the key order, the numeric pharmacyId and the absence of
    // further keys. The id is generated, so it is taken from the returned record.
    EXPECT_EQ(js::toJson(branches.at(0)), QByteArray(R"({"id":")") + field(back, "id").toUtf8() +
                                              R"(","pharmacyId":1,"name":"الفرع الأول",)" + R"("address":)" +
                                              GetParam().stored + "}");
    EXPECT_TRUE(field(back, "id").startsWith(QLatin1String("br")));
}

// A null address has to end up as empty text, the same as an empty one, so the stored field is
// text in all three cases.
INSTANTIATE_TEST_SUITE_P(Branches, AddBranch,
                         ::testing::Values(BranchCase{"given", R"("شارع بغداد")", R"("شارع بغداد")"},
                                           BranchCase{"empty", R"("")", R"("")"},
                                           BranchCase{"null", "null", R"("")"}),
                         vamlor::test::CaseName());

// The clock stands still and a branch carries no time, so "newest first" can come only from the
// order of the calls: "b" was added after "a" and is listed before it.
TEST_F(StoreTest, BranchesBelongToTheirPharmacyNewestFirst)
{
    db().addBranch(kPid, QStringLiteral("a"), Value());
    db().addBranch(kOtherPid, QStringLiteral("x"), Value());
    db().addBranch(kPid, QStringLiteral("b"), Value());
    const js::List mine = db().getBranches(kPid);
    ASSERT_EQ(mine.size(), 2);
    EXPECT_EQ(field(mine.at(0), "name"), QStringLiteral("b"));
    EXPECT_EQ(field(mine.at(1), "name"), QStringLiteral("a"));
    // kPid is the number 1, and the text "1" must not match it.
    EXPECT_TRUE(db().getBranches(Value(QStringLiteral("1"))).isEmpty()) << "ids compare as stored";
}

// --- categories ---------------------------------------------------------------------------------

TEST_F(StoreTest, DefaultCategoriesOnlyWhileNoneAreStored)
{
    const QStringList defaults{QStringLiteral("مضادات حيوية"),      QStringLiteral("مسكنات"),
                               QStringLiteral("فيتامينات ومكملات"), QStringLiteral("أدوية مزمنة"),
                               QStringLiteral("مستحضرات تجميل"),    QStringLiteral("أدوية أطفال"),
                               QStringLiteral("مستلزمات طبية"),     QStringLiteral("مواد أولية للتحضير"),
                               QStringLiteral("تحضيرات صيدلانية"),  QStringLiteral("أخرى")};
    QStringList got = db().getCategories(kPid);
    EXPECT_EQ(got, defaults);
    // Changing the returned list must not reach the list that the next call hands out.
    got.append(QStringLiteral("changed"));
    EXPECT_EQ(db().getCategories(kPid), defaults);
    EXPECT_TRUE(db().accReadAll(acc::AccountingDB::kCategories()).isEmpty()) << "defaults are never stored";

    // The name is also one of the defaults, and it is stored for the other pharmacy, so kPid still
    // has none of its own and keeps the full default list.
    db().addCategory(kOtherPid, QStringLiteral("أخرى"));
    EXPECT_EQ(db().getCategories(kPid), defaults) << "another pharmacy's categories do not count";

    // The first category of its own replaces the defaults instead of extending them. Equal names
    // are not merged: both calls leave a row.
    db().addCategory(kPid, QStringLiteral("أعشاب"));
    db().addCategory(kPid, QStringLiteral("أعشاب"));
    EXPECT_EQ(db().getCategories(kPid), (QStringList{QStringLiteral("أعشاب"), QStringLiteral("أعشاب")}));
    const js::List stored = db().accReadAll(acc::AccountingDB::kCategories());
    // One row of the other pharmacy and two of kPid. Their ids must differ although all three were
    // made at the same fixed instant.
    ASSERT_EQ(stored.size(), 3);
    EXPECT_TRUE(field(stored.at(0), "id").startsWith(QLatin1String("cat")));
    EXPECT_NE(field(stored.at(0), "id"), field(stored.at(1), "id"));
}

// --- activity log ------------------------------------------------------------------------------------

struct LogCase
{
    const char *name;
    const char *details; // JSON
    const char *stored;  // JSON of `details`
};

class LogActivity : public StoreTest, public ::testing::WithParamInterface<LogCase>
{
};

TEST_P(LogActivity, WritesACompleteEntry)
{
    db().logActivity(kPid, QStringLiteral("المالك"), QStringLiteral("إضافة مستخدم جديد"),
                     jsonValue(GetParam().details));
    const js::List log = db().getActivityLog(kPid);
    ASSERT_EQ(log.size(), 1);
    const Record e = log.at(0).toMap();
    // The count rules out an extra key; the loop at the end checks the names and their order.
    EXPECT_EQ(e.keys().size(), 6);
    const QString id = field(e, "id");
    // "log", the milliseconds (13 digits here) and a number below 1000.
    EXPECT_TRUE(id.startsWith(QLatin1String("log"))) << id.toStdString();
    // Skips the three letters of "log" and reads the 13 digits. This is a lower bound, so an id
    // whose number runs ahead of the fixed clock passes too.
    EXPECT_GE(id.mid(3, 13).toLongLong(), kNowMs);
    // The number below 1000 has one to three digits, so an id is at most 19 characters long.
    EXPECT_LE(id.size(), 3 + 13 + 3);
    EXPECT_EQ(js::toJson(e.value(QLatin1StringView("details"))), QByteArray(GetParam().stored));
    EXPECT_EQ(field(e, "at"), QStringLiteral("2025-03-07T10:00:00.000Z"));
    EXPECT_EQ(js::toJson(Value(e)).left(6), QByteArray(R"({"id":)"));
    const QStringList keys{QStringLiteral("id"),     QStringLiteral("pharmacyId"), QStringLiteral("userName"),
                           QStringLiteral("action"), QStringLiteral("details"),    QStringLiteral("at")};
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(e.keys().at(i).toString(), keys.at(i));
}

// Null details are stored as empty text, so the field is there and is text in each case.
INSTANTIATE_TEST_SUITE_P(
    Log, LogActivity,
    ::testing::Values(LogCase{"with_details", R"("الدور: المحاسب")", R"("الدور: المحاسب")"},
                      LogCase{"null_details", "null", R"("")"}, LogCase{"empty_details", R"("")", R"("")"}),
    vamlor::test::CaseName());

TEST_F(StoreTest, ActivityLogKeepsTheNewestThousandOfAllPharmacies)
{
    js::List seeded;
    // The list runs from newest to oldest: old0 is the newest and old999 the oldest. The last row
    // is the only one of kOtherPid, which makes its loss visible below.
    for (int i = 0; i < 1000; ++i) {
        Record e;
        e.insert(QLatin1StringView("id"), QStringLiteral("old%1").arg(i));
        e.insert(QLatin1StringView("pharmacyId"), i == 999 ? kOtherPid : kPid);
        e.insert(QLatin1StringView("action"), QStringLiteral("a"));
        seeded.append(e);
    }
    db().accWriteAllLocal(acc::AccountingDB::kActivity(), seeded);
    // Forgets what seeding may have recorded, so that the count below covers just the write made
    // by logActivity.
    persistence_.lists.clear();

    db().logActivity(kPid, QStringLiteral("—"), QStringLiteral("كسب نقاط ولاء"), Value());
    const js::List all = db().accReadAll(acc::AccountingDB::kActivity());
    ASSERT_EQ(all.size(), 1000);
    EXPECT_EQ(field(all.at(0), "action"), QStringLiteral("كسب نقاط ولاء"));
    // The new entry makes 1001 rows and the limit is 1000. old999 falls off the end, and old998
    // moves from index 998 to 999.
    EXPECT_EQ(field(all.at(999), "id"), QStringLiteral("old998"));
    EXPECT_TRUE(db().getActivityLog(kOtherPid).isEmpty()) << "the oldest entry goes, whatever its pharmacy";

    // The cut trims this computer's view; the server keeps its copy.
    ASSERT_EQ(persistence_.lists.size(), 1);
    EXPECT_EQ(persistence_.lists.at(0).trimmedIds, QStringList{QStringLiteral("old999")});
}

} // namespace
