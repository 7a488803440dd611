// The financial statements tab: the detailed income statement, the balance
// sheet from the trial balance with its check, the dollar profit and the tax
// estimate, and the tables print and CSV see.

#include "report_fixture.h"

#include "models/reports/statements_tab.h"

namespace {

using namespace vamlor;
using namespace vamlor::test::reports;

using StatementsTab = ReportTest<>;

// Totals and tab are built from the same context, so both cover one range, and the figures passed
// in belong to the period the tab shows.
ReportTab build(const ReportContext &ctx)
{
    return buildStatementsTab(db(), ctx, readPeriodTotals(db(), ctx));
}

// The blocks come in layout order with sections and columns opened, so a badge is found however
// deeply the tab nests it.
QList<ReportBadge> badges(const ReportTab &tab)
{
    return blocksOf<ReportBadge>(tab);
}

TEST_F(StatementsTab, EmptyBooksBalanceAtZero)
{
    // With the rate saved as 0 the tax estimate adds no seventh table, so the count below does not
    // hang on the default setting.
    db().saveSettings(kPid, withFields(Record(), {{"taxRate", 0}}));
    const ReportTab tab = build(context());
    ASSERT_EQ(tab.tables.size(), 6); // three income tables, two sheet tables, the dollars; no tax
    EXPECT_EQ(texts(tab.tables.at(1)), (QList<QStringList>{{u"لا توجد مصروفات ضمن هذه الفترة"_s, u"0.00 ل.س"_s}}));
    // The fixture's 100000 packs do not appear as an asset: they are written straight into the
    // stock collection, and the sheet is drawn from posted entries.
    EXPECT_EQ(texts(tab.tables.at(3)), (QList<QStringList>{{u"لا توجد أصول مسجَّلة بعد"_s, u"0.00 ل.س"_s},
                                                           {u"إجمالي الأصول"_s, u"0.00 ل.س"_s}}));
    // Retained earnings keep their row even at zero, next to the placeholder for missing
    // liabilities.
    EXPECT_EQ(texts(tab.tables.at(4)), (QList<QStringList>{{u"لا توجد خصوم مسجَّلة"_s, u"0.00 ل.س"_s},
                                                           {u"الأرباح المتراكمة (غير مقفلة بعد)"_s, u"0.00 ل.س"_s},
                                                           {u"إجمالي الخصوم وحقوق الملكية"_s, u"0.00 ل.س"_s}}));
    ASSERT_EQ(badges(tab).size(), 1);
    EXPECT_EQ(badges(tab).at(0).text, u"✔ الميزانية متوازنة (الأصول = الخصوم + حقوق الملكية)"_s);
    // One entry per row: the placeholder has no background, the total row is grey.
    EXPECT_EQ(tab.tables.at(3).rowBg, (QList<std::optional<Argb>>{std::nullopt, 0xFFF2F2F2}));
    // The income statement is split into three tables, which share a single access key.
    for (const ReportTable &t : tab.tables.mid(0, 3))
        EXPECT_EQ(t.accessKey, u"💰 قائمة الدخل التفصيلية"_s);
    // The outer list holds link blocks, the inner one the links of a block, so this expects one
    // block of four links.
    const QList<QList<ReportLink>> links = blocksOf<QList<ReportLink>>(tab);
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links.at(0).size(), 4);
    EXPECT_EQ(links.at(0).at(1).route, u"/app/trial-balance"_s);
}

