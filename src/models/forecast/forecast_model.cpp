/*
 * Turns the sales, purchase and stock books into the page's tables and the plan's CSV. The sales
 * forecast and the supplier comparison are computed here as numeric rows, sorted, and only then
 * cut to the shown number and turned into texts. Reorder suggestions and plan entries come
 * finished from the stock book and are mainly formatted. The pharmacy id is the only state and
 * nothing is cached, so the calls need no order and a later call sees later book changes. The
 * caller passes the current time, which keeps the window of the forecast and its sales read in
 * step.
 */
#include "models/forecast/forecast_model.h"

#include "acc/purchases_book.h"
#include "acc/sales_book.h"
#include "acc/stock_book.h"
#include "acc/views/purchase_view.h"
#include "acc/views/reorder_view.h"
#include "acc/views/sale_view.h"
#include "acc/views/stock_item_view.h"
#include "core/format/csv_writer.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/js/number_text.h"
#include "core/js/record_numbers.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace vamlor::models {

using namespace Qt::StringLiterals;

namespace {

// 30 × 24 × 60 × 60 × 1000 milliseconds. The product is beyond a signed 32-bit integer, so it has
// to stay a qint64. kWindowDays must change with it, because the totals of this window are divided
// by that count.
constexpr qint64 kWindowMs = 2'592'000'000; // 30 days
constexpr double kWindowDays = 30;
constexpr double kWeekDays = 7;

QString two(double value)
{
    return js::fmt(js::Value(value));
}

QString money(double value)
{
    return format::money(js::Value(value));
}

// One supplier's latest price of an item.
struct Offer
{
    QString supplier;
    double price = 0;
    std::optional<double> dateMs; // none when the purchase date is unreadable
};

} // namespace

// ---- forecast -----------------------------------------------------------------

js::List ForecastModel::windowSales(qint64 nowMs) const
{
    // The two windows can start at different moments, so the earlier start is taken and one read
    // covers both. The list may therefore hold sales older than the forecast's window, which
    // forecastRowsAmong drops again. There is no upper bound: a sale dated after nowMs is
    // included.
    const qint64 since = std::min(nowMs - kWindowMs, acc::StockBook::reorderWindowStartMs(nowMs));
    return acc::salesBook().salesDatedWithin(pharmacyId_, double(since), std::numeric_limits<double>::infinity());
}

QList<ForecastRow> ForecastModel::forecastRows(qint64 nowMs) const
{
    return forecastRowsAmong(windowSales(nowMs), nowMs);
}

QList<ForecastRow> ForecastModel::forecastRowsAmong(const js::List &sales, qint64 nowMs) const
{
    const double since = double(nowMs - kWindowMs);
    QHash<QString, double> totals;
    QStringList order; // stock ids in the order they were first sold
    for (const js::Value &v : sales) {
        const acc::SaleView sale(v.toMap());
        // Written as a negated >= so that a sale with an unreadable date, whose time is NaN, is
        // skipped too. A plain < would be false for NaN and let it through.
        if (!(js::jsTime(sale.date()) >= since))
            continue;
        for (const js::Value &lineValue : sale.items()) {
            const acc::SaleLineView line(lineValue.toMap());
            // Totals are kept by stock id, so a line without one cannot be tied to an item and is
            // left out.
            if (!line.hasStockId())
                continue;
            const QString id = line.stockId();
            auto it = totals.find(id);
            // The first sale of an id also records its place in order. QHash has no stable
            // iteration order, so without this list equal rows could change places from one run to
            // the next.
            if (it == totals.end()) {
                order.append(id);
                it = totals.insert(id, 0);
            }
            *it += line.qty();
        }
    }
    // Names come from the present stock and not from the sale lines, so a renamed item appears
    // under its current name.
    QHash<QString, QString> names;
    for (const js::Value &v : acc::stockBook().getStock(pharmacyId_)) {
        const acc::StockItemView item(v.toMap());
        names.insert(item.id(), item.name());
    }
    QList<ForecastRow> rows;
    for (const QString &id : order) {
        const auto name = names.constFind(id);
        if (name == names.cend())
            continue; // its stock record was deleted
        // The divisor is the full 30 days, even for an item first sold last week. With 45 units
        // sold, the average is 1.5 a day and the expected week 10.5. Totals that are zero,
        // negative or NaN fail the test below and give no row.
        const double avgDaily = totals.value(id) / kWindowDays;
        if (avgDaily > 0)
            rows.append({*name, avgDaily, kWeekDays * avgDaily});
    }
    // No row holds NaN (it is never above 0), so the order is total.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ForecastRow &a, const ForecastRow &b) { return a.expectedQty > b.expectedQty; });
    return rows;
}

