/*
 * Checks how creating, changing and deleting a customer splits between the local store and the
 * server. Creation goes to the server first, and the local list gets the customer it answers with,
 * so a failed call stores nothing. Update and delete work the other way round: the local change is
 * made and stays, whatever the server call comes to. FakeCustomerRemote records what was sent, and
 * signIn() must run before a test expects something to be sent. The tests also watch
 * lastLocalWriteMs, which update and delete stamp and creation does not.
 */
#include "accounts_fixture.h"

#include "support/recording_persistence.h"
#include "support/settle.h"

#include <ostream>
#include <string>

using namespace vamlor;
using namespace vamlor::test;
using namespace vamlor::test::accounts;
using acc::AccountingDB;

namespace {

using Outcome = FakeCustomerRemote::Outcome;

// Built through mapServerCustomer to have the shape that function gives a record; the text id and
// the points are then written over the result.
Record localCustomer(const char *id, int points = 0)
{
    Record c = AccountingDB::mapServerCustomer(rec(R"({"pharmacy_id":7,"name":"Huda","phone":"0933"})"));
    c.insert(QStringLiteral("id"), QString::fromLatin1(id));
    c.insert(QStringLiteral("loyaltyPoints"), points);
    return c;
}

class CustomerRecords : public AccountsTest
{
protected:
    void signIn()
    {
        // The session is made of these settings together. A bound remote without remoteEnabled
        // does not count as signed in, as two tests below show.
        db().pharmacyId = kPid;
        db().remoteEnabled = true;
        db().remote = &remote_;
    }
    // The store is given just the address of this object, so it has to live as long as calls can
    // reach it.
    FakeCustomerRemote remote_;
};

TEST_F(CustomerRecords, CreationNeedsASignedInSession)
{
    db().remote = &remote_; // bound but not enabled
    const auto got = settle(db().addCustomer(rec(R"({"name":"Huda"})")));
    // The refusal comes back as a result that holds a message, not as an exception, so ok() is
    // true here.
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.value->msg(), s("يلزم تسجيل الدخول لإضافة عميل"));
    EXPECT_TRUE(remote_.created.isEmpty());
}

TEST_F(CustomerRecords, CreationSendsTheFormAndKeepsTheServersCustomer)
{
    signIn();
    // The text "42" stands for a copy that arrived earlier. The server answers with the number 42,
    // and both forms must be taken for one customer.
    db().accWriteAllLocal(AccountingDB::kCustomers(), List{localCustomer("c0"), localCustomer("42")});
    remote_.createAnswer =
        json(R"({"customer":{"id":42,"pharmacy_id":7,"name":"Huda","phone":"0933","loyalty_points":0}})");
    // Holds an empty text, a 0 and several missing fields; in the body sent below they all become
    // null, while the list of codes goes through unchanged.
    const auto got = settle(db().addCustomer(rec(R"({"name":"Huda","phone":"0933","email":"","notes":0,
                                                     "allergy_atc_codes":["J01CA04"]})")));
    ASSERT_TRUE(got.ok());
    ASSERT_EQ(remote_.created.size(), 1);
    EXPECT_EQ(Value(remote_.created.first()),
              json(R"({"name":"Huda","phone":"0933","address":null,"email":null,"allergies_note":null,
                       "chronic_conditions":null,"notes":null,"allergy_atc_codes":["J01CA04"]})"));
    const List stored = db().accReadAll(AccountingDB::kCustomers());
    // At the front; a copy the change pull brought meanwhile is not kept twice.
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.at(0).toMap().value(QStringLiteral("id")), Value(42));
    // The caller gets the very record that was stored, after mapping, and not the server's raw
    // answer.
    EXPECT_EQ(stored.at(0).toMap(), got.value->value());
    EXPECT_EQ(stored.at(1).toMap().value(QStringLiteral("id")), Value(QStringLiteral("c0")));
    // A creation does not hold back the pulls.
    EXPECT_FALSE(db().lastLocalWriteMs.contains(AccountingDB::kCustomers()));
}

// Creating a customer is not rare at a counter: it is put in front of the
// others as a server write, the persistence told of that one customer and no
// upload made of it.
TEST_F(CustomerRecords, CreationWritesOnlyTheNewCustomer)
{
    signIn();
    // Seeded before the recorder is attached, so that the recorder sees the creation alone.
    db().accWriteAllLocal(AccountingDB::kCustomers(), List{localCustomer("c0"), localCustomer("c1")});
    RecordingPersistence written;
    db().persistence = &written;
    remote_.createAnswer = json(R"({"customer":{"id":42,"pharmacy_id":7,"name":"Huda","loyalty_points":0}})");
    const auto got = settle(db().addCustomer(rec(R"({"name":"Huda"})")));
    // Detached before the first ASSERT, which can leave the test early: `written` is a local
    // object, and the store would be left pointing at it.
    db().persistence = nullptr;
    ASSERT_TRUE(got.ok());
    ASSERT_EQ(written.lists.size(), 1);
    const acc::CollectionChange &change = written.lists.first();
    EXPECT_FALSE(change.wholeList);
    // Marks the write as one not to be uploaded, since the customer came from the server.
    EXPECT_TRUE(change.localOnly);
    // The ids are told as text, although this customer's id is a number.
    EXPECT_EQ(change.changedIds, QStringList{QStringLiteral("42")});
    EXPECT_TRUE(written.deltas.isEmpty());
    const List stored = db().accReadAll(AccountingDB::kCustomers());
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored.at(0).toMap(), got.value->value());
    EXPECT_EQ(stored.at(1).toMap().value(QStringLiteral("id")), Value(QStringLiteral("c0")));
    EXPECT_FALSE(db().lastLocalWriteMs.contains(AccountingDB::kCustomers()));
}

