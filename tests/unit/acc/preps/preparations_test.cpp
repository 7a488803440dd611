/*
 * Exercises compounding for pharmacy 7: a formula is costed in a preview, then produced as a batch
 * that uses up raw materials and enters stock as a new item. Several tests use an imported zinc
 * oxide cream with known costs, and others build small formulas over items whose stock is chosen
 * to sit just inside or outside a limit. Production either completes, changing stock, movements
 * and the batch list together, or is refused before any of them changes. The fixture's clock
 * decides batch numbers, dates and the month used for statistics, so tests set it before they
 * create anything dated.
 */
#include "preps_fixture.h"

#include "core/js/js_dates.h"

#include <functional>

using namespace vamlor;
using namespace vamlor::test::preps;
using acc::AccountingDB;
using namespace Qt::StringLiterals;

namespace {

// Must equal the name in the imported presets letter for letter. It is used to find the formula
// and is expected again in the product name and the movement reasons.
const char *const kZincCream = "كريم أوكسيد الزنك لطفح الحفاض";

// Imports the basic formulas into pharmacy 7 and returns the zinc oxide cream.
Record importedZincCream()
{
    // The import brings the raw materials into stock as well, so the cream can be costed and
    // produced without adding any items.
    db().importBasicFormulaPresets(7);
    for (const Value &v : db().getFormulas(7))
        if (v.toMap().value(QStringLiteral("name")).toString() == s(kZincCream))
            return v.toMap();
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded and an empty record goes back to the caller.
    ADD_FAILURE() << "zinc oxide cream not imported";
    return {};
}

Record ingredient(const Value &stockId, double qtyPerBatch)
{
    // Name and unit are fillers. Cost and available stock come from the item behind stockId, and
    // the quantity is what a multiplier of 1 needs.
    Record r;
    r.insert(QStringLiteral("stockId"), stockId);
    r.insert(QStringLiteral("name"), QStringLiteral("مادة"));
    r.insert(QStringLiteral("qtyPerBatch"), acc::jn(qtyPerBatch));
    r.insert(QStringLiteral("unit"), QStringLiteral("غرام"));
    return r;
}

// A formula of pharmacy 7 yielding 50 units, 30 days of shelf life.
Record formulaOf(const List &ingredients, const Value &yieldQty = 50, const Value &shelfLifeDays = 30)
{
    Record f;
    f.insert(QStringLiteral("pharmacyId"), 7);
    f.insert(QStringLiteral("name"), QStringLiteral("مرهم تجريبي"));
    f.insert(QStringLiteral("form"), QStringLiteral("مرهم"));
    f.insert(QStringLiteral("yieldQty"), yieldQty);
    f.insert(QStringLiteral("yieldUnit"), QStringLiteral("غرام"));
    // Undefined leaves the key out of the record, which is a different case from storing a shelf
    // life of 0.
    if (!shelfLifeDays.isUndefined())
        f.insert(QStringLiteral("shelfLifeDays"), shelfLifeDays);
    f.insert(QStringLiteral("ingredients"), ingredients);
    f.insert(QStringLiteral("laborCost"), 2);
    f.insert(QStringLiteral("overheadPct"), 0);
    f.insert(QStringLiteral("suggestedMarkupPct"), 50);
    return db().addFormula(f);
}

QStringList keysOf(const Record &r)
{
    // Keeps the record's own order, so a comparison with this list fixes the order of the keys as
    // well as their presence.
    QStringList out;
    for (auto it = r.cbegin(); it != r.cend(); ++it)
        out << it.key().toString();
    return out;
}

// ---- cost preview -----------------------------------------------------------------

struct PreviewCase
{
    const char *name;
    Value multiplier;
    // One quantity per ingredient, in the order of the formula's lines.
    QList<double> needed;
    double ingredientsCost, overheadCost, totalCost, producedQty, unitCost, suggestedPackPrice;
};

class Preview : public PrepsTest, public ::testing::WithParamInterface<PreviewCase>
{
};

TEST_P(Preview, CostsTheImportedZincOxideCream)
{
    const PreviewCase &c = GetParam();
    const Record f = importedZincCream();
    // The empty record means no overrides, so labour, overhead and markup come from the formula.
    const auto p = db().previewBatchCost(7, f.value(QStringLiteral("id")), c.multiplier, Record());
    ASSERT_TRUE(p);
    const List lines = p->value(QStringLiteral("lines")).toArray();
    ASSERT_EQ(lines.size(), 3);
    // Pack cost divided by units per pack: 0.09, 0.03 and 0.088 for one unit.
    const QList<double> lineCostsPerUnit{45.0 / 500, 30.0 / 1000, 22.0 / 250};
    // Three packs of 500, 1000 and 250 units. The values are the same for every multiplier, since
    // stock does not depend on how much is asked.
    const QList<double> available{1500, 3000, 750};
    for (int i = 0; i < 3; ++i) {
        const Record l = lines.at(i).toMap();
        EXPECT_DOUBLE_EQ(num(l, "needed"), c.needed[i]) << i;
        EXPECT_DOUBLE_EQ(num(l, "available"), available[i]) << i;
        EXPECT_NEAR(num(l, "lineCost"), lineCostsPerUnit[i] * c.needed[i], 1e-12) << i;
        EXPECT_TRUE(l.value(QStringLiteral("sufficient")).isTrue()) << i;
    }
    EXPECT_NEAR(num(*p, "ingredientsCost"), c.ingredientsCost, 1e-9);
    EXPECT_NEAR(num(*p, "overheadCost"), c.overheadCost, 1e-9);
    // Labour is charged once per batch and does not grow with the multiplier. This is why doubling
    // lowers the unit cost from 0.10258 to 0.07758.
    EXPECT_DOUBLE_EQ(num(*p, "laborCost"), 5);
    EXPECT_NEAR(num(*p, "totalCost"), c.totalCost, 1e-9);
    EXPECT_DOUBLE_EQ(num(*p, "producedQty"), c.producedQty);
    EXPECT_NEAR(num(*p, "unitCost"), c.unitCost, 1e-12);
    EXPECT_NEAR(num(*p, "suggestedPackPrice"), c.suggestedPackPrice, 1e-9);
    EXPECT_TRUE(p->value(QStringLiteral("allSufficient")).isTrue());
}

// Ingredients cost 20 x 0.09 + 70 x 0.03 + 10 x 0.088 = 4.78. Overhead is 10 percent of that,
// 0.478, and with labour of 5 the total is 10.258. Over 100 units this gives 0.10258 each, and a
// markup of 40 percent gives the price of 14.3612.
const PreviewCase kOnce{"once", 1, {20, 70, 10}, 4.78, 0.478, 10.258, 100, 0.10258, 14.3612};

// A multiplier that is zero, empty or absent counts as 1, and text is read by its leading number,
// so "2x" is 2. The small functions copy kOnce and change just the name and the multiplier, so
// those rows must give the same figures.
INSTANTIATE_TEST_SUITE_P(
    Preparations, Preview,
    ::testing::Values(kOnce, PreviewCase{"twice", 2, {40, 140, 20}, 9.56, 0.956, 15.516, 200, 0.07758, 21.7224},
                      PreviewCase{"twice_as_leading_text", QStringLiteral("2x"), {40, 140, 20}, 9.56, 0.956, 15.516,
                                  200, 0.07758, 21.7224},
                      [] { PreviewCase c = kOnce; c.name = "zero_is_once"; c.multiplier = 0; return c; }(),
                      [] { PreviewCase c = kOnce; c.name = "empty_text_is_once"; c.multiplier = QString(); return c; }(),
                      [] { PreviewCase c = kOnce; c.name = "absent_is_once"; c.multiplier = js::jsUndefined(); return c; }()),
    vamlor::test::CaseName());

using PreviewDetails = PrepsTest;

TEST_F(PreviewDetails, OverridesReplaceTheFormulaValuesUnlessNull)
{
    const Record f = importedZincCream();
    // Null leaves the formula's overhead in force, while 0 is a real value: 4.78 + 10 + 0.478 =
    // 15.258, and without markup the price equals that cost.
    const auto p =
        db().previewBatchCost(7, f.value(QStringLiteral("id")), 1, rec(R"({"laborCost":10,"overheadPct":null,"markupPct":0})"));
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(num(*p, "laborCost"), 10);
    EXPECT_NEAR(num(*p, "overheadCost"), 0.478, 1e-9);
    EXPECT_NEAR(num(*p, "totalCost"), 15.258, 1e-9);
    EXPECT_NEAR(num(*p, "suggestedPackPrice"), 15.258, 1e-9);
}

TEST_F(PreviewDetails, UnknownFormulaOrAnotherPharmacysGivesNone)
{
    const Record f = importedZincCream();
    EXPECT_FALSE(db().previewBatchCost(7, QStringLiteral("pf0"), 1, Record()));
    // The id is a real one here, so the answer depends on the pharmacy alone.
    EXPECT_FALSE(db().previewBatchCost(8, f.value(QStringLiteral("id")), 1, Record()));
}

TEST_F(PreviewDetails, MissingItemAndNoIngredients)
{
    // An ingredient whose item is gone does not stop the preview. Its line is shown with nothing
    // available and no cost, and the formula is marked as not sufficient.
    const Record gone = formulaOf(List{ingredient(QStringLiteral("st-gone"), 5)});
    const auto p = db().previewBatchCost(7, gone.value(QStringLiteral("id")), 1, Record());
    ASSERT_TRUE(p);
    const Record l = p->value(QStringLiteral("lines")).toArray().first().toMap();
    EXPECT_EQ(l.value(QStringLiteral("available")), Value(0));
    EXPECT_EQ(l.value(QStringLiteral("lineCost")), Value(0));
    EXPECT_TRUE(l.value(QStringLiteral("sufficient")).isFalse());
    EXPECT_TRUE(p->value(QStringLiteral("allSufficient")).isFalse());

    // With no lines there is nothing that falls short, but the answer must still be false, in step
    // with production, which refuses such a formula.
    const Record empty = formulaOf(List());
    const auto e = db().previewBatchCost(7, empty.value(QStringLiteral("id")), 1, Record());
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->value(QStringLiteral("allSufficient")).isFalse());
}

