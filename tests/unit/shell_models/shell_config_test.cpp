/*
 * Checks the tables behind the application's frame and the list of open page tabs. A location is
 * cut down to a base and a page key, and that key ties together the ribbon tabs, the toolbar
 * buttons, the tab labels and the router's routes, so the tests walk the tables against each other
 * in both directions. Hidden pages come in as a predicate, which the toolbar and the search menu
 * apply before they build their result. The open tabs are tested on an object of their own, where
 * the order of registering decides which tab is dropped and which neighbour is opened.
 */
#include "models/router/route_table.h"
#include "models/shell/open_tabs.h"
#include "models/shell/shell_config.h"
#include "support/signal_count.h"

#include <gtest/gtest.h>

namespace vamlor::test {
namespace {

using models::OpenTabs;
using models::SearchEntry;
using models::ShellConfig;
using models::ToolbarItem;

// Builds the predicate for hidden pages. It compares base locations, so hiding "/app/stock" also
// hides an entry that adds a query or a fragment to it. The list is copied into the closure
// because the closure outlives this call. Tests that pass {} instead hide nothing.
models::HiddenPageTest hiding(QStringList pages)
{
    return [pages](const QString &loc) { return pages.contains(ShellConfig::baseHref(loc)); };
}

// Separators are written as a dash, so an expected list fixes their places as well as the buttons.
QStringList labels(const QList<ToolbarItem> &items)
{
    QStringList out;
    for (const ToolbarItem &i : items)
        out << (i.separator ? QStringLiteral("—") : i.label);
    return out;
}

// Names each result by its place in the whole search catalogue, counted from 1, which keeps the
// expected lists short. An entry that is not in the catalogue would show as 0. Moving catalogue
// rows changes these numbers.
QList<int> rows(const QList<SearchEntry> &entries)
{
    QList<int> out;
    for (const SearchEntry &e : entries)
        out << int(ShellConfig::searchCatalog().indexOf(e)) + 1;
    return out;
}

// The query and the fragment are cut off, alone or together, and the key is what follows "/app/".
// A text without that prefix is its own base and key.
TEST(ShellConfig, LocationsReduceToTheirBaseAndPageKey)
{
    const struct {
        const char *location, *base, *key;
    } cases[] = {
        {"/app/reports#sales", "/app/reports", "reports"},
        {"/app/stock?filter=low#x", "/app/stock", "stock"},
        {"/app/customer-profile?id=7", "/app/customer-profile", "customer-profile"},
        {"/app/dashboard", "/app/dashboard", "dashboard"},
        {"plain", "plain", "plain"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(ShellConfig::baseHref(QString::fromUtf8(c.location)), QString::fromUtf8(c.base));
        EXPECT_EQ(ShellConfig::pageKeyOf(QString::fromUtf8(c.location)), QString::fromUtf8(c.key));
    }
}

TEST(ShellConfig, EveryFramePageHasARibbonTabAndALabelAndARoute)
{
    QStringList tabKeys;
    for (const models::RibbonTab &t : ShellConfig::ribbonTabs())
        tabKeys << t.key;
    // A new ribbon tab has to be counted here on purpose.
    EXPECT_EQ(tabKeys.size(), 11);
    const models::RouteTable routes = models::RouteTable::app();
    for (const QString &key : ShellConfig::pageKeys()) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_TRUE(tabKeys.contains(ShellConfig::tabForPage(key)));
        // This label is the fallback for unknown keys, so getting it for a listed page would mean
        // that the page has no label of its own.
        EXPECT_NE(ShellConfig::pageTabLabel(key), QStringLiteral("صفحة"));
        EXPECT_TRUE(routes.find(QStringLiteral("/app/") + key)) << "no route for the page";
    }
    // Every frame route of the router is a page of the tables.
    for (const models::RouteEntry &r : routes.routes()) {
        // Routes outside the frame, which have no ribbon around them, are not expected in the page
        // tables.
        if (r.inShell) {
            EXPECT_TRUE(ShellConfig::pageKeys().contains(ShellConfig::pageKeyOf(r.path))) << r.path.toStdString();
        }
    }
    // The dose calculator belongs to the home tab; an unknown key ends there too, so the ribbon
    // has a tab to show in either case.
    EXPECT_EQ(ShellConfig::tabForPage(QStringLiteral("dose-calculator")), QStringLiteral("home"));
    EXPECT_EQ(ShellConfig::tabForPage(QStringLiteral("nothing")), QStringLiteral("home"));
    EXPECT_EQ(ShellConfig::pageTabLabel(QStringLiteral("nothing")), QStringLiteral("صفحة"));
    // Two page keys may share one label: "expiry" is shown under the same name as "stock".
    EXPECT_EQ(ShellConfig::pageTabLabel(QStringLiteral("expiry")), ShellConfig::pageTabLabel(QStringLiteral("stock")));
    // Every toolbar route opens a page of the tables.
    for (const models::RibbonTab &t : ShellConfig::ribbonTabs()) {
        for (const ToolbarItem &i : ShellConfig::toolbarItems(t.key, {})) {
            // Separators lead nowhere and "#" names no page, so neither is looked up.
            if (!i.separator && i.route != u"#") {
                EXPECT_TRUE(ShellConfig::pageKeys().contains(ShellConfig::pageKeyOf(i.route))) << i.route.toStdString();
            }
        }
    }
}

// Hiding a button may empty the group around it, and its separator has to go too. With the three
// till pages hidden the list is empty, not a row of dashes. In "settings" the two hidden pages
// leave one separator between the two remaining buttons. An unknown tab gets the buttons of home.
TEST(ShellConfig, ToolbarDropsHiddenButtonsWithoutStraySeparators)
{
    const struct {
        const char *tab;
        QStringList hidden;
        QStringList expected;
    } cases[] = {
        {"stock",
         {QStringLiteral("/app/preparations")},
         {"قائمة الأصناف", "حركة الصنف", "شجرة المواد", "—", "جرد المخزون بالباركود", "مخزون منخفض", "—",
          "قريب/منتهي الصلاحية", "—", "الصيدليات المجاورة (تبادل)", "مستودع الأدوية"}},
        {"settings", {QStringLiteral("/app/users"), QStringLiteral("/app/on-duty")}, {"الإعدادات", "—", "تسجيل الخروج"}},
        {"till",
         {QStringLiteral("/app/till"), QStringLiteral("/app/vouchers"), QStringLiteral("/app/expenses")},
         {}},
        {"reports", {QStringLiteral("/app/reports")}, {"التوقعات والتخطيط", "—", "دفتر اليومية", "ميزان المراجعة"}},
        {"unknown-tab", {}, labels(ShellConfig::toolbarItems(QStringLiteral("home"), {}))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tab);
        EXPECT_EQ(labels(ShellConfig::toolbarItems(QString::fromUtf8(c.tab), hiding(c.hidden))), c.expected);
    }
}

TEST(ShellConfig, SearchMenuTakesVisibleRowsInCatalogueOrder)
{
    // Without a query the menu offers the first 8 rows of the catalogue.
    EXPECT_EQ(rows(ShellConfig::searchMenu(QString(), {})), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(rows(ShellConfig::searchMenu(QStringLiteral("stock"), {})), QList<int>{6});
    EXPECT_EQ(rows(ShellConfig::searchMenu(QStringLiteral("STOCK"), {})), QList<int>{6});
    // Matches keep the catalogue's order; they are not ranked by how well they fit.
    EXPECT_EQ(rows(ShellConfig::searchMenu(QStringLiteral("مخزون"), {})), (QList<int>{6, 7, 8, 9, 26, 27, 29, 30}));
    EXPECT_EQ(rows(ShellConfig::searchMenu(QStringLiteral("حساب جاري"), {})), (QList<int>{29, 30}));
    // A single blank is a query, not an empty one: it returns 10 rows where the empty query
    // returns 8.
    EXPECT_EQ(ShellConfig::searchMenu(QStringLiteral(" "), {}).size(), 10);
    // A hidden row leaves before the first 8 are taken.
    EXPECT_EQ(rows(ShellConfig::searchMenu(QString(), hiding({QStringLiteral("/app/pos")}))),
              (QList<int>{1, 3, 4, 5, 6, 7, 8, 9}));
    for (const SearchEntry &e : ShellConfig::searchMenu(QStringLiteral("stock"), hiding({QStringLiteral("/app/stock")})))
        EXPECT_NE(e.route, QStringLiteral("/app/stock"));
    // The page catalogue is a list apart from the search catalogue, which reaches at least row 30
    // in the checks above.
    EXPECT_EQ(ShellConfig::pageCatalog().size(), 29);
}

TEST(ShellConfig, HighlightMarksEveryOccurrenceInTheLabelsOwnLetters)
{
    using P = ShellConfig::Piece;
    // The search ignores case, but the marked piece keeps the label's "POS" and not the typed
    // "pos". Joined together, the pieces give back the whole label.
    EXPECT_EQ(ShellConfig::highlight(QStringLiteral("نقطة البيع (POS)"), QStringLiteral("pos")),
              (QList<P>{{QStringLiteral("نقطة البيع ("), false}, {QStringLiteral("POS"), true}, {QStringLiteral(")"), false}}));
    EXPECT_EQ(ShellConfig::highlight(QStringLiteral("مرتجع مرتجع"), QStringLiteral("مرتجع")),
              (QList<P>{{QStringLiteral("مرتجع"), true}, {QStringLiteral(" "), false}, {QStringLiteral("مرتجع"), true}}));
    // With nothing typed the label comes back as one unmarked piece.
    EXPECT_EQ(ShellConfig::highlight(QStringLiteral("abc"), QString()), (QList<P>{{QStringLiteral("abc"), false}}));
}

class OpenTabsTest : public ::testing::Test
{
protected:
    OpenTabs tabs_;
    // Locations in the order of the tabs, the oldest first.
    QStringList locations() const
    {
        QStringList out;
        for (const models::OpenTab &t : tabs_.tabs())
            out << t.location;
        return out;
    }
};

TEST_F(OpenTabsTest, RegistersNewPagesOnlyAndKeepsTwelve)
{
    Count changed(&tabs_, &OpenTabs::changed);
    // The dashboard gets no tab, even when a query or a fragment makes its location look
    // different.
    for (const char *dashboard : {"/app/dashboard", "/app/dashboard?x=1", "/app/dashboard#top"})
        tabs_.registerTab(QString::fromUtf8(dashboard), QStringLiteral("x"));
    EXPECT_TRUE(tabs_.tabs().isEmpty());
    tabs_.registerTab(QStringLiteral("/app/stock"), QStringLiteral("first"));
    // The location is already open, so the first label stays and no second signal is sent.
    tabs_.registerTab(QStringLiteral("/app/stock"), QStringLiteral("second"));
    EXPECT_EQ(tabs_.tabs().first().label, QStringLiteral("first"));
    EXPECT_EQ(changed.size(), 1);
    // The whole location identifies a tab, query included, so two customers' profiles are two
    // tabs.
    tabs_.registerTab(QStringLiteral("/app/customer-profile?id=1"), QString());
    tabs_.registerTab(QStringLiteral("/app/customer-profile?id=2"), QString());
    EXPECT_EQ(tabs_.tabs().size(), 3);
    // Three tabs and ten more make 13, one over the limit of twelve. The oldest, "/app/stock", is
    // dropped, which leaves the first profile at the front.
    for (int i = 0; i < 10; ++i)
        tabs_.registerTab(QStringLiteral("/app/p") + QString::number(i), QString());
    EXPECT_EQ(tabs_.tabs().size(), 12);
    EXPECT_EQ(locations().first(), QStringLiteral("/app/customer-profile?id=1"));
    EXPECT_EQ(locations().last(), QStringLiteral("/app/p9"));
}

TEST_F(OpenTabsTest, ClosingTheCurrentPageGoesToItsNeighbour)
{
    for (const char *l : {"/app/a", "/app/b", "/app/c"})
        tabs_.registerTab(QString::fromUtf8(l), QString());
    // Closing a tab other than the current one removes it but gives no place to go, so the caller
    // stays on its page. A location that is not open gives the same answer.
    EXPECT_EQ(tabs_.close(QStringLiteral("/app/a"), QStringLiteral("/app/b")), std::nullopt);
    EXPECT_EQ(tabs_.close(QStringLiteral("/app/zzz"), QStringLiteral("/app/b")), std::nullopt);
    tabs_.registerTab(QStringLiteral("/app/a"), QString()); // b, c, a
    // With b, c, a open, closing c goes to the tab on its right, a. Closing a, now the last, goes
    // left to b. Closing b leaves no tab, so the answer is the dashboard.
    EXPECT_EQ(tabs_.close(QStringLiteral("/app/c"), QStringLiteral("/app/c")), QStringLiteral("/app/a"));
    EXPECT_EQ(tabs_.close(QStringLiteral("/app/a"), QStringLiteral("/app/a")), QStringLiteral("/app/b"));
    EXPECT_EQ(tabs_.close(QStringLiteral("/app/b"), QStringLiteral("/app/b")), QStringLiteral("/app/dashboard"));
    tabs_.registerTab(QStringLiteral("/app/a"), QString());
    tabs_.clear();
    EXPECT_TRUE(tabs_.tabs().isEmpty());
}

} // namespace
} // namespace vamlor::test
