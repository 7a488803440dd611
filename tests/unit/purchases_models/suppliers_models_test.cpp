/*
 * Checks the supplier list, the supplier card with its payments, and the supplier figures both
 * draw on, against a real store filled with three purchases. The models are built directly on that
 * store, so each test changes the books through a model or the database and then reads the result
 * back from the other side. The figures live in a process-wide object, and one fixture links the
 * store's commit hook to the notifier so that changes reach them. Those tests compare the kept
 * figures with a fresh reading after each change. The fixture must unhook and forget them before
 * the next test brings its own books.
 */
#include "purchasing_fixture.h"

#include "models/access/staff_access_store.h"
#include "models/customers/amount_text.h"
#include "models/purchases/purchasing_access.h"
#include "acc/acc_notifiers.h"
#include "acc/lookup_warmup.h"
#include "core/js/js_dates.h"
#include "models/kit/statement_cells.h"
#include "models/suppliers/supplier_figures.h"
#include "models/suppliers/supplier_profile_model.h"
#include "models/suppliers/suppliers_model.h"
#include "support/settle.h"

namespace vamlor::test::purchasing {
namespace {

using models::SupplierProfileModel;
using models::SuppliersModel;

// The expected numbers below come from these three purchases. sup1 has 200 + 1000 = 1200 bought
// and 1000 - 0 = 1000 owed, since its older purchase was paid in full. sup2 has 300 bought and
// nothing owed. Changing an amount or a date here shifts the expectations in nearly all the tests
// that follow.
class SuppliersModelsTest : public PurchasingTest
{
protected:
    // sup1: a credit purchase of 1000 this month and a paid one of 200 in
    // March of last year; sup2: a paid purchase of 300 in February.
    void SetUp() override
    {
        // Must come first: it stores the suppliers these purchases name and drops figures left
        // over from an earlier test.
        PurchasingTest::SetUp();
        addPurchase(R"({"pharmacyId":"ph1","supplierId":"sup1","supplierName":"شركة الشفاء","date":")" +
                        localIso(2025, 3, 20, 12).toStdString() +
                        R"(","items":[],"totalAmount":200,"paidAmount":200})");
        addPurchase(R"({"pharmacyId":"ph1","supplierId":"sup2","supplierName":"مستودع النور","date":")" +
                        localIso(2026, 2, 20, 12).toStdString() +
                        R"(","items":[],"totalAmount":300,"paidAmount":300})");
        addPurchase(R"({"pharmacyId":"ph1","supplierId":"sup1","supplierName":"شركة الشفاء","date":")" +
                        localIso(2026, 3, 2, 12).toStdString() +
                        R"(","items":[],"totalAmount":1000,"paidAmount":0})");
    }
    // Static, so that the lambdas in changes(), which capture nothing, can call it.
    static void addPurchase(const std::string &json) { db().addPurchase(rec(json.c_str())); }
};

TEST_F(SuppliersModelsTest, RowsAndTilesFollowTheSearchExceptThisMonthsInvoices)
{
    // The base fixture also stores a third supplier, but under pharmacy ph2, so a model opened for
    // ph1 must list two.
    SuppliersModel m(kPid);
    const QList<SuppliersModel::Row> all = m.rows({});
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].name, u"شركة الشفاء"_s);
    EXPECT_EQ(all[0].phone, u"0933"_s);
    EXPECT_EQ(all[1].phone, QString());
    EXPECT_EQ(all[0].purchases, 2);
    EXPECT_DOUBLE_EQ(all[0].totalPurchases, 1200);
    EXPECT_DOUBLE_EQ(all[0].owed, 1000);
    EXPECT_DOUBLE_EQ(all[1].owed, 0);
    SuppliersModel::Tiles t = m.tiles(all);
    EXPECT_EQ(t.count, 2);
    EXPECT_EQ(t.active, 2);
    EXPECT_DOUBLE_EQ(t.owed, 1000);
    EXPECT_EQ(t.purchasesThisMonth, 1); // not last year's March, not February
    const QList<SuppliersModel::Row> found = m.rows(u"النور"_s);
    ASSERT_EQ(found.size(), 1);
    // Tiles are worked out from the rows handed in, so with sup2 alone the count falls to 1 and
    // the debt to 0. The month's invoices stay at 1 although that purchase belongs to sup1, which
    // the search left out.
    t = m.tiles(found);
    EXPECT_EQ(t.count, 1);
    EXPECT_DOUBLE_EQ(t.owed, 0);
    EXPECT_EQ(t.purchasesThisMonth, 1);
}

