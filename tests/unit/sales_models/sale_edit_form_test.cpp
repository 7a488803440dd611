// The header-only sale edit: what the form opens with, what it refuses (with
// the exact messages) and what it writes.

#include "sales_models_fixture.h"

#include "models/kit/number_reader.h"
#include "models/sales/sale_edit_form.h"
#include "support/settle.h"

using namespace vamlor;
using namespace vamlor::test::salesmodels;
using models::SaleEditForm;

namespace {

// These tests build a form from a stored sale, pass its save one set of five texts (name, method,
// total, paid, note), wait for the result with settle, and then read the store again rather than
// trusting the form. The fixture seeds two sales that play opposite parts: s1 has no customer, so
// nothing may stay owed on it, while s2 belongs to a registered customer and may carry debt.
// Several tests save the same sale repeatedly, so the order of their cases matters. Refusals are
// compared by message, and accepted saves by the stored record or the journal.
const QString kCredit = QStringLiteral(
    "البيع الآجل يتطلب اختيار عميل مسجَّل — لا يمكن تسجيل دين على \"عميل نقدي\". اختر العميل أولاً");

class SaleEdit : public SalesModelsTest<>
{
protected:
    // The ids differ in type on purpose: the customer is seeded with the number 42, while s2
    // refers to the text "42". The tests that leave money owed on s2 pass only if the two are
    // matched. The payment method of s1 is one the standard options lack.
    void SetUp() override
    {
        SalesModelsTest::SetUp();
        seedCustomers(R"([{"id":42,"name":"سعاد"}])");
        // A counter sale keeps its customer id as text.
        seedSales(R"([{"id":"s1","invoiceNo":"INV-1","customerId":null,"customerName":"عميل نقدي",
                       "paymentMethod":"تحويل","totalAmount":1500,"paidAmount":1500,"note":"n",
                       "date":"2026-03-15T07:00:00.000Z","items":[{"stockId":"st1","qty":1,"unitPrice":1500,"lineTotal":1500}]},
                      {"id":"s2","invoiceNo":"INV-2","customerId":"42","customerName":"سعاد",
                       "paymentMethod":"نقدي","totalAmount":200,"paidAmount":200,"items":[]}])");
    }
    // Reads the sale afresh on each call, so an assertion sees what a save really wrote. The
    // lookup result is dereferenced unchecked: call it only for a sale that still exists.
    static Record stored(const char *id)
    {
        return *db().findById(acc::AccountingDB::kSales(), Value(QString::fromLatin1(id)));
    }
};

// The stored method comes after the four standard ones, in last place. Saving the form's own
// values unchanged must also leave that method in the record, so that editing another field does
// not change how the sale was paid.
TEST_F(SaleEdit, KeepsAnUnknownStoredMethodAsAnOption)
{
    const SaleEditForm form(kShop, stored("s1"));
    EXPECT_EQ(form.method(), QStringLiteral("تحويل"));
    EXPECT_EQ(form.methodOptions(),
              (QStringList{QStringLiteral("نقدي"), QStringLiteral("بطاقة"), QStringLiteral("آجل"),
                           QStringLiteral("دين (آجل)"), QStringLiteral("تحويل")}));
    auto saved =
        test::settle(form.save({form.name(), form.method(), form.total(), form.paid(), form.note()}));
    ASSERT_TRUE(saved.value->isOk()) << saved.value->msg().toStdString();
    EXPECT_EQ(stored("s1").value(QStringLiteral("paymentMethod")), Value(QStringLiteral("تحويل")));
}

