// Local users: passwords never stored in the clear, old hashes replaced after
// the next good check, updates that keep what the patch leaves out.

#include "admin_fixture.h"

#include "core/js/js_values.h"
#include "support/pool_hold.h"
#include "support/settle.h"

using namespace vamlor;
using namespace vamlor::test;
using js::Record;
using js::Value;

namespace {

const Value kUsersPid(1);
// A second pharmacy, used to show which operations stay within one pharmacy's users and which work
// across the whole list.
const Value kUsersOtherPid(2);

QString hashOf(const Record &user)
{
    return user.value(QLatin1StringView("passwordHash")).toString();
}

// Builds the old single-round form: the salt and password are joined with a colon and hashed once.
// With salt "ab" and password "pw" the digest is taken over "ab:pw" and stored as "sha256$ab$"
// followed by the hex digest.
QString legacyUserHash(const QString &password)
{
    const QString salt = security::newSecretSalt();
    return QStringLiteral("sha256$") + salt + QStringLiteral("$") +
           security::sha256Hex(salt + QStringLiteral(":") + password);
}

// Returns the first match, or an empty record when the id is absent. A missing user therefore
// reads as one with an empty hash, which the asynchronous test below relies on.
Record findUser(const js::List &users, const QString &id)
{
    for (const Value &u : users) {
        if (u.toMap().value(QLatin1StringView("id")).toString() == id)
            return u.toMap();
    }
    return {};
}

// --- adding ---------------------------------------------------------------------------

struct AddCase
{
    const char *name;
    const char *user;
    const char *password;    // the password that must verify; nullptr: no hash stored
    const char *hiddenPages; // compact JSON expected
};

class AddUser : public StoreTest, public ::testing::WithParamInterface<AddCase>
{
};

TEST_P(AddUser, StoresAHashNeverThePassword)
{
    Record user = jsonRecord(GetParam().user);
    // The owning pharmacy is added here and not in the case JSON; getUsers selects by it, so
    // without it the new user would not be found.
    user.insert(QLatin1StringView("pharmacyId"), kUsersPid);
    const Record back = db().addUser(user);

    // Both the stored record and the one addUser returns are examined, since the plain password
    // could leak through either.
    const js::List stored = db().getUsers(kUsersPid);
    ASSERT_EQ(stored.size(), 1);
    const Record saved = stored.at(0).toMap();
    EXPECT_FALSE(saved.contains(QLatin1StringView("password")));
    EXPECT_FALSE(back.contains(QLatin1StringView("password")));
    EXPECT_TRUE(saved.value(QLatin1StringView("id")).toString().startsWith(QLatin1String("usr")));
    // An id supplied by the caller must be replaced by a generated one. Only the first case
    // supplies "given".
    EXPECT_NE(saved.value(QLatin1StringView("id")).toString(), QStringLiteral("given"));
    EXPECT_EQ(back.value(QLatin1StringView("id")), saved.value(QLatin1StringView("id")));
    // The comparison is on the exact bytes of the compact JSON, so the order of the pages counts
    // as well as their names.
    EXPECT_EQ(js::toJson(saved.value(QLatin1StringView("hiddenPages"))), QByteArray(GetParam().hiddenPages));
    if (GetParam().password) {
        const QString hash = hashOf(saved);
        EXPECT_TRUE(hash.startsWith(QLatin1String("pbkdf2-sha256$"))) << hash.toStdString();
        // The hash is salted, so it cannot be compared with a fixed text. It is tested by
        // verifying the right password and refusing a wrong one.
        EXPECT_TRUE(security::verifySecret(QString::fromUtf8(GetParam().password), hash));
        EXPECT_FALSE(security::verifySecret(QStringLiteral("wrong"), hash));
    } else {
        // The key must be absent altogether, not present with an empty value.
        EXPECT_FALSE(saved.contains(QLatin1StringView("passwordHash")));
    }
}

// A numeric password is hashed as its text, so 1234 must verify as "1234". Empty and null
// passwords store no hash, and a missing or null hiddenPages becomes an empty list.
INSTANTIATE_TEST_SUITE_P(
    Users, AddUser,
    ::testing::Values(
        AddCase{"with_password", R"({"id":"given","name":"سامر","username":"samer","password":"s3cret"})",
                "s3cret", "[]"},
        AddCase{"numeric_password_hashed_as_text", R"({"name":"n","password":1234})", "1234", "[]"},
        AddCase{"empty_password_stores_nothing", R"({"name":"n","password":""})", nullptr, "[]"},
        AddCase{"null_password_stores_nothing", R"({"name":"n","password":null})", nullptr, "[]"},
        AddCase{"empty_hidden_pages_kept", R"({"name":"n","hiddenPages":[]})", nullptr, "[]"},
        AddCase{"given_hidden_pages_kept", R"({"name":"n","hiddenPages":["pos","reports"]})", nullptr,
                R"(["pos","reports"])"},
        AddCase{"null_hidden_pages_become_empty", R"({"name":"n","hiddenPages":null})", nullptr, "[]"}),
    vamlor::test::CaseName());

TEST_F(StoreTest, NewUsersGoToTheFrontWithDistinctIds)
{
    Record a = jsonRecord(R"({"name":"a"})");
    a.insert(QLatin1StringView("pharmacyId"), kUsersPid);
    Record b = jsonRecord(R"({"name":"b"})");
    b.insert(QLatin1StringView("pharmacyId"), kUsersPid);
    const Record first = db().addUser(a);
    // With the clock standing still, an id made from the time alone would be the same for both
    // users, so something else must keep them apart.
    const Record second = db().addUser(b); // same millisecond on the fixed clock
    EXPECT_NE(first.value(QLatin1StringView("id")), second.value(QLatin1StringView("id")));
    const js::List users = db().getUsers(kUsersPid);
    ASSERT_EQ(users.size(), 2);
    // The user added last is expected at index 0.
    EXPECT_EQ(users.at(0).toMap().value(QLatin1StringView("name")).toString(), QStringLiteral("b"));
}

// --- legacy plain passwords -------------------------------------------------------------

TEST_F(StoreTest, PlainPasswordsAreHashedOnReadAndWrittenOnce)
{
    Record mine = jsonRecord(R"({"id":"usr1","name":"a","password":"pw1"})");
    mine.insert(QLatin1StringView("pharmacyId"), kUsersPid);
    // An empty plain password beside an existing hash: the password key must go, but hashing it
    // would replace a hash that is still valid.
    Record emptyPw = jsonRecord(R"({"id":"usr2","name":"b","password":"","passwordHash":"keep"})");
    emptyPw.insert(QLatin1StringView("pharmacyId"), kUsersPid);
    Record theirs = jsonRecord(R"({"id":"usr3","name":"c","password":"pw3"})");
    theirs.insert(QLatin1StringView("pharmacyId"), kUsersOtherPid);
    // Written through the local path, which puts the records in place as given. addUser would have
    // hashed the passwords, and the synced write counter must still be at zero for the check
    // below.
    db().accWriteAllLocal(acc::AccountingDB::kUsers(), js::List{mine, emptyPw, theirs});

    const js::List users = db().getUsers(kUsersPid);
    ASSERT_EQ(users.size(), 2);
    const Record a = findUser(users, QStringLiteral("usr1"));
    EXPECT_FALSE(a.contains(QLatin1StringView("password")));
    EXPECT_TRUE(security::verifySecret(QStringLiteral("pw1"), hashOf(a)));
    EXPECT_FALSE(security::secretNeedsUpgrade(hashOf(a))) << "migrated with the old single round";
    const Record b = findUser(users, QStringLiteral("usr2"));
    EXPECT_FALSE(b.contains(QLatin1StringView("password")));
    // "keep" is not a real hash. Any attempt to rehash this user would change the text and show
    // here.
    EXPECT_EQ(hashOf(b), QStringLiteral("keep"));
    // Two users were changed by the read, usr1 hashed and usr2 stripped of its empty password, yet
    // the list is written once and not once per user.
    EXPECT_EQ(persistence_.syncedWrites(acc::AccountingDB::kUsers()), 1);

    // Another pharmacy's users wait for that pharmacy's own read.
    const Record c = findUser(db().accReadAll(acc::AccountingDB::kUsers()), QStringLiteral("usr3"));
    EXPECT_EQ(c.value(QLatin1StringView("password")).toString(), QStringLiteral("pw3"));

    db().getUsers(kUsersPid);
    EXPECT_EQ(persistence_.syncedWrites(acc::AccountingDB::kUsers()), 1)
        << "a second read must write nothing";
}

// --- updating and deleting -------------------------------------------------------------------

class UpdateUserTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        Record u = jsonRecord(R"({"name":"a","username":"a","password":"old","role":"cashier",
                                 "hiddenSections":["الأرباح"]})");
        u.insert(QLatin1StringView("pharmacyId"), kUsersOtherPid);
        // The id is generated, so it has to be taken from the returned record. It must be set
        // before current() is called, because current() searches by it.
        id_ = db().addUser(u).value(QLatin1StringView("id")).toString();
        oldHash_ = hashOf(current());
    }
    // Reads the store afresh each time, so a test sees what was saved and not a copy from before
    // the update.
    Record current() { return findUser(db().getUsers(kUsersOtherPid), id_); }

    QString id_;
    QString oldHash_;
};