TEST_F(PreviewDetails, LinesOfOneItemMustFitTogether)
{
    // One pack of 40 units against two lines of 30. The first fits, the second would bring the
    // need to 60.
    const Record base = item(QStringLiteral("قاعدة"), 1, 40, 8);
    const Record f = formulaOf(List{ingredient(base.value(QStringLiteral("id")), 30),
                                    ingredient(base.value(QStringLiteral("id")), 30)});
    const auto p = db().previewBatchCost(7, f.value(QStringLiteral("id")), 1, Record());
    ASSERT_TRUE(p);
    const List lines = p->value(QStringLiteral("lines")).toArray();
    EXPECT_TRUE(lines.at(0).toMap().value(QStringLiteral("sufficient")).isTrue());
    EXPECT_TRUE(lines.at(1).toMap().value(QStringLiteral("sufficient")).isFalse());
    // Shows the item's whole stock, not the 10 that the first line leaves, so a line can read 40
    // available for 30 needed and still be insufficient.
    EXPECT_EQ(lines.at(1).toMap().value(QStringLiteral("available")), Value(40));
    EXPECT_TRUE(p->value(QStringLiteral("allSufficient")).isFalse());
}

// ---- producing a batch ---------------------------------------------------------------

using Produce = PrepsTest;

TEST_F(Produce, ConsumesMaterialsAndStocksTheBatchAsOnePack)
{
    const Record f = importedZincCream();
    // Counted after the import, so that only the movements of the batch itself are compared.
    const int movesBefore = int(movements().size());
    const List before = db().getStock(7);
    const Record batch = *db().produceBatch(
        7, f.value(QStringLiteral("id")),
        rec(R"({"multiplier":1,"patientName":"سامر","preparedBy":"د. علي","doctorName":"","notes":"للطفل"})"));

    // Raw materials: one pack opened each.
    const QList<QList<double>> expected{{2, 480}, {2, 930}, {2, 240}}; // qty, looseQty
    const List used = batch.value(QStringLiteral("ingredientsUsed")).toArray();
    ASSERT_EQ(used.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const Record u = used.at(i).toMap();
        const Record it = stockItem(u.value(QStringLiteral("stockId")));
        EXPECT_DOUBLE_EQ(num(it, "qty"), expected[i][0]) << i;
        EXPECT_DOUBLE_EQ(num(it, "looseQty"), expected[i][1]) << i;
        EXPECT_EQ(keysOf(u), (QStringList{u"stockId"_s, u"name"_s, u"qtyUsed"_s, u"unit"_s, u"lineCost"_s}));
    }

    // The year of the clock and a four-digit counter, which stands at 1 for the first batch.
    const QString no = QStringLiteral("PRP-2026-0001");
    const Record product = stockItem(batch.value(QStringLiteral("stockItemId")));
    // Batch number and patient are part of the name, which keeps this batch apart from other
    // batches of the same formula in the stock list.
    EXPECT_EQ(text(product, "name"), s(kZincCream) + QStringLiteral(" (دفعة ") + no + QStringLiteral(") — سامر"));
    EXPECT_EQ(text(product, "category"), QStringLiteral("تحضيرات صيدلانية"));
    // The whole batch is one pack of 100 units. Cost and sale price are per pack, so they are
    // those of the entire batch, 10.258 and 14.3612, and not of one gram.
    EXPECT_EQ(product.value(QStringLiteral("qty")), Value(1));
    EXPECT_EQ(product.value(QStringLiteral("unitsPerPack")), Value(100));
    EXPECT_EQ(product.value(QStringLiteral("looseQty")), Value(0));
    EXPECT_NEAR(num(product, "unitCostPrice"), 10.258, 1e-9);
    EXPECT_NEAR(num(product, "unitSalePrice"), 14.3612, 1e-9);
    EXPECT_EQ(text(product, "productionDate"), QStringLiteral("2026-03-15"));
    // Ninety days after production: 16 days to the end of March, 30 in April, 31 in May and 13 in
    // June.
    EXPECT_EQ(text(product, "expiryDate"), QStringLiteral("2026-06-13"));
    EXPECT_EQ(text(product, "batchNo"), no);
    EXPECT_EQ(product.value(QStringLiteral("reorderLevel")), Value(0));

    const List moves = movements();
    // Three movements out for the materials and one in for the product.
    ASSERT_EQ(moves.size(), movesBefore + 4);
    // The product's movement is the newest, so it was written after the materials were taken.
    const Record in = moves.at(0).toMap();
    EXPECT_EQ(text(in, "type"), QStringLiteral("in"));
    // Movements of a batch count units, so this is 100 although the product's own quantity is one
    // pack.
    EXPECT_EQ(in.value(QStringLiteral("qty")), Value(100));
    EXPECT_EQ(text(in, "reason"), QStringLiteral("تحضير صيدلاني — دفعة ") + no + u" ("_s + s(kZincCream) + u')');
    for (int i = 1; i <= 3; ++i) {
        const Record out = moves.at(i).toMap();
        EXPECT_EQ(text(out, "type"), QStringLiteral("out"));
        EXPECT_EQ(text(out, "reason"), QStringLiteral("تحضير صيدلاني: ") + s(kZincCream));
    }

    // The order is part of the expectation: adding, removing or moving a field in the batch record
    // requires a change here.
    EXPECT_EQ(keysOf(batch),
              (QStringList{u"id"_s, u"pharmacyId"_s, u"formulaId"_s, u"formulaName"_s, u"formulaForm"_s,
                           u"batchNo"_s, u"date"_s, u"multiplier"_s, u"producedQty"_s, u"producedUnit"_s,
                           u"ingredientsUsed"_s, u"ingredientsCost"_s, u"laborCost"_s, u"overheadCost"_s,
                           u"totalCost"_s, u"unitCost"_s, u"salePrice"_s, u"expiryDate"_s, u"preparedBy"_s,
                           u"patientName"_s, u"doctorName"_s, u"prescriptionNote"_s, u"stockItemId"_s,
                           u"notes"_s}));
    EXPECT_TRUE(text(batch, "id").startsWith(u"pb"_s));
    EXPECT_EQ(text(batch, "batchNo"), no);
    EXPECT_EQ(text(batch, "formulaForm"), QStringLiteral("كريم"));
    EXPECT_EQ(text(batch, "producedUnit"), QStringLiteral("غرام"));
    EXPECT_EQ(text(batch, "date"), acc::iso());
    EXPECT_EQ(batch.value(QStringLiteral("multiplier")), Value(1));
    EXPECT_NEAR(num(batch, "salePrice"), 14.3612, 1e-9);
    EXPECT_EQ(text(batch, "doctorName"), QString());
    // The options did not mention this field; it is stored as empty text and not left out.
    EXPECT_EQ(text(batch, "prescriptionNote"), QString());
    EXPECT_EQ(text(batch, "notes"), QStringLiteral("للطفل"));
    ASSERT_EQ(db().getBatches(7).size(), 1);
    EXPECT_EQ(db().getBatches(7).first().toMap(), batch);
    // Turning materials into a product posts nothing to the journal.
    EXPECT_TRUE(db().getJournalEntries(7).isEmpty());
    // One new item for the product. The materials keep their own records.
    EXPECT_EQ(db().getStock(7).size(), before.size() + 1);
}