ForecastTables ForecastModel::tables(qint64 nowMs) const
{
    const js::List sales = windowSales(nowMs);
    // Forecast and suggestions get the same sales list, so a sale recorded meanwhile cannot appear
    // in one and be absent from the other.
    return {forecastTableOf(forecastRowsAmong(sales, nowMs)), priceTable(),
            suggestionsTableOf(acc::stockBook().reorderSuggestionsAmong(pharmacyId_, sales)), planTable()};
}

ForecastTable ForecastModel::forecastTable(qint64 nowMs) const
{
    return forecastTableOf(forecastRows(nowMs));
}

ForecastTable ForecastModel::forecastTableOf(const QList<ForecastRow> &rows)
{
    ForecastTable t{{u"الصنف"_s, u"متوسط بيع يومي"_s, u"الكمية المتوقع بيعها الأسبوع القادم"_s},
                    {},
                    u"لا توجد بيانات كافية بعد"_s};
    // mid copes with fewer rows than the limit. The quantity is rounded up only here, after
    // sorting on the exact value: 10.5 is shown as 11.
    for (const ForecastRow &r : rows.mid(0, kForecastShown))
        t.rows.append({r.name, js::toFixed(2, r.avgDaily), js::jsNumberText(std::ceil(r.expectedQty))});
    return t;
}

// ---- supplier prices ------------------------------------------------------------

QList<PriceSpreadRow> ForecastModel::priceSpreadRows() const
{
    // Items are matched by their trimmed name on the purchase line, not by a stock id. Two
    // spellings of a name are two items. Each item keeps at most one offer per supplier.
    QHash<QString, QList<Offer>> offers; // item -> suppliers in the order met
    QStringList items;                   // items in the order met
    for (const js::Value &v : acc::purchasesBook().getPurchases(pharmacyId_)) {
        const acc::PurchaseView purchase(v.toMap());
        // Purchases without a supplier name share this one label and so count together as a single
        // supplier in the comparison.
        const QString supplier = purchase.givenSupplierName().isEmpty() ? u"غير محدد"_s : purchase.givenSupplierName();
        const double t = js::jsTime(purchase.date());
        const std::optional<double> dateMs = std::isnan(t) ? std::nullopt : std::optional<double>(t);
        for (const js::Value &lineValue : purchase.items()) {
            const acc::PurchaseLineView line(lineValue.toMap());
            const QString item = js::jsTrim(line.name());
            const double price = line.unitCost();
            // A price that is no finite number above 0 is no offer.
            if (item.isEmpty() || !(price > 0) || !std::isfinite(price))
                continue;
            auto it = offers.find(item);
            if (it == offers.end()) {
                items.append(item);
                it = offers.insert(item, {});
            }
            auto kept = std::find_if(it->begin(), it->end(), [&](const Offer &o) { return o.supplier == supplier; });
            // A later purchase replaces the supplier's offer only when both dates are readable and
            // the new one is strictly newer. On equal dates the first one met stays, and an offer
            // without a readable date is neither replaced nor able to replace another. For
            // example, 10 on 1 March gives way to 12 on 5 March, whichever is read first.
            if (kept == it->end())
                it->append({supplier, price, dateMs});
            else if (kept->dateMs && dateMs && *dateMs > *kept->dateMs)
                *kept = {supplier, price, dateMs};
        }
    }
    QList<PriceSpreadRow> rows;
    for (const QString &item : items) {
        // Sorting works on a copy, so the offers in the hash keep the order in which they were
        // met.
        QList<Offer> list = offers.value(item);
        // One supplier leaves nothing to compare. The check also ensures that first and last below
        // are different offers.
        if (list.size() < 2)
            continue;
        // Equal prices keep the order met: the cheapest is then the first supplier met at the
        // lowest price, the dearest the last one met at the highest.
        std::stable_sort(list.begin(), list.end(), [](const Offer &a, const Offer &b) { return a.price < b.price; });
        PriceSpreadRow r{item, list.first().supplier, list.first().price, list.last().supplier, list.last().price, 0};
        // The saving is a share of the highest price: offers of 8 and 10 give (10 - 8) / 10 × 100
        // = 20. When the highest price is 0.005 or less, the saving stays 0.
        if (r.maxPrice > 0.005)
            r.savingsPct = (r.maxPrice - r.minPrice) / r.maxPrice * 100;
        rows.append(r);
    }
    // The offers were limited to finite prices above 0, so no saving is NaN and the comparison is
    // a valid ordering for the sort.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const PriceSpreadRow &a, const PriceSpreadRow &b) { return a.savingsPct > b.savingsPct; });
    return rows;
}

