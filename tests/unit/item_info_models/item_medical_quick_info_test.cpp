// The drug monograph of a stock item, its quick card, the reorder flag, the
// ledger link and the price history.

#include "item_info_fixture.h"

#include "models/pos/item_medical_info.h"
#include "models/pos/item_quick_info.h"
#include "support/settle.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::test::iteminfo;
using models::ItemMedicalInfo;
using models::ItemQuickInfo;

namespace {

// The code inside is the same for every monograph built here. What decides which one is found is
// the key under which a test files it, so the same body also serves for A02BC01.
Record monographOf(const char *sections, const char *lang = "ar")
{
    Record m = jrec(R"({"code":"M01AE01","source":"fda","title":"Ibuprofen"})");
    m.insert(QStringLiteral("lang"), QString::fromLatin1(lang));
    m.insert(QStringLiteral("sections"), jrec(sections));
    return m;
}

TEST_F(ItemInfoTest, ThePrimaryIngredientsMonographOpensOnItsFirstSection)
{
    const Record item = addItem(R"({"name":"Combo","materialId":"4"})");
    // The primary ingredient stands second on purpose: taking the first in the list would ask for
    // caffeine. It has just an Arabic name, which is therefore the one expected in the request.
    catalogue.materials.insert(QStringLiteral("4"), jrec(R"({"active_ingredients":[
        {"ingredient_name_en":"Caffeine","atc_code":"N06BC01"},
        {"is_primary":1,"ingredient_name_ar":"إيبوبروفين","atc_code":"M01AE01"}]})"));
    // Of three sections, the empty indications gets no tab. That leaves two tabs, with dosage
    // first.
    catalogue.monographs.insert(QStringLiteral("M01AE01"), monographOf(R"({"indications":"","dosage":"400 mg","warnings":"W"})", "en"));
    ItemMedicalInfo info(&catalogue);
    // A tab chosen before the load must not carry over, although warnings exists in this monograph
    // too.
    info.setTab(QStringLiteral("warnings"));
    ASSERT_TRUE(test::settle(info.load(item)).ok());
    // contains() compares whole entries, so this looks for a search with an empty text. The item
    // is linked and has no barcode, so nothing should be searched for.
    EXPECT_FALSE(catalogue.calls.contains(QStringLiteral("search:")));
    EXPECT_TRUE(catalogue.calls.contains(QStringLiteral("monograph:M01AE01|إيبوبروفين")));
    ASSERT_TRUE(info.monograph().has_value());
    EXPECT_EQ(info.tab(), QStringLiteral("dosage")) << "each monograph opens on its own first section";
    EXPECT_EQ(info.sectionText(), QStringLiteral("400 mg"));
    EXPECT_TRUE(info.isLeftToRight());
    EXPECT_TRUE(info.message().isEmpty());
    EXPECT_EQ(info.tabs().size(), 2);
}

