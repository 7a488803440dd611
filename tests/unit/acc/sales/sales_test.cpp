// Recording, editing and deleting sales: the credit-sale rule, the stock
// check (lines of one item add up), the postings, and what deletion refuses.

#include "sales_fixture.h"

using namespace vamlor;
using namespace vamlor::test::sales;
using acc::AccountingDB;

namespace {

// Compared in full by the check's own cases and by the test that goes through addSale, so both
// must give exactly this text.
const QString kCreditMessage = QStringLiteral(
    "البيع الآجل يتطلب اختيار عميل مسجَّل — لا يمكن تسجيل دين على \"عميل نقدي\". اختر العميل أولاً");

// --- credit-sale check ---------------------------------------------------------

struct CreditCase
{
    const char *name;
    // JSON instead of a number, so that a case can pass an amount as text, as in "100abc".
    const char *total;
    const char *paid;
    // JSON too, which lets a case tell a missing customer (null) from an empty text and from an
    // id.
    const char *customerId; // JSON
    bool refused;
};

class CreditSale : public SalesTest, public ::testing::WithParamInterface<CreditCase>
{
};

TEST_P(CreditSale, NeedsARegisteredCustomerOfThePharmacyForAnUnpaidRest)
{
    // Three customers for three questions: a plain text id, an id stored as a number, and one that
    // exists but belongs to pharmacy 8.
    seedCustomer(Value(QStringLiteral("c1")));
    // Stored as a number while the case asks for the text "42". The lookup must treat the two as
    // the same customer.
    seedCustomer(Value(42));
    seedCustomer(Value(QStringLiteral("c9")), Value(8));
    const CreditCase &c = GetParam();
    const auto got = db().creditSaleCustomerError(kPid, json(c.total), json(c.paid), json(c.customerId));
    if (c.refused) {
        // Ends the test before the empty result would be dereferenced on the next line.
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, kCreditMessage);
    } else {
        // The message after the check is evaluated only when the check fails, that is when there
        // is a text to print, so the dereference is sound.
        EXPECT_FALSE(got.has_value()) << got->toStdString();
    }
}

// The customer matters only when something is left unpaid. 100 against 99.996 leaves 0.004, which
// counts as paid, while 99.99 leaves a cent and needs a customer. An unknown customer passes when
// the sale is fully paid. The amounts "100abc" and "40" are read as 100 and 40, so 60 is unpaid
// and the empty customer id is refused.
INSTANTIATE_TEST_SUITE_P(
    Sales, CreditSale,
    ::testing::Values(CreditCase{"half_a_cent_unpaid_counts_as_paid", "100", "99.996", "null", false},
                      CreditCase{"a_cent_unpaid_needs_a_customer", "100", "99.99", "null", true},
                      CreditCase{"registered_customer", "100", "0", "\"c1\"", false},
                      CreditCase{"numeric_id_given_as_text", "100", "0", "\"42\"", false},
                      CreditCase{"customer_of_another_pharmacy", "100", "0", "\"c9\"", true},
                      CreditCase{"unknown_customer_fully_paid", "100", "100", "\"nobody\"", false},
                      CreditCase{"unknown_customer_unpaid", "100", "0", "\"nobody\"", true},
                      CreditCase{"amounts_read_by_their_leading_number", "\"100abc\"", "\"40\"", "\"\"",
                                 true}),
    vamlor::test::CaseName());

// --- stock check -----------------------------------------------------------------

struct StockCase
{
    const char *name;
    const char *stock;   // JSON list of items
    // Laid over a sale that is paid in full, so the credit rule cannot refuse it first and the
    // result depends on the stock alone.
    const char *sale;    // JSON fields over a paid cash sale of 100
    const char *message; // nullptr: recorded
    // Checked for refused sales as well, where it repeats the starting stock. An item that is not
    // in the store reads as "none".
    const char *after;   // stock text of st1 and st2 after the call
};

class SaleStock : public SalesTest, public ::testing::WithParamInterface<StockCase>
{
};

TEST_P(SaleStock, RefusesWhatTheStockCannotServeAndTakesTheRest)
{
    const StockCase &c = GetParam();
    seedStock(c.stock);
    // Taken before the call, so that a refusal can be checked against the real starting state as
    // well as against the text in the table.
    const QString before = stockText({QStringLiteral("st1"), QStringLiteral("st2")});
    const Record sale = merged(rec(R"({"pharmacyId":7,"invoiceNo":"INV-1","customerId":null,
                                       "totalAmount":100,"paidAmount":100})"),
                               rec(c.sale));

    // The whole sale is checked before anything is taken. Were stock taken line by line, a refusal
    // at a later line would leave the earlier items short.
    const acc::OpResult<js::Record> result = db().addSale(sale);

    if (c.message) {
        EXPECT_FALSE(result.isOk());
        EXPECT_EQ(result.msg(), QString::fromUtf8(c.message));
        // A refused sale leaves no trace: the stock is as before, and neither a sale nor a journal
        // entry has been written.
        EXPECT_EQ(stockText({QStringLiteral("st1"), QStringLiteral("st2")}), before);
        EXPECT_EQ(countOf(AccountingDB::kSales()), 0);
        EXPECT_EQ(countOf(AccountingDB::kJournal()), 0);
    } else {
        EXPECT_TRUE(result.isOk()) << result.msg().toStdString();
        EXPECT_EQ(countOf(AccountingDB::kSales()), 1);
    }
    EXPECT_EQ(stockText({QStringLiteral("st1"), QStringLiteral("st2")}), QString::fromUtf8(c.after));
}

