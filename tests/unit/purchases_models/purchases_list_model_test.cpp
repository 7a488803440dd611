/*
 * Tests the list of a pharmacy's purchases: fetching filtered pages, finding one purchase, the
 * texts shown for it, and editing or deleting it. Reads start from the stored purchases seeded by
 * the fixture. Changes go through an edit form made from a stored purchase and then saveEdit(), or
 * through remove(); both take an access snapshot, are settled before their result is read, and add
 * to the activity log when they succeed. The refusal tests therefore look at the message and also
 * at whether purchase and log stayed as they were.
 */
#include "purchasing_fixture.h"

#include "acc/views/purchase_view.h"
#include "core/js/json.h"
#include "models/purchases/purchases_list_model.h"
#include "models/purchases/purchasing_access.h"

namespace vamlor::test::purchasing {
namespace {

using models::PurchasesListModel;

class PurchasesListModelTest : public PurchasingTest
{
protected:
    // Three purchases, newest first as the store keeps them.
    void SetUp() override
    {
        PurchasingTest::SetUp();
        List list;
        list.append(rec(R"({"id":"pu1003","pharmacyId":"ph1","date":"2026-03-14T09:00:00.000Z","supplierId":"sup1",)"
                        R"("supplierName":"شركة الشفاء","invoiceNo":"A-2026-01234","items":[{"name":"أ"},{"name":"ب"}],)"
                        R"("totalAmount":1000,"paidAmount":1000,"paymentStatus":"مدفوع"})"));
        // Stored as unpaid, with no paymentMethod and no invoice number. The edit tests start from
        // this purchase, so its total of 500 and paid amount of 0 are their baseline.
        list.append(rec(R"({"id":"pu1002","pharmacyId":"ph1","date":"2026-03-01T09:00:00.000Z","supplierId":"sup2",)"
                        R"("supplierName":"مستودع النور","invoiceNo":null,"items":[],"totalAmount":500,)"
                        R"("paidAmount":0,"paymentStatus":"آجل","exchangeRate":0})"));
        // Its date cannot be read, it has no paymentStatus, and more was paid than the total.
        // These feed the range filter and the paid check.
        list.append(rec(R"({"id":"pu1001","pharmacyId":"ph1","date":"not a date","supplierName":"Nour Co",)"
                        R"("totalAmount":150000,"paidAmount":200000,"exchangeRate":15000})"));
        // Belongs to ph2 but has the supplier name of pu1003, so it would turn up in the supplier
        // search if the pharmacy were not checked.
        list.append(rec(R"({"id":"pu9","pharmacyId":"ph2","supplierName":"شركة الشفاء"})"));
        db().accWriteAll(AccountingDB::kPurchases(), list);
    }

