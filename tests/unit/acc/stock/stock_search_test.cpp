/*
 * Checks that stock lookups answered from prebuilt indexes agree with the stored records
 * themselves. The rules for matching, name keys and barcodes are first tried on single records,
 * table by table. The search then runs over a filled store, where its hits are compared with a
 * plain walk that applies the same matching rule to one pharmacy's items. The last tests write to
 * the stock between the moment records are taken for an index and the moment the index comes back,
 * so that order of steps is the point of them.
 */
#include "acc/material_link.h"
#include "acc/stock_search.h"
#include "core/async/off_thread.h"
#include "support/settle.h"

#include "stock_fixture.h"

#include <random>

namespace vamlor::test::stock {
namespace {

using acc::StockSearch;
using acc::stockMatchesQuery;

// One row for the matching rule: a stock item, what the user types, and whether the two should
// match.
struct MatchCase
{
    const char *name;
    // JSON text, turned into a record by rec, so a row can leave a field out, set it to null or
    // give it a number.
    const char *item;
    const char *query;
    bool matches;
};
STOCK_PRINTS_NAME(MatchCase)

class StockMatchesQuery : public ::testing::TestWithParam<MatchCase>
{
};

TEST_P(StockMatchesQuery, FollowsTheOneRule)
{
    const MatchCase &c = GetParam();
    // Both texts go through UTF-8 decoding because several rows hold Arabic.
    EXPECT_EQ(stockMatchesQuery(rec(c.item), QString::fromUtf8(c.query)), c.matches);
}

// The false rows pin down the edges. A barcode of 0 counts as no barcode, so "0" finds nothing,
// and absent or null fields must not turn into the words "null" or "undefined". "fen1" would be
// found only if the fields were joined, as in "Brufen" + "123", so each field has to be searched
// on its own. Arabic letters are compared as typed here, unlike in normalizeMaterialName.
INSTANTIATE_TEST_SUITE_P(
    Cases, StockMatchesQuery,
    ::testing::Values(
        MatchCase{"name_part_any_case", R"({"name":"Panadol Extra"})", "nadol ex", true},
        MatchCase{"query_trimmed_and_lowered", R"({"name":"Panadol"})", "  PANA  ", true},
        MatchCase{"arabic_name_part", R"({"name":"باراسيتامول 500"})", "سيتام", true},
        MatchCase{"no_arabic_folding", R"({"name":"أموكسيسيلين"})", "اموكس", false},
        MatchCase{"main_barcode_part", R"({"name":"x","barcode":"6291234567890"})", "12345", true},
        MatchCase{"extra_barcode_part", R"({"name":"x","barcode":"111","barcodes":["222","6299"]})", "629", true},
        MatchCase{"number_barcode_as_text", R"({"name":"x","barcode":6291100})", "911", true},
        MatchCase{"falsy_barcode_is_none", R"({"name":"x","barcode":0})", "0", false},
        MatchCase{"loose_barcode_any_case", R"({"name":"x","looseBarcode":"LB-77"})", "lb-7", true},
        MatchCase{"missing_fields", R"({"id":"s1"})", "null", false},
        MatchCase{"missing_barcode_is_none", R"({"name":"x"})", "undefined", false},
        MatchCase{"null_name_is_empty", R"({"name":null})", "nul", false},
        MatchCase{"no_field_contains", R"({"name":"Brufen","barcode":"123","looseBarcode":"9"})", "fen1", false}),
    vamlor::test::CaseName());

// The key used to compare names folds more than the search does: outer and repeated spaces, letter
// case, alef with hamza or madda to bare alef, final teh marbuta to heh, and vowel marks are all
// evened out.
TEST(NormalizeMaterialName, FoldsTheMatchingKey)
{
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {
        {"  Panadol   EXTRA ", "panadol extra"},
        {"إيبوبروفين", "ايبوبروفين"},
        {"أموكسيسيلين آمن", "اموكسيسيلين امن"},
        {"كبسولة", "كبسوله"},
        {"بَارَاسِيتَامُول", "باراسيتامول"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(acc::normalizeMaterialName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // Qt compares a null QString equal to an empty one, so this asks only for no text.
    EXPECT_EQ(acc::normalizeMaterialName(js::Value(nullptr)), QString());
    EXPECT_EQ(acc::normalizeMaterialName(js::Value(42)), QStringLiteral("42"));
}

TEST(ItemBarcodes, TruthyOnesAsTextInOrder)
{
    // The empty string, 0 and null drop out, and the number 123 becomes text. itemBarcodes keeps
    // the second "a", while materialBarcodes keeps only the first of equal codes; both put the
    // main barcode ahead of the list.
    const Record item = rec(R"({"barcode":123,"barcodes":["a","",0,"a",null,"b"]})");
    EXPECT_EQ(acc::itemBarcodes(item), (QStringList{"123", "a", "a", "b"}));
    EXPECT_EQ(acc::materialBarcodes(item), (QStringList{"123", "a", "b"}));
}

class StockSearchTest : public StockTest
{
protected:
    // The three names differ, so a lookup by whole name can give one item at most. The Meanwhile
    // cases rely on these ids: "a" is renamed and "b" is removed.
    static void putThreeItems()
    {
        putStock({R"({"id":"a","pharmacyId":"p1","name":"Panadol","barcode":"111"})",
                  R"({"id":"b","pharmacyId":"p1","name":"Brufen","barcode":"222"})",
                  R"({"id":"c","pharmacyId":"p1","name":"Zzz cream","barcode":"333"})"});
    }
    // The slow but plain answer that the indexed search is held to: walk the pharmacy's items in
    // the order getStock gives them and keep the first matches up to the limit. Once the limit is
    // reached the walk goes on but adds nothing.
    static List reference(const Value &pid, const QString &q, int limit)
    {
        List out;
        for (const Value &v : db().getStock(pid))
            if (out.size() < limit && stockMatchesQuery(v.toMap(), q))
                out.append(v);
        return out;
    }
    // Keeps the order of the list, so comparing two results checks which items come first as well
    // as which are present.
    static QStringList ids(const List &l)
    {
        QStringList out;
        for (const Value &v : l)
            out.append(js::jsStr(v.toMap().value(QStringLiteral("id"))));
        return out;
    }
};

// The indexed search gives exactly what a walk of the books by the rule gives,
// also after items were renamed, added and removed.
TEST_F(StockSearchTest, IndexedHitsEqualTheRuleOverTheBooks)
{
    const QStringList words{u"بارا"_qs, u"سيتامول"_qs, u"أموكسي"_qs, u"Panadol"_qs, u"brufen"_qs, u"شراب"_qs,
                            u"كريم"_qs, u"500"_qs,     u"ملغ"_qs,    u"Extra"_qs};
    // A fixed seed, so a query that fails will fail again on the next run.
    std::mt19937 gen(7);
    List l;
    for (int i = 0; i < 400; ++i) {
        Record r;
        r.insert(u"id"_qs, u"s%1"_qs.arg(i));
        // Every seventh item belongs to another pharmacy, 58 of the 400, and must not show up
        // among p1's hits.
        r.insert(u"pharmacyId"_qs, i % 7 == 0 ? u"p2"_qs : u"p1"_qs);
        r.insert(u"name"_qs, QString(words[gen() % words.size()] + u" "_qs + words[gen() % words.size()]));
        // Each code is 62900000 followed by five digits. The query "629" therefore matches every
        // item and makes the small limits cut, while "6290000001" narrows to codes whose last five
        // digits begin with 01.
        r.insert(u"barcode"_qs, QString::number(6290000000000LL + gen() % 100000));
        // Only some items carry extra or loose barcodes, so the search meets items both with and
        // without them.
        if (i % 5 == 0)
            r.insert(u"barcodes"_qs, List{QString::number(gen() % 1000000)});
        if (i % 9 == 0)
            r.insert(u"looseBarcode"_qs, u"LB%1"_qs.arg(i));
        l.append(r);
    }
    db().accWriteAll(AccountingDB::kStock(), l);
    // Made once and used again after the writes below, so it has to follow the store and not a
    // picture taken here.
    const StockSearch search(db());
    // "امول ش" and "ملغ 5" run across the space between two words of a name, which an index of
    // single words would miss. "zz" matches nothing until the writes below bring it in.
    const QStringList queries{u"ب"_qs, u"بارا"_qs, u"امول ش"_qs, u"PANA"_qs, u" extra "_qs, u"629"_qs,
                              u"6290000001"_qs, u"lb1"_qs, u"Lb27"_qs, u"zz"_qs, u"0"_qs, u"ملغ 5"_qs};
    auto checkAll = [&] {
        // A limit of 500 is more than the items there are, so it compares the full set of hits; 1,
        // 10 and 20 compare where the list is cut.
        for (const QString &q : queries)
            for (int limit : {1, 10, 20, 500})
                EXPECT_EQ(ids(search.firstMatches(u"p1"_qs, q, limit)), ids(reference(u"p1"_qs, q, limit)))
                    << q.toStdString() << " limit " << limit;
    };
    checkAll();
    // Items s3 and s1 both belong to p1, so the rename and the removal touch records the queries
    // look through.
    db().updateStockItem(u"s3"_qs, rec(R"({"name":"zz top"})"));
    db().addStockItem(rec(R"({"pharmacyId":"p1","name":"Panadol Zz","barcode":"629"})"));
    db().accRemove(AccountingDB::kStock(), u"s1"_qs);
    checkAll();
    // The renamed item and the added one. Equality with the reference would also hold if both
    // sides missed the writes, so the number is checked by itself.
    EXPECT_EQ(ids(search.firstMatches(u"p1"_qs, u"zz"_qs, 20)).size(), 2);
}

// A scanned code must equal a whole barcode, so "11" does not find "111". Spaces around the stored
// " 222 " are ignored. "333" is an extra code of b and the main code of d, and b wins as the
// earlier item. The loose barcode keeps its letter case, so "l-9" finds nothing.
TEST_F(StockSearchTest, CodeOnEnterTakesBarcodesTrimmedAndTheLooseBarcodeAsTyped)
{
    putStock({R"({"id":"a","pharmacyId":"p1","name":"A","barcode":"111"})",
              R"({"id":"b","pharmacyId":"p1","name":"B","barcode":" 222 ","barcodes":["333"]})",
              R"({"id":"c","pharmacyId":"p1","name":"C","looseBarcode":"L-9"})",
              R"({"id":"d","pharmacyId":"p1","name":"D","barcode":"333"})",
              R"({"id":"e","pharmacyId":"p2","name":"E","barcode":"444"})"});
    const StockSearch search(db());
    const struct
    {
        const char *code;
        const char *id; // "" when none
    } cases[] = {{"111", "a"}, {"222", "b"}, {"333", "b"}, {"L-9", "c"}, {"l-9", ""},
                 {"11", ""},   {"444", ""},  {"", ""}};
    for (const auto &c : cases) {
        const auto hit = search.byCode(u"p1"_qs, QString::fromUtf8(c.code));
        // No hit becomes an empty text, which equals the "" of the rows that expect none.
        EXPECT_EQ(hit ? js::jsStr(hit->value(u"id"_qs)) : QString(), QString::fromUtf8(c.id)) << c.code;
    }
}

// Each material that should be found agrees with the stock in one way only, so no row can pass
// through another. The last row has "62900", a mere part of the stored "629001 ", and must not
// count.
TEST_F(StockSearchTest, MaterialIsStockedByIdBarcodeOrName)
{
    putStock({R"({"id":"a","pharmacyId":"p1","name":"بانادول","materialId":"41"})",
              R"({"id":"b","pharmacyId":"p1","name":"B","barcode":"629001 "})",
              R"({"id":"c","pharmacyId":"p1","name":"أموكسيسيلين  كبسولة"})",
              R"({"id":"d","pharmacyId":"p2","name":"Other","materialId":77,"barcode":"999"})"});
    const StockSearch search(db());
    const struct
    {
        const char *material;
        bool stocked;
    } cases[] = {
        {R"({"id":41,"name":"x"})", true},                            // id stored as text
        {R"({"id":9,"name":"x","barcodes":["1","629001"]})", true},   // shared barcode, trimmed
        {R"({"id":9,"name":"اموكسيسيلين كبسوله"})", true},            // same matching key
        {R"({"id":77,"name":"Other","barcode":"999"})", false},       // another pharmacy's item
        {R"({"id":10,"name":"Brufen","barcode":"62900"})", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(search.stocksMaterial(u"p1"_qs, rec(c.material)), c.stocked) << c.material;
}

TEST_F(StockSearchTest, ItemForMaterialPrefersTheLinkThenTheFirstStoredBarcode)
{
    putStock({R"({"id":"a","pharmacyId":"p1","name":"A","barcode":"2"})",
              R"({"id":"b","pharmacyId":"p1","name":"B","barcode":"1"})",
              R"({"id":"c","pharmacyId":"p1","name":"C","materialId":5})"});
    const StockSearch search(db());
    // The barcodes "1" and "2" would lead to b and a, yet the item whose materialId is 5 is taken.
    EXPECT_EQ(search.itemForMaterial(u"p1"_qs, rec(R"({"id":5,"barcodes":["1","2"]})"))->value(u"id"_qs), u"c"_qs);
    // The material names "1" first, which is b's code, but a comes earlier in the stock and also
    // shares a code, so stock order decides and not the material's order.
    EXPECT_EQ(search.itemForMaterial(u"p1"_qs, rec(R"({"id":6,"barcode":"1","barcodes":["2"]})"))->value(u"id"_qs),
              u"a"_qs);
    EXPECT_FALSE(search.itemForMaterial(u"p1"_qs, rec(R"({"id":6,"barcode":"3"})")));
}

// What may happen to the stock between the moment the counter takes its
// records and the moment its lookups, built away from the interface, come
// back: nothing, a rename, an addition, a removal.
struct Meanwhile
{
    const char *name;
    // A plain function pointer, so the lambdas in the cases capture nothing; null stands for no
    // write.
    void (*write)();
    bool kept; // the index built away is kept
};
STOCK_PRINTS_NAME(Meanwhile)

class StockSearchMeanwhile : public StockSearchTest, public ::testing::WithParamInterface<Meanwhile>
{
};

// An index built on another thread is kept only over the records it was
// built from; a write in between leaves it to the first lookup, which sees
// the write.
TEST_P(StockSearchMeanwhile, AnIndexBuiltAwayIsKeptOnlyOverUnchangedRecords)
{
    const Meanwhile &c = GetParam();
    const QString index = u"test.lowerName"_qs;
    // Keys each item by its lowercased name, a single key per record, under an index name of the
    // test's own.
    db().accDefineIndex(AccountingDB::kStock(), index,
                        [](const Record &r) { return QStringList{js::escStr(r.value(u"name"_qs)).toLower()}; });
    putThreeItems();
    // The records are taken here, before the write. Moving this below the write would leave
    // nothing for accAdoptIndex to refuse.
    const auto build = db().accIndexBuild(AccountingDB::kStock(), index);
    ASSERT_TRUE(build);
    if (c.write)
        c.write();
    // The lambda holds its own copy of the build pointer, so the work stays alive on the other
    // thread. Waiting for it makes the outcome below certain, with no race.
    QFuture<void> making = async::offThread([build] { build->build(); });
    making.waitForFinished();
    EXPECT_EQ(db().accAdoptIndex(*build), c.kept);
    // accIndexBuild gives null when the index is already in place, so null here must go along with
    // a build that was kept.
    EXPECT_EQ(db().accIndexBuild(AccountingDB::kStock(), index) == nullptr, c.kept);
    // Whether the index was adopted or left to the first lookup, each current name must lead to
    // its own item.
    for (const Value &v : db().getStock(u"p1"_qs)) {
        const Record item = v.toMap();
        EXPECT_EQ(ids(db().accLookup(AccountingDB::kStock(), index, js::escStr(item.value(u"name"_qs)).toLower())),
                  QStringList{js::jsStr(item.value(u"id"_qs))});
    }
    // The loop above walks only items still in stock, so it cannot notice a removed one that the
    // index still finds. This asks for the old name directly.
    const bool brufenStocked = db().findById(AccountingDB::kStock(), u"b"_qs).has_value();
    EXPECT_EQ(db().accLookup(AccountingDB::kStock(), index, u"brufen"_qs).size(), brufenStocked ? 1 : 0);
}

// The counter's warming, with a write while its lookups are being built:
// the hits and the scans follow the books either way.
TEST_P(StockSearchMeanwhile, WarmingAwayFromTheInterfaceLeavesHitsAsTheBooksHaveThem)
{
    const Meanwhile &c = GetParam();
    putThreeItems();
    // A QCoro task starts running when it is called, so the warming is already under way when the
    // write below happens.
    QCoro::Task<> warming = StockSearch::warm(db());
    if (c.write)
        c.write();
    ASSERT_TRUE(settle(std::move(warming)).ok());
    // Built lookups may come back before the write (they are then kept up
    // to date by it): whether a write left them to the first lookup depends
    // on the race, what they find does not.
    if (c.kept)
        EXPECT_TRUE(StockSearch::isWarm(db()));
    const StockSearch search(db());
    // "zz" finds the cream in all cases and also the renamed or added item, "bru" loses its hit
    // when b is removed, and "9" is found only in the added item's barcode.
    for (const QString &q : {u"zz"_qs, u"bru"_qs, u"pan"_qs, u"9"_qs})
        EXPECT_EQ(ids(search.firstMatches(u"p1"_qs, q, 10)), ids(reference(u"p1"_qs, q, 10))) << q.toStdString();
    // The reference matches parts of fields and byCode whole codes, but these are full barcodes
    // found in no other field, so both must agree on whether an item exists.
    for (const QString &code : {u"111"_qs, u"222"_qs, u"999"_qs})
        EXPECT_EQ(search.byCode(u"p1"_qs, code).has_value(), !reference(u"p1"_qs, code, 1).isEmpty())
            << code.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StockSearchMeanwhile,
    ::testing::Values(
        Meanwhile{"nothing_written", nullptr, true},
        Meanwhile{"an_item_renamed", [] { db().updateStockItem(u"a"_qs, rec(R"({"name":"Zz top"})")); }, false},
        Meanwhile{"an_item_added",
                  [] { db().addStockItem(rec(R"({"id":"n","pharmacyId":"p1","name":"Zz new","barcode":"999"})")); },
                  false},
        Meanwhile{"an_item_removed", [] { db().accRemove(AccountingDB::kStock(), u"b"_qs); }, false}),
    vamlor::test::CaseName());

} // namespace
} // namespace vamlor::test::stock