TEST_F(Produce, NeedAboveStockByLessThanTheToleranceTakesWhatIsThere)
{
    const Record base = item(QStringLiteral("قاعدة"), 1, 10, 8);
    // Asks for slightly more than the 10 units in stock. The gap of 5e-10 is treated as rounding
    // noise, while the refusal cases below show that 1e-8 is not.
    const Record f = formulaOf(List{ingredient(base.value(QStringLiteral("id")), 10 + 5e-10)});
    const Record batch = *db().produceBatch(7, f.value(QStringLiteral("id")), Record());
    const Record after = stockItem(base.value(QStringLiteral("id")));
    EXPECT_EQ(after.value(QStringLiteral("qty")), Value(0));
    // The amount taken is capped at what exists. Subtracting the full need would leave a tiny
    // negative loose quantity.
    EXPECT_DOUBLE_EQ(num(after, "looseQty"), 0);
    EXPECT_EQ(db().getBatches(7).size(), 1);
}

// Every refusal comes before anything is written: stock, movements, the
// batch counter and the batches stay as they were.
struct RefusalCase
{
    const char *name;
    // Runs before the comparison begins and may add items and formulas; it can also fill in the
    // options for the call.
    std::function<Value(Record &options)> setup; // returns the formula id
    const char *message;
};

