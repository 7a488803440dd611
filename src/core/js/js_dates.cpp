#include "core/js/js_dates.h"

#include "core/js/js_values.h"
#include "core/platform/clock.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vamlor::js {
namespace {

constexpr qint64 kMsPerDay = 86'400'000;
constexpr qint64 kMaxInstantMs = 8'640'000'000'000'000;

constexpr char16_t kRightToLeftMark = u'\u200F';
constexpr char16_t kArabicComma = u'\u060C';

QString invalidDate()
{
    return QStringLiteral("Invalid Date");
}

qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Proleptic Gregorian calendar with a year 0, the calendar of epoch
// milliseconds. QDate has no year 0, so day numbers are computed here
// (H. Hinnant's civil-from-days algorithms).
qint64 daysFromCivil(qint64 y, qint64 m, qint64 d)
{
    y -= m <= 2 ? 1 : 0;
    const qint64 era = floorDiv(y, 400);
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Fields
{
    qint64 year;
    int month; // 1..12
    int day;
    int hour;
    int minute;
    int second;
    int ms;
};

Fields fieldsOfWallMs(qint64 wallMs)
{
    const qint64 days = floorDiv(wallMs, kMsPerDay);
    const qint64 inDay = wallMs - days * kMsPerDay;
    const qint64 z = days + 719468;
    const qint64 era = floorDiv(z, 146097);
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const qint64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return {year,
            month,
            day,
            int(inDay / 3'600'000),
            int(inDay / 60'000 % 60),
            int(inDay / 1000 % 60),
            int(inDay % 1000)};
}

// Epoch day of year/month/day where month and day may lie outside their
// usual range and roll over (month 13 is January of the next year, month 0
// December of the previous one, day 0 the last day of the previous month).
qint64 rolledEpochDay(qint64 year, qint64 month, qint64 day)
{
    const qint64 m0 = month - 1;
    const qint64 carry = floorDiv(m0, 12);
    return daysFromCivil(year + carry, m0 - carry * 12 + 1, 1) + day - 1;
}

// The local zone's offset at an instant. Qt's local time follows the TZ
// environment variable.
qint64 localOffsetMs(qint64 utcMs)
{
    return qint64(QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime).offsetFromUtc()) * 1000;
}

// The instant of a local wall time (given as milliseconds as if it were UTC).
// Qt 6.4 calls a wall time inside a spring-forward gap invalid and resolves a
// repeated one to the later instant, so the choice is made here: the offsets
// in force a day before and a day after bracket at most one change; a gap is
// read with the offset before the change (which moves it forward by the gap),
// a repeated time as the earlier instant.
qint64 localWallToUtc(qint64 wallMs)
{
    const qint64 before = localOffsetMs(wallMs - kMsPerDay);
    const qint64 candidateBefore = wallMs - before;
    const bool beforeFits = localOffsetMs(candidateBefore) == before;
    const qint64 after = localOffsetMs(wallMs + kMsPerDay);
    if (after == before && beforeFits)
        return candidateBefore;
    const qint64 candidateAfter = wallMs - after;
    const bool afterFits = localOffsetMs(candidateAfter) == after;
    if (beforeFits && afterFits)
        return std::min(candidateBefore, candidateAfter);
    if (afterFits)
        return candidateAfter;
    return candidateBefore;
}

Fields localFields(qint64 utcMs)
{
    return fieldsOfWallMs(utcMs + localOffsetMs(utcMs));
}

bool inInstantRange(qint64 ms)
{
    return ms >= -kMaxInstantMs && ms <= kMaxInstantMs;
}

// The date readers below take UTF-16 texts and, for dates read off a packed
// record's bytes without making a QString, ASCII ones.
template<typename View>
View jsTrimmed(View s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isJsSpace(s[begin].unicode()))
        ++begin;
    while (end > begin && isJsSpace(s[end - 1].unicode()))
        --end;
    return s.sliced(begin, end - begin);
}

// Reads exactly `count` ASCII digits at pos; -1 when they are not there.
template<typename View>
qint64 readDigits(View s, qsizetype &pos, int count)
{
    if (pos + count > s.size())
        return -1;
    qint64 n = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = s[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c - u'0');
    }
    pos += count;
    return n;
}

template<typename View>
bool at(View s, qsizetype pos, char16_t c)
{
    return pos < s.size() && s[pos].unicode() == c;
}

