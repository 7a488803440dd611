/*
 * Looks a key up in the record and turns its value into text, a number, a flag, a list or a map.
 * Most keyed readers go through the static ones, so a value reads the same with or without its
 * record. Absent and null are settled before jsStr, pf or nb can see them, by nothing() or
 * js::present.
 */
#include "acc/views/record_view.h"

#include "core/js/js_values.h"
#include "core/js/number_text.h"

#include <cmath>

namespace vamlor::acc {

namespace {

bool nothing(const js::Value &v)
{
    return v.isUndefined() || v.isNull();
}

} // namespace

bool RecordView::has(QLatin1StringView key) const
{
    return !nothing(record_.value(key));
}

QString RecordView::textOf(const js::Value &v)
{
    return nothing(v) ? QString() : js::jsStr(v);
}

double RecordView::leadingNumberOf(const js::Value &v)
{
    return nothing(v) ? 0.0 : js::pf(v);
}

QString RecordView::givenOf(const js::Value &v)
{
    // Truthiness decides here, so a stored 0 gives "" where textOf gives "0".
    return js::present(v) ? js::jsStr(v) : QString();
}

QString RecordView::text(QLatin1StringView key) const
{
    return textOf(record_.value(key));
}

QString RecordView::textOr(QLatin1StringView key, const QString &fallback) const
{
    const js::Value v = record_.value(key);
    // A stored empty text is kept and does not bring in the fallback.
    return nothing(v) ? fallback : js::jsStr(v);
}

double RecordView::number(QLatin1StringView key) const
{
    return numberOf(record_.value(key));
}

double RecordView::numberOf(const js::Value &v)
{
    return nothing(v) ? 0.0 : js::nb(v);
}

double RecordView::leadingNumber(QLatin1StringView key) const
{
    return leadingNumberOf(record_.value(key));
}

double RecordView::money(QLatin1StringView key) const
{
    const double n = number(key);
    // number() lets infinities through, so they are stopped here before rounding.
    return std::isfinite(n) ? js::roundMoney(n) : 0.0;
}

bool RecordView::flag(QLatin1StringView key) const
{
    return js::present(record_.value(key));
}

js::List RecordView::list(QLatin1StringView key) const
{
    const js::Value v = record_.value(key);
    return v.isArray() ? v.toArray() : js::List();
}

QStringList RecordView::texts(QLatin1StringView key) const
{
    QStringList out;
    // Each element adds one text, so positions match the stored list.
    for (const js::Value &e : list(key))
        out << js::jsStr(e);
    return out;
}

js::Record RecordView::map(QLatin1StringView key) const
{
    const js::Value v = record_.value(key);
    return v.isMap() ? v.toMap() : js::Record();
}

QString RecordView::given(QLatin1StringView key) const
{
    return givenOf(record_.value(key));
}

} // namespace vamlor::acc