class ProduceRefusal : public PrepsTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(ProduceRefusal, RefusesBeforeAnyWrite)
{
    Record options;
    const Value formulaId = GetParam().setup(options);
    // Taken after setup, so its own writes are already included. The stock is read across
    // pharmacies, which also covers an item belonging to pharmacy 8.
    const QByteArray stock = js::toJson(db().accReadAll(AccountingDB::kStock()));
    const QByteArray moves = js::toJson(movements());
    // A number used up by a refused batch would leave a gap in the batch numbers.
    const QByteArray counters = js::toJson(db().readMap(AccountingDB::kCounters()));
    EXPECT_EQ(db().produceBatch(7, formulaId, options).msg(), s(GetParam().message));
    EXPECT_EQ(js::toJson(db().accReadAll(AccountingDB::kStock())), stock);
    EXPECT_EQ(js::toJson(movements()), moves);
    EXPECT_EQ(js::toJson(db().readMap(AccountingDB::kCounters())), counters);
    EXPECT_TRUE(db().getBatches(7).isEmpty());
}

// One message serves several causes: too little stock, an item that is gone or not owned, and a
// formula without ingredients.
const char *const kShort = "المواد الأولية غير كافية لتحضير هذه الدفعة";
const char *const kNoYield = "كمية الناتج يجب أن تكون أكبر من صفر";

