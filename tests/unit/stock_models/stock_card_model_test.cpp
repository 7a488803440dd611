/*
 * Checks the stock card from opening to saving, along with the small item operations and the error
 * report that belong to it. A card holds its values as typed text; buildRecord() turns them into a
 * stock record, and save() refuses or writes that record to the database. Linking a catalogue
 * material either fills the card or, for a drug, switches it to drug mode, where a search result
 * or a request to add the drug takes over. Catalogue answers are handed in directly, so a search
 * number has to be drawn before an answer is applied.
 */
#include "models/kit/number_reader.h"
#include "stock_models_fixture.h"

#include "models/stock/issue_report.h"
#include "models/stock/stock_card_model.h"
#include "models/stock/stock_item_ops.h"

using namespace vamlor;
using namespace vamlor::test::stockmodels;
using namespace Qt::StringLiterals;
using models::StockCardModel;
using models::StockItemOps;

namespace {

class StockCard : public StockModelsTest
{
protected:
    void SetUp() override
    {
        StockModelsTest::SetUp();
        // Cream carries the stored zeros and the extra and loose barcodes, Gel is the one with
        // stock, and Panadol is the drug already linked to material m1. Several tests rely on
        // there being exactly these three.
        putItems({R"({"id":"a","pharmacyId":7,"name":"Cream","barcode":"111","barcodes":["112"],"looseBarcode":"999","reorderLevel":0,"unitsPerPack":0,"qty":0})",
                  R"({"id":"b","pharmacyId":7,"name":"Gel","barcode":"222","unit":"tube","qty":4,"looseQty":0})",
                  R"({"id":"dr","pharmacyId":7,"name":"Panadol","materialType":"drug","materialId":"m1","qty":0})"});
    }
};

// One stored record and the text a field must show for it. The shown text is read as UTF-8 because
// the default unit is Arabic, while the key is plain Latin-1.
struct ShownCase
{
    const char *name;
    const char *stored;
    bool isNew;
    const char *key;
    const char *shown;
};

const ShownCase kShownCases[] = {
    {"StoredZeroReorderKept", R"({"reorderLevel":0})", false, "reorderLevel", "0"},
    {"MissingReorderShowsDefault", R"({})", false, "reorderLevel", "10"},
    {"NullReorderShowsDefault", R"({"reorderLevel":null})", false, "reorderLevel", "10"},
    {"NewItemDefaults", R"({})", true, "unit", "قطعة"},
    {"IntegralDoubleWithoutFraction", R"({"unitSalePrice":12.0})", false, "unitSalePrice", "12"},
    {"EmptyUnitShowsDefault", R"({"unit":""})", false, "unit", "قطعة"},
    {"StoredZeroUnitsPerPackIsOne", R"({"unitsPerPack":0})", false, "unitsPerPack", "1"},
};

// Needs no stored items, as shownText() is static and works on the record passed in.
class StockCardShown : public ::testing::TestWithParam<ShownCase>
{
};

// A missing value, a null and an empty unit give way to the default, but a stored 0 is a real
// choice and stays. The pack size is the exception: 0 units in a pack makes no sense, so it shows
// as 1.
TEST_P(StockCardShown, DefaultOnlyForNothingStored)
{
    const ShownCase &c = GetParam();
    EXPECT_EQ(StockCardModel::shownText(rec(c.stored), c.isNew, QString::fromLatin1(c.key)),
              QString::fromUtf8(c.shown));
}

INSTANTIATE_TEST_SUITE_P(Table, StockCardShown, ::testing::ValuesIn(kShownCases), vamlor::test::CaseName());

// The expected value is JSON text, so a pack size stored as the string "1" instead of the number 1
// would fail the comparison.
struct UppCase
{
    const char *name;
    const char *typed;
    const char *stored;
};

const UppCase kUppCases[] = {
    {"Zero", "0", "1"},     {"Half", "0.5", "1"},   {"Text", "abc", "1"}, {"Empty", "", "1"},
    {"One", "1", "1"},      {"TwoAndHalf", "2.5", "2.5"}, {"Twelve", "12", "12"},
};

// WithParamInterface adds the parameter to a fixture that already derives from testing::Test;
// TestWithParam would bring in a second Test base.
class StockCardUnitsPerPack : public StockCard, public ::testing::WithParamInterface<UppCase>
{
};

// Fractions above one are allowed, so 2.5 is kept, whereas 0.5, unreadable text and an empty field
// all end as 1.
TEST_P(StockCardUnitsPerPack, AboveOneKeptElseOne)
{
    StockCardModel card(7, std::nullopt);
    card.fields.insert(u"name"_s, u"X"_s);
    card.fields.insert(u"unitsPerPack"_s, QString::fromLatin1(GetParam().typed));
    EXPECT_EQ(QString::fromUtf8(js::toJson(card.buildRecord().value().value(u"unitsPerPack"_s))),
              QString::fromLatin1(GetParam().stored));
}

INSTANTIATE_TEST_SUITE_P(Table, StockCardUnitsPerPack, ::testing::ValuesIn(kUppCases), vamlor::test::CaseName());

// Shows how typed text becomes a record: the name is trimmed, an empty unit takes the default,
// "1e3" reads as 1000, a negative price is kept, and unreadable text counts as 0. The reorder
// level was not touched and so keeps the new item's 10.
TEST_F(StockCard, RecordOfANewItem)
{
    StockCardModel card(7, std::nullopt);
    card.fields.insert(u"name"_s, u"  Lotion "_s);
    card.fields.insert(u"unit"_s, u""_s);
    card.fields.insert(u"unitCostPrice"_s, u"1e3"_s);
    card.fields.insert(u"unitSalePrice"_s, u"-5"_s);
    card.fields.insert(u"maxLevel"_s, u"abc"_s);
    card.extraBarcodes = {u" 555 "_s, u""_s, u"556"_s};
    const Record r = card.buildRecord().value();
    EXPECT_EQ(r.value(u"name"_s), Value(u"Lotion"_s));
    EXPECT_EQ(r.value(u"unit"_s), Value(u"قطعة"_s));
    EXPECT_EQ(r.value(u"unitCostPrice"_s), Value(1000));
    EXPECT_EQ(r.value(u"unitSalePrice"_s), Value(-5));
    EXPECT_EQ(r.value(u"maxLevel"_s), Value(0));
    EXPECT_EQ(r.value(u"reorderLevel"_s), Value(10));
    // Extra barcodes are trimmed and blank ones dropped, so three entries leave two.
    EXPECT_EQ(QString::fromUtf8(js::toJson(r.value(u"barcodes"_s))), uR"(["555","556"])"_s);
    EXPECT_TRUE(r.value(u"materialId"_s).isNull());

    ASSERT_TRUE(card.save());
    const List stock = db().getStock(7);
    // A new item goes to the front of the stock list and starts with no quantity.
    const Record added = stock.first().toMap();
    EXPECT_EQ(added.value(u"name"_s), Value(u"Lotion"_s));
    EXPECT_EQ(added.value(u"qty"_s), Value(0));
    EXPECT_EQ(added.value(u"pharmacyId"_s), Value(7));
    EXPECT_TRUE(added.value(u"id"_s).toString().startsWith(u"st"_s));
}

TEST_F(StockCard, StoredZeroLevelSurvivesAnUnchangedSave)
{
    StockCardModel card(7, Value(u"a"_s));
    // The zero has to survive both ways, into the field and back. If the field showed the default,
    // a save without any edit would raise the level from 0 to 10.
    EXPECT_EQ(card.fields.value(u"reorderLevel"_s), u"0"_s);
    const auto saved = card.save();
    ASSERT_TRUE(saved) << saved.msg().toStdString();
    EXPECT_EQ(saved.value(), u"تم التحديث"_s);
    EXPECT_EQ(stockItem("a").value(u"reorderLevel"_s), Value(0));
    // A stored 0 units per pack still saves as 1: the pack rule holds.
    EXPECT_EQ(stockItem("a").value(u"unitsPerPack"_s), Value(1));
}

TEST_F(StockCard, BarcodeConflicts)
{
    StockCardModel fresh(7, std::nullopt);
    fresh.fields.insert(u"name"_s, u"New"_s);
    // The typed code is trimmed before the comparison, and it meets an alternative barcode of
    // Cream, not its main one.
    fresh.fields.insert(u"barcode"_s, u" 112 "_s);
    EXPECT_EQ(fresh.save().msg(), u"هذا الباركود مستخدَم أصلًا للصنف \"Cream\""_s);
    // Another item's loose barcode is no conflict.
    fresh.fields.insert(u"barcode"_s, u"999"_s);
    EXPECT_TRUE(fresh.save());
    // Editing keeps its own barcodes.
    StockCardModel edit(7, Value(u"a"_s));
    EXPECT_TRUE(edit.save());
    // Extra barcodes go through the same check as the main one: 222 belongs to Gel.
    edit.extraBarcodes = {u"222"_s};
    EXPECT_EQ(edit.save().msg(), u"هذا الباركود مستخدَم أصلًا للصنف \"Gel\""_s);
}

TEST_F(StockCard, OpeningADrugOrAVanishedItem)
{
    // A drug does not open as an editable card; the opening state sends the caller to the error
    // report instead.
    EXPECT_EQ(StockCardModel(7, Value(u"dr"_s)).opening(), StockCardModel::Opening::IssueReport);
    // No card for an item that is gone: saving it would report success and
    // store nothing.
    StockCardModel gone(7, Value(u"zz"_s));
    EXPECT_EQ(gone.opening(), StockCardModel::Opening::Vanished);
    EXPECT_FALSE(gone.save());
    EXPECT_EQ(db().getStock(7).size(), 3);
}

TEST_F(StockCard, NameRequiredAndInfiniteNumbersRefused)
{
    StockCardModel card(7, std::nullopt);
    EXPECT_EQ(card.save().msg(), u"الاسم مطلوب"_s);
    card.fields.insert(u"name"_s, u"X"_s);
    // 1e400 is beyond the range of a double. It is refused with a message, unlike text such as
    // "abc", which silently becomes 0.
    card.fields.insert(u"unitSalePrice"_s, u"1e400"_s);
    EXPECT_EQ(card.save().msg(), models::NumberReader::notANumberMessage());
}

TEST_F(StockCard, LinkFillsOnlyEmptyFieldsAndDrugsSwitchMode)
{
    StockCardModel card(7, std::nullopt);
    card.fields.insert(u"manufacturer"_s, u"Mine"_s);
    // True means the material was linked and the card stays an ordinary one. The typed
    // manufacturer wins over the catalogue's; the empty name and form are filled in.
    EXPECT_TRUE(card.linkMaterial(rec(R"({"id":5,"type":"cosmetic","name":"Sun","manufacturer":"Theirs","form":"cream","image_url":"https://x/y.png"})")));
    EXPECT_EQ(card.fields.value(u"name"_s), u"Sun"_s);
    EXPECT_EQ(card.fields.value(u"manufacturer"_s), u"Mine"_s);
    EXPECT_EQ(card.fields.value(u"form"_s), u"cream"_s);
    EXPECT_EQ(card.buildRecord().value().value(u"materialId"_s), Value(5));
    card.unlink();
    EXPECT_TRUE(card.buildRecord().value().value(u"materialId"_s).isNull());

    // False means the material was not linked here: a drug turns on drug mode, and its barcode
    // becomes the text of the drug search.
    EXPECT_FALSE(card.linkMaterial(rec(R"({"id":9,"type":"drug","name":"Brufen","barcode":"777"})")));
    EXPECT_TRUE(card.drugMode);
    EXPECT_EQ(card.drugQuery, u"777"_s);
}

TEST_F(StockCard, OvertakenCatalogueAnswersAreDropped)
{
    StockCardModel card(7, std::nullopt);
    const List results = json(R"([{"id":3,"type":"x","name":"Hit","barcode":"123"}])").toArray();
    // Each search draws a number, and an answer counts only while its number is the latest of its
    // kind. The older answer holds the same hit, yet it must not link anything.
    const int older = card.beginSearch(StockCardModel::SearchKind::Barcode);
    const int newer = card.beginSearch(StockCardModel::SearchKind::Barcode);
    EXPECT_FALSE(card.applyBarcodeAnswer(older, results, u"123"_s));
    EXPECT_TRUE(card.linkedId.isNull());
    EXPECT_EQ(card.applyBarcodeAnswer(newer, results, u"123"_s), u"تم ربط هذا الصنف تلقائيًا بشجرة المواد: Hit"_s);
    // The link and ingredient searches keep their own numbers.
    const int link = card.beginSearch(StockCardModel::SearchKind::Link);
    card.beginSearch(StockCardModel::SearchKind::Link);
    EXPECT_FALSE(card.isLatest(StockCardModel::SearchKind::Link, link));
    // Numbers are kept per kind, so the two link searches before this one do not make it stale.
    const int atc = card.beginSearch(StockCardModel::SearchKind::Atc);
    EXPECT_TRUE(card.isLatest(StockCardModel::SearchKind::Atc, atc));
}

TEST_F(StockCard, FoundDrugRecord)
{
    StockCardModel card(7, std::nullopt);
    card.fields.insert(u"unitCostPrice"_s, u"7"_s);
    // The material offers a main barcode that is repeated in its list, a sale price that is no
    // number and a pack size of 0. The record drops the repeat, so ["900","901"] becomes ["901"],
    // and stores 0 and 1 for the other two. The cost price comes from the card, as the material
    // has none.
    const Record r = card.foundRecord(rec(
        R"({"id":"m9","type":"drug","name":"Brufen","barcode":"900","barcodes":["900","901"],"default_sale_price":"abc","units_per_pack":0,"active_ingredients":[{"atc_code":"M01AE01","ingredient_name_ar":"إيبوبروفين","ingredient_name_en":"Ibuprofen"}]})"));
    EXPECT_EQ(r.value(u"unit"_s), Value(u"علبة"_s));
    EXPECT_EQ(QString::fromUtf8(js::toJson(r.value(u"barcodes"_s))), uR"(["901"])"_s);
    EXPECT_EQ(r.value(u"unitCostPrice"_s), Value(7));
    EXPECT_EQ(r.value(u"unitSalePrice"_s), Value(0));
    EXPECT_EQ(r.value(u"unitsPerPack"_s), Value(1));
    EXPECT_EQ(r.value(u"atcIngredients"_s).toArray().first().toMap().value(u"name_en"_s), Value(u"Ibuprofen"_s));
}

TEST_F(StockCard, DrugModeCopiesIntoEmptyRequestFieldsOnly)
{
    StockCardModel card(7, std::nullopt);
    card.fields.insert(u"name"_s, u" Brufen 400 "_s);
    card.fields.insert(u"manufacturer"_s, u"Abbott"_s);
    // Typed before drug mode is entered, so the copy from the card must leave it alone.
    card.request.insert(u"manufacturer"_s, u"typed before"_s);
    card.setDrugMode(true);
    EXPECT_EQ(card.request.value(u"name"_s), u"Brufen 400"_s);
    EXPECT_EQ(card.request.value(u"manufacturer"_s), u"typed before"_s);
    // Without a barcode the drug search starts from the name.
    EXPECT_EQ(card.drugQuery, u"Brufen 400"_s);
    card.request.insert(u"name"_s, u"changed"_s);
    // Leaving drug mode and entering it again runs the copy a second time; the name is no longer
    // empty and therefore stays as changed.
    card.setDrugMode(false);
    card.setDrugMode(true);
    EXPECT_EQ(card.request.value(u"name"_s), u"changed"_s);
}

TEST_F(StockCard, DrugSearchListsDrugsAndTakesAnExactBarcode)
{
    StockCardModel card(7, std::nullopt);
    const List answer = json(R"([{"id":1,"type":"cosmetic","name":"Cream","barcode":"500"},)"
                             R"({"id":2,"type":"drug","name":"Brufen","barcode":"400","barcodes":["401"]},)"
                             R"({"id":3,"type":"drug","name":"Brufen Forte"}])").toArray();
    // No barcode equals "Bru", so the answer comes back as a list, cut from three to two because
    // the cosmetic is not a drug.
    const auto listed = card.takeDrugResults(answer, u"Bru"_s);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), 2);
    EXPECT_FALSE(card.found);
    // An empty result here means one drug was taken directly: 401 is an alternative barcode of
    // Brufen, which now sits in `found`.
    EXPECT_FALSE(card.takeDrugResults(answer, u"401"_s));
    ASSERT_TRUE(card.found);
    EXPECT_EQ(card.found->value(u"id"_s), Value(2));
    // A drug another item of the pharmacy is linked to is not offered again.
    EXPECT_FALSE(card.otherItemLinkedTo(*card.found));
    // m1 is the material the fixture's Panadol is linked to.
    EXPECT_TRUE(card.otherItemLinkedTo(rec(R"({"id":"m1"})")));
    ASSERT_TRUE(card.addFound());
    const auto added = db().findStockByNameOrBarcode(7, QString(), u"400"_s);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->value(u"materialType"_s), Value(u"drug"_s));
    EXPECT_EQ(added->value(u"unit"_s), Value(u"علبة"_s));
}

TEST_F(StockCard, IngredientsAndRequest)
{
    StockCardModel card(7, std::nullopt);
    // The code is trimmed and put in capitals before it is compared, which is why the second call
    // below is a duplicate. A blank code is turned away too.
    EXPECT_TRUE(card.addIngredient(u" n02be01 "_s, u"Paracetamol"_s));
    EXPECT_FALSE(card.addIngredient(u"N02BE01"_s, u"again"_s));
    EXPECT_FALSE(card.addIngredient(u"  "_s, u"blank"_s));
    EXPECT_EQ(StockCardModel::chipText(card.ingredients.first().toMap()), u"Paracetamol (N02BE01)"_s);
    // Refusals come one at a time, the missing name before the picture address, and an empty
    // result means the request may be sent.
    EXPECT_EQ(card.requestRefusal(), u"أدخل الاسم التجاري للدواء"_s);
    card.request.insert(u"name"_s, u"Newdrug"_s);
    card.request.insert(u"image_url"_s, u"file:///etc/passwd"_s);
    EXPECT_EQ(card.requestRefusal(), u"رابط الصورة غير صالح — يجب أن يبدأ بـ https://"_s);
    // The scheme is matched without regard to case and plain http passes as well; the body keeps
    // the address as typed.
    card.request.insert(u"image_url"_s, u"HTTP://x.y/z"_s);
    EXPECT_FALSE(card.requestRefusal());
    // Empty fields are sent as null, not as empty text. The comparison is on the JSON text, so the
    // order of the keys counts too.
    EXPECT_EQ(QString::fromUtf8(js::toJson(card.requestBody())),
              uR"({"name":"Newdrug","generic_name":null,"barcode":null,"manufacturer":null,"strength":null,"form":null,"image_url":"HTTP://x.y/z","note":null,"active_ingredients":[{"atc_code":"N02BE01","name_ar":null,"name_en":"Paracetamol"}]})"_s);
    // One has a space, one another scheme, and one nothing after the scheme.
    for (const char *bad : {"https://a b", "ftp://x", "https://"})
        EXPECT_FALSE(StockCardModel::isPictureAddress(QString::fromLatin1(bad))) << bad;
}

TEST_F(StockCard, CategoryNamesOnceInTreeOrder)
{
    // Children follow their parent, and the drug tree comes before the other. The name shared by
    // ids 2 and 3 is listed once, at its first place.
    const Record trees = rec(R"({"drug":[{"id":1,"name":"مسكنات","children":[{"id":2,"name":"عام"}]}],"nonDrug":[{"id":3,"name":"عام"},{"id":4,"name":"تجميل"}]})");
    EXPECT_EQ(StockCardModel::categoryNames(trees), QStringList({u"مسكنات"_s, u"عام"_s, u"تجميل"_s}));
}

TEST_F(StockCard, DeletingAnItemWithStockIsRefused)
{
    const auto refused = StockItemOps::deleteItem(7, Value(u"b"_s));
    ASSERT_FALSE(refused);
    // The message has to point to the write-off, the way to remove what is left.
    EXPECT_TRUE(refused.msg().contains(u"إتلاف"_s)) << refused.msg().toStdString();
    EXPECT_FALSE(stockItem("b").isEmpty());
    putItems({R"({"id":"l","pharmacyId":7,"name":"Loose","qty":0,"looseQty":3})",
              R"({"id":"n","pharmacyId":7,"name":"None","qty":0,"looseQty":0})"});
    // Loose units block the deletion on their own: this item has 0 packs but 3 loose units.
    EXPECT_FALSE(StockItemOps::deleteItem(7, Value(u"l"_s)));
    EXPECT_EQ(StockItemOps::deleteItem(7, Value(u"n"_s)).value(), u"تم الحذف"_s);
    EXPECT_TRUE(stockItem("n").isEmpty());
}

TEST_F(StockCard, ShelfDialogKeepsZeroAndRefusesAGoneItem)
{
    // Gel has no levels stored, and this dialog shows 0 for them, not the default of 10 that the
    // card shows.
    EXPECT_EQ(StockItemOps::shelfTexts(stockItem("b")), (StockItemOps::ShelfTexts{u""_s, u"0"_s, u"0"_s}));
    ASSERT_TRUE(StockItemOps::saveShelf(7, Value(u"b"_s), {u" A-2 "_s, u"0"_s, u""_s}));
    EXPECT_EQ(stockItem("b").value(u"shelfLocation"_s), Value(u"A-2"_s));
    EXPECT_EQ(stockItem("b").value(u"reorderLevel"_s), Value(0));
    // The item is looked up again when saving, so one deleted in the meantime gives a message and
    // no false success.
    EXPECT_EQ(StockItemOps::saveShelf(7, Value(u"zz"_s), {u"A"_s, u"1"_s, u"2"_s}).msg(),
              StockItemOps::vanishedMessage());
    EXPECT_FALSE(StockItemOps::saveShelf(7, Value(u"b"_s), {u"A"_s, u"Infinity"_s, u"2"_s}));
}

TEST(IssueReportNote, OrderOptionalLinesAndCut)
{
    models::IssueReport report;
    EXPECT_EQ(report.refusal(), u"اختر نوع الخطأ"_s);
    // The choices are numbers of error kinds; the note names them in one line, followed by the
    // importance and the current data.
    report.chosen = {3, 1};
    const QStringList lines =
        models::IssueReport::currentDataLines(rec(R"({"barcode":"123","manufacturer":null,"strength":"5mg","price":0})"));
    // A null field gives no line, but a price of 0 is data and is printed with two decimals.
    EXPECT_EQ(lines, QStringList({u"الباركود: 123"_s, u"5mg"_s, u"السعر: 0.00"_s}));
    EXPECT_EQ(report.note(lines), u"نوع الخطأ: الباركود خاطئ أو ناقص، الشركة المصنّعة خاطئة\nالأهمية: عادية\n"
                                  u"(البيانات الحالية — الباركود: 123 — 5mg — السعر: 0.00)"_s);
    // This choice needs an explanation of at least three characters after trimming: " ab " has two
    // and is refused, "abc" passes.
    report.chosen = {10};
    report.details = u" ab "_s;
    EXPECT_EQ(report.refusal(), u"صف الخطأ في \"تفاصيل إضافية\""_s);
    report.details = u"abc"_s;
    EXPECT_FALSE(report.refusal());
    // The emoji takes two UTF-16 units, so the details alone fill 998 + 2 = 1000 and the other
    // lines push the note over the limit. A cut between the two units would leave half a character
    // at the end.
    report.details = QString(998, u'x') + u"😀"_s;
    const QString note = report.note({});
    EXPECT_LE(note.size(), 1000);
    EXPECT_FALSE(note.back().isHighSurrogate());
}

// A drug reported from the catalogue browser carries its own data, its
// reference sale price as the price (the browser's report used to send a
// bare prompt text).
TEST(IssueReportNote, CatalogueMaterialsDataInTheReport)
{
    const struct {
        const char *material;
        QStringList lines;
    } cases[] = {
        {R"({"id":5,"name":"Augmentin","barcode":"629","manufacturer":"GSK","strength":"625 mg","form":"أقراص",
            "default_sale_price":12500,"default_cost_price":9000})",
         {u"الباركود: 629"_s, u"الشركة: GSK"_s, u"625 mg · أقراص"_s, u"السعر: 12500.00"_s}},
        {R"({"id":6,"name":"X","default_sale_price":0})", {u"السعر: 0.00"_s}},
        {R"({"id":7,"name":"Y","default_sale_price":null,"unitSalePrice":3})", {}},
    };
    for (const auto &c : cases) {
        // The price is taken from the reference sale price alone: the last case has a null there,
        // and its unitSalePrice of 3 must not stand in for it.
        const js::Record info = models::IssueReport::infoOfMaterial(rec(c.material));
        EXPECT_EQ(models::IssueReport::currentDataLines(info), c.lines) << c.material;
    }
}

} // namespace