TEST_F(UpdateUserTest, EmptyPasswordKeepsTheOldHashAndOtherFields)
{
    // An empty password in a patch means "leave it alone". The hash must survive, and the password
    // key itself must not be saved.
    db().updateUser(Value(id_), jsonRecord(R"({"password":"","role":"pharmacist"})"));
    const Record u = current();
    EXPECT_EQ(hashOf(u), oldHash_);
    EXPECT_FALSE(u.contains(QLatin1StringView("password")));
    EXPECT_EQ(u.value(QLatin1StringView("role")).toString(), QStringLiteral("pharmacist"));
    // hiddenSections is not in the patch, so its survival shows that the patch is merged into the
    // record and does not replace it.
    EXPECT_EQ(js::toJson(u.value(QLatin1StringView("hiddenSections"))), QByteArray(R"(["الأرباح"])"));
}

TEST_F(UpdateUserTest, NewPasswordReplacesTheHash)
{
    db().updateUser(Value(id_), jsonRecord(R"({"password":"new"})"));
    const Record u = current();
    EXPECT_NE(hashOf(u), oldHash_);
    EXPECT_TRUE(security::verifySecret(QStringLiteral("new"), hashOf(u)));
    // Verifying the new password is not enough: the old one must stop working too.
    EXPECT_FALSE(security::verifySecret(QStringLiteral("old"), hashOf(u)));
    EXPECT_FALSE(u.contains(QLatin1StringView("password")));
}

