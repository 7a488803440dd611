/*
 * Checks recordStockCount, which brings an item to a counted quantity, writeOffStock, which takes
 * goods out, and the saving of count records. The first two are table driven: a row seeds the
 * single item st1, one call is made, and the test compares the quantities, the movement log and
 * the posted entry with the row. The figures in a row depend on each other, so changing a quantity
 * or cost means recalculating its movement and lines.
 */
#include "purchases_fixture.h"

#include <ostream>

using namespace vamlor;
using namespace vamlor::test::purchases;
using namespace Qt::StringLiterals;

namespace {

// Writes the item straight into the stock collection, which logs no movement, so the movement
// checks see only what the tested call logged. The tables rely on the fixed id and name.
void seedItem(double qty, double cost, double loose = 0, double perPack = 1)
{
    Record item = rec(R"({"id":"st1","pharmacyId":7,"name":"Panadol"})");
    item.insert(u"qty"_s, acc::jn(qty));
    item.insert(u"unitCostPrice"_s, acc::jn(cost));
    item.insert(u"looseQty"_s, acc::jn(loose));
    item.insert(u"unitsPerPack"_s, acc::jn(perPack));
    db().accWriteAll(AccountingDB::kStock(), List{item});
}

// ---- applying a count ------------------------------------------------------------------

struct CountCase {
    const char *name;
    double book;
    double cost;
    const char *actual; // JSON
    const char *note;   // nullptr: the default note
    double qty;
    const char *move;
    // Lines in order, as account:amount/amount, the amounts being the two sides of the entry. The
    // accounts swap sides between a shortage and a surplus.
    const char *lines; // "" = no entry
    const char *result;
};

class CountApplied : public PurchasesTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountApplied, SetsQuantityLogsAndPostsTheDifference)
{
    const CountCase &c = GetParam();
    seedItem(c.book, c.cost);
    // No note and an empty note differ: without one the movement reads (جرد بالباركود), with an
    // empty one (فرق فعلي عن دفتري).
    const std::optional<QString> note = c.note ? std::optional<QString>(s(c.note)) : std::nullopt;
    const std::optional<Record> result = db().recordStockCount(kPid, u"st1"_s, json(c.actual), note);
    ASSERT_TRUE(result.has_value());
    // The result echoes the counted value as it was passed, while diff uses the quantity read from
    // it: -4 stays in actualQty but counts as 0, so diff is 0 - 10 = -10.
    EXPECT_EQ(*result, rec(c.result));
    EXPECT_EQ(js::pf(item("st1")->value(u"qty"_s)), c.qty);
    EXPECT_EQ(movements(), QStringList{s(c.move)});
    const List posted = entries(u"stock_count"_s);
    // Rows without lines must have posted nothing, so the test ends before the checks that need an
    // entry.
    if (QByteArrayView(c.lines).isEmpty()) {
        EXPECT_TRUE(posted.isEmpty());
        return;
    }
    ASSERT_EQ(posted.size(), 1);
    const Record e = posted.first().toMap();
    EXPECT_EQ(linesOf(e), QString::fromLatin1(c.lines));
    EXPECT_EQ(e.value(u"ref"_s), Value(u"st1"_s));
    EXPECT_EQ(e.value(u"date"_s), Value(acc::iso()));
    EXPECT_EQ(e.value(u"description"_s), Value(s("تسوية جرد: Panadol")));
}

// Amounts are the difference times the unit cost: 3 missing at 5 give 15, 2 surplus give 10. With
// a cost of 0 the quantity still changes and the movement is logged, but no entry is posted. The
// text "7 packs" is read as 7.
INSTANTIATE_TEST_SUITE_P(
    Counts, CountApplied,
    ::testing::Values(
        CountCase{"shortage", 10, 5, "7", nullptr, 7, "out 3 تسوية جرد (جرد بالباركود)", "5030:15/0 1030:0/15",
                  R"({"bookQty":10,"actualQty":7,"diff":-3})"},
        CountCase{"surplus", 10, 5, "12", nullptr, 12, "in 2 تسوية جرد (جرد بالباركود)", "1030:10/0 5030:0/10",
                  R"({"bookQty":10,"actualQty":12,"diff":2})"},
        CountCase{"counted_negative_means_none", 10, 5, "-4", nullptr, 0, "out 10 تسوية جرد (جرد بالباركود)",
                  "5030:50/0 1030:0/50", R"({"bookQty":10,"actualQty":-4,"diff":-10})"},
        CountCase{"equal_count_posts_nothing", 10, 5, "10", "عدّ شهري", 10, "in 0 تسوية جرد (عدّ شهري)", "",
                  R"({"bookQty":10,"actualQty":10,"diff":0})"},
        CountCase{"item_without_cost_posts_nothing", 10, 0, "\"7 packs\"", "", 7,
                  "out 3 تسوية جرد (فرق فعلي عن دفتري)", "", R"({"bookQty":10,"actualQty":"7 packs","diff":-3})"}),
    vamlor::test::CaseName());

