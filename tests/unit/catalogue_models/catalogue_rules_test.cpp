/*
 * Checks the catalogue rules that need no window and no server: how a material record becomes cell
 * texts, how alternatives are grouped, what the two forms refuse or send, and how the category
 * trees flatten into rows. Records are written as JSON text and parsed by cjson, so the inputs
 * have the shape of server replies. Most tests walk a table of cases under SCOPED_TRACE. The tree
 * tests share a fixture and drive one model through toggle, setSubstances and rows.
 */
#include "catalogue_fake_backend.h"

#include "models/catalogue/alternatives_view.h"
#include "models/catalogue/catalogue_material.h"
#include "models/catalogue/category_tree_model.h"
#include "models/catalogue/material_request_form.h"
#include "models/catalogue/new_material_form.h"

using namespace vamlor;
using namespace vamlor::models;
using vamlor::test::catalogue::cjson;

namespace {

// Lists the keys in the order the record iterates them. Comparing with a QStringList therefore
// checks the order of the keys as well as their presence.
QStringList keysOfRecord(const js::Record &r)
{
    QStringList out;
    for (auto it = r.cbegin(); it != r.cend(); ++it)
        out << it.key().toString();
    return out;
}

// --- material rows --------------------------------------------------------

TEST(CatalogueMaterialRow, ShowsEachColumnAsPlainTextWithDashesForGaps)
{
    struct Case
    {
        const char *material;
        QStringList cells;
    };
    // A price of 0 is a real price and shows as "0.00"; only a missing or null one becomes a dash.
    // Each ingredient shows its Arabic name, else the English one, else the ATC code, and an empty
    // ingredient adds nothing: the three in the second case give "Zinc + D02AB".
    const Case cases[] = {
        {R"({"name":"بنادول","barcode":"622","manufacturer":"GSK","strength":"500 mg","form":"أقراص",
            "active_ingredients":[{"ingredient_name_ar":"باراسيتامول"}],
            "default_cost_price":0,"default_sale_price":12.5,"type":"drug"})",
         {"بنادول", "622", "GSK", "500 mg", "أقراص", "باراسيتامول", "0.00", "12.50", "دواء"}},
        // No type: a non-drug; null prices show a dash; a name with markup stays text.
        {R"({"name":"<b>كريم</b>","default_cost_price":null,
            "active_ingredients":[{"ingredient_name_en":"Zinc"},{"atc_code":"D02AB"},{}]})",
         {"<b>كريم</b>", "—", "—", "—", "—", "Zinc + D02AB", "—", "—", "غير دواء"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.material);
        EXPECT_EQ(CatalogueMaterial::rowTexts(cjson(c.material)), c.cells);
    }
}

TEST(CatalogueMaterialPanel, ReadsThePrimaryIngredientAndDefaultsThePackSize)
{
    // units_per_pack is 0 here, which would make no sense as a pack size, so the panel shows 1.
    // The second ingredient is the one marked is_primary, so the ATC field must read N02BE01 and
    // not A01 from the first; the mark is the number 1, not true.
    const js::Record m = cjson(R"({"name":"x","type":"drug","units_per_pack":0,"generic_name":"g",
        "active_ingredients":[{"atc_code":"A01","ingredient_name_ar":"أ"},{"atc_code":"N02BE01","is_primary":1}]})");
    const auto fields = CatalogueMaterial::overviewFields(m);
    EXPECT_EQ(fields.first(), (CatalogueMaterial::Field{QStringLiteral("عدد الوحدات بالعبوة"), QStringLiteral("1")}));
    EXPECT_EQ(fields.last(), (CatalogueMaterial::Field{QStringLiteral("كود ATC"), QStringLiteral("N02BE01")}));
    EXPECT_EQ(CatalogueMaterial::subtitle(m), QStringLiteral("g"));
    EXPECT_EQ(CatalogueMaterial::compositionNote(m), QStringLiteral("تركيبة مركّبة (2 مواد فعالة)"));
    // Without a generic name the subtitle falls back to the type label, and a type other than
    // "drug" reads as a non-drug.
    EXPECT_EQ(CatalogueMaterial::subtitle(cjson(R"({"type":"x"})")), QStringLiteral("غير دواء"));
    EXPECT_EQ(CatalogueMaterial::overviewFields(cjson("{}")).last().value, QStringLiteral("—"));
}

