#include "purchases_fixture.h"

#include <ostream>

using namespace vamlor;
using namespace vamlor::test::purchases;
using namespace Qt::StringLiterals;

namespace {

void seedItem(double qty, double cost)
{
    Record item = rec(R"({"id":"st1","pharmacyId":7,"name":"Panadol"})");
    item.insert(u"qty"_s, AccountingDB::jn(qty));
    item.insert(u"unitCostPrice"_s, AccountingDB::jn(cost));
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
    const char *lines; // "" = no entry
    const char *result;
};

class CountApplied : public PurchasesTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountApplied, SetsQuantityLogsAndPostsTheDifference)
{
    const CountCase &c = GetParam();
    seedItem(c.book, c.cost);
    const std::optional<QString> note = c.note ? std::optional<QString>(s(c.note)) : std::nullopt;
    const std::optional<Record> result = db().recordStockCount(kPid, u"st1"_s, json(c.actual), note);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, rec(c.result));
    EXPECT_EQ(js::pf(item("st1")->value(u"qty"_s)), c.qty);
    EXPECT_EQ(movements(), QStringList{s(c.move)});
    const List posted = entries(u"stock_count"_s);
    if (QByteArrayView(c.lines).isEmpty()) {
        EXPECT_TRUE(posted.isEmpty());
        return;
    }
    ASSERT_EQ(posted.size(), 1);
    const Record e = posted.first().toMap();
    EXPECT_EQ(linesOf(e), QString::fromLatin1(c.lines));
    EXPECT_EQ(e.value(u"ref"_s), Value(u"st1"_s));
    EXPECT_EQ(e.value(u"date"_s), Value(AccountingDB::iso()));
    EXPECT_EQ(e.value(u"description"_s), Value(s("تسوية جرد: Panadol")));
}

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

class Counts : public PurchasesTest {};

TEST_F(Counts, UnknownOrForeignItemChangesNothing)
{
    seedItem(10, 5);
    EXPECT_FALSE(db().recordStockCount(kPid, u"nope"_s, 3).has_value());
    EXPECT_FALSE(db().recordStockCount(Value(8), u"st1"_s, 3).has_value());
    EXPECT_EQ(item("st1")->value(u"qty"_s), Value(10));
    EXPECT_TRUE(db().accReadAll(AccountingDB::kMovements()).isEmpty());
}

// ---- write-offs ---------------------------------------------------------------------------

struct WriteOffCase {
    const char *name;
    double stock;
    double cost;
    const char *stockId;
    const char *requested; // JSON
    const char *reason;
    const char *result;
    const char *move;        // "" = none
    const char *lines;       // "" = no entry
    const char *description;
};

class WriteOff : public PurchasesTest, public ::testing::WithParamInterface<WriteOffCase> {};

TEST_P(WriteOff, TakesTheQuantityOutAndPostsItsCost)
{
    const WriteOffCase &c = GetParam();
    seedItem(c.stock, c.cost);
    const Record result =
        db().writeOffStock(kPid, QString::fromLatin1(c.stockId), json(c.requested), s(c.reason));
    EXPECT_EQ(result, rec(c.result));
    const QStringList moves = movements();
    const List posted = entries(u"stock_writeoff"_s);
    if (QByteArrayView(c.move).isEmpty()) {
        EXPECT_TRUE(moves.isEmpty());
        EXPECT_EQ(js::pf(item("st1")->value(u"qty"_s)), c.stock);
    } else {
        EXPECT_EQ(moves, QStringList{s(c.move)});
        EXPECT_EQ(js::pf(item("st1")->value(u"qty"_s)), c.stock - js::pf(result.value(u"qty"_s)));
    }
    if (QByteArrayView(c.lines).isEmpty()) {
        EXPECT_TRUE(posted.isEmpty());
        return;
    }
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(linesOf(posted.first().toMap()), QString::fromLatin1(c.lines));
    EXPECT_EQ(posted.first().toMap().value(u"ref"_s), Value(u"st1"_s));
    EXPECT_EQ(posted.first().toMap().value(u"description"_s), Value(s(c.description)));
}

