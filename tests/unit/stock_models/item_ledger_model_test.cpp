/*
 * Checks the item ledger page: text goes in as a query, show() resolves it to one item of pharmacy
 * 7 or refuses with a message, and the tiles, totals, info line and rows are read from the model
 * afterwards. Both items are stored anew for each test, and only the second has stock.
 */
#include "stock_models_fixture.h"

#include "models/stock/item_ledger_model.h"

using namespace vamlor;
using namespace vamlor::test::stockmodels;
using namespace Qt::StringLiterals;
using models::ItemLedgerModel;

namespace {

class ItemLedgerPage : public StockModelsTest
{
protected:
    void SetUp() override
    {
        StockModelsTest::SetUp();
        putItems({R"({"id":"p","pharmacyId":7,"name":"Panadol Extra","barcode":"100","qty":0})",
                  R"({"id":"e","pharmacyId":7,"name":" panadol ","barcode":"200","qty":6,"unitCostPrice":3,"manufacturer":"GSK"})"});
    }
};

TEST_F(ItemLedgerPage, ExactNameBeatsAnEarlierPartialMatch)
{
    ItemLedgerModel m(7, u"PANADOL"_s);
    ASSERT_TRUE(m.show());
    // "e" matches once trimmed and compared without case; "p" merely contains the query but is
    // stored first, so stopping at the first partial hit would open the wrong item.
    EXPECT_EQ(m.chosen()->value(u"id"_s), Value(u"e"_s));
    EXPECT_EQ(m.fieldText, u" panadol "_s);
    EXPECT_EQ(m.tileValues().first(), u"6"_s);
    EXPECT_EQ(m.infoLine(), u"باركود: 200 · 🏭 GSK"_s);
}

TEST_F(ItemLedgerPage, RefusalsAndEmptyPage)
{
    ItemLedgerModel m(7, std::nullopt);
    EXPECT_EQ(m.show().msg(), u"اختر صنفًا من القائمة"_s);
    m.fieldText = u"zzz"_s;
    EXPECT_EQ(m.show().msg(), u"لم يوجد صنف"_s);
    EXPECT_EQ(m.tileValues(), QStringList(4, u"—"_s));
    EXPECT_EQ(m.totals(), QStringList(3, u"0"_s));
    EXPECT_TRUE(m.rows().isEmpty());
}

TEST_F(ItemLedgerPage, SuggestionsPutActiveItemsFirst)
{
    ItemLedgerModel m(7, std::nullopt);
    m.search();
    EXPECT_EQ(idsOf(m.suggestions()), u"e,p"_s);
    EXPECT_EQ(m.suggestionTexts(m.suggestions().at(1).toMap()).second, u"باركود: 100 · المتوفر: 0 · بلا حركة"_s);
}

TEST_F(ItemLedgerPage, WriteOffShowsAsAnEvent)
{
    ASSERT_TRUE(db().writeOffStock(7, u"e"_s, 2, u"تلف في التخزين"_s));
    ItemLedgerModel m(7, u"200"_s);
    ASSERT_TRUE(m.show());
    const QList<ItemLedgerModel::Row> rows = m.rows();
    // No document explains the 6 units, so they appear as an opening row before the event: 6 - 2 =
    // 4.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].balance, u"6"_s);
    EXPECT_EQ(rows[0].ref, u"رصيد سابق لأول مستند مسجَّل"_s);
    EXPECT_EQ(rows[1].type, u"إتلاف"_s);
    EXPECT_EQ(rows[1].badge, u"red"_s);
    EXPECT_EQ(rows[1].in, u"—"_s);
    EXPECT_EQ(rows[1].out, u"2"_s);
    EXPECT_EQ(rows[1].balance, u"4"_s);
}

} // namespace
