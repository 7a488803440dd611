#include "stock_models_fixture.h"

#include "models/kit/number_reader.h"
#include "models/stock/stock_count_model.h"

using namespace vamlor;
using namespace vamlor::test::stockmodels;
using namespace Qt::StringLiterals;
using models::StockCountModel;

namespace {

class StockCount : public StockModelsTest
{
protected:
    void SetUp() override
    {
        StockModelsTest::SetUp();
        putItems({R"({"id":"a","pharmacyId":7,"name":"Cream","barcode":"111","barcodes":["112"],"qty":4,"unitCostPrice":5,"expiryDate":"2026-01-01"})",
                  R"({"id":"b","pharmacyId":7,"name":"Gel","barcode":"222","qty":4,"unitCostPrice":2})",
                  R"({"id":"c","pharmacyId":7,"name":"Soap","barcode":"333","qty":3})"});
    }
    static QString lineSummary(const StockCountModel &m)
    {
        QStringList out;
        for (const Value &v : m.lines()) {
            const Record l = v.toMap();
            out << js::jsStr(l.value(u"barcode"_s)) + u'=' + js::jsStr(l.value(u"qty"_s)) + u'@' +
                       js::jsStr(l.value(u"expiry"_s)) + u'#' + js::jsStr(l.value(u"stockId"_s));
        }
        return out.join(u' ');
    }
};

TEST_F(StockCount, ScansMergeByExactBarcode)
{
    StockCountModel m(7, {});
    EXPECT_TRUE(m.addScan(u"111"_s, u"1"_s, u""_s).ok);
    m.addScan(u" 111 "_s, u"1"_s, u"2026-05-01"_s);
    m.addScan(u"111"_s, u"0"_s, u""_s);   // counts 1
    m.addScan(u"112"_s, u"2.5"_s, u""_s); // an alternative barcode of a
    m.addScan(u"222"_s, u"-3"_s, u""_s);
    m.addScan(u"abc"_s, u"x"_s, u""_s);
    m.addScan(u"ABC"_s, u"1"_s, u""_s);
    m.addScan(u"   "_s, u"1"_s, u""_s);
    EXPECT_EQ(lineSummary(m), u"111=3@2026-05-01#a 112=2.5@#a 222=1@#b abc=1@#null ABC=1@#null"_s);
    const auto unknown = m.addScan(u"zzz"_s, u"1"_s, u""_s);
    EXPECT_FALSE(unknown.ok);
    EXPECT_TRUE(unknown.lookUp);
    EXPECT_EQ(unknown.status, u"⏳ غير موجود في مخزون الصيدلية — جارٍ البحث في شجرة المواد…"_s);
}

TEST_F(StockCount, CatalogueAnswerForAReplacedCountIsDropped)
{
    StockCountModel m(7, {});
    m.addScan(u"zzz"_s, u"1"_s, u""_s);
    const int gen = m.generation();
    m.startNew();
    EXPECT_FALSE(m.applyCatalogueItem(gen, u"zzz"_s, rec(R"({"id":"c","name":"Soap"})"), true));
    m.addScan(u"zzz"_s, u"1"_s, u""_s);
    const auto status = m.applyCatalogueItem(m.generation(), u"zzz"_s, rec(R"({"id":"c","name":"Soap"})"), true);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text, u"✓ Soap — أُضيف من شجرة المواد إلى المخزون"_s);
    EXPECT_EQ(lineSummary(m), u"zzz=1@#c"_s);
}

TEST_F(StockCount, ReportDifferences)
{
    StockCountModel m(7, {});
    for (int i = 0; i < 4; ++i)
        m.addScan(u"111"_s, u"1"_s, u""_s);
    m.addScan(u"222"_s, u"6"_s, u""_s);
    m.addScan(u"333"_s, u"1"_s, u""_s);
    m.addScan(u"nope"_s, u"1"_s, u""_s);
    ASSERT_TRUE(m.openReport());
    const auto &rows = m.reportRows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(StockCountModel::diffLabel(rows[0]), u"مطابق"_s);
    EXPECT_FALSE(rows[0].apply);
    EXPECT_EQ(StockCountModel::diffLabel(rows[1]), u"+2 زيادة"_s);
    EXPECT_TRUE(rows[1].apply);
    EXPECT_EQ(StockCountModel::diffLabel(rows[2]), u"-2 نقصان"_s);
    EXPECT_EQ(StockCountModel::diffLabel(rows[3]), u"—"_s);
    EXPECT_EQ(m.unregisteredRows(), 1);
    m.setCounted(1, u"4"_s);
    EXPECT_FALSE(m.reportRows()[1].apply);
    m.setCounted(1, u"7"_s);
    EXPECT_TRUE(m.reportRows()[1].apply);
    // The row's own expiry is the item's when none was scanned.
    EXPECT_EQ(rows[0].expiry, u"2026-01-01"_s);
}

