#include "purchasing_fixture.h"

#include "models/access/staff_access_store.h"
#include "models/purchases/purchasing_access.h"
#include "models/suppliers/supplier_profile_model.h"
#include "models/suppliers/suppliers_model.h"

namespace vamlor::test::purchasing {
namespace {

using models::SupplierProfileModel;
using models::SuppliersModel;

class SuppliersModelsTest : public PurchasingTest
{
protected:
    // sup1: a credit purchase of 1000 this month and a paid one of 200 in
    // March of last year; sup2: a paid purchase of 300 in February.
    void SetUp() override
    {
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
    static void addPurchase(const std::string &json) { db().addPurchase(rec(json.c_str())); }
};

TEST_F(SuppliersModelsTest, RowsAndTilesFollowTheSearchExceptThisMonthsInvoices)
{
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
    t = m.tiles(found);
    EXPECT_EQ(t.count, 1);
    EXPECT_DOUBLE_EQ(t.owed, 0);
    EXPECT_EQ(t.purchasesThisMonth, 1);
}

TEST_F(SuppliersModelsTest, SupplierDialogRules)
{
    SuppliersModel m(kPid);
    EXPECT_EQ(m.save(std::nullopt, {u"  "_s, {}, {}, {}}).msg(), u"اسم المورد مطلوب"_s);
    ASSERT_TRUE(m.save(std::nullopt, {u" مورّد جديد "_s, u"علي"_s, u"09"_s, u"حلب"_s}).isOk());
    const Record added = db().getSuppliers(kPid).first().toMap();
    EXPECT_EQ(added.value(u"name"_s).toString(), u"مورّد جديد"_s);
    EXPECT_EQ(added.value(u"pharmacyId"_s).toString(), u"ph1"_s);
    const SuppliersModel::Form form = m.formOf(added.value(u"id"_s));
    EXPECT_EQ(form.contactPerson + form.phone + form.address, u"علي09حلب"_s);
    // A supplier that vanished meanwhile is reported, not "saved".
    const Value gone(u"sup2"_s);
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
    bool green = true;
    EXPECT_EQ(SupplierProfileModel::owedText(f, &green), u"1000.00 ل.س"_s);
    EXPECT_FALSE(green);
    EXPECT_EQ(SupplierProfileModel::owedTileText(f), u"1000.00"_s);

    SupplierProfileModel gone(kPid, u"nobody"_s);
    f = gone.figures();
    EXPECT_FALSE(f.known);
    EXPECT_EQ(SupplierProfileModel::owedText(f, &green), QString());
    EXPECT_EQ(SupplierProfileModel::owedTileText(f), u"—"_s);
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
    bool refused;
    bool confirm;
};

class SupplierPaymentAmounts : public SuppliersModelsTest, public ::testing::WithParamInterface<AmountCase>
{
};

TEST_P(SupplierPaymentAmounts, RefusedUnreadableAndConfirmedAboveWhatIsOwed)
{
    const AmountCase &c = GetParam();
    SupplierProfileModel p(kPid, u"sup1"_s);
    p.amountText = s(c.amount);
    const SupplierProfileModel::PayCheck check = p.checkPayment();
    EXPECT_EQ(check.refusal.has_value(), c.refused) << c.amount;
    if (c.refused) {
        EXPECT_EQ(*check.refusal, u"أدخل مبلغًا صحيحًا"_s);
    }
    EXPECT_EQ(check.confirm.has_value(), c.confirm) << c.amount;
}

INSTANTIATE_TEST_SUITE_P(Cases, SupplierPaymentAmounts,
                         ::testing::Values(AmountCase{"", true, false}, AmountCase{"0", true, false},
                                           AmountCase{"-5", true, false}, AmountCase{"abc", true, false},
                                           AmountCase{"Infinity", true, false},
                                           AmountCase{"1e400", true, false}, AmountCase{"1e308", true, false},
                                           AmountCase{"-1e400", true, false}, AmountCase{"1e13", true, false},
                                           AmountCase{"400", false, false},
                                           AmountCase{"1000.005", false, false},
                                           AmountCase{"1000.01", false, true},
                                           AmountCase{"1500", false, true}));

TEST_F(SuppliersModelsTest, OverpaymentAsksWithTheExactTextAndThenShowsTheCredit)
{
    SupplierProfileModel p(kPid, u"sup1"_s);
    p.amountText = u"1500"_s;
    p.note = u"شيك 12"_s;
    p.payMethod = u"شيك"_s;
    const SupplierProfileModel::PayCheck check = p.checkPayment();
    EXPECT_EQ(*check.confirm, u"المبلغ (1500.00 ل.س) أكبر من المستحق للمورّد (1000.00 ل.س).\n"
                              u"سيُسجَّل الفرق (500.00 ل.س) رصيدًا دائنًا لصالح الصيدلية. متابعة؟"_s);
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
    EXPECT_EQ(settle(p.pay(staffSnapshot("accountant", {u"/app/supplier-profile"_s}), 10)).value->msg(),
              models::PurchasingAccess::refusedMessage());
    EXPECT_TRUE(db().getSupplierPayments(kPid, Value(u"sup1"_s)).isEmpty());
    // The log names the member at the controls.
    (void)prefs_.write(models::StaffAccessStore::keyFor(u"ph1"_s), s(R"({"id":"u1","name":"سامر"})"));
    EXPECT_TRUE(settle(p.pay(staffSnapshot("accountant"), 10)).value->isOk());
    EXPECT_EQ(db().getActivityLog(kPid).first().toMap().value(u"userName"_s).toString(), u"سامر"_s);
}

TEST_F(SuppliersModelsTest, PaymentDateIsMidnightUtcOfTheDayEvenTodayElseNow)
{
    EXPECT_EQ(SupplierProfileModel::paymentMoment(u"2026-03-15"_s), u"2026-03-15T00:00:00.000Z"_s);
    EXPECT_EQ(SupplierProfileModel::paymentMoment({}), localIso(2026, 3, 15, 10));
    EXPECT_EQ(SupplierProfileModel::paymentMoment(u"؟"_s), localIso(2026, 3, 15, 10));
}

TEST_F(SuppliersModelsTest, StatementSearchByTypeNoteOrReference)
{
    SupplierProfileModel p(kPid, u"sup1"_s);
    p.amountText = u"100"_s;
    p.note = u"Cheque-77"_s;
    ASSERT_TRUE(settle(p.pay({}, 100)).value->isOk());
    Record params;
    const int all = int(p.fetchStatement(params).items.size());
    EXPECT_GE(all, 3);
    params.insert(u"q"_s, u"cheque"_s);
    EXPECT_EQ(p.fetchStatement(params).items.size(), 1);
    params.insert(u"q"_s, u"لا يوجد"_s);
    EXPECT_EQ(p.fetchStatement(params).items.size(), 0);
}

} // namespace
} // namespace vamlor::test::purchasing
