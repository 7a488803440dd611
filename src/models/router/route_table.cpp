/*
 * Holds the program's pages as a list of rows and turns a location text into the page to build.
 * match parses the text, looks its path up with find and hands both to matchRoute, which reads the
 * argument from the query and settles the page key. Two local helpers build the rows, and with
 * them the rule by which a page is reused or built anew. The starting location is worked out apart
 * from the rows, so it is not checked against them.
 */
#include "models/router/route_table.h"

namespace vamlor::models {
namespace {

using Argument = RouteEntry::Argument;

// A page outside the frame. Its class name doubles as the title, and it is not keyed by location
// even when it takes an argument.
RouteEntry topLevel(const char *path, const char *page, Argument argument = Argument::none,
                   const char *argumentName = "")
{
    return RouteEntry{QString::fromUtf8(path), QString::fromUtf8(page), QString::fromUtf8(page), argument,
                     QString::fromUtf8(argumentName), false, false};
}

// A page inside the frame. Every page with an argument has its own state per
// location.
RouteEntry framePage(const char *path, const char *page, const char *title, Argument argument = Argument::none,
                    const char *argumentName = "")
{
    // Taking an argument is what makes a frame page keyed by location: "/app/stock?filter=a" and
    // "/app/stock?filter=b" get two pages, while "/app/pos" is one page whatever its query.
    return RouteEntry{QString::fromUtf8(path), QString::fromUtf8(page), QString::fromUtf8(title), argument,
                     QString::fromUtf8(argumentName), argument != Argument::none, true};
}

} // namespace

RouteTable RouteTable::app()
{
    const Argument opt = Argument::optional;
    const Argument empty = Argument::emptyWhenMissing;
    // The profile pages of customer and supplier use the rule that gives "" for a missing id, so
    // their argument is always set; pages with an optional argument must cope with none.
    return RouteTable({
        topLevel("/splash", "SplashScreen"),
        topLevel("/role-select", "RoleSelectScreen"),
        // The tab argument presets the page once; it gives no page of its own.
        topLevel("/pharmacy/login", "PharmacyLoginScreen", opt, "tab"),
        topLevel("/warehouse-staff/login", "WarehouseStaffLoginScreen"),
        topLevel("/warehouse-staff/portal", "StaffPortalScreen"),

        framePage("/app/dashboard", "DashboardScreen", "الرئيسية"),
        framePage("/app/pos", "PosScreen", "بيع نقدي 1"),
        framePage("/app/stock", "StockScreen", "ستوك كنترول", opt, "filter"),
        framePage("/app/sales", "SalesScreen", "كل المبيعات"),
        framePage("/app/purchases", "PurchasesScreen", "فواتير المشتريات"),
        framePage("/app/returns", "ReturnsScreen", "مرتجعات البيع"),
        framePage("/app/purchase-returns", "PurchaseReturnsScreen", "مرتجعات الموردين", opt, "item"),
        framePage("/app/customers", "CustomersScreen", "العملاء", opt, "filter"),
        framePage("/app/customer-debts", "CustomerDebtsScreen", "العملاء المدينون"),
        framePage("/app/loyalty", "LoyaltyScreen", "نقاط الولاء"),
        framePage("/app/expiry", "ExpiryScreen", "ستوك كنترول", opt, "bucket"),
        framePage("/app/materials", "AccMaterialsScreen", "شجرة المواد"),
        framePage("/app/preparations", "PreparationsScreen", "التحضيرات الصيدلانية"),
        framePage("/app/forecast", "ForecastScreen", "التوقعات والتخطيط"),
        framePage("/app/market", "MarketScreen", "السوق"),
        framePage("/app/warehouse", "WarehouseScreen", "مستودع الأدوية"),
        framePage("/app/on-duty", "OnDutyScreen", "الصيدليات المناوبة"),
        framePage("/app/current-account", "CurrentAccountScreen", "الحساب الجاري"),
        framePage("/app/suppliers", "SuppliersScreen", "الموردون"),
        framePage("/app/expenses", "ExpensesScreen", "المصروفات"),
        framePage("/app/vouchers", "VouchersScreen", "سندات القبض والصرف"),
        framePage("/app/trial-balance", "TrialBalanceScreen", "ميزان المراجعة"),
        framePage("/app/till", "TillScreen", "الخزينة"),
        framePage("/app/stock-count", "StockCountScreen", "جرد المخزون", opt, "id"),
        framePage("/app/item-ledger", "ItemLedgerScreen", "حركة الصنف", opt, "item"),
        framePage("/app/journal", "JournalScreen", "دفتر اليومية"),
        framePage("/app/refill-reminders", "RefillRemindersScreen", "تذكيرات إعادة الشراء"),
        framePage("/app/users", "UsersScreen", "الموظفون"),
        framePage("/app/reports", "ReportsScreen", "التقارير"),
        framePage("/app/settings", "SettingsScreen", "الإعدادات"),
        framePage("/app/customer-profile", "CustomerProfileScreen", "ملف العميل", empty, "id"),
        framePage("/app/supplier-profile", "SupplierProfileScreen", "ملف المورّد", empty, "id"),
        framePage("/app/sale-invoice", "SaleInvoiceScreen", "فاتورة مبيع"),
        framePage("/app/purchase-invoice", "PurchaseInvoiceScreen", "فاتورة شراء جديدة"),
        framePage("/app/takas-profile", "TakasProfileScreen", "تبادل الأدوية", opt, "id"),
        framePage("/app/dose-calculator", "DoseCalculatorScreen", "أدوات"),
    });
}

std::optional<RouteEntry> RouteTable::find(const QString &path) const
{
    // A linear scan for the exact path, case and trailing slash included. The constructor takes
    // its list as it comes, so if a path appears twice the first row wins.
    for (const RouteEntry &route : routes_) {
        if (route.path == path)
            return route;
    }
    return std::nullopt;
}

// Overwriting the row where it stands keeps the order of the list and keeps add from creating a
// second row for a path.
void RouteTable::add(const RouteEntry &route)
{
    for (RouteEntry &existing : routes_) {
        if (existing.path == route.path) {
            existing = route;
            return;
        }
    }
    routes_.append(route);
}

std::optional<RouteMatch> RouteTable::match(const QString &location) const
{
    // Parsing first drops query and fragment from the lookup: "/app/reports#sales" is found under
    // "/app/reports".
    const RouteLocation parsed = RouteLocation::parse(location);
    const std::optional<RouteEntry> route = find(parsed.path());
    if (!route)
        return std::nullopt;
    return matchRoute(parsed, *route);
}

RouteMatch RouteTable::matchRoute(const RouteLocation &location, const RouteEntry &route)
{
    // Starts with no argument and the route's path as page key; the steps below replace them only
    // where the route asks for it.
    RouteMatch match{location, route, std::nullopt, route.path};
    if (route.argument != Argument::none) {
        match.argument = location.queryParameter(route.argumentName);
        // Only a parameter missing from the query is filled in here. "/app/customer-profile" gives
        // "", while "/app/takas-profile" without an id keeps none.
        if (!match.argument && route.argument == Argument::emptyWhenMissing)
            match.argument = QString();
    }
    // The text includes the fragment, so for these routes a change of fragment alone also gives
    // another key.
    if (route.keyedByLocation)
        match.pageKey = location.text();
    return match;
}

QString RouteTable::initialLocation(const QString &platformDefault)
{
    if (platformDefault.isEmpty() || platformDefault == u"/")
        return QString::fromLatin1(kInitialLocation);
    // Going through the parser gives a default without a path its "/", as for any opened location.
    // Whether a route exists for the result shows only when it is matched.
    const RouteLocation parsed = RouteLocation::parse(platformDefault);
    return parsed.text();
}

} // namespace vamlor::models
