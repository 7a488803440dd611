/*
 * Decides which pages, sections and statistic tiles the person at the controls may see. The
 * questions go through isLocked() and the active member's user record, whose hidden pages and
 * section keys are looked up by text. Section keys are translated through one static table into
 * the block titles and labels a page has to hide. The owner is a snapshot with neither an active
 * member nor the unknown-staff flag, so that flag has to be considered wherever a missing member
 * would otherwise mean full access.
 */
#include "models/access/staff_access_snapshot.h"

#include "acc/views/user_view.h"
#include "models/shell/shell_config.h"

namespace vamlor::models {
namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Builds one table entry from UTF-8 literals. A null route or block title becomes an empty
// optional, so that entry never matches by route or never contributes a title; u() must not be
// handed the null itself.
SectionEntry row(const char *key, const char *group, const char *description, const char *route,
                 const char *blockTitle, QStringList statLabels = {}, QStringList extraRoutes = {})
{
    return SectionEntry{u(key),
                        u(group),
                        u(description),
                        route ? std::optional<QString>(u(route)) : std::nullopt,
                        std::move(extraRoutes),
                        blockTitle ? std::optional<QString>(u(blockTitle)) : std::nullopt,
                        std::move(statLabels)};
}

} // namespace

// Passing a member whose record is not among the users gives a locked snapshot, because isLocked()
// looks the record up on each call.
StaffAccessSnapshot::StaffAccessSnapshot(std::optional<ActiveStaff> active, js::List users)
    : active_(std::move(active)), users_(std::move(users))
{
}

// Sets the flag that keeps this snapshot apart from the owner's, since both have no active member.
StaffAccessSnapshot StaffAccessSnapshot::locked(js::List users)
{
    StaffAccessSnapshot s(std::nullopt, std::move(users));
    s.unknownStaff_ = true;
    return s;
}

// Built on first use and shared afterwards. The keys are compared with those in the user records
// and the titles and labels with the texts on the pages, so changing a text on one side alone
// stops that entry from hiding anything. Entries with neither a block title nor labels, such as
// "sales-edit-delete" and "pos-cost-info", take effect only through isSectionHidden().
// "customers-debt-stat" has no main route and acts on its two extra routes instead.
const QList<SectionEntry> &StaffAccessSnapshot::sectionTable()
{
    static const QList<SectionEntry> table = {
        row("till-add-movement", "الخزينة", "↳ تسجيل حركة خزينة يدوية (قبض/صرف)", "/app/till", "تسجيل حركة خزينة"),
        row("till-movements-log", "الخزينة", "↳ عرض حركات الجلسة الحالية", "/app/till", "حركات الجلسة الحالية"),
        row("till-close-log", "الخزينة", "↳ عرض سجل إغلاقات الجلسات السابقة", "/app/till", "سجل إغلاقات الجلسات"),
        row("till-stats", "الخزينة", "↳ أرصدة الخزينة النقدية (افتتاحي/مقبوضات/مدفوعات/الحالي)", "/app/till", nullptr,
            {u("رصيد افتتاحي (ل.س)"), u("مقبوضات نقدية (ل.س)"), u("مدفوعات نقدية (ل.س)"), u("الرصيد الحالي (ل.س)")}),
        row("sales-list", "البيع", "↳ عرض قائمة كل المبيعات السابقة", "/app/sales", "جميع المبيعات"),
        row("sales-edit-delete", "البيع", "↳ تعديل/حذف فاتورة بيع مسجَّلة", "/app/sales", nullptr),
        row("pos-cost-info", "البيع", "↳ عرض سعر الشراء وهامش الربح في نقطة البيع", "/app/pos", nullptr),
        row("dashboard-financial-stats", "الرئيسية", "↳ مبيعات اليوم ومصروفات الشهر بلوحة القيادة", "/app/dashboard",
            nullptr, {u("مبيعات اليوم (ل.س)"), u("مصروفات الشهر (ل.س)")}),
        row("current-account-stats", "العملاء", "↳ أرصدة الحساب الجاري (الرصيد/المستحقات/المدفوعات)",
            "/app/current-account", nullptr,
            {u("الرصيد الحالي (ل.س)"), u("إجمالي المستحقات (مدين)"), u("إجمالي المدفوعات (دائن)")}),
        row("customers-debt-stat", "العملاء", "↳ إجمالي مديونية العملاء الآجلة", nullptr, nullptr,
            {u("إجمالي الآجل (ل.س)")}, {u("/app/customers"), u("/app/customer-debts")}),
        row("customer-profile-spend-stats", "العملاء", "↳ إجمالي مشتريات العميل ومتوسط فاتورته",
            "/app/customer-profile", nullptr, {u("إجمالي المشتريات (ل.س)"), u("متوسط الفاتورة (ل.س)")}),
        row("loyalty-liability-stat", "العملاء", "↳ القيمة التقديرية لالتزام نقاط الولاء", "/app/loyalty", nullptr,
            {u("القيمة التقديرية للالتزام (ل.س)")}),
        row("suppliers-debt-stat", "الموردون", "↳ إجمالي مستحقات الموردين", "/app/suppliers", nullptr,
            {u("مستحقات الموردين (ل.س)")}),
        row("supplier-profile-stats", "الموردون", "↳ إجمالي التعامل مع المورّد والمستحق له", "/app/supplier-profile",
            nullptr, {u("إجمالي التعامل (ل.س)"), u("المستحق للمورّد (ل.س)")}),
        row("expenses-stats", "الخزينة", "↳ إجمالي المصروفات الشهرية وتفاصيلها", "/app/expenses", nullptr,
            {u("مصروفات الشهر (ل.س)"), u("إيجار"), u("فواتير خدمات"), u("رواتب")}),
        row("stock-value-stat", "المخزون", "↳ القيمة الإجمالية للمخزون", "/app/stock", nullptr,
            {u("قيمة المخزون (ل.س)")}),
        row("expiry-value-stat", "المخزون", "↳ قيمة الأصناف المعرَّضة لخطر الانتهاء", "/app/expiry", nullptr,
            {u("قيمة معرّضة للخطر (ل.س)")}),
        row("preparations-cost-stat", "المخزون", "↳ تكلفة التحضيرات الصيدلانية الشهرية", "/app/preparations",
            nullptr, {u("تكلفة التحضير هذا الشهر")}),
        row("journal-stats", "التقارير", "↳ إجمالي المدين/الدائن بدفتر اليومية", "/app/journal", nullptr,
            {u("إجمالي المدين (ل.س)"), u("إجمالي الدائن (ل.س)")}),
        row("trial-balance-stats", "التقارير", "↳ إجمالي الأرصدة المدينة/الدائنة بميزان المراجعة",
            "/app/trial-balance", nullptr, {u("إجمالي الأرصدة المدينة (ل.س)"), u("إجمالي الأرصدة الدائنة (ل.س)")}),
    };
    return table;
}

