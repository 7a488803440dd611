// Alternatives of a stock item from the shared catalogue, matched to the
// pharmacy's own stock, and the local fallback with the manual link.

#include "item_info_fixture.h"

#include "models/pos/item_alternatives.h"
#include "models/pos/item_manual_link.h"
#include "support/failing_persistence.h"
#include "support/settle.h"

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::test::iteminfo;
using models::ItemAlternatives;
using models::ItemManualLink;

namespace {

// Both JSON fields stay plain string literals until the test body parses them. The name becomes
// the suffix of the generated test, so it has to be unique and made of letters, digits and
// underscores.
struct MatchCase
{
    const char *name;
    const char *material;
    const char *stock; // list of items
    int expected;      // index in stock, -1 none
};

class LocalMatch : public ::testing::TestWithParam<MatchCase>
{
};

// The material and the stock list go through the same parser as real records, and the returned
// record is compared as a whole with the expected stock row, so a match on the wrong row fails
// even when the two rows look alike.
TEST_P(LocalMatch, FirstRuleThatFindsARowWins)
{
    const MatchCase &c = GetParam();
    const js::List stock = js::parseJson(QByteArrayView(c.stock)).value.toArray();
    const auto found = ItemAlternatives::findLocalMatch(jrec(c.material), stock);
    // The negative case has to branch off here, because stock.at() needs a valid position.
    if (c.expected < 0) {
        EXPECT_FALSE(found.has_value());
    } else {
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, stock.at(c.expected).toMap());
    }
}

// A later row can beat an earlier one. In linked_id_first, row 0 shares name and barcode 111, yet
// row 1 wins through materialId "5", which also shows that the text "5" equals the number 5.
// "Brufen Forte 400" and "400 Brufen" share two words of three and match, while "Zinc Plus Forte"
// and "Forte" share a single word and do not. For "Vitamin C", row 0 has just "Vitamin" in common,
// so row 1, which holds both words in another order, is taken.
INSTANTIATE_TEST_SUITE_P(
    Alternatives, LocalMatch,
    ::testing::Values(
        MatchCase{"linked_id_first", R"({"id":5,"name":"X","barcode":"111"})",
                  R"([{"name":"X","barcode":"111"},{"name":"Y","materialId":"5"}])", 1},
        MatchCase{"shared_barcode", R"({"id":5,"name":"X","barcodes":["222","111"]})",
                  R"([{"name":"Z","barcode":"333"},{"name":"Q","barcodes":["111"]}])", 1},
        MatchCase{"name_ignoring_case_diacritics_alef_and_taa",
                  R"({"id":5,"name":"أموكسيسيلين  كبسولة"})", R"([{"name":"اموكسيسيلين كبسوله"}])", 0},
        MatchCase{"one_name_starts_the_other", R"({"id":5,"name":"Panadol"})", R"([{"name":"panadol extra"}])", 0},
        MatchCase{"two_words_in_three_in_any_order", R"({"id":5,"name":"Brufen Forte 400"})",
                  R"([{"name":"400 Brufen"}])", 0},
        MatchCase{"one_word_never_by_words", R"({"id":5,"name":"Zinc Plus Forte"})", R"([{"name":"Forte"}])", -1},
        MatchCase{"same_count_needs_the_materials_words", R"({"id":5,"name":"Vitamin C"})",
                  R"([{"name":"Vitamin D"},{"name":"C Vitamin"}])", 1},
        MatchCase{"nothing_alike", R"({"id":5,"name":"Aspirin"})", R"([{"name":"Omeprazole"}])", -1}),
    [](const auto &info) { return std::string(info.param.name); });

