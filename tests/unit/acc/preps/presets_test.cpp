/*
 * Checks the import of the built-in formula presets into pharmacy 7: what an empty pharmacy
 * receives, what a repeated import does, and how records already held are matched. The tests
 * compare the counts and skipped names that the import returns with what getFormulas and getStock
 * then hold. Formulas reach stock through the stockId of their ingredient lines, so some checks
 * follow that link. The totals 21 and 24 and the list positions depend on the presets, so a change
 * to those means a change here.
 */
#include "preps_fixture.h"

#include <QSet>

using namespace vamlor;
using namespace vamlor::test::preps;
using acc::AccountingDB;
using namespace Qt::StringLiterals;

namespace {

const char *const kFirstPreset = "كريم أوكسيد الزنك لطفح الحفاض";
const char *const kWater = "ماء مقطر - عبوة 1000 مل";

QStringList names(const List &records)
{
    QStringList out;
    for (const Value &v : records)
        out << js::jsStr(v.toMap().value(u"name"_s));
    return out;
}

// The pharmacy's formulas in the order they were added.
List formulasOldestFirst()
{
    List out;
    // getFormulas returns the newest formula first, so prepending turns the list round and index 0
    // becomes the preset imported first.
    for (const Value &v : db().getFormulas(7))
        out.prepend(v);
    return out;
}

Record formulaNamed(const char *name)
{
    for (const Value &v : db().getFormulas(7))
        if (v.toMap().value(u"name"_s).toString() == s(name))
            return v.toMap();
    // ASSERT macros need a void function, so a miss is recorded as a non-fatal failure and the
    // caller goes on with an empty record.
    ADD_FAILURE() << name;
    return {};
}

using Presets = PrepsTest;

TEST_F(Presets, EmptyPharmacyGetsEveryFormulaAndEachMaterialOnce)
{
    const Record r = db().importBasicFormulaPresets(7);
    EXPECT_EQ(r.value(u"addedFormulas"_s), Value(21));
    EXPECT_EQ(r.value(u"addedMaterials"_s), Value(24));
    EXPECT_EQ(r.value(u"skipped"_s), Value(List()));

    const List stock = db().getStock(7);
    ASSERT_EQ(stock.size(), 24);
    const QStringList stockNames = names(stock);
    // A set drops duplicates, so it has 24 names only if no material was added twice by formulas
    // that share it.
    EXPECT_EQ(QSet<QString>(stockNames.begin(), stockNames.end()).size(), 24);
    for (const Value &v : stock) {
        const Record it = v.toMap();
        EXPECT_EQ(it.value(u"qty"_s), Value(3));
        EXPECT_EQ(text(it, "category"), u"مواد أولية للتحضير"_s);
        EXPECT_EQ(it.value(u"looseQty"_s), Value(0));
        // Materials come in with no markup, unlike the fixture's item(), which sets the sale price
        // to twice the cost.
        EXPECT_EQ(it.value(u"unitCostPrice"_s), it.value(u"unitSalePrice"_s));
    }
    // The opening quantity of 3 is set on the item without logging a stock movement.
    EXPECT_TRUE(movements().isEmpty());

    const List formulas = formulasOldestFirst();
    ASSERT_EQ(formulas.size(), 21);
    QSet<QString> ids;
    for (const Value &v : formulas)
        ids.insert(text(v.toMap(), "id"));
    EXPECT_EQ(ids.size(), 21);

    const Record first = formulas.at(0).toMap();
    EXPECT_EQ(text(first, "name"), s(kFirstPreset));
    EXPECT_EQ(text(first, "form"), u"كريم"_s);
    EXPECT_EQ(first.value(u"yieldQty"_s), Value(100));
    EXPECT_EQ(text(first, "yieldUnit"), u"غرام"_s);
    EXPECT_EQ(first.value(u"shelfLifeDays"_s), Value(90));
    EXPECT_EQ(first.value(u"laborCost"_s), Value(5));
    EXPECT_EQ(first.value(u"overheadPct"_s), Value(10));
    EXPECT_EQ(first.value(u"suggestedMarkupPct"_s), Value(40));
    EXPECT_TRUE(first.value(u"active"_s).isTrue());
    EXPECT_EQ(text(first, "instructions"),
              u"اطحن أوكسيد الزنك مع اللانولين حتى التجانس، ثم أضف الفازلين تدريجيًا مع المزج المستمر حتى الحصول على قوام كريم متجانس."_s);
    const List ings = first.value(u"ingredients"_s).toArray();
    ASSERT_EQ(ings.size(), 3);
    const Record zinc = ings.at(0).toMap();
    EXPECT_EQ(text(zinc, "name"), u"أوكسيد الزنك (بودرة) - عبوة 500غ"_s);
    EXPECT_EQ(zinc.value(u"qtyPerBatch"_s), Value(20));
    EXPECT_EQ(text(zinc, "unit"), u"غرام"_s);
    // Follows the line to its stock item, proving that the import stored the id of an item that
    // exists.
    const Record zincItem = stockItem(zinc.value(u"stockId"_s));
    EXPECT_EQ(zincItem.value(u"unitsPerPack"_s), Value(500));
    EXPECT_EQ(zincItem.value(u"unitCostPrice"_s), Value(45));

    // Fractional quantities and the last preset's long text survive intact.
    const Record cold = formulas.at(9).toMap();
    EXPECT_EQ(text(cold, "name"), u"كريم مرطب أساسي (كولد كريم)"_s);
    const List coldIngs = cold.value(u"ingredients"_s).toArray();
    EXPECT_EQ(coldIngs.at(2).toMap().value(u"qtyPerBatch"_s), Value(0.5));
    EXPECT_EQ(coldIngs.at(3).toMap().value(u"qtyPerBatch"_s), Value(31.5));
    EXPECT_EQ(text(formulas.at(20).toMap(), "instructions"),
              u"أذب الكربومير في الماء المقطر مع التحريك المستمر حتى يتشكّل جل متجانس خالٍ من التكتلات، ثم امزج الكحول والجليسرين معًا وأضفهما تدريجيًا للجل مع الخفق المستمر حتى التجانس الكامل. يُعادَل قوام الجل النهائي حسب توصية مورّد الكربومير المستخدَم."_s);
    EXPECT_EQ(text(formulas.at(18).toMap().value(u"ingredients"_s).toArray().at(0).toMap(), "unit"), u"غرام"_s);
}

TEST_F(Presets, SecondImportSkipsEveryPresetInOrder)
{
    db().importBasicFormulaPresets(7);
    // Taken before the second import, because the skipped names are expected in the order in which
    // the formulas were first added.
    const QStringList order = names(formulasOldestFirst());
    const Record again = db().importBasicFormulaPresets(7);
    EXPECT_EQ(again.value(u"addedFormulas"_s), Value(0));
    EXPECT_EQ(again.value(u"addedMaterials"_s), Value(0));
    QStringList skipped;
    for (const Value &v : again.value(u"skipped"_s).toArray())
        skipped << v.toString();
    EXPECT_EQ(skipped, order);
    EXPECT_EQ(db().getFormulas(7).size(), 21);
    EXPECT_EQ(db().getStock(7).size(), 24);
}

TEST_F(Presets, FormulaNamedLikeAPresetWithOtherBlanksIsKeptAndThePresetSkipped)
{
    Record mine;
    mine.insert(u"pharmacyId"_s, 7);
    // Two blanks before and one after: the match with the preset name ignores them, so 21 presets
    // give 20 added and one skipped.
    mine.insert(u"name"_s, QString(u"  "_s + s(kFirstPreset) + u" "_s));
    mine.insert(u"yieldQty"_s, 1);
    db().addFormula(mine);
    const Record r = db().importBasicFormulaPresets(7);
    EXPECT_EQ(r.value(u"addedFormulas"_s), Value(20));
    EXPECT_EQ(r.value(u"skipped"_s), Value(List{s(kFirstPreset)}));
    // Each material of the skipped preset is still needed by a later one.
    EXPECT_EQ(r.value(u"addedMaterials"_s), Value(24));
    EXPECT_EQ(db().getFormulas(7).size(), 21);
}

TEST_F(Presets, ExistingItemOfAMaterialIsUsedAsItIs)
{
    const Record water = item(QString(u"  "_s + s(kWater) + u" "_s), 9, 1000, 7);
    // Stock is matched within one pharmacy: this item of pharmacy 8 neither lowers the number of
    // added materials nor changes, so 24 less the water gives 23.
    const Record otherPharmacy = *db().addStockItem(rec(R"({"pharmacyId":8,"name":"جليسرين نقي - عبوة 500 مل","qty":1})"));
    const Record r = db().importBasicFormulaPresets(7);
    EXPECT_EQ(r.value(u"addedMaterials"_s), Value(23));
    const Record after = stockItem(water.value(u"id"_s));
    // Comparing whole records shows that the item keeps its quantity of 9 and is neither topped up
    // nor reset to 3.
    EXPECT_EQ(after, water);
    const Record saline = formulaNamed("محلول ملحي فسيولوجي 0.9% (لغسل الجروح والأنف)");
    const Record line = saline.value(u"ingredients"_s).toArray().at(1).toMap();
    EXPECT_EQ(line.value(u"stockId"_s), water.value(u"id"_s));
    EXPECT_EQ(text(line, "name"), text(water, "name"));
    EXPECT_EQ(line.value(u"qtyPerBatch"_s), Value(991));
    EXPECT_EQ(db().getStock(8).size(), 1);
    EXPECT_EQ(stockItem(otherPharmacy.value(u"id"_s)), otherPharmacy);
}

} // namespace