// The page keeps its figures and follows each committed change from its
// notice (the same figures object, not a new reading): after every kind of
// change they equal a reading of the books from scratch and the store's own
// figures of each supplier.
class KeptSupplierFigures : public SuppliersModelsTest
{
protected:
    void SetUp() override
    {
        SuppliersModelsTest::SetUp();
        // Set after the seeding, so the three opening purchases are not announced through this
        // hook. From here on a commit passes its BooksChange to the notifier, which is how the
        // kept figures learn of it.
        db().onCommitted = [](const acc::BooksChange &c) { acc::AccNotifiers::instance().tellBooksChanged(c); };
    }
    void TearDown() override
    {
        // Unhooked first, so that nothing committed during the teardown reaches the shared figures
        // through it. The figures outlive the test, so they are dropped as well.
        db().onCommitted = nullptr;
        models::SupplierFigures::instance().forget();
        SuppliersModelsTest::TearDown();
    }

    static Record voucher(const char *supplier, double amount)
    {
        Record v;
        v.insert(u"pharmacyId"_s, kPid);
        v.insert(u"account"_s, AccountingDB::acc("AP"_L1));
        v.insert(u"supplierId"_s, QString::fromLatin1(supplier));
        v.insert(u"amountSYP"_s, amount);
        return v;
    }

    // Compares three sources: the kept figures, a SupplierBooks read from scratch, and the store's
    // own answers per supplier. The third matters because the first two share their code and could
    // agree on the same wrong number.
    void expectSameAsARereading(const char *step)
    {
        SCOPED_TRACE(step);
        const models::SupplierBooks fresh(db(), kPid);
        const auto kept = models::SupplierFigures::instance().books(kPid);
        const QDate today = QDate(2026, 3, 15);
        EXPECT_EQ(kept->purchasesIn(today.year(), today.month()), fresh.purchasesIn(today.year(), today.month()));
        // The suppliers are listed anew at each call, so one added by a step joins the comparison
        // and a deleted one leaves it.
        for (const Value &v : db().getSuppliers(kPid)) {
            const Value id = v.toMap().value(u"id"_s);
            SCOPED_TRACE(js::jsStr(id).toStdString());
            const models::SupplierFigure f = kept->of(id);
            EXPECT_EQ(f, fresh.of(id));
            // Counted by hand over the purchases of ph1, comparing ids as strings. Each match adds
            // 1, since the comparison is evaluated before the addition.
            int count = 0;
            for (const Value &p : db().getPurchases(kPid))
                count += js::jsStr(p.toMap().value(u"supplierId"_s)) == js::jsStr(id);
            EXPECT_EQ(f.purchases, count);
            // The total may differ by up to 1e-6, as sums of doubles can depend on the order of
            // adding. What is owed has to agree to within a few units in the last place.
            EXPECT_NEAR(f.total, db().supplierTotalPurchases(kPid, id), 1e-6);
            EXPECT_DOUBLE_EQ(f.owed, db().supplierOwedAmount(kPid, id));
        }
    }

