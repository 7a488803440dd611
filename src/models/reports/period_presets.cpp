/*
 * Supplies the choices of the report filter and turns a preset's key into a range of ISO days, or
 * a range into the one before it. The keys listed in periodChoices are the ones periodRange
 * compares against, so they must change together.
 */
#include "models/reports/period_presets.h"

#include <QDate>

namespace vamlor::models::reports {

using namespace Qt::StringLiterals;

// Built on the first call and kept, so the returned reference stays valid.
const QList<Choice> &periodChoices()
{
    static const QList<Choice> c{{QString(), u"مخصّص"_s},      {u"today"_s, u"اليوم"_s},
                                 {u"week"_s, u"هذا الأسبوع"_s}, {u"month"_s, u"هذا الشهر"_s},
                                 {u"quarter"_s, u"هذا الربع"_s}, {u"year"_s, u"هذه السنة"_s}};
    return c;
}

const QList<Choice> &currencyChoices()
{
    static const QList<Choice> c{{u"SYP"_s, u"ل.س ليرة سورية"_s}, {u"USD"_s, u"$ دولار (بالسعر الحالي)"_s}};
    return c;
}

const QList<Choice> &groupingChoices()
{
    static const QList<Choice> c{
        {u"day"_s, u"تجميع يومي"_s}, {u"week"_s, u"تجميع أسبوعي"_s}, {u"month"_s, u"تجميع شهري"_s}};
    return c;
}

ReportRange periodRange(const QString &period, const QDateTime &now)
{
    const QDate today = now.toLocalTime().date();
    // Qt numbers Monday 1 to Sunday 7, so the remainder by 7 is the days since Sunday: Wednesday
    // goes back 3, Sunday 0. For the quarter, August gives (8 - 1) / 3 * 3 + 1 = 7, so it starts
    // in July.
    std::optional<QDate> from;
    if (period == "today"_L1)
        from = today;
    else if (period == "week"_L1)
        from = today.addDays(-(today.dayOfWeek() % 7));
    else if (period == "month"_L1)
        from = QDate(today.year(), today.month(), 1);
    else if (period == "quarter"_L1)
        from = QDate(today.year(), (today.month() - 1) / 3 * 3 + 1, 1);
    else if (period == "year"_L1)
        from = QDate(today.year(), 1, 1);
    if (!from)
        return {};
    return {from->toString(Qt::ISODate), today.toString(Qt::ISODate)};
}

std::optional<ReportRange> previousRange(const ReportRange &range)
{
    if (!range.bounded())
        return std::nullopt;
    const QDate from = QDate::fromString(*range.from, Qt::ISODate);
    if (!from.isValid())
        return std::nullopt;
    const QDate prevTo = from.addDays(-1);
    // Both ends count, hence the minus 1: for 10 to 16 March, 7 days, the previous range is 3 to 9
    // March.
    const QDate prevFrom = prevTo.addDays(-(range.days() - 1));
    return ReportRange{prevFrom.toString(Qt::ISODate), prevTo.toString(Qt::ISODate)};
}

} // namespace vamlor::models::reports
