/*
 * Builds the expenses report: tiles for the sum, the daily average and the number of entries, then
 * a bar for each category. The expenses in the range are picked once, and the categories and the
 * fallback day count come from that list. The sum does not: it is taken from the caller's period
 * totals, so the bars' shares are measured against a figure made elsewhere.
 */
#include "models/reports/expenses_tab.h"

#include "acc/journal_book.h"
#include "acc/views/expense_view.h"
#include "acc/books_copy.h"
#include "models/reports/report_reads.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace vamlor::models::reports {

using namespace Qt::StringLiterals;

namespace {

QList<acc::ExpenseView> expensesInRange(const acc::AccountingDB &books, const ReportContext &ctx)
{
    QList<acc::ExpenseView> out;
    for (const js::Value &v : acc::journalOf(books).getExpenses(ctx.pharmacyId)) {
        acc::ExpenseView e(v.toMap());
        if (ctx.range.contains(e.date()))
            out.append(std::move(e));
    }
    return out;
}

QList<ExpenseCategory> byCategory(const QList<acc::ExpenseView> &expenses)
{
    QList<ExpenseCategory> out;
    // Maps a category name to its place in out, which keeps first-seen order for the stable sort.
    // Amounts A 30, B 50, A 20 give A 50 with count 2 and B 50, and A stays ahead on the tie.
    QHash<QString, qsizetype> index;
    for (const acc::ExpenseView &e : expenses) {
        const QString name = e.givenCategory().isEmpty() ? u"أخرى"_s : e.givenCategory();
        auto it = index.constFind(name);
        if (it == index.cend()) {
            it = index.insert(name, out.size());
            out.append({name, 0, 0});
        }
        ++out[*it].count;
        // An amount that is not finite adds 0 here, yet its expense is still counted.
        out[*it].amount += finiteOr0(e.amount());
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const ExpenseCategory &a, const ExpenseCategory &b) { return a.amount > b.amount; });
    return out;
}

// The days the daily average divides by: the range's days when both bounds
// are set, else the distinct days that had expenses.
int averageDays(const ReportContext &ctx, const QList<acc::ExpenseView> &expenses)
{
    if (ctx.range.bounded())
        return ctx.range.days();
    QSet<QString> days;
    for (const acc::ExpenseView &e : expenses)
        days.insert(ReportContext::dayKey(e.date()));
    // At least 1, so that the average of a period without expenses does not divide by zero.
    return std::max<int>(1, int(days.size()));
}

} // namespace

QList<ExpenseCategory> expenseCategories(const acc::AccountingDB &books, const ReportContext &ctx)
{
    return byCategory(expensesInRange(books, ctx));
}

ReportTab buildExpensesTab(const acc::AccountingDB &books, const ReportContext &ctx, const PeriodTotals &totals)
{
    const QList<acc::ExpenseView> expenses = expensesInRange(books, ctx);
    const double e = finiteOr0(totals.expenses);
    const int days = averageDays(ctx, expenses);

    ReportTab tab;
    tab.body.push_back({QList<StatTile>{
        {kRed, u"💸"_s, u"إجمالي المصروفات بالفترة"_s, ctx.money(js::Value(e))},
        {0xFF90A4AE, u"📅"_s, u"متوسط يومي"_s, ctx.money(js::Value(e / days))},
        {0xFFFF9800, u"🧾"_s, u"عدد العمليات"_s, QString::number(expenses.size())}}});

    ReportSection bars{u"💸 المصروفات حسب التصنيف"_s, std::nullopt, {}};
    const QList<ExpenseCategory> categories = byCategory(expenses);
    if (categories.isEmpty())
        bars.children.push_back({ReportNote{u"لا توجد مصروفات ضمن هذه الفترة"_s, 0xFF888888, 11, true}});
    for (const ExpenseCategory &c : categories) {
        // A sum of 0.005 or less gives an empty bar instead of dividing by almost nothing.
        // Otherwise 30 of 120 gives 25, and the cap holds the bar at 100 if a category exceeds the
        // sum.
        const double pct = e > 0.005 ? std::min(100.0, c.amount / e * 100) : 0;
        bars.children.push_back({PercentBar{c.name + u" ("_s + QString::number(c.count) + u')', pct,
                                            ctx.money(js::Value(c.amount)) + u" ("_s +
                                                ReportContext::pct(c.amount, e) + u')',
                                            kRed}});
    }
    tab.body.push_back({bars});
    return tab;
}

} // namespace vamlor::models::reports