    // The name labels a failure with the step that caused it, as several steps run within one
    // test.
    struct Change
    {
        const char *step;
        std::function<void()> change;
    };
    // A change of every kind the figures follow.
    static std::vector<Change> changes()
    {
        // The order matters, because the steps run one after another on the same books. The
        // returns and the edit need the purchases before them, the deletion relies on the
        // supplierless purchase being the newest of ph1, and sup2 goes last because earlier steps
        // still use it.
        return {
            {"credit purchase", [] { addPurchase(R"({"pharmacyId":"ph1","supplierId":"sup2","items":[],"totalAmount":450.25,"paidAmount":100})"); }},
            {"purchase of another pharmacy", [] { addPurchase(R"({"pharmacyId":"ph2","supplierId":"sup2","items":[],"totalAmount":99,"paidAmount":0})"); }},
            {"purchase without a supplier", [] { addPurchase(R"({"pharmacyId":"ph1","items":[],"totalAmount":70,"paidAmount":70})"); }},
            {"payment", [] { db().addSupplierPayment(rec(R"({"pharmacyId":"ph1","supplierId":"sup1","amount":250,"method":"نقدي"})")); }},
            {"voucher", [] { db().addPaymentVoucher(voucher("sup2", 50.5)); }},
            {"return with its supplier", [] {
                 Value pu; // the newest purchase of sup2
                 // The list has the newest first, so the undefined check keeps the first match:
                 // the 450.25 purchase added by the first step, not the seeded one of 300.
                 for (const Value &v : db().getPurchases(kPid))
                     if (pu.isUndefined() && v.toMap().value(u"supplierId"_s) == Value(u"sup2"_s))
                         pu = v.toMap().value(u"id"_s);
                 Record r = rec(R"({"pharmacyId":"ph1","supplierId":"sup2","items":[],"totalAmount":40})");
                 r.insert(u"purchaseId"_s, pu);
                 db().addPurchaseReturn(r);
             }},
            {"return through its purchase", [] {
                 // There is no check for an earlier match here, so the last one wins: the older
                 // purchase of sup1, for 200. The return itself names no supplier, so the figures
                 // can reach sup1 only through purchaseId.
                 Value pu;
                 for (const Value &v : db().getPurchases(kPid))
                     if (v.toMap().value(u"supplierId"_s) == Value(u"sup1"_s))
                         pu = v.toMap().value(u"id"_s);
                 Record r = rec(R"({"pharmacyId":"ph1","items":[],"totalAmount":30})");
                 r.insert(u"purchaseId"_s, pu);
                 db().addPurchaseReturn(r);
             }},
            {"purchase total edited", [] {
                 // The last match wins again, so the seeded purchase of 300 becomes 500. The
                 // 450.25 one, which already has a return against it, is left alone.
                 Value pu;
                 for (const Value &v : db().getPurchases(kPid))
                     if (v.toMap().value(u"supplierId"_s) == Value(u"sup2"_s))
                         pu = v.toMap().value(u"id"_s);
                 Record patch;
                 patch.insert(u"totalAmount"_s, 500);
                 // A failed ASSERT leaves only this lambda. The test is marked as failed but goes
                 // on to compare the figures.
                 ASSERT_TRUE(db().updatePurchase(pu, patch));
             }},
            {"purchase deleted", [] {
                 // The newest: the one without a supplier, which nothing returns to.
                 const Value pu = db().getPurchases(kPid).first().toMap().value(u"id"_s);
                 db().deletePurchase(pu);
             }},
            {"supplier added", [] {
                 Record s = rec(R"({"pharmacyId":"ph1","name":"مورّد ثالث"})");
                 db().addSupplier(s);
             }},
            {"supplier deleted", [] { db().deleteSupplier(Value(u"sup2"_s)); }},
        };
    }
};

TEST_F(KeptSupplierFigures, FollowEveryChangeAsAFullReadingWouldSeeIt)
{
    SuppliersModel m(kPid);
    (void)m.rows({});
    // Holding this pointer keeps the object alive, so a later object cannot take over its address.
    // An equal address after a step therefore means the figures were updated in place.
    const auto kept = models::SupplierFigures::instance().books(kPid);
    expectSameAsARereading("opened");
    const std::vector<Change> steps = changes();

    for (const auto &s : steps) {
        s.change();
        expectSameAsARereading(s.step);
        // Followed, not read again.
        EXPECT_EQ(models::SupplierFigures::instance().books(kPid).get(), kept.get()) << s.step;
    }
}