// A count compared with an earlier book keeps what moved since; a count of
// loose units sets the loose units at loose cost.
struct CountBasisCase {
    const char *name;
    double packs;      // held now
    double loose;      // loose units held now (10 to a pack, pack cost 20)
    const char *basis; // "packs@50": counted against a book of 50; "loose@7"; "packs" alone: none
    double counted;
    // Held now plus (counted minus book), but not below zero: 60 + (40 - 50) = 50.
    double packsAfter;
    double looseAfter;
    const char *move;
    const char *lines; // "" = no entry
};

class CountAgainstBook : public PurchasesTest, public ::testing::WithParamInterface<CountBasisCase> {};

TEST_P(CountAgainstBook, AppliesTheDifferenceFoundToWhatIsHeldNow)
{
    const CountBasisCase &c = GetParam();
    // Ten units to a pack costing 20 make a loose unit worth 2, hence the 6 posted for 3 loose
    // units.
    seedItem(c.packs, 20, c.loose, 10);
    // "packs@50" splits into the kind and the book figure. "loose" alone gives one part, which
    // leaves countedAgainst unset, and the count is then compared with what is held now.
    const QStringList basis = QString::fromLatin1(c.basis).split(u'@');
    acc::CountBasis how;
    how.loose = basis.first() == u"loose"_s;
    if (basis.size() > 1)
        how.countedAgainst = basis.last().toDouble();
    ASSERT_TRUE(db().recordStockCount(kPid, u"st1"_s, acc::jn(c.counted), std::nullopt, how));
    EXPECT_EQ(js::pf(item("st1")->value(u"qty"_s)), c.packsAfter);
    EXPECT_EQ(js::pf(item("st1")->value(u"looseQty"_s)), c.looseAfter);
    EXPECT_EQ(movements(), QStringList{s(c.move)});
    const List posted = entries(u"stock_count"_s);
    EXPECT_EQ(posted.isEmpty() ? QString() : linesOf(posted.first().toMap()), QString::fromLatin1(c.lines));
}

// In never_below_zero the count found 10 missing but only 3 are held, so 3 go out and 3 x 20 = 60
// is posted, not 200. With loose@7 the result is 5 + (4 - 7) = 2, where loose without a book ends
// at the counted 4.
INSTANTIATE_TEST_SUITE_P(
    Counts, CountAgainstBook,
    ::testing::Values(
        // Book 50, counted 40, 5 sold before the approval: 35, not 40.
        CountBasisCase{"sale_after_the_count_stays_sold", 45, 0, "packs@50", 40, 35, 0,
                       "out 10 تسوية جرد (جرد بالباركود)", "5030:200/0 1030:0/200"},
        CountBasisCase{"purchase_after_the_count_stays_received", 60, 0, "packs@50", 40, 50, 0,
                       "out 10 تسوية جرد (جرد بالباركود)", "5030:200/0 1030:0/200"},
        CountBasisCase{"found_surplus_on_top_of_a_sale", 45, 0, "packs@50", 52, 47, 0,
                       "in 2 تسوية جرد (جرد بالباركود)", "1030:40/0 5030:0/40"},
        CountBasisCase{"never_below_zero", 3, 0, "packs@50", 40, 0, 0, "out 3 تسوية جرد (جرد بالباركود)",
                       "5030:60/0 1030:0/60"},
        CountBasisCase{"loose_units_at_loose_cost", 2, 7, "loose", 4, 2, 4,
                       "out 3 loose تسوية جرد فرط (جرد بالباركود)", "5030:6/0 1030:0/6"},
        CountBasisCase{"loose_units_after_a_loose_sale", 2, 5, "loose@7", 4, 2, 2,
                       "out 3 loose تسوية جرد فرط (جرد بالباركود)", "5030:6/0 1030:0/6"}),
    vamlor::test::CaseName());

class Counts : public PurchasesTest {};

