/*
 * Checks the loyalty programme page and the refill reminders page against a small seeded store,
 * from what is shown to what ends up stored. The loyalty tests share one set of settings and
 * customers, read the tiles and balances, then save settings or redeem points and read the store
 * back. The reminder tests put records straight into the collection, then count the due ones,
 * filter them and move one through sending, dismissal and reactivation. Opening the chat is a
 * callback the test supplies, so success and failure are both played without a browser. Several
 * expectations lean on the fixed clock and on the order in which the store keeps its records.
 */
#include "customers_fixture.h"

#include "models/customers/loyalty_model.h"
#include "models/customers/refill_reminders_model.h"

#include <QUrlQuery>

using namespace vamlor;
using namespace vamlor::test::customers;
using models::LoyaltyModel;
using models::RefillRemindersModel;

namespace {

// Seeds the settings and four customers for the loyalty tests. Passing undefined leaves the point
// value out of the settings altogether, which is a different case from storing 0.
void loyaltyBooks(const Value &redemptionValue)
{
    Record settings;
    // This is the text "false", not the boolean, so the programme still counts as enabled and the
    // model shows "1".
    settings.insert(QStringLiteral("loyaltyEnabled"), QStringLiteral("false")); // only false itself stops it
    settings.insert(QStringLiteral("loyaltyPointsPerRiyal"), 0.02);
    if (!redemptionValue.isUndefined())
        settings.insert(QStringLiteral("loyaltyRedemptionValue"), redemptionValue);
    Record map;
    // The settings map is keyed by the pharmacy's id as text, hence the conversion of the id
    // before the insert.
    map.insert(js::jsStr(kPid), settings);
    db().writeMap(AccountingDB::kSettings(), map);
    // Sami's 12.7 points are merged in from JSON because customerRecord takes whole points and
    // would cut the fraction before it reached the store. He must stay first: the redeem test
    // finds him again at index 0. The fourth customer has no points and stands for those the
    // balances leave out.
    addCustomers({with(customerRecord(Value(42), QStringLiteral("Sami"), QStringLiteral("0933111")),
                       rec(R"({"loyaltyPoints":12.7})")),
                  customerRecord(Value(QStringLiteral("c2")), QStringLiteral("لينا"), QStringLiteral("0944"), 30),
                  customerRecord(Value(QStringLiteral("c3")), QStringLiteral("عمر"), QStringLiteral("0955"), 12),
                  customerRecord(Value(QStringLiteral("c4")), QStringLiteral("هدى"))});
}

// Keeps the order of the list, so a comparison with it checks both who is listed and in what
// order.
QStringList namesOf(const List &list)
{
    QStringList out;
    for (const Value &v : list)
        out.append(js::jsStr(v.toMap().value(QStringLiteral("name"))));
    return out;
}

TEST_F(CustomersTest, LoyaltyFieldsTilesAndBalances)
{
    loyaltyBooks(js::jsUndefined());
    LoyaltyModel model(kPid);
    EXPECT_EQ(model.enabled, QStringLiteral("1"));
    EXPECT_EQ(model.rate, QStringLiteral("0.02"));
    // A stored record without the point value shows 0.1 but values points at 0.
    EXPECT_EQ(model.redeemValue, QStringLiteral("0.1"));
    EXPECT_EQ(model.tiles().at(2).value, QStringLiteral("0.00"));
    // Three of the four customers hold points; the one at 0 is not counted.
    EXPECT_EQ(model.tiles().at(0).value, QStringLiteral("3"));
    // Each balance is cut to whole points before the sum: 12 + 30 + 12 = 54, where the stored 12.7
    // would have given 54.7.
    EXPECT_EQ(model.tiles().at(1).value, QStringLiteral("54"));
    // Largest first; equal balances (12.7 reads 12) keep the store's order.
    EXPECT_EQ(namesOf(model.balances(QString())), (QStringList{QStringLiteral("لينا"), QStringLiteral("Sami"),
                                                               QStringLiteral("عمر")}));
    // The search ignores case, so "SAM" finds "Sami".
    EXPECT_EQ(namesOf(model.balances(QStringLiteral("SAM"))), QStringList{QStringLiteral("Sami")});
    // The search also looks in phone numbers; "09" begins the numbers of the three customers who
    // hold points.
    EXPECT_EQ(namesOf(model.balances(QStringLiteral("09"))).size(), 3);

    // An infinite rate is refused and nothing is stored; a text that is no
    // number is stored as 0.
    model.enabled = QStringLiteral("0");
    // 1e400 is too large for a double and reads as infinity.
    model.rate = QStringLiteral("1e400");
    EXPECT_EQ(model.saveSettings().msg(), QStringLiteral("القيمة المدخلة ليست رقمًا صالحًا"));
    // The switch was turned off in the same attempt, but the refusal comes before any write, so
    // the old rate of 0.02 is still there.
    EXPECT_EQ(db().getSettings(kPid).value(QStringLiteral("loyaltyPointsPerRiyal")), Value(0.02));
    model.rate = QStringLiteral("abc");
    EXPECT_EQ(model.saveSettings().value(), QStringLiteral("تم حفظ إعدادات برنامج الولاء"));
    const Record s = db().getSettings(kPid);
    // Saving writes a real boolean in place of the seeded text, so the programme is now off.
    EXPECT_EQ(s.value(QStringLiteral("loyaltyEnabled")), Value(false));
    EXPECT_EQ(s.value(QStringLiteral("loyaltyPointsPerRiyal")), Value(0));
    // The 0.1 that was only shown as a default becomes a stored value with the save.
    EXPECT_EQ(s.value(QStringLiteral("loyaltyRedemptionValue")), Value(0.1));
    // With the point value now stored, the same 54 points are worth 54 × 0.1 = 5.40 instead of
    // 0.00.
    EXPECT_EQ(model.tiles().at(2).value, QStringLiteral("5.40"));
}

// One entry typed into the redeem dialog, with what the preview says while typing and what the
// store decides afterwards. The two may differ, so they are listed apart.
struct RedeemCase {
    const char *name;
    const char *entry;
    const char *preview;
    const char *outcome; // toast or refusal
    // Read in whole points: a refused entry leaves 12, although 12.7 is stored.
    qint64 balanceAfter;
};

class LoyaltyRedeem : public CustomersTest, public ::testing::WithParamInterface<RedeemCase> {};

TEST_P(LoyaltyRedeem, PreviewAndStoreDecide)
{
    // At 0.5 a point, Sami's 12 points are worth 6.00, the largest value a preview shows in these
    // cases.
    loyaltyBooks(Value(0.5));
    const RedeemCase &c = GetParam();
    LoyaltyModel model(kPid);
    // The id is given as text while the record holds the number 42; both must lead to the same
    // customer.
    const acc::OpResult<LoyaltyModel::Redeem> r = model.openRedeem(Value(QStringLiteral("42")));
    ASSERT_TRUE(r.isOk());
    EXPECT_EQ(r.value().balance, 12);
    EXPECT_EQ(LoyaltyModel::redeemHeadline(r.value()), QStringLiteral("رصيد Sami الحالي: 12 نقطة (قيمة النقطة: 0.50 ل.س)"));
    // The preview works from the opened dialog's data and must not alter the store, as the
    // redemption below still starts from 12 points.
    EXPECT_EQ(LoyaltyModel::preview(r.value(), QString::fromUtf8(c.entry)), QString::fromUtf8(c.preview));
    const acc::OpResult<QString> done = model.redeem(r.value(), QString::fromUtf8(c.entry));
    EXPECT_EQ(done.isOk() ? done.value() : done.msg(), QString::fromUtf8(c.outcome));
    // Index 0 is Sami, the first customer seeded; updating him must not move him.
    EXPECT_EQ(LoyaltyModel::pointsOf(db().getCustomers(kPid).at(0).toMap()), c.balanceAfter);
}

// The preview multiplies what was typed, held between 0 and the balance: 2.9 × 0.5 = 1.45, and 50
// counts as 12, giving 6.00. Redeeming takes whole points and does not cap: 2.9 takes 2 points for
// 1.00 and leaves 10, while 50 is refused. Zero, empty and negative entries get the same refusal
// as too large ones; entries that are no finite number get their own.
INSTANTIATE_TEST_SUITE_P(
    Loyalty, LoyaltyRedeem,
    ::testing::Values(
        RedeemCase{"fraction_previews_its_value_but_redeems_whole_points", "2.9", "القيمة: 1.45 ل.س",
                   "تم استبدال 2 نقطة بقيمة 1.00 ل.س — طبّقها كخصم يدوي في الفاتورة", 10},
        RedeemCase{"whole_balance", "12", "القيمة: 6.00 ل.س",
                   "تم استبدال 12 نقطة بقيمة 6.00 ل.س — طبّقها كخصم يدوي في الفاتورة", 0},
        RedeemCase{"above_the_balance", "50", "القيمة: 6.00 ل.س", "رصيد النقاط غير كافٍ (المتاح: 12)", 12},
        RedeemCase{"negative", "-3", "القيمة: 0.00 ل.س", "رصيد النقاط غير كافٍ (المتاح: 12)", 12},
        RedeemCase{"empty_reads_zero", "", "القيمة: 0.00 ل.س", "رصيد النقاط غير كافٍ (المتاح: 12)", 12},
        RedeemCase{"unreadable", "abc", "القيمة: 0.00 ل.س", "القيمة المدخلة ليست رقمًا صالحًا", 12},
        RedeemCase{"infinite", "1e400", "القيمة: 0.00 ل.س", "القيمة المدخلة ليست رقمًا صالحًا", 12}),
    vamlor::test::CaseName());

TEST_F(CustomersTest, LoyaltyRedeemWithoutPointsAndTheLog)
{
    loyaltyBooks(Value(0.5));
    LoyaltyModel model(kPid);
    // A customer without points is refused before the dialog opens, so no entry can be made for
    // him.
    EXPECT_EQ(model.openRedeem(Value(QStringLiteral("c4"))).msg(), QStringLiteral("لا يوجد رصيد نقاط لدى هذا العميل"));
    EXPECT_FALSE(model.openRedeem(Value(QStringLiteral("nobody"))).isOk());
    // An unrelated activity that also mentions Sami. The loyalty log has to leave it out, which is
    // why one entry is expected below and not two.
    db().logActivity(kPid, QStringLiteral("x"), QStringLiteral("تعديل صنف"), Value(QStringLiteral("Sami")));
    ASSERT_TRUE(model.redeem(model.openRedeem(Value(42)).value(), QStringLiteral("2")).isOk());
    EXPECT_EQ(model.log(QString()).size(), 1);
    EXPECT_EQ(model.log(QStringLiteral("SAMI")).size(), 1);
    EXPECT_EQ(model.log(QStringLiteral("لينا")).size(), 0);
}

// ---- refill reminders -------------------------------------------------------------------

Record reminderRecord(const char *id, const Value &customer, const QString &reminderDate, const char *status = "pending")
{
    // The defaults suit the sending tests: a name mixing Latin and Arabic letters, and a local
    // phone number with a leading 0 and blanks that must be turned into an international one.
    Record r;
    r.insert(QStringLiteral("id"), QString::fromLatin1(id));
    r.insert(QStringLiteral("pharmacyId"), kPid);
    r.insert(QStringLiteral("customerId"), customer);
    r.insert(QStringLiteral("customerName"), QStringLiteral("Sami سامي"));
    r.insert(QStringLiteral("customerPhone"), QStringLiteral("0 944 123 456"));
    r.insert(QStringLiteral("itemName"), QStringLiteral("Augmentin 1g"));
    r.insert(QStringLiteral("reminderDate"), reminderDate);
    r.insert(QStringLiteral("status"), QString::fromLatin1(status));
    return r;
}

void addReminder(const Record &r)
{
    add(AccountingDB::kRefill(), r);
}

TEST_F(CustomersTest, ReminderDueRules)
{
    // A reminder made from a sale keeps the sale's time of day: due from the
    // start of the day after; a manual one (local midnight) on its day.
    addReminder(reminderRecord("r1", Value(42), localIso(2026, 3, 20, 15, 0)));
    addReminder(reminderRecord("r2", Value(42), localIso(2026, 3, 19, 15, 0)));
    addReminder(reminderRecord("r3", Value(42), localIso(2026, 3, 20, 0, 0)));
    // Its day is long past, but it has been sent already and so must not count as due.
    addReminder(reminderRecord("r4", Value(42), localIso(2026, 3, 1), "sent"));
    addReminder(reminderRecord("r5", Value(42), QStringLiteral("not a date")));
    const RefillRemindersModel model(kPid);
    QStringList tiles;
    for (const models::StatTile &t : model.tiles())
        tiles.append(t.value);
    // Five reminders in total, two due and one sent. The due ones are r2, from yesterday
    // afternoon, and r3, from this midnight; r1 at 15:00 today waits until tomorrow. The
    // unreadable date of r5 counts in the total but never makes it due.
    EXPECT_EQ(tiles, (QStringList{QStringLiteral("5"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("0")}));
}

// One setting of the filter bar and the ids it should leave, joined by commas in the order shown.
// An empty field sets no limit, and an empty status works like "all".
struct FilterCase {
    const char *name;
    const char *status;
    const char *customer;
    const char *query;
    const char *field;
    const char *from;
    const char *to;
    const char *ids;
};

class ReminderFilters : public CustomersTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ReminderFilters, KeepAndOrder)
{
    // The store puts later additions first, so these four lie there as ro, rx, rm, rs. That gives
    // rx, whose date cannot be read, its place between ro and rm.
    Record sale = reminderRecord("rs", Value(42), localIso(2026, 3, 28, 15));
    // Of the four, only this one has a sale date and an end date, so a match on 1 March can come
    // from nothing but its sale date.
    sale.insert(QStringLiteral("saleDate"), localIso(2026, 3, 1, 15));
    sale.insert(QStringLiteral("endDate"), localIso(2026, 3, 30, 15));
    addReminder(sale);
    addReminder(reminderRecord("rm", Value(QStringLiteral("c2")), localIso(2026, 3, 10)));
    addReminder(reminderRecord("rx", Value(42), QStringLiteral("garbage"), "sent"));
    Record other = reminderRecord("ro", Value(42), localIso(2026, 3, 5), "dismissed");
    other.insert(QStringLiteral("itemName"), QStringLiteral("Panadol"));
    addReminder(other);