Value withBase(const List &extra = {})
{
    // The base has 40 units for a need of 30 and comes first. When an extra ingredient falls
    // short, an unchanged base shows that all lines were checked before the first was consumed.
    const Record base = item(QStringLiteral("قاعدة"), 1, 40, 8);
    List ings{ingredient(base.value(QStringLiteral("id")), 30)};
    for (const Value &v : extra)
        ings.append(v);
    return formulaOf(ings).value(QStringLiteral("id"));
}

INSTANTIATE_TEST_SUITE_P(
    Preparations, ProduceRefusal,
    ::testing::Values(
        RefusalCase{"unknown_formula", [](Record &) { return Value(QStringLiteral("pf1")); }, "التركيبة غير موجودة"},
        RefusalCase{"formula_of_another_pharmacy",
                    [](Record &) {
                        // The formula exists, but under pharmacy 8; the message is the same as for
                        // an unknown id.
                        Record f = rec(R"({"pharmacyId":8,"name":"x","yieldQty":10,"ingredients":[]})");
                        return db().addFormula(f).value(QStringLiteral("id"));
                    },
                    "التركيبة غير موجودة"},
        RefusalCase{"no_ingredients", [](Record &) { return formulaOf(List()).value(QStringLiteral("id")); }, kShort},
        RefusalCase{"deleted_ingredient_item",
                    [](Record &) { return withBase(List{ingredient(QStringLiteral("st-gone"), 1)}); }, kShort},
        RefusalCase{"short_ingredient_after_a_sufficient_one",
                    [](Record &) {
                        // No whole packs and 3 loose units, so a need of 4 is one unit short.
                        const Record thin = item(QStringLiteral("زيت"), 0, 100, 5, 3);
                        return withBase(List{ingredient(thin.value(QStringLiteral("id")), 4)});
                    },
                    kShort},
        RefusalCase{"reserved_packs_do_not_count",
                    [](Record &) {
                        // Both packs are reserved. Twenty units are on the shelf, yet not even one
                        // may be used.
                        const Record held = item(QStringLiteral("شمع"), 2, 10, 5, 0, 2);
                        return withBase(List{ingredient(held.value(QStringLiteral("id")), 1)});
                    },
                    kShort},
        RefusalCase{"item_of_another_pharmacy",
                    [](Record &) {
                        // Holds 50 units for a need of 1, so ownership is what makes it unusable.
                        Record r = rec(R"({"pharmacyId":8,"name":"جار","qty":5,"unitsPerPack":10,"unitCostPrice":1})");
                        r = *db().addStockItem(r);
                        return withBase(List{ingredient(r.value(QStringLiteral("id")), 1)});
                    },
                    kShort},
        RefusalCase{"two_lines_of_one_item_together_short",
                    [](Record &) {
                        // Each line alone fits into the 40 units, but together they need 60.
                        const Record base = item(QStringLiteral("فازلين"), 1, 40, 8);
                        const Value id = base.value(QStringLiteral("id"));
                        return formulaOf(List{ingredient(id, 30), ingredient(id, 30)}).value(QStringLiteral("id"));
                    },
                    kShort},
        RefusalCase{"need_above_stock_beyond_tolerance",
                    [](Record &) {
                        // The other side of the tolerance: a gap of 1e-8 counts as a real
                        // shortage.
                        const Record base = item(QStringLiteral("قاعدة"), 1, 10, 8);
                        return formulaOf(List{ingredient(base.value(QStringLiteral("id")), 10 + 1e-8)})
                            .value(QStringLiteral("id"));
                    },
                    kShort},
        RefusalCase{"negative_multiplier",
                    [](Record &o) {
                        // A need of -30 can never exceed the stock, so the yield of -50 has to be
                        // what stops the batch.
                        o.insert(QStringLiteral("multiplier"), -1);
                        return withBase();
                    },
                    kNoYield},
        RefusalCase{"infinite_sale_price",
                    [](Record &o) {
                        // Stock and yield are in order here. The price text reads as infinity,
                        // which must be caught before the materials are taken.
                        o.insert(QStringLiteral("sellPrice"), QStringLiteral("1e999"));
                        return withBase();
                    },
                    "سعر بيع الدفعة ليس رقمًا صالحًا"},
        RefusalCase{"zero_yield",
                    [](Record &) {
                        // There is plenty of material, so the yield of 0 is the one thing to
                        // refuse; no cost per unit could be worked out from it.
                        const Record base = item(QStringLiteral("قاعدة"), 1, 40, 8);
                        return formulaOf(List{ingredient(base.value(QStringLiteral("id")), 1)}, 0)
                            .value(QStringLiteral("id"));
                    },
                    kNoYield}),
    vamlor::test::CaseName());