TEST_F(SaleEdit, RefusesWithExactMessagesAndWritesNothing)
{
    struct Case
    {
        const char *sale;
        const char *total;
        const char *paid;
        QString message;
    };
    // 1e400 is too large for a double, and Infinity is a word some parsers accept; both must end
    // as "not a number" instead of reaching the store. In the last row 1500 less 1000 leaves 500
    // owed, which a sale without a customer cannot carry.
    const Case cases[] = {
        {"s1", "-5", "0", SaleEditForm::negativeTotalMessage()},
        {"s1", "100", "-1", SaleEditForm::negativePaidMessage()},
        {"s1", "abc", "0", models::NumberReader::notANumberMessage()},
        {"s1", "1e400", "0", models::NumberReader::notANumberMessage()},
        {"s1", "100", "Infinity", models::NumberReader::notANumberMessage()},
        // Money left owed by the cash customer.
        {"s1", "1500", "1000", kCredit},
    };
    for (const Case &c : cases) {
        const SaleEditForm form(kShop, stored(c.sale));
        auto got =
            test::settle(form.save({QStringLiteral("x"), QStringLiteral("نقدي"), QString::fromLatin1(c.total),
                                    QString::fromLatin1(c.paid), QString()}));
        // Stops the test before got.value is dereferenced if the save did not settle.
        ASSERT_TRUE(got.ok());
        EXPECT_EQ(got.value->msg(), c.message) << c.total << " / " << c.paid;
        // Every row works on s1, so this also ensures that the next row starts from the seeded
        // total of 1500.
        EXPECT_EQ(stored(c.sale).value(QStringLiteral("totalAmount")), Value(1500));
    }
}

// 200 less 50 leaves 150 owed, accepted here because the sale has a registered customer. The
// spaces around the name and the note show the difference in treatment: the name is stored
// trimmed, the note exactly as typed.
TEST_F(SaleEdit, LeavesMoneyOwedOnARegisteredCustomerAndRepostsTheSale)
{
    const SaleEditForm form(kShop, stored("s2"));
    auto got = test::settle(form.save({QStringLiteral(" سعاد "), QStringLiteral("آجل"), QStringLiteral("200"),
                                       QStringLiteral("50"), QStringLiteral(" note ")}));
    ASSERT_TRUE(got.value->isOk()) << got.value->msg().toStdString();
    const Record s = stored("s2");
    EXPECT_EQ(s.value(QStringLiteral("customerName")), Value(QStringLiteral("سعاد")));
    EXPECT_EQ(s.value(QStringLiteral("paidAmount")), Value(50));
    EXPECT_EQ(s.value(QStringLiteral("note")), Value(QStringLiteral(" note ")));
    EXPECT_EQ(s.value(QStringLiteral("items")).toArray().size(), 0);
}

// Amounts are stored and posted in cents, and what is left owed is read from
// them as stored: no sub-cent debt is left behind.
TEST_F(SaleEdit, StoresAndPostsCents)
{
    struct Case
    {
        const char *sale;
        const char *total;
        const char *paid;
        double storedTotal;
        double storedPaid;
        double owedPosted; // the AR line of the sale's entry, 0 when none
    };
    // A half cent rounds up even where the binary value lies just below it: 1.005 as a double is
    // slightly less than 1.005, yet 1.01 is expected. Rounding total and paid separately turns
    // 10.005 and 10.004 into 10.01 and 10.00, hence the 0.01 owed.
    const Case cases[] = {
        {"s1", "10.005", "10.005", 10.01, 10.01, 0},
        {"s1", "1.005", "1.005", 1.01, 1.01, 0},
        {"s1", "10.004", "10.004", 10, 10, 0},
        // 10.005 with 10.004 paid owed 0.001; in cents a registered customer owes 0.01.
        {"s2", "10.005", "10.004", 10.01, 10, 0.01},
        {"s2", "89.991", "0", 89.99, 0, 89.99},
    };
    for (const Case &c : cases) {
        const SaleEditForm form(kShop, stored(c.sale));
        auto got = test::settle(form.save({form.name(), QStringLiteral("نقدي"), QString::fromLatin1(c.total),
                                           QString::fromLatin1(c.paid), QString()}));
        ASSERT_TRUE(got.value->isOk()) << got.value->msg().toStdString();
        const Record s = stored(c.sale);
        EXPECT_EQ(s.value(QStringLiteral("totalAmount")), acc::jn(c.storedTotal)) << c.total;
        EXPECT_EQ(s.value(QStringLiteral("paidAmount")), acc::jn(c.storedPaid)) << c.paid;
        double owed = 0;
        // Adds up the receivable debits of all sale entries bearing this invoice number, not just
        // the latest. The last two rows both save s2, so an entry left over from the first would
        // add its 0.01 and give 90.00 instead of 89.99.
        for (const Value &v : db().getJournalEntries(kShop)) {
            const Record e = v.toMap();
            if (e.value(QStringLiteral("type")) != Value(QStringLiteral("sale")) ||
                e.value(QStringLiteral("ref")) != s.value(QStringLiteral("invoiceNo")))
                continue;
            for (const Value &l : e.value(QStringLiteral("lines")).toArray())
                if (l.toMap().value(QStringLiteral("account")) ==
                    Value(acc::AccountingDB::acc(QLatin1StringView("AR"))))
                    owed += js::pf(l.toMap().value(QStringLiteral("debit")));
        }
        EXPECT_EQ(owed, c.owedPosted) << c.total << " / " << c.paid;
    }
}

