/*
 * Checks a stock count from scanning to approval. Scans build the lines of a session, openReport()
 * compares them with the book quantities, and approve() writes the marked differences to the stock
 * and closes the count for good. Line and report row edits can come in between, and drafts can be
 * saved and loaded again. A scan that matches no item asks for a catalogue search, whose answer
 * carries the generation of the count it was made for.
 */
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
        // Cream has two barcodes and an expiry date, Gel has one of each price and quantity but no
        // expiry, and Soap has no cost price. The book quantities 4, 4 and 3 are the base of the
        // differences below.
        putItems({R"({"id":"a","pharmacyId":7,"name":"Cream","barcode":"111","barcodes":["112"],"qty":4,"unitCostPrice":5,"expiryDate":"2026-01-01"})",
                  R"({"id":"b","pharmacyId":7,"name":"Gel","barcode":"222","qty":4,"unitCostPrice":2})",
                  R"({"id":"c","pharmacyId":7,"name":"Soap","barcode":"333","qty":3})"});
    }
    // Writes each line as barcode=quantity@expiry#item, in the order of the lines, so that a
    // single comparison covers merging, order and linking. An unregistered line ends in #null.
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

// Quantities that are zero, negative or unreadable count as 1, so the three scans of 111 make 1 +
// 1 + 1 = 3. An expiry once scanned is not wiped by a later scan without one. Lines merge by
// barcode and not by item, which keeps 112 apart from 111; case matters, and a blank code adds
// nothing.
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
    // Not ok here does not mean lost: the line is kept without an item, and lookUp tells the
    // caller to search the catalogue.
    const auto unknown = m.addScan(u"zzz"_s, u"1"_s, u""_s);
    EXPECT_FALSE(unknown.ok);
    EXPECT_TRUE(unknown.lookUp);
    EXPECT_EQ(unknown.status, u"⏳ غير موجود في مخزون الصيدلية — جارٍ البحث في شجرة المواد…"_s);
}

TEST_F(StockCount, CatalogueAnswerForAReplacedCountIsDropped)
{
    StockCountModel m(7, {});
    m.addScan(u"zzz"_s, u"1"_s, u""_s);
    // Taken before startNew(), so it names the count that is about to be replaced. The new count
    // holds the same barcode, and only the generation keeps the late answer from linking it.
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
    // Four single scans add up to the book quantity of 4, which makes this the matching row.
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
    // Rows with a difference are marked from the start and matching ones are not. The last row has
    // no item, so it shows a dash instead of a difference.
    EXPECT_TRUE(rows[1].apply);
    EXPECT_EQ(StockCountModel::diffLabel(rows[2]), u"-2 نقصان"_s);
    EXPECT_EQ(StockCountModel::diffLabel(rows[3]), u"—"_s);
    EXPECT_EQ(m.unregisteredRows(), 1);
    // A new count sets the mark anew: 4 equals the book and clears it, 7 differs and sets it
    // again.
    m.setCounted(1, u"4"_s);
    EXPECT_FALSE(m.reportRows()[1].apply);
    m.setCounted(1, u"٤"_s);
    EXPECT_FALSE(m.reportRows()[1].apply) << "a count in Arabic-Indic digits is no unreadable one";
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
    // The report now shows the books as the approval left them.
    EXPECT_EQ(m.reportRows()[0].book, 6);
    EXPECT_EQ(StockCountModel::diffOf(m.reportRows()[0]), 0);

    // Sales go on after the count; approving again, here or after reopening
    // the saved count, would set the quantity back to 6.
    db().adjustQty(u"b"_s, -2);
    EXPECT_FALSE(m.approve());
    StockCountModel reopened(7, {});
    ASSERT_TRUE(reopened.load(m.session().value(u"id"_s)));
    EXPECT_TRUE(reopened.isApproved());
    ASSERT_TRUE(reopened.openReport());
    EXPECT_FALSE(reopened.approve());
    // On an approved count this call changes nothing, while a scan and a draft save report their
    // refusal.
    reopened.setCounted(0, u"1"_s);
    EXPECT_EQ(reopened.reportRows()[0].counted, u"6"_s);
    EXPECT_FALSE(reopened.addScan(u"222"_s, u"1"_s, u""_s).added);
    EXPECT_FALSE(reopened.saveDraft());
    EXPECT_EQ(stockItem("b").value(u"qty"_s), Value(4));
    // Exactly one count movement and one adjustment entry.
    int counts = 0;
    // Count movements are told from the sale above by the start of their reason text.
    for (const Value &v : db().getMovements(7))
        counts += v.toMap().value(u"reason"_s).toString().startsWith(u"تسوية جرد"_s) ? 1 : 0;
    EXPECT_EQ(counts, 1);
}