// The fields come after the defaults, so a case that gives looseQty or reservedQty repeats the
// key. The table relies on the later value winning, as in the refusal that leaves 1/3.
#define ITEM(fields) "{\"name\":\"Panadol\",\"looseQty\":0,\"reservedQty\":0," fields "}"

// What is available depends on the unit. Packs: quantity less reserved, so 5 - 2 = 3 cannot serve
// 4. Loose units: the loose ones plus those in packs, so 1 pack of 10 and 3 loose give 13 and
// cannot serve 14. allowOutOfStock lifts the limit for packs only. Pack lines come off first: with
// 2 packs, a pack line of 1 leaves 10 loose units for a loose line of 15, although the loose line
// stands first. The lines of st1 asking 1 and 9 are judged together as 10, so the refusal names
// Panadol before Brufen.
INSTANTIATE_TEST_SUITE_P(
    Sales, SaleStock,
    ::testing::Values(
        StockCase{"unknown_item_is_named", "[]", R"({"items":[{"stockId":"stX","name":"Brufen","qty":1}]})",
                  "الصنف \"Brufen\" غير موجود في المخزون ولا يمكن بيعه", "st1=none st2=none"},
        StockCase{"line_without_stock_id", "[" ITEM("\"id\":\"st1\",\"qty\":5") "]",
                  R"({"items":[{"name":"حقن","qty":1}]})", "الصنف \"حقن\" غير موجود في المخزون ولا يمكن بيعه",
                  "st1=5/0 st2=none"},
        StockCase{"all_packs_on_hand", "[" ITEM("\"id\":\"st1\",\"qty\":5") "]",
                  R"({"items":[{"stockId":"st1","qty":5}]})", nullptr, "st1=0/0 st2=none"},
        StockCase{"reserved_packs_are_not_for_sale",
                  "[" ITEM("\"id\":\"st1\",\"qty\":5,\"reservedQty\":2") "]",
                  R"({"items":[{"stockId":"st1","qty":4}]})",
                  "الكمية المطلوبة من \"Panadol\" (4) أكبر من المتوفر فعليًا (3)", "st1=5/0 st2=none"},
        StockCase{
            "reserved_packs_sold_when_allowed", "[" ITEM("\"id\":\"st1\",\"qty\":5,\"reservedQty\":2") "]",
            R"({"allowOutOfStock":true,"items":[{"stockId":"st1","qty":4}]})", nullptr, "st1=1/0 st2=none"},
        StockCase{"packs_beyond_stock_go_negative_when_allowed", "[" ITEM("\"id\":\"st1\",\"qty\":2") "]",
                  R"({"allowOutOfStock":true,"items":[{"stockId":"st1","qty":5,"unit":"pack"}]})", nullptr,
                  "st1=-3/0 st2=none"},
        StockCase{"loose_beyond_stock_refused_even_when_allowed",
                  "[" ITEM("\"id\":\"st1\",\"qty\":1,\"looseQty\":3,\"unitsPerPack\":10") "]",
                  R"({"allowOutOfStock":true,"items":[{"stockId":"st1","qty":14,"unit":"loose"}]})",
                  "الكمية المطلوبة من \"Panadol\" (14) أكبر من المتوفر فعليًا (13)", "st1=1/3 st2=none"},
        StockCase{"loose_units_open_a_pack",
                  "[" ITEM("\"id\":\"st1\",\"qty\":2,\"looseQty\":3,\"unitsPerPack\":10") "]",
                  R"({"items":[{"stockId":"st1","qty":5,"unit":"loose"}]})", nullptr, "st1=1/8 st2=none"},
        StockCase{"two_pack_lines_of_one_item_add_up", "[" ITEM("\"id\":\"st1\",\"qty\":5") "]",
                  R"({"items":[{"stockId":"st1","qty":3},{"stockId":"st1","qty":3}]})",
                  "الكمية المطلوبة من \"Panadol\" (6) أكبر من المتوفر فعليًا (5)", "st1=5/0 st2=none"},
        StockCase{
            "two_loose_lines_of_one_item_add_up", "[" ITEM("\"id\":\"st1\",\"qty\":0,\"looseQty\":8") "]",
            R"({"items":[{"stockId":"st1","qty":5,"unit":"loose"},{"stockId":"st1","qty":5,"unit":"loose"}]})",
            "الكمية المطلوبة من \"Panadol\" (10) أكبر من المتوفر فعليًا (8)", "st1=0/8 st2=none"},
        StockCase{"loose_lines_get_only_the_packs_pack_lines_leave",
                  "[" ITEM("\"id\":\"st1\",\"qty\":2,\"unitsPerPack\":10") "]",
                  R"({"items":[{"stockId":"st1","qty":15,"unit":"loose"},{"stockId":"st1","qty":1}]})",
                  "الكمية المطلوبة من \"Panadol\" (15) أكبر من المتوفر فعليًا (10)", "st1=2/0 st2=none"},
        StockCase{"pack_and_loose_lines_that_fit_together",
                  "[" ITEM("\"id\":\"st1\",\"qty\":2,\"unitsPerPack\":10") "]",
                  R"({"items":[{"stockId":"st1","qty":10,"unit":"loose"},{"stockId":"st1","qty":1}]})",
                  nullptr, "st1=0/0 st2=none"},
        StockCase{"lines_of_other_items_do_not_add_up",
                  "[" ITEM("\"id\":\"st1\",\"qty\":3") "," ITEM("\"id\":\"st2\",\"qty\":3") "]",
                  R"({"items":[{"stockId":"st1","qty":3},{"stockId":"st2","qty":3}]})", nullptr,
                  "st1=0/0 st2=0/0"},
        StockCase{
            "first_line_the_stock_cannot_serve_is_named",
            "[" ITEM("\"id\":\"st1\",\"qty\":3") ",{\"id\":\"st2\",\"name\":\"Brufen\",\"qty\":2.5}]",
            R"({"items":[{"stockId":"st1","qty":1},{"stockId":"st2","qty":3},{"stockId":"st1","qty":9}]})",
            "الكمية المطلوبة من \"Panadol\" (10) أكبر من المتوفر فعليًا (3)", "st1=3/0 st2=2.5/undefined"},
        StockCase{"fractional_numbers_printed_plainly", "[{\"id\":\"st2\",\"name\":\"Brufen\",\"qty\":2.5}]",
                  R"({"items":[{"stockId":"st2","qty":"3 packs"}]})",
                  "الكمية المطلوبة من \"Brufen\" (3) أكبر من المتوفر فعليًا (2.5)",
                  "st1=none st2=2.5/undefined"}),
    vamlor::test::CaseName());

