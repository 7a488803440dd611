// Sales returns: goods back on the shelf, the refund booked to receivables or
// cash, and edits that move only the difference (or are refused whole).

#include "sales_fixture.h"

using namespace vamlor;
using namespace vamlor::test::sales;
using acc::AccountingDB;

namespace {

// --- postings ----------------------------------------------------------------------

struct EntryCase
{
    const char *name;
    // The record names its own pharmacy, so one case can store a sale of pharmacy 8 under the same
    // id "sl1" and check that a return made in pharmacy 7 does not count its debt.
    const char *sale;     // JSON of the sale returned from; nullptr: none stored
    // Laid over the base record with merged, so a key repeated here replaces the base value and
    // the other base keys stay.
    const char *ret;      // JSON fields over a return of pharmacy 7 (saleId "sl1" unless given)
    // The order of the entries does not matter, because the test sorts this list just as
    // postings() sorts its result. The id has to be a placeholder, since it is known only once the
    // return has been stored.
    QStringList expected; // "{id}" stands for the return's id
};

// SalesTest already brings in the test base class, so the parameter comes through
// WithParamInterface. Using TestWithParam here would add a second ::testing::Test base.
class ReturnPostings : public SalesTest, public ::testing::WithParamInterface<EntryCase>
{
};

TEST_P(ReturnPostings, CreditsReceivablesOnlyWhileTheSaleStillOwes)
{
    const EntryCase &c = GetParam();
    // The cost price of 7 matters only to a line without a unitCost: 3 packs at 7 give the 21 of
    // the last case. The other lines carry their own cost and must not be valued at 7.
    seedStock(R"([{"id":"st1","name":"Panadol","qty":0,"looseQty":0,"unitCostPrice":7}])");
    // Written straight into the store instead of through addSale, so that the sale posts no
    // entries of its own and postings() shows the return's alone.
    if (c.sale)
        db().accWriteAll(AccountingDB::kSales(), List{rec(c.sale)});
    // The record handed back is needed for its generated id, which the journal uses as the
    // reference of both entries.
    const Record ret = db().addSalesReturn(
        merged(rec(R"({"pharmacyId":7,"saleId":"sl1","reason":"مرتجع من عميل"})"), rec(c.ret)));
    QStringList expected;
    // Each text is taken by value because replace() changes the string in place and the parameter
    // is const.
    for (QString e : c.expected)
        expected.append(e.replace(QStringLiteral("{id}"), ret.value(QStringLiteral("id")).toString()));
    // Sorted after the id is filled in, because the id is part of the text that postings() sorts
    // by.
    expected.sort();
    EXPECT_EQ(postings(), expected);
}

// Both arguments must be string literals, since the JSON is put together by joining neighbouring
// literals. A bare number would not compile.
#define SALE(total, paid)                                                                                    \
    "{\"id\":\"sl1\",\"pharmacyId\":7,\"totalAmount\":" total ",\"paidAmount\":" paid "}"
// Two packs at a unit cost of 60 make the 120 that is moved from 5010 back to 1030. The unit price
// of 100 plays no part in that entry.
#define LINES_COST_120                                                                                       \
    "\"items\":[{\"stockId\":\"st1\",\"qty\":2,\"unitPrice\":100,\"unitCost\":60,\"unit\":\"pack\"}]"

INSTANTIATE_TEST_SUITE_P(
    Returns, ReturnPostings,
    ::testing::Values(
        EntryCase{"from_a_sale_that_owes",
                  SALE("500", "0"),
                  "{\"totalAmount\":200,\"invoiceNo\":\"INV-1\"," LINES_COST_120 "}",
                  {QStringLiteral("sales_return|{id}|مرتجع بيع — فاتورة #INV-1|4020:D200,1020:C200"),
                   QStringLiteral("cogs_reversal|{id}|عكس تكلفة بضاعة مرتجعة|1030:D120,5010:C120")}},
        EntryCase{"from_a_paid_sale",
                  SALE("500", "500"),
                  "{\"totalAmount\":200," LINES_COST_120 "}",
                  {QStringLiteral("sales_return|{id}|مرتجع بيع|4020:D200,1010:C200"),
                   QStringLiteral("cogs_reversal|{id}|عكس تكلفة بضاعة مرتجعة|1030:D120,5010:C120")}},
        EntryCase{"larger_than_the_debt_still_all_to_receivables",
                  SALE("500", "400"),
                  "{\"totalAmount\":300,\"items\":[]}",
                  {QStringLiteral("sales_return|{id}|مرتجع بيع|4020:D300,1020:C300")}},
        EntryCase{"half_a_cent_owed_counts_as_paid",
                  SALE("500", "499.995"),
                  "{\"totalAmount\":200,\"items\":[]}",
                  {QStringLiteral("sales_return|{id}|مرتجع بيع|4020:D200,1010:C200")}},
        // Amounts are kept in cents: a cent still owed is a debt, and a
        // return from that sale hands no cash back that was never paid.
        EntryCase{"a_cent_owed_is_owed",
                  SALE("500", "499.99"),
                  "{\"totalAmount\":200,\"items\":[]}",
                  {QStringLiteral("sales_return|{id}|مرتجع بيع|4020:D200,1020:C200")}},
        EntryCase{"sale_gone",
                  nullptr,
                  "{\"totalAmount\":200,\"items\":[]}",
                  {QStringLiteral("sales_return|{id}|مرتجع بيع|4020:D200,1010:C200")}},
        EntryCase{"sale_of_another_pharmacy",
                  "{\"id\":\"sl1\",\"pharmacyId\":8,\"totalAmount\":500,\"paidAmount\":0}",
                  "{\"totalAmount\":200,\"items\":[]}",
                  {QStringLiteral("sales_return|{id}|مرتجع بيع|4020:D200,1010:C200")}},
        // The goods are back on the shelf at their cost, refunded or not.
        EntryCase{"zero_refund_still_reverses_the_cost",
                  SALE("500", "0"),
                  "{\"totalAmount\":0.004," LINES_COST_120 "}",
                  {QStringLiteral("cogs_reversal|{id}|عكس تكلفة بضاعة مرتجعة|1030:D120,5010:C120")}},
        EntryCase{"sub_cent_amounts_are_posted_in_cents",
                  SALE("500", "500"),
                  R"({"totalAmount":29.995,"items":[{"stockId":"st1","qty":2,"unitCost":1.0025}]})",
                  {QStringLiteral("sales_return|{id}|مرتجع بيع|4020:D30,1010:C30"),
                   QStringLiteral("cogs_reversal|{id}|عكس تكلفة بضاعة مرتجعة|1030:D2.01,5010:C2.01")}},
        EntryCase{"cost_from_the_item_when_the_line_has_none",
                  SALE("500", "500"),
                  R"({"totalAmount":50,"items":[{"stockId":"st1","qty":3}]})",
                  {QStringLiteral("sales_return|{id}|مرتجع بيع|4020:D50,1010:C50"),
                   QStringLiteral("cogs_reversal|{id}|عكس تكلفة بضاعة مرتجعة|1030:D21,5010:C21")}}),
    vamlor::test::CaseName());

#undef SALE
#undef LINES_COST_120

// --- stock --------------------------------------------------------------------------------

TEST_F(SalesTest, ReturnPutsPacksAndLooseUnitsBack)
{
    // With 10 units to a pack, the 17 loose units expected below would be enough to fill a pack,
    // so the case would show any folding.
    seedStock(R"([{"id":"st1","name":"Panadol","qty":4,"looseQty":2,"unitsPerPack":10},
                  {"id":"st2","name":"Brufen","qty":1,"looseQty":0}])");
    // The id "mine" must be replaced while the date must be kept. The quantity "-2" is text with a
    // minus sign and still adds 2 packs to st2 (1 + 2 = 3). The last line has no stockId, so it
    // belongs to the return but moves no stock.
    const Record ret = db().addSalesReturn(
        rec(R"({"id":"mine","pharmacyId":7,"saleId":"sl1","date":"2026-03-14T08:00:00.000Z",
        "totalAmount":0,"items":[{"stockId":"st1","qty":15,"unit":"loose"},{"stockId":"st2","qty":"-2","unit":"pack"},
        {"name":"بلا صنف","qty":1}]})"));