    static QStringList ids(const models::ListPage &page)
    {
        // Keeps the page's order, so comparing the ids also checks the sorting.
        QStringList out;
        for (const Value &v : page.items)
            out.append(js::jsStr(v.toMap().value(u"id"_s)));
        return out;
    }
};

struct ListFilterCase
{
    // An empty text in any of the four filters leaves that filter out.
    const char *q;
    const char *supplier;
    const char *from;
    const char *to;
    QStringList ids;
};

class PurchasesListFilters : public PurchasesListModelTest, public ::testing::WithParamInterface<ListFilterCase>
{
};

TEST_P(PurchasesListFilters, SearchSupplierAndDateRange)
{
    const ListFilterCase &c = GetParam();
    PurchasesListModel m(kPid);
    m.supplierFilter = s(c.supplier);
    m.fromDate = s(c.from);
    m.toDate = s(c.to);
    Record params;
    params.insert(u"q"_s, s(c.q));
    EXPECT_EQ(ids(m.fetch(params)), c.ids) << c.q << c.supplier << c.from << c.to;
}

// The search ignores letter case and reads both invoice number and supplier: "a-2026" finds
// A-2026-01234 and "nour" finds Nour Co. The end of a range includes its whole day, since pu1002
// at 09:00 on 1 March passes an end date of 1 March.
INSTANTIATE_TEST_SUITE_P(
    Cases, PurchasesListFilters,
    ::testing::Values(ListFilterCase{"", "", "", "", {"pu1003", "pu1002", "pu1001"}},
                      ListFilterCase{"a-2026", "", "", "", {"pu1003"}},
                      ListFilterCase{"nour", "", "", "", {"pu1001"}},
                      ListFilterCase{"الشفاء", "", "", "", {"pu1003"}},
                      ListFilterCase{"", "مستودع النور", "", "", {"pu1002"}},
                      // An unreadable date passes every range.
                      ListFilterCase{"", "", "2026-03-10", "", {"pu1003", "pu1001"}},
                      ListFilterCase{"", "", "", "2026-03-01", {"pu1002", "pu1001"}}));

// The filters read a few fields of each purchase; the page's purchases
// come whole, as stored.
TEST_F(PurchasesListModelTest, APageHoldsItsPurchasesWhole)
{
    PurchasesListModel m(kPid);
    Record params;
    params.insert(u"per_page"_s, 2);
    const models::ListPage first = m.fetch(params);
    EXPECT_EQ(ids(first), (QStringList{u"pu1003"_s, u"pu1002"_s}));
    // The total counts all matching purchases, not the two on this page; the purchase of ph2 is
    // not among them.
    EXPECT_EQ(first.total, 3);
    EXPECT_EQ(first.items.at(0).toMap(), *m.find(Value(u"pu1003"_s)));
    // Pages count from 1: the fetch without a page gave the first two purchases, and page 2 gives
    // the remaining one.
    params.insert(u"page"_s, 2);
    EXPECT_EQ(ids(m.fetch(params)), QStringList{u"pu1001"_s});
}

TEST_F(PurchasesListModelTest, FindsThePharmacysPurchaseOfAnIdAnotherHoldsToo)
{
    List list = db().accReadAll(AccountingDB::kPurchases());
    // Put in front of the purchase it shares an id with, so a lookup that stopped at the first
    // matching id would return the wrong pharmacy's record.
    list.prepend(rec(R"({"id":"pu1002","pharmacyId":"ph2","supplierName":"غيره"})"));
    db().accWriteAll(AccountingDB::kPurchases(), list);
    EXPECT_EQ(acc::PurchaseView(*PurchasesListModel(kPid).find(Value(u"pu1002"_s))).supplierName(), u"مستودع النور"_s);
    EXPECT_EQ(acc::PurchaseView(*PurchasesListModel(Value(u"ph2"_s)).find(Value(u"pu1002"_s))).supplierName(),
              u"غيره"_s);
    EXPECT_FALSE(PurchasesListModel(kPid).find(Value(u"pu9"_s)));
}

TEST_F(PurchasesListModelTest, CellTexts)
{
    PurchasesListModel m(kPid);
    const Record a = *m.find(Value(u"pu1003"_s));
    const Record b = *m.find(Value(u"pu1002"_s));
    EXPECT_EQ(PurchasesListModel::shortNo(a), u"A-2026-01234"_s);
    // Without an invoice number the end of the id is shown: "pu1002" becomes "1002", while the
    // short id "pu1" is shown whole.
    EXPECT_EQ(PurchasesListModel::shortNo(b), u"1002"_s);
    EXPECT_EQ(PurchasesListModel::shortNo(rec(R"({"id":"pu1"})")), u"pu1"_s);
    EXPECT_EQ(PurchasesListModel::supplierInvoiceText(b), u"—"_s);
    EXPECT_EQ(PurchasesListModel::itemCount(a), 2);
    // An items value that is not a list counts as no items instead of failing.
    EXPECT_EQ(PurchasesListModel::itemCount(rec(R"({"items":"x"})")), 0);
    EXPECT_TRUE(PurchasesListModel::isPaid(a));
    EXPECT_FALSE(PurchasesListModel::isPaid(b));
    // No status is stored here, so the amounts decide: 200000 paid covers the total of 150000.
    EXPECT_TRUE(PurchasesListModel::isPaid(*m.find(Value(u"pu1001"_s))));
    // A gift quantity above zero is shown with a plus and 0 as a dash. A null name becomes an
    // empty text, and a missing cost or line total shows as 0.00.
    EXPECT_EQ(PurchasesListModel::viewRows(rec(R"({"items":[{"name":"أ","qty":10,"giftQty":2,"unitCost":1.5,)"
                                              R"("lineTotal":15},{"name":null,"qty":1,"giftQty":0}]})")),
              (QList<QStringList>{{u"أ"_s, u"10"_s, u"+2"_s, u"1.50 ل.س"_s, u"15.00 ل.س"_s},
                                  {u""_s, u"1"_s, u"—"_s, u"0.00 ل.س"_s, u"0.00 ل.س"_s}}));
}

TEST_F(PurchasesListModelTest, DollarEquivalentUsesTheStoredRateElseToday)
{
    PurchasesListModel m(kPid);
    // 150000 / 15000 = 10.
    EXPECT_EQ(m.moneyUsd(rec(R"({"totalAmount":150000,"exchangeRate":15000})")), u"≈ $10.00"_s);
    EXPECT_EQ(m.moneyUsd(rec(R"({"totalAmount":150000,"exchangeRate":0})")), QString());
    EXPECT_EQ(m.moneyUsd(rec(R"({"totalAmount":150000,"exchangeRate":"abc"})")), QString());
    EXPECT_EQ(m.moneyUsd(rec(R"({"totalAmount":150000,"exchangeRate":null})")), QString()); // no current rate either
    // Recorded only now, because the null rate above had to be tried while there was no current
    // rate to fall back on. From here 25000 / 12500 = 2, for a null rate and for one left out
    // alike.
    db().recordExchangeRate(kPid, u"manual"_s, Value(12500));
    EXPECT_EQ(m.moneyUsd(rec(R"({"totalAmount":25000,"exchangeRate":null})")), u"≈ $2.00"_s);
    EXPECT_EQ(m.moneyUsd(rec(R"({"totalAmount":25000})")), u"≈ $2.00"_s);
}

struct MethodCase
{
    const char *purchase;
    const char *method;
};

class PurchaseEditMethod : public PurchasesListModelTest, public ::testing::WithParamInterface<MethodCase>
{
};

TEST_P(PurchaseEditMethod, OpensWithTheStoredMethodElseTheOneItsStatusImplies)
{
    EXPECT_EQ(PurchasesListModel::editFormOf(rec(GetParam().purchase)).method, s(GetParam().method));
}

// A stored method wins where it is one of the first two cases. With none stored, a paid status
// opens as "نقدي" and an unpaid one as "آجل". In the last case the stored "بطاقة" is not taken
// over and the status decides.
INSTANTIATE_TEST_SUITE_P(
    Cases, PurchaseEditMethod,
    ::testing::Values(MethodCase{R"({"paymentMethod":"تحويل بنكي","paymentStatus":"مدفوع"})", "تحويل بنكي"},
                      MethodCase{R"({"paymentMethod":"آجل"})", "آجل"},
                      MethodCase{R"({"paymentStatus":"مدفوع"})", "نقدي"},
                      MethodCase{R"({"paymentStatus":"آجل"})", "آجل"},
                      MethodCase{R"({"paymentMethod":"بطاقة","paymentStatus":"آجل"})", "آجل"}));

TEST_F(PurchasesListModelTest, AnUnrelatedEditKeepsTheMethodAndIsLogged)
{
    PurchasesListModel m(kPid);
    PurchasesListModel::EditForm form = PurchasesListModel::editFormOf(*m.find(Value(u"pu1002"_s)));
    EXPECT_EQ(form.paid, u"0"_s);
    // The spaces around the number are there to be trimmed; the stored value below is "B-7".
    form.invoiceNo = u"  B-7 "_s;
    const Settled<acc::OpResult<>> r = settle(m.saveEdit({}, Value(u"pu1002"_s), form));
    ASSERT_TRUE(r.ok());
    // There are two results to check: that the operation settled, and that the edit it carries was
    // accepted rather than refused with a message.
    ASSERT_TRUE(r.value->isOk()) << r.value->msg().toStdString();
    const Record p = *m.find(Value(u"pu1002"_s));
    // The purchase had no method before. The form filled one in from the status, and saving stores
    // it without changing the status.
    EXPECT_EQ(p.value(u"paymentMethod"_s).toString(), u"آجل"_s);
    EXPECT_EQ(p.value(u"paymentStatus"_s).toString(), u"آجل"_s);
    EXPECT_EQ(p.value(u"invoiceNo"_s).toString(), u"B-7"_s);
    const List log = db().getActivityLog(kPid);
    ASSERT_EQ(log.size(), 1);
    // The log names the purchase by its id, although this same edit has just given it an invoice
    // number.
    EXPECT_EQ(log.first().toMap().value(u"action"_s).toString(), u"تعديل فاتورة شراء #1002"_s);
    EXPECT_EQ(log.first().toMap().value(u"userName"_s).toString(), u"المالك"_s);
}

TEST_F(PurchasesListModelTest, PayingUpToTheTotalMarksThePurchasePaid)
{
    PurchasesListModel m(kPid);
    PurchasesListModel::EditForm form = PurchasesListModel::editFormOf(*m.find(Value(u"pu1002"_s)));
    // Only the paid amount changes; the form's method is still "آجל", and the status turns to paid
    // because 500 covers the total of 500.
    form.paid = u"500"_s;
    ASSERT_TRUE(settle(m.saveEdit({}, Value(u"pu1002"_s), form)).value->isOk());
    EXPECT_TRUE(PurchasesListModel::isPaid(*m.find(Value(u"pu1002"_s))));
    EXPECT_EQ(m.find(Value(u"pu1002"_s))->value(u"paymentStatus"_s).toString(), u"مدفوع"_s);
}

TEST_F(PurchasesListModelTest, AnEditStoresCents)
{
    PurchasesListModel m(kPid);
    PurchasesListModel::EditForm form = PurchasesListModel::editFormOf(*m.find(Value(u"pu1002"_s)));
    // Half a cent rounds up, to 10.01. Both amounts are rounded alike, so the purchase still
    // counts as fully paid.
    form.total = u"10.005"_s;
    form.paid = u"10.005"_s;
    ASSERT_TRUE(settle(m.saveEdit({}, Value(u"pu1002"_s), form)).value->isOk());
    const Record p = *m.find(Value(u"pu1002"_s));
    EXPECT_EQ(p.value(u"totalAmount"_s), Value(10.01));
    EXPECT_EQ(p.value(u"paidAmount"_s), Value(10.01));
    EXPECT_EQ(p.value(u"paymentStatus"_s).toString(), u"مدفوع"_s);
}

struct EditAmountCase
{
    const char *name;
    const char *total;
    const char *paid;
    // Decides which branch the test takes. The three fields after it are read only when this is
    // null, which is why the refused cases leave them out.
    const char *refusal; // nullptr: saved
    const char *storedTotal = nullptr;
    const char *storedPaid = nullptr;
    const char *status = nullptr;
};

class PurchaseEditAmounts : public PurchasesListModelTest, public ::testing::WithParamInterface<EditAmountCase>
{
};

TEST_P(PurchaseEditAmounts, AreNumbersNeitherBelowZeroStoredToTheCent)
{
    const EditAmountCase &c = GetParam();
    PurchasesListModel m(kPid);
    PurchasesListModel::EditForm form = PurchasesListModel::editFormOf(*m.find(Value(u"pu1002"_s)));
    form.total = s(c.total);
    form.paid = s(c.paid);
    // The result is copied out of the temporary that settle() returns, and the purchase is read
    // only after that, so p shows what the edit left behind.
    const acc::OpResult<> r = *settle(m.saveEdit({}, Value(u"pu1002"_s), form)).value;
    const Record p = *m.find(Value(u"pu1002"_s));
    if (c.refusal) {
        EXPECT_EQ(r.msg(), s(c.refusal));
        // A refused edit must change nothing: the total is still the seeded 500 and no log entry
        // was written.
        EXPECT_EQ(js::jsStr(p.value(u"totalAmount"_s)), u"500"_s);
        EXPECT_TRUE(db().getActivityLog(kPid).isEmpty());
        return;
    }
    ASSERT_TRUE(r.isOk()) << r.msg().toStdString();
    EXPECT_EQ(js::jsStr(p.value(u"totalAmount"_s)), s(c.storedTotal));
    EXPECT_EQ(js::jsStr(p.value(u"paidAmount"_s)), s(c.storedPaid));
    EXPECT_EQ(js::jsStr(p.value(u"paymentStatus"_s)), s(c.status));
}

// Shared by the cases whose text gives no finite number: "Infinity", "1e400" and letters.
const char *const kNotNumber = "القيمة المدخلة ليست رقمًا صالحًا";

// In "half_cents" the total rounds to 10.01 and the paid amount to 10, so one cent is open and the
// status stays "آجل". An empty paid amount is read as 0, not refused like letters are.
INSTANTIATE_TEST_SUITE_P(
    Cases, PurchaseEditAmounts,
    ::testing::Values(
        EditAmountCase{"negative_total", "-500", "0", "الإجمالي لا يمكن أن يكون سالبًا"},
        EditAmountCase{"negative_paid", "500", "-1", "المدفوع لا يمكن أن يكون سالبًا"},
        EditAmountCase{"infinite_paid", "500", "Infinity", kNotNumber},
        EditAmountCase{"overflowing_total", "1e400", "0", kNotNumber},
        EditAmountCase{"letters", "abc", "0", kNotNumber},
        EditAmountCase{"half_cents", "10.005", "10.004", nullptr, "10.01", "10", "آجل"},
        EditAmountCase{"empty_paid_is_zero", "400", "", nullptr, "400", "0", "آجل"}),
    vamlor::test::CaseName());

struct AccessCase
{
    const char *label;
    models::StaffAccessSnapshot snapshot;
    bool allowed;
};

class PurchaseRewriteAccess : public PurchasesListModelTest, public ::testing::WithParamInterface<AccessCase>
{
};

TEST_P(PurchaseRewriteAccess, EditAndDeleteAreCheckedInTheModel)
{
    const AccessCase &c = GetParam();
    PurchasesListModel m(kPid);
    const PurchasesListModel::EditForm form = PurchasesListModel::editFormOf(*m.find(Value(u"pu1003"_s)));
    PurchasesListModel::EditForm changed = form;
    // Any accepted value different from the stored 1000 would do; it shows below whether the edit
    // got through.
    changed.total = u"1"_s;
    // Edit and delete work on different purchases, so each can be checked on its own whatever the
    // other did.
    const acc::OpResult<> edit = *settle(m.saveEdit(c.snapshot, Value(u"pu1003"_s), changed)).value;
    const acc::OpResult<> del = *settle(m.remove(c.snapshot, Value(u"pu1002"_s))).value;
    EXPECT_EQ(edit.isOk(), c.allowed) << c.label;
    EXPECT_EQ(del.isOk(), c.allowed) << c.label;
    if (!c.allowed) {
        EXPECT_EQ(edit.msg(), models::PurchasingAccess::refusedMessage());
        EXPECT_EQ(js::jsStr(m.find(Value(u"pu1003"_s))->value(u"totalAmount"_s)), u"1000"_s);
        EXPECT_TRUE(m.find(Value(u"pu1002"_s)));
        EXPECT_TRUE(db().getActivityLog(kPid).isEmpty());
    } else {
        // One log entry for the edit and one for the deletion.
        EXPECT_EQ(db().getActivityLog(kPid).size(), 2);
    }
}

// An empty snapshot stands for the owner. The role alone does not refuse anyone here, as the
// cashier is allowed too; hiding the purchases page does, for both roles tried, and so does the
// locked snapshot.
INSTANTIATE_TEST_SUITE_P(
    Cases, PurchaseRewriteAccess,
    ::testing::Values(AccessCase{"owner", {}, true},
                      AccessCase{"accountant", staffSnapshot("accountant"), true},
                      AccessCase{"head pharmacist", staffSnapshot("head_pharmacist"), true},
                      AccessCase{"cashier", staffSnapshot("cashier"), true},
                      AccessCase{"purchases page hidden", staffSnapshot("head_pharmacist", {u"/app/purchases"_s}), false},
                      AccessCase{"page hidden", staffSnapshot("accountant", {u"/app/purchases"_s}), false},
                      AccessCase{"locked", models::StaffAccessSnapshot::locked(), false}));

TEST_F(PurchasesListModelTest, AVanishedPurchaseIsReportedNotDeletedSilently)
{
    PurchasesListModel m(kPid);
    const acc::OpResult<> del = *settle(m.remove({}, Value(u"gone"_s))).value;
    EXPECT_EQ(del.msg(), PurchasesListModel::vanishedMessage());
    // The amounts and the method are valid, so the missing purchase is the only ground for
    // refusal.
    const acc::OpResult<> edit =
        *settle(m.saveEdit({}, Value(u"gone"_s), PurchasesListModel::EditForm{u"x"_s, {}, u"نقدي"_s, u"1"_s, u"1"_s}))
             .value;
    EXPECT_EQ(edit.msg(), PurchasesListModel::vanishedMessage());
    // Another pharmacy's purchase is not this page's to delete.
    EXPECT_EQ(settle(m.remove({}, Value(u"pu9"_s))).value->msg(), PurchasesListModel::vanishedMessage());
    // Looked up in the store itself, because the list of ph1 would not find this purchase even if
    // it were still there.
    EXPECT_TRUE(db().findById(AccountingDB::kPurchases(), Value(u"pu9"_s)));
}

TEST_F(PurchasesListModelTest, DeleteIsRefusedWhileReturnsPointAtThePurchase)
{
    // The purchaseId is what ties the return to pu1003; a quantity of 1 and a total of 0 are
    // enough to block the deletion.
    db().addPurchaseReturn(rec(R"({"pharmacyId":"ph1","purchaseId":"pu1003","items":[{"name":"أ","qty":1}],)"
                               R"("totalAmount":0})"));
    PurchasesListModel m(kPid);
    EXPECT_EQ(settle(m.remove({}, Value(u"pu1003"_s))).value->msg(), AccountingDB::purchaseHasReturnsMessage());
    EXPECT_TRUE(m.find(Value(u"pu1003"_s)));
    EXPECT_TRUE(db().getActivityLog(kPid).isEmpty());
    // The counterpart: pu1002 has no returns and can be deleted. Its log entry is the first one,
    // since the refused attempt left none.
    ASSERT_TRUE(settle(m.remove({}, Value(u"pu1002"_s))).value->isOk());
    EXPECT_FALSE(m.find(Value(u"pu1002"_s)));
    EXPECT_EQ(db().getActivityLog(kPid).first().toMap().value(u"action"_s).toString(), u"حذف فاتورة شراء #1002"_s);
}

} // namespace
} // namespace vamlor::test::purchasing