TEST_F(UpdateUserTest, UnknownIdChangesNothing)
{
    // The whole list is compared, across pharmacies, so both a changed record and one added for
    // the unknown id would be noticed.
    const js::List before = db().accReadAll(acc::AccountingDB::kUsers());
    db().updateUser(Value(QStringLiteral("usr-none")), jsonRecord(R"({"name":"x"})"));
    EXPECT_EQ(db().accReadAll(acc::AccountingDB::kUsers()), before);
}

TEST_F(UpdateUserTest, DeleteRemovesEveryRecordWithTheId)
{
    // The twin has the same id under another pharmacy. Deletion goes by id alone, so of the three
    // records both copies go and only usr-keep is left.
    Record twin = current();
    twin.insert(QLatin1StringView("pharmacyId"), kUsersPid);
    js::List all = db().accReadAll(acc::AccountingDB::kUsers());
    all.append(twin);
    Record keep = jsonRecord(R"({"id":"usr-keep","name":"k"})");
    keep.insert(QLatin1StringView("pharmacyId"), kUsersPid);
    all.append(keep);
    db().accWriteAll(acc::AccountingDB::kUsers(), all);

    db().deleteUser(Value(id_));
    const js::List left = db().accReadAll(acc::AccountingDB::kUsers());
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.at(0).toMap().value(QLatin1StringView("id")).toString(), QStringLiteral("usr-keep"));
}

// --- password checks and hash upgrades ----------------------------------------------------------

TEST_F(StoreTest, OldFormUserHashIsReplacedAfterAGoodCheckOnly)
{
    const QString old = legacyUserHash(QStringLiteral("pw"));
    Record u = jsonRecord(R"({"id":"usr9","name":"a"})");
    u.insert(QLatin1StringView("pharmacyId"), kUsersPid);
    u.insert(QLatin1StringView("passwordHash"), old);
    db().accWriteAllLocal(acc::AccountingDB::kUsers(), js::List{u});

    // The failed check comes first, while the old hash is still there to be kept; after a good
    // check there would be nothing left to compare.
    EXPECT_FALSE(db().verifyUserPassword(Value(QStringLiteral("usr9")), QStringLiteral("nope")));
    // This also shows that getUsers does not touch an old-form hash. Reading converts plain
    // passwords only, as the upgrade needs the password that a good check supplies.
    EXPECT_EQ(hashOf(findUser(db().getUsers(kUsersPid), QStringLiteral("usr9"))), old);

    EXPECT_TRUE(db().verifyUserPassword(Value(QStringLiteral("usr9")), QStringLiteral("pw")));
    const QString now = hashOf(findUser(db().getUsers(kUsersPid), QStringLiteral("usr9")));
    EXPECT_NE(now, old);
    EXPECT_FALSE(security::secretNeedsUpgrade(now));
    EXPECT_TRUE(db().verifyUserPassword(Value(QStringLiteral("usr9")), QStringLiteral("pw")));
    // An unknown id is an ordinary refusal, the same answer as for a wrong password.
    EXPECT_FALSE(db().verifyUserPassword(Value(QStringLiteral("usr-none")), QStringLiteral("pw")));
}

// The interface thread awaits the check; the key derivation runs on a pool
// thread, so a check that has a hash to test cannot be over before the pool
// has done its work.
struct AsyncUserCase
{
    const char *name;
    const char *user; // the id checked is "usr9"
    bool oldForm;     // the stored hash is the single-round form of "pw"
    const char *input;
    bool expected;
    bool upgraded;
};