TEST_F(StockCount, ApprovedOnceThenReadOnly)
{
    StockCountModel m(7, {});
    m.addScan(u"222"_s, u"6"_s, u""_s);
    ASSERT_TRUE(m.openReport());
    const auto first = m.approve();
    ASSERT_TRUE(first) << first.msg().toStdString();
    EXPECT_EQ(first.value().first, u"تم اعتماد تسوية جرد لـ 1 صنف"_s);
    EXPECT_EQ(stockItem("b").value(u"qty"_s), Value(6));
    EXPECT_TRUE(m.isApproved());

    // Sales go on after the count; approving again, here or after reopening
    // the saved count, would set the quantity back to 6.
    db().adjustQty(u"b"_s, -2);
    EXPECT_FALSE(m.approve());
    StockCountModel reopened(7, {});
    ASSERT_TRUE(reopened.load(m.session().value(u"id"_s)));
    EXPECT_TRUE(reopened.isApproved());
    ASSERT_TRUE(reopened.openReport());
    EXPECT_FALSE(reopened.approve());
    reopened.setCounted(0, u"1"_s);
    EXPECT_EQ(reopened.reportRows()[0].counted, u"6"_s);
    EXPECT_FALSE(reopened.addScan(u"222"_s, u"1"_s, u""_s).added);
    EXPECT_FALSE(reopened.saveDraft());
    EXPECT_EQ(stockItem("b").value(u"qty"_s), Value(4));
    // Exactly one count movement and one adjustment entry.
    int counts = 0;
    for (const Value &v : db().getMovements(7))
        counts += v.toMap().value(u"reason"_s).toString().startsWith(u"تسوية جرد"_s) ? 1 : 0;
    EXPECT_EQ(counts, 1);
}

TEST_F(StockCount, ExpiryOnlyChangeIsAppliedButNotCounted)
{
    StockCountModel m(7, {});
    m.addScan(u"111"_s, u"4"_s, u"2027-06-30"_s);
    ASSERT_TRUE(m.openReport());
    EXPECT_FALSE(m.reportRows()[0].apply);
    m.setApply(0, true);
    const auto done = m.approve();
    ASSERT_TRUE(done);
    EXPECT_EQ(done.value().first, u"لا توجد فروقات معتمدة لتسجيلها"_s);
    EXPECT_EQ(stockItem("a").value(u"expiryDate"_s), Value(u"2027-06-30"_s));
    EXPECT_EQ(stockItem("a").value(u"qty"_s), Value(4));
}

TEST_F(StockCount, OnlyUnregisteredRowsApproveWithTheInfoToast)
{
    StockCountModel m(7, {});
    m.addScan(u"nope"_s, u"1"_s, u""_s);
    ASSERT_TRUE(m.openReport());
    const auto done = m.approve();
    ASSERT_TRUE(done);
    EXPECT_EQ(done.value(), qMakePair(u"لا توجد فروقات معتمدة لتسجيلها"_s, false));
    EXPECT_TRUE(m.isApproved());
}

TEST_F(StockCount, TwoBarcodesOfOneItemAddUp)
{
    StockCountModel m(7, {});
    m.addScan(u"111"_s, u"3"_s, u""_s);
    m.addScan(u"112"_s, u"2"_s, u""_s);
    ASSERT_TRUE(m.openReport());
    ASSERT_TRUE(m.approve());
    EXPECT_EQ(stockItem("a").value(u"qty"_s), Value(5));
}

