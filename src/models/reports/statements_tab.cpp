/*
 * Builds the financial statements tab: income statement, balance sheet, profit in dollars, tax
 * estimate and links to the accounting pages. The income figures arrive ready in PeriodTotals,
 * while readBalanceSheet sorts the trial balance into assets, liabilities, equity and retained
 * earnings, and the dollar figures come from the exchange profit report. Small helpers turn
 * numbers into cells and tables, and buildStatementsTab lays these out in sections. The same
 * tables are then gathered in tab.tables, in the order they appear on the page.
 */
#include "models/reports/statements_tab.h"

#include "acc/fx_profit.h"
#include "acc/journal_book.h"
#include "acc/purchases_book.h"
#include "acc/views/fx_profit_view.h"
#include "acc/views/purchase_view.h"
#include "acc/views/settings_view.h"
#include "acc/views/trial_balance_view.h"
#include "core/js/js_values.h"
#include "models/reports/expenses_tab.h"
#include "acc/books_copy.h"
#include "models/reports/report_day_sums.h"
#include "models/reports/report_reads.h"

#include <cmath>

namespace vamlor::models::reports {

using namespace Qt::StringLiterals;

namespace {

constexpr Argb kGreen = 0xFF388E3C;
constexpr Argb kGrey = 0xFF999999;
// Each of these titles heads a section and also names the tables inside it, so a change here shows
// in both places.
const QString kIncomeTitle = u"💰 قائمة الدخل التفصيلية"_s;
const QString kBalanceTitle = u"⚖ الميزانية العمومية المبسّطة (حتى تاريخ «إلى»)"_s;
const QString kFxTitle = u"💵 الربح الحقيقي بالدولار وفروقات أسعار الصرف"_s;
const QString kTaxTitle = u"🧮 تقدير ضريبة القيمة المضافة"_s;

ReportCell cell(const QString &text, std::optional<Argb> color = std::nullopt, std::optional<int> weight = std::nullopt)
{
    ReportCell c{text};
    c.color = color;
    c.weight = weight;
    return c;
}

// A label and an amount, both in the same weight and colour.
QList<ReportCell> line(const QString &label, const QString &amount, std::optional<int> weight = std::nullopt,
                       std::optional<Argb> color = std::nullopt)
{
    return {cell(label, color, weight), cell(amount, color, weight)};
}

// A table of two flexible columns without header, laid out to its content.
ReportTable plainTable(const QString &title)
{
    ReportTable t;
    t.title = title;
    t.accessKey = title;
    t.autoLayout = true;
    t.showHeader = false;
    t.columns = {kvColumn(QString()), kvColumn(QString(), std::nullopt, true)};
    return t;
}

// finiteOr0 comes before the formatting, so a figure that is not a finite number is shown as zero.
QString money(const ReportContext &ctx, double v)
{
    return ctx.money(js::Value(finiteOr0(v)));
}

// Returns three tables that read as one statement from top to bottom: fixed rows down to the gross
// profit, one row per expense category, then the totals. Returns and cost of goods are negated
// here because PeriodTotals holds them as amounts to subtract; expenses are shown as they are.
QList<ReportTable> incomeTables(const ReportContext &ctx, const PeriodTotals &p,
                                const QList<ExpenseCategory> &categories)
{
    ReportTable first = plainTable(kIncomeTitle);
    first.rows = {line(u"إجمالي المبيعات"_s, money(ctx, p.sales)),
                  line(u"- مردودات المبيعات"_s, money(ctx, -p.salesReturns)),
                  line(u"صافي المبيعات"_s, money(ctx, p.netSales()), 600),
                  line(u"- تكلفة البضاعة المباعة"_s, money(ctx, -p.cogs)),
                  line(u"إجمالي الربح"_s, money(ctx, p.grossProfit), 600)};
    ReportCell heading = cell(u"المصروفات التشغيلية حسب التصنيف:"_s, 0xFF666666, 600);
    // The heading is the only cell of its row, so it has to span both columns.
    heading.span = 2;
    heading.topPadding = 4;
    first.rows.append({heading});
    // Backgrounds go by row position: the fifth entry tints the gross profit, and the heading
    // after it has no entry. A row inserted above needs an entry here too.
    first.rowBg = {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0xFFF5F5F5};

    ReportTable second = plainTable(kIncomeTitle);
    // With no categories the loop below adds nothing, and this placeholder is the table's only
    // row.
    if (categories.isEmpty())
        second.rows = {{cell(u"لا توجد مصروفات ضمن هذه الفترة"_s, kGrey), cell(u"0.00 ل.س"_s)}};
    for (const ExpenseCategory &c : categories) {
        ReportCell name = cell(u"- "_s + c.name, 0xFF555555);
        name.indent = true;
        second.rows.append({name, cell(money(ctx, c.amount))});
    }

    ReportTable third = plainTable(kIncomeTitle);
    // The margin skips money() because it is a percentage, so it needs its own finiteOr0 before it
    // is fixed to one decimal.
    third.rows = {line(u"إجمالي المصروفات"_s, money(ctx, p.expenses), 600),
                  line(u"صافي الربح"_s, money(ctx, p.netProfit), 700, kGreen),
                  line(u"هامش صافي الربح"_s, js::toFixed(1, finiteOr0(p.netMargin())) + u'%')};
    third.rowBg = {std::nullopt, 0xFFE8F5E9};
    return {first, second, third};
}

// An amount on the balance sheet: red when below zero (an overdrawn account).
ReportCell signedCell(const ReportContext &ctx, double v, std::optional<int> weight = std::nullopt)
{
    ReportCell c = cell(money(ctx, v), std::nullopt, weight);
    // The small margin keeps rounding remainders plain: -0.004 stays uncoloured, while -0.01 turns
    // red. The weight rises to 600 only when the caller gave none, so totals keep their 700.
    if (v < -0.005) {
        c.color = kRed;
        c.weight = weight.value_or(600);
    }
    return c;
}

// Lays out one side of the balance sheet: the lines, the further lines, the retained earnings if
// given, then the total. The total is handed in and not added up here, so the caller has to pass
// the sum of the very rows it gives.
ReportTable sheetTable(const ReportContext &ctx, const QList<BalanceSheet::Line> &lines, const QString &emptyText,
                       const QList<BalanceSheet::Line> &more, const QString &totalLabel, double total,
                       const std::optional<BalanceSheet::Line> &retained = std::nullopt)
{
    ReportTable t = plainTable(kBalanceTitle);
    for (const BalanceSheet::Line &l : lines)
        t.rows.append({cell(l.name), signedCell(ctx, l.amount)});
    // Only the first list decides on the placeholder, so a sheet without liabilities still says so
    // above its equity rows.
    if (lines.isEmpty())
        t.rows.append({cell(emptyText, kGrey), cell(u"0.00 ل.س"_s)});
    for (const BalanceSheet::Line &l : more)
        t.rows.append({cell(l.name), signedCell(ctx, l.amount)});
    if (retained)
        t.rows.append({cell(retained->name), signedCell(ctx, retained->amount)});
    t.rows.append({cell(totalLabel, std::nullopt, 700), signedCell(ctx, total, 700)});
    // Has to follow the last append, since the blank entries are counted from the finished rows
    // and the tint must land on the total. The total row has just been added, so the count cannot
    // fall below zero.
    t.rowBg = QList<std::optional<Argb>>(t.rows.size() - 1, std::nullopt);
    t.rowBg.append(0xFFF2F2F2);
    return t;
}

ReportTable fxTable(const acc::FxProfitView &fx)
{
    ReportTable t;
    t.title = kFxTitle;
    t.accessKey = kFxTitle;
    t.columns = {kvColumn(QString()), kvColumn(u"بالليرة السورية"_s, 160, true),
                 kvColumn(u"بالدولار (حقيقي)"_s, 160, true)};
    // Puts one measure in both currencies side by side; numbers that are not finite become zero in
    // either column.
    const auto row = [](const QString &label, double syp, double usd, std::optional<int> weight = std::nullopt) {
        return QList<ReportCell>{cell(label, std::nullopt, weight),
                                 cell(ReportContext::sypFixed(js::Value(finiteOr0(syp))), std::nullopt, weight),
                                 cell(u'$' + js::fmt(js::Value(finiteOr0(usd))), std::nullopt, weight)};
    };
    t.rows = {row(u"صافي المبيعات"_s, fx.netSalesSYP(), fx.netSalesUSD()),
              row(u"تكلفة البضاعة المباعة"_s, fx.cogsSYP(), fx.cogsUSD()),
              row(u"إجمالي الربح"_s, fx.grossSYP(), fx.grossUSD()),
              row(u"المصروفات"_s, fx.expSYP(), fx.expUSD()),
              row(u"صافي الربح"_s, fx.netSYP(), fx.netUSD(), 700)};
    t.rowBg = {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0xFFE0F2F1};
    return t;
}

ReportNote fxLine(const QString &label, const QString &value, Argb color = 0xFF222222)
{
    return ReportNote{label + value, color, 12};
}

// The tax table when the settings give a rate above 0.
std::optional<ReportTable> taxTable(const ReportContext &ctx, double rate, double netSales, double purchases)
{
    // Written as a negation so that NaN is turned away together with zero and negative rates. The
    // divisor below is therefore above 1 for any rate that changes it.
    if (!(rate > 0))
        return std::nullopt;
    // Amounts are taken to include the tax, so the tax is what remains after dividing it out. At a
    // rate of 10 the divisor is 1.1: net sales of 1100 contain 100, purchases of 550 contain 50,
    // and the net tax is 50.
    const double divisor = 1 + rate / 100;
    const double output = netSales - netSales / divisor;
    const double input = purchases - purchases / divisor;
    const double net = output - input;
    ReportTable t = plainTable(kTaxTitle);
    // Replaces the layout set by plainTable: the amount column gets a fixed width of 140 instead
    // of following its content.
    t.autoLayout = false;
    t.columns = {kvColumn(QString()), kvColumn(QString(), 140, true)};
    // The sign of the net picks the label here and the tint below, so the amount itself is shown
    // without a sign. Zero counts as tax due.
    t.rows = {line(u"ضريبة المخرجات (على صافي المبيعات)"_s, money(ctx, output)),
              line(u"- ضريبة المدخلات (على المشتريات)"_s, money(ctx, input)),
              line(net >= 0 ? u"صافي الضريبة المستحقة"_s : u"صافي الضريبة القابلة للاسترداد"_s,
                   money(ctx, std::fabs(net)), 700)};
    t.rowBg = {std::nullopt, std::nullopt, net >= 0 ? Argb(0xFFFFEBEE) : Argb(0xFFE8F5E9)};
    return t;
}

} // namespace

bool BalanceSheet::balances() const
{
    // Sums of doubles seldom meet exactly, so a difference under 0.01 counts as balanced. A
    // difference that is NaN fails the comparison and is reported as unbalanced.
    return std::fabs(difference()) < 0.01;
}

// Sorts each trial balance row by account type, keeping lines for assets, liabilities and equity
// but only sums for income and expense accounts, which end up in the retained earnings.
BalanceSheet readBalanceSheet(const acc::AccountingDB &books, const ReportContext &ctx)
{
    // Only the end of the range is used, since a balance sheet is cumulative; the range's start
    // plays no part.
    const js::Value to = ctx.range.to ? js::Value(*ctx.range.to) : js::Value();
    const acc::TrialBalanceView tb(acc::journalOf(books).trialBalance(ctx.pharmacyId, to));
    BalanceSheet s;
    double revenue = 0, contra = 0, expenses = 0;
    for (const acc::TrialBalanceRowView &r : tb.rows()) {
        // One signed figure per account: a debit balance of 300 gives 300, a credit balance of 200
        // gives -200. Liabilities and equity turn the sign round below, so their usual credit
        // balances read as positive amounts.
        const double debitSide = finiteOr0(r.debitBalance() - r.creditBalance());
        // A type matched by no branch below enters no list and no sum, so its balance would
        // surface as a difference on the sheet.
        const QString type = r.type();
        if (type == "asset"_L1) {
            s.assets.append({r.name(), debitSide});
            s.assetsTotal += debitSide;
        } else if (type == "liability"_L1) {
            s.liabilities.append({r.name(), -debitSide});
            s.liabilitiesTotal -= debitSide;
        } else if (type == "equity"_L1) {
            s.equity.append({r.name(), -debitSide});
            s.equityTotal -= debitSide;
        } else if (type == "revenue"_L1) {
            // Net of both sides, so an income account that ends on its
            // unusual side still leaves the sheet balanced.
            revenue -= debitSide;
        } else if (type == "contra_revenue"_L1) {
            // Contra revenue usually has a debit balance, so it is gathered with the debit sign
            // and subtracted at the end.
            contra += debitSide;
        } else if (type == "expense"_L1) {
            expenses += debitSide;
        }
    }
    // Adding this result to equity is what lets the sheet balance before the books are closed.
    // With 150 in cash, 100 owed, 80 of revenue and 30 of expenses, it is 50, and 150 equals 100
    // plus 50.
    s.retainedEarnings = revenue - contra - expenses;
    return s;
}

ReportTab buildStatementsTab(const acc::AccountingDB &books, const ReportContext &ctx, const PeriodTotals &totals)
{
    ReportTab tab;
    const QList<ReportTable> income = incomeTables(ctx, totals, expenseCategories(books, ctx));

    // The sheet accumulates up to the range's end while the income statement covers the range
    // alone, so retained earnings and net profit need not agree.
    const BalanceSheet sheet = readBalanceSheet(books, ctx);
    const ReportTable assets = sheetTable(ctx, sheet.assets, u"لا توجد أصول مسجَّلة بعد"_s, {},
                                          u"إجمالي الأصول"_s, sheet.assetsTotal);
    // The total adds the same three sums that difference() subtracts from the assets, so the badge
    // below agrees with the two totals shown.
    const ReportTable claims = sheetTable(
        ctx, sheet.liabilities, u"لا توجد خصوم مسجَّلة"_s, sheet.equity, u"إجمالي الخصوم وحقوق الملكية"_s,
        sheet.equityTotal + sheet.retainedEarnings + sheet.liabilitiesTotal,
        BalanceSheet::Line{u"الأرباح المتراكمة (غير مقفلة بعد)"_s, sheet.retainedEarnings});
    const ReportBadge badge =
        sheet.balances()
            ? ReportBadge{u"✔ الميزانية متوازنة (الأصول = الخصوم + حقوق الملكية)"_s, 0xFF43A047}
            : ReportBadge{u"⚠ فرق غير متوازن قدره "_s + money(ctx, std::fabs(sheet.difference())) +
                              u" — راجع القيود اليدوية إن وُجدت"_s,
                          kRed};

    ReportSection incomeS{kIncomeTitle, std::nullopt, {}};
    for (const ReportTable &t : income)
        incomeS.children.push_back({t});
    ReportSection sheetS{kBalanceTitle, std::nullopt, {}};
    sheetS.children = {{ReportNote{u"الأصول"_s, 0xFF2A75C6, 15}}, {assets},
                       {ReportNote{u"الخصوم وحقوق الملكية"_s, kRed, 15}}, {claims}, {badge}};
    tab.body.push_back({ReportColumns{{{incomeS}}, {{sheetS}}}});

    // The sales' and returns' share added up from the day sums when kept.
    const js::Value range = ctx.range.storeRange();
    // Stays empty when the context has no day sums, and the report then receives a null pointer.
    // Otherwise it receives a pointer to this local, which has to stay alive during the call.
    std::optional<acc::FxDocSums> kept;
    if (ctx.daySums)
        kept = ctx.daySums->fxWithin(range, acc::RateHistory::of(books, ctx.pharmacyId));
    const acc::FxProfitView fx(acc::fxProfitReport(books, ctx.pharmacyId, range, kept ? &*kept : nullptr));
    const ReportTable dollars = fxTable(fx);
    ReportSection fxS{kFxTitle, std::nullopt, {}};
    fxS.children.push_back({ReportNote{
        u"الربح بالليرة قد يبدو أكبر لمجرد انخفاض قيمتها بين تاريخ الشراء وتاريخ البيع، دون أي زيادة حقيقية في "
        u"القوة الشرائية. الأعمدة بالدولار تُحوَّل كل عملية بسعر الصرف الخاص بها هي وقت حدوثها، فتعكس الربح "
        u"التشغيلي الفعلي بمعزل عن تغيّر سعر الصرف."_s}});
    fxS.children.push_back({dollars});
    // A rate that is zero, negative or not finite shows the text pointing to the settings instead
    // of a number.
    const double rate = finiteOr0(fx.currentRate());
    fxS.children.push_back({fxLine(u"سعر الصرف الحالي: "_s, rate > 0 ? js::fmt(js::Value(rate)) + u" ل.س / $"_s
                                                                      : u"لم يُحدَّد بعد — الإعدادات"_s)});
    fxS.children.push_back({fxLine(u"ربح فروقات قطع محقَّق (بالفترة): "_s,
                                   ReportContext::sypFixed(js::Value(finiteOr0(fx.fxGain()))), kGreen)});
    fxS.children.push_back({fxLine(u"خسارة فروقات قطع محقَّقة (بالفترة): "_s,
                                   ReportContext::sypFixed(js::Value(finiteOr0(fx.fxLoss()))), kRed)});
    fxS.children.push_back(
        {fxLine(u"صافي فروقات القطع: "_s, ReportContext::sypFixed(js::Value(finiteOr0(fx.fxNet()))))});
    if (fx.usedFallbackRate())
        fxS.children.push_back({QList<ReportAlert>{
            {AlertKind::warn,
             u"⚠ بعض العمليات ضمن هذه الفترة أقدم من أول سعر صرف مسجَّل لديك، فاستُخدم أقدم سعر متوفر كتقدير — قد "
             u"يخلط هذا حقبتي أسعار صرف مختلفتين في نفس المقارنة."_s,
             QString()}}});
    tab.body.push_back({fxS});

    // A rate that is no finite number gives no estimate rather than a wrong one.
    const double taxRate = finiteOr0(acc::SettingsView(acc::settingsOf(books, ctx.pharmacyId)).taxRate());
    // The purchases are fetched for the whole pharmacy, so the range is applied here. finiteOr0
    // works on each amount, so a single unreadable total adds nothing and does not spoil the sum.
    double purchases = 0;
    for (const js::Value &v : acc::purchasesOf(books).getPurchases(ctx.pharmacyId)) {
        const acc::PurchaseView p(v.toMap());
        if (ctx.range.contains(p.date()))
            purchases += finiteOr0(p.totalAmount());
    }
    const std::optional<ReportTable> tax = taxTable(ctx, taxRate, totals.netSales(), purchases);
    ReportSection taxS{kTaxTitle, std::nullopt, {}};
    // An absent table means the rate was not above zero; the section then keeps its place with a
    // note, and the table is left out of tab.tables below.
    if (tax) {
        taxS.children = {{*tax},
                         {ReportNote{u"تقدير استرشادي بافتراض أن أسعار البيع والشراء المُدخَلة شاملة للضريبة بنسبة "_s +
                                     js::jsStr(js::Value(taxRate)) +
                                     u"% (كما في الإعدادات). للإقرار الضريبي الرسمي راجع مستشارك الضريبي."_s}}};
    } else {
        taxS.children = {{ReportNote{u"نسبة الضريبة في الإعدادات = 0% — لا يوجد ما يُحتسب."_s, kGrey, 12}}};
    }
    ReportSection linksS{u"🔗 قوائم وسجلات محاسبية تفصيلية"_s, std::nullopt, {}};
    linksS.children = {{QList<ReportLink>{{u"📒 دفتر اليومية (القيود المزدوجة الكاملة)"_s, u"/app/journal"_s},
                                         {u"⚖ ميزان المراجعة التفصيلي"_s, u"/app/trial-balance"_s},
                                         {u"📜 حركة صنف تفصيلية"_s, u"/app/item-ledger"_s},
                                         {u"🔮 التوقعات والتخطيط"_s, u"/app/forecast"_s}}}};
    tab.body.push_back({ReportColumns{{{taxS}}, {{linksS}}}});

    // The order follows the page: the three income tables, assets, claims, dollars, and the tax
    // table last because it may be absent.
    tab.tables = income;
    tab.tables << assets << claims << dollars;
    if (tax)
        tab.tables << *tax;
    return tab;
}

} // namespace vamlor::models::reports