// A change that cannot be followed to a supplier (postings alone, as a pull
// of the journal brings them) drops the figures: they are read again.
TEST_F(KeptSupplierFigures, PostingsAloneAreReadAgain)
{
    const auto kept = models::SupplierFigures::instance().books(kPid);
    // The notice is made by hand and nothing is written to the books. The numbers would match
    // whether or not the figures were read again, so only the new address shows that the old ones
    // were dropped.
    acc::BooksChange change;
    change.collections.insert(AccountingDB::kJournal(), {{u"je1"_s}, {}});
    acc::AccNotifiers::instance().tellBooksChanged(change);
    EXPECT_NE(models::SupplierFigures::instance().books(kPid).get(), kept.get());
    expectSameAsARereading("after the journal alone");
}

// A collection replaced wholesale (an import) is read again whole, not
// followed record by record.
TEST_F(KeptSupplierFigures, ReplacedCollectionIsReadAgain)
{
    const auto kept = models::SupplierFigures::instance().books(kPid);
    acc::BooksChange change;
    // The id list looks like that of an ordinary change. The third value, true, marks the
    // collection as replaced and so rules out following it by record.
    change.collections.insert(AccountingDB::kPurchases(), {{u"p1"_s}, {}, true});
    acc::AccNotifiers::instance().tellBooksChanged(change);
    EXPECT_NE(models::SupplierFigures::instance().books(kPid).get(), kept.get());
    expectSameAsARereading("after the replaced purchases");
}

// The first opening reads the figures in steps of the event loop; a change
// committed after the reading began is followed once they are read.
TEST_F(KeptSupplierFigures, ReadInStepsFollowWhatWasCommittedMeanwhile)
{
    const SuppliersModel m(kPid);
    for (const Change &c : changes()) {
        SCOPED_TRACE(c.step);
        models::SupplierFigures::instance().forget();
        // This is the only call between forget() and the change, so the reading that the change
        // falls into begins here. Moving the change above it would test a plain first reading
        // instead.
        ASSERT_FALSE(m.figuresKept()); // the page shows its loading state
        c.change();
        // readStep() returns true while there is more to read. The limit of 100 turns a reading
        // that never ends into a failure instead of a hang.
        int steps = 0;
        while (models::SupplierFigures::instance().readStep())
            ASSERT_LT(++steps, 100);
        ASSERT_TRUE(m.figuresKept());
        expectSameAsARereading(c.step);
    }
}

// Large books are read on the thread pool over a copy of the books, not in
// steps here: a change committed meanwhile is followed once they are read.
TEST_F(KeptSupplierFigures, OnLargeBooksReadAwayAndFollowWhatWasCommittedMeanwhile)
{
    List filler;
    // The bound is inclusive, so this makes one entry more than kIndexedInAStep, just enough for
    // the books to count as large. The entries have no lines and so carry no amounts. arg(i) fills
    // both places marked %1, giving je-f0 with f0, je-f1 with f1 and so on.
    for (int i = 0; i <= int(acc::LookupWarmup::kIndexedInAStep); ++i)
        filler.append(rec(QString::fromLatin1(R"({"id":"je-f%1","pharmacyId":"ph1","date":"2026-03-01","ref":"f%1","type":"sale","lines":[]})")
                              .arg(i)
                              .toUtf8()
                              .constData()));
    db().accWriteAllLocal(AccountingDB::kJournal(), filler);
    const SuppliersModel m(kPid);
    for (const Change &c : changes()) {
        SCOPED_TRACE(c.step);
        models::SupplierFigures::instance().forget();
        ASSERT_FALSE(m.figuresKept()); // the page shows the names, the figures loading
        EXPECT_FALSE(models::SupplierFigures::instance().readStep()) << "nothing is read in steps here";
        c.change();
        // The result comes from another thread, so the event loop has to run until it has been
        // taken over here.
        ASSERT_TRUE(test::spinUntil([&] { return m.figuresKept(); }));
        expectSameAsARereading(c.step);
    }
}