// A date text split into its calendar day and the milliseconds into that day
// (which may exceed a day: hour 24 is the next midnight). A zone offset is
// already folded into msOfDay when utc is set.
struct ScannedText
{
    qint64 day;
    qint64 msOfDay;
    bool utc;
};

// The two accepted forms, read by hand because this runs for every row of a
// sort:
//   yyyy[-MM[-dd]]                                     midnight UTC
//   yyyy-MM-dd(T| )HH:mm[:ss[.f{1,9}]][Z|±hh[:]mm]     local unless zoned
template<typename View>
std::optional<ScannedText> scanDateText(View text)
{
    const View s = jsTrimmed(text);
    qsizetype pos = 0;
    const qint64 year = readDigits(s, pos, 4);
    if (year < 0)
        return std::nullopt;
    qint64 month = 1;
    qint64 day = 1;
    if (pos == s.size())
        return ScannedText{rolledEpochDay(year, month, day), 0, true};
    if (!at(s, pos++, u'-') || (month = readDigits(s, pos, 2)) < 0)
        return std::nullopt;
    if (pos == s.size())
        return ScannedText{rolledEpochDay(year, month, day), 0, true};
    if (!at(s, pos++, u'-') || (day = readDigits(s, pos, 2)) < 0)
        return std::nullopt;
    if (pos == s.size())
        return ScannedText{rolledEpochDay(year, month, day), 0, true};

    if (!at(s, pos, u'T') && !at(s, pos, u' '))
        return std::nullopt;
    ++pos;
    const qint64 hour = readDigits(s, pos, 2);
    if (hour < 0 || !at(s, pos++, u':'))
        return std::nullopt;
    const qint64 minute = readDigits(s, pos, 2);
    if (minute < 0)
        return std::nullopt;
    qint64 second = 0;
    qint64 ms = 0;
    if (at(s, pos, u':')) {
        ++pos;
        if ((second = readDigits(s, pos, 2)) < 0)
            return std::nullopt;
        if (at(s, pos, u'.')) {
            ++pos;
            // Milliseconds are the first three fraction digits, padded with
            // zeros; further digits are dropped, not rounded.
            int count = 0;
            while (pos < s.size() && s[pos].unicode() >= u'0' && s[pos].unicode() <= u'9') {
                if (count < 3)
                    ms = ms * 10 + (s[pos].unicode() - u'0');
                ++count;
                ++pos;
            }
            if (count == 0 || count > 9)
                return std::nullopt;
            for (int i = count; i < 3; ++i)
                ms *= 10;
        }
    }
    qint64 msOfDay = ((hour * 60 + minute) * 60 + second) * 1000 + ms;
    bool utc = false;
    if (at(s, pos, u'Z')) {
        ++pos;
        utc = true;
    } else if (at(s, pos, u'+') || at(s, pos, u'-')) {
        const bool plus = at(s, pos, u'+');
        ++pos;
        const qint64 offsetHours = readDigits(s, pos, 2);
        if (offsetHours < 0)
            return std::nullopt;
        if (at(s, pos, u':'))
            ++pos;
        const qint64 offsetMinutes = readDigits(s, pos, 2);
        if (offsetMinutes < 0)
            return std::nullopt;
        const qint64 offsetMs = (offsetHours * 60 + offsetMinutes) * 60'000;
        msOfDay += plus ? -offsetMs : offsetMs;
        utc = true;
    }
    if (pos != s.size())
        return std::nullopt;
    return ScannedText{rolledEpochDay(year, month, day), msOfDay, utc};
}

template<typename View>
std::optional<qint64> textInstantMs(View text)
{
    const auto scanned = scanDateText(text);
    if (!scanned)
        return std::nullopt;
    const qint64 wall = scanned->day * kMsPerDay + scanned->msOfDay;
    const qint64 ms = scanned->utc ? wall : localWallToUtc(wall);
    if (!inInstantRange(ms))
        return std::nullopt;
    return ms;
}