TEST(CatalogueMaterialPanel, FetchesOnlyWebPictures)
{
    // Only http and https addresses come back from pictureAddress. Other schemes and an empty
    // address give an empty result, so a record cannot make the page open a local file or run a
    // script as its picture.
    const struct
    {
        const char *url;
        bool allowed;
    } cases[] = {{"https://img.example.com/a.png", true}, {"http://img.example.com/a.png", true},
                 {"file:///etc/passwd", false}, {"ftp://x/a.png", false}, {"javascript:alert(1)", false},
                 {"", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        js::Record m;
        m.insert(QStringLiteral("image_url"), QString::fromUtf8(c.url));
        EXPECT_EQ(!CatalogueMaterial::pictureAddress(m).isEmpty(), c.allowed);
    }
}

// --- alternatives ---------------------------------------------------------

TEST(AlternativesGrouping, GroupsByMatchTypeWithCountsAndMargins)
{
    using K = AlternativeEntry::Kind;
    struct Case
    {
        const char *reply;
        QList<K> kinds;
        QStringList texts; // headings and notes
        QList<int> margins; // of the headings
    };
    // The first heading has margin 0 and a later one 10, so when "exact" is empty the "partial"
    // heading moves up and takes 0. match_type decides which lists count: with "atc" a filled
    // same_category is ignored and only the note appears. The last case has no match_type and gets
    // the shorter note.
    const Case cases[] = {
        {R"({"match_type":"atc","exact":[{"name":"a"}],"partial":[{"name":"b"},{"name":"c"}]})",
         {K::heading, K::row, K::heading, K::row, K::row},
         {"نفس التركيبة الكاملة (1)", "تشترك بمادة فعالة (2)"}, {0, 10}},
        {R"({"match_type":"atc","exact":[],"partial":[{"name":"b"}]})", {K::heading, K::row},
         {"تشترك بمادة فعالة (1)"}, {0}},
        {R"({"match_type":"atc","same_category":[{"name":"z"}]})", {K::note}, {"لا توجد بدائل مسجَّلة حاليًا"}, {}},
        {R"({"match_type":"category","same_category":[{"name":"z"}]})", {K::heading, K::row}, {"من نفس القسم (1)"}, {0}},
        {R"({"same_category":[]})", {K::note}, {"لا توجد بدائل"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        const auto entries = AlternativesView::build(cjson(c.reply));
        QList<K> kinds;
        QStringList texts;
        QList<int> margins;
        for (const auto &e : entries) {
            kinds << e.kind;
            if (e.kind != K::row)
                texts << e.text;
            if (e.kind == K::heading)
                margins << e.topMargin;
        }
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(margins, c.margins);
    }
}

TEST(AlternativesGrouping, RowsCarryStrengthMakerPriceAndBarcodes)
{
    const auto entries = AlternativesView::build(cjson(R"({"match_type":"atc","exact":[
        {"name":"Adol","strength":"500 mg","manufacturer":"Julphar","default_sale_price":null,
         "barcode":"111","barcodes":["222","111"]}]})"));
    // Entry 0 is the group heading and entry 1 the material. ASSERT stops the test here, since
    // at(1) on a shorter list would be out of range.
    ASSERT_EQ(entries.size(), 2);
    const AlternativeEntry &row = entries.at(1);
    EXPECT_EQ(row.name, QStringLiteral("Adol"));
    EXPECT_EQ(row.strength, QStringLiteral("500 mg"));
    EXPECT_EQ(row.manufacturer, QStringLiteral("Julphar"));
    EXPECT_EQ(row.price, QStringLiteral("—"));
    // The main barcode comes first, then those of the list that are not there yet: 111 with [222,
    // 111] gives 111, 222.
    EXPECT_EQ(row.barcodes, (QStringList{QStringLiteral("111"), QStringLiteral("222")}));
}

// --- material requests ----------------------------------------------------

TEST(MaterialRequestChips, KeepOneChipPerCodeWhateverItsCase)
{
    MaterialRequestForm f;
    EXPECT_TRUE(f.addSubstance(cjson(R"({"code":"n02be01","name":"Paracetamol"})")));
    // Codes are trimmed and compared without regard to case, so " N02BE01 " is the same chip as
    // "n02be01". The first chip stays as it was: its name is still "Paracetamol", and its code is
    // shown in capitals.
    EXPECT_FALSE(f.addSubstance(cjson(R"({"code":" N02BE01 ","name":"Paracetamol again"})")));
    EXPECT_FALSE(f.addSubstance(cjson(R"({"code":"","name":"nothing"})")));
    EXPECT_TRUE(f.addSubstance(cjson(R"({"code":"M01AE01","name":"Ibuprofen"})")));
    ASSERT_EQ(f.ingredients().size(), 2);
    EXPECT_EQ(MaterialRequestForm::chipText(f.ingredients().at(0).toMap()), QStringLiteral("Paracetamol (N02BE01)"));
    // Removal is by position, and later chips move down: Ibuprofen was at index 1 and is now at 0.
    f.removeAt(0);
    EXPECT_EQ(MaterialRequestForm::chipText(f.ingredients().at(0).toMap()), QStringLiteral("Ibuprofen (M01AE01)"));
}

TEST(MaterialRequestBody, SendsBlanksAsNullAndRefusesANameless)
{
    MaterialRequestForm f;
    // A name of spaces alone counts as no name, so the check must look at the trimmed text.
    f.name = QStringLiteral("   ");
    EXPECT_EQ(f.refusal().value_or(QString()), QStringLiteral("أدخل اسم الدواء المطلوب"));
    f.name = QStringLiteral(" Augmentin ");
    f.barcode = QStringLiteral("  ");
    EXPECT_FALSE(f.refusal());
    const js::Record body = f.body();
    // All five keys are present in this order even when the user filled in only the name. Blank
    // fields go as null and the ingredients as an empty list, not left out.
    EXPECT_EQ(keysOfRecord(body),
              (QStringList{"name", "generic_name", "barcode", "image_url", "active_ingredients"}));
    EXPECT_EQ(body.value(QStringLiteral("name")).toString(), QStringLiteral("Augmentin"));
    EXPECT_TRUE(body.value(QStringLiteral("barcode")).isNull());
    EXPECT_TRUE(body.value(QStringLiteral("active_ingredients")).toArray().isEmpty());
}

TEST(MaterialRequestStatus, MapsEachStatusToItsBadge)
{
    using B = MaterialRequestForm::Badge;
    EXPECT_EQ(MaterialRequestForm::statusBadge(QStringLiteral("pending")), (B{"قيد المراجعة", "orange"}));
    EXPECT_EQ(MaterialRequestForm::statusBadge(QStringLiteral("approved")), (B{"تمت الموافقة ✓", "green"}));
    EXPECT_EQ(MaterialRequestForm::statusBadge(QStringLiteral("rejected")), (B{"مرفوض ✗", "red"}));
    // An unknown status is shown as it came, in gray, so a status added on the server still
    // appears as readable text.
    EXPECT_EQ(MaterialRequestForm::statusBadge(QStringLiteral("on_hold")), (B{"on_hold", "gray"}));
    // The 3 in the list is not a record and is dropped, leaving one request.
    EXPECT_EQ(MaterialRequestForm::requestsOf(cjson(R"({"requests":[{"name":"a"},3]})")).size(), 1);
}

// --- new material ----------------------------------------------------------

TEST(NewMaterialBody, KeepsItsKeyOrderAndSendsPricesAsNumbers)
{
    struct Case
    {
        const char *cost;
        const char *sale;
        const char *costJson;
        const char *saleJson;
    };
    // An empty price is null while "0" is the number 0, so "no price" and "free" stay apart.
    // Exponents are accepted, so "1e2" gives 100. Arabic digits and the Arabic decimal sign are
    // read too: "١٢٫٥" gives 12.5.
    const Case cases[] = {{"12", "12.5", "12", "12.5"}, {"", "0", "null", "0"}, {"1e2", "", "100", "null"},
                           {"١٢", "١٢٫٥", "12", "12.5"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cost);
        NewMaterialForm f;
        f.name = QStringLiteral(" شامبو ");
        f.strength = QStringLiteral(" ");
        f.cost = QString::fromUtf8(c.cost);
        f.sale = QString::fromUtf8(c.sale);
        const js::Record body = f.body(21);
        EXPECT_EQ(keysOfRecord(body), (QStringList{"category_id", "name", "barcode", "manufacturer", "strength",
                                                   "form", "default_cost_price", "default_sale_price", "image_url"}));
        EXPECT_EQ(body.value(QStringLiteral("name")).toString(), QStringLiteral("شامبو"));
        EXPECT_TRUE(body.value(QStringLiteral("strength")).isNull());
        // The JSON text is compared rather than the value, because it tells the number 12 from the
        // string "12" and null from 0.
        EXPECT_EQ(QString::fromUtf8(js::toJson(body.value(QStringLiteral("default_cost_price")))), QString::fromUtf8(c.costJson));
        EXPECT_EQ(QString::fromUtf8(js::toJson(body.value(QStringLiteral("default_sale_price")))), QString::fromUtf8(c.saleJson));
    }
}

TEST(NewMaterialBody, RefusesWhatCannotBeSent)
{
    NewMaterialForm f;
    EXPECT_EQ(f.refusal(21).value_or(QString()), QStringLiteral("الاسم مطلوب"));
    f.name = QStringLiteral("x");
    EXPECT_EQ(f.refusal(js::Value()).value_or(QString()), QStringLiteral("اختر قسمًا أولاً"));
    // These are beginnings of a number that a user may leave half typed. They must be refused, not
    // sent as null or 0, unlike an empty price, which is allowed.
    for (const char *bad : {"-", "e", "1e", "+"}) {
        f.cost = QString::fromUtf8(bad);
        EXPECT_TRUE(f.refusal(21).has_value()) << bad;
    }
    f.cost = QStringLiteral("3");
    EXPECT_FALSE(f.refusal(21));
}

TEST(NewMaterialConflict, ReadsTheConflictAnswerOnly)
{
    EXPECT_FALSE(NewMaterialForm::conflictOf(QStringLiteral("m"), cjson(R"({"message":"m"})")));
    EXPECT_FALSE(NewMaterialForm::conflictOf(QStringLiteral("m"), js::Value(QStringLiteral("text"))));
    // The flag is the number 1 and still counts as a conflict. conflicting_material is a list
    // here, not a record, so the conflict is reported without a material instead of being lost. A
    // plain message or a text body is no conflict at all.
    const auto c = NewMaterialForm::conflictOf(QStringLiteral("m"), cjson(R"({"barcode_conflict":1,"conflicting_material":[1]})"));
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->material);
}

// --- tree ------------------------------------------------------------------

TEST(CategoryTreeCode, ReadsTheAtcCodeAtTheStartOfAName)
{
    // The code must start the name and be followed by a space, a long dash and a space. A hyphen,
    // a missing space after the dash or a space in front gives no code, and so does the
    // eight-character N02BE01X.
    const struct
    {
        const char *name;
        const char *code; // "" = none
    } cases[] = {{"N02BE — أنيليدات", "N02BE"},   {"N02BE - أنيليدات", ""},   {"N02BE01X — x", ""},
                 {"A — الجهاز الهضمي", "A"},      {" N02 — x", ""},           {"N02BE —x", ""},
                 {"مسكنات", ""},                  {"", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CategoryTreeModel::codeOf(QString::fromUtf8(c.name)).value_or(QString()), QString::fromUtf8(c.code));
    }
    // Valid codes stop at a level of the ATC scheme, which gives lengths 1, 3, 4, 5 or 7, in
    // either case. "N2" and "N02BE1" stop inside a level, "N02BE012" is too long, and the dots and
    // the slash would change a request path.
    for (const char *good : {"A", "N02", "N02B", "N02BE", "n02be01"})
        EXPECT_TRUE(CategoryTreeModel::isAtcCode(QString::fromUtf8(good))) << good;
    for (const char *bad : {"", "N2", "N02BE1", "N02BE012", "..", "N02/BE", "1A"})
        EXPECT_FALSE(CategoryTreeModel::isAtcCode(QString::fromUtf8(bad))) << bad;
}

// Holds a drug tree with nested, childless and oddly coded categories, and a non-drug tree with
// one category. The third argument, 20, is the non-drug root that new categories fall back to.
class CategoryTreeFlatten : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model.setTrees(cjson(R"({"l":[
            {"id":1,"name":"N — الجهاز العصبي","children":[
                {"id":2,"name":"N02BE — أنيليدات"},
                {"id":3,"name":"N02BB — بيرازولونات","children":[{"id":4,"name":"فرع"}]}]},
            {"id":5,"name":"مسكنات عامة"},
            {"id":6,"name":"XYZ1234 — code only"}]})").value(QStringLiteral("l")).toArray(),
                       cjson(R"({"l":[{"id":21,"name":"D02 — كريمات","children":[]}]})").value(QStringLiteral("l")).toArray(),
                       20);
    }

    // Turns each row into one string so a whole view can be compared at once: "indent|arrow|label"
    // for a category, "leaf indent|label" plus the code for a leaf, the bare label for a heading,
    // and " *" at the end when selected.
    QStringList shape(const CategoryTreeModel::Selection &sel = {}) const
    {
        QStringList out;
        for (const auto &r : model.rows(sel)) {
            QString s = r.label;
            if (r.kind == CategoryTreeModel::Row::Kind::category)
                s = QString::number(r.indent) + u'|' + r.arrow + u'|' + s;
            else if (r.kind == CategoryTreeModel::Row::Kind::leaf)
                s = QStringLiteral("leaf ") + QString::number(r.indent) + u'|' + s + r.code;
            if (r.selected)
                s += QStringLiteral(" *");
            out << s;
        }
        return out;
    }

    CategoryTreeModel model;
};