ForecastTable ForecastModel::priceTable() const
{
    ForecastTable t{{u"الصنف"_s, u"أرخص مورّد"_s, u"أقل سعر"_s, u"أغلى مورّد"_s, u"أعلى سعر"_s, u"فرق التوفير"_s},
                    {},
                    u"لا توجد أصناف مشتراة من أكثر من مورّد بعد"_s};
    for (const PriceSpreadRow &r : priceSpreadRows().mid(0, kPricesShown))
        t.rows.append({r.name, r.minSup, money(r.minPrice), r.maxSup, money(r.maxPrice),
                       js::toFixed(1, r.savingsPct) + u"%"_s});
    return t;
}

// ---- reorder --------------------------------------------------------------------

js::List ForecastModel::suggestions() const
{
    return acc::stockBook().reorderSuggestions(pharmacyId_);
}

js::List ForecastModel::plan() const
{
    return acc::stockBook().reorderPlan(pharmacyId_);
}

ForecastTable ForecastModel::suggestionsTable() const
{
    // Without a sales list to share, the stock book is asked for the suggestions directly. Both
    // ways end in the same formatting.
    return suggestionsTableOf(suggestions());
}

ForecastTable ForecastModel::suggestionsTableOf(const js::List &suggestions)
{
    ForecastTable t{{u"الصنف"_s, u"المتاح"_s, u"متوسط بيع يومي"_s, u"أيام متبقية"_s, u"الكمية المقترحة"_s,
                     u"التكلفة التقديرية"_s},
                    {},
                    u"لا توجد اقتراحات حاليًا"_s};
    for (const js::Value &v : suggestions) {
        const acc::ReorderSuggestionView s(v.toMap());
        const js::Record item = s.item();
        const acc::StockItemView stock(item);
        // The cost is worked out here from the item's cost price, so 12 suggested units at 2.5
        // come to 30. The plan's table takes the cost stored in its entry instead.
        t.rows.append({stock.name(), two(acc::StockBook::availableQty(item)), s.avgDailyText(), s.daysLeftText(),
                       two(s.suggestedQty()), money(s.suggestedQty() * stock.costPrice())});
    }
    return t;
}