TEST(StockCountDay, StoredDaysReadAsEveryOtherDate)
{
    EXPECT_EQ(StockCountModel::dayText(Value(u"2026-12-15"_s)), u"15/12/2026"_s);
    // Text that is no date is shown as it is stored.
    EXPECT_EQ(StockCountModel::dayText(Value(u"قديم"_s)), u"قديم"_s);
}

TEST_F(StockCount, ExpiryOnlyChangeIsAppliedButNotCounted)
{
    StockCountModel m(7, {});
    m.addScan(u"111"_s, u"4"_s, u"2027-06-30"_s);
    ASSERT_TRUE(m.openReport());
    // Counted 4 against a book of 4, so the new expiry alone does not mark the row; the user has
    // to do it by hand. The approval then writes the date, but its message speaks only of quantity
    // differences and reports none.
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
    // The count is closed even though nothing was adjusted; the false goes with the message that
    // no difference was recorded.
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
    // Both rows belong to Cream: 3 + 2 = 5. Applying them one after the other would leave only the
    // last.
    EXPECT_EQ(stockItem("a").value(u"qty"_s), Value(5));
}

// d: Drops, barcodes 444 and 445, loose barcode L444, 10 to a pack; the
// book holds 50 packs and 6 loose units.
class CountApproval : public StockCount
{
protected:
    void SetUp() override
    {
        StockCount::SetUp();
        // The whole list is read, extended and written back, so the three items of the base
        // fixture stay in stock.
        List stock = db().accReadAll(AccountingDB::kStock());
        stock.append(json(R"({"id":"d","pharmacyId":7,"name":"Drops","barcode":"444","barcodes":["445"],)"
                          R"("looseBarcode":"L444","unitsPerPack":10,"qty":50,"looseQty":6,"unitCostPrice":20})"));
        db().accWriteAll(AccountingDB::kStock(), stock);
    }
};

// One run through scanning, report, an optional sale and approval. The marks hold one digit for
// each report row, in row order.
struct ApprovalCase
{
    const char *name;
    // Scans as "barcode×count", a trailing "~" for a loose scan.
    QStringList scans;
    double soldBeforeApproval; // packs sold after the report was made
    const char *outcome;       // "qty=… loose=… marks=…"
};

class CountApprovals : public CountApproval, public ::testing::WithParamInterface<ApprovalCase>
{
};

TEST_P(CountApprovals, ApprovalAppliesWhatTheCountFound)
{
    const ApprovalCase &c = GetParam();
    StockCountModel m(7, {});
    for (const QString &scan : c.scans) {
        // The loose sign is taken off before the split, so "444×4~" gives barcode 444, count 4 and
        // a loose scan.
        const bool loose = scan.endsWith(u'~');
        const QStringList parts = QString(scan).remove(u'~').split(u'×');
        ASSERT_TRUE(m.addScan(parts.first(), parts.last(), {}, loose).added) << scan.toStdString();
    }
    ASSERT_TRUE(m.openReport());
    QString marks;
    // Read before the sale and the approval, as they describe what the report proposed.
    for (const StockCountModel::ReportRow &r : m.reportRows())
        marks += r.apply ? u'1' : u'0';
    // Approval has to apply the difference found by the count, not write the counted number. Book
    // 50, counted 40 gives -10, and on the 45 left after the sale that makes 35; writing 40 would
    // bring the sold packs back.
    if (c.soldBeforeApproval > 0)
        db().adjustQty(u"d"_s, -c.soldBeforeApproval);
    ASSERT_TRUE(m.approve());
    const Record d = stockItem("d");
    EXPECT_EQ(u"qty="_s + js::jsStr(d.value(u"qty"_s)) + u" loose="_s + js::jsStr(d.value(u"looseQty"_s)) +
                  u" marks="_s + marks,
              s(c.outcome));
}

