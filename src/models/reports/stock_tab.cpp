/*
 * Builds the stock tab of the reports: six tiles with value, counts and moved quantities, then
 * tables of low stock, expiring items and reorder suggestions. The low-stock and expiry counts
 * arrive ready in the report figures, while the stock value, the movements and the table rows are
 * read here from the stock book. Each table helper turns one list of stored records into a
 * ReportTable and keeps no state. A finished table is used twice, as a section of the tab's body
 * and as an entry in its list of tables.
 */
#include "models/reports/own_tabs.h"

#include "acc/books_copy.h"
#include "acc/stock_book.h"
#include "acc/views/expiry_bucket_view.h"
#include "acc/views/reorder_view.h"
#include "acc/views/report_views.h"
#include "acc/views/stock_item_view.h"
#include "core/js/js_values.h"
#include "models/kit/stable_merge_sort.h"

namespace vamlor::models::reports {

using namespace Qt::StringLiterals;
using acc::StockItemView;

namespace {

// An empty text stands for a falsy quantity, so it is formatted as the number 0 and the cell shows
// a zero, not a blank.
QString fmtOrZero(const QString &given)
{
    return js::fmt(given.isEmpty() ? js::Value(0) : js::Value(given));
}

ReportTable lowTable(const js::List &low)
{
    ReportTable t;
    t.title = u"📉 تقرير المخزون المنخفض"_s;
    t.columns = {textColumn(u"الصنف"_s), numberColumn(u"المتاح"_s, 70), numberColumn(u"حد الطلب"_s, 80)};
    t.emptyText = u"لا يوجد نقص حاليًا"_s;
    for (const js::Value &v : low) {
        const StockItemView item(v.toMap());
        t.rows.append({{item.name()}, {fmtOrZero(item.givenQty())}, {fmtOrZero(item.givenReorderLevel())}});
    }
    return t;
}

ReportTable expiringTable(const js::List &expiring)
{
    // Each item's days read once; an item without a readable date compares
    // equal to any other: a merge that never assumes an order between them.
    struct Dated
    {
        js::Record item;
        std::optional<qint64> days;
    };
    QList<Dated> dated;
    for (const js::Value &v : expiring) {
        const js::Record r = v.toMap();
        dated.append({r, acc::StockBook::daysToExpiry(StockItemView(r).expiryValue())});
    }
    // The kit's merge is needed because this comparison is no strict weak order, which
    // std::stable_sort requires: with days 5, none and 2, the undated item ties with both others
    // although 2 comes before 5.
    stableMergeSort(dated, [](const Dated &a, const Dated &b) { return a.days && b.days && *a.days < *b.days; });
    QList<js::Record> items;
    for (const Dated &d : dated)
        items.append(d.item);
    ReportTable t;
    t.title = u"⏳ الأصناف قريبة/منتهية الصلاحية"_s;
    t.columns = {textColumn(u"الصنف"_s), numberColumn(u"الكمية"_s, 60), numberColumn(u"الانتهاء"_s, 90),
                 // Flexible: the longest status label ("⚠ ينتهي خلال 30 يوم (تحذير أخير)") must show whole.
                 textColumn(u"الحالة"_s)};
    t.emptyText = u"لا يوجد أصناف قريبة من الانتهاء"_s;
    for (const js::Record &r : items) {
        const StockItemView item(r);
        // The status comes from the stored expiry value, while the date cell below shows its text
        // form, with a dash when that is empty.
        const acc::ExpiryBucketView status(acc::StockBook::expiryStatus(item.expiryValue()));
        const QString expiry = item.givenExpiryDate();
        t.rows.append({{item.name()},
                       {fmtOrZero(item.givenQty())},
                       {expiry.isEmpty() ? u"—"_s : expiry},
                       {u"badge:"_s + status.cls() + u':' + status.label()}});
    }
    return t;
}

ReportTable reorderTable(const js::List &suggestions)
{
    ReportTable t;
    t.title = u"🔁 اقتراحات إعادة الطلب (بناءً على متوسط سرعة البيع الفعلية)"_s;
    t.columns = {textColumn(u"الصنف"_s), numberColumn(u"المتاح"_s, 80), numberColumn(u"متوسط بيع يومي"_s, 100),
                 numberColumn(u"أيام متبقية"_s, 90), numberColumn(u"الكمية المقترحة"_s, 100)};
    t.emptyText = u"لا توجد اقتراحات حاليًا"_s;
    // At most the first 15 suggestions are shown, in the order the stock book gives them. The cut
    // also holds for the copy in the tab's list of tables.
    for (qsizetype i = 0; i < suggestions.size() && i < 15; ++i) {
        const acc::ReorderSuggestionView s(suggestions.at(i).toMap());
        const js::Record item = s.item();
        t.rows.append({{StockItemView(item).name()},
                       {js::fmt(acc::StockBook::availableQty(item))},
                       {s.avgDailyText()},
                       {s.daysLeftText()},
                       {js::fmt(s.suggestedQty())}});
    }
    return t;
}

} // namespace

ReportTab buildStockTab(const acc::AccountingDB &books, const ReportFigures &f, const ReportContext &ctx)
{
    const acc::StockBook &stock = acc::stockOf(books);
    double in = 0;
    double out = 0;
    // The report's range bounds these two sums only; the stock value and the three tables are
    // asked for without it. A movement whose type is neither "in" nor "out" counts in neither sum.
    for (const js::Value &v : stock.getMovements(ctx.pharmacyId)) {
        const acc::StockMovementView m(v.toMap());
        if (!ctx.range.contains(m.date()))
            continue;
        if (m.type() == "in"_L1)
            in += m.qty();
        else if (m.type() == "out"_L1)
            out += m.qty();
    }
    ReportTab tab;
    tab.body.push_back(ReportBlock{QList<StatTile>{
        {0xFF26A69A, u"📦"_s, u"قيمة المخزون (تكلفة)"_s, ctx.money(stock.stockValue(ctx.pharmacyId))},
        {0xFFD32F2F, u"⚠"_s, u"أصناف تحت حد الطلب"_s, QString::number(f.lowStock)},
        {0xFFFF9800, u"⏳"_s, u"قريبة من الانتهاء (90 يوم)"_s, QString::number(f.expiring - f.expired)},
        {0xFF90A4AE, u"☠"_s, u"منتهية الصلاحية فعليًا"_s, QString::number(f.expired)},
        {0xFF43A047, u"📥"_s, u"كمية واردة بالفترة"_s, js::fmt(in)},
        {0xFF1E88E5, u"📤"_s, u"كمية صادرة بالفترة"_s, js::fmt(out)},
    }});
    // The items themselves: the overview's counts came from the stock figures.
    ReportTable low = lowTable(stock.lowStockItems(ctx.pharmacyId));
    // The 90 days must agree with the tile's label above, or the tile and the table would speak of
    // different periods.
    ReportTable expiring = expiringTable(stock.expiringItems(ctx.pharmacyId, 90));
    ReportTable reorder = reorderTable(stock.reorderSuggestions(ctx.pharmacyId));
    ReportColumns cols;
    cols.left.push_back(tableSection(low));
    cols.right.push_back(tableSection(expiring, 0xFFD32F2F));
    tab.body.push_back(ReportBlock{std::move(cols)});
    tab.body.push_back(tableSection(reorder));
    tab.tables = {low, expiring, reorder};
    return tab;
}

} // namespace vamlor::models::reports