// Production and default expiry are the pharmacy's local calendar dates.
struct DateCase
{
    const char *name;
    // Local time in the year 2026; the test converts it to the clock's milliseconds.
    int month, day, hour, minute;
    // Undefined leaves the shelf life out of the formula, unlike 0, which is stored.
    Value shelfLifeDays;
    // Undefined means the option is not passed at all, unlike an empty text, which is passed.
    Value expiryOption;
    const char *production;
    const char *expiry;
};

class ProduceDates : public PrepsTest, public ::testing::WithParamInterface<DateCase>
{
};

TEST_P(ProduceDates, UsesTheLocalCalendar)
{
    const DateCase &c = GetParam();
    // Has to come first, since the production date is taken from the clock when the batch is made.
    clock_.setMs(localMs(2026, c.month, c.day, c.hour, c.minute));
    const Record base = item(QStringLiteral("قاعدة"), 1, 40, 8);
    const Record f = formulaOf(List{ingredient(base.value(QStringLiteral("id")), 1)}, 50, c.shelfLifeDays);
    Record options;
    if (!c.expiryOption.isUndefined())
        options.insert(QStringLiteral("expiryDate"), c.expiryOption);
    const Record batch = *db().produceBatch(7, f.value(QStringLiteral("id")), options);
    const Record product = stockItem(batch.value(QStringLiteral("stockItemId")));
    EXPECT_EQ(text(product, "productionDate"), QString::fromLatin1(c.production));
    EXPECT_EQ(text(product, "expiryDate"), QString::fromLatin1(c.expiry));
    EXPECT_EQ(text(batch, "expiryDate"), QString::fromLatin1(c.expiry));
    // The batch's own date stays a full timestamp, in contrast to the product's two calendar
    // dates.
    EXPECT_EQ(text(batch, "date"), acc::iso());
}

// The two rows near midnight can fall on a different day in UTC, and must still give 15 March; 30
// days later is 14 April. The October row starts at 00:30: when clocks go back an hour, adding 30
// times 24 hours would end at 23:30 on 18 November, so whole days are counted to reach the 19th. A
// shelf life of 0 or none gives a year, and an empty expiry text is treated as not given.
INSTANTIATE_TEST_SUITE_P(
    Preparations, ProduceDates,
    ::testing::Values(
        DateCase{"just_after_local_midnight", 3, 15, 1, 0, 30, js::jsUndefined(), "2026-03-15", "2026-04-14"},
        DateCase{"just_before_local_midnight", 3, 15, 23, 30, 30, js::jsUndefined(), "2026-03-15", "2026-04-14"},
        DateCase{"no_shelf_life_means_a_year", 3, 15, 10, 0, 0, js::jsUndefined(), "2026-03-15", "2027-03-15"},
        DateCase{"absent_shelf_life_means_a_year", 3, 15, 23, 30, js::jsUndefined(), js::jsUndefined(),
                 "2026-03-15", "2027-03-15"},
        DateCase{"whole_days_across_a_clock_change", 10, 20, 0, 30, 30, js::jsUndefined(), "2026-10-20",
                 "2026-11-19"},
        DateCase{"expiry_given", 3, 15, 1, 0, 30, QStringLiteral("2026-12-31"), "2026-03-15", "2026-12-31"},
        DateCase{"empty_expiry_given", 3, 15, 1, 0, 30, QString(), "2026-03-15", "2026-04-14"}),
    vamlor::test::CaseName());

