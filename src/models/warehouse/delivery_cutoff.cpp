/*
 * Turns the stored delivery settings into the hint line, the instant of the next cutoff and the
 * countdown text. whCutoffTick asks whNextCutoff for the instant; that takes each slot start from
 * whSlotTime and moves it back by the lead in cutoff_minutes. These results depend on the settings
 * and the instant handed in, with the local time zone deciding the dates. The dismissal flag
 * stands apart: the calculations neither read nor change it, so the caller checks it before
 * showing the box.
 */
#include "models/warehouse/delivery_cutoff.h"

#include "core/js/arabic_digits.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/warehouse/wh_values.h"

#include <QLatin1StringView>
#include <QTimeZone>

#include <cmath>
#include <stdexcept>

namespace vamlor::models {

namespace {

using L = QLatin1StringView;

// One flag for the whole process, so it outlives the page that set it.
bool g_dismissed = false;

QString text(const js::Record &settings, L key)
{
    return whStr(js::jget(settings, key));
}

qint64 piece(const QString &text)
{
    try {
        return js::pi(js::Value(js::latinDigits(text)));
    } catch (const std::out_of_range &) {
        // A number that raises std::out_of_range counts as 0 instead of taking the countdown down
        // with it.
        return 0;
    }
}

} // namespace

QString whSlotHint(const js::Record &settings)
{
    return QStringLiteral("🕒 مواعيد التوصيل اليومية: الفترة الصباحية ") + text(settings, L("slot1_start")) + u'–'
           + text(settings, L("slot1_end")) + QStringLiteral(" | الفترة المسائية ") + text(settings, L("slot2_start"))
           + u'–' + text(settings, L("slot2_end"))
           + QStringLiteral(". يُحدَّد موعد طلبيتك تلقائيًا حسب وقت إرسالها.");
}

QDateTime whSlotTime(const js::Value &start, int dayOffset, const QDateTime &now)
{
    const QStringList pieces = js::jsStr(start).split(u':');
    const qint64 hour = pieces.size() >= 1 ? piece(pieces[0]) : 0;
    const qint64 minute = pieces.size() >= 2 ? piece(pieces[1]) : 0;
    // Whole minutes from the day's midnight, rolled into whole days.
    constexpr qint64 kDay = 24 * 60;
    // The clamps keep the multiplication and the sum well inside qint64 whatever digits were
    // typed. "25:30" gives 1530 minutes: one day and 90 left over, so 01:30 on the following day.
    const qint64 total = std::clamp<qint64>(hour, -1000000, 1000000) * 60
                         + std::clamp<qint64>(minute, -100000000, 100000000);
    // Rounds down for negative totals too, because plain division would round towards zero and
    // leave a negative rest that QTime rejects. A total of -30 gives day -1 and rest 1410, which
    // is 23:30 the day before.
    const qint64 days = total >= 0 ? total / kDay : -((-total + kDay - 1) / kDay);
    const qint64 rest = total - days * kDay;
    const QDate date = now.toLocalTime().date().addDays(dayOffset + days);
    const QTime time(int(rest / 60), int(rest % 60));
    QDateTime local(date, time, Qt::LocalTime);
    if (local.isValid())
        return local;
    // Skipped by a daylight-saving change: the same clock time read with the
    // offset before the change lands just after it.
    const int offsetBefore = QDateTime(date, QTime(0, 0), Qt::LocalTime).offsetFromUtc();
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetBefore).toLocalTime();
}

WhCutoff whNextCutoff(const js::Record &settings, const QDateTime &now)
{
    const double minutes = js::nb(js::jget(settings, L("cutoff_minutes")));
    const double leadMs = std::round(minutes * 60000);
    // A lead beyond any calendar is capped: the rule then finds no future cutoff.
    const qint64 lead = std::isfinite(leadMs) ? qint64(std::clamp(leadMs, -1e15, 1e15))
                                              : (leadMs > 0 ? qint64(1e15) : qint64(-1e15));
    const js::Value s1 = js::jget(settings, L("slot1_start"));
    const js::Value s2 = js::jget(settings, L("slot2_start"));
    const QString range1 = text(settings, L("slot1_start")) + u'–' + text(settings, L("slot1_end")) + u')';
    const QString range2 = text(settings, L("slot2_start")) + u'–' + text(settings, L("slot2_end")) + u')';

    const QDateTime c1 = whSlotTime(s1, 0, now).addMSecs(-lead);
    // Strictly before: with a 09:00 start and 60 minutes of lead, 07:59 still gets this morning's
    // cutoff, while 08:00 sharp goes on to the evening one.
    if (now < c1)
        return {c1, QStringLiteral("الفترة الصباحية اليوم (") + range1};
    const QDateTime c2 = whSlotTime(s2, 0, now).addMSecs(-lead);
    if (now < c2)
        return {c2, QStringLiteral("الفترة المسائية اليوم (") + range2};
    // Returned without comparing it with now. A lead longer than the time left to that slot puts
    // it in the past, which whCutoffTick catches by its remaining time.
    return {whSlotTime(s1, 1, now).addMSecs(-lead), QStringLiteral("الفترة الصباحية غدًا (") + range1};
}

WhCutoffTick whCutoffTick(const js::Record &settings, const QDateTime &now)
{
    const WhCutoff next = whNextCutoff(settings, now);
    const qint64 remaining = now.msecsTo(next.at);
    if (remaining <= 0)
        return {QStringLiteral("--:--:--"), next.label, true};
    // Hours are not reduced to days: 90061000 ms reads 25:01:01. Parts of a second are cut off, so
    // the last 999 ms read 00:00:00.
    const qint64 hours = remaining / 3600000;
    const qint64 minutes = (remaining % 3600000) / 60000;
    const qint64 seconds = (remaining % 60000) / 1000;
    return {js::pad2(hours) + u':' + js::pad2(minutes) + u':' + js::pad2(seconds), next.label, false};
}

QString whCutoffPrefix()
{
    return QStringLiteral("آخر موعد لتسجيل الطلب — للتوصيل ");
}

bool WhCutoffDismissal::isDismissed()
{
    return g_dismissed;
}

void WhCutoffDismissal::dismiss()
{
    g_dismissed = true;
}

void WhCutoffDismissal::resetForTests()
{
    g_dismissed = false;
}

} // namespace vamlor::models
