/*
 * Turns the applied range and the currency settings into what the store takes and what the tabs
 * show. The range goes out as a store record, a membership test or a day count, with a missing
 * bound left open. Amounts pass through one currency choice that falls back to the pharmacy's own
 * symbol.
 */
#include "models/reports/report_context.h"

#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"

#include <QDate>

#include <cmath>

namespace vamlor::models::reports {

using namespace Qt::StringLiterals;

js::Value ReportRange::storeRange() const
{
    if (!from && !to)
        return {};
    js::Record r;
    if (from)
        r.insert("from"_L1, *from);
    if (to)
        r.insert("to"_L1, *to);
    return r;
}

bool ReportRange::contains(const js::Value &date) const
{
    const js::Value f = from ? js::Value(*from) : js::Value();
    const js::Value t = to ? js::Value(*to) : js::Value();
    return js::dateInRange(date, f, t);
}

int ReportRange::days() const
{
    if (!bounded())
        return 0;
    const QDate a = QDate::fromString(*from, Qt::ISODate);
    const QDate b = QDate::fromString(*to, Qt::ISODate);
    // Bounds that do not parse count as one day. 2024-03-01 to 2024-03-03 gives 2 + 1 = 3, and a
    // reversed range is raised to 1.
    if (!a.isValid() || !b.isValid())
        return 1;
    // Calendar days, so a range across a clock change still counts whole days.
    return std::max<qint64>(1, a.daysTo(b) + 1);
}

QString ReportContext::money(const js::Value &value) const
{
    if (currency == "USD"_L1 && rate > 0) {
        double v = js::parseFloatJs(value);
        // An unreadable amount is shown as zero dollars.
        if (std::isnan(v))
            v = 0;
        return format::minusAtLeft(u'$' + js::fmt(v / rate));
    }
    return sypMoney(value);
}

QString ReportContext::sypMoney(const js::Value &value) const
{
    return format::minusAtLeft(js::fmt(value) + u' ' + currencySymbol);
}

QString ReportContext::sypFixed(const js::Value &value)
{
    return js::fmt(value) + u" ل.س"_s;
}

QString ReportContext::pct(double part, double whole)
{
    // Written as a negation so that a NaN whole also gives "0%".
    if (!(whole > 0.005))
        return u"0%"_s;
    return js::toFixed(1, part / whole * 100) + u'%';
}

QString ReportContext::dayKey(const js::Value &value)
{
    const std::optional<QDateTime> d = js::jsDate(value);
    if (!d)
        return u"NaN-NaN-NaN"_s;
    const QDate day = d->toLocalTime().date();
    return QString::number(day.year()) + u'-' + js::pad2(day.month()) + u'-' + js::pad2(day.day());
}

} // namespace vamlor::models::reports