// Each step reads a slice: a reading stopped after every slice gives the
// figures of a reading in one go.
TEST_F(KeptSupplierFigures, ASliceAtATimeGivesTheSameFigures)
{
    // Purchases alternate between the two suppliers, 550 each, and spread over days 1 to 28. For n
    // = 29 that is sup2, 1.25 and day 02. The amounts are whole quarters, which doubles hold
    // exactly, so the strict comparison at the end cannot fail through rounding.
    for (int n = 0; n < 1100; ++n)
        addPurchase(QString::fromLatin1(R"({"pharmacyId":"ph1","supplierId":"sup%1","items":[],"totalAmount":%2,"paidAmount":0,"date":"2026-03-%3T10:00:00.000Z"})")
                        .arg(1 + n % 2).arg(n % 7 + 0.25).arg(1 + n % 28, 2, 10, QLatin1Char('0'))
                        .toStdString());
    models::SupplierBooks inSteps(db(), kPid, models::SupplierBooks::InSteps{});
    int steps = 0;
    // A deadline of 0 has already passed, so each call does its smallest slice and returns false
    // until the reading is complete. The loop ends only because a call makes progress even with no
    // time left.
    while (!inSteps.readUntil(db(), QDeadlineTimer(0)))
        ++steps;
    // Shows that the reading really was split; with one big slice the comparison below would prove
    // nothing.
    EXPECT_GT(steps, 3);
    const models::SupplierBooks atOnce(db(), kPid);
    EXPECT_EQ(inSteps.purchasesIn(2026, 3), atOnce.purchasesIn(2026, 3));
    // Guards against both readings agreeing on too few purchases. The seeded one of 2 March comes
    // on top of the 1100.
    EXPECT_GE(inSteps.purchasesIn(2026, 3), 1100);
    for (const char *id : {"sup1", "sup2"})
        EXPECT_EQ(inSteps.of(Value(QString::fromLatin1(id))), atOnce.of(Value(QString::fromLatin1(id))));
}

// A Latin reference beside an Arabic note keeps its own order: each is
// isolated in its own direction.
TEST(SupplierStatementCells, IsolateTheReferenceFromTheNote)
{
    Record row;
    row.insert(u"ref"_s, u"A-2026-77"_s);
    row.insert(u"note"_s, u"3 صنف"_s);
    const QString cell = models::StatementCells::refAndNote(row);
    // U+2068 opens an isolate that takes its direction from the first strong character inside, and
    // U+2069 closes it. The note starts with a digit, which is not strong, so its Arabic letters
    // decide.
    EXPECT_EQ(cell, u"\u2068A-2026-77\u2069 — \u20683 صنف\u2069"_s);

    // A payment's reference is its internal id: a person sees a short number.
    Record payment;
    payment.insert(u"id"_s, u"pay17973165662831o9f"_s);
    payment.insert(u"ref"_s, u"pay17973165662831o9f"_s);
    payment.insert(u"note"_s, u"دفعة أولى"_s);
    // The reference equals the id here, and that is what brings the short form: "#" and the last
    // four characters, 1o9f.
    EXPECT_EQ(models::StatementCells::refAndNote(payment), u"\u2068#1o9f\u2069 — \u2068دفعة أولى\u2069"_s);
}

TEST_F(SuppliersModelsTest, SupplierDialogRules)
{
    SuppliersModel m(kPid);
    // A name of spaces counts as empty. The next save shows the same trimming on a real name,
    // which is stored without its outer spaces.
    EXPECT_EQ(m.save(std::nullopt, {u"  "_s, {}, {}, {}}).msg(), u"اسم المورد مطلوب"_s);
    ASSERT_TRUE(m.save(std::nullopt, {u" مورّد جديد "_s, u"علي"_s, u"09"_s, u"حلب"_s}).isOk());
    const Record added = db().getSuppliers(kPid).first().toMap();
    EXPECT_EQ(added.value(u"name"_s).toString(), u"مورّد جديد"_s);
    EXPECT_EQ(added.value(u"pharmacyId"_s).toString(), u"ph1"_s);
    const SuppliersModel::Form form = m.formOf(added.value(u"id"_s));
    EXPECT_EQ(form.contactPerson + form.phone + form.address, u"علي09حلب"_s);
    // A supplier that vanished meanwhile is reported, not "saved".
    const Value gone(u"sup2"_s);
    // Deleted behind the model's back, as if from elsewhere while the dialog was open. Saving must
    // then fail without creating the record again, which the last lookup confirms.
    db().deleteSupplier(gone);
    EXPECT_EQ(m.formOf(gone).name, QString());
    EXPECT_EQ(m.save(gone, {u"اسم"_s, {}, {}, {}}).msg(), SuppliersModel::vanishedMessage());
    EXPECT_FALSE(db().findById(AccountingDB::kSuppliers(), gone));
}