    EXPECT_TRUE(ret.value(QStringLiteral("id")).toString().startsWith(QStringLiteral("rs")));
    EXPECT_EQ(ret.value(QStringLiteral("date")).toString(), QStringLiteral("2026-03-14T08:00:00.000Z"));
    const auto stored = db().findById(AccountingDB::kSalesReturns(), ret.value(QStringLiteral("id")));
    ASSERT_TRUE(stored.has_value());
    // The caller's record must be the one stored, generated id included. Both are compared as sync
    // JSON, which covers every field that form carries.
    EXPECT_EQ(acc::syncJson(*stored), acc::syncJson(ret));
    // Loose units are never folded back into packs; a quantity counts by size.
    EXPECT_EQ(stockText({QStringLiteral("st1"), QStringLiteral("st2")}), QStringLiteral("st1=4/17 st2=3/0"));
}

// --- editing ---------------------------------------------------------------------------------

struct EditCase
{
    const char *name;
    // The shelf as it stands just before the edit, with the goods of the stored return already
    // counted in, less whatever was sold since.
    const char *stock;    // JSON list of items
    const char *lines;    // JSON lines of the stored return
    const char *newLines; // JSON lines of the edit
    // Left empty in the refused cases, where the test compares with the stock text taken before
    // the edit and does not read this field.
    const char *after;    // stock of st1 after the edit (unchanged on a refusal)
    // Compared as a whole, including the item name and the quantities that the pack message
    // contains.
    const char *refusal;  // nullptr: saved
};

