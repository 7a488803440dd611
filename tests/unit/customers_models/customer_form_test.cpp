/*
 * Exercises the customer add and edit form without a screen: the record built from its fields, the
 * allergy substance search, the picked codes, saving and deletion. The tests drive a form directly
 * and run its save to the end with settle, then compare the outcome, the message and what the
 * store holds. A fake remote owned by the fixture plays the server, and reaches the store only in
 * tests that call bindRemote first. Forms that save get a beforeSave that does nothing.
 */
#include "customers_fixture.h"

#include "models/customers/amount_text.h"
#include "models/customers/customer_form.h"
#include "support/failing_persistence.h"
#include "support/settle.h"

using namespace vamlor;
using namespace vamlor::test::customers;
using models::CustomerForm;

namespace {

QCoro::Task<> noSessionSync()
{
    // The co_return is what makes this a coroutine, so the task completes with no work when the
    // save awaits it.
    co_return;
}

// The customer is nested under "customer", and its numeric id 77 is what the Saved case looks for
// in the form's result.
Record serverCustomerAnswer()
{
    return rec(R"({"customer":{"id":77,"pharmacy_id":7,"name":"سامي","phone":"0933","loyalty_points":0,
                   "created_at":"2026-03-20T08:00:00.000Z"}})");
}

class CustomerFormTest : public CustomersTest
{
protected:
    // Sets both the address and the flag. The address is that of a fixture member, so it is good
    // only while the test object lives.
    void bindRemote()
    {
        db().remote = &remote_;
        db().remoteEnabled = true;
    }
    // No id means a new customer. An existing one is opened by passing its id, as the edit tests
    // do.
    CustomerForm addForm()
    {
        CustomerForm form(kPid, std::nullopt);
        form.beforeSave = &noSessionSync;
        return form;
    }
    FakeCustomerRemote remote_;
};

TEST_F(CustomerFormTest, RecordTrimsTheOneLineFieldsAndKeepsTheNotes)
{
    CustomerForm form = addForm();
    form.name = QStringLiteral("  سامي  ");
    form.phone = QStringLiteral(" 0933 ");
    form.address = QStringLiteral(" حلب ");
    form.email = QStringLiteral(" a@b.c ");
    form.allergyNote = QStringLiteral(" بنسلين ");
    form.note = QStringLiteral("  ");
    // The whole record is compared, so an extra or absent key fails too: the two blanks in notes
    // survive, and an empty code list is still written.
    EXPECT_EQ(form.record(), rec(R"({"name":"سامي","phone":"0933","address":"حلب","email":"a@b.c",
        "allergies_note":" بنسلين ","notes":"  ","allergy_atc_codes":[],"pharmacyId":7})"));
}

TEST_F(CustomerFormTest, SubstanceSearchesShowOnlyTheNewestAnswer)
{
    CustomerForm form = addForm();
    EXPECT_EQ(form.beginSearch(QStringLiteral(" a ")), std::nullopt); // one character: nothing asked
    // No value means no list to show, which differs from the empty list checked at the end, where
    // an answer came without matches.
    EXPECT_FALSE(form.results().has_value());
    const std::optional<int> first = form.beginSearch(QStringLiteral("am"));
    const std::optional<int> second = form.beginSearch(QStringLiteral("amo"));
    ASSERT_TRUE(first && second);
    // The newer answer arrives first; the older one must not replace it.
    Record answer = rec(R"({"results":[{"code":"J01CA04","name":"amoxicillin"}]})");
    EXPECT_TRUE(form.applyAnswer(*second, answer));
    // The return value tells whether the answer was taken. The first number went stale once the
    // second search began, so its answer is dropped and the list stays.
    EXPECT_FALSE(form.applyAnswer(*first, rec(R"({"results":[{"code":"X","name":"old"}]})")));
    ASSERT_TRUE(form.results().has_value());
    EXPECT_EQ(*form.results(), (QList<CustomerForm::AtcResult>{{QStringLiteral("J01CA04"), QStringLiteral("amoxicillin")}}));

    // At most 8 results; an answer without a list shows "no results".
    List many;
    for (int i = 0; i < 12; ++i)
        many.append(rec(R"({"code":"C","name":"n"})"));
    Record big;
    big.insert(QStringLiteral("results"), many);
    const std::optional<int> third = form.beginSearch(QStringLiteral("ab"));
    EXPECT_TRUE(form.applyAnswer(*third, big));
    EXPECT_EQ(form.results()->size(), 8);
    const std::optional<int> fourth = form.beginSearch(QStringLiteral("zz"));
    EXPECT_TRUE(form.applyAnswer(*fourth, Record()));
    EXPECT_TRUE(form.results()->isEmpty());
}

