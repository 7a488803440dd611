/*
 * Turns the period's ready figures into the overview tab, and defines the small block and column
 * helpers the other tab builders share. Nothing here reads the books: totals, alerts, forecast,
 * insights and tallies all arrive computed. The body is filled from top to bottom, and the data
 * tables are then listed again in the tab's own table list. Blocks hold copies of the tables, so a
 * table has to be complete, access key included, before it is wrapped.
 */
#include "models/reports/own_tabs.h"

#include "core/js/js_values.h"

namespace vamlor::models::reports {

using namespace Qt::StringLiterals;

// The table comes by value and is moved into the block, so a caller that passes a named table
// keeps its own, as the builders need for the tab's table list.
ReportBlock block(ReportTable table)
{
    return ReportBlock{std::move(table)};
}

ReportBlock sectionOf(const QString &title, ReportBlocks children, std::optional<Argb> headerColor)
{
    ReportSection s;
    s.title = title;
    s.headerColor = headerColor;
    s.children = std::move(children);
    return ReportBlock{std::move(s)};
}

// Takes the table by reference because the key is written into the caller's table as well. It is
// set before the copy into the block, so the table shown and the one the caller lists later carry
// the same key.
ReportBlock tableSection(ReportTable &table, std::optional<Argb> headerColor)
{
    table.accessKey = table.title;
    return sectionOf(table.title, {block(table)}, headerColor);
}

models::KvColumn textColumn(const QString &label, std::optional<double> width)
{
    return models::kvColumn(label, width, false);
}

models::KvColumn numberColumn(const QString &label, std::optional<double> width)
{
    return models::kvColumn(label, width, true);
}

namespace {

const QString kNoData = u"لا توجد بيانات ضمن هذه الفترة"_s;

ReportAlert alertOf(AlertKind kind, const QString &text)
{
    return {kind, text, QString()};
}

// A kind that matches none of the three names, an empty one included, is shown as plain
// information.
AlertKind kindNamed(const QString &kind)
{
    if (kind == "ok"_L1)
        return AlertKind::ok;
    if (kind == "warn"_L1)
        return AlertKind::warn;
    if (kind == "error"_L1)
        return AlertKind::error;
    return AlertKind::info;
}

// No rows gives no table at all, which lets the caller show an alert in its place and leave the
// forecast out of the table list.
std::optional<ReportTable> forecastTable(const QList<ForecastRow> &rows)
{
    if (rows.isEmpty())
        return std::nullopt;
    ReportTable t;
    t.title = u"📉 توقّع نفاد المخزون (بناءً على معدّل البيع خلال الفترة المختارة)"_s;
    t.columns = {textColumn(u"الصنف"_s), numberColumn(u"المخزون الحالي"_s, 110),
                 numberColumn(u"معدّل البيع اليومي"_s, 130), numberColumn(u"أيام متبقية تقريبًا"_s, 130)};
    for (const ForecastRow &r : rows) {
        ReportCell left;
        // Whole days are rounded down, so 2.9 days left reads as 2, and anything below 1 gets the
        // "less than a day" text instead of a 0.
        left.text = r.daysLeft >= 1 ? QString::number(qint64(std::floor(r.daysLeft))) + u" يوم"_s : u"أقل من يوم"_s;
        left.weight = 700;
        // The colour goes by the unrounded value: 3.0 is red, while 3.4 is orange although its
        // text also says 3.
        left.color = r.daysLeft <= 3 ? kRed : kOrange;
        t.rows.append({{r.name}, {r.currentQty}, {js::toFixed(2, r.rate)}, left});
    }
    return t;
}

// Deductions are passed negated so the column reads as a sum. Sales of 1000, returns of 100, cost
// of goods of 600 and expenses of 200 give a gross profit of 300 and a net profit of 100; both
// profits are taken from the totals, not worked out again here.
ReportTable incomeTable(const PeriodTotals &t, const ReportContext &ctx)
{
    ReportTable s;
    s.title = u"💰 قائمة الدخل المبسّطة"_s;
    s.showHeader = false;
    s.columns = {textColumn(QString()), numberColumn(QString(), 140)};
    const auto bold = [](const QString &text, int weight, std::optional<Argb> color = std::nullopt) {
        ReportCell c{text};
        c.weight = weight;
        c.color = color;
        return c;
    };
    constexpr Argb green = 0xFF43A047;
    constexpr Argb deep = 0xFF388E3C;
    s.rows = {
        {{u"إجمالي المبيعات"_s}, bold(ctx.money(t.sales), 600, green)},
        {{u"- المرتجعات"_s}, {ctx.money(-t.salesReturns)}},
        {bold(u"صافي المبيعات"_s, 600), bold(ctx.money(t.netSales()), 600)},
        {{u"- تكلفة البضاعة المباعة"_s}, {ctx.money(-t.cogs)}},
        {bold(u"إجمالي الربح"_s, 600), bold(ctx.money(t.grossProfit), 600)},
        {{u"- مصروفات تشغيلية"_s}, {ctx.money(-t.expenses)}},
        {bold(u"صافي الربح"_s, 700, deep), bold(ctx.money(t.netProfit), 700, deep)},
    };
    // One entry for each of the seven rows above, in the same order: the fifth shades gross profit
    // and the seventh net profit. A row added or moved there needs its entry changed here too.
    s.rowBg = {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0xFFF5F5F5, std::nullopt, 0xFFE8F5E9};
    return s;
}

ReportTable topFive(const Tallies &tallies, const ReportContext &ctx)
{
    ReportTable t;
    t.title = u"🏆 الأكثر مبيعًا (الكمية)"_s;
    t.columns = {textColumn(u"الصنف"_s), numberColumn(u"الكمية"_s, 80), numberColumn(u"المبيعات"_s, 110)};
    t.emptyText = kNoData;
    // Quantity is the ranking key; revenue is only displayed and has no say in which five items
    // appear.
    for (const ItemTally &i : tallies.sortedBy([](const ItemTally &x) { return x.qty; }, 5))
        t.rows.append({{i.name}, {js::fmt(i.qty)}, {ctx.money(i.revenue)}});
    return t;
}

} // namespace

ReportTab buildOverviewTab(const ReportFigures &f, const ReportContext &ctx)
{
    ReportTab tab;
    const PeriodTotals &t = f.totals;
    // Uses sales before returns: 1000 over 4 invoices averages 250 whatever came back. A period
    // without invoices gives 0 instead of a division by zero.
    const double average = t.invoiceCount > 0 ? t.sales / t.invoiceCount : 0;
    tab.body.push_back(ReportBlock{QList<StatTile>{
        {0xFF1E88E5, u"📈"_s, u"صافي المبيعات"_s, ctx.money(t.netSales())},
        {0xFF43A047, u"💰"_s, u"صافي الربح"_s, ctx.money(t.netProfit)},
        {0xFF26A69A, u"📐"_s, u"هامش صافي الربح"_s, js::toFixed(1, t.netMargin()) + u'%'},
        {kOrange, u"📦"_s, u"تكلفة البضاعة المباعة"_s, ctx.money(t.cogs)},
        {kRed, u"💸"_s, u"المصروفات التشغيلية"_s, ctx.money(t.expenses)},
        {0xFF90A4AE, u"🧾"_s, u"عدد الفواتير"_s, QString::number(t.invoiceCount)},
        {0xFF1E88E5, u"💳"_s, u"متوسط قيمة الفاتورة"_s, ctx.money(average)},
        {kOrange, u"↩"_s, u"مرتجعات المبيعات"_s, QString::number(f.returns.size())},
    }});

    QList<ReportAlert> alerts = f.alerts;
    if (alerts.isEmpty())
        alerts.append(alertOf(AlertKind::ok, u"✔ لا توجد تنبيهات حاليًا — كل شيء تحت السيطرة."_s));
    tab.body.push_back(sectionOf(u"🔔 تنبيهات تحتاج متابعة"_s, {ReportBlock{alerts}}));

    std::optional<ReportTable> forecast = forecastTable(f.forecast);
    // The same text as the title in forecastTable, needed again because without rows there is no
    // table to take it from. Change both together.
    const QString forecastTitle = u"📉 توقّع نفاد المخزون (بناءً على معدّل البيع خلال الفترة المختارة)"_s;
    if (forecast) {
        tab.body.push_back(tableSection(*forecast));
    } else {
        tab.body.push_back(sectionOf(
            forecastTitle,
            {ReportBlock{QList<ReportAlert>{alertOf(
                AlertKind::ok, u"✔ لا توجد أصناف متوقَّع نفادها خلال 14 يومًا بناءً على معدّل البيع الحالي."_s)}}}));
    }

    QList<ReportAlert> findings;
    for (const Insight &i : f.insights)
        findings.append(alertOf(kindNamed(i.kind), i.text));
    if (findings.isEmpty())
        findings.append(alertOf(AlertKind::info, u"لا توجد بيانات كافية في هذه الفترة للتحليل."_s));
    tab.body.push_back(sectionOf(u"📊 تحليل الأداء (محسوب من بياناتك)"_s, {ReportBlock{findings}}));

    ReportTable income = incomeTable(t, ctx);
    // Set by hand because this section holds a note beside the table, so tableSection does not
    // fit. It must come before block(income) takes its copy.
    income.accessKey = income.title;
    ReportTable top = topFive(f.tallies, ctx);
    ReportColumns cols;
    cols.left.push_back(sectionOf(
        income.title,
        {block(income), ReportBlock{ReportNote{u"للقائمة التفصيلية والميزانية العمومية: تبويب «القوائم المالية»."_s}}}));
    cols.right.push_back(tableSection(top));
    tab.body.push_back(ReportBlock{std::move(cols)});

    // Listed in the order of the body and only after the keys are set. Without a forecast the list
    // starts at the income table, so a table's position in it is not fixed.
    if (forecast)
        tab.tables.append(*forecast);
    tab.tables.append(income);
    tab.tables.append(top);
    return tab;
}

} // namespace vamlor::models::reports
