/*
 * Turns the figures of a period into a list of short Arabic remarks, each with a kind (error,
 * warn, info or ok) that goes with its text. salesInsights runs its rules one after another into a
 * single list, so the order of the rules is the order shown, and a rule without enough data adds
 * nothing. Comparisons need a previous period. SaleClock tallies sale times by hour and weekday,
 * and the last rule reads those tallies.
 */
#include "models/reports/sales_insights.h"

#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/kit/stable_merge_sort.h"

#include <QHash>

#include <cmath>

namespace vamlor::models::reports {

using namespace Qt::StringLiterals;

namespace {

// Amounts up to this size count as zero, so rounding residue is not reported: a net profit of
// -0.004 is no loss. It also keeps divisors clear of zero in the rules below.
constexpr double kZero = 0.005;

QString joined(const QStringList &parts)
{
    return parts.join(u"، "_s);
}

// An item's name with the number its rule sorts by: a profit, a margin or a change in percent.
struct Named
{
    double value = 0;
    QString name;
};

// Drops items whose quantity is zero, negative or mere rounding residue. The order is kept, which
// decides ties in the stable sorts later.
QList<InsightItem> soldItems(const QList<InsightItem> &items)
{
    QList<InsightItem> out;
    for (const InsightItem &i : items) {
        if (i.qty > 0.0001)
            out.append(i);
    }
    return out;
}

QString changeWord(double change, const QString &up, const QString &down)
{
    return change >= 0 ? up : down;
}

// No change or a rise is ok, a fall of less than 10% is info, and from exactly -10 down it is a
// warning.
QString changeKind(double change)
{
    if (change >= 0)
        return u"ok"_s;
    return change > -10 ? u"info"_s : u"warn"_s;
}

void busiestTime(const InsightInputs &in, QList<Insight> &out)
{
    // With fewer than ten sales a peak says little.
    if (in.saleTimes.count < 10)
        return;
    const std::array<int, 24> &hours = in.saleTimes.hours;
    const std::array<int, 7> &weekdays = in.saleTimes.weekdays;
    int hour = 0;
    // The strict comparison keeps the earliest hour on a tie; the weekday loop does the same.
    for (int h = 1; h < 24; ++h) {
        if (hours[h] > hours[hour])
            hour = h;
    }
    int day = 0;
    for (int d = 1; d < 7; ++d) {
        if (weekdays[d] > weekdays[day])
            day = d;
    }
    // Indexed as hourAndWeekday counts, from Sunday at 0 to Saturday at 6.
    static const QStringList names{u"الأحد"_s,  u"الإثنين"_s, u"الثلاثاء"_s, u"الأربعاء"_s,
                                   u"الخميس"_s, u"الجمعة"_s,  u"السبت"_s};
    // In under 14 days some weekdays occur once and others twice, so their counts do not compare
    // and only the hour is told.
    const QString dayPart = in.days < 14 ? QString() : u"يوم "_s + names.at(day) + u"، و"_s;
    // The modulo closes the last hour of the day: 23 reads as 23:00 to 00:00.
    out.append({u"info"_s, u"🕒 أكثر أوقات البيع ازدحامًا: "_s + dayPart + u"بين الساعة "_s + js::pad2(hour)
                               + u":00"_s + u" و"_s + js::pad2((hour + 1) % 24) + u":00"_s + u"."_s});
}

} // namespace

std::pair<int, int> SaleClock::hourAndWeekday(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    // Qt numbers Monday 1 to Sunday 7; the modulo moves Sunday to 0 and leaves the others.
    return {local.time().hour(), local.date().dayOfWeek() % 7}; // 0 is Sunday
}

void SaleClock::add(const QDateTime &time)
{
    const auto [hour, weekday] = hourAndWeekday(time);
    addAt(hour, weekday);
}

// The indexes are not checked here: hour must be 0 to 23 and weekday 0 to 6.
void SaleClock::addAt(int hour, int weekday)
{
    ++count;
    hours[size_t(hour)] += 1;
    weekdays[size_t(weekday)] += 1;
}

SaleClock SaleClock::of(const QList<QDateTime> &times)
{
    SaleClock clock;
    for (const QDateTime &t : times)
        clock.add(t);
    return clock;
}

// The sign is dropped, so callers must show the direction themselves, by a word or by a sign in
// front.
QString pctTxt(double value)
{
    double v = std::fabs(value);
    if (v == 0)
        v = 0; // a negative zero reads 0
    // From 10 up whole percents are enough: 12.6 gives "13%", while 7.5 stays "7.5%".
    if (v >= 10)
        return QString::number(std::round(v), 'f', 0) + u'%';
    return js::toFixed(1, v) + u'%';
}

QList<Insight> salesInsights(const InsightInputs &in)
{
    QList<Insight> out;
    const auto money = [&](double v) { return in.formatMoney ? in.formatMoney(v) : js::fmt(v); };
    // Also silences the profit comparison in rule 3, as the loss remark already covers it.
    const bool loss = in.netProfit < -kZero;

    // 1. Loss.
    if (loss) {
        out.append({u"error"_s, u"⛔ الفترة خاسرة: صافي الربح "_s + money(in.netProfit)
                                    + u" — تكلفة البضاعة والمصروفات تتجاوز المبيعات."_s});
    }
    const std::optional<PreviousPeriod> &prev = in.previous;
    // 2. Net sales against the previous period.
    if (prev && prev->netSales > kZero) {
        // 80 now against 100 before gives -20: a falling chart, a warning and "20%".
        const double change = (in.netSales - prev->netSales) / prev->netSales * 100;
        out.append({changeKind(change), (change >= 0 ? u"📈"_s : u"📉"_s) + u" صافي المبيعات "_s
                                            + money(in.netSales) + u" — "_s + changeWord(change, u"أعلى"_s, u"أقل"_s)
                                            + u" بـ "_s + pctTxt(change) + u" من الفترة السابقة ("_s
                                            + money(prev->netSales) + u")."_s});
    }
    // 3. Net profit against the previous period (not in a loss).
    if (prev && prev->net > kZero && !loss) {
        // The previous profit is above zero here; against a loss or nothing, a percentage would
        // have no meaning.
        const double change = (in.netProfit - prev->net) / prev->net * 100;
        out.append({changeKind(change), u"💰 صافي الربح "_s + money(in.netProfit) + u" — "_s
                                            + changeWord(change, u"أعلى"_s, u"أقل"_s) + u" بـ "_s + pctTxt(change)
                                            + u" من الفترة السابقة ("_s + money(prev->net) + u")."_s});
    }
    // 4. Average invoice.
    if (prev && prev->invoiceCount > 0 && in.invoiceCount > 0) {
        const double before = prev->netSales / prev->invoiceCount;
        // Invoices alone do not ensure a positive average, so the divisor is checked again.
        if (before > kZero) {
            const double average = in.netSales / in.invoiceCount;
            const double change = (average - before) / before * 100;
            // Smaller moves either way are left out. An average going from 100 to 90 is -10% and
            // is told.
            if (std::fabs(change) >= 5) {
                out.append({u"info"_s, u"🧾 متوسط الفاتورة "_s + money(average) + u" — "_s
                                           + changeWord(change, u"ارتفع"_s, u"انخفض"_s) + u' ' + pctTxt(change)
                                           + u"، وعدد الفواتير "_s + QString::number(in.invoiceCount) + u" مقابل "_s
                                           + QString::number(prev->invoiceCount) + u" في الفترة السابقة."_s});
            }
        }
    }
    // 5. Returns.
    if (in.sales > kZero && in.returns / in.sales >= 0.05) {
        // Returns of 30 on sales of 400 give 7.5%, above the 5% threshold.
        out.append({u"warn"_s, u"↩ المرتجعات "_s + pctTxt(in.returns / in.sales * 100) + u" من المبيعات ("_s
                                   + money(in.returns) + u") — راجع أسبابها."_s});
    }

    const QList<InsightItem> sold = soldItems(in.items);
    // 6. Most profitable items.
    {
        QList<Named> best;
        for (const InsightItem &i : sold) {
            if (i.revenue - i.cost > kZero)
                best.append({i.revenue - i.cost, i.name});
        }
        stableMergeSort(best, [](const Named &a, const Named &b) { return a.value > b.value; });
        QStringList parts;
        for (qsizetype k = 0; k < best.size() && k < 3; ++k)
            parts.append(best.at(k).name + u" ("_s + money(best.at(k).value) + u')');
        if (!parts.isEmpty())
            out.append({u"ok"_s, u"🏆 أكثر الأصناف ربحًا: "_s + joined(parts) + u"."_s});
    }
    // 7. Thin margins.
    {
        QList<Named> thin;
        for (const InsightItem &i : sold) {
            if (i.revenue > kZero && i.cost > kZero) {
                // Revenue 200 with cost 196 gives 2%, which is thin. Selling below cost gives a
                // negative margin, and the ascending sort puts the worst first.
                const double margin = (i.revenue - i.cost) / i.revenue * 100;
                if (margin < 5)
                    thin.append({margin, i.name});
            }
        }
        stableMergeSort(thin, [](const Named &a, const Named &b) { return a.value < b.value; });
        QStringList parts;
        for (qsizetype k = 0; k < thin.size() && k < 3; ++k) {
            const Named &n = thin.at(k);
            // pctTxt loses the sign, so a negative margin gets its minus here.
            parts.append(n.name + u" ("_s + (n.value < 0 ? u"−"_s : QString()) + pctTxt(n.value) + u')');
        }
        if (!parts.isEmpty()) {
            out.append({u"warn"_s, u"⚠ أصناف تُباع بهامش ضعيف أو بخسارة: "_s + joined(parts)
                                       + u" — راجع سعر البيع أو الشراء."_s});
        }
    }
    if (prev) {
        QHash<QString, double> nowQty;
        // Periods are matched by item name alone, so an item renamed between them reads as two. If
        // a name repeats, the last quantity stands.
        for (const InsightItem &i : sold)
            nowQty.insert(i.name, i.qty);
        QHash<QString, double> beforeQty;
        for (const auto &[name, qty] : prev->qtyByName)
            beforeQty.insert(name, qty);
        // 8. Falling items.
        QList<Named> falling;
        for (const auto &[name, before] : prev->qtyByName) {
            // Below 5 units before, a drop of one or two would look like a large fall.
            if (before < 5)
                continue;
            // An item not sold now counts as 0, a fall of 100%.
            const double current = nowQty.value(name, 0);
            // A fall of 40% or more counts: from 10 to 6 gives -40.
            if (current <= 0.6 * before)
                falling.append({(current - before) / before * 100, name});
        }
        stableMergeSort(falling, [](const Named &a, const Named &b) { return a.value < b.value; });
        QStringList parts;
        for (qsizetype k = 0; k < falling.size() && k < 3; ++k)
            parts.append(falling.at(k).name + u" (−"_s + pctTxt(falling.at(k).value) + u')');
        if (!parts.isEmpty())
            out.append({u"info"_s, u"↘ أصناف تراجع مبيعها عن الفترة السابقة: "_s + joined(parts) + u"."_s});
        // 9. Rising items.
        QList<Named> rising;
        for (const InsightItem &i : sold) {
            const double before = beforeQty.value(i.name, 0);
            // An item absent before has 0 and fails the first test, so new items are not listed
            // and the division is sound. From 4 to 6 is +50%, just enough.
            if (before >= 3 && i.qty >= 1.5 * before)
                rising.append({(i.qty - before) / before * 100, i.name});
        }
        stableMergeSort(rising, [](const Named &a, const Named &b) { return a.value > b.value; });
        // The list still holds the falling items.
        parts.clear();
        for (qsizetype k = 0; k < rising.size() && k < 3; ++k)
            parts.append(rising.at(k).name + u" (+"_s + pctTxt(rising.at(k).value) + u')');
        if (!parts.isEmpty()) {
            out.append({u"info"_s, u"↗ أصناف ارتفع مبيعها — تأكّد من كفاية مخزونها: "_s + joined(parts) + u"."_s});
        }
    }
    // 10. Dead stock.
    if (in.deadStock) {
        // The 60 days are only wording here: whoever fills deadStock must count over the same
        // span.
        out.append({u"warn"_s, u"🐢 "_s + QString::number(in.deadStock->count)
                                   + u" من أصناف المخزون بلا أي مبيع منذ 60 يومًا (قيمتها بالتكلفة "_s
                                   + money(in.deadStock->value) + u") — أبرزها: "_s + joined(in.deadStock->names)
                                   + u"."_s});
    }
    // 11. Busiest time.
    busiestTime(in, out);
    return out;
}

} // namespace vamlor::models::reports
