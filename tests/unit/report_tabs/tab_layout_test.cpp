// What the four tabs hand the renderer, print and CSV: every table they
// print sits in the body inside the section whose title hides it, so a staff
// member who may not see a section can neither print nor export its table.

#include "report_fixture.h"

#include "models/reports/expenses_tab.h"
#include "models/reports/parties_tabs.h"
#include "models/reports/statements_tab.h"

#include <functional>

namespace {

using namespace vamlor;
using namespace vamlor::test::reports;

struct TabCase
{
    const char *name;
    std::function<ReportTab(const ReportContext &)> build;
    int tables;
};

class TabLayout : public ReportTest<::testing::TestWithParam<TabCase>>
{};

// The tables inside each section of the body, by the section's title.
void sectionTables(const ReportBlocks &blocks, QList<std::pair<QString, QString>> &out, const QString &section = {})
{
    for (const ReportBlock &b : blocks) {
        if (const auto *s = std::get_if<ReportSection>(&b.content))
            sectionTables(s->children, out, s->title);
        else if (const auto *c = std::get_if<ReportColumns>(&b.content)) {
            sectionTables(c->left, out, section);
            sectionTables(c->right, out, section);
        } else if (const auto *t = std::get_if<ReportTable>(&b.content))
            out.append({section, t->title});
    }
}

TEST_P(TabLayout, EveryPrintedTableIsShownInTheSectionThatHidesIt)
{
    addParty(AccountingDB::kCustomers(), u"c1"_s, u"منى"_s);
    sale(daysAgo(40), 500, 100, u"c1"_s, u"منى"_s, 300);
    purchase(daysAgo(3), 200, 0, {}, u"مستودع"_s);
    expense(daysAgo(2), 75, u"صيانة"_s);
    const ReportContext ctx = context(u"2026-01-01"_s, u"2026-03-20"_s);
    const ReportTab tab = GetParam().build(ctx);
    ASSERT_EQ(tab.tables.size(), GetParam().tables);
    QList<std::pair<QString, QString>> shown;
    sectionTables(tab.body, shown);
    // Printed in the order shown.
    ASSERT_EQ(shown.size(), tab.tables.size());
    for (qsizetype i = 0; i < tab.tables.size(); ++i) {
        const ReportTable &t = tab.tables.at(i);
        EXPECT_FALSE(t.accessKey.isEmpty()) << t.title.toStdString();
        EXPECT_EQ(shown.at(i).first, t.accessKey) << t.title.toStdString();
        EXPECT_EQ(shown.at(i).second, t.title);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tabs, TabLayout,
    ::testing::Values(TabCase{"Customers", [](const ReportContext &c) { return buildCustomersTab(db(), c); }, 2},
                      TabCase{"Suppliers", [](const ReportContext &c) { return buildSuppliersTab(db(), c); }, 2},
                      TabCase{"Expenses",
                              [](const ReportContext &c) { return buildExpensesTab(db(), c, readPeriodTotals(db(), c)); },
                              0},
                      // The default settings carry a tax rate: seven tables.
                      TabCase{"Statements",
                              [](const ReportContext &c) {
                                  return buildStatementsTab(db(), c, readPeriodTotals(db(), c));
                              },
                              7}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