INSTANTIATE_TEST_SUITE_P(
    Counts, WriteOff,
    ::testing::Values(
        WriteOffCase{"clamped_to_stock", 3, 5, "st1", "5", "تالف", R"({"ok":true,"qty":3,"amount":15})",
                     "out 3 إتلاف — تالف", "5030:15/0 1030:0/15", "إتلاف: Panadol (تالف)"},
        WriteOffCase{"part_of_stock", 10, 2.5, "st1", "4", "كسر", R"({"ok":true,"qty":4,"amount":10})",
                     "out 4 إتلاف — كسر", "5030:10/0 1030:0/10", "إتلاف: Panadol (كسر)"},
        WriteOffCase{"default_reason", 10, 5, "st1", "2", "", R"({"ok":true,"qty":2,"amount":10})",
                     "out 2 إتلاف — إتلاف صنف منتهي الصلاحية", "5030:10/0 1030:0/10",
                     "إتلاف: Panadol (إتلاف صنف منتهي الصلاحية)"},
        WriteOffCase{"without_cost_posts_nothing", 10, 0, "st1", "2", "تالف", R"({"ok":true,"qty":2,"amount":0})",
                     "out 2 إتلاف — تالف", "", ""},
        WriteOffCase{"nothing_in_stock", 0, 5, "st1", "2", "تالف",
                     R"({"ok":false,"msg":"الكمية المطلوب إتلافها غير متاحة في المخزون"})", "", "", ""},
        WriteOffCase{"negative_request", 10, 5, "st1", "-1", "تالف",
                     R"({"ok":false,"msg":"الكمية المطلوب إتلافها غير متاحة في المخزون"})", "", "", ""},
        WriteOffCase{"unknown_item", 10, 5, "nope", "1", "تالف", R"({"ok":false,"msg":"الصنف غير موجود"})", "", "",
                     ""}),
    vamlor::test::CaseName());

// ---- count records ------------------------------------------------------------------------

TEST_F(Counts, SaveCreatesThenMergesAndSortsByLastSave)
{
    const Record a = db().saveStockCount(kPid, rec(R"({"startDate":"2026-03-15","scanned":[],"scopeItemIds":null})"));
    const QString createdA = AccountingDB::iso();
    EXPECT_TRUE(a.value(u"id"_s).toString().startsWith(u"sc"_s));
    EXPECT_EQ(a.value(u"status"_s), Value(u"draft"_s));
    EXPECT_EQ(a.value(u"pharmacyId"_s), kPid);
    EXPECT_EQ(a.value(u"createdAt"_s), Value(createdA));
    EXPECT_EQ(a.value(u"updatedAt"_s), Value(createdA));
    EXPECT_TRUE(a.value(u"scopeItemIds"_s).isNull());

    clock_.advanceMs(60'000);
    const Record b = db().saveStockCount(kPid, rec(R"({"id":"sc-unknown","status":"approved"})"));
    EXPECT_NE(b.value(u"id"_s), Value(u"sc-unknown"_s)) << "an id that matches nothing gets a fresh one";
    EXPECT_EQ(b.value(u"status"_s), Value(u"approved"_s));

    clock_.advanceMs(60'000);
    Record patch = rec(R"({"status":"approved"})");
    patch.insert(u"id"_s, a.value(u"id"_s));
    const Record a2 = db().saveStockCount(kPid, patch);
    EXPECT_EQ(a2.value(u"createdAt"_s), Value(createdA));
    EXPECT_EQ(a2.value(u"updatedAt"_s), Value(AccountingDB::iso()));
    EXPECT_EQ(a2.value(u"startDate"_s), Value(u"2026-03-15"_s));
    EXPECT_EQ(a2.value(u"status"_s), Value(u"approved"_s));

    const List counts = db().getStockCounts(kPid);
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