struct PriceCase
{
    const char *name;
    Value sellPrice;
    double expected; // < 0: the suggested price
};

class ProducePrice : public PrepsTest, public ::testing::WithParamInterface<PriceCase>
{
};

TEST_P(ProducePrice, SellPriceIsThePriceOfTheWholeBatch)
{
    const Record f = importedZincCream();
    Record options;
    // Without this check the absent row would pass an undefined value under the key, which is not
    // the same as leaving it out.
    if (!GetParam().sellPrice.isUndefined())
        options.insert(QStringLiteral("sellPrice"), GetParam().sellPrice);
    const Record batch = *db().produceBatch(7, f.value(QStringLiteral("id")), options);
    // The suggested price for one batch of the cream, as in the preview. No multiplier is passed,
    // so it counts as 1.
    const double expected = GetParam().expected < 0 ? 14.3612 : GetParam().expected;
    EXPECT_NEAR(num(stockItem(batch.value(QStringLiteral("stockItemId"))), "unitSalePrice"), expected, 1e-9);
    EXPECT_NEAR(num(batch, "salePrice"), expected, 1e-9);
}

// Zero is a price and must be kept, while absent, null and empty text fall back to the suggested
// 14.3612. A plain test for a falsy value would mix these up.
INSTANTIATE_TEST_SUITE_P(Preparations, ProducePrice,
                         ::testing::Values(PriceCase{"absent", js::jsUndefined(), -1},
                                           PriceCase{"null", Value(nullptr), -1},
                                           PriceCase{"empty_text", QString(), -1},
                                           PriceCase{"text_25", QStringLiteral("25"), 25},
                                           PriceCase{"zero", 0, 0},
                                           // Texts the number filter lets through that read as
                                           // no number: no price, as an empty text.
                                           PriceCase{"sign_alone", QStringLiteral("-"), -1},
                                           PriceCase{"plus_alone", QStringLiteral("+"), -1},
                                           PriceCase{"exponent_alone", QStringLiteral("e"), -1}),
                         vamlor::test::CaseName());

// ---- formulas and statistics -------------------------------------------------------------

using Formulas = PrepsTest;

TEST_F(Formulas, AddCompletesTheRecordAndKeepsIdsApart)
{
    // The id in the input is replaced by a generated one, so a caller cannot choose it. Fields
    // left out are filled in: active, the ingredient list and the creation time.
    const Record a = db().addFormula(rec(R"({"pharmacyId":7,"name":"أ","id":"mine"})"));
    // Values that are given for active and createdAt are kept, in contrast to the id.
    const Record b = db().addFormula(rec(R"({"pharmacyId":7,"name":"ب","active":false,"createdAt":"2025-01-01"})"));
    EXPECT_TRUE(text(a, "id").startsWith(u"pf"_s));
    // Both were added without moving the clock, so ids must differ even within the same instant.
    EXPECT_NE(a.value(QStringLiteral("id")), b.value(QStringLiteral("id")));
    EXPECT_TRUE(a.value(QStringLiteral("active")).isTrue());
    EXPECT_EQ(a.value(QStringLiteral("ingredients")), Value(List()));
    EXPECT_EQ(text(a, "createdAt"), acc::iso());
    EXPECT_TRUE(b.value(QStringLiteral("active")).isFalse());
    EXPECT_EQ(text(b, "createdAt"), QStringLiteral("2025-01-01"));
    const List all = db().getFormulas(7);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.at(0).toMap(), b); // newest first
    EXPECT_EQ(db().getFormula(7, a.value(QStringLiteral("id"))).value(), a);
    // A known id asked for under another pharmacy finds nothing.
    EXPECT_FALSE(db().getFormula(8, a.value(QStringLiteral("id"))));
}

