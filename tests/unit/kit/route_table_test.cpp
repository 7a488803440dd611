/*
 * Locations are matched against the application's route table, and the matched route, its argument
 * and its page key are compared with a table of cases. Further tests hold the whole table to its
 * structural rules, check replacement of an entry, and check which location the program starts at.
 * A match takes the path from the location, reads the argument the route asks for from the query,
 * and derives a page key. That key is the full location for some routes and the bare path for
 * others, so two locations on one route may or may not share a key.
 */
#include "models/router/route_table.h"

#include <QSet>

#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>

namespace vamlor::models {
namespace {

struct RouteMatchCase
{
    const char *name;
    const char *location;
    const char *path;       // nullptr: no route
    bool inShell;
    // nullopt means the match carries no argument, while "" means it carries an empty one. Routes
    // differ in this: customers without a query has none, customer-profile without a query has an
    // empty one.
    std::optional<const char *> argument;
    const char *pageKey;
};

class RouteMatching : public ::testing::TestWithParam<RouteMatchCase>
{
};

TEST_P(RouteMatching, GivesTheRoutesArgumentAndPageKey)
{
    const RouteMatchCase &c = GetParam();
    const std::optional<RouteMatch> match = RouteTable::app().match(QString::fromUtf8(c.location));
    // Rows without a route end here, so their remaining columns are placeholders that are not
    // compared.
    if (!c.path) {
        EXPECT_FALSE(match);
        return;
    }
    // ASSERT rather than EXPECT, because the lines below dereference the match.
    ASSERT_TRUE(match);
    EXPECT_EQ(match->route.path, QString::fromUtf8(c.path));
    EXPECT_EQ(match->route.inShell, c.inShell);
    if (c.argument) {
        ASSERT_TRUE(match->argument);
        EXPECT_EQ(*match->argument, QString::fromUtf8(*c.argument));
    } else {
        EXPECT_FALSE(match->argument);
    }
    EXPECT_EQ(match->pageKey, QString::fromUtf8(c.pageKey));
}

// The argument is decoded but the page key keeps the location as written: "%D8%B9%D8%B3%D9%84+1"
// becomes a word, a space and 1, while the key still holds the escapes and the plus. A repeated
// parameter takes its last value, so filter=low&filter=out gives "out". A fragment is dropped from
// the key as well as from the matching. Login reads its tab, yet its key stays the bare path, so
// changing the tab does not change the key.
INSTANTIATE_TEST_SUITE_P(
    AppRoutes, RouteMatching,
    ::testing::Values(
        RouteMatchCase{"splash", "/splash", "/splash", false, std::nullopt, "/splash"},
        RouteMatchCase{"constant_frame_page_ignores_its_query", "/app/sales?x=1", "/app/sales", true, std::nullopt,
                  "/app/sales"},
        RouteMatchCase{"customers_filter_keys_the_whole_location", "/app/customers?filter=debt", "/app/customers", true,
                  "debt", "/app/customers?filter=debt"},
        RouteMatchCase{"customers_without_query_has_no_filter", "/app/customers", "/app/customers", true, std::nullopt,
                  "/app/customers"},
        RouteMatchCase{"customer_profile_without_query_is_empty_id", "/app/customer-profile",
                  "/app/customer-profile", true, "", "/app/customer-profile"},
        RouteMatchCase{"supplier_profile_without_id_parameter_is_empty_id", "/app/supplier-profile?x=2",
                  "/app/supplier-profile", true, "", "/app/supplier-profile?x=2"},
        RouteMatchCase{"stock_count_without_query_has_no_id", "/app/stock-count", "/app/stock-count", true,
                  std::nullopt, "/app/stock-count"},
        RouteMatchCase{"login_tab_is_read_but_gives_no_page_key", "/pharmacy/login?tab=register", "/pharmacy/login",
                  false, "register", "/pharmacy/login"},
        RouteMatchCase{"argument_is_decoded", "/app/item-ledger?item=%D8%B9%D8%B3%D9%84+1&x", "/app/item-ledger", true,
                  "عسل 1", "/app/item-ledger?item=%D8%B9%D8%B3%D9%84+1&x"},
        RouteMatchCase{"last_repeated_parameter_wins", "/app/stock?filter=low&filter=out", "/app/stock", true, "out",
                  "/app/stock?filter=low&filter=out"},
        RouteMatchCase{"parameter_without_value_is_empty", "/app/expiry?bucket", "/app/expiry", true, "",
                  "/app/expiry?bucket"},
        RouteMatchCase{"fragment_does_not_take_part_in_matching", "/app/reports#sales", "/app/reports", true,
                  std::nullopt, "/app/reports"},
        RouteMatchCase{"portal_is_top_level", "/warehouse-staff/portal", "/warehouse-staff/portal", false,
                  std::nullopt, "/warehouse-staff/portal"},
        RouteMatchCase{"unknown_path", "/app/nowhere", nullptr, false, std::nullopt, ""},
        RouteMatchCase{"paths_match_exactly", "/app/sales/", nullptr, false, std::nullopt, ""},
        RouteMatchCase{"paths_are_case_sensitive", "/APP/sales", nullptr, false, std::nullopt, ""}),
    vamlor::test::CaseName());

TEST(RouteTable, HoldsFiveTopLevelPagesAndThirtySixFramePages)
{
    const RouteTable table = RouteTable::app();
    int top = 0;
    int frame = 0;
    // Paths are gathered in a set so that a duplicate shows up as a size smaller than the number
    // of routes counted.
    QSet<QString> paths;
    for (const RouteEntry &route : table.routes()) {
        paths.insert(route.path);
        (route.inShell ? frame : top) += 1;
        // The flag and the path prefix must agree in both directions: a page in the shell lives
        // under "/app/", and a page outside it does not.
        EXPECT_EQ(route.inShell, route.path.startsWith(QStringLiteral("/app/"))) << route.path.toStdString();
        EXPECT_FALSE(route.title.isEmpty()) << route.path.toStdString();
        // Frame pages with an argument have their own state per location.
        if (route.inShell) {
            EXPECT_EQ(route.keyedByLocation, route.argument != RouteEntry::Argument::none)
                << route.path.toStdString();
        }
    }
    // These totals change whenever a route is added or removed, so they must be updated together
    // with the table.
    EXPECT_EQ(top, 5);
    EXPECT_EQ(frame, 36);
    EXPECT_EQ(paths.size(), top + frame);
}

TEST(RouteTable, AddingAKnownPathReplacesItInPlace)
{
    RouteTable table = RouteTable::app();
    const qsizetype size = table.routes().size();
    // This is a copy, so changing its title leaves the table alone until add() is called.
    RouteEntry splash = *table.find(QStringLiteral("/splash"));
    splash.title = QStringLiteral("x");
    table.add(splash);
    // An unchanged size shows that no second "/splash" was appended, and the new title at the
    // front shows that the entry kept its position.
    EXPECT_EQ(table.routes().size(), size);
    EXPECT_EQ(table.routes().first().title, QStringLiteral("x"));
}

struct RouteInitialCase
{
    const char *name;
    const char *platformDefault;
    const char *expected;
};

class InitialLocation : public ::testing::TestWithParam<RouteInitialCase>
{
};

TEST_P(InitialLocation, IsTheSplashUnlessThePlatformNamesAnotherRoute)
{
    EXPECT_EQ(RouteTable::initialLocation(QString::fromUtf8(GetParam().platformDefault)),
              QString::fromUtf8(GetParam().expected));
}

// Both an empty default and a bare "/" count as no choice and lead to the splash. A default with a
// query but no path is not empty: "?tab=register" gets "/" put in front and is kept.
INSTANTIATE_TEST_SUITE_P(Start, InitialLocation,
                         ::testing::Values(RouteInitialCase{"none_reported", "", "/splash"},
                                           RouteInitialCase{"root", "/", "/splash"},
                                           RouteInitialCase{"another_route", "/role-select", "/role-select"},
                                           RouteInitialCase{"empty_path_keeps_query", "?tab=register", "/?tab=register"}),
                         vamlor::test::CaseName());

} // namespace
} // namespace vamlor::models