// Three materials go against the same two stock rows, one for each outcome: id 2 finds st1 with 12
// pieces, id 3 finds st2 with none left, and id 4 finds no row.
TEST(AlternativeRows, InStockOutOfStockAndAbsent)
{
    const js::List stock = js::parseJson(QByteArrayView(
        R"([{"id":"st1","name":"Brufen","materialId":"2","qty":12,"unitSalePrice":1500,"barcode":" 999 "},
            {"id":"st2","name":"Aspirin","materialId":"3","qty":0,"unitSalePrice":700}])")).value.toArray();
    const auto inStock = ItemAlternatives::rowFor(jrec(R"({"id":2,"name":"Brufen","manufacturer":"Abbott","strength":"400 mg"})"), stock);
    EXPECT_TRUE(inStock.available);
    // The leading blank belongs to the value, here and in details, so the expected texts must keep
    // it.
    EXPECT_EQ(inStock.stockQty, QStringLiteral(" (12)"));
    EXPECT_EQ(inStock.details, QStringLiteral(" (Abbott — 400 mg)"));
    // The material has no barcode, so this one comes from the stock row, where it is stored as "
    // 999 " and gets trimmed.
    EXPECT_EQ(inStock.barcode, QStringLiteral("999"));
    EXPECT_EQ(inStock.stockId, QStringLiteral("st1"));
    EXPECT_EQ(inStock.tooltip, QStringLiteral("أضف للسلة"));

    const auto soldOut = ItemAlternatives::rowFor(jrec(R"({"id":3,"name":"Aspirin","barcode":"555"})"), stock);
    EXPECT_FALSE(soldOut.available);
    EXPECT_EQ(soldOut.value, QStringLiteral("نفد"));
    EXPECT_EQ(soldOut.tooltip, QStringLiteral("نفدت الكمية من هذا البديل في مخزونك"));
    // Here it is the other way round: st2 carries no barcode, so the material's own 555 fills in.
    EXPECT_EQ(soldOut.barcode, QStringLiteral("555"));

    const auto absent = ItemAlternatives::rowFor(jrec(R"({"id":4,"name":"Ketoprofen"})"), stock);
    EXPECT_FALSE(absent.available);
    EXPECT_EQ(absent.value, QStringLiteral("غير متوفر لديك"));
    EXPECT_EQ(absent.tooltip, QStringLiteral("غير موجود في مخزون صيدليتك حاليًا"));
    // Without a matching stock row there is no id to hand on.
    EXPECT_TRUE(absent.stockId.isEmpty());
}

TEST_F(ItemInfoTest, CatalogueAlternativesComeInTheirGroups)
{
    addItem(R"({"name":"Brufen","materialId":"2","qty":4,"unitSalePrice":1500})");
    const Record item = addItem(R"({"name":"Ibuprofen Teva","materialId":"1","qty":1})");
    // The reply is filed under "1" because the item's own materialId is what the scripted
    // catalogue resolves to. Of the two alternatives, id 2 is in stock with 4 pieces and id 9 is
    // not, which gives one available and one unavailable row.
    catalogue.alternatives.insert(QStringLiteral("1"), jrec(R"({"match_type":"atc",
        "exact":[{"id":2,"name":"Brufen"}],"partial":[{"id":9,"name":"Combiflam"}]})"));
    ItemAlternatives alt(kItemPid, &catalogue);
    ASSERT_TRUE(test::settle(alt.loadAlternatives(item)).ok());
    // The size is asserted, not just expected, because the at(0) and at(1) below would be out of
    // range otherwise.
    ASSERT_EQ(alt.view().groups.size(), 2);
    EXPECT_EQ(alt.view().groups.at(0).title, QStringLiteral("نفس التركيبة الكاملة (نفس أكواد ATC)"));
    EXPECT_TRUE(alt.view().groups.at(0).rows.first().available);
    EXPECT_EQ(alt.view().groups.at(1).title, QStringLiteral("تشترك بمادة فعالة (ATC) مشتركة"));
    EXPECT_FALSE(alt.view().groups.at(1).rows.first().available);
    EXPECT_FALSE(alt.view().offerManualLink);

    // The same object loads a second time, so groups left over from the first reply would show. An
    // empty list and a text in place of a list both count as no rows, and the note takes the place
    // of the groups.
    catalogue.alternatives.insert(QStringLiteral("1"), jrec(R"({"match_type":"atc","exact":[],"partial":"x"})"));
    ASSERT_TRUE(test::settle(alt.loadAlternatives(item)).ok());
    EXPECT_TRUE(alt.view().groups.isEmpty());
    EXPECT_EQ(alt.view().notes, QStringList{QStringLiteral("لا توجد أدوية أخرى بنفس المادة الفعالة (ATC) في شجرة المواد حاليًا")});
}