TEST_F(StatementsTab, IncomeStatementFromThePeriodFigures)
{
    // The last argument is the cost, so gross profit is 1000 - 600 = 400. With no customer given,
    // the sale carries no customerId and is paid in full.
    sale(daysAgo(1), 1000, 1000, {}, {}, 600);
    expense(daysAgo(1), 150, u"إيجار"_s);
    expense(daysAgo(2), 50, u"صيانة"_s);
    const ReportTab tab = build(context(u"2026-03-01"_s, u"2026-03-20"_s));
    EXPECT_EQ(texts(tab.tables.at(0)), (QList<QStringList>{{u"إجمالي المبيعات"_s, u"1000.00 ل.س"_s},
                                                           {u"- مردودات المبيعات"_s, u"0.00 ل.س"_s},
                                                           {u"صافي المبيعات"_s, u"1000.00 ل.س"_s},
                                                           {u"- تكلفة البضاعة المباعة"_s, u"\u200E-600.00 ل.س"_s},
                                                           {u"إجمالي الربح"_s, u"400.00 ل.س"_s},
                                                           {u"المصروفات التشغيلية حسب التصنيف:"_s}}));
    // The heading row has a single cell, so it has to span both columns.
    EXPECT_EQ(tab.tables.at(0).rows.at(5).at(0).span, 2);
    EXPECT_EQ(texts(tab.tables.at(1)), (QList<QStringList>{{u"- إيجار"_s, u"150.00 ل.س"_s},
                                                           {u"- صيانة"_s, u"50.00 ل.س"_s}}));
    EXPECT_TRUE(tab.tables.at(1).rows.at(0).at(0).indent);
    // Expenses are 150 + 50 = 200, net profit is 400 - 200 = 200, and the margin is 200 / 1000 =
    // 20.0% of net sales.
    EXPECT_EQ(texts(tab.tables.at(2)), (QList<QStringList>{{u"إجمالي المصروفات"_s, u"200.00 ل.س"_s},
                                                           {u"صافي الربح"_s, u"200.00 ل.س"_s},
                                                           {u"هامش صافي الربح"_s, u"20.0%"_s}}));
}

TEST_F(StatementsTab, OverdrawnCashShowsRedAndTheSheetStillBalances)
{
    // Nothing was paid in before, so the expense takes cash to -500. The unpaid purchase adds 300
    // to stock and 300 to suppliers without touching cash, so assets total 300 - 500 = -200.
    expense(daysAgo(1), 500, u"إيجار"_s);
    purchase(daysAgo(1), 300, 0);
    const ReportTab tab = build(context());
    const ReportTable &assets = tab.tables.at(3);
    EXPECT_EQ(texts(assets), (QList<QStringList>{{u"الصندوق والبنك"_s, u"\u200E-500.00 ل.س"_s},
                                                 {u"المخزون"_s, u"300.00 ل.س"_s},
                                                 {u"إجمالي الأصول"_s, u"\u200E-200.00 ل.س"_s}}));
    // Only the overdrawn cash amount turns red and semi-bold; the positive stock amount below
    // keeps the default colour.
    EXPECT_EQ(assets.rows.at(0).at(1).color, std::optional<Argb>(0xFFD32F2F));
    EXPECT_EQ(assets.rows.at(0).at(1).weight, std::optional<int>(600));
    EXPECT_FALSE(assets.rows.at(1).at(1).color.has_value());
    EXPECT_EQ(assets.rows.at(2).at(1).weight, std::optional<int>(700));
    EXPECT_EQ(texts(tab.tables.at(4)), (QList<QStringList>{{u"الموردون (دائنون)"_s, u"300.00 ل.س"_s},
                                                           {u"الأرباح المتراكمة (غير مقفلة بعد)"_s, u"\u200E-500.00 ل.س"_s},
                                                           {u"إجمالي الخصوم وحقوق الملكية"_s, u"\u200E-200.00 ل.س"_s}}));
    // The badge stays green with negative totals, because only the difference counts: -200 = 300 +
    // (-500).
    EXPECT_EQ(badges(tab).at(0).color, 0xFF43A047u);
}

struct DifferenceCase
{
    const char *name;
    double revenue; // credited against 100.00 of cash in one stored entry
    QString badge;
};

// Passing TestWithParam as the base gives each case the fixture's clean store and clock along with
// GetParam.
class SheetDifference : public ReportTest<::testing::TestWithParam<DifferenceCase>>
{};

