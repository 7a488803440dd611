/*
 * Brings numbers and pharmacy ids to one form, so that equal ones compare equal however they were
 * written.
 */
#include "core/js/record_numbers.h"

#include "core/js/js_values.h"

#include <cmath>

namespace vamlor::js {

using namespace Qt::StringLiterals;

Value jn(double x)
{
    constexpr double kTwo53 = 9007199254740992.0;
    // The limit itself is excluded, as doubles from there on cannot tell all neighbouring integers
    // apart; -0.0 becomes the integer 0.
    if (std::isfinite(x) && std::trunc(x) == x && std::fabs(x) < kTwo53)
        return Value(qint64(x));
    return Value(x);
}

Value jn(const Value &x)
{
    return x.isDouble() ? jn(x.toDouble()) : x;
}

Value normPid(const QString &text)
{
    // Only a plain optional sign and ASCII digits name a numeric pharmacy.
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    if (i == text.size())
        return text;
    for (qsizetype k = i; k < text.size(); ++k)
        if (text[k] < u'0' || text[k] > u'9')
            return text;
    bool ok = false;
    // Fails beyond 64 bits, which keeps the text; "+7" and "007" both give 7.
    const qlonglong n = text.toLongLong(&ok, 10);
    return ok ? Value(qint64(n)) : Value(text);
}

Value normPid(const Value &pid)
{
    return pid.isString() ? normPid(pid.toString()) : pid;
}

QString pidText(const Value &pharmacyId)
{
    return pharmacyId.isUndefined() ? u"null"_s : jsStr(pharmacyId);
}

} // namespace vamlor::js