TEST_F(ItemInfoTest, WithoutACatalogueMatchTheSameCategoryAndTheManualLinkAreOffered)
{
    // Seventeen stocked items share the category, more than the fallback lists, so the expected 15
    // shows the cap at work.
    for (int i = 0; i < 17; ++i)
        addItem(R"({"name":"Vit","category":"فيتامينات","qty":3,"unitSalePrice":100})");
    addItem(R"({"name":"Vit none","category":"فيتامينات","qty":0})");
    // This item has neither a materialId nor an entry in idOfItem, so the catalogue answers null.
    // That is a valid "not found" reply and not an error, which is why the heading appears.
    const Record item = addItem(R"({"name":"Unknown","category":"فيتامينات","qty":1})");
    ItemAlternatives alt(kItemPid, &catalogue);
    ASSERT_TRUE(test::settle(alt.loadAlternatives(item)).ok());
    EXPECT_EQ(alt.view().heading, ItemAlternatives::notFoundHeading());
    EXPECT_EQ(alt.view().fallback.size(), 15);
    EXPECT_TRUE(alt.view().offerManualLink);

    const Record bare = addItem(R"({"name":"Bare","qty":1})");
    // The key has to be spelled as resolveMaterialId builds it, "resolve:" plus the item's name.
    // The exception thrown for it is handled inside the load, so the task still settles as ok and
    // the outcome is read from the view.
    catalogue.failures.insert(QStringLiteral("resolve:Bare"), 500);
    ASSERT_TRUE(test::settle(alt.loadAlternatives(bare)).ok());
    EXPECT_TRUE(alt.view().heading.isEmpty()) << "a failure falls back without the heading";
    // Bare has no category either, so the fallback has nothing to list and says so in a note.
    EXPECT_EQ(alt.view().notes, QStringList{QStringLiteral("لا يوجد تصنيف محدَّد لهذا الصنف")});
    EXPECT_TRUE(alt.view().offerManualLink);
}

TEST_F(ItemInfoTest, AnOvertakenLoadLeavesNoTrace)
{
    const Record first = addItem(R"({"name":"First","materialId":"1","qty":1})");
    const Record second = addItem(R"({"name":"Second","materialId":"2","qty":1})");
    catalogue.alternatives.insert(QStringLiteral("1"), jrec(R"({"match_type":"atc","exact":[{"id":8,"name":"Old"}]})"));
    // A reply of type "category" brings its rows in same_category instead of exact and partial, so
    // this also covers the other shape of reply.
    catalogue.alternatives.insert(QStringLiteral("2"), jrec(R"({"match_type":"category","same_category":[{"id":9,"name":"New"}]})"));
    // Must be set before the first load, because a request looks at hold when it arrives and not
    // later.
    catalogue.hold = true;
    ItemAlternatives alt(kItemPid, &catalogue);
    auto one = alt.loadAlternatives(first);
    // This gate can be opened at once, since the load runs up to its first wait before
    // loadAlternatives returns.
    catalogue.release(QStringLiteral("resolve:First"));
    // The next gate appears once the resumed load gets there through the event loop. Releasing a
    // key that has no gate yet would dereference a null pointer, so the test spins until the gate
    // exists.
    ASSERT_TRUE(test::spinUntil([&] { return catalogue.gates.contains(QStringLiteral("alternatives:1")); }));
    // Another line is picked while the first catalogue answer is on its way.
    auto two = alt.loadAlternatives(second);
    catalogue.release(QStringLiteral("resolve:Second"));
    ASSERT_TRUE(test::spinUntil([&] { return catalogue.gates.contains(QStringLiteral("alternatives:2")); }));
    catalogue.release(QStringLiteral("alternatives:2"));
    // The view must stop loading on the newer answer alone, while the older request is still held.
    ASSERT_TRUE(test::spinUntil([&] { return !alt.view().loading; }));
    catalogue.release(QStringLiteral("alternatives:1"));
    // Both tasks run to their end before the view is read, so the older reply has had its chance
    // to overwrite the result. "Old" in the list would mean that it did.
    test::settle(std::move(one));
    test::settle(std::move(two));
    ASSERT_EQ(alt.view().groups.size(), 1);
    EXPECT_EQ(alt.view().groups.first().rows.first().name, QStringLiteral("New"));
}