TEST_P(SheetDifference, ACentOrMoreIsShown)
{
    // An entry that came unbalanced from elsewhere (the store posts none).
    Record cash = withFields(Record(), {{"account", u"1010"_s}, {"debit", 100}, {"credit", 0}});
    // Revenue reaches the sheet as retained earnings, so the difference is 100 minus the credit: a
    // credit of 90 leaves 10.00.
    Record income = withFields(Record(), {{"account", u"4010"_s}, {"debit", 0}, {"credit", GetParam().revenue}});
    // Prepending to the journal collection bypasses the store's posting operations, which is how
    // an unbalanced entry gets in.
    db().accPrepend(AccountingDB::kJournal(),
                    withFields(Record(), {{"id", u"je1"_s}, {"pharmacyId", kPid}, {"date", daysAgo(1)},
                                          {"type", u"manual"_s}, {"ref", u"m1"_s}, {"lines", List{cash, income}}}));
    EXPECT_EQ(badges(build(context())).at(0).text, GetParam().badge);
}

// The cases sit on both sides of the one-cent limit: 99.991 leaves 0.009 and still counts as
// balanced, 99.99 leaves 0.01 and is reported. The names become test names, so they must be unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, SheetDifference,
    ::testing::Values(DifferenceCase{"UnderACent", 99.991, u"✔ الميزانية متوازنة (الأصول = الخصوم + حقوق الملكية)"_s},
                      DifferenceCase{"ACent", 99.99, u"⚠ فرق غير متوازن قدره 0.01 ل.س — راجع القيود اليدوية إن وُجدت"_s},
                      DifferenceCase{"Revenue", 90, u"⚠ فرق غير متوازن قدره 10.00 ل.س — راجع القيود اليدوية إن وُجدت"_s}),
    [](const auto &info) { return std::string(info.param.name); });

struct TaxCase
{
    const char *name;
    // Held as a Value so that a case can supply a number, numeric text or text that is no usable
    // number.
    Value rate;
    double purchases;
    QList<QStringList> rows; // empty: no table
};

class TaxEstimate : public ReportTest<::testing::TestWithParam<TaxCase>>
{};

TEST_P(TaxEstimate, FromNetSalesAndPurchasesOfTheRange)
{
    const TaxCase &c = GetParam();
    db().saveSettings(kPid, withFields(Record(), {{"taxRate", c.rate}}));
    sale(daysAgo(1), 1110, 1110);
    purchase(daysAgo(1), c.purchases, c.purchases);
    // Fifty days back is 29 January. If it were counted, 999 * 11 / 111 = 99.00 would be added to
    // the input tax.
    purchase(daysAgo(50), 999, 999); // outside the range
    const ReportTab tab = build(context(u"2026-03-01"_s, u"2026-03-20"_s));
    const QList<ReportNote> notes = blocksOf<ReportNote>(tab);
    // Without a usable rate a note replaces the table, so the case ends before index 6 is read.
    if (c.rows.isEmpty()) {
        EXPECT_EQ(tab.tables.size(), 6);
        EXPECT_EQ(notes.last().text, u"نسبة الضريبة في الإعدادات = 0% — لا يوجد ما يُحتسب."_s);
        return;
    }
    ASSERT_EQ(tab.tables.size(), 7);
    EXPECT_EQ(texts(tab.tables.at(6)), c.rows);
    EXPECT_EQ(tab.tables.at(6).accessKey, u"🧮 تقدير ضريبة القيمة المضافة"_s);
    EXPECT_TRUE(notes.last().text.contains(u"شاملة للضريبة بنسبة 11% (كما في الإعدادات)"_s))
        << notes.last().text.toStdString();
}