std::optional<qint64> instantMs(const Value &value)
{
    switch (value.type()) {
    case Value::Integer: {
        const qint64 n = value.toInteger();
        return inInstantRange(n) ? std::optional<qint64>(n) : std::nullopt;
    }
    case Value::Double: {
        const double d = std::trunc(value.toDouble());
        if (!std::isfinite(d) || std::fabs(d) > double(kMaxInstantMs))
            return std::nullopt;
        return qint64(d);
    }
    case Value::String:
        return textInstantMs(QStringView(value.toString()));
    case Value::DateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return std::nullopt;
        const qint64 ms = dt.toMSecsSinceEpoch();
        return inInstantRange(ms) ? std::optional<qint64>(ms) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<Fields> localFieldsOf(const Value &value)
{
    const auto ms = instantMs(value);
    if (!ms)
        return std::nullopt;
    return localFields(*ms);
}

// The start of the local day that `plainDate` names, shifted by `dayOffset`
// days. The bound is read as the plain date followed by a local midnight, so
// anything that already carries a time or a zone does not read.
std::optional<qint64> localDayBoundMs(const QString &plainDate, int dayOffset)
{
    const auto scanned = scanDateText(QStringView(QString(plainDate + QLatin1StringView("T00:00:00"))));
    if (!scanned)
        return std::nullopt;
    // Midnight of the calendar day, converted on its own: days around a clock
    // change are 23 or 25 hours long, so adding a fixed day length is wrong.
    const qint64 ms = localWallToUtc((scanned->day + dayOffset) * kMsPerDay);
    if (!inInstantRange(ms))
        return std::nullopt;
    return ms;
}

std::optional<QString> boundText(const Value &bound)
{
    if (!bound.isString())
        return std::nullopt;
    QString text = bound.toString();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString yearText(qint64 year)
{
    return QString::number(year);
}

int hour12(int hour)
{
    return hour % 12 == 0 ? 12 : hour % 12;
}

QString meridiem(int hour)
{
    return hour >= 12 ? QStringLiteral("م") : QStringLiteral("ص");
}

// d‏/M‏/yyyy, ASCII digits.
QString arabicOrderDate(const Fields &f)
{
    return QString::number(f.day) % kRightToLeftMark % u'/' % QString::number(f.month) % kRightToLeftMark %
           u'/' % yearText(f.year);
}

// h:mm:ss ص|م, ASCII digits.
QString arabicClock(const Fields &f)
{
    return QString::number(hour12(f.hour)) % u':' % pad2(f.minute) % u':' % pad2(f.second) % u' ' %
           meridiem(f.hour);
}

QString enGbText(const Fields &f)
{
    return pad2(f.day) % u'/' % pad2(f.month) % u'/' % yearText(f.year) % u", " % pad2(f.hour) % u':' %
           pad2(f.minute) % u':' % pad2(f.second);
}

QString isoDate(const Fields &f)
{
    return yearText(f.year) % u'-' % pad2(f.month) % u'-' % pad2(f.day);
}

} // namespace

std::optional<QDateTime> jsDate(const Value &value)
{
    if (value.isDateTime()) {
        if (!instantMs(value))
            return std::nullopt;
        return value.toDateTime();
    }
    const auto ms = instantMs(value);
    if (!ms)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms, Qt::LocalTime);
}

double jsTime(const Value &value)
{
    const auto ms = instantMs(value);
    return ms ? double(*ms) : std::numeric_limits<double>::quiet_NaN();
}

double jsTextTime(QLatin1StringView text)
{
    const auto ms = textInstantMs(text);
    return ms ? double(*ms) : std::numeric_limits<double>::quiet_NaN();
}

QString toIsoJs(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return QString();
    const Fields f = fieldsOfWallMs(dateTime.toMSecsSinceEpoch());
    QString year;
    if (f.year >= 0 && f.year <= 9999)
        year = QString::number(f.year).rightJustified(4, u'0');
    else
        year = (f.year < 0 ? u'-' : u'+') % QString::number(std::abs(f.year)).rightJustified(6, u'0');
    return year % u'-' % pad2(f.month) % u'-' % pad2(f.day) % u'T' % pad2(f.hour) % u':' % pad2(f.minute) %
           u':' % pad2(f.second) % u'.' % QString::number(f.ms).rightJustified(3, u'0') % u'Z';
}

QString pad2(qint64 n)
{
    return QString::number(n).rightJustified(2, u'0');
}

QString dateISO(const Value &value)
{
    const auto ms = instantMs(value);
    return isoDate(localFields(ms ? *ms : platform::Clock::instance().nowMs()));
}

QString nowLocalDT()
{
    const Fields f = localFields(platform::Clock::instance().nowMs());
    return isoDate(f) % u'T' % pad2(f.hour) % u':' % pad2(f.minute);
}

QString documentDate(const QString &day)
{
    if (!day.isEmpty() && day != dateISO()) {
        // A date with a time and no zone is local wall time.
        if (const auto noon = jsDate(Value(day + QStringLiteral("T12:00:00"))))
            return toIsoJs(*noon);
    }
    return toIsoJs(QDateTime::fromMSecsSinceEpoch(platform::Clock::instance().nowMs()));
}

bool dateInRange(const Value &value, const Value &from, const Value &to)
{
    const auto t = instantMs(value);
    if (!t)
        return true;
    if (const auto text = boundText(from)) {
        if (const auto start = localDayBoundMs(*text, 0); start && *t < *start)
            return false;
    }
    if (const auto text = boundText(to)) {
        if (const auto end = localDayBoundMs(*text, 1); end && *t >= *end)
            return false;
    }
    return true;
}

std::optional<qint64> localDayStartMs(const QString &plainDate)
{
    return localDayBoundMs(plainDate, 0);
}

std::optional<qint64> localNextDayStartMs(const QString &plainDate)
{
    return localDayBoundMs(plainDate, 1);
}

QString shortDate(const Value &value)
{
    const auto f = localFieldsOf(value);
    if (!f)
        return invalidDate();
    return pad2(f->day) % u'/' % pad2(f->month) % u'/' % yearText(f->year);
}

QString shortTime(const Value &value)
{
    const auto f = localFieldsOf(value);
    if (!f)
        return QStringLiteral("NaN:NaN");
    return pad2(f->hour) % u':' % pad2(f->minute);
}

QString localeStringEnGb(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return invalidDate();
    return enGbText(localFields(dateTime.toMSecsSinceEpoch()));
}

QString localeStringOf(const Value &value)
{
    const auto f = localFieldsOf(value);
    return f ? enGbText(*f) : invalidDate();
}

QString localeStringAr(const Value &value)
{
    const auto f = localFieldsOf(value);
    if (!f)
        return invalidDate();
    return arabicOrderDate(*f) % kArabicComma % u' ' % arabicClock(*f);
}

QString arDate(const Value &value)
{
    const auto f = localFieldsOf(value);
    return f ? toArDigits(arabicOrderDate(*f)) : invalidDate();
}

QString arDateTime(const Value &value)
{
    const auto f = localFieldsOf(value);
    if (!f)
        return invalidDate();
    return toArDigits(QString(arabicOrderDate(*f) % kArabicComma % u' ' % arabicClock(*f)));
}

QString arTimeHM(const Value &value)
{
    const auto f = localFieldsOf(value);
    if (!f)
        return invalidDate();
    return toArDigits(QString(pad2(hour12(f->hour)) % u':' % pad2(f->minute))) % u' ' % meridiem(f->hour);
}

QString toArDigits(QStringView text)
{
    QString out = text.toString();
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            c = QChar(char16_t(u'\u0660' + (u - u'0')));
    }
    return out;
}