ForecastTable ForecastModel::planTable() const
{
    ForecastTable t{{u"الصنف"_s, u"📍 الرف"_s, u"المتاح"_s, u"الحد الأدنى"_s, u"الحد الأعلى"_s, u"الكمية المقترحة"_s,
                     u"التكلفة التقديرية"_s},
                    {},
                    u"لا توجد أصناف بلغت حدّها الأدنى"_s};
    for (const js::Value &v : plan()) {
        const acc::ReorderPlanView p(v.toMap());
        const acc::StockItemView item(p.item());
        const QString shelf = item.givenShelfLocation();
        // A maximum that is not above 0 is shown as the dash used for a missing shelf. The cells
        // must follow the order of the columns above.
        t.rows.append({item.name(), shelf.isEmpty() ? noShelf() : shelf, two(p.available()), two(p.min()),
                       p.max() > 0 ? two(p.max()) : noShelf(), two(p.orderQty()), money(p.estCost())});
    }
    return t;
}

// ---- the plan's CSV ---------------------------------------------------------------

QString ForecastModel::csvNumber(double value)
{
    return js::plainNumberText(value);
}

// Works on the entries it is given and does not read the plan again, so a caller can export
// exactly the list it holds.
acc::OpResult<QString> ForecastModel::planCsv(const js::List &plan)
{
    namespace csv = format::csv;
    if (plan.isEmpty())
        return acc::OpResult<QString>::refused(u"لا توجد أصناف بلغت حدّها الأدنى"_s);
    QStringList lines{u"الصنف,الرف,المتاح,الحد الأدنى,الحد الأعلى,الكمية المقترحة,التكلفة التقديرية"_s};
    for (const js::Value &v : plan) {
        const acc::ReorderPlanView p(v.toMap());
        const acc::StockItemView item(p.item());
        // An empty shelf stays an empty field here, and a maximum of 0 is written as a number; the
        // dash belongs to the table on the page only.
        QStringList fields{csv::textField(item.name()), csv::textField(item.givenShelfLocation())};
        // The order of these numbers has to match the header line, which is a separate literal.
        for (double n : {p.available(), p.min(), p.max(), p.orderQty(), p.estCost()})
            fields.append(csv::numberField(csvNumber(n)));
        lines.append(csv::line(fields));
    }
    // Lines are joined, not terminated, so the text ends without a line feed.
    return acc::OpResult<QString>::ok(lines.join(u'\n'));
}

QString ForecastModel::planFileName(qint64 nowMs)
{
    // The millisecond time gives exports made at different moments different names.
    return u"reorder-plan-"_s + QString::number(nowMs) + u".csv"_s;
}

QString ForecastModel::exportedText()
{
    return u"تم تصدير اقتراح الطلبية"_s;
}

// ---- titles -----------------------------------------------------------------------

QString ForecastModel::forecastTitle()
{
    return u"📦 تشكيل مبيعات المواد المتوقعة للأسبوع القادم (بناءً على متوسط سرعة بيع كل صنف خلال آخر 30 يومًا)"_s;
}

QString ForecastModel::forecastNote()
{
    return u"تقدير إحصائي بسيط (متوسط سرعة البيع الفعلية × 7 أيام)، وليس نموذج تنبؤ متقدّم — يتأثر بالمواسم والعروض غير المعتادة."_s;
}

QString ForecastModel::priceTitle()
{
    return u"⚖ مقارنة أسعار الموردين (لنفس الصنف بين أكثر من مورّد)"_s;
}

QString ForecastModel::suggestionsTitle()
{
    return u"🛒 مواد يجب طلبها (بناءً على تحليل المبيعات السابقة)"_s;
}

QString ForecastModel::planTitle()
{
    return u"📋 اقتراح طلبية آليّ (الحد الأدنى/الأعلى) — كل صنف بلغ حدّه الأدنى، والكمية تُعيده إلى حدّه الأعلى"_s;
}

QString ForecastModel::exportLabel()
{
    return u"📤 تصدير Excel"_s;
}

} // namespace vamlor::models