TEST_F(SuppliersModelsTest, DeleteIsRefusedWhileTheSupplierIsOwedMoney)
{
    SuppliersModel m(kPid);
    EXPECT_EQ(m.checkDelete(Value(u"sup1"_s)).msg(),
              u"لا يمكن حذف هذا المورّد — له رصيد آجل مستحق (1000.00 ل.س). سدّد الرصيد أولاً."_s);
    EXPECT_EQ(m.remove(Value(u"sup1"_s)).msg(), m.checkDelete(Value(u"sup1"_s)).msg());
    // sup2 has a purchase on record but owes nothing, so past dealings alone do not prevent
    // deletion.
    EXPECT_TRUE(m.remove(Value(u"sup2"_s)).isOk());
    EXPECT_EQ(m.rows({}).size(), 1);
    EXPECT_EQ(m.remove(Value(u"sup2"_s)).msg(), SuppliersModel::vanishedMessage());
}

TEST_F(SuppliersModelsTest, CardFiguresAndTheUnknownSupplier)
{
    SupplierProfileModel p(kPid, u"sup1"_s);
    SupplierProfileModel::Figures f = p.figures();
    EXPECT_TRUE(f.known);
    EXPECT_EQ(f.purchases, 2);
    EXPECT_DOUBLE_EQ(f.total, 1200);
    EXPECT_DOUBLE_EQ(f.owed, 1000);
    EXPECT_EQ(js::dateISO(f.lastPurchaseDate), u"2026-03-02"_s);
    // Starts as the opposite of the expected value, so the check below passes only if owedText()
    // writes to it.
    bool green = true;
    EXPECT_EQ(SupplierProfileModel::owedText(f, &green), u"1000.00 ل.س"_s);
    EXPECT_FALSE(green);
    EXPECT_EQ(SupplierProfileModel::owedTileText(f), u"1000.00"_s);

    SupplierProfileModel gone(kPid, u"nobody"_s);
    f = gone.figures();
    EXPECT_FALSE(f.known);
    EXPECT_EQ(SupplierProfileModel::owedText(f, &green), QString());
    EXPECT_EQ(SupplierProfileModel::owedTileText(f), u"—"_s);
    // The amount is a valid one, so the refusal can only be about the unknown supplier.
    gone.amountText = u"5"_s;
    EXPECT_EQ(gone.checkPayment().refusal, u"اختر مورّدًا"_s);

    const auto options = p.selectOptions();
    ASSERT_EQ(options.size(), 3);
    EXPECT_EQ(options[1].second, u"شركة الشفاء — 0933"_s);
    EXPECT_EQ(SupplierProfileModel::longestLabel(options), u"شركة الشفاء — 0933"_s);
}

struct AmountCase
{
    const char *amount;
    const char *refusal; // nullptr: accepted
    bool confirm;
};

// Each case runs as a test of its own with fresh books, so sup1 owes exactly 1000 every time.
class SupplierPaymentAmounts : public SuppliersModelsTest, public ::testing::WithParamInterface<AmountCase>
{
};

TEST_P(SupplierPaymentAmounts, RefusedUnreadableAndConfirmedAboveWhatIsOwed)
{
    const AmountCase &c = GetParam();
    SupplierProfileModel p(kPid, u"sup1"_s);
    p.amountText = s(c.amount);
    const SupplierProfileModel::PayCheck check = p.checkPayment();
    // No refusal and an expected nullptr both become an empty string, so one comparison covers
    // accepted and refused amounts.
    EXPECT_EQ(check.refusal.value_or(QString()), c.refusal ? s(c.refusal) : QString()) << c.amount;
    EXPECT_EQ(check.confirm.has_value(), c.confirm) << c.amount;
}