TEST_F(ItemInfoTest, IdentityShowsTheLinkTheIngredientAndTheCode)
{
    const Record item = addItem(R"({"name":"Brufen","materialId":"2"})");
    catalogue.materials.insert(QStringLiteral("2"), jrec(R"({"name":"Brufen 400","active_ingredient":"Ibuprofen","atc_code":"M01AE01"})"));
    ItemAlternatives alt(kItemPid, &catalogue);
    ASSERT_TRUE(test::settle(alt.loadIdentity(item)).ok());
    EXPECT_EQ(alt.linkStatus(), QStringLiteral("🔗 مرتبط بشجرة المواد: Brufen 400"));
    EXPECT_EQ(alt.activeIngredient(), QStringLiteral("Ibuprofen"));
    EXPECT_EQ(alt.atcCode(), QStringLiteral("M01AE01"));

    // The model is reused with the ingredient and code of the first load still in it. The failed
    // load has to clear them, or the page would show data next to a message saying that it could
    // not be checked.
    catalogue.failures.insert(QStringLiteral("material:2"), 500);
    ASSERT_TRUE(test::settle(alt.loadIdentity(item)).ok());
    EXPECT_EQ(alt.linkStatus(), QStringLiteral("تعذّر التحقق من شجرة المواد المشتركة حاليًا"));
    EXPECT_TRUE(alt.activeIngredient().isEmpty());

    // No materialId and no entry by name resolve to null, which gets a text of its own, different
    // from the one for a failed request.
    const Record loose = addItem(R"({"name":"Loose"})");
    ASSERT_TRUE(test::settle(alt.loadIdentity(loose)).ok());
    EXPECT_EQ(alt.linkStatus(), QStringLiteral("صنف غير مرتبط بشجرة المواد المشتركة (لا باركود ولا اسم مطابق)"));
}

// A slow reply to an older text must not replace the results of the text
// typed since.
TEST_F(ItemInfoTest, TheManualLinkShowsOnlyTheLatestSearch)
{
    const Record item = addItem(R"({"name":"Local","qty":1})");
    catalogue.searches.insert(QStringLiteral("amox"), jrec(R"({"results":[{"id":1,"name":"Amoxil"}]})"));
    catalogue.searches.insert(QStringLiteral("amoxi clav"), jrec(R"({"results":[{"id":2,"name":"Augmentin","strength":"625 mg"}]})"));
    catalogue.hold = true;
    ItemManualLink link(item, [] { return true; }, &catalogue);
    link.setText(QStringLiteral("amox"));
    link.searchNow();
    // The outer blanks are trimmed before the request is made, which is why the gate and the
    // scripted reply carry the key "amoxi clav" without them.
    link.setText(QStringLiteral(" amoxi clav "));
    link.searchNow();
    // Both searches must be waiting before either is answered, otherwise the newer one could not
    // overtake the older.
    ASSERT_TRUE(test::spinUntil([&] { return catalogue.gates.size() == 2; }));
    catalogue.release(QStringLiteral("search:amoxi clav"));
    ASSERT_TRUE(test::spinUntil([&] { return link.shown().visible; }));
    catalogue.release(QStringLiteral("search:amox"));
    // The stale reply should change nothing, so there is no condition to spin on. Running the
    // event loop by hand gives the resumed search the chance to do harm before the results are
    // checked.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(link.shown().results.size(), 1);
    EXPECT_EQ(link.shown().results.first().name, QStringLiteral("Augmentin"));
    EXPECT_EQ(link.shown().results.first().strength, QStringLiteral("625 mg"));

    // Clearing the input hides the results at once.
    link.setText(QString());
    EXPECT_FALSE(link.shown().visible);

    // Linking writes the material into the item and asks for a new load.
    Record linkedItem;
    QObject::connect(&link, &ItemManualLink::linked, [&linkedItem](const Record &r) { linkedItem = r; });
    const auto message = link.link(ItemManualLink::Result{Value(2), QStringLiteral("Augmentin"), {}});
    // There are two layers to check before the dereference: the operation has to succeed, and the
    // optional text inside it has to be present.
    ASSERT_TRUE(message.isOk() && message.value().has_value());
    EXPECT_EQ(*message.value(), QStringLiteral("تم ربط الصنف بالمادة المختارة"));
    // The record sent with the signal and the one in the store must agree, so both are checked for
    // the new materialId.
    EXPECT_EQ(linkedItem.value(QStringLiteral("materialId")), Value(2));
    EXPECT_EQ(db().findById(acc::AccountingDB::kStock(), item.value(QStringLiteral("id")))->value(QStringLiteral("materialId")),
              Value(2));
}