#undef ITEM

// --- recording ---------------------------------------------------------------------

TEST_F(SalesTest, CashSaleIsStoredCompletedAndTakesItsStock)
{
    // Set before the sale, because the sale is stamped with the rate current when it is recorded.
    setRate(14500);
    seedStock(R"([{"id":"st1","name":"Panadol","qty":10,"looseQty":0,"unitsPerPack":10,"unitCostPrice":300},
                  {"id":"st2","name":"Brufen","qty":4,"looseQty":0}])");
    // Gives an id that must be replaced, and leaves out the date, the rate and the peg so that
    // addSale has to fill them in. The third line has no cost, and its item has no cost price
    // either.
    Record sale =
        rec(R"({"id":"given","pharmacyId":7,"invoiceNo":"INV-1","customerId":null,"customerName":"عميل نقدي",
        "paymentMethod":"نقدي","totalAmount":1300,"paidAmount":1300,"items":[
        {"stockId":"st1","name":"Panadol","qty":2,"unitPrice":500,"unitCost":300,"lineTotal":1000},
        {"stockId":"st1","name":"Panadol","qty":5,"unit":"loose","unitPrice":50,"unitCost":30,"lineTotal":250},
        {"stockId":"st2","name":"Brufen","qty":1,"unitPrice":50,"lineTotal":50}]})");

    const acc::OpResult<js::Record> result = db().addSale(sale);

    ASSERT_TRUE(result.isOk());
    const Record got = result.value();
    // The store chooses its own id with the prefix "sl" and ignores the one in the record.
    EXPECT_TRUE(got.value(QStringLiteral("id")).toString().startsWith(QStringLiteral("sl")));
    EXPECT_NE(got.value(QStringLiteral("id")).toString(), QStringLiteral("given"));
    // No date was given, so the sale takes the time of the fixture's clock, which stands still.
    EXPECT_EQ(js::jsTime(got.value(QStringLiteral("date"))), double(clock_.nowMs()));
    EXPECT_EQ(got.value(QStringLiteral("exchangeRate")), Value(14500));
    EXPECT_EQ(got.value(QStringLiteral("pegToUSD")), Value(true));
    const auto stored = db().findById(AccountingDB::kSales(), got.value(QStringLiteral("id")));
    ASSERT_TRUE(stored.has_value());
    // The returned record must carry the completed fields just as they were stored, since callers
    // go on working with it.
    EXPECT_EQ(acc::syncJson(*stored), acc::syncJson(got));
    // 2 packs out, then 5 loose units from one opened pack.
    EXPECT_EQ(stockText({QStringLiteral("st1"), QStringLiteral("st2")}), QStringLiteral("st1=7/5 st2=3/0"));
    // The cost is 2 x 300 for the packs plus 5 x 30 for the loose units, 750 in all. The Brufen
    // line adds nothing for want of a cost. The sale is fully paid, so its whole total is cash on
    // 1010 and no receivable line appears.
    EXPECT_EQ(postings(),
              (QStringList{QStringLiteral("cogs|INV-1|تكلفة بضاعة مباعة — فاتورة #INV-1|5010:D750,1030:C750"),
                           QStringLiteral("sale|INV-1|فاتورة بيع #INV-1|1010:D1300,4010:C1300")}));
}

