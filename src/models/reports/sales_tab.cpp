/*
 * Builds the sales tab from figures read beforehand: sales by period, payment methods beside
 * categories, the most profitable items and a summary of returns. buildSalesTab calls a helper for
 * each table and for the payment bars, and these only read the shared ReportFigures. Periods,
 * payment methods and categories are added up here from the records, while the best items come
 * from the tallies already in the figures. Each finished table goes into the body and again into
 * tab.tables.
 */
#include "models/reports/own_tabs.h"

#include "acc/views/return_view.h"
#include "acc/views/sale_view.h"
#include "acc/views/stock_item_view.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/kit/stable_merge_sort.h"

namespace vamlor::models::reports {

using namespace Qt::StringLiterals;
using acc::SaleLineView;
using acc::SaleView;

namespace {

const QString kNoData = u"لا توجد بيانات ضمن هذه الفترة"_s;

// Month and day go through pad2 so the text keeps one width, as in 2024-03-05; movementTable
// relies on this when it sorts periods as plain text.
QString dayText(const QDate &d)
{
    return QString::number(d.year()) + u'-' + js::pad2(d.month()) + u'-' + js::pad2(d.day());
}

struct PeriodRow
{
    QString period;
    int count = 0;
    double qty = 0;
    double total = 0;
    double cogs = 0;
};

// Groups the sales under periodKey, with the hash giving each key's position in the rows. Only
// f.sales is read, so returns lower neither the totals nor the profit shown here.
ReportTable movementTable(const ReportFigures &f, const ReportContext &ctx, const QString &grouping)
{
    QList<PeriodRow> rows;
    QHash<QString, qsizetype> at;
    for (const js::Value &v : f.sales) {
        const SaleView sale(v.toMap());
        const QString key = periodKey(sale.date(), grouping);
        auto it = at.constFind(key);
        if (it == at.constEnd()) {
            // The size is taken before the append, so it is the index the new row is about to get.
            it = at.insert(key, rows.size());
            rows.append({key});
        }
        PeriodRow &r = rows[*it];
        r.count += 1;
        r.total += sale.totalAmount();
        for (const js::Value &l : sale.items()) {
            const SaleLineView line(l.toMap());
            r.qty += line.qty();
            // The profit shown below is the sales' own totals less these line costs, each a unit
            // cost times the line's quantity.
            r.cogs += costOf(line, f.stock) * line.qty();
        }
    }
    // Descending text order puts the newest period first. The key for unreadable dates sorts above
    // digits, so it leads under day or month grouping, but it falls below the week keys, which
    // begin with an Arabic letter.
    stableMergeSort(rows, [](const PeriodRow &a, const PeriodRow &b) { return a.period > b.period; });
    // Cut after the sort, so the 60 highest keys stay and older periods drop out.
    if (rows.size() > 60)
        rows.resize(60);
    ReportTable t;
    t.title = u"📊 حركة المبيعات"_s;
    t.columns = {numberColumn(u"الفترة"_s), numberColumn(u"فواتير"_s, 80), numberColumn(u"الكمية"_s, 90),
                 numberColumn(u"الإجمالي"_s, 110), numberColumn(u"الربح"_s, 100)};
    t.emptyText = kNoData;
    for (const PeriodRow &r : rows) {
        t.rows.append({{r.period}, {QString::number(r.count)}, {js::fmt(r.qty)}, {ctx.money(r.total)},
                       {ctx.money(r.total - r.cogs)}});
    }
    return t;
}

ReportBlocks paymentBars(const ReportFigures &f, const ReportContext &ctx)
{
    struct Sum
    {
        QString key;
        double sum = 0;
    };
    QList<Sum> sums;
    QHash<QString, qsizetype> at;
    for (const js::Value &v : f.sales) {
        const SaleView sale(v.toMap());
        QString key = sale.paymentMethod();
        // Sales without a method share one bar instead of showing an empty label.
        if (key.isEmpty())
            key = u"غير محدد"_s;
        auto it = at.constFind(key);
        if (it == at.constEnd()) {
            it = at.insert(key, sums.size());
            sums.append({key});
        }
        sums[*it].sum += sale.totalAmount();
    }
    stableMergeSort(sums, [](const Sum &a, const Sum &b) { return a.sum > b.sum; });
    const double s = f.totals.sales;
    ReportBlocks out;
    for (const Sum &x : sums) {
        PercentBar bar;
        bar.label = x.key;
        bar.valueText = ctx.money(x.sum) + u" ("_s + ReportContext::pct(x.sum, s) + u')';
        // A sales total of 0.005 or less gives an empty bar, which also avoids dividing by zero.
        // Otherwise 250 out of 1000 gives 25, and a share above the whole stops at 100.
        bar.percentage = s > 0.005 ? std::min(100.0, x.sum / s * 100) : 0;
        out.push_back(ReportBlock{bar});
    }
    if (out.empty()) {
        ReportNote none{kNoData};
        none.centred = true;
        out.push_back(ReportBlock{none});
    }
    return out;
}

// The category comes from the stock index, not from the sale line. A line without a stock id, an
// item not in the index and an empty category all land under the same label.
QString categoryOf(const SaleLineView &line, const StockIndex &stock)
{
    if (line.hasStockId()) {
        if (const StockFigures *item = stock.find(line.stockId()); item && !item->category.isEmpty())
            return item->category;
    }
    return u"غير مصنّف"_s;
}

ReportTable categoryTable(const ReportFigures &f, const ReportContext &ctx)
{
    Tallies cats;
    for (const js::Value &v : f.sales) {
        for (const js::Value &l : SaleView(v.toMap()).items()) {
            const SaleLineView line(l.toMap());
            cats.addLine(categoryOf(line, f.stock), line, 1, f.stock);
        }
    }
    // Returns enter with the factor -1 under the same category key, so this table is net of
    // returns, unlike the movement table.
    for (const js::Value &v : f.returns) {
        for (const js::Value &l : acc::ReturnView(v.toMap()).items()) {
            const SaleLineView line(l.toMap());
            cats.addLine(categoryOf(line, f.stock), line, -1, f.stock);
        }
    }
    ReportTable t;
    t.title = u"🏷 المبيعات حسب التصنيف"_s;
    t.columns = {textColumn(u"التصنيف"_s), numberColumn(u"الكمية"_s, 70), numberColumn(u"المبيعات"_s, 100),
                 numberColumn(u"الربح"_s, 90), numberColumn(u"الهامش"_s, 70)};
    t.emptyText = kNoData;
    // The limit is the full number of categories, so none is left out.
    for (const ItemTally &c : cats.sortedBy([](const ItemTally &x) { return x.revenue; }, cats.list().size())) {
        t.rows.append({{c.name}, {js::fmt(c.qty)}, {ctx.money(c.revenue)}, {ctx.money(c.profit())},
                       {ReportContext::pct(c.profit(), c.revenue)}});
    }
    return t;
}

ReportTable bestItems(const ReportFigures &f, const ReportContext &ctx)
{
    ReportTable t;
    t.title = u"💎 أفضل الأصناف (مبيعًا وربحًا)"_s;
    t.columns = {textColumn(u"الصنف"_s), numberColumn(u"الكمية المباعة"_s, 90),
                 numberColumn(u"إجمالي المبيعات"_s, 110), numberColumn(u"الربح"_s, 100),
                 numberColumn(u"الهامش"_s, 80)};
    t.emptyText = kNoData;
    // Ranked by profit alone and limited to ten, so an item that sells a lot at a thin margin may
    // not appear.
    for (const ItemTally &i : f.tallies.sortedBy([](const ItemTally &x) { return x.profit(); }, 10)) {
        t.rows.append({{i.name}, {js::fmt(i.qty)}, {ctx.money(i.revenue)}, {ctx.money(i.profit())},
                       {ReportContext::pct(i.profit(), i.revenue)}});
    }
    return t;
}

} // namespace

QString periodKey(const js::Value &date, const QString &grouping)
{
    const std::optional<QDateTime> d = js::jsDate(date);
    // An unreadable date gets a key of its own, so the sale still counts in a row of the table.
    if (!d)
        return u"NaN-NaN-NaN"_s;
    // The local day decides, so a sale late in the evening in UTC can belong to the next day.
    const QDate day = d->toLocalTime().date();
    if (grouping == "month"_L1)
        return QString::number(day.year()) + u'-' + js::pad2(day.month());
    // A week is named by its Sunday. Qt numbers Monday 1 to Sunday 7, so the remainder by 7 is the
    // number of days since Sunday: Wednesday 2024-05-15 goes back 3 days to 2024-05-12, and a
    // Sunday stays where it is.
    if (grouping == "week"_L1)
        return u"أسبوع "_s + dayText(day.addDays(-(day.dayOfWeek() % 7)));
    return dayText(day);
}

ReportTab buildSalesTab(const ReportFigures &f, const ReportContext &ctx, const QString &grouping)
{
    ReportTab tab;
    ReportTable movement = movementTable(f, ctx, grouping);
    ReportBlock first = tableSection(movement);
    // std::get throws unless the block holds a ReportSection, so tableSection has to keep
    // returning one.
    std::get<ReportSection>(first.content).control = u"grouping"_s;
    tab.body.push_back(std::move(first));

    ReportTable categories = categoryTable(f, ctx);
    ReportColumns cols;
    cols.left.push_back(sectionOf(u"💳 المبيعات حسب طريقة الدفع"_s, paymentBars(f, ctx)));
    cols.right.push_back(tableSection(categories));
    tab.body.push_back(ReportBlock{std::move(cols)});

    ReportTable best = bestItems(f, ctx);
    tab.body.push_back(tableSection(best));

    const PeriodTotals &t = f.totals;
    tab.body.push_back(sectionOf(
        u"↩ ملخص مرتجعات المبيعات"_s,
        {ReportBlock{QList<ReportFigure>{
            {u"عدد المرتجعات: "_s, QString::number(f.returns.size())},
            {u"إجمالي قيمتها: "_s, ctx.money(t.salesReturns)},
            {u"نسبتها من المبيعات: "_s, ReportContext::pct(t.salesReturns, t.sales)}}}}));

    tab.tables = {movement, categories, best};
    return tab;
}

} // namespace vamlor::models::reports