// Shared by two cases. In the second, 2 packs and 5 loose units have to come out of a shelf with 2
// packs: the packs go first, so none is left to open for the loose units.
const char *const kLooseShortage = "الكمية الفردية (فرط) المتوفرة غير كافية";

class ReturnEdit : public SalesTest, public ::testing::WithParamInterface<EditCase>
{
};

TEST_P(ReturnEdit, MovesOnlyTheDifferenceOrNothingAtAll)
{
    const EditCase &c = GetParam();
    // The sale owes its full 500, so the refund is credited to 1020 both before and after the
    // edit.
    db().accWriteAll(AccountingDB::kSales(),
                     List{rec(R"({"id":"sl1","pharmacyId":7,"totalAmount":500,"paidAmount":0})")});
    Record ret = rec(R"({"pharmacyId":7,"saleId":"sl1","totalAmount":100})");
    ret.insert(QStringLiteral("items"), json(c.lines));
    // Seeded directly, because recording the return through addSalesReturn would add its goods to
    // the shelf a second time.
    seedStock(c.stock);
    // The stored return, as if recorded earlier: the shelf holds what the edit sees.
    Record stored = merged(ret, rec(R"({"id":"rs1"})"));
    db().accWriteAll(AccountingDB::kSalesReturns(), List{stored});
    // Writing the record by hand posts nothing, so its entry is booked here. Without it there
    // would be no old entry for the edit to replace, or for a refusal to leave alone.
    db().postSalesReturnEntry(kPid, stored);
    const QStringList postingsBefore = postings();
    const QString stockBefore = stockText({QStringLiteral("st1")});

    // The patch has no saleId or pharmacyId. Both must survive from the stored return, or the new
    // entry could not be credited to the receivables of sl1.
    Record patch = rec(R"({"totalAmount":150,"date":"2026-03-15T07:00:00.000Z"})");
    patch.insert(QStringLiteral("items"), json(c.newLines));
    // The stock moves by new lines minus old lines. Going from 8 loose units to 3 takes 5 out:
    // with 1 pack of 10 and 2 loose on hand, a pack is opened and 2 + 10 - 5 = 7 loose units stay.
    const acc::OpResult<Record> got = db().updateSalesReturn(Value(QStringLiteral("rs1")), patch);

    const auto now = db().findById(AccountingDB::kSalesReturns(), Value(QStringLiteral("rs1")));
    // Stops the test here if the return is gone, since the record is dereferenced in both
    // branches.
    ASSERT_TRUE(now.has_value());
    // A refusal must leave the record, the stock and the journal as they were, so each is compared
    // with its state before the call. A check that came after the first write would show up here.
    if (c.refusal) {
        ASSERT_FALSE(got.isOk());
        EXPECT_EQ(got.msg(), QString::fromUtf8(c.refusal));
        EXPECT_EQ(acc::syncJson(*now), acc::syncJson(stored));
        EXPECT_EQ(stockText({QStringLiteral("st1")}), stockBefore);
        EXPECT_EQ(postings(), postingsBefore);
        return;
    }
    ASSERT_TRUE(got.isOk()) << got.msg().toStdString();
    EXPECT_EQ(acc::syncJson(*now), acc::syncJson(*got));
    // The fixture's clock stands still, so the edit's time stamp can be compared exactly.
    EXPECT_EQ(js::jsTime(got->value(QStringLiteral("updatedAt"))), double(clock_.nowMs()));
    EXPECT_EQ(stockText({QStringLiteral("st1")}), QString::fromUtf8(c.after));
    // One entry in all: the old one of 100 is replaced, not corrected by a second. No cost entry
    // appears because neither the lines nor the item carry a cost.
    EXPECT_EQ(postings(), QStringList{QStringLiteral("sales_return|rs1|مرتجع بيع|4020:D150,1020:C150")});
}