TEST_F(Formulas, UpdateMergesAndDeleteLeavesBatches)
{
    const Record base = item(QStringLiteral("قاعدة"), 2, 40, 8);
    const Record f = formulaOf(List{ingredient(base.value(QStringLiteral("id")), 1)});
    const Value id = f.value(QStringLiteral("id"));
    db().updateFormula(id, rec(R"({"name":"مرهم معدّل","notes":"x"})"));
    // An unknown id is ignored; the count below shows that no formula is created for it.
    db().updateFormula(QStringLiteral("pf-none"), rec(R"({"name":"y"})"));
    const Record changed = db().getFormula(7, id).value();
    EXPECT_EQ(text(changed, "name"), QStringLiteral("مرهم معدّل"));
    // Not named in the patch, so it must survive the merge.
    EXPECT_EQ(text(changed, "form"), QStringLiteral("مرهم"));
    EXPECT_EQ(db().getFormulas(7).size(), 1);

    db().produceBatch(7, id, Record());
    // The batch made above stays in the list, since past production is a record of its own.
    db().deleteFormula(id);
    EXPECT_TRUE(db().getFormulas(7).isEmpty());
    EXPECT_EQ(db().getBatches(7).size(), 1);
}

Record batchRecord(const char *formulaName, const QString &date, double totalCost)
{
    // Holds the few fields these tests need and is stored directly, because a batch made through
    // production would take its date from the clock.
    Record b;
    b.insert(QStringLiteral("id"), acc::newId(QStringLiteral("pb")));
    b.insert(QStringLiteral("pharmacyId"), 7);
    b.insert(QStringLiteral("formulaName"), s(formulaName));
    b.insert(QStringLiteral("date"), date);
    b.insert(QStringLiteral("totalCost"), acc::jn(totalCost));
    return b;
}

QString isoOf(qint64 ms)
{
    // Stored dates are UTC text, so a local time near midnight can carry the date of a
    // neighbouring day.
    return js::toIsoJs(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
}

TEST_F(Formulas, StatsCountTheLocalMonthAndTheMostUsedFormula)
{
    db().addFormula(rec(R"({"pharmacyId":7,"name":"أ"})"));
    db().addFormula(rec(R"({"pharmacyId":7,"name":"ب","active":false})"));
    // The text "false" is not the value false and counts as active. Together with the first
    // formula, which is active by default, this makes the expected count of 2.
    db().addFormula(rec(R"({"pharmacyId":7,"name":"ج","active":"false"})"));
    // Oldest first, so the list reads newest first.
    for (int i = 0; i < 3; ++i)
        db().accPrepend(AccountingDB::kBatches(), batchRecord("أ", isoOf(localMs(2025, 6, 1 + i, 12)), 100));
    // Half an hour before March begins locally. Its cost of 1000 would stand out in the total if
    // it were counted.
    db().accPrepend(AccountingDB::kBatches(), batchRecord("ب", isoOf(localMs(2026, 2, 28, 23, 30)), 1000));
    // Half an hour into March locally, so it counts, even where UTC is still in February.
    db().accPrepend(AccountingDB::kBatches(), batchRecord("ب", isoOf(localMs(2026, 3, 1, 0, 30)), 12.5));
    // A date that cannot be read belongs to no month; the batch is passed over for the monthly
    // figures without failing the call.
    db().accPrepend(AccountingDB::kBatches(), batchRecord("ب", QStringLiteral("not a date"), 7));
    db().accPrepend(AccountingDB::kBatches(), batchRecord("ب", isoOf(localMs(2026, 3, 14, 9)), 20));

    const Record st = db().preparationStats(7);
    EXPECT_EQ(st.value(QStringLiteral("formulaCount")), Value(2));
    EXPECT_EQ(st.value(QStringLiteral("batchCountMonth")), Value(2));
    // 12.5 + 20, the two batches that fall in the local month.
    EXPECT_DOUBLE_EQ(num(st, "costMonth"), 32.5);
    // This formula has four batches against three for the other.
    EXPECT_EQ(text(st, "topFormula"), s("ب"));
}

TEST_F(Formulas, StatsTieGoesToTheNewestBatchsFormulaAndNoneWithoutBatches)
{
    // With no batches the answer is null, not an empty text.
    EXPECT_TRUE(db().preparationStats(7).value(QStringLiteral("topFormula")).isNull());
    // Two batches each, in turn. The oldest belongs to one formula and the newest to the other, so
    // the result shows which end of the list settles a tie.
    db().accPrepend(AccountingDB::kBatches(), batchRecord("أ", isoOf(localMs(2026, 1, 1, 12)), 1));
    db().accPrepend(AccountingDB::kBatches(), batchRecord("ب", isoOf(localMs(2026, 1, 2, 12)), 1));
    db().accPrepend(AccountingDB::kBatches(), batchRecord("أ", isoOf(localMs(2026, 1, 3, 12)), 1));
    db().accPrepend(AccountingDB::kBatches(), batchRecord("ب", isoOf(localMs(2026, 1, 4, 12)), 1));
    EXPECT_EQ(text(db().preparationStats(7), "topFormula"), s("ب"));
}

} // namespace