TEST_F(Counts, UnknownOrForeignItemChangesNothing)
{
    seedItem(10, 5);
    EXPECT_FALSE(db().recordStockCount(kPid, u"nope"_s, 3).has_value());
    // The id exists but belongs to pharmacy 7, so the call gives an empty result, just as for an
    // unknown id.
    EXPECT_FALSE(db().recordStockCount(Value(8), u"st1"_s, 3).has_value());
    EXPECT_EQ(item("st1")->value(u"qty"_s), Value(10));
    EXPECT_TRUE(db().accReadAll(AccountingDB::kMovements()).isEmpty());
}

// ---- write-offs ---------------------------------------------------------------------------

struct WriteOffCase {
    const char *name;
    double stock;
    double loose; // loose units held, 4 to a pack
    double cost;
    const char *stockId;
    // Packs and loose units are requested separately, and each request is limited to what is held
    // of its own kind.
    const char *requested;      // JSON
    const char *looseRequested; // JSON
    const char *reason;
    const char *result;
    const char *moves;       // joined with " | "; "" = none
    const char *lines;       // "" = no entry
    const char *description;
};

class WriteOff : public PurchasesTest, public ::testing::WithParamInterface<WriteOffCase> {};

// The result as the table spells it: what was taken, or {msg} of a refusal.
Record shown(const acc::OpResult<Record> &result)
{
    if (result)
        return *result;
    Record refusal;
    refusal.insert(u"msg"_s, result.msg());
    return refusal;
}

TEST_P(WriteOff, TakesTheQuantityOutAndPostsItsCost)
{
    const WriteOffCase &c = GetParam();
    seedItem(c.stock, c.cost, c.loose, 4);
    // The reason stands between the two quantities in the call, unlike in the table.
    const Record result = shown(db().writeOffStock(kPid, QString::fromLatin1(c.stockId), json(c.requested),
                                                   s(c.reason), json(c.looseRequested)));
    EXPECT_EQ(result, rec(c.result));
    EXPECT_EQ(movements().join(u" | "_s), s(c.moves));
    // Subtracts what the call reports as taken, not what was requested. A refusal holds no qty,
    // which counts as 0, so the stock must be unchanged. For the unknown id, st1 is still the item
    // looked at.
    EXPECT_EQ(js::pf(item("st1")->value(u"qty"_s)), c.stock - js::nb(result.value(u"qty"_s)));
    EXPECT_EQ(js::pf(item("st1")->value(u"looseQty"_s)), c.loose - js::nb(result.value(u"looseQty"_s)));
    const List posted = entries(u"stock_writeoff"_s);
    if (QByteArrayView(c.lines).isEmpty()) {
        EXPECT_TRUE(posted.isEmpty());
        return;
    }
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(linesOf(posted.first().toMap()), QString::fromLatin1(c.lines));
    EXPECT_EQ(posted.first().toMap().value(u"ref"_s), Value(u"st1"_s));
    EXPECT_EQ(posted.first().toMap().value(u"description"_s), Value(s(c.description)));
}

// The amount is packs times cost plus loose units times a quarter of it, as a pack holds 4: 2 x 10
// + 3 x 2.5 = 27.5, logged as two movements but posted as one entry. At a cost of 10.01 a loose
// unit is 2.5025 and posts 2.5. A request of -1 is refused with the same message as an empty
// stock, although 10 packs are held.
INSTANTIATE_TEST_SUITE_P(
    Counts, WriteOff,
    ::testing::Values(
        WriteOffCase{"clamped_to_stock", 3, 0, 5, "st1", "5", "0", "تالف",
                     R"({"qty":3,"looseQty":0,"amount":15})", "out 3 إتلاف — تالف",
                     "5030:15/0 1030:0/15", "إتلاف: Panadol (تالف)"},
        WriteOffCase{"part_of_stock", 10, 0, 2.5, "st1", "4", "0", "كسر",
                     R"({"qty":4,"looseQty":0,"amount":10})", "out 4 إتلاف — كسر", "5030:10/0 1030:0/10",
                     "إتلاف: Panadol (كسر)"},
        WriteOffCase{"default_reason", 10, 0, 5, "st1", "2", "0", "",
                     R"({"qty":2,"looseQty":0,"amount":10})", "out 2 إتلاف — إتلاف صنف منتهي الصلاحية",
                     "5030:10/0 1030:0/10", "إتلاف: Panadol (إتلاف صنف منتهي الصلاحية)"},
        WriteOffCase{"without_cost_posts_nothing", 10, 0, 0, "st1", "2", "0", "تالف",
                     R"({"qty":2,"looseQty":0,"amount":0})", "out 2 إتلاف — تالف", "", ""},
        // An item holding loose units only can be written off.
        WriteOffCase{"loose_units_only", 0, 6, 10, "st1", "0", "5", "تالف",
                     R"({"qty":0,"looseQty":5,"amount":12.5})", "out 5 loose إتلاف — تالف",
                     "5030:12.5/0 1030:0/12.5", "إتلاف: Panadol (تالف)"},
        WriteOffCase{"packs_and_loose_each_clamped", 2, 3, 10, "st1", "5", "9", "تالف",
                     R"({"qty":2,"looseQty":3,"amount":27.5})",
                     "out 2 إتلاف — تالف | out 3 loose إتلاف — تالف", "5030:27.5/0 1030:0/27.5",
                     "إتلاف: Panadol (تالف)"},
        WriteOffCase{"loose_cost_to_the_cent", 0, 3, 10.01, "st1", "0", "1", "تالف",
                     R"({"qty":0,"looseQty":1,"amount":2.5})", "out 1 loose إتلاف — تالف",
                     "5030:2.5/0 1030:0/2.5", "إتلاف: Panadol (تالف)"},
        WriteOffCase{"nothing_in_stock", 0, 0, 5, "st1", "2", "2", "تالف",
                     R"({"msg":"الكمية المطلوب إتلافها غير متاحة في المخزون"})", "", "", ""},
        WriteOffCase{"negative_request", 10, 4, 5, "st1", "-1", "-1", "تالف",
                     R"({"msg":"الكمية المطلوب إتلافها غير متاحة في المخزون"})", "", "", ""},
        WriteOffCase{"unknown_item", 10, 0, 5, "nope", "1", "0", "تالف", R"({"msg":"الصنف غير موجود"})",
                     "", "", ""}),
    vamlor::test::CaseName());