// A change of unit is two movements: 2 packs turned into 2 loose units takes 2 packs out (3 - 2 =
// 1) and puts 2 loose units in, giving 1/2. An item that no longer exists is skipped, so the edit
// is saved and its amount reposted although no stock can move.
INSTANTIATE_TEST_SUITE_P(
    Returns, ReturnEdit,
    ::testing::Values(
        EditCase{"more_packs_back", R"([{"id":"st1","name":"P","qty":2,"looseQty":0}])",
                 R"([{"stockId":"st1","qty":2,"unit":"pack"}])",
                 R"([{"stockId":"st1","qty":5,"unit":"pack"}])", "st1=5/0", nullptr},
        EditCase{"fewer_loose_units_back",
                 R"([{"id":"st1","name":"P","qty":0,"looseQty":10,"unitsPerPack":10}])",
                 R"([{"stockId":"st1","qty":10,"unit":"loose"}])",
                 R"([{"stockId":"st1","qty":4,"unit":"loose"}])", "st1=0/4", nullptr},
        EditCase{"pack_line_turned_loose",
                 R"([{"id":"st1","name":"P","qty":3,"looseQty":0,"unitsPerPack":10}])",
                 R"([{"stockId":"st1","qty":2,"unit":"pack"}])",
                 R"([{"stockId":"st1","qty":2,"unit":"loose"}])", "st1=1/2", nullptr},
        EditCase{"loose_units_taken_out_open_a_pack",
                 R"([{"id":"st1","name":"P","qty":1,"looseQty":2,"unitsPerPack":10}])",
                 R"([{"stockId":"st1","qty":8,"unit":"loose"}])",
                 R"([{"stockId":"st1","qty":3,"unit":"loose"}])", "st1=0/7", nullptr},
        EditCase{"loose_units_no_longer_on_hand",
                 R"([{"id":"st1","name":"P","qty":0,"looseQty":3,"unitsPerPack":10}])",
                 R"([{"stockId":"st1","qty":10,"unit":"loose"}])",
                 R"([{"stockId":"st1","qty":0,"unit":"loose"}])", "", kLooseShortage},
        EditCase{"packs_taken_out_first_leave_too_few_to_open",
                 R"([{"id":"st1","name":"P","qty":2,"looseQty":0,"unitsPerPack":10}])",
                 R"([{"stockId":"st1","qty":2,"unit":"pack"},{"stockId":"st1","qty":5,"unit":"loose"}])",
                 R"([{"stockId":"st1","qty":0,"unit":"pack"},{"stockId":"st1","qty":0,"unit":"loose"}])", "",
                 kLooseShortage},
        // Sold 3, all 3 back, sold 3 again: taking 2 of them back out of an
        // empty shelf is refused as loose units are.
        EditCase{"packs_sold_again_since", R"([{"id":"st1","name":"P","qty":0,"looseQty":0}])",
                 R"([{"stockId":"st1","qty":3,"unit":"pack"}])",
                 R"([{"stockId":"st1","qty":1,"unit":"pack"}])", "",
                 "العلب المتوفرة من \"P\" غير كافية لإخراج ما نقص من المرتجع (المطلوب 2، المتوفر 0)"},
        EditCase{"item_deleted_since_moves_nothing", "[]", R"([{"stockId":"st1","qty":10,"unit":"loose"}])",
                 R"([{"stockId":"st1","qty":1,"unit":"loose"}])", "st1=none", nullptr}),
    vamlor::test::CaseName());

} // namespace