// Packs and loose units are compared separately, and the kind that was not scanned keeps its book
// value: 4 loose units change 6 to 4 and leave the 50 packs alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, CountApprovals,
    ::testing::Values(
        // Under two barcodes the rows add up before the book is compared.
        ApprovalCase{"two_barcodes_add_up", {u"444×20"_s, u"445×50"_s}, 0, "qty=70 loose=6 marks=11"},
        ApprovalCase{"two_barcodes_match_the_book_together", {u"444×20"_s, u"445×30"_s}, 0, "qty=50 loose=6 marks=00"},
        // Book 50, counted 40, 5 sold before the approval: 35.
        ApprovalCase{"sale_between_report_and_approval", {u"444×40"_s}, 5, "qty=35 loose=6 marks=1"},
        ApprovalCase{"sale_after_a_matching_count_stays_sold", {u"444×50"_s}, 5, "qty=45 loose=6 marks=0"},
        ApprovalCase{"loose_units_counted", {u"444×4~"_s}, 0, "qty=50 loose=4 marks=1"},
        ApprovalCase{"loose_barcode_counts_loose_units", {u"L444×9"_s}, 0, "qty=50 loose=9 marks=1"},
        ApprovalCase{"packs_and_loose_of_one_barcode", {u"444×50"_s, u"444×6~"_s}, 0, "qty=50 loose=6 marks=00"},
        ApprovalCase{"packs_and_loose_both_differ", {u"444×48"_s, u"444×2~"_s}, 0, "qty=48 loose=2 marks=11"}),
    vamlor::test::CaseName());

TEST_F(CountApproval, RowsOfOneItemShareTheirMarkAndDifference)
{
    StockCountModel m(7, {});
    m.addScan(u"444"_s, u"20"_s, {});
    m.addScan(u"445"_s, u"30"_s, {});
    ASSERT_TRUE(m.openReport());
    // The difference belongs to the item: 20 + 30 matches the book of 50, so each row shows a
    // match. Raising the first row to 25 makes 55, and the other row shows +5 as well.
    EXPECT_EQ(StockCountModel::diffLabel(m.reportRows()[1]), u"مطابق"_s);
    m.setCounted(0, u"25"_s);
    EXPECT_EQ(StockCountModel::diffLabel(m.reportRows()[1]), u"+5 زيادة"_s);
    EXPECT_TRUE(m.reportRows()[1].apply);
    // Clearing one row clears its partner, so the approval finds nothing to apply and the 50 packs
    // stay.
    m.setApply(1, false);
    EXPECT_FALSE(m.reportRows()[0].apply);
    const auto done = m.approve();
    ASSERT_TRUE(done);
    EXPECT_EQ(stockItem("d").value(u"qty"_s), Value(50));
}

TEST_F(CountApproval, LooseScansNeedAnItemSoldLoose)
{
    StockCountModel m(7, {});
    // The last argument asks for loose units, which Cream is not sold in. An unknown barcode is
    // refused as well, and in both cases no line is added.
    const auto packsOnly = m.addScan(u"111"_s, u"1"_s, {}, true);
    EXPECT_FALSE(packsOnly.added);
    EXPECT_EQ(packsOnly.status, u"⚠ هذا الصنف لا يُباع بالفرط — امسحه عبوات"_s);
    EXPECT_FALSE(m.addScan(u"nope"_s, u"1"_s, {}, true).added);
    // The loose barcode alone makes this a loose scan, without the argument being set.
    const auto loose = m.addScan(u"L444"_s, u"2"_s, {});
    EXPECT_EQ(loose.status, u"✓ Drops (فرط)"_s);
    EXPECT_EQ(lineSummary(m), u"L444=2@#d"_s);
    EXPECT_TRUE(StockCountModel::isLoose(m.lines().first().toMap()));
}

// A catalogue material without a name makes no stock item: the line stays
// unregistered and the status says why.
TEST_F(StockCount, NamelessCatalogueMaterialLinksNothing)
{
    StockCountModel m(7, {});
    m.addScan(u"999"_s, u"1"_s, {});
    const auto status =
        m.linkCatalogueMaterial(m.generation(), u"999"_s, rec(R"({"id":77,"barcode":"999","default_sale_price":5})"));
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->ok);
    EXPECT_EQ(status->text, u"⚠ "_s + AccountingDB::nameRequiredMessage());
    EXPECT_EQ(lineSummary(m), u"999=1@#null"_s);
    // No fourth item was created.
    EXPECT_EQ(db().getStock(7).size(), 3);
}

