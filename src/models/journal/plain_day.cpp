/*
 * Turns a typed calendar day into its stored date, and a stored date back into ISO or display
 * text. Both readers first try the UTC midnight form, whose day is taken from the text itself, and
 * leave other values to the js date helpers.
 */
#include "models/journal/plain_day.h"

#include "core/js/js_dates.h"

#include <QDate>
#include <QRegularExpression>

namespace vamlor::models {

using namespace Qt::StringLiterals;

namespace {

// A date-only value written at UTC midnight: its day is the one it names.
std::optional<QString> utcMidnightDay(const js::Value &v)
{
    if (!v.isString())
        return std::nullopt;
    static const QRegularExpression re(u"^(\\d{4}-\\d{2}-\\d{2})T00:00:00(?:\\.0{1,3})?Z$"_s);
    const QRegularExpressionMatch m = re.match(v.toString());
    // The pattern checks digits alone, so 2024-02-31 matches it; QDate turns such a day down.
    if (!m.hasMatch() || !QDate::fromString(m.captured(1), Qt::ISODate).isValid())
        return std::nullopt;
    return m.captured(1);
}

} // namespace

QString PlainDay::stored(const QString &day)
{
    return js::documentDate(day);
}

QString PlainDay::of(const js::Value &stored)
{
    if (const std::optional<QString> day = utcMidnightDay(stored))
        return *day;
    return js::dateISO(stored);
}

QString PlainDay::shown(const js::Value &stored)
{
    if (const std::optional<QString> day = utcMidnightDay(stored))
        return QDate::fromString(*day, Qt::ISODate).toString(u"dd/MM/yyyy"_s);
    return js::shortDate(stored);
}

} // namespace vamlor::models