TEST_F(CustomerFormTest, PickedCodesAndChips)
{
    addCustomers({with(customerRecord(Value(42), QStringLiteral("سامي")),
                       rec(R"({"allergy_atc_codes":["N02BE01"]})"))});
    CustomerForm form(kPid, Value(QStringLiteral("42"))); // the route's text finds a numeric id
    ASSERT_TRUE(form.isEdit());
    EXPECT_EQ(form.title(), QStringLiteral("تعديل عميل"));
    EXPECT_EQ(form.name, QStringLiteral("سامي"));
    // Stored codes show bare; picking one again gives it no name.
    form.pick({QStringLiteral("N02BE01"), QStringLiteral("paracetamol")});
    form.pick({QStringLiteral("J01CA04"), QStringLiteral("amoxicillin")});
    // A repeated pick neither adds a second chip nor renames the first: the text stays
    // "amoxicillin", not "again".
    form.pick({QStringLiteral("J01CA04"), QStringLiteral("again")});
    EXPECT_EQ(form.selected(), (QStringList{QStringLiteral("N02BE01"), QStringLiteral("J01CA04")}));
    EXPECT_EQ(form.chipText(QStringLiteral("N02BE01")), QStringLiteral("N02BE01"));
    EXPECT_EQ(form.chipText(QStringLiteral("J01CA04")), QStringLiteral("amoxicillin"));
    EXPECT_FALSE(form.results().has_value());
    form.removeCode(QStringLiteral("N02BE01"));
    EXPECT_EQ(form.selected(), QStringList{QStringLiteral("J01CA04")});
}

// How the save ends for each answer of the server.
struct SaveCase {
    const char *name;
    bool bound;
    // What the fake answers if asked. The unbound case sets Ok here, so its refusal can come only
    // from the absent remote.
    FakeCustomerRemote::Outcome outcome;
    CustomerForm::Outcome expected;
    const char *message;
    // Customers in the local store after the save: a queued or refused one leaves none there.
    int storedCustomers;
};

