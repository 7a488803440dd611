// The vouchers page's model: the conversion hint, the refusals, the save
// with a number reservation that answers at once, late or never (one voucher
// per press, never two), party balances, the registers, the deletion and the
// all-or-nothing write on a disk that cannot take it.

#include "journal_fixture.h"

#include "acc/acc_notifiers.h"
#include "acc/books_change.h"
#include "acc/journal_book.h"
#include "acc/views/voucher_view.h"
#include "models/journal/vouchers_model.h"
#include "support/failing_persistence.h"
#include "support/settle.h"

#include <QCoreApplication>
#include <QTimer>

#include <QCoro/QCoroSignal>

namespace {

using namespace vamlor;
using namespace vamlor::test::journal;
using namespace Qt::StringLiterals;
using acc::VoucherView;
using models::VouchersModel;

// A number reservation the test answers: at once, when the gate fires, or
// never (a gate never started).
struct Reservation
{
    // Also the parameter type of VoucherReservations below, so one test body runs through the
    // three timings.
    enum class When
    {
        // The coroutine below never suspends in this case, so a save can run to its end inside the
        // call that starts it.
        atOnce,
        // The test itself starts the gate, at the moment it wants the answer to come.
        late,
        // A save waiting on this stays suspended until its task goes away, so a test must not
        // settle it and expect an end.
        never,
    };
    // One start gives one timeout, so the gate never answers again on its own.
    explicit Reservation(When w) : when(w) { gate.setSingleShot(true); }
    // The returned callable captures this, so the Reservation has to outlive the model that holds
    // it. The tests declare it before the model, which means it is destroyed after it.
    VouchersModel::Reserve reserve()
    {
        return [this](js::Value, QString kind) -> QCoro::Task<std::optional<qint64>> {
            // Noted before the wait, so even a reservation that is never answered leaves a trace
            // of having been asked for.
            kinds.append(kind);
            if (when != When::atOnce)
                co_await qCoro(&gate, &QTimer::timeout);
            // The answer carries no number in any of the timings. The save is still expected to
            // succeed, and a later test finds it numbered 0001 from the counters in the database.
            co_return std::nullopt;
        };
    }
    When when;
    QTimer gate;
    // In the order of the calls. An empty list proves that a save was refused before it asked for
    // a number.
    QStringList kinds;
};

// Works on the fixture's database and pharmacy. The helpers read the stored vouchers from the
// database and not from the model, so the tests check what was really written.
class VouchersTest : public JournalTest<::testing::Test>
{
protected:
    // A failed ASSERT inside a helper returns from the helper only, so the calling test goes on
    // and fails at its own expectations.
    static void setRate(double rate)
    {
        ASSERT_TRUE(db().recordExchangeRate(kPid, u"manual"_s, Value(rate)).isOk());
    }
    // Saves the form and waits for the save to end.
    static acc::OpResult<Record> saveNow(VouchersModel &m, bool receipt)
    {
        const auto settled = test::settle(m.save(receipt));
        EXPECT_TRUE(settled.ok());
        // A save that did not end is turned into a refusal, so callers that check isOk() fail
        // cleanly instead of reading a missing value.
        return settled.value ? *settled.value : acc::OpResult<Record>::refused(u"not ended"_s);
    }
    static List receipts() { return db().getReceiptVouchers(kPid); }
    static List payments() { return db().getPaymentVouchers(kPid); }
};

TEST_F(VouchersTest, TheConversionHintFollowsCurrencyAndRate)
{
    Reservation r(Reservation::When::atOnce);
    VouchersModel m(kPid, r.reserve());
    m.form(true).amount = u"10"_s;
    // With no rate recorded yet, a form left on its default currency gets an empty hint, not a
    // complaint about the rate.
    EXPECT_EQ(m.preview(true), QString());
    m.form(true).currency = u"USD"_s;
    // A dollar amount cannot be converted without a rate, so here the hint asks for one.
    EXPECT_EQ(m.preview(true), u"أدخل سعر الصرف أولاً من الإعدادات"_s);
    setRate(15000);
    // The rate was recorded after the model was built, so the hint has to read it at the time of
    // the call: 10 × 15000 = 150000.00.
    EXPECT_EQ(m.preview(true), u"≈ 150000.00 ل.س (بسعر 15000.00)"_s);
    m.form(true).currency = u"SYP"_s;
    m.form(true).amount = u"30000"_s;
    // Pounds are converted the other way: 30000 / 15000 = 2.00 dollars.
    EXPECT_EQ(m.preview(true), u"≈ $2.00"_s);
}

// The amount is kept as typed text, which lets a row hold input that is no number at all or too
// large for one.
struct RefusalCase
{
    const char *name;
    bool receipt;
    QString currency;
    QString amount;
    QString account;
    QString message;
};

class VoucherRefusals : public JournalTest<::testing::TestWithParam<RefusalCase>>
{};

// Defined ahead of the table because both are initialised at start-up in the order they stand
// here, and the rows copy this text.
const QString kBadAmount = u"أدخل مبلغًا صحيحًا"_s;

// The less obvious rows: 1e999 overflows a double, 0.004 comes to 0.00 once kept in cents, and 10
// dollars have no value in pounds while no rate is recorded. Accounts 1020 and 2010 are refused
// for the missing party although their amount is good.
const RefusalCase kRefusals[] = {
    {"zero", true, u"SYP"_s, u"0"_s, u"4030"_s, kBadAmount},
    {"negative", false, u"SYP"_s, u"-3"_s, u"5050"_s, kBadAmount},
    {"unreadable", true, u"SYP"_s, u"abc"_s, u"4030"_s, kBadAmount},
    {"beyond_a_double", true, u"SYP"_s, u"1e999"_s, u"4030"_s, kBadAmount},
    {"dollars_without_a_rate", false, u"USD"_s, u"10"_s, u"5050"_s, kBadAmount},
    {"below_a_cent", true, u"SYP"_s, u"0.004"_s, u"4030"_s, kBadAmount},
    {"receipt_from_customers_without_a_customer", true, u"SYP"_s, u"10"_s, u"1020"_s,
     u"اختر العميل الذي يُحصَّل منه المبلغ"_s},
    {"payment_to_suppliers_without_a_supplier", false, u"SYP"_s, u"10"_s, u"2010"_s,
     u"اختر المورّد الذي تُسدَّد له الدفعة"_s},
};

// A refusal must have no side effect: no number asked for, no voucher in either register, no
// journal entry, and a form that still holds what was typed.
TEST_P(VoucherRefusals, StoreNothingAndAskForNoNumber)
{
    const RefusalCase &c = GetParam();
    Reservation r(Reservation::When::atOnce);
    VouchersModel m(kPid, r.reserve());
    m.form(c.receipt).currency = c.currency;
    m.form(c.receipt).amount = c.amount;
    m.form(c.receipt).account = c.account;
    const auto settled = test::settle(m.save(c.receipt));
    ASSERT_TRUE(settled.ok());
    ASSERT_FALSE(settled.value->isOk());
    EXPECT_EQ(settled.value->msg(), c.message);
    // The checks have to come before the reservation, or a refused form would use up a number.
    EXPECT_TRUE(r.kinds.isEmpty());
    EXPECT_TRUE(db().getReceiptVouchers(kPid).isEmpty());
    EXPECT_TRUE(db().getPaymentVouchers(kPid).isEmpty());
    EXPECT_EQ(journalSize(), 0);
    // The form is reset only after a successful save, so the user can correct the amount in place.
    EXPECT_EQ(m.form(c.receipt).amount, c.amount);
    EXPECT_FALSE(m.saving(c.receipt));
}

INSTANTIATE_TEST_SUITE_P(Table, VoucherRefusals, ::testing::ValuesIn(kRefusals), vamlor::test::CaseName());

class VoucherReservations : public JournalTest<::testing::TestWithParam<Reservation::When>>
{};

// A second press while the first save waits for its number stores nothing;
// the first press stores exactly one voucher and one entry once it ends.
TEST_P(VoucherReservations, OnePressOneVoucher)
{
    Reservation r(GetParam());
    VouchersModel m(kPid, r.reserve());
    int changes = 0;
    QObject::connect(&m, &VouchersModel::savingChanged, &m, [&changes] { ++changes; });
    m.form(true).amount = u"500"_s;
    m.form(true).note = u"إيجار مستودع"_s;
    // The task is kept instead of settled, so that the second press falls while this one is still
    // waiting for its number.
    QCoro::Task<acc::OpResult<Record>> first = m.save(true);
    const bool waiting = GetParam() != Reservation::When::atOnce;
    // With an answer at once the save is already over when the call returns, so the flag is down
    // again.
    EXPECT_EQ(m.saving(true), waiting);
    const auto second = test::settle(m.save(true));
    if (waiting) {
        ASSERT_TRUE(second.ok());
        EXPECT_FALSE(second.value->isOk());
        // The empty message sets this refusal apart from the ones in the table above, which tell
        // the user what to correct.
        EXPECT_TRUE(second.value->msg().isEmpty());
        // Nothing is written before the reservation answers, so a save that waits leaves no
        // half-made voucher.
        EXPECT_TRUE(db().getReceiptVouchers(kPid).isEmpty());
        EXPECT_FALSE(m.saving(false)); // the other form is free
    }
    // The gate is started only after the second press was refused, so the first save is certain to
    // be pending during it.
    if (GetParam() == Reservation::When::late)
        r.gate.start(5);
    if (GetParam() != Reservation::When::never) {
        // A task can only be moved. The unanswered case skips this block because its task would
        // not end.
        const auto ended = test::settle(std::move(first));
        ASSERT_TRUE(ended.ok());
        ASSERT_TRUE(ended.value->isOk()) << ended.value->msg().toStdString();
        EXPECT_FALSE(m.saving(true));
        EXPECT_EQ(m.form(true).amount, u"0.00"_s);
        EXPECT_TRUE(m.form(true).note.isEmpty());
    }
    const qsizetype expected = GetParam() == Reservation::When::never ? 0 : 1;
    // At once, the second press is a second voucher of its own: its form was
    // reset, so it is refused for its amount.
    EXPECT_EQ(db().getReceiptVouchers(kPid).size(), expected);
    EXPECT_EQ(journalSize(), expected);
    EXPECT_EQ(r.kinds.first(), u"receiptvoucher"_s);
    // A save that ends raises the flag and lowers it, two changes, while the unanswered one only
    // raises it. The refused second press adds none.
    EXPECT_EQ(changes, GetParam() == Reservation::When::never ? 1 : 2);
}

INSTANTIATE_TEST_SUITE_P(Table, VoucherReservations,
                         ::testing::Values(Reservation::When::atOnce, Reservation::When::late,
                                           Reservation::When::never));

TEST_F(VouchersTest, AReceiptFromACustomerLowersTheBalanceAndNamesThePickedCustomer)
{
    // The id is the number 42 here, while the form and the voucher carry it as the text "42". The
    // balance can only move if the two are matched.
    addParty(acc::CollectionKeys::kCustomers(), Value(42), u"سامي"_s);
    Reservation r(Reservation::When::atOnce);
    VouchersModel m(kPid, r.reserve());
    m.form(true).account = u"1020"_s;
    ASSERT_TRUE(m.needsParty(true));
    // The first option is the placeholder with an empty id, so the only customer stands at index
    // 1.
    EXPECT_EQ(m.partyOptions(true).size(), 2);
    EXPECT_EQ(m.partyOptions(true).at(1).second, u"سامي — الدين: 0.00 ل.س"_s);
    m.pickParty(true, u"42"_s);
    EXPECT_EQ(m.form(true).partyName, u"سامي"_s);
    // Typed over after the pick, to show that the stored name follows the picked customer and not
    // this field.
    m.form(true).partyName = u"اسم آخر"_s;
    m.form(true).amount = u"250"_s;
    // Taken before the save so that the test checks the change, 250, and not an absolute balance.
    const double before = db().customerBalance(kPid, Value(42));
    ASSERT_TRUE(saveNow(m, true).isOk());
    EXPECT_NEAR(db().customerBalance(kPid, Value(42)), before - 250, 1e-9);
    const VoucherView v(receipts().first().toMap());
    EXPECT_EQ(v.customerId(), u"42"_s);
    EXPECT_EQ(v.givenPartyName(), u"سامي"_s);
    // The pick is cleared with the rest of the form, so the next receipt does not go to the same
    // customer by accident.
    EXPECT_TRUE(m.form(true).customerId.isEmpty());
    const QList<acc::JournalEntryView> e = entriesOf(Value(v.voucherNo()));
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e.first().lines().at(1).account(), u"1020"_s);
}