TEST_F(StockCount, ScopeAndZeroingUnscanned)
{
    EXPECT_EQ(StockCountModel::decodeScope(uR"(["a","c"])"_s), QStringList({u"a"_s, u"c"_s}));
    // Broken JSON and JSON that is no array both give an empty scope.
    EXPECT_FALSE(StockCountModel::decodeScope(u"{bad"_s));
    EXPECT_FALSE(StockCountModel::decodeScope(uR"({"a":1})"_s));
    StockCountModel m(7, {u"a"_s, u"b"_s, u"c"_s});
    m.addScan(u"111"_s, u"4"_s, u""_s);
    ASSERT_TRUE(m.openReport());
    EXPECT_TRUE(m.hasScope());
    // Items in the scope without a scan of their own; Cream was scanned and is left out.
    EXPECT_EQ(idsOf(m.unscannedItems()), u"b,c"_s);
    // Turns the unscanned items into report rows counted as 0 and marked, so none remain in the
    // list. Soap then shows 0 - 3 = -3.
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

// The scope the stock list hands over arrives after the page opened: what
// was scanned meanwhile stays, the count takes the scope, and so does every
// new count; a saved count keeps its own.
TEST_F(StockCount, AScopeReadAfterTheFirstScansKeepsThem)
{
    StockCountModel m(7, {});
    m.addScan(u"111"_s, u"2"_s, u""_s);
    m.takeScope({u"a"_s, u"b"_s});
    EXPECT_EQ(lineSummary(m), u"111=2@#a"_s);
    ASSERT_TRUE(m.openReport());
    EXPECT_EQ(idsOf(m.unscannedItems()), u"b"_s);
    ASSERT_TRUE(m.saveDraft());
    const Value saved = m.session().value(u"id"_s);
    // The count has been saved by now, so this scope waits for the next startNew().
    m.takeScope({u"c"_s});
    EXPECT_EQ(js::jsStr(m.session().value(u"scopeItemIds"_s).toArray().first()), u"a"_s) << "a saved count keeps its scope";
    m.startNew();
    EXPECT_EQ(js::jsStr(m.session().value(u"scopeItemIds"_s).toArray().first()), u"c"_s);
    EXPECT_NE(m.session().value(u"id"_s), saved);
}

// Runs the same steps for each typed text. Unlike -3 or "x", which count as 1, these values must
// be refused.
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
    // The edit is ignored and the line keeps its 6.
    m.setLineQty(0, typed);
    EXPECT_EQ(lineSummary(m), u"222=6@#b"_s);
    ASSERT_TRUE(m.openReport());
    // The report row accepts the text for the moment, and approve() refuses it. That must happen
    // before anything is written: the stock is unchanged and no count is saved.
    m.setCounted(0, typed);
    EXPECT_EQ(m.approve().msg(), models::NumberReader::notANumberMessage());
    EXPECT_FALSE(m.isApproved());
    EXPECT_EQ(stockItem("b").value(u"qty"_s), Value(4));
    EXPECT_TRUE(db().getStockCounts(7).isEmpty());
}

// 1e308 and 1e13 are finite numbers, so a check for infinity alone would let them through.
INSTANTIATE_TEST_SUITE_P(Count, StockCountOverflow,
                         ::testing::Values("1e400", "1e308", "-1e400", "Infinity", "1e13"),
                         vamlor::test::CaseName());

TEST_F(StockCount, ArabicIndicDigitsCountAsTheirDigits)
{
    StockCountModel m(7, {});
    // Arabic-Indic 6, then 7 in the report; both the scanner and the report have to read such
    // digits.
    m.addScan(u"222"_s, u"٦"_s, u""_s);
    ASSERT_TRUE(m.openReport());
    m.setCounted(0, u"٧"_s);
    ASSERT_TRUE(m.approve());
    EXPECT_EQ(stockItem("b").value(u"qty"_s), Value(7));
}

TEST_F(StockCount, DraftsKeepTheirIdAndTitle)
{
    StockCountModel m(7, {});
    // A count without lines has no report to open.
    EXPECT_EQ(m.openReport().msg(), u"لم تُضَف أي أصناف للجرد بعد"_s);
    m.addScan(u"111"_s, u"1"_s, u""_s);
    EXPECT_EQ(m.sectionTitle(), u"📋 جرد جديد — امسح الباركود"_s);
    ASSERT_TRUE(m.saveDraft());
    const Value id = m.session().value(u"id"_s);
    EXPECT_TRUE(id.toString().startsWith(u"sc"_s));
    EXPECT_EQ(m.sectionTitle(), u"📋 متابعة جرد — بدأ بتاريخ 08/03/2025"_s);
    // Saving again overwrites the same draft, so there is still one count under the same id.
    ASSERT_TRUE(m.saveDraft());
    EXPECT_EQ(m.session().value(u"id"_s), id);
    EXPECT_EQ(db().getStockCounts(7).size(), 1);
    // Deleting the count that is open also resets the session, so a later save cannot write under
    // the deleted id.
    m.deleteCount(id);
    EXPECT_TRUE(m.session().value(u"id"_s).isNull());
}

} // namespace