TEST_F(CategoryTreeFlatten, ShowsOpenSubtreesAndArrowsOnlyWhereSomethingOpens)
{
    // Category 5 has neither children nor a code, so it has no arrow. Category 6 has no children
    // either, but its name starts with a code, so it can be opened.
    EXPECT_EQ(shape(), (QStringList{"💊 الأدوية (عرض فقط)", "8|▸|N — الجهاز العصبي", "8||مسكنات عامة",
                                    "8|▸|XYZ1234 — code only", "🧴 غير الأدوية (قابلة للتعديل)",
                                    "8||D02 — كريمات"}));
    // toggle returns the code to load, or nothing when no request is needed. Opening category 1
    // only shows its children, each one level deeper: the indent goes from 8 to 22, and to 36
    // below that.
    EXPECT_FALSE(model.toggle(QStringLiteral("1"), QStringLiteral("N"), false));
    EXPECT_EQ(shape().mid(1, 4), (QStringList{"8|▾|N — الجهاز العصبي", "22|▸|N02BE — أنيليدات",
                                              "22|▸|N02BB — بيرازولونات", "8||مسكنات عامة"}));
}

TEST_F(CategoryTreeFlatten, AtcCategoriesLoadTheirSubstancesOnceAndShareTheCache)
{
    model.toggle(QStringLiteral("1"), QStringLiteral("N"), false);
    // First opening: a request, a loading line.
    EXPECT_EQ(model.toggle(QStringLiteral("2"), QStringLiteral("N02BE"), true).value_or(QString()), QStringLiteral("N02BE"));
    EXPECT_TRUE(model.isLoading(QStringLiteral("N02BE")));
    EXPECT_TRUE(shape().contains(QStringLiteral("leaf 36|جارٍ التحميل...")));
    // Storing the answer replaces the loading line with the substances, under the same category at
    // indent 36.
    model.setSubstances(QStringLiteral("N02BE"), {{QStringLiteral("N02BE01"), QStringLiteral("Paracetamol")}});
    CategoryTreeModel::Selection sel;
    sel.substanceCode = QStringLiteral("N02BE01");
    EXPECT_TRUE(shape(sel).contains(QStringLiteral("leaf 36|• Paracetamol N02BE01 *")));
    // Closing and opening again asks nothing.
    EXPECT_FALSE(model.toggle(QStringLiteral("2"), QStringLiteral("N02BE"), true));
    EXPECT_FALSE(model.toggle(QStringLiteral("2"), QStringLiteral("N02BE"), true));
    // A code that is no ATC code never reaches a request: no substances.
    EXPECT_FALSE(model.toggle(QStringLiteral("6"), QStringLiteral("XYZ1234"), true));
    EXPECT_TRUE(shape().contains(QStringLiteral("leaf 22|لا توجد مواد فعالة مسجّلة لهذا الكود بعد")));
    // A failed load is stored as an empty list.
    model.toggle(QStringLiteral("3"), QStringLiteral("N02BB"), false);
    EXPECT_TRUE(shape().contains(QStringLiteral("36||فرع")));
}

