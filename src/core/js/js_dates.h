#pragma once

#include "core/js/value.h"

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

// Dates, times and Arabic number texts as the books read and show them.
//
// Records carry instants as ISO-8601 texts or epoch milliseconds. jsDate reads
// both with the rules the books have always used: a plain date is midnight UTC,
// a date and time without a zone is local wall time, out-of-range fields roll
// over into the next unit, and anything else is no date at all. Calendar fields
// shown to the user are always those of the machine's local time zone (the TZ
// environment variable on Linux).
//
// Local wall times that a clock change skips (spring forward) are moved forward
// by the length of the gap; wall times that occur twice (fall back) denote the
// earlier instant. Day bounds follow from that: the start of a day is its first
// instant even when midnight itself does not exist.
//
// Valid instants lie within 8,640,000,000,000,000 ms of the epoch; anything
// beyond, and any number that is not finite, is no date.
//
// All functions are pure apart from reading the Clock (dateISO, nowLocalDT) and
// run per row in sorts and filters: they build no patterns and keep no state.
namespace vamlor::js {

// The instant a value denotes, in the local view, or none. A date-time value
// comes back unchanged; a number is truncated toward zero to milliseconds; a
// text is read by the rules above. Null, booleans, lists, maps and the
// absent-key marker give none.
std::optional<QDateTime> jsDate(const Value &value);

// Epoch milliseconds of jsDate(value), NaN when it gives none.
double jsTime(const Value &value);
// jsTime of a text value given as Latin-1 characters: the ASCII of a date
// read off a record's stored bytes, read without making a QString of it.
double jsTextTime(QLatin1StringView text);

// yyyy-MM-ddTHH:mm:ss.sssZ in UTC. Years outside 0..9999 use the extended
// form (sign and six digits). An invalid date-time gives an empty text.
QString toIsoJs(const QDateTime &dateTime);

// Decimal text left-padded with "0" to at least two characters.
QString pad2(qint64 n);

// Local calendar date yyyy-MM-dd (year unpadded) of the value; today's when
// the value is absent, null or no date.
QString dateISO(const Value &value = jsUndefined());

// The current local time as yyyy-MM-ddTHH:mm, the form of a date-and-time
// input field.
QString nowLocalDT();

// The stored date (toIsoJs text) of a document the user dated with the local
// day `day` (yyyy-MM-dd). Today's document carries the moment it is made, so
// that the documents of one day keep the order they were made in (a return
// after its sale, a payment after the debt); another day is that day at local
// noon, which no time zone moves to a neighbouring day. An empty or
// unreadable day is today.
QString documentDate(const QString &day);

// Whether the value's instant lies within the local days `from` to `to`
// (texts yyyy-MM-dd; null, absent or empty means no bound on that side). The
// day `to` ends just before the next day's local midnight, so every
// millisecond of it counts. A value that is no date is inside every range, and
// a bound that does not read as a plain date is ignored.
bool dateInRange(const Value &value, const Value &from, const Value &to);

// First instant (epoch ms) of the local day named by a plain date text, and
// the first instant of the day after it; none when the text is not a plain
// yyyy-MM-dd date (leading blanks are allowed, and a month or day out of range
// rolls over as in jsDate). For a day filter: start <= t < nextStart.
std::optional<qint64> localDayStartMs(const QString &plainDate);
std::optional<qint64> localNextDayStartMs(const QString &plainDate);

// Display texts of jsDate(value) in local time. A value that is no date gives
// "Invalid Date" ("NaN:NaN" for shortTime). Examples for local
// 2025-03-07 14:05:09:
QString shortDate(const Value &value);               // 07/03/2025
QString shortTime(const Value &value);               // 14:05
QString localeStringEnGb(const QDateTime &dateTime); // 07/03/2025, 14:05:09
QString localeStringOf(const Value &value);          // 07/03/2025, 14:05:09
QString localeStringAr(const Value &value);          // 7‏/3‏/2025، 2:05:09 م
QString arDate(const Value &value);                  // ٧‏/٣‏/٢٠٢٥
QString arDateTime(const Value &value);              // ٧‏/٣‏/٢٠٢٥، ٢:٠٥:٠٩ م
QString arTimeHM(const Value &value);                // ٠٢:٠٥ م

// The text with each ASCII digit replaced by the Arabic-Indic digit of the
// same value; every other character unchanged.
QString toArDigits(QStringView text);

// Arabic number text: grouped with "٬", "٫" before the fraction, Arabic-Indic
// digits, at most max(3, minFrac) fraction digits rounded as toFixed does and
// trailing zeros dropped down to minFrac. A negative value that does not round
// to zero starts with U+061C and "-". NaN gives "ليس رقمًا"; an infinity "∞".
// minFrac is clamped to 0..20.
QString arNum(double x, int minFrac = 0);

} // namespace vamlor::js