struct FieldCase
{
    const char *name;
    const char *fields; // JSON over the sale
    // The zero stands for leaving the settings untouched, which is how the case without any rate
    // comes about.
    double rateSet;     // 0: no rate set
    // JSON, so that the type counts too: the rate given as the text "13000.5" is expected back as
    // a number.
    const char *rate;   // stored exchangeRate (JSON)
    bool peg;
};

class SaleFields : public SalesTest, public ::testing::WithParamInterface<FieldCase>
{
};

TEST_P(SaleFields, CompletesRateAndPeg)
{
    const FieldCase &c = GetParam();
    if (c.rateSet > 0)
        setRate(c.rateSet);
    // Nothing sold and nothing owed, so neither the stock check nor the credit rule nor a posting
    // can get in the way of the two fields.
    const Record sale =
        merged(rec(R"({"pharmacyId":7,"totalAmount":0,"paidAmount":0,"items":[]})"), rec(c.fields));
    const acc::OpResult<js::Record> result = db().addSale(sale);
    ASSERT_TRUE(result.isOk());
    const auto stored = db().findById(
        AccountingDB::kSales(), result.value().value(QStringLiteral("id")));
    ASSERT_TRUE(stored.has_value());
    // Both values are wrapped in a record and compared as sync JSON, the form in which a number
    // and a text with the same digits differ.
    EXPECT_EQ(
        acc::syncJson(Record{{QStringLiteral("r"), stored->value(QStringLiteral("exchangeRate"))}}),
        acc::syncJson(Record{{QStringLiteral("r"), json(c.rate)}}));
    EXPECT_EQ(stored->value(QStringLiteral("pegToUSD")), Value(c.peg));
}

// A zero rate counts as no rate, be it a number or the text "0", and the current one is taken in
// its place. Only the boolean false turns the peg off here: the text "false" is a non-empty string
// and counts as true, as in JavaScript.
INSTANTIATE_TEST_SUITE_P(
    Sales, SaleFields,
    ::testing::Values(FieldCase{"zero_rate_takes_current", R"({"exchangeRate":0})", 14500, "14500", true},
                      FieldCase{"zero_text_rate_takes_current", R"({"exchangeRate":"0"})", 14500, "14500",
                                true},
                      FieldCase{"absent_rate_takes_current", "{}", 14500, "14500", true},
                      FieldCase{"own_rate_kept", R"({"exchangeRate":"13000.5"})", 14500, "13000.5", true},
                      FieldCase{"no_rate_anywhere_is_zero", "{}", 0, "0", true},
                      FieldCase{"peg_false_text_is_true", R"({"pegToUSD":"false"})", 0, "0", true},
                      FieldCase{"peg_false_is_kept", R"({"pegToUSD":false})", 0, "0", false}),
    vamlor::test::CaseName());

// --- postings --------------------------------------------------------------------------

struct PostingCase
{
    const char *name;
    // The line sells 2 at a unit cost of 450, which makes the cost of 900 in most entries below. A
    // case that gives its own items replaces the whole list, not single fields of the line.
    const char *fields;   // JSON over a sale of one line of st1 (cost price 40)
    // Two placeholders, because a sale without a number is filed under a full reference but shows
    // a short form in its description.
    QStringList expected; // "{ref}" and "{short}" stand for the sale's reference
};

class SalePostings : public SalesTest, public ::testing::WithParamInterface<PostingCase>
{
};