struct FailCase {
    const char *name;
    Outcome outcome;
    // For the other two outcomes the fake throws before it would return this answer.
    const char *answer; // for Ok
};

// Inherits signIn() and remote_ from the fixture and adds the cases.
class CustomerCreationFailure : public CustomerRecords, public ::testing::WithParamInterface<FailCase> {};

TEST_P(CustomerCreationFailure, ReachesTheCallerAndStoresNothing)
{
    signIn();
    remote_.outcome = GetParam().outcome;
    remote_.createAnswer = json(GetParam().answer);
    const auto got = settle(db().addCustomer(rec(R"({"name":"Huda"})")));
    ASSERT_TRUE(got.finished);
    EXPECT_FALSE(got.ok());
    // The two failures must stay distinguishable: a queued call arrives as its own kind, a refusal
    // as an API error. A reply without a customer counts as an API error too.
    if (GetParam().outcome == Outcome::Queued)
        EXPECT_TRUE(got.queued().has_value());
    else
        EXPECT_TRUE(got.apiError().has_value());
    EXPECT_TRUE(db().accReadAll(AccountingDB::kCustomers()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Accounts, CustomerCreationFailure,
                         ::testing::Values(FailCase{"queued_offline", Outcome::Queued, "{}"},
                                           FailCase{"refused", Outcome::Refused, "{}"},
                                           FailCase{"answer_without_customer", Outcome::Ok, R"({"ok":true})"}),
                         vamlor::test::CaseName());

TEST_F(CustomerRecords, UpdateChangesTheLocalCopyAndTellsTheServer)
{
    signIn();
    db().accWriteAllLocal(AccountingDB::kCustomers(), List{localCustomer("c1", 5), localCustomer("c2")});
    // Offline: the server call is queued; the local change stays.
    remote_.outcome = Outcome::Queued;
    // Not awaited by the test: updateCustomer returns nothing to wait for, and the queued call
    // does not surface here.
    db().updateCustomer(Value(QStringLiteral("c1")),
                        rec(R"({"phone":"0944","email":null,"loyaltyPoints":30,"localOnly":"x"})"));
    const Record c1 = *db().findById(AccountingDB::kCustomers(), Value(QStringLiteral("c1")));
    EXPECT_EQ(c1.value(QStringLiteral("phone")), Value(QStringLiteral("0944")));
    // A null in the patch clears the field and is also sent as null, unlike a key that is left
    // out.
    EXPECT_TRUE(c1.value(QStringLiteral("email")).isNull());
    EXPECT_EQ(c1.value(QStringLiteral("loyaltyPoints")), Value(30));
    EXPECT_EQ(c1.value(QStringLiteral("name")), Value(QStringLiteral("Huda")));
    // The stamp marks the collection as just written locally.
    EXPECT_EQ(db().lastLocalWriteMs.value(AccountingDB::kCustomers()), acc::nowMs());
    ASSERT_EQ(remote_.updated.size(), 1);
    EXPECT_EQ(remote_.updated.first().first, QStringLiteral("c1"));
    // Keys are renamed for the server, loyaltyPoints to loyalty_points, and `localOnly` is
    // dropped.
    EXPECT_EQ(Value(remote_.updated.first().second), json(R"({"phone":"0944","email":null,"loyalty_points":30})"));

    // Unknown id: nothing at all.
    db().updateCustomer(Value(QStringLiteral("nope")), rec(R"({"phone":"1"})"));
    // Still the one call from before, so nothing was sent for the unknown id.
    EXPECT_EQ(remote_.updated.size(), 1);
    // A patch of local keys only sends nothing.
    db().updateCustomer(Value(QStringLiteral("c2")), rec(R"({"localOnly":"x"})"));
    EXPECT_EQ(remote_.updated.size(), 1);
}

TEST_F(CustomerRecords, UpdateWithoutSessionStaysLocal)
{
    // Bound but not enabled, as in the creation test. Creation refuses in this state, whereas an
    // update is simply kept locally.
    db().remote = &remote_;
    db().accWriteAllLocal(AccountingDB::kCustomers(), List{localCustomer("c1")});
    db().updateCustomer(Value(QStringLiteral("c1")), rec(R"({"name":"Mona"})"));
    EXPECT_EQ(db().findById(AccountingDB::kCustomers(), Value(QStringLiteral("c1")))->value(QStringLiteral("name")),
              Value(QStringLiteral("Mona")));
    EXPECT_TRUE(remote_.updated.isEmpty());
}

TEST_F(CustomerRecords, DeleteRemovesLocallyAndTellsTheServer)
{
    signIn();
    db().accWriteAllLocal(AccountingDB::kCustomers(), List{localCustomer("c1"), localCustomer("c2")});
    add(AccountingDB::kSales(), invoice("s1", day(1), 100, 0, "customerId", Value(QStringLiteral("c1"))));
    // The refusal does not bring the customer back: the local removal stands, and the attempt is
    // still recorded.
    remote_.outcome = Outcome::Refused;
    db().deleteCustomer(Value(QStringLiteral("c1")));
    // c2 is the one left.
    EXPECT_EQ(db().getCustomers(kPid).size(), 1);
    EXPECT_EQ(remote_.deleted, QStringList{QStringLiteral("c1")});
    EXPECT_EQ(db().lastLocalWriteMs.value(AccountingDB::kCustomers()), acc::nowMs());
    // The customer's documents keep their customer id.
    EXPECT_EQ(db().getSales(kPid).at(0).toMap().value(QStringLiteral("customerId")), Value(QStringLiteral("c1")));
}

} // namespace