TEST_F(VouchersTest, ADollarPaymentIsStoredInPoundsAtTheRate)
{
    setRate(15000);
    Reservation r(Reservation::When::atOnce);
    VouchersModel m(kPid, r.reserve());
    m.form(false).currency = u"USD"_s;
    m.form(false).amount = u"10"_s;
    const acc::OpResult<Record> saved = saveNow(m, false);
    ASSERT_TRUE(saved.isOk());
    const VoucherView v(saved.value());
    // 10 dollars × 15000. The voucher keeps the rate as well, so its amount can be explained after
    // the rate has moved on.
    EXPECT_EQ(v.amountSYP(), 150000);
    EXPECT_EQ(v.exchangeRate(), 15000);
    EXPECT_TRUE(v.supplierId().isEmpty());
    // No party, no note: nothing after the number.
    EXPECT_EQ(entriesOf(Value(v.voucherNo())).first().description(), u"سند صرف #"_s + v.voucherNo());

    // Kept in cents, as it is posted.
    setRate(14750.37);
    // The currency is not set again, so the form must have stayed on dollars after the first save.
    // 1.005 × 14750.37 = 14824.12185, kept as 14824.12; rounding the dollars to cents first would
    // give a different figure.
    m.form(false).amount = u"1.005"_s;
    ASSERT_TRUE(saveNow(m, false).isOk());
    // The newest voucher comes first, so this is the second payment.
    const VoucherView cents(payments().first().toMap());
    // The raw field is compared, so rounding done while reading through the view could not hide an
    // unrounded stored amount.
    EXPECT_EQ(cents.raw(VoucherView::kAmountSYP), Value(14824.12));
    EXPECT_EQ(entriesOf(Value(cents.voucherNo())).first().lines().at(0).debit(), 14824.12);
}