    const FilterCase &c = GetParam();
    RefillRemindersModel::Filters f;
    f.status = QString::fromUtf8(c.status);
    f.customerId = QString::fromUtf8(c.customer);
    f.query = QString::fromUtf8(c.query);
    f.dateField = QString::fromUtf8(c.field);
    f.from = QString::fromUtf8(c.from);
    f.to = QString::fromUtf8(c.to);
    QStringList ids;
    for (const Value &v : RefillRemindersModel(kPid).reminders(f))
        ids.append(js::jsStr(v.toMap().value(QStringLiteral("id"))));
    EXPECT_EQ(ids.join(u','), QString::fromUtf8(c.ids));
}

// Bounds are whole local days, both included: from and to on 1 March still take in a sale at 15:00
// that day. With bounds 12 and 4 March swapped, the reminders of 5 and 10 March remain. From 6
// March onwards ro, on the 5th, drops out.
INSTANTIATE_TEST_SUITE_P(
    Refill, ReminderFilters,
    ::testing::Values(
        // Earliest reminder first; an unreadable date keeps its place among equals.
        FilterCase{"all_sorted", "all", "", "", "any", "", "", "ro,rx,rm,rs"},
        FilterCase{"status", "sent", "", "", "any", "", "", "rx"},
        FilterCase{"customer_as_text", "", "42", "", "any", "", "", "ro,rx,rs"},
        FilterCase{"search_item_without_case", "all", "", "panadol", "any", "", "", "ro"},
        // Any of the three dates inside; unreadable dates leave once a bound is set.
        FilterCase{"sale_date_counts_under_any", "all", "", "", "any", "2026-03-01", "2026-03-01", "rs"},
        FilterCase{"only_the_chosen_field", "all", "", "", "reminderDate", "2026-03-01", "2026-03-01", ""},
        FilterCase{"from_after_to_is_swapped", "all", "", "", "reminderDate", "2026-03-12", "2026-03-04", "ro,rm"},
        FilterCase{"only_from", "all", "", "", "any", "2026-03-06", "", "rm,rs"}),
    vamlor::test::CaseName());

TEST_F(CustomersTest, WhatsappIsMarkedSentOnlyWhenTheChatOpened)
{
    addReminder(reminderRecord("r1", Value(42), localIso(2026, 3, 20)));
    const RefillRemindersModel model(kPid);
    const std::optional<QUrl> url = model.chatUrl(db().findById(AccountingDB::kRefill(), Value(QStringLiteral("r1"))).value());
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->scheme(), QStringLiteral("https"));
    EXPECT_EQ(url->host(), QStringLiteral("wa.me"));
    // The blanks go and the leading 0 gives way to the country code 963, as wa.me wants the number
    // in international form.
    EXPECT_EQ(url->path(), QStringLiteral("/963944123456"));
    const QString text = QUrlQuery(*url).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
    // The invisible characters U+2068 and U+2069 isolate the name, so its mixed writing directions
    // cannot reorder the Arabic sentence around it.
    EXPECT_TRUE(text.startsWith(QStringLiteral("مرحباً بكم \u2068Sami سامي\u2069"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("> صيدلية \u2068الصيدلية\u2069")));

    QList<QUrl> opened;
    // The callback reports whether the chat opened. Returning false must leave the reminder
    // pending, so that it can be tried again.
    const acc::OpResult<> failed = model.send(Value(QStringLiteral("r1")), [&](const QUrl &u) {
        opened.append(u);
        return false;
    });
    EXPECT_EQ(failed.msg(), RefillRemindersModel::notOpenedMessage());
    EXPECT_EQ(db().findById(AccountingDB::kRefill(), Value(QStringLiteral("r1")))->value(QStringLiteral("status")),
              Value(QStringLiteral("pending")));
    ASSERT_TRUE(model.send(Value(QStringLiteral("r1")), [&](const QUrl &u) {
        opened.append(u);
        return true;
    }));
    // Both attempts reached the callback: the first failure does not block the second try.
    EXPECT_EQ(opened.size(), 2);
    const Record sent = db().findById(AccountingDB::kRefill(), Value(QStringLiteral("r1"))).value();
    EXPECT_EQ(sent.value(QStringLiteral("status")), Value(QStringLiteral("sent")));
    // Comparing with the current time works only because the clock is fixed; with a running one
    // the two readings could differ.
    EXPECT_EQ(sent.value(QStringLiteral("sentAt")), Value(acc::iso()));

    // A reminder without a phone number opens nothing and stays as it was.
    Record silent = reminderRecord("r2", Value(42), localIso(2026, 3, 20));
    // A dash holds no digits, so it counts as having no phone number.
    silent.insert(QStringLiteral("customerPhone"), QStringLiteral("—"));
    addReminder(silent);
    bool asked = false;
    // The callback records that it was called at all, which shows that the refusal comes before
    // any attempt to open a chat.
    EXPECT_FALSE(model.send(Value(QStringLiteral("r2")), [&](const QUrl &) { return asked = true; }));
    EXPECT_FALSE(asked);

    model.dismiss(Value(QStringLiteral("r1")));
    EXPECT_EQ(RefillRemindersModel::statusBadge(db().findById(AccountingDB::kRefill(), Value(QStringLiteral("r1")))
                                                    ->value(QStringLiteral("status")))
                  .first,
              QStringLiteral("متجاهَل"));
    model.reactivate(Value(QStringLiteral("r1")));
    // The successful send had filled this field; a reactivated reminder must not keep the time of
    // its old message.
    EXPECT_EQ(db().findById(AccountingDB::kRefill(), Value(QStringLiteral("r1")))->value(QStringLiteral("sentAt")),
              Value(nullptr));
}

TEST_F(CustomersTest, ManualReminder)
{
    const RefillRemindersModel model(kPid);
    EXPECT_EQ(model.canAddManual().msg(), QStringLiteral("أضف عميلاً أولاً من قائمة العملاء"));
    addCustomers({customerRecord(Value(42), QStringLiteral("سامي"), QStringLiteral("0933")),
                  customerRecord(Value(QStringLiteral("c2")), QStringLiteral("لينا"))});
    // The same model sees customers added after it was made, so the page need not be rebuilt.
    EXPECT_TRUE(model.canAddManual());
    EXPECT_EQ(model.addManual(QString(), QStringLiteral("x"), {}, QStringLiteral("2026-03-25")).msg(),
              QStringLiteral("عبّئ كل الحقول"));
    // An item name of blanks alone counts as empty.
    EXPECT_EQ(model.addManual(QStringLiteral("42"), QStringLiteral("  "), {}, QStringLiteral("2026-03-25")).msg(),
              QStringLiteral("عبّئ كل الحقول"));
    EXPECT_EQ(model.addManual(QStringLiteral("c2"), QStringLiteral("x"), {}, QStringLiteral("2026-03-25")).msg(),
              QStringLiteral("هذا العميل بلا رقم جوال — لا يمكن إرسال تذكير واتساب له"));
    const acc::OpResult<Record> added =
        model.addManual(QStringLiteral("42"), QStringLiteral(" بنادول "), {}, QStringLiteral("2026-03-25"));
    ASSERT_TRUE(added.isOk());
    const Record r = added.value();
    // The form passes the id as text, but the reminder takes the customer's own id, here a number.
    EXPECT_EQ(r.value(QStringLiteral("customerId")), Value(42));
    EXPECT_EQ(r.value(QStringLiteral("itemName")), Value(QStringLiteral("بنادول")));
    // No stock item was chosen, so the link is null and the barcode an empty text; the name alone
    // identifies the item.
    EXPECT_EQ(r.value(QStringLiteral("stockId")), Value(nullptr));
    EXPECT_EQ(r.value(QStringLiteral("barcode")), Value(QString()));
    // The chosen day is stored as its local midnight, which makes a manual reminder due on that
    // very day.
    EXPECT_EQ(r.value(QStringLiteral("reminderDate")), Value(localIso(2026, 3, 25)));
    EXPECT_EQ(r.value(QStringLiteral("status")), Value(QStringLiteral("pending")));
    EXPECT_EQ(model.manualCustomerOptions().at(1).second, QStringLiteral("سامي — 0933"));
}

} // namespace