class UserPasswordAsync : public StoreTest, public ::testing::WithParamInterface<AsyncUserCase>
{
};

TEST_P(UserPasswordAsync, DerivesTheKeyOffTheCallingThread)
{
    const AsyncUserCase &c = GetParam();
    Record u = jsonRecord(c.user);
    u.insert(QLatin1StringView("pharmacyId"), kPid);
    // In the case JSON passwordHash is only a marker: true asks for a real hash of "pw" to be put
    // in its place. Without the marker the user is stored with no hash at all.
    if (u.value(QLatin1StringView("passwordHash")).toBool())
        u.insert(QLatin1StringView("passwordHash"),
                 c.oldForm ? legacyHash(QStringLiteral("pw")) : security::hashSecret(QStringLiteral("pw")));
    db().accWriteAllLocal(acc::AccountingDB::kUsers(), js::List{u});
    const QString before = hashOf(findUser(db().getUsers(kPid), QStringLiteral("usr9")));
    // Whether there is anything to derive. For unknown_user the stored id is usr1, so looking up
    // usr9 gives an empty record and before is empty; no_hash also leaves it empty. In both cases
    // the check has nothing to test.
    const bool derives = !before.isEmpty() && u.value(QLatin1StringView("id")).toString() == QStringLiteral("usr9");

    // Taken only after the hashes are made and stored, so that just the check under test meets the
    // held pool.
    PoolHold hold;
    QCoro::Task<bool> check = db().verifyUserPasswordAsync(Value(QStringLiteral("usr9")), QString::fromUtf8(c.input));
    // With the pool held, a check that needs a derivation must still be waiting, and one that has
    // nothing to derive must already be finished. A check that derived on the calling thread would
    // be ready here and fail.
    EXPECT_EQ(check.isReady(), !derives);
    hold.release();
    const auto got = settle(std::move(check));
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(*got.value, c.expected);
    EXPECT_EQ(hashOf(findUser(db().getUsers(kPid), QStringLiteral("usr9"))) != before, c.upgraded);
}

// The wrong input "pW" differs from "pw" only in case, so it also shows that the comparison is
// case-sensitive. Only old_form_right expects the stored hash to change.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserPasswordAsync,
    ::testing::Values(AsyncUserCase{"right", R"({"id":"usr9","passwordHash":true})", false, "pw", true, false},
                      AsyncUserCase{"wrong", R"({"id":"usr9","passwordHash":true})", false, "nope", false, false},
                      AsyncUserCase{"old_form_right", R"({"id":"usr9","passwordHash":true})", true, "pw", true, true},
                      AsyncUserCase{"old_form_wrong", R"({"id":"usr9","passwordHash":true})", true, "pW", false,
                                    false},
                      AsyncUserCase{"no_hash", R"({"id":"usr9"})", false, "", false, false},
                      AsyncUserCase{"unknown_user", R"({"id":"usr1","passwordHash":true})", false, "pw", false,
                                    false}),
    vamlor::test::CaseName());

// The opposite of the till, where having no password lets every input pass. A user without a hash
// is refused even for an empty input, so a missing hash never counts as an empty password.
TEST_F(StoreTest, UserWithoutHashNeverVerifies)
{
    Record u = jsonRecord(R"({"id":"usr9","name":"a"})");
    u.insert(QLatin1StringView("pharmacyId"), kUsersPid);
    db().accWriteAllLocal(acc::AccountingDB::kUsers(), js::List{u});
    EXPECT_FALSE(db().verifyUserPassword(Value(QStringLiteral("usr9")), QString()));
}

struct RoleCase
{
    const char *name;
    const char *key;
    const char *label;
};

class RoleLabel : public ::testing::TestWithParam<RoleCase>
{
};

TEST_P(RoleLabel, ShowsTheUsersPageLabel)
{
    EXPECT_EQ(acc::AccountingDB::roleLabel(QString::fromUtf8(GetParam().key)),
              QString::fromUtf8(GetParam().label));
}

// A key with no label of its own comes back unchanged, as "driver" does, so an unfamiliar role is
// still shown by its key instead of as an empty label.
INSTANTIATE_TEST_SUITE_P(Roles, RoleLabel,
                         ::testing::Values(RoleCase{"owner", "owner", "المالك"},
                                           RoleCase{"head", "head_pharmacist", "الصيدلاني الرئيسي"},
                                           RoleCase{"pharmacist", "pharmacist", "صيدلاني عادي"},
                                           RoleCase{"cashier", "cashier", "الموظف/الكاشير"},
                                           RoleCase{"accountant", "accountant", "المحاسب"},
                                           RoleCase{"sales", "sales_manager", "مدير المبيعات"},
                                           RoleCase{"unknown_kept", "driver", "driver"}),
                         vamlor::test::CaseName());

} // namespace