TEST_F(StockCount, ScopeAndZeroingUnscanned)
{
    EXPECT_EQ(StockCountModel::decodeScope(uR"(["a","c"])"_s), QStringList({u"a"_s, u"c"_s}));
    EXPECT_FALSE(StockCountModel::decodeScope(u"{bad"_s));
    EXPECT_FALSE(StockCountModel::decodeScope(uR"({"a":1})"_s));
    StockCountModel m(7, {u"a"_s, u"b"_s, u"c"_s});
    m.addScan(u"111"_s, u"4"_s, u""_s);
    ASSERT_TRUE(m.openReport());
    EXPECT_TRUE(m.hasScope());
    EXPECT_EQ(idsOf(m.unscannedItems()), u"b,c"_s);
    m.setZeroUnscanned(true);
    EXPECT_TRUE(m.unscannedItems().isEmpty());
    ASSERT_EQ(m.reportRows().size(), 3);
    EXPECT_TRUE(m.reportRows()[1].unscanned);
    EXPECT_TRUE(m.reportRows()[1].apply);
    EXPECT_EQ(StockCountModel::diffLabel(m.reportRows()[2]), u"-3 نقصان"_s);
    ASSERT_TRUE(m.approve());
    EXPECT_EQ(stockItem("c").value(u"qty"_s), Value(0));
    // Unscanned rows never become lines of the count.
    EXPECT_EQ(lineSummary(m), u"111=4@2026-01-01#a"_s);
}

class StockCountOverflow : public StockCount, public ::testing::WithParamInterface<const char *>
{
};

// A count the books cannot take is refused where it is typed, at the scanner
// and in the report, and the shelf keeps its quantity.
TEST_P(StockCountOverflow, IsRefusedAndTheShelfKeepsItsQuantity)
{
    const QString typed = QString::fromUtf8(GetParam());
    StockCountModel m(7, {});
    const StockCountModel::Scan scan = m.addScan(u"222"_s, typed, u""_s);
    EXPECT_FALSE(scan.added);
    EXPECT_FALSE(scan.ok);
    EXPECT_EQ(scan.status, models::NumberReader::notANumberMessage());
    EXPECT_TRUE(m.lines().isEmpty());

    m.addScan(u"222"_s, u"6"_s, u""_s);
    m.setLineQty(0, typed);
    EXPECT_EQ(lineSummary(m), u"222=6@#b"_s);
    ASSERT_TRUE(m.openReport());
    m.setCounted(0, typed);
    EXPECT_EQ(m.approve().msg(), models::NumberReader::notANumberMessage());
    EXPECT_FALSE(m.isApproved());
    EXPECT_EQ(stockItem("b").value(u"qty"_s), Value(4));
    EXPECT_TRUE(db().getStockCounts(7).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Count, StockCountOverflow,
                         ::testing::Values("1e400", "1e308", "-1e400", "Infinity", "1e13"),
                         vamlor::test::CaseName());

TEST_F(StockCount, ArabicIndicDigitsCountAsTheirDigits)
{
    StockCountModel m(7, {});
    m.addScan(u"222"_s, u"٦"_s, u""_s);
    ASSERT_TRUE(m.openReport());
    m.setCounted(0, u"٧"_s);
    ASSERT_TRUE(m.approve());
    EXPECT_EQ(stockItem("b").value(u"qty"_s), Value(7));
}

TEST_F(StockCount, DraftsKeepTheirIdAndTitle)
{
    StockCountModel m(7, {});
    EXPECT_EQ(m.openReport().msg(), u"لم تُضَف أي أصناف للجرد بعد"_s);
    m.addScan(u"111"_s, u"1"_s, u""_s);
    EXPECT_EQ(m.sectionTitle(), u"📋 جرد جديد — امسح الباركود"_s);
    ASSERT_TRUE(m.saveDraft());
    const Value id = m.session().value(u"id"_s);
    EXPECT_TRUE(id.toString().startsWith(u"sc"_s));
    EXPECT_EQ(m.sectionTitle(), u"📋 متابعة جرد — بدأ بتاريخ 2025-03-08"_s);
    ASSERT_TRUE(m.saveDraft());
    EXPECT_EQ(m.session().value(u"id"_s), id);
    EXPECT_EQ(db().getStockCounts(7).size(), 1);
    m.deleteCount(id);
    EXPECT_TRUE(m.session().value(u"id"_s).isNull());
}

} // namespace