TEST_F(ItemInfoTest, MedicalMessagesForEveryWayALoadEnds)
{
    // One model goes through all the loads below, so each of them must replace the message and the
    // error flag that the one before left behind.
    ItemMedicalInfo info(&catalogue);
    // Found by barcode only when the result carries it; else by name.
    const Record byName = addItem(R"({"name":"Named","barcode":"777"})");
    // The search for 777 returns an item with barcode 778, so the hit is rejected and the name is
    // tried next. It leads to material 6, whose ingredient has a code and no name.
    catalogue.searches.insert(QStringLiteral("777"), jrec(R"({"results":[{"id":1,"barcode":"778"}]})"));
    catalogue.idOfItem.insert(QStringLiteral("Named"), Value(QStringLiteral("6")));
    catalogue.materials.insert(QStringLiteral("6"), jrec(R"({"active_ingredients":[{"atc_code":"A02BC01"}]})"));
    // A section holding a single blank counts as empty, so a monograph that was found can still
    // end in the "no information" message.
    catalogue.monographs.insert(QStringLiteral("A02BC01"), monographOf(R"({"indications":" "})"));
    ASSERT_TRUE(test::settle(info.load(byName)).ok());
    EXPECT_TRUE(catalogue.calls.contains(QStringLiteral("byName:Named")));
    EXPECT_TRUE(catalogue.calls.contains(QStringLiteral("monograph:A02BC01|A02BC01"))) << "the code names a nameless substance";
    EXPECT_EQ(info.message(), QStringLiteral("لا تتوفر معلومات طبية لهذه المادة حاليًا."));
    EXPECT_FALSE(info.isError());

    const Record unknown = addItem(R"({"name":"Nowhere"})");
    ASSERT_TRUE(test::settle(info.load(unknown)).ok());
    EXPECT_EQ(info.message(), QStringLiteral("لم يُعثر على هذا الصنف في شجرة المواد المشتركة"));

    const Record noIngredient = addItem(R"({"name":"Plain","materialId":"8"})");
    // The material is found here but lists no ingredients, which has to read differently from an
    // item the catalogue does not know.
    catalogue.materials.insert(QStringLiteral("8"), jrec(R"({"name":"Plain"})"));
    ASSERT_TRUE(test::settle(info.load(noIngredient)).ok());
    EXPECT_EQ(info.message(), QStringLiteral("لا توجد مادة فعالة مسجَّلة لهذا الصنف في شجرة المواد"));

    const Record gone = addItem(R"({"name":"Gone","materialId":"9"})");
    catalogue.failures.insert(QStringLiteral("material:9"), 404);
    ASSERT_TRUE(test::settle(info.load(gone)).ok());
    EXPECT_EQ(info.message(), QStringLiteral("المادة غير موجودة."));
    EXPECT_FALSE(info.isError()) << "a 404 is information, in grey";

    // The same request now fails with 500. The exception's text is put after a general prefix,
    // whereas the 404 above showed its text alone.
    catalogue.failures.insert(QStringLiteral("material:9"), 500);
    ASSERT_TRUE(test::settle(info.load(gone)).ok());
    EXPECT_EQ(info.message(), QStringLiteral("تعذّر تحميل المعلومات الطبية: خطأ في الخادم"));
    EXPECT_TRUE(info.isError());
}

TEST_F(ItemInfoTest, QuickCardAndTheReorderFlag)
{
    const Record item = addItem(R"({"name":"Brufen 400","barcode":"123","strength":"400 mg","qty":10,
        "reservedQty":3,"unitSalePrice":1500,"needsReorder":true})");
    const Value id = item.value(QStringLiteral("id"));
    const auto card = ItemQuickInfo::card(kItemPid, id);
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(card->title, QStringLiteral("Brufen 400"));
    EXPECT_EQ(card->barcode, QStringLiteral("123"));
    ASSERT_EQ(card->facts.size(), 7);
    EXPECT_EQ(card->facts.at(1).second, QStringLiteral("—"));
    EXPECT_EQ(card->facts.at(2).second, QStringLiteral("400 mg"));
    // Available is the quantity less what is reserved: 10 - 3 = 7.
    EXPECT_EQ(card->facts.at(6), qMakePair(QStringLiteral("المتوفر"), QStringLiteral("7")));
    EXPECT_EQ(card->reorderLabel, QStringLiteral("✅ مُدرَج ضمن أصناف يجب طلبها — إزالة"));

    const auto toggled = [](const Value &stockId) {
        const auto settled = test::settle(ItemQuickInfo::toggleNeedsReorder(kItemPid, stockId));
        // A task that did not finish becomes a refusal with a text, so that it cannot pass for the
        // silent refusal with an empty message expected below.
        return settled.value.value_or(acc::OpResult<QString>::refused(QStringLiteral("not settled")));
    };
    // The item starts out flagged, so the first toggle takes it off the list and the second puts
    // it back.
    EXPECT_EQ(toggled(id).value(), QStringLiteral("أُزيل الصنف من قائمة أصناف يجب طلبها"));
    EXPECT_EQ(toggled(id).value(), QStringLiteral("أُضيف الصنف إلى قائمة أصناف يجب طلبها"));
    const acc::OpResult<QString> gone = toggled(Value(QStringLiteral("st-gone")));
    EXPECT_FALSE(gone.isOk());
    EXPECT_EQ(gone.msg(), QString()) << "a gone item is refused silently";
    EXPECT_FALSE(ItemQuickInfo::card(Value(8), id).has_value()) << "another pharmacy's item opens nothing";
}