TEST_F(CategoryTreeFlatten, ANewCategoryGoesUnderTheSelectedNonDrugCategoryElseTheRoot)
{
    CategoryTreeModel::Selection sel;
    EXPECT_EQ(model.parentForNewCategory(sel).toInteger(), 20);
    // A selected drug category cannot be the parent, since that tree is only for viewing, so the
    // answer stays the root, 20. Only a non-drug selection is used, as with 21 below.
    sel.categoryId = QStringLiteral("1");
    sel.categoryType = QStringLiteral("drug");
    EXPECT_EQ(model.parentForNewCategory(sel).toInteger(), 20);
    sel.categoryId = QStringLiteral("21");
    sel.categoryType = QStringLiteral("non_drug");
    EXPECT_EQ(model.parentForNewCategory(sel).toString(), QStringLiteral("21"));
    EXPECT_TRUE(shape(sel).contains(QStringLiteral("8||D02 — كريمات *")));
}

TEST(CategoryTreeSubstances, ReadsTheResultsList)
{
    const auto list = CategoryTreeModel::substancesOf(cjson(R"({"results":[{"code":"N02BE01","name":"Paracetamol"},{"code":5}]})"));
    ASSERT_EQ(list.size(), 2);
    // A numeric code is read as text, so 5 becomes "5" and the entry is kept even without a name.
    // A reply without "results" gives an empty list.
    EXPECT_EQ(list.at(1).code, QStringLiteral("5"));
    EXPECT_TRUE(CategoryTreeModel::substancesOf(cjson("{}")).isEmpty());
}

} // namespace