// The party selects show every party's balance; a save moves the balance of
// its party, and the select is told to read them again once the figures
// followed the change.
TEST_F(VouchersTest, PartySelectsShowTheBalancesAndFollowASave)
{
    // The customer ids are numbers, while the sale below names its customer as the text "42".
    addParty(acc::CollectionKeys::kCustomers(), Value(42), u"سامي"_s);
    addParty(acc::CollectionKeys::kCustomers(), Value(43), u"هالة"_s);
    addParty(acc::CollectionKeys::kSuppliers(), Value(u"sup1"_s), u"الدلتا"_s);
    db().accPrepend(acc::CollectionKeys::kSales(),
                    rec(R"({"id":"s1","pharmacyId":7,"customerId":"42","date":"2026-03-19T10:00:00.000Z",
                            "totalAmount":300,"paidAmount":0,"items":[]})"));
    db().accPrepend(acc::CollectionKeys::kPurchases(),
                    rec(R"({"id":"p1","pharmacyId":7,"supplierId":"sup1","date":"2026-03-18T10:00:00.000Z",
                            "totalAmount":500,"paidAmount":100,"items":[]})"));
    // As the program tells its pages each committed change.
    db().onCommitted = [](const acc::BooksChange &c) { acc::AccNotifiers::instance().tellBooksChanged(c); };
    Reservation r(Reservation::When::atOnce);
    VouchersModel m(kPid, r.reserve());
    QList<bool> told;
    QObject::connect(&m, &VouchersModel::partiesChanged, [&told](bool receipt) { told.append(receipt); });
    m.form(true).account = u"1020"_s;
    m.form(false).account = u"2010"_s;
    // The customer added last is listed first, after the placeholder. The sale of 300 with nothing
    // paid makes the debt of 300.00.
    EXPECT_EQ(m.partyOptions(true), (QList<QPair<QString, QString>>{{QString(), u"اختر العميل..."_s},
                                                                    {u"43"_s, u"هالة — الدين: 0.00 ل.س"_s},
                                                                    {u"42"_s, u"سامي — الدين: 300.00 ل.س"_s}}));
    // 500 bought less 100 paid leaves 400.00 due.
    EXPECT_EQ(m.partyOptions(false).at(1).second, u"الدلتا — المستحق: 400.00 ل.س"_s);

    m.pickParty(true, u"42"_s);
    m.form(true).amount = u"120.5"_s;
    ASSERT_TRUE(saveNow(m, true).isOk());
    m.pickParty(false, u"sup1"_s);
    m.form(false).amount = u"150"_s;
    ASSERT_TRUE(saveNow(m, false).isOk());
    // Lets notifications still waiting in the event queue arrive before the list is read.
    QCoreApplication::processEvents();
    // Only the two sides are checked, not how many times each was told.
    EXPECT_TRUE(told.contains(true));
    EXPECT_TRUE(told.contains(false));
    // 300 - 120.5 = 179.50. The other customer must stay at 0.00, and the supplier goes from 400
    // to 250.00.
    EXPECT_EQ(m.partyOptions(true).at(2).second, u"سامي — الدين: 179.50 ل.س"_s);
    EXPECT_EQ(m.partyOptions(true).at(1).second, u"هالة — الدين: 0.00 ل.س"_s);
    EXPECT_EQ(m.partyOptions(false).at(1).second, u"الدلتا — المستحق: 250.00 ل.س"_s);
    // Takes the hook off so that later commits on this database no longer reach the notifiers.
    db().onCommitted = nullptr;
}

