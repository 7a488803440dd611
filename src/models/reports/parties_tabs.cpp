/*
 * Builds the customers tab and the suppliers tab, each with a table of balances and a ranking by
 * business. Balances come from the party figures, which are read without the report's range, while
 * the rankings count only documents inside it. The shorter overload of each builder reads those
 * figures and passes them to the longer one, which does the work. Each table is finished first,
 * then copied into a body section and into the tab's table list.
 */
#include "models/reports/parties_tabs.h"

#include "acc/purchases_book.h"
#include "acc/sales_book.h"
#include "acc/views/purchase_view.h"
#include "acc/views/sale_view.h"
#include "core/js/js_values.h"
#include "models/reports/party_figures.h"
#include "models/reports/ranked_parties.h"
#include "acc/books_copy.h"
#include "models/reports/report_reads.h"

#include <array>
#include <cmath>

namespace vamlor::models::reports {

using namespace Qt::StringLiterals;

namespace {

constexpr int kTopParties = 10;

// One customer's debt and its spread over the four ages, in the bucket order of agingBucket. The
// buckets add up to the debt, apart from floating-point rounding.
struct AgingRow
{
    std::array<double, 4> buckets{};
    QString name;
    double debt = 0;
};

QList<AgingRow> agingRows(const PartyFigures &parties)
{
    QList<AgingRow> rows;
    for (const CustomerAccount &c : parties.customers) {
        const double debt = c.debt();
        // Customers who owe a cent or less get no row, and so do those in credit, whose debt() is
        // 0.
        if (!(debt > 0.01))
            continue;
        AgingRow row;
        row.name = c.name;
        row.debt = debt;
        row.buckets = c.openByAge;
        // The open invoices say how old the debt is, the statement how much
        // it is: payments, vouchers and returns are not tied to invoices, so
        // the spread is scaled to the real debt.
        if (c.open > 0.01) {
            // With 200 open, split 50 and 150, and a real debt of 100, the factor is 0.5 and the
            // buckets become 25 and 75.
            for (double &b : row.buckets)
                b *= debt / c.open;
        } else {
            // A debt with no unpaid sale behind it has no age to go by, so all of it lands in the
            // oldest bucket. This branch also keeps the division above away from an open sum of 0.
            row.buckets = {0, 0, 0, debt};
        }
        rows.append(row);
    }
    // Largest debt first; the stable sort leaves equal debts in the customers' stored order.
    std::stable_sort(rows.begin(), rows.end(), [](const AgingRow &a, const AgingRow &b) { return a.debt > b.debt; });
    return rows;
}

// A value that is not finite is shown as 0.
ReportCell money(const ReportContext &ctx, double v)
{
    return ReportCell{ctx.money(js::Value(finiteOr0(v)))};
}

// Works on its own copy and returns it, as coloured does, so the two can be nested around a money
// cell.
ReportCell bold(ReportCell c, int weight = 700)
{
    c.weight = weight;
    return c;
}

ReportCell coloured(ReportCell c, Argb color)
{
    c.color = color;
    return c;
}

ReportTable agingTable(const ReportContext &ctx, const QList<AgingRow> &rows)
{
    ReportTable t;
    t.title = u"⏱ أعمار ديون العملاء (Aging)"_s;
    t.accessKey = t.title;
    t.columns = {kvColumn(u"العميل"_s),          kvColumn(u"0-30 يوم"_s, 90, true),
                 kvColumn(u"31-60 يوم"_s, 90, true), kvColumn(u"61-90 يوم"_s, 90, true),
                 kvColumn(u"أكثر من 90"_s, 90, true), kvColumn(u"الإجمالي"_s, 100, true)};
    t.emptyText = u"لا يوجد عملاء عليهم مديونية حاليًا"_s;
    std::array<double, 4> sums{};
    double debts = 0;
    for (const AgingRow &r : rows) {
        // Only debts past 60 days stand out: orange up to 90 days, bold red beyond. Amounts of a
        // cent or less stay plain.
        ReportCell third = money(ctx, r.buckets[2]);
        if (r.buckets[2] > 0.01)
            third = coloured(third, kOrange);
        ReportCell fourth = money(ctx, r.buckets[3]);
        if (r.buckets[3] > 0.01)
            fourth = bold(coloured(fourth, kRed));
        t.rows.append({ReportCell{r.name}, money(ctx, r.buckets[0]), money(ctx, r.buckets[1]), third, fourth,
                       bold(money(ctx, r.debt))});
        for (int i = 0; i < 4; ++i)
            sums[i] += r.buckets[i];
        debts += r.debt;
    }
    // Without customers in debt there is no totals row, so the empty text is not followed by a
    // line of zeros.
    if (!rows.isEmpty())
        t.foot = QList<ReportCell>{ReportCell{u"الإجمالي"_s}, money(ctx, sums[0]), money(ctx, sums[1]),
                                   money(ctx, sums[2]),      money(ctx, sums[3]), money(ctx, debts)};
    return t;
}

ReportTable rankedTable(const ReportContext &ctx, const QString &title, const QString &partyLabel,
                        const QList<RankedParty> &top)
{
    ReportTable t;
    t.title = title;
    t.accessKey = title;
    t.columns = {kvColumn(partyLabel), kvColumn(u"عدد الفواتير"_s, 80, true),
                 kvColumn(u"إجمالي الشراء"_s, 110, true)};
    t.emptyText = u"لا توجد بيانات ضمن هذه الفترة"_s;
    for (const RankedParty &p : top)
        t.rows.append({ReportCell{p.name}, ReportCell{QString::number(p.count)}, money(ctx, p.total)});
    return t;
}

// Copies the table, so its title, key and rows must be in place before the call.
ReportSection section(const ReportTable &table, std::optional<Argb> headerColor = std::nullopt)
{
    return ReportSection{table.title, headerColor, {ReportBlock{table}}};
}

} // namespace

// Reads the figures of customers and suppliers alike, though only the customers are used here. A
// caller that builds both tabs can read them once and use the longer overloads.
ReportTab buildCustomersTab(const acc::AccountingDB &books, const ReportContext &ctx)
{
    return buildCustomersTab(books, ctx, readPartyFigures(books, ctx.pharmacyId, ctx.nowMs));
}

ReportTab buildCustomersTab(const acc::AccountingDB &books, const ReportContext &ctx, const PartyFigures &parties)
{
    const QList<AgingRow> aging = agingRows(parties);
    PartyTally best;
    const QString cash = u"عميل نقدي"_s;
    // The period's sales through the lookup by day: a month of large books
    // costs what the month holds, not a decoding of every sale.
    for (const js::Value &v : acc::salesOf(books).salesInRange(ctx.pharmacyId, ctx.range.storeRange())) {
        const acc::SaleView sale(v.toMap());
        // The lookup narrows what is read, but the context's own range test decides whether a sale
        // counts.
        if (!ctx.range.contains(sale.date()))
            continue;
        const QString name = sale.customerName().isEmpty() ? cash : sale.customerName();
        // The prefix keeps a sale without a customer id apart from a customer whose id happens to
        // read like that name. Sales with neither id nor name share the one cash row.
        const QString key = sale.hasCustomerId() ? js::jsStr(sale.customerIdValue()) : u"cash:"_s + name;
        best.add(key, name, finiteOr0(sale.totalAmount()));
    }

    // Adds the same rows in the same order as the table's footer, so the tile and the footer
    // agree.
    double debts = 0;
    for (const AgingRow &r : aging)
        debts += r.debt;
    const ReportTable agingT = agingTable(ctx, aging);
    const ReportTable bestT =
        rankedTable(ctx, u"🌟 أفضل العملاء (بالفترة المحددة)"_s, u"العميل"_s, best.top(kTopParties));

    ReportTab tab;
    // The last tile counts the whole tally, not just the ten parties the table shows.
    tab.body.push_back({QList<StatTile>{
        {kRed, u"💳"_s, u"إجمالي مديونية العملاء"_s, ctx.money(js::Value(debts))},
        {kOrange, u"👤"_s, u"عملاء عليهم آجل"_s, QString::number(aging.size())},
        {0xFF26A69A, u"🧾"_s, u"عملاء لهم فواتير بالفترة"_s, QString::number(best.size())}}});
    // The note joins the section only; the copy in the table list stays the bare table.
    ReportSection agingS = section(agingT, kRed);
    agingS.children.push_back({ReportNote{
        u"يُحسب عمر كل دين تناسبيًا من تاريخ فواتيره الآجلة غير المسدَّدة، بعد خصم الدفعات والمرتجعات، بحيث "
        u"يبقى الإجمالي مطابقًا لرصيد العميل الفعلي."_s}});
    tab.body.push_back({agingS});
    tab.body.push_back({section(bestT)});
    tab.tables = {agingT, bestT};
    return tab;
}

ReportTab buildSuppliersTab(const acc::AccountingDB &books, const ReportContext &ctx)
{
    return buildSuppliersTab(books, ctx, readPartyFigures(books, ctx.pharmacyId, ctx.nowMs));
}

ReportTab buildSuppliersTab(const acc::AccountingDB &books, const ReportContext &ctx, const PartyFigures &parties)
{
    ReportTable suppliers;
    suppliers.title = u"🚚 تقرير الموردين"_s;
    suppliers.accessKey = suppliers.title;
    suppliers.columns = {kvColumn(u"المورّد"_s), kvColumn(u"إجمالي التعامل"_s, 110, true),
                         kvColumn(u"المستحق"_s, 110, true)};
    suppliers.emptyText = u"لا يوجد موردون بعد"_s;
    double owedSum = 0;
    int owedCount = 0;
    for (const SupplierAccount &supplier : parties.suppliers) {
        const double owed = supplier.owed();
        ReportCell owedCell = money(ctx, owed);
        // The colour starts at half a cent but the count below at more than a cent, the limit
        // suppliersOwed also uses. An owed 0.007 is therefore red and part of the sum, yet not
        // counted.
        if (owed > 0.005)
            owedCell = coloured(owedCell, kRed);
        suppliers.rows.append({ReportCell{supplier.name}, money(ctx, supplier.purchases), owedCell});
        owedSum += owed;
        if (owed > 0.01)
            ++owedCount;
    }

    PartyTally most;
    const QString unnamed = u"غير محدد"_s;
    for (const js::Value &v : acc::purchasesOf(books).getPurchases(ctx.pharmacyId)) {
        const acc::PurchaseView p(v.toMap());
        // The purchases are fetched without a range, so this test alone limits the ranking to the
        // period.
        if (!ctx.range.contains(p.date()))
            continue;
        const QString name = p.hasSupplierName() ? p.supplierName() : unnamed;
        // Without a supplier id, purchases are grouped by name, and those with neither gather in
        // one unnamed row.
        const QString key = p.hasSupplierId() ? p.supplierId() : name;
        most.add(key, name, finiteOr0(p.totalAmount()));
    }
    const ReportTable mostT = rankedTable(ctx, u"📦 أكثر الموردين تعاملاً (بالفترة المحددة)"_s, u"المورّد"_s,
                                          most.top(kTopParties));

    ReportTab tab;
    tab.body.push_back({QList<StatTile>{
        {kRed, u"🚚"_s, u"إجمالي المستحق للموردين"_s, ctx.money(js::Value(owedSum))},
        {kOrange, u"🏭"_s, u"موردون لهم مستحقات"_s, QString::number(owedCount)}}});
    tab.body.push_back({section(suppliers)});
    tab.body.push_back({section(mostT)});
    tab.tables = {suppliers, mostT};
    return tab;
}

} // namespace vamlor::models::reports