// Finds the active member's record by id; the first match wins and entries that are not maps are
// skipped. None means either that nobody is active or that the record is gone, and isLocked()
// tells these apart.
std::optional<js::Record> StaffAccessSnapshot::activeUser() const
{
    if (!active_)
        return std::nullopt;
    for (const js::Value &v : users_) {
        if (!v.isMap())
            continue;
        const acc::UserView user(v.toMap());
        if (user.id() == active_->id)
            return user.record();
    }
    return std::nullopt;
}

bool StaffAccessSnapshot::isLocked() const
{
    // The owner passes both tests as false: the flag is unset and there is no member whose record
    // could be missing.
    return unknownStaff_ || (active_ && !activeUser());
}

bool StaffAccessSnapshot::isPageHidden(const QString &location) const
{
    // The location is reduced to its base here, while hiddenSectionMatches() and
    // hiddenStatLabels() expect the caller to pass the base already, since actsOn() compares whole
    // strings.
    const QString base = ShellConfig::baseHref(location);
    // Must come before the test for a missing member: a snapshot from locked() has none and would
    // otherwise be treated as the owner, with every page open.
    if (isLocked())
        return base != QLatin1StringView(kDashboard);
    if (!active_)
        return false;
    // Holds for any active member, whatever the hidden pages in their record say.
    if (base == QLatin1StringView(kUsersPage))
        return true;
    const std::optional<js::Record> user = activeUser();
    return user && acc::UserView(*user).hiddenPages().contains(base);
}

// The shared test behind the three section queries. The user is passed in so that a loop over the
// table looks the record up once for this argument. Without a lock and without a user the answer
// is false, which is the owner's case.
bool StaffAccessSnapshot::sectionKeyHidden(const QString &key, const std::optional<js::Record> &user) const
{
    // A locked snapshot hides every key, so on "/app/dashboard" hiddenStatLabels() returns both
    // labels of "dashboard-financial-stats" although no user record lists that key.
    if (isLocked())
        return true;
    return user && acc::UserView(*user).hiddenSections().contains(key);
}

bool StaffAccessSnapshot::isSectionHidden(const QString &key) const
{
    // Both conditions are needed: testing the member alone would let a locked snapshot without one
    // through as the owner.
    if (!active_ && !unknownStaff_)
        return false;
    return sectionKeyHidden(key, activeUser());
}

QStringList StaffAccessSnapshot::hiddenSectionMatches(const QString &baseLocation) const
{
    QStringList out;
    if (!active_ && !unknownStaff_)
        return out;
    const std::optional<js::Record> user = activeUser();
    for (const SectionEntry &e : sectionTable()) {
        // An entry counts when it has a title, acts on this page and its key is hidden. With
        // "till-close-log" hidden, "/app/till" yields that entry's title and "/app/sales" yields
        // nothing.
        if (e.blockTitle && e.actsOn(baseLocation) && sectionKeyHidden(e.key, user))
            out << *e.blockTitle;
    }
    return out;
}

QSet<QString> StaffAccessSnapshot::hiddenStatLabels(const QString &baseLocation) const
{
    QSet<QString> out;
    if (!active_ && !unknownStaff_)
        return out;
    const std::optional<js::Record> user = activeUser();
    for (const SectionEntry &e : sectionTable()) {
        // Hiding one key hides all labels of its entry together: "till-stats" puts four labels
        // into the set for "/app/till".
        if (!e.statLabels.isEmpty() && e.actsOn(baseLocation) && sectionKeyHidden(e.key, user)) {
            for (const QString &label : e.statLabels)
                out.insert(label);
        }
    }
    return out;
}

js::List StaffAccessSnapshot::pickableUsers() const
{
    js::List out;
    for (const js::Value &v : users_) {
        if (!v.isMap())
            continue;
        const acc::UserView user(v.toMap());
        // The active member stays in the list even when stopped, so they can still pick
        // themselves, which StaffSwitch::pick() treats as closing the panel. In a snapshot from
        // locked() nobody is active, so stopped users are left out without exception.
        if (!user.isStopped() || (active_ && user.id() == active_->id))
            out.append(v);
    }
    return out;
}

} // namespace vamlor::models