// Amounts include the tax, so the tax part is amount * 11 / 111: 1110 gives 110, 555 gives 55 and
// 2220 gives 220. When input tax is larger, 110 - 220 is shown as a positive 110 under the
// refundable label. Zero, empty text, "abc" and "1e999", which overflows a double, all end in the
// 0% note.
INSTANTIATE_TEST_SUITE_P(
    Cases, TaxEstimate,
    ::testing::Values(TaxCase{"Due", 11, 555,
                              {{u"ضريبة المخرجات (على صافي المبيعات)"_s, u"110.00 ل.س"_s},
                               {u"- ضريبة المدخلات (على المشتريات)"_s, u"55.00 ل.س"_s},
                               {u"صافي الضريبة المستحقة"_s, u"55.00 ل.س"_s}}},
                      TaxCase{"Refundable", u"11"_s, 2220,
                              {{u"ضريبة المخرجات (على صافي المبيعات)"_s, u"110.00 ل.س"_s},
                               {u"- ضريبة المدخلات (على المشتريات)"_s, u"220.00 ل.س"_s},
                               {u"صافي الضريبة القابلة للاسترداد"_s, u"110.00 ل.س"_s}}},
                      TaxCase{"Zero", 0, 555, {}}, TaxCase{"Empty", u""_s, 555, {}},
                      TaxCase{"NotANumber", u"abc"_s, 555, {}}, TaxCase{"Infinite", u"1e999"_s, 555, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StatementsTab, DollarProfitKeepsPoundsWhateverTheDisplayCurrency)
{
    ASSERT_TRUE(db().recordExchangeRate(kPid, u"manual"_s, 12000).isOk());
    sale(daysAgo(1), 24000, 24000, {}, {}, 12000);
    ReportContext ctx = context(u"2026-03-01"_s, u"2026-03-20"_s);
    // The fixture's context sets neither currency nor rate, so both are given here, the rate
    // matching the one recorded in the store.
    ctx.currency = u"USD"_s;
    ctx.rate = 12000;
    const ReportTab tab = build(ctx);
    // The income statement follows the display currency: 24000 / 12000 = $2.00.
    EXPECT_EQ(texts(tab.tables.at(0)).at(0), (QStringList{u"إجمالي المبيعات"_s, u"$2.00"_s}));
    // The dollar table is sixth whether or not a tax table follows it, so this index does not
    // depend on the tax setting.
    const ReportTable &dollars = tab.tables.at(5);
    EXPECT_TRUE(dollars.showHeader);
    EXPECT_EQ(texts(dollars).at(0), (QStringList{u"صافي المبيعات"_s, u"24000.00 ل.س"_s, u"$2.00"_s}));
    // Profit is 24000 - 12000 = 12000 pounds, or $1.00 at 12000; the pounds column stays in pounds
    // although the display currency is USD.
    EXPECT_EQ(texts(dollars).at(4), (QStringList{u"صافي الربح"_s, u"12000.00 ل.س"_s, u"$1.00"_s}));
    EXPECT_EQ(dollars.rows.at(4).at(2).weight, std::optional<int>(700));
    QStringList lines;
    for (const ReportNote &n : blocksOf<ReportNote>(tab))
        lines << n.text;
    EXPECT_TRUE(lines.contains(u"سعر الصرف الحالي: 12000.00 ل.س / $"_s)) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(u"صافي فروقات القطع: 0.00 ل.س"_s));
    EXPECT_TRUE(blocksOf<QList<ReportAlert>>(tab).isEmpty());
}

TEST_F(StatementsTab, NoRateRecordedYet)
{
    QStringList lines;
    // blocksOf returns copies of the notes, so the loop does not rely on the temporary tab, which
    // may be destroyed before the first pass.
    for (const ReportNote &n : blocksOf<ReportNote>(build(context())))
        lines << n.text;
    // No rate is recorded in this test, so the line shows a message pointing to the settings
    // instead of a number.
    EXPECT_TRUE(lines.contains(u"سعر الصرف الحالي: لم يُحدَّد بعد — الإعدادات"_s));
}

} // namespace