TEST(ItemLedgerLink, AnArabicNameWithBlanksArrivesIntact)
{
    // The ampersand matters as much as the blanks: left unencoded, it would end the item parameter
    // and cut the name off before "co".
    const QString name = QStringLiteral("بانادول اكسترا 500 ملغ & co");
    const QString location = ItemQuickInfo::ledgerLocation(name);
    ASSERT_TRUE(location.startsWith(QStringLiteral("/app/item-ledger?item=")));
    EXPECT_FALSE(location.contains(u' '));
    const QUrlQuery query(location.mid(location.indexOf(u'?') + 1));
    QString decoded = query.queryItemValue(QStringLiteral("item"), QUrl::FullyDecoded);
    // QUrlQuery leaves a plus as it is, so plus signs standing for blanks are turned back by hand.
    // This works because the name itself contains no plus.
    decoded.replace(u'+', u' ');
    EXPECT_EQ(decoded, name);
}

TEST(ItemPriceHistory, NewestFirstWithCostRowsOnlyWhenShown)
{
    // The history is stored oldest first and ends with an entry that is not a record. That one is
    // skipped, so four entries give three rows, with March at the top.
    const Record item = jrec(R"({"priceHistory":[
        {"date":"2026-01-01T10:00:00Z","from":100,"to":120,"reason":"تحديث"},
        {"date":"2026-02-01T10:00:00Z","from":120,"to":120,"costFrom":80,"costTo":90},
        {"date":"2026-03-01T10:00:00Z","from":120,"to":110}, "junk"]})");
    const auto shown = ItemQuickInfo::priceHistory(item, false);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_FALSE(shown.at(0).saleRose);
    EXPECT_EQ(shown.at(0).saleText, QStringLiteral("120.00 ← ▼ 110.00 ل.س"));
    EXPECT_TRUE(shown.at(1).costShown);
    // February went from 120 to 120 in the sale price, so it is listed for its cost alone, which
    // rose from 80 to 90.
    EXPECT_FALSE(shown.at(1).saleChanged);
    EXPECT_EQ(shown.at(1).costText, QStringLiteral("80.00 ← ▲ 90.00 ل.س"));
    EXPECT_TRUE(shown.at(2).saleRose);
    EXPECT_EQ(shown.at(2).reason, QStringLiteral("تحديث"));

    // With costs hidden, February has nothing left to show and drops out, which leaves two rows of
    // three.
    const auto hidden = ItemQuickInfo::priceHistory(item, true);
    ASSERT_EQ(hidden.size(), 2) << "a change of the purchase price alone is not listed";
    for (const auto &e : hidden)
        EXPECT_FALSE(e.costShown);
    EXPECT_TRUE(ItemQuickInfo::priceHistory(jrec("{}"), false).isEmpty());
}

TEST(ItemPriceHistory, LatestPriceDate)
{
    // The item's own priceUpdatedAt goes before the history. Without it the date of the last entry
    // counts, by position and without parsing, and an entry that is not a record gives an empty
    // text.
    EXPECT_EQ(ItemQuickInfo::lastPricedAt(jrec(R"({"priceUpdatedAt":"2026-03-02","priceHistory":[{"date":"x"}]})")),
              QStringLiteral("2026-03-02"));
    EXPECT_EQ(ItemQuickInfo::lastPricedAt(jrec(R"({"priceHistory":[{"date":"a"},{"date":"b"}]})")), QStringLiteral("b"));
    EXPECT_EQ(ItemQuickInfo::lastPricedAt(jrec(R"({"priceHistory":["b"]})")), QString());
    EXPECT_EQ(ItemQuickInfo::lastPricedAt(jrec("{}")), QString());
}

} // namespace
