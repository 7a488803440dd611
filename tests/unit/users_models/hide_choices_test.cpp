// The edit dialog's hide choices: the frame's pages then its sections, in
// ten groups in the order their labels first occur, and the lists a save
// stores for what was ticked.

#include "models/users/hide_choices.h"

#include <gtest/gtest.h>

using namespace vamlor;
using models::HideChoices;

namespace {

struct ExpectedGroup
{
    const char *label;
    QStringList pages;
    QStringList sections;
};

// Decodes the literals as UTF-8 and keeps their order, which matters because the lists are
// compared element by element.
QStringList L(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *i : items)
        out.append(QString::fromUtf8(i));
    return out;
}

TEST(HideChoices, OffersFortyNineChoicesInTenGroupsPagesBeforeSections)
{
    // Groups are matched by position, so both the order of the groups and the order inside each
    // list are part of what is checked. Braces without values mean that the group must offer no
    // pages, or no sections.
    const QList<ExpectedGroup> expected = {
        {"البيع", L({"/app/pos", "/app/sales", "/app/sale-invoice", "/app/returns"}),
         L({"sales-list", "sales-edit-delete", "pos-cost-info"})},
        {"الشراء", L({"/app/purchase-invoice", "/app/purchase-returns"}), {}},
        {"المخزون",
         L({"/app/stock", "/app/item-ledger", "/app/stock-count", "/app/expiry", "/app/materials", "/app/preparations",
            "/app/takas-profile", "/app/warehouse"}),
         L({"stock-value-stat", "expiry-value-stat", "preparations-cost-stat"})},
        {"العملاء", L({"/app/customers", "/app/customer-debts", "/app/loyalty", "/app/refill-reminders"}),
         L({"current-account-stats", "customers-debt-stat", "customer-profile-spend-stats", "loyalty-liability-stat"})},
        {"الموردون", L({"/app/suppliers"}), L({"suppliers-debt-stat", "supplier-profile-stats"})},
        {"الخزينة", L({"/app/till", "/app/vouchers", "/app/expenses"}),
         L({"till-add-movement", "till-movements-log", "till-close-log", "till-stats", "expenses-stats"})},
        {"التقارير", L({"/app/reports", "/app/forecast", "/app/journal", "/app/trial-balance"}),
         L({"journal-stats", "trial-balance-stats"})},
        {"الإعدادات", L({"/app/settings", "/app/on-duty"}), {}},
        {"السوق", L({"/app/market"}), {}},
        {"الرئيسية", {}, L({"dashboard-financial-stats"})},
    };
    const QList<models::HideGroup> &groups = HideChoices::groups();
    // This must stop the test on a mismatch, because the loop uses the index of groups to read
    // expected as well.
    ASSERT_EQ(groups.size(), expected.size());
    int total = 0;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const models::HideGroup &group = groups.at(g);
        EXPECT_EQ(group.label, QString::fromUtf8(expected.at(g).label)) << g;
        QStringList pages, sections;
        // Set by the first section of a group and never cleared within it, so any page that comes
        // later is reported. It starts anew for each group.
        bool sectionSeen = false;
        for (const models::HideChoice &c : group.choices) {
            (c.section ? sections : pages).append(c.value);
            EXPECT_FALSE(!c.section && sectionSeen) << "a page after a section in " << g;
            sectionSeen = sectionSeen || c.section;
            // Sections are offered under their description, which says so.
            EXPECT_EQ(c.label.startsWith(QStringLiteral("↳ ")), c.section) << c.value.toStdString();
        }
        // Pages and sections were sorted into separate lists above, so a value offered as the
        // wrong kind fails in both comparisons.
        EXPECT_EQ(pages, expected.at(g).pages) << group.label.toStdString();
        EXPECT_EQ(sections, expected.at(g).sections) << group.label.toStdString();
        total += int(group.choices.size());
    }
    // The table adds up to 29 pages and 20 sections.
    EXPECT_EQ(total, 49);
    // Neither the dashboard nor the users page itself can be hidden.
    EXPECT_EQ(groups.first().choices.first(),
              (models::HideChoice{false, QStringLiteral("نقطة البيع (POS)"), QStringLiteral("/app/pos")}));
    // Group 5 is the till group. Its three pages take positions 0 to 2, so position 3 is its first
    // section, till-add-movement.
    EXPECT_EQ(groups.at(5).choices.at(3).label, QStringLiteral("↳ تسجيل حركة خزينة يدوية (قبض/صرف)"));
}

TEST(HideChoices, StoresTickedValuesInOfferOrderAndDropsWhatIsNoLongerOffered)
{
    struct Case
    {
        const char *name;
        // Sets have no order of their own, so the order of the stored lists can only come from the
        // offered choices.
        QSet<QString> pages;
        QSet<QString> sections;
        models::HiddenLists stored;
    };
    // In the third case /app/old-page is not offered at all, till-stats is a section among the
    // pages and /app/pos is a page among the sections. All three are dropped, which leaves
    // /app/till and sales-list: a value counts only in the set of its own kind.
    const QList<Case> cases = {
        {"nothing ticked", {}, {}, {}},
        {"offer order, not tick order",
         {QStringLiteral("/app/market"), QStringLiteral("/app/pos"), QStringLiteral("/app/stock")},
         {QStringLiteral("dashboard-financial-stats"), QStringLiteral("till-stats")},
         {L({"/app/pos", "/app/stock", "/app/market"}), L({"till-stats", "dashboard-financial-stats"})}},
        {"a page gone from the frame and a key in the wrong set",
         {QStringLiteral("/app/old-page"), QStringLiteral("till-stats"), QStringLiteral("/app/till")},
         {QStringLiteral("/app/pos"), QStringLiteral("sales-list")},
         {L({"/app/till"}), L({"sales-list"})}},
        {"the users page and the dashboard are not offered",
         {QStringLiteral("/app/users"), QStringLiteral("/app/dashboard")}, {}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HideChoices::listsOf(c.pages, c.sections), c.stored) << c.name;
}

} // namespace
