/*
 * Holds the fixed table of report tabs and answers for their labels and for the position of a key.
 */
#include "models/reports/report_tabs.h"

namespace vamlor::models::reports {

using namespace Qt::StringLiterals;

const QList<TabInfo> &reportTabs()
{
    // The order must match TabIndex, since a position found here is passed on as the tab number.
    // Built once, at the first call.
    static const QList<TabInfo> tabs{
        {u"overview"_s, u"📊 نظرة عامة"_s, u"نظرة عامة"_s},
        {u"sales"_s, u"💰 المبيعات والأرباح"_s, u"تقرير المبيعات والأرباح"_s},
        {u"stock"_s, u"📦 المخزون"_s, u"تقرير المخزون"_s},
        {u"customers"_s, u"👥 العملاء"_s, u"تقرير العملاء والمديونية"_s},
        {u"suppliers"_s, u"🚚 الموردون"_s, u"تقرير الموردين والمستحقات"_s},
        {u"expenses"_s, u"💸 المصروفات"_s, u"تقرير المصروفات"_s},
        {u"financial"_s, u"🧮 القوائم المالية"_s, u"القوائم المالية"_s},
    };
    return tabs;
}

QStringList tabLabels()
{
    QStringList out;
    for (const TabInfo &t : reportTabs())
        out.append(t.label);
    return out;
}

int tabIndexOf(const QString &key)
{
    if (key.isEmpty())
        return -1;
    const QList<TabInfo> &tabs = reportTabs();
    // The match is exact: "sales" gives 1, "Sales" gives -1.
    for (int i = 0; i < tabs.size(); ++i) {
        if (tabs.at(i).key == key)
            return i;
    }
    return -1;
}

} // namespace vamlor::models::reports