TEST_P(SalePostings, PostsSaleAndCostUnderTheReference)
{
    // The cost price of 40 is used only when the line has no cost: 2 x 40 = 80 in the last case.
    // If it overrode the line's own cost, the 900 in the other cases would turn into 80.
    seedStock(R"([{"id":"st1","name":"Panadol","qty":10,"looseQty":0,"unitCostPrice":40}])");
    // Registered so that the sale paid only in part passes the credit rule and reaches the
    // posting.
    seedCustomer(Value(QStringLiteral("c1")));
    const Record sale = merged(rec(R"({"pharmacyId":7,"invoiceNo":"INV-9","customerId":"c1",
                                       "items":[{"stockId":"st1","qty":2,"unitCost":450}]})"),
                               rec(GetParam().fields));
    const acc::OpResult<js::Record> result = db().addSale(sale);
    // Ends the test before the value of a failed result would be taken.
    ASSERT_TRUE(result.isOk());
    const Record got = result.value();
    QStringList expected;
    // The placeholders are filled from the stored sale, since the reference of a sale without a
    // number comes from an id that exists only after addSale. Cases with a number contain no
    // placeholder and pass unchanged.
    for (QString e : GetParam().expected)
        expected.append(e.replace(QStringLiteral("{ref}"), AccountingDB::refOf(got))
                            .replace(QStringLiteral("{short}"), AccountingDB::short4(got)));
    // Matches the order of postings(), so a case may list the sale before its cost.
    expected.sort();
    EXPECT_EQ(postings(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sales, SalePostings,
    ::testing::Values(
        PostingCase{"credit_sale_splits_cash_and_receivable",
                    R"({"totalAmount":1500,"paidAmount":1000})",
                    {QStringLiteral("sale|INV-9|فاتورة بيع #INV-9|1010:D1000,1020:D500,4010:C1500"),
                     QStringLiteral("cogs|INV-9|تكلفة بضاعة مباعة — فاتورة #INV-9|5010:D900,1030:C900")}},
        // Goods given away still leave the shelf at their cost.
        PostingCase{"zero_total_posts_only_the_cost",
                    R"({"totalAmount":0.004,"paidAmount":0})",
                    {QStringLiteral("cogs|INV-9|تكلفة بضاعة مباعة — فاتورة #INV-9|5010:D900,1030:C900")}},
        PostingCase{"paid_above_total_is_cash_for_the_total",
                    R"({"totalAmount":1000,"paidAmount":1200})",
                    {QStringLiteral("sale|INV-9|فاتورة بيع #INV-9|1010:D1000,4010:C1000"),
                     QStringLiteral("cogs|INV-9|تكلفة بضاعة مباعة — فاتورة #INV-9|5010:D900,1030:C900")}},
        PostingCase{"without_number_filed_under_the_id",
                    R"({"invoiceNo":"","totalAmount":1000,"paidAmount":1000})",
                    {QStringLiteral("sale|{ref}|فاتورة بيع #{short}|1010:D1000,4010:C1000"),
                     QStringLiteral("cogs|{ref}|تكلفة بضاعة مباعة — فاتورة #{short}|5010:D900,1030:C900")}},
        // The books keep cents: a half cent goes up, on the cost as on the sale.
        PostingCase{"sub_cent_amounts_are_posted_in_cents",
                    R"({"totalAmount":89.991,"paidAmount":10.005,"items":[{"stockId":"st1","qty":2,"unitCost":1.0025}]})",
                    {QStringLiteral("sale|INV-9|فاتورة بيع #INV-9|1010:D10.01,1020:D79.98,4010:C89.99"),
                     QStringLiteral("cogs|INV-9|تكلفة بضاعة مباعة — فاتورة #INV-9|5010:D2.01,1030:C2.01")}},
        PostingCase{"line_without_cost_takes_the_items_cost_price",
                    R"({"totalAmount":1000,"paidAmount":1000,"items":[{"stockId":"st1","qty":2}]})",
                    {QStringLiteral("sale|INV-9|فاتورة بيع #INV-9|1010:D1000,4010:C1000"),
                     QStringLiteral("cogs|INV-9|تكلفة بضاعة مباعة — فاتورة #INV-9|5010:D80,1030:C80")}}),
    vamlor::test::CaseName());

// The debits and credits are checked before the first write, so a refusal needs nothing undone.
TEST_F(SalesTest, SaleWhoseEntryWouldNotBalanceIsRefusedAndNothingIsWritten)
{
    seedStock(R"([{"id":"st1","name":"Panadol","qty":10,"looseQty":0}])");
    // With -5 paid, 105 counts as owed. A registered customer is needed to get past the credit
    // rule, so that the refusal comes from the balance check.
    seedCustomer(Value(QStringLiteral("c1")));
    const acc::OpResult<js::Record> result = db().addSale(rec(R"({"pharmacyId":7,"invoiceNo":"INV-1","customerId":"c1",
        "totalAmount":100,"paidAmount":-5,"items":[{"stockId":"st1","qty":1}]})"));
    EXPECT_FALSE(result.isOk());
    EXPECT_EQ(result.msg(), AccountingDB::unbalancedPostingMessage());
    EXPECT_EQ(countOf(AccountingDB::kSales()), 0);
    EXPECT_EQ(stockText({QStringLiteral("st1")}), QStringLiteral("st1=10/0"));
    EXPECT_TRUE(postings().isEmpty());
}

// Checks that addSale itself applies the credit rule that the table above tests on its own. The
// customer id here is a text under which no customer is registered, and the whole 100 is unpaid.
TEST_F(SalesTest, CreditSaleForTheCashCustomerIsRefusedAndNothingIsWritten)
{
    seedStock(R"([{"id":"st1","name":"Panadol","qty":10,"looseQty":0}])");
    const acc::OpResult<js::Record> result = db().addSale(rec(R"({"pharmacyId":7,"customerId":"عميل نقدي","totalAmount":100,
        "paidAmount":0,"items":[{"stockId":"st1","qty":1}]})"));
    EXPECT_FALSE(result.isOk());
    EXPECT_EQ(result.msg(), kCreditMessage);
    EXPECT_EQ(countOf(AccountingDB::kSales()), 0);
    // Ten packs were enough for the sale, so the stock check had no reason to refuse it. The shelf
    // is still full because the credit rule is applied before stock is taken.
    EXPECT_EQ(stockText({QStringLiteral("st1")}), QStringLiteral("st1=10/0"));
}

// --- editing -----------------------------------------------------------------------------

TEST_F(SalesTest, EditReplacesTheEntriesAndLeavesTheStock)
{
    seedStock(R"([{"id":"st1","name":"Panadol","qty":10,"looseQty":0}])");
    seedCustomer(Value(QStringLiteral("c1")));
    // The value is taken without a check, so this setup counts on the sale being accepted: the
    // customer is registered and 3 of 10 packs are asked for.
    const Record sale = db().addSale(rec(R"({"pharmacyId":7,"invoiceNo":"INV-1","customerId":"c1",
        "totalAmount":1500,"paidAmount":0,"items":[{"stockId":"st1","qty":3,"unitCost":100}]})")).value();

    // A patch without items. The stored lines stay, and with them the customer and the cost of 3 x
    // 100 that is posted again.
    const auto got = db().updateSale(sale.value(QStringLiteral("id")),
                                     rec(R"({"paidAmount":1500,"note":"سدد","paymentMethod":"نقدي"})"));

    ASSERT_TRUE(got.isOk());
    EXPECT_EQ(got->value(QStringLiteral("note")).toString(), QStringLiteral("سدد"));
    EXPECT_EQ(got->value(QStringLiteral("customerId")).toString(), QStringLiteral("c1"));
    const auto stored = db().findById(AccountingDB::kSales(), sale.value(QStringLiteral("id")));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(acc::syncJson(*stored), acc::syncJson(*got));
    // Still 7, as after the sale itself. An edit that took the lines once more would leave 4.
    EXPECT_EQ(stockText({QStringLiteral("st1")}), QStringLiteral("st1=7/0"));
    // The old entries are gone, not reversed by further ones. The amount that stood on receivables
    // 1020 is now cash on 1010, and the cost entry appears once.
    EXPECT_EQ(postings(),
              (QStringList{QStringLiteral("cogs|INV-1|تكلفة بضاعة مباعة — فاتورة #INV-1|5010:D300,1030:C300"),
                           QStringLiteral("sale|INV-1|فاتورة بيع #INV-1|1010:D1500,4010:C1500")}));
}

// The cost of goods follows the goods whatever they were sold for: a sale
// edited to 0 and a return that refunds nothing keep their cost entries, and
// the period's cost of goods is the journal's.
TEST_F(SalesTest, GoodsGivenAwayKeepTheirCostInTheJournalAndTheReports)
{
    seedStock(R"([{"id":"st1","name":"Panadol","qty":10,"looseQty":0}])");
    const Record sale = db().addSale(rec(R"({"pharmacyId":7,"invoiceNo":"INV-1","totalAmount":30,
        "paidAmount":30,"items":[{"stockId":"st1","qty":3,"unitCost":10}]})")).value();
    // The edit brings the total to nothing, so the sale entry disappears. The cost entry of 3 x 10
    // must stay, because the goods have left the shelf all the same.
    ASSERT_TRUE(db().updateSale(sale.value(QStringLiteral("id")), rec(R"({"totalAmount":0,"paidAmount":0})")));
    Record ret = rec(R"({"pharmacyId":7,"totalAmount":0,"items":[{"stockId":"st1","qty":1,"unitCost":10}]})");
    // Added afterwards because the sale's id is generated and cannot be written into the JSON
    // text.
    ret.insert(QStringLiteral("saleId"), sale.value(QStringLiteral("id")));
    const Record stored = db().addSalesReturn(ret);

    // Ten packs, less 3 sold, plus 1 returned.
    EXPECT_EQ(stockText({QStringLiteral("st1")}), QStringLiteral("st1=8/0"));
    const QString id = stored.value(QStringLiteral("id")).toString();
    // This list is not sorted by the test, so it must be written in the order postings() gives:
    // "cogs_reversal" comes before "cogs|" because the underscore sorts before the bar.
    EXPECT_EQ(postings(),
              (QStringList{QStringLiteral("cogs_reversal|") + id + QStringLiteral("|عكس تكلفة بضاعة مرتجعة|1030:D10,5010:C10"),
                           QStringLiteral("cogs|INV-1|تكلفة بضاعة مباعة — فاتورة #INV-1|5010:D30,1030:C30")}));
    // The sale's 30 less the 10 of the returned pack. Leaving out a sale or return whose amount is
    // zero would give another figure than the journal.
    EXPECT_EQ(db().totalCOGS(kPid), 20);
}

// An edit must not turn into an insert: the patch for a missing id is dropped, and the sale list
// stays empty.
TEST_F(SalesTest, EditOfAnUnknownSaleChangesNothing)
{
    EXPECT_EQ(db().updateSale(Value(QStringLiteral("sl1")), rec(R"({"note":"x"})")).msg(),
              AccountingDB::saleGoneMessage());
    EXPECT_EQ(countOf(AccountingDB::kSales()), 0);
}

TEST_F(SalesTest, EditThatWouldUnbalanceTheEntryIsRefused)
{
    seedCustomer(Value(QStringLiteral("c1")));
    // Without items there is no cost entry, so the journal holds the sale entry alone and can be
    // compared before and after.
    const Record sale = db().addSale(rec(R"({"pharmacyId":7,"invoiceNo":"INV-1","customerId":"c1",
        "totalAmount":100,"paidAmount":100,"items":[]})")).value();
    const QStringList before = postings();
    // A payment of -50 on a total of 100 cannot give a balanced entry. The customer is registered,
    // so the credit rule does not step in first.
    EXPECT_EQ(db().updateSale(sale.value(QStringLiteral("id")), rec(R"({"paidAmount":-50})")).msg(),
              AccountingDB::unbalancedPostingMessage());
    EXPECT_EQ(db().findById(AccountingDB::kSales(), sale.value(QStringLiteral("id")))
                  ->value(QStringLiteral("paidAmount")),
              Value(100));
    // The old entry must still be there. If an edit removed it before checking the new one, the
    // refusal would leave the sale without any posting.
    EXPECT_EQ(postings(), before);
}

// --- deleting ------------------------------------------------------------------------------

struct DeleteCase
{
    const char *name;
    // An amount in the same currency as the sales. It is weighed against the 100 that the other
    // sale still owes.
    double payments;     // the customer's payments (0: none)
    bool withReturn;     // a return was recorded against the sale
    const char *message; // nullptr: deleted
    // The customer's id as each document carries it (JSON): the counter
    // writes its text, the server's records may hold a number.
    const char *saleCustomer = R"("c1")";
    // Decides whether the other sale's debt is counted for the payment's customer. In one case
    // this is the number 5 while the payment carries the text "5".
    const char *otherCustomer = R"("c1")";
    // Also the id under which the customer is registered, so that sales carrying it in the other
    // form still have to pass the credit rule.
    const char *paymentCustomer = R"("c1")";
};

// Expected by two cases, once with equal ids and once with the payment under a number and the
// sales under a text.
const char *const kPaymentsRefusal =
    "لا يمكن حذف هذه الفاتورة — يوجد دفعات تحصيل مسجَّلة على هذا العميل قد تفقد مرجعيتها بعد الحذف. "
    "صفّر المبلغ المدفوع لهذه الفاتورة (تعديل الفاتورة) بدلاً من حذفها إن أمكن.";

class SaleDeletion : public SalesTest, public ::testing::WithParamInterface<DeleteCase>
{
};

TEST_P(SaleDeletion, GivesTheStockBackUnlessSomethingStillRefersToTheSale)
{
    const DeleteCase &c = GetParam();
    // Ten units to a pack lets the sale of 5 loose units open one, since the shelf starts without
    // loose units.
    seedStock(R"([{"id":"st1","name":"Panadol","qty":10,"looseQty":0,"unitsPerPack":10}])");
    seedCustomer(json(c.paymentCustomer));
    // The sale to delete (200 on credit) and another that still owes 100.
    Record toDelete = rec(R"({"pharmacyId":7,"invoiceNo":"INV-1","totalAmount":200,"paidAmount":0,
        "items":[{"stockId":"st1","qty":3,"unitCost":10},{"stockId":"st1","qty":5,"unit":"loose","unitCost":1}]})");
    toDelete.insert(QStringLiteral("customerId"), json(c.saleCustomer));
    const Record sale = db().addSale(toDelete).value();
    // This sale has no lines, so it leaves st1 alone. What it adds is a debt of 100, which can
    // still cover payments once the first sale is gone.
    Record other = rec(R"({"pharmacyId":7,"invoiceNo":"INV-2","totalAmount":100,"paidAmount":0,"items":[]})");
    other.insert(QStringLiteral("customerId"), json(c.otherCustomer));
    db().addSale(other);
    if (c.payments > 0) {
        Record payment = rec(R"({"id":"pay1","pharmacyId":7})");
        payment.insert(QStringLiteral("customerId"), json(c.paymentCustomer));
        payment.insert(QStringLiteral("amount"), c.payments);
        // Written straight into the store, so the payment has no journal entry and the journal
        // expected after the deletion holds sales only.
        db().accWriteAll(AccountingDB::kCustomerPayments(), List{payment});
    }
    if (c.withReturn) {
        // The refund is zero and no cost is given. What matters is that a return exists for the
        // sale, whatever its amount.
        Record ret = rec(R"({"pharmacyId":7,"customerId":"c1","totalAmount":0,
            "items":[{"stockId":"st1","qty":1,"unit":"pack"}]})");
        // The link that blocks the deletion. The returned pack is already back on the shelf, so
        // giving back all the sale's lines would count it twice.
        ret.insert(QStringLiteral("saleId"), sale.value(QStringLiteral("id")));
        db().addSalesReturn(ret);
    }
    // Taken after the payment and the return are in place, so the comparison on a refusal covers
    // the deletion alone.
    const QString stockBefore = stockText({QStringLiteral("st1")});
    const QStringList postingsBefore = postings();

    const acc::OpResult<> deleted = db().deleteSale(sale.value(QStringLiteral("id")));

    // Looked up before the branches because both need it: a refused sale must still be stored and
    // a deleted one must not.
    const bool kept = db().findById(AccountingDB::kSales(), sale.value(QStringLiteral("id"))).has_value();
    if (c.message) {
        ASSERT_FALSE(deleted.isOk());
        EXPECT_EQ(deleted.msg(), QString::fromUtf8(c.message));
        EXPECT_TRUE(kept);
        EXPECT_EQ(stockText({QStringLiteral("st1")}), stockBefore);
        EXPECT_EQ(postings(), postingsBefore);
        return;
    }
    ASSERT_TRUE(deleted.isOk()) << deleted.msg().toStdString();
    EXPECT_FALSE(kept);
    // The one sale left is the other one. The deletion must not touch further sales of the same
    // customer.
    EXPECT_EQ(countOf(AccountingDB::kSales()), 1);
    // 10 packs - 3 - one opened for 5 loose; back: 3 packs and 5 loose units.
    EXPECT_EQ(stockBefore, QStringLiteral("st1=6/5"));
    // 6 + 3 = 9 packs and 5 + 5 = 10 loose units. The units go back as they were sold and the
    // opened pack is not closed again, so the shelf does not return to 10/0 although it holds the
    // same 100 units.
    EXPECT_EQ(stockText({QStringLiteral("st1")}), QStringLiteral("st1=9/10"));
    // Both the sale entry and the cost entry of INV-1 are removed with it, and the debt of INV-2
    // is left in place.
    EXPECT_EQ(postings(), QStringList{QStringLiteral("sale|INV-2|فاتورة بيع #INV-2|1020:D100,4010:C100")});
}