// ---- count records ------------------------------------------------------------------------

TEST_F(Counts, SaveCreatesThenMergesAndSortsByLastSave)
{
    const Record a = db().saveStockCount(kPid, rec(R"({"startDate":"2026-03-15","scanned":[],"scopeItemIds":null})"));
    const QString createdA = acc::iso();
    EXPECT_TRUE(a.value(u"id"_s).toString().startsWith(u"sc"_s));
    EXPECT_EQ(a.value(u"status"_s), Value(u"draft"_s));
    EXPECT_EQ(a.value(u"pharmacyId"_s), kPid);
    EXPECT_EQ(a.value(u"createdAt"_s), Value(createdA));
    EXPECT_EQ(a.value(u"updatedAt"_s), Value(createdA));
    EXPECT_TRUE(a.value(u"scopeItemIds"_s).isNull());

    // Moves the clock so that this save gets a later updatedAt; with equal times the order checked
    // below would not be settled by time.
    clock_.advanceMs(60'000);
    const Record b = db().saveStockCount(kPid, rec(R"({"id":"sc-unknown","status":"approved"})"));
    EXPECT_NE(b.value(u"id"_s), Value(u"sc-unknown"_s)) << "an id that matches nothing gets a fresh one";
    EXPECT_EQ(b.value(u"status"_s), Value(u"approved"_s));

    clock_.advanceMs(60'000);
    // Holds only the id and the new status, so the startDate found afterwards must come from the
    // stored record.
    Record patch = rec(R"({"status":"approved"})");
    patch.insert(u"id"_s, a.value(u"id"_s));
    const Record a2 = db().saveStockCount(kPid, patch);
    EXPECT_EQ(a2.value(u"createdAt"_s), Value(createdA));
    EXPECT_EQ(a2.value(u"updatedAt"_s), Value(acc::iso()));
    EXPECT_EQ(a2.value(u"startDate"_s), Value(u"2026-03-15"_s));
    EXPECT_EQ(a2.value(u"status"_s), Value(u"approved"_s));

    const List counts = db().getStockCounts(kPid);
    // The first record was created first but saved last, two minutes in against one for the other,
    // so the order follows updatedAt and not createdAt.
    ASSERT_EQ(counts.size(), 2);
    EXPECT_EQ(counts.at(0).toMap(), a2) << "most recently saved first";
    EXPECT_EQ(counts.at(1).toMap(), b);
    EXPECT_EQ(db().getStockCount(kPid, a.value(u"id"_s)), a2);
    EXPECT_FALSE(db().getStockCount(Value(8), a.value(u"id"_s)).has_value());

    db().deleteStockCount(a.value(u"id"_s));
    EXPECT_FALSE(db().getStockCount(kPid, a.value(u"id"_s)).has_value());
    EXPECT_EQ(db().getStockCounts(kPid).size(), 1);
}

} // namespace