TEST_F(VouchersTest, ASaveOnAFullDiskLeavesNoVoucherEntryOrCounterStep)
{
    Reservation r(Reservation::When::atOnce);
    VouchersModel m(kPid, r.reserve());
    m.form(true).amount = u"70"_s;
    // Compared after the failed save, to show that the counter is written together with the
    // voucher and its entry or not at all.
    const Record counters = db().readMap(acc::CollectionKeys::kCounters());
    {
        // Writes fail for as long as this object lives, so the inner block marks exactly which
        // save is meant to fail.
        test::FullDisk disk;
        const acc::OpResult<Record> refused = saveNow(m, true);
        ASSERT_FALSE(refused.isOk());
        EXPECT_EQ(refused.msg(), AccountingDB::saveFailedMessage());
    }
    EXPECT_TRUE(receipts().isEmpty());
    EXPECT_EQ(journalSize(), 0);
    EXPECT_EQ(db().readMap(acc::CollectionKeys::kCounters()), counters);
    EXPECT_EQ(m.form(true).amount, u"70"_s);
    EXPECT_FALSE(m.saving(true));
    // The next save takes the number the failed one would have had.
    const acc::OpResult<Record> saved = saveNow(m, true);
    ASSERT_TRUE(saved.isOk());
    EXPECT_TRUE(VoucherView(saved.value()).voucherNo().endsWith(u"0001"_s));
}