// A deletion is refused when the payments exceed what the customer's other sales still owe.
// Against a debt of 100, payments of 120 are refused, while 100.005 passes because half a cent
// over is tolerated. An id as text and the same id as a number count as one customer, for the
// payment and for the other sale alike.
INSTANTIATE_TEST_SUITE_P(
    Sales, SaleDeletion,
    ::testing::Values(
        DeleteCase{"plain_sale", 0, false, nullptr},
        DeleteCase{"payments_within_what_other_sales_owe", 100.005, false, nullptr},
        DeleteCase{"payments_beyond_what_other_sales_owe", 120, false, kPaymentsRefusal},
        // The sale and the other sale carry the text "5", the payment the
        // number 5: the payment still counts against the deletion.
        DeleteCase{"payment_under_the_number_of_a_text_id", 120, false, kPaymentsRefusal, R"("5")", R"("5")", "5"},
        // The other sale carries the number: it still covers the payment.
        DeleteCase{"other_sale_under_the_number_of_a_text_id", 100.005, false, nullptr, R"("5")", "5", R"("5")"},
        DeleteCase{
            "sale_with_a_return", 0, true,
            "لا يمكن حذف هذه الفاتورة — توجد مرتجعات مسجَّلة عليها، وحذفها يعيد البضاعة المرتجعة إلى المخزون "
            "مرة ثانية."}),
    vamlor::test::CaseName());

TEST_F(SalesTest, DeletingAnUnknownSaleChangesNothing)
{
    seedStock(R"([{"id":"st1","name":"Panadol","qty":10,"looseQty":0}])");
    // Gives the store a sale and a moved shelf, so that deleting the wrong sale would show in
    // both.
    db().addSale(rec(R"({"pharmacyId":7,"invoiceNo":"INV-1","totalAmount":10,"paidAmount":10,
        "items":[{"stockId":"st1","qty":1}]})"));
    // The result is not looked at. The test asks only that the stored sale remains and that its
    // pack is not given back.
    db().deleteSale(Value(QStringLiteral("sl0")));
    EXPECT_EQ(countOf(AccountingDB::kSales()), 1);
    EXPECT_EQ(stockText({QStringLiteral("st1")}), QStringLiteral("st1=9/0"));
}

} // namespace