// A text that is no number is told so, as on every page.
const char *const kNoAmount = "أدخل مبلغًا صحيحًا";
const char *const kNoNumber = "القيمة المدخلة ليست رقمًا صالحًا";
const char *const kBelowCent = "المبلغ أقل من 0.01 — أدخل مبلغًا صحيحًا";

// Readability is judged before the sign: -5 is a bad amount, but -1e400 is not a readable number.
// 1e13 is refused the same way although a double can hold it. 1000.004 rounds to 1000.00, which
// equals the debt and needs no confirmation, while 0.001 rounds to nothing and gets its own
// message.
INSTANTIATE_TEST_SUITE_P(Cases, SupplierPaymentAmounts,
                         ::testing::Values(AmountCase{"", kNoAmount, false}, AmountCase{"0", kNoAmount, false},
                                           AmountCase{"-5", kNoAmount, false}, AmountCase{"abc", kNoNumber, false},
                                           AmountCase{"Infinity", kNoNumber, false},
                                           AmountCase{"1e400", kNoNumber, false}, AmountCase{"1e308", kNoNumber, false},
                                           AmountCase{"-1e400", kNoNumber, false}, AmountCase{"1e13", kNoNumber, false},
                                           AmountCase{"400", nullptr, false}, AmountCase{"1000.004", nullptr, false},
                                           // Paid in cents: 1000.005 is 1000.01, a cent above what is owed.
                                           AmountCase{"1000.005", nullptr, true},
                                           AmountCase{"1000.01", nullptr, true}, AmountCase{"1500", nullptr, true},
                                           AmountCase{"0.001", kBelowCent, false}));

TEST_F(SuppliersModelsTest, OverpaymentAsksWithTheExactTextAndThenShowsTheCredit)
{
    SupplierProfileModel p(kPid, u"sup1"_s);
    p.amountText = u"1500"_s;
    p.note = u"شيك 12"_s;
    p.payMethod = u"شيك"_s;
    const SupplierProfileModel::PayCheck check = p.checkPayment();
    EXPECT_EQ(*check.confirm, u"المبلغ (1500.00 ل.س) أكبر من المستحق للمورّد (1000.00 ل.س).\n"
                              u"سيُسجَّل الفرق (500.00 ل.س) رصيدًا دائنًا لصالح الصيدلية. متابعة؟"_s);
    // pay() gets the amount from the check, not the typed text, while the note and the method are
    // taken from the model's fields. The balance is then 1000 - 1500 = -500, shown as a credit.
    ASSERT_TRUE(settle(p.pay({}, check.amount)).value->isOk());
    const SupplierProfileModel::Figures f = p.figures();
    bool green = false;
    EXPECT_EQ(SupplierProfileModel::owedText(f, &green), u"500.00 ل.س لصالح الصيدلية"_s);
    EXPECT_TRUE(green);
    EXPECT_EQ(SupplierProfileModel::owedTileText(f), u"(500.00) لصالحنا"_s);
    const List payments = db().getSupplierPayments(kPid, Value(u"sup1"_s));
    ASSERT_EQ(payments.size(), 1);
    EXPECT_EQ(payments.first().toMap().value(u"note"_s).toString(), u"شيك 12"_s);
    EXPECT_EQ(payments.first().toMap().value(u"method"_s).toString(), u"شيك"_s);
    EXPECT_EQ(db().getActivityLog(kPid).first().toMap().value(u"action"_s).toString(), u"تسجيل دفعة لمورّد"_s);
}

