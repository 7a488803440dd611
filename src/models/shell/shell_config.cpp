/*
 * Holds the frame's navigation tables and the lookups over them. A location is first reduced by
 * baseHref() and pageKeyOf() to a page key, which the page table maps to a ribbon tab and a label;
 * the tab key then selects a toolbar. The search catalogue is a separate table that serves both
 * the quick search and the list of pages that can be hidden. The tables are not derived from one
 * another, so a new page has to be entered in each one where it should appear. Hiding is decided
 * by the caller's test, applied when a toolbar or search menu is built.
 */
#include "models/shell/shell_config.h"

#include <QHash>

namespace vamlor::models {
namespace {

// Holds plain pointers to literals, so the table needs no construction at run time; u() makes a
// QString only when a lookup answers.
struct PageRow
{
    // Compared with the last path segment that pageKeyOf() returns. The lookups stop at the first
    // match, so a second row with the same key would have no effect on them.
    const char *key;
    const char *tab;   // nullptr: the default tab
    // Need not be unique: "stock" and "expiry" carry the same label.
    const char *label;
};

// Every page of the frame: its key, its ribbon tab and its open-tab label.
const PageRow kPages[] = {
    {"dashboard", "home", "الرئيسية"},
    {"pos", "sell", "بيع نقدي 1"},
    {"sales", "sell", "كل المبيعات"},
    {"sale-invoice", "sell", "فاتورة مبيع"},
    {"returns", "sell", "مرتجعات البيع"},
    {"purchases", "buy", "فواتير المشتريات"},
    {"purchase-invoice", "buy", "فاتورة شراء جديدة"},
    {"purchase-returns", "buy", "مرتجعات الموردين"},
    {"stock", "stock", "ستوك كنترول"},
    {"item-ledger", "stock", "حركة الصنف"},
    {"stock-count", "stock", "جرد المخزون"},
    {"expiry", "stock", "ستوك كنترول"},
    {"materials", "stock", "شجرة المواد"},
    {"preparations", "stock", "التحضيرات الصيدلانية"},
    {"takas-profile", "stock", "تبادل الأدوية"},
    {"warehouse", "stock", "مستودع الأدوية"},
    {"market", "market", "السوق"},
    {"customers", "customer", "العملاء"},
    {"customer-debts", "customer", "العملاء المدينون"},
    {"customer-profile", "customer", "ملف العميل"},
    {"loyalty", "customer", "نقاط الولاء"},
    {"refill-reminders", "customer", "تذكيرات إعادة الشراء"},
    {"suppliers", "supplier", "الموردون"},
    {"supplier-profile", "supplier", "ملف المورّد"},
    {"till", "till", "الخزينة"},
    {"vouchers", "till", "سندات القبض والصرف"},
    {"expenses", "till", "المصروفات"},
    {"reports", "reports", "التقارير"},
    {"forecast", "reports", "التوقعات والتخطيط"},
    {"journal", "reports", "دفتر اليومية"},
    {"trial-balance", "reports", "ميزان المراجعة"},
    {"users", "settings", "الموظفون"},
    {"settings", "settings", "الإعدادات"},
    {"on-duty", "settings", "الصيدليات المناوبة"},
    {"current-account", nullptr, "الحساب الجاري"},
    {"dose-calculator", nullptr, "أدوات"},
};

// The tables hold Arabic text as UTF-8 bytes, which a Latin-1 conversion would garble.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// The parameters run label, route, icon, while ToolbarItem starts with route, label, icon. The
// fields are filled by position and all three are strings, so a swapped pair would still compile.
ToolbarItem button(const char *label, const char *route, const char *icon)
{
    return ToolbarItem{u(route), u(label), u(icon), std::nullopt, false};
}

// The route "#" is what marks an action: toolbarItems() skips the hidden-page test for it, and
// actionKey tells which action is meant.
ToolbarItem action(const char *label, const char *icon, const char *key)
{
    return ToolbarItem{QStringLiteral("#"), u(label), u(icon), u(key), false};
}

ToolbarItem separator()
{
    return ToolbarItem{QString(), QString(), QString(), std::nullopt, true};
}

// Built on the first call and kept for the rest of the process, so the returned reference stays
// valid. The hash has no useful order of its own; the order of the tabs comes from ribbonTabs(),
// whose keys must match the ones here. Within one tab, the list order is the button order.
const QHash<QString, QList<ToolbarItem>> &toolbars()
{
    static const QHash<QString, QList<ToolbarItem>> table = {
        {QStringLiteral("home"),
         {button("نقطة البيع", "/app/pos", "pos"), button("كل المبيعات", "/app/sales", "sales"),
          button("كل المشتريات", "/app/purchases", "purchases"), separator(),
          button("المخزون", "/app/stock", "stock"), button("العملاء", "/app/customers", "customers"),
          button("الموردون", "/app/suppliers", "suppliers"), separator(),
          button("شجرة المواد", "/app/materials", "search"), button("الخزينة", "/app/till", "till"),
          button("التقارير", "/app/reports", "reports")}},
        {QStringLiteral("sell"),
         {button("نقطة البيع", "/app/pos", "pos"), button("كل الفواتير", "/app/sale-invoice", "sales"), separator(),
          button("مرتجعات بيع", "/app/returns", "returns")}},
        {QStringLiteral("buy"),
         {button("فواتير الشراء", "/app/purchases", "purchases"),
          button("فاتورة شراء جديدة", "/app/purchase-invoice", "purchases"), separator(),
          button("مرتجعات مورد", "/app/purchase-returns", "returns"), separator(),
          button("قائمة الموردين", "/app/suppliers", "suppliers")}},
        {QStringLiteral("stock"),
         {button("قائمة الأصناف", "/app/stock", "stock"), button("حركة الصنف", "/app/item-ledger", "ledger"),
          button("شجرة المواد", "/app/materials", "pill"), separator(),
          button("التحضيرات الصيدلانية", "/app/preparations", "pill"), separator(),
          button("جرد المخزون بالباركود", "/app/stock-count", "stock"),
          button("مخزون منخفض", "/app/stock?filter=low", "stock"), separator(),
          button("قريب/منتهي الصلاحية", "/app/expiry", "stock"), separator(),
          button("الصيدليات المجاورة (تبادل)", "/app/takas-profile", "market"),
          button("مستودع الأدوية", "/app/warehouse", "warehouse")}},
        {QStringLiteral("market"),
         {button("تصفّح السوق", "/app/market", "market"), button("عروضي للبيع", "/app/market", "sell"), separator(),
          button("السلة", "/app/market", "cart"), button("طلبياتي", "/app/market", "orders")}},
        {QStringLiteral("customer"),
         {button("قائمة العملاء", "/app/customers", "customers"),
          button("ملف عميل", "/app/customer-profile", "customers"), separator(),
          button("العملاء المدينون", "/app/customer-debts", "expense"), separator(),
          button("نقاط الولاء", "/app/loyalty", "gift"),
          button("تذكيرات إعادة الشراء", "/app/refill-reminders", "note")}},
        {QStringLiteral("supplier"),
         {button("قائمة الموردين", "/app/suppliers", "suppliers"),
          button("ملف مورّد", "/app/supplier-profile", "suppliers"), separator(),
          button("فواتير الشراء", "/app/purchases", "purchases")}},
        {QStringLiteral("till"),
         {button("الكاشير", "/app/till", "till"), separator(),
          button("سندات القبض والصرف", "/app/vouchers", "note"), separator(),
          button("المصروفات", "/app/expenses", "expense")}},
        {QStringLiteral("reports"),
         {button("تقارير مالية", "/app/reports", "reports"), button("تقرير المبيعات", "/app/reports#sales", "sales"),
          button("تقرير المخزون", "/app/reports#stock", "stock"),
          button("تقرير الموردين", "/app/reports#suppliers", "suppliers"), separator(),
          button("التوقعات والتخطيط", "/app/forecast", "stock"), separator(),
          button("دفتر اليومية", "/app/journal", "ledger"), button("ميزان المراجعة", "/app/trial-balance", "ledger")}},
        {QStringLiteral("settings"),
         {button("الإعدادات", "/app/settings", "settings"), button("الموظفون", "/app/users", "users"), separator(),
          button("الصيدليات المناوبة", "/app/on-duty", "onduty"), separator(),
          action("تسجيل الخروج", "logout", "logout")}},
        {QStringLiteral("help"),
         {action("مفاتيح الاختصار", "apps", "shortcuts"), action("حول البرنامج", "note", "about")}},
    };
    return table;
}

// Takes its arguments in the field order of SearchEntry. All four are plain strings, so the
// compiler will not notice two that are swapped.
SearchEntry entry(const char *label, const char *route, const char *section, const char *keywords)
{
    return SearchEntry{u(label), u(route), u(section), u(keywords)};
}

} // namespace

QString ShellConfig::baseHref(const QString &location)
{
    QString base = location;
    // "/app/stock?filter=low#top" becomes "/app/stock?filter=low" here and "/app/stock" after the
    // next cut. A location with neither mark passes through unchanged.
    if (const qsizetype hash = base.indexOf(u'#'); hash >= 0)
        base.truncate(hash);
    if (const qsizetype query = base.indexOf(u'?'); query >= 0)
        base.truncate(query);
    return base;
}

QString ShellConfig::pageKeyOf(const QString &location)
{
    // Query and fragment go first, so a slash inside them cannot be taken for the last one of the
    // path: "/app/stock?from=/x" still gives "stock".
    const QString base = baseHref(location);
    const qsizetype slash = base.lastIndexOf(u'/');
    // Without a slash the whole base is the key. A base that ends in a slash gives an empty key,
    // for which the table lookups return their fallbacks.
    return slash >= 0 ? base.mid(slash + 1) : base;
}

QString ShellConfig::tabForPage(const QString &pageKey)
{
    for (const PageRow &row : kPages) {
        // A row with a null tab is passed over, so "current-account" runs through to the "home"
        // below just like an unknown key. The null test also keeps u() from being handed that
        // pointer.
        if (row.tab && pageKey == QLatin1StringView(row.key))
            return u(row.tab);
    }
    return QStringLiteral("home");
}

QString ShellConfig::pageTabLabel(const QString &pageKey)
{
    // Rows without a tab count here, unlike in tabForPage(): "dose-calculator" falls under the
    // home tab but still has its own label.
    for (const PageRow &row : kPages) {
        if (pageKey == QLatin1StringView(row.key))
            return u(row.label);
    }
    return QStringLiteral("صفحة");
}

QStringList ShellConfig::pageKeys()
{
    QStringList keys;
    // Includes the pages that name no ribbon tab.
    for (const PageRow &row : kPages)
        keys << u(row.key);
    return keys;
}

const QList<RibbonTab> &ShellConfig::ribbonTabs()
{
    // The keys tie three tables together: each one needs an entry in toolbars(), or the tab would
    // show the home buttons, and the tab names in the page table are taken from this set.
    static const QList<RibbonTab> tabs = {
        {QStringLiteral("home"), QStringLiteral("الرئيسية"), QStringLiteral("/app/dashboard")},
        {QStringLiteral("sell"), QStringLiteral("البيع"), std::nullopt},
        {QStringLiteral("buy"), QStringLiteral("الشراء"), std::nullopt},
        {QStringLiteral("stock"), QStringLiteral("المخزون"), std::nullopt},
        {QStringLiteral("market"), QStringLiteral("السوق"), QStringLiteral("/app/market")},
        {QStringLiteral("customer"), QStringLiteral("العملاء"), std::nullopt},
        {QStringLiteral("supplier"), QStringLiteral("الموردون"), QStringLiteral("/app/suppliers")},
        {QStringLiteral("till"), QStringLiteral("الخزينة"), QStringLiteral("/app/till")},
        {QStringLiteral("reports"), QStringLiteral("التقارير"), QStringLiteral("/app/reports")},
        {QStringLiteral("settings"), QStringLiteral("الإعدادات"), std::nullopt},
        {QStringLiteral("help"), QStringLiteral("المساعدة"), std::nullopt},
    };
    return tabs;
}

std::optional<QList<ToolbarItem>> ShellConfig::rawToolbar(const QString &tabKey)
{
    const auto it = toolbars().constFind(tabKey);
    // Both calls return the same static table, which is what makes comparing the two iterators
    // valid.
    if (it == toolbars().cend())
        return std::nullopt;
    // The caller gets its own list, so changing it leaves the table as it was.
    return *it;
}

QList<ToolbarItem> ShellConfig::toolbarItems(const QString &tabKey, const HiddenPageTest &isHidden)
{
    // A tab without a toolbar of its own shows the home tab's.
    static const QString homeTab = QStringLiteral("home");
    const QList<ToolbarItem> source = rawToolbar(tabKey).value_or(toolbars().value(homeTab));
    QList<ToolbarItem> out;
    // Separators are settled while copying, by looking at what has been kept so far. If
    // "/app/purchase-returns" is hidden in the "buy" tab, the separator before it is kept and the
    // one after it finds a separator last and is dropped, so a single one remains before the
    // suppliers button.
    for (const ToolbarItem &item : source) {
        if (item.separator) {
            // An empty out means that every button so far was hidden, or that there was none, so a
            // separator here would lead the bar.
            if (!out.isEmpty() && !out.constLast().separator)
                out.append(item);
            continue;
        }
        // Action buttons are never hidden; a route with a query or fragment
        // is judged by its base location.
        if (item.route != u"#" && isHidden && isHidden(baseHref(item.route)))
            continue;
        out.append(item);
    }
    // Needed when the buttons after the last separator were all hidden, as with "/app/suppliers"
    // in the "buy" tab. If every button is hidden the list is empty: all four "market" buttons
    // share one route, so hiding it clears that bar.
    while (!out.isEmpty() && out.constLast().separator)
        out.removeLast();
    return out;
}

const QList<SearchEntry> &ShellConfig::searchCatalog()
{
    // The order decides what the user sees, since searchMenu() stops at its limit: the first eight
    // visible entries are the menu for an empty query. Routes here carry no query or fragment, and
    // they should stay that way because searchMenu() and pageCatalog() use them without
    // baseHref().
    static const QList<SearchEntry> catalog = {
        entry("الرئيسية / لوحة القيادة", "/app/dashboard", "الرئيسية", "رئيسية home dashboard"),
        entry("نقطة البيع (POS)", "/app/pos", "البيع", "بيع pos cash نقدي كاشير"),
        entry("كل المبيعات", "/app/sales", "البيع", "فواتير بيع مبيعات كل الفواتير"),
        entry("فاتورة مبيع", "/app/sale-invoice", "البيع", "بيع فاتورة جديدة مبيع كل الفواتير"),
        entry("فاتورة شراء جديدة", "/app/purchase-invoice", "الشراء", "شراء فاتورة مورد"),
        entry("قائمة المخزون", "/app/stock", "المخزون", "مخزون أصناف stock"),
        entry("حركة الصنف", "/app/item-ledger", "المخزون", "حركة صنف كارد"),
        entry("جرد المخزون بالباركود", "/app/stock-count", "المخزون", "جرد مخزون باركود عد جرد دوري"),
        entry("الأصناف قريبة/منتهية الصلاحية", "/app/expiry", "المخزون",
              "صلاحية انتهاء منتهي منتهية قريب الانتهاء expiry expired إتلاف شطب تلف خصم تصفية أدوية منتهية "
              "تاريخ الانتهاء"),
        entry("قائمة العملاء", "/app/customers", "العملاء", "عملاء زبائن"),
        entry("العملاء المدينون", "/app/customer-debts", "العملاء", "عملاء مدينون ديون متأخرون آجل"),
        entry("نقاط الولاء", "/app/loyalty", "العملاء", "ولاء نقاط loyalty هدايا استبدال مكافآت"),
        entry("تذكيرات إعادة الشراء", "/app/refill-reminders", "العملاء",
              "تذكير واتساب whatsapp إعادة شراء صرف دواء مزمن جرعة مدة علاج"),
        entry("الموردون", "/app/suppliers", "الموردون", "موردون شركات"),
        entry("الخزينة والكاشير", "/app/till", "الخزينة", "خزينة كاشير till نقد"),
        entry("سندات القبض والصرف", "/app/vouchers", "الخزينة", "سند قبض صرف vouchers دين ادخال اخراج"),
        entry("المصروفات", "/app/expenses", "الخزينة", "مصروف مصاريف نفقات"),
        entry("التقارير المالية", "/app/reports", "التقارير", "تقارير مالية أرباح"),
        entry("التوقعات والتخطيط", "/app/forecast", "التقارير",
              "توقعات تخطيط تنبؤ مبيعات متوقعة مقارنة أسعار موردين إعادة طلب forecast planning"),
        entry("دفتر اليومية", "/app/journal", "التقارير", "دفتر يومية قيود journal"),
        entry("ميزان المراجعة", "/app/trial-balance", "التقارير", "ميزان مراجعة trial balance حسابات"),
        entry("مرتجعات البيع", "/app/returns", "البيع", "مرتجع مرتجعات إرجاع عميل"),
        entry("مرتجعات مورد", "/app/purchase-returns", "الشراء", "مرتجع مرتجعات إرجاع مورد شراء"),
        entry("الموظفون والصلاحيات", "/app/users", "الإدارة", "مستخدم موظف صلاحيات فريق العمل حجب صفحات"),
        entry("الإعدادات العامة", "/app/settings", "الإعدادات", "إعدادات ضبط settings"),
        entry("شجرة المواد", "/app/materials", "المخزون", "مواد أدوية فهرس شجرة catalog materials"),
        entry("التحضيرات الصيدلانية (تركيب المستحضرات)", "/app/preparations", "المخزون",
              "تحضيرات صيدلانية تركيب دواء مستحضر compounding formula تركيبة دفعة batch كريم مرهم شراب كبسولات "
              "تحاميل مواد أولية"),
        entry("سوق الصيدليات", "/app/market", "السوق", "سوق بيع شراء صيدليات market cart سلة طلبيات orders"),
        entry("الصيدليات المجاورة (تبادل)", "/app/takas-profile", "المخزون",
              "تبادل مقايضة تكاس takas صيدلية مجاورة حساب جاري دين إرسال إرجاع"),
        entry("مستودع الأدوية", "/app/warehouse", "المخزون", "مستودع warehouse طلب لحظي حساب جاري توصيل مخزون مركزي"),
        entry("الصيدليات المناوبة", "/app/on-duty", "الإعدادات", "مناوبة مناوبات صيدلية مناوبة ليلية دليل on duty"),
    };
    return catalog;
}

QList<SearchEntry> ShellConfig::searchMenu(const QString &query, const HiddenPageTest &isHidden)
{
    // Tests the query as typed, so a single blank already counts as a search: the limit is 10, and
    // it matches every entry because the joined text below contains blanks.
    const int limit = query.isEmpty() ? 8 : 10;
    const QString needle = query.toLower();
    QList<SearchEntry> out;
    for (const SearchEntry &e : searchCatalog()) {
        // An empty test hides nothing; it is checked first because calling an empty std::function
        // throws. Hidden entries are skipped before counting, so they take up no place in the
        // menu.
        if (isHidden && isHidden(e.route))
            continue;
        if (!needle.isEmpty()) {
            // The query is looked up as one piece of text, not word by word: "home dashboard"
            // finds the dashboard entry through its keywords, while "dashboard home" does not. The
            // blanks keep the end of one field from running into the start of the next.
            const QString haystack = (e.label + u' ' + e.keywords + u' ' + e.section).toLower();
            if (!haystack.contains(needle))
                continue;
        }
        out.append(e);
        // Checked right after each append, so the size meets the limit exactly and the rest of the
        // catalogue is not searched.
        if (out.size() == limit)
            break;
    }
    return out;
}

QList<SearchEntry> ShellConfig::pageCatalog()
{
    QList<SearchEntry> out;
    for (const SearchEntry &e : searchCatalog()) {
        // Whole routes are compared, so only these two entries drop out and the others keep their
        // catalogue order.
        if (e.route != QLatin1StringView(kDashboard) && e.route != u"/app/users")
            out.append(e);
    }
    return out;
}

QList<ShellConfig::Piece> ShellConfig::highlight(const QString &label, const QString &query)
{
    // Besides giving the plain piece, this return keeps the loop below finite: an empty query
    // would match at every position with length 0, and from would not advance.
    if (query.isEmpty())
        return {Piece{label, false}};
    QList<Piece> out;
    qsizetype from = 0;
    while (true) {
        // Compared without letter case, cut in the label's own letters.
        const qsizetype at = label.indexOf(query, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        // Emits the plain text between two matches, and nothing when matches touch or the label
        // starts with one. For "POS (pos)" and "pos" the pieces are "POS" marked, " (" plain,
        // "pos" marked and ")" plain.
        if (at > from)
            out.append(Piece{label.mid(from, at - from), false});
        out.append(Piece{label.mid(at, query.size()), true});
        // Continues behind the match, so marked pieces do not overlap: "aa" in "aaa" marks the
        // first two letters and leaves the last one plain.
        from = at + query.size();
    }
    // Adds the rest after the last match. Without any match this is the whole label, as happens
    // when searchMenu() found the entry by its keywords; an empty label with a non-empty query
    // gives no pieces. Joined together, the pieces give the label again.
    if (from < label.size())
        out.append(Piece{label.mid(from), false});
    return out;
}

} // namespace vamlor::models