// A sale never refunds more than its total: after returns of 400 and 200.50
// the total can go down to 600.50 and no further. A return of another sale
// does not count.
TEST_F(SaleEdit, TotalNeverGoesBelowWhatItsReturnsRefunded)
{
    // The refunds of s1 add up to 600.50. If r3, which belongs to s2, were counted too, the floor
    // would be 1500.50 and the 1500 row below would be refused.
    seedReturns(R"([{"id":"r1","saleId":"s1","totalAmount":400,"items":[]},
                    {"id":"r2","saleId":"s1","totalAmount":200.5,"items":[]},
                    {"id":"r3","saleId":"s2","totalAmount":900,"items":[]}])");
    struct Case
    {
        const char *total;
        QString message; // empty: saved
    };
    const Case cases[] = {
        {"600.49", SaleEditForm::belowRefundsMessage(600.5)},
        {"0", SaleEditForm::belowRefundsMessage(600.5)},
        // 600.495 is 600.50 in cents: what was refunded, exactly.
        {"600.495", QString()},
        {"1500", QString()},
    };
    // The rows share one stored sale. The two refusals leave it at 1500, the third row lowers it
    // to 600.50 and the last raises it again, which is why the final check expects 1500. Paid is
    // set equal to the total so that nothing is owed and the credit refusal cannot get in first.
    for (const Case &c : cases) {
        const SaleEditForm form(kShop, stored("s1"));
        auto got = test::settle(form.save({form.name(), form.method(), QString::fromLatin1(c.total),
                                           QString::fromLatin1(c.total), form.note()}));
        ASSERT_TRUE(got.ok());
        EXPECT_EQ(got.value->isOk() ? QString() : got.value->msg(), c.message) << c.total;
    }
    EXPECT_EQ(SaleEditForm::belowRefundsMessage(600.5),
              QStringLiteral("الإجمالي لا يمكن أن يقل عمّا رُدّ في مرتجعات هذه الفاتورة (600.50 ل.س)"));
    EXPECT_EQ(stored("s1").value(QStringLiteral("totalAmount")), Value(1500));
}

// One form is kept throughout while the world changes behind it, so both conditions have to be
// checked at save time, not when the form opens.
TEST_F(SaleEdit, ReportsASaleThatHasGoneAndOneTheMemberMayNotEdit)
{
    const SaleEditForm form(kShop, stored("s2"));
    mayEdit = false;
    auto denied =
        test::settle(form.save({form.name(), form.method(), form.total(), form.paid(), form.note()}));
    EXPECT_EQ(denied.value->msg(), models::SalesAccess::deniedMessage());

    // Permission is given back first, so that the second refusal can only come from the missing
    // sale.
    mayEdit = true;
    db().accRemove(acc::AccountingDB::kSales(), Value(QStringLiteral("s2")));
    auto gone = test::settle(form.save({form.name(), form.method(), form.total(), form.paid(), form.note()}));
    EXPECT_EQ(gone.value->msg(), SaleEditForm::goneMessage());
    // A save that inserted when it found no record would bring the deleted sale back.
    EXPECT_FALSE(db().findById(acc::AccountingDB::kSales(), Value(QStringLiteral("s2"))).has_value());
}

} // namespace