TEST_F(VouchersTest, DeletingAVoucherTakesItsEntryAndAFullDiskKeepsBoth)
{
    Reservation r(Reservation::When::atOnce);
    VouchersModel m(kPid, r.reserve());
    m.form(false).amount = u"20"_s;
    const VoucherView v(saveNow(m, false).value());
    {
        test::FullDisk disk;
        // Voucher and entry are removed in one write. If that fails, both must still be there, or
        // the journal would no longer match the register.
        EXPECT_EQ(m.remove(false, v.idValue()).msg(), AccountingDB::saveFailedMessage());
    }
    EXPECT_EQ(payments().size(), 1);
    EXPECT_EQ(journalSize(), 1);
    // The id read before the failed attempt still finds the voucher, so the user can simply try
    // again.
    ASSERT_TRUE(m.remove(false, v.idValue()).isOk());
    EXPECT_TRUE(payments().isEmpty());
    EXPECT_EQ(journalSize(), 0);
}

TEST_F(VouchersTest, RegistersListNewestDayFirstAndSearchAnyCase)
{
    Reservation r(Reservation::When::atOnce);
    VouchersModel m(kPid, r.reserve());
    // Two vouchers share a day, so the order within one day is tested as well as the order of
    // days.
    for (const auto &[day, note] : {std::pair{u"2026-03-02"_s, u"First"_s}, std::pair{u"2026-03-10"_s, u"Second"_s},
                                    std::pair{u"2026-03-10"_s, u"Third"_s}}) {
        m.form(true).date = day;
        // Set in each round because a successful save resets the amount to 0.00, which would be
        // refused.
        m.form(true).amount = u"5"_s;
        m.form(true).note = note;
        ASSERT_TRUE(saveNow(m, true).isOk());
    }
    const models::ListPage all = m.load(true, {});
    ASSERT_EQ(all.items.size(), 3);
    QStringList notes;
    for (const Value &v : all.items)
        notes.append(VouchersModel::cells(v).at(3));
    // Same day: the later saved first.
    EXPECT_EQ(notes, (QStringList{u"Third"_s, u"Second"_s, u"First"_s}));
    EXPECT_EQ(VouchersModel::cells(all.items.first()).at(1), u"10/03/2026"_s);
    Record params;
    params.insert(models::ListPage::kQuery, u"rv-"_s);
    // None of the three notes holds this text, so the search has to look at more than the note.
    EXPECT_EQ(m.load(true, params).total, 3);
    params.insert(models::ListPage::kQuery, u"SECOND"_s);
    EXPECT_EQ(m.load(true, params).total, 1);
}

} // namespace