TEST_F(SuppliersModelsTest, PaymentsAreCheckedAgainstTheStaffMembersAccess)
{
    SupplierProfileModel p(kPid, u"sup1"_s);
    EXPECT_EQ(settle(p.pay(models::StaffAccessSnapshot::locked(), 10)).value->msg(),
              models::PurchasingAccess::refusedMessage());
    // The role is the same as in the accepted payment further down, so the hidden page alone
    // causes this refusal.
    EXPECT_EQ(settle(p.pay(staffSnapshot("accountant", {u"/app/supplier-profile"_s}), 10)).value->msg(),
              models::PurchasingAccess::refusedMessage());
    // pay() refuses this amount itself, even though checkPayment() was not called first.
    EXPECT_EQ(settle(p.pay({}, 0.001)).value->msg(), models::AmountText::belowCentMessage());
    EXPECT_TRUE(db().getSupplierPayments(kPid, Value(u"sup1"_s)).isEmpty());
    // The log names the member at the controls.
    (void)prefs_.write(models::StaffAccessStore::keyFor(u"ph1"_s), s(R"({"id":"u1","name":"سامر"})"));
    EXPECT_TRUE(settle(p.pay(staffSnapshot("accountant"), 10)).value->isOk());
    EXPECT_EQ(db().getActivityLog(kPid).first().toMap().value(u"userName"_s).toString(), u"سامر"_s);
}

TEST_F(SuppliersModelsTest, PaymentOfTodayIsTheMomentAndAnotherDayItsLocalNoon)
{
    // Today's payment follows the day's purchase on either side of UTC.
    EXPECT_EQ(SupplierProfileModel::paymentMoment(u"2026-03-15"_s), localIso(2026, 3, 15, 10));
    // The clock stands at 10:00 on 15 March. That date gives the current moment, the day before
    // gives 12:00, and an empty or unreadable date falls back to the current moment.
    EXPECT_EQ(SupplierProfileModel::paymentMoment(u"2026-03-14"_s), localIso(2026, 3, 14, 12));
    EXPECT_EQ(SupplierProfileModel::paymentMoment({}), localIso(2026, 3, 15, 10));
    EXPECT_EQ(SupplierProfileModel::paymentMoment(u"؟"_s), localIso(2026, 3, 15, 10));
}

// A payment's row names it as a customer's statement does: "#" and the last
// four characters of its id, never the whole internal id.
TEST_F(SuppliersModelsTest, StatementShowsAPaymentByAShortReference)
{
    SupplierProfileModel p(kPid, u"sup1"_s);
    p.amountText = u"100"_s;
    p.note = u"دفعة للمورد"_s;
    ASSERT_TRUE(settle(p.pay({}, 100)).value->isOk());
    const QString id = db().getSupplierPayments(kPid, Value(u"sup1"_s)).first().toMap().value(u"id"_s).toString();
    QStringList cells;
    // A payment's row carries the payment's id as its reference, which is how it is found among
    // the purchases. Comparing the whole list also checks that it appears exactly once.
    for (const Value &row : p.fetchStatement({}).items)
        if (row.toMap().value(u"ref"_s) == Value(id))
            cells << models::StatementCells::refAndNote(row.toMap());
    EXPECT_EQ(cells, QStringList{u"\u2068#"_s + id.right(4) + u"\u2069 — \u2068دفعة للمورد\u2069"_s});
}

TEST_F(SuppliersModelsTest, StatementSearchByTypeNoteOrReference)
{
    SupplierProfileModel p(kPid, u"sup1"_s);
    p.amountText = u"100"_s;
    p.note = u"Cheque-77"_s;
    ASSERT_TRUE(settle(p.pay({}, 100)).value->isOk());
    Record params;
    const int all = int(p.fetchStatement(params).items.size());
    // At least the two seeded purchases and the payment just made.
    EXPECT_GE(all, 3);
    // Lower case on purpose: the note says "Cheque-77", so the search must ignore case to find its
    // one row.
    params.insert(u"q"_s, u"cheque"_s);
    EXPECT_EQ(p.fetchStatement(params).items.size(), 1);
    params.insert(u"q"_s, u"لا يوجد"_s);
    EXPECT_EQ(p.fetchStatement(params).items.size(), 0);
}

} // namespace
} // namespace vamlor::test::purchasing