class CustomerFormSave : public CustomerFormTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(CustomerFormSave, EndsAsTheServerAnswers)
{
    const SaveCase &c = GetParam();
    if (c.bound)
        bindRemote();
    remote_.outcome = c.outcome;
    remote_.createAnswer = serverCustomerAnswer();
    CustomerForm form = addForm();
    form.name = QStringLiteral("سامي");
    const auto first = test::settle(form.save());
    // Stops here if the save did not finish, since first.value is dereferenced below.
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value->outcome, c.expected);
    EXPECT_EQ(first.value->message, QString::fromUtf8(c.message));
    EXPECT_EQ(db().getCustomers(kPid).size(), c.storedCustomers);
    // Holds for every outcome, refusals included. After queueing it is isSubmitted, not isSaving,
    // that blocks another press.
    EXPECT_FALSE(form.isSaving());
    if (c.expected == CustomerForm::Outcome::Saved) {
        EXPECT_EQ(first.value->saved->value(QStringLiteral("id")), Value(77));
    }
    if (c.expected == CustomerForm::Outcome::Queued) {
        // Waiting in the outbox: a second press sends nothing more.
        EXPECT_TRUE(form.isSubmitted());
        const auto second = test::settle(form.save());
        EXPECT_EQ(second.value->outcome, CustomerForm::Outcome::Busy);
        EXPECT_EQ(remote_.created.size(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Customers, CustomerFormSave,
    ::testing::Values(
        SaveCase{"created_by_the_server", true, FakeCustomerRemote::Outcome::Ok, CustomerForm::Outcome::Saved,
                 "تم الحفظ", 1},
        SaveCase{"queued_closes_with_the_queue_message", true, FakeCustomerRemote::Outcome::Queued,
                 CustomerForm::Outcome::Queued, "queued", 0},
        SaveCase{"refused_by_the_server", true, FakeCustomerRemote::Outcome::Refused, CustomerForm::Outcome::Refused,
                 "refused", 0},
        SaveCase{"not_signed_in", false, FakeCustomerRemote::Outcome::Ok, CustomerForm::Outcome::Refused,
                 "يلزم تسجيل الدخول لإضافة عميل", 0}),
    vamlor::test::CaseName());

TEST_F(CustomerFormTest, BlankNameIsRefusedAndEditPatchesLocally)
{
    CustomerForm blank = addForm();
    blank.name = QStringLiteral("   ");
    const auto refused = test::settle(blank.save());
    EXPECT_EQ(refused.value->outcome, CustomerForm::Outcome::Refused);
    EXPECT_EQ(refused.value->message, QStringLiteral("الاسم مطلوب"));

    // The form is never given national_id, so finding it in the saved record shows that an edit
    // changes the stored record instead of replacing it. No remote is bound, yet the edit succeeds
    // where an addition would be refused.
    addCustomers({with(customerRecord(Value(42), QStringLiteral("سامي")), rec(R"({"national_id":"123"})"))});
    CustomerForm edit(kPid, Value(QStringLiteral("42")));
    edit.beforeSave = &noSessionSync;
    edit.phone = QStringLiteral(" 0999 ");
    const auto saved = test::settle(edit.save());
    ASSERT_EQ(saved.value->outcome, CustomerForm::Outcome::Saved);
    EXPECT_EQ(saved.value->saved->value(QStringLiteral("phone")), Value(QStringLiteral("0999")));
    EXPECT_EQ(saved.value->saved->value(QStringLiteral("national_id")), Value(QStringLiteral("123")));
}

TEST_F(CustomerFormTest, DeletionIsRefusedWhileTheCustomerOwes)
{
    // Only a positive balance blocks deletion: zero and a credit of 20 pass, while 1250.5 is
    // refused and printed with two decimals.
    EXPECT_EQ(CustomerForm::deleteRefusal(0), std::nullopt);
    EXPECT_EQ(CustomerForm::deleteRefusal(-20), std::nullopt);
    EXPECT_EQ(CustomerForm::deleteRefusal(1250.5),
              QStringLiteral("لا يمكن حذف هذا العميل — عليه رصيد آجل قائم (1250.50 ل.س). سدّد الرصيد أو صفّره أولاً."));
}

TEST_F(CustomerFormTest, ADeletionTheDiskCannotTakeIsRefusedAndKeepsTheCustomer)
{
    addCustomers({customerRecord(Value(42), QStringLiteral("سامي"))});
    {
        // The write failure lasts as long as this object, so the block must close before the
        // second deletion, which has to succeed.
        test::FullDisk disk;
        const acc::OpResult<> refused = CustomerForm::deleteCustomer(Value(42));
        ASSERT_FALSE(refused.isOk());
        EXPECT_EQ(refused.msg(), acc::AccountingDB::saveFailedMessage());
    }
    EXPECT_TRUE(CustomerForm::findCustomer(kPid, Value(42)).has_value());
    EXPECT_TRUE(CustomerForm::deleteCustomer(Value(42)).isOk());
    EXPECT_FALSE(CustomerForm::findCustomer(kPid, Value(42)).has_value());
}

} // namespace