// A link the store cannot write (a full disk) is refused with the store's
// message: the item stays unlinked and no new load is asked for.
TEST_F(ItemInfoTest, TheManualLinkOnAFullDiskIsRefusedWithTheDiskMessage)
{
    const Record item = addItem(R"({"name":"Local","qty":1})");
    ItemManualLink link(item, [] { return true; }, &catalogue);
    int loads = 0;
    QObject::connect(&link, &ItemManualLink::linked, [&loads](const Record &) { ++loads; });
    // Declared outside the block so that it outlives the full disk. It starts as a success, so a
    // link that threw without assigning would fail the ASSERT_FALSE below as well.
    acc::OpResult<std::optional<QString>> result = acc::OpResult<std::optional<QString>>::ok(std::nullopt);
    {
        // Writes fail while this object lives. The block ends it before the store is read back.
        vamlor::test::FullDisk disk;
        EXPECT_NO_THROW(result = link.link(ItemManualLink::Result{Value(2), QStringLiteral("Augmentin"), {}}));
    }
    ASSERT_FALSE(result.isOk());
    EXPECT_EQ(result.msg(), acc::AccountingDB::saveFailedMessage());
    EXPECT_EQ(loads, 0);
    // Both copies are checked, the one the model holds and the one in the store, because a refused
    // write must not leave the model ahead of the store.
    EXPECT_NE(link.item().value(QStringLiteral("materialId")), Value(2));
    EXPECT_NE(db().findById(acc::AccountingDB::kStock(), item.value(QStringLiteral("id")))
                  ->value(QStringLiteral("materialId")),
              Value(2));
}

TEST_F(ItemInfoTest, TheManualLinkReportsAFailedSearchAndAnEmptyOne)
{
    const Record item = addItem(R"({"name":"Local","qty":1})");
    catalogue.failures.insert(QStringLiteral("search:zzz"), 500);
    ItemManualLink link(item, [] { return true; }, &catalogue);
    link.setText(QStringLiteral("zzz"));
    link.searchNow();
    ASSERT_TRUE(test::spinUntil([&] { return link.shown().visible; }));
    EXPECT_EQ(link.shown().message, QStringLiteral("تعذّر البحث: خطأ في الخادم"));
    // No reply is scripted for this text, so the catalogue returns an empty record without a
    // results list, which counts as an empty search.
    link.setText(QStringLiteral("nothing"));
    link.searchNow();
    // Spinning on the text instead of on visible makes sure that the second answer is seen, since
    // the failed search has already made the results visible.
    ASSERT_TRUE(test::spinUntil([&] { return link.shown().message == QStringLiteral("لا توجد نتائج"); }));
}

} // namespace