QString arNum(double x, int minFrac)
{
    if (std::isnan(x))
        return QStringLiteral("ليس رقمًا");
    const QString minus = QStringLiteral("\u061C-");
    if (std::isinf(x))
        return x < 0 ? minus % u'∞' : QStringLiteral("∞");
    minFrac = std::clamp(minFrac, 0, 20);
    const double magnitude = std::fabs(x);

    const int fractionDigits = std::max(3, minFrac);
    QString fixed;
    if (magnitude < 1e21) {
        fixed = toFixed(fractionDigits, magnitude);
    } else {
        // toFixed switches to exponent form here; such doubles are whole
        // numbers, so their exact integer digits are written instead.
        char buffer[400];
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, 0);
        fixed = QString::fromLatin1(buffer, result.ptr - buffer) % u'.' % QString(fractionDigits, u'0');
    }

    const qsizetype point = fixed.indexOf(u'.');
    const QStringView whole = point < 0 ? QStringView(fixed) : QStringView(fixed).first(point);
    QStringView fraction = point < 0 ? QStringView() : QStringView(fixed).sliced(point + 1);
    while (fraction.size() > minFrac && fraction.endsWith(u'0'))
        fraction.chop(1);

    QString text;
    text.reserve(whole.size() * 4 / 3 + fraction.size() + 4);
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            text += u'\u066C';
        text += whole[i];
    }
    if (!fraction.isEmpty())
        text += u'\u066B' % fraction;
    text = toArDigits(text);

    const bool roundsToZero = std::none_of(
        fixed.cbegin(), fixed.cend(), [](QChar c) { return c.unicode() >= u'1' && c.unicode() <= u'9'; });
    if (x < 0 && !roundsToZero)
        return minus % text;
    return text;
}

} // namespace vamlor::js
