/*
 * Works out which pages a pager offers and writes its summary line, using sums and products that
 * stop at the qint64 bounds.
 */
#include "models/kit/pager_texts.h"

#include <QStringBuilder>
#include <algorithm>
#include <limits>
#include <set>

namespace vamlor::models {

namespace {

// Page numbers come from server replies, so their products are kept from
// overflowing instead of trusting them to be small.
qint64 saturatedMul(qint64 a, qint64 b)
{
    qint64 out = 0;
    // A product with a zero factor cannot overflow, so the signs alone tell which bound was
    // passed.
    if (__builtin_mul_overflow(a, b, &out))
        return ((a < 0) != (b < 0)) ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return out;
}

qint64 saturatedAdd(qint64 a, qint64 b)
{
    qint64 out = 0;
    // A sum overflows only when both operands have the same sign, so testing b is enough.
    if (__builtin_add_overflow(a, b, &out))
        return b < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return out;
}

} // namespace

QList<std::optional<qint64>> pagerItems(qint64 current, qint64 last)
{
    std::set<qint64> pages{1, last};
    const qint64 from = std::max<qint64>(1, saturatedAdd(current, -2));
    const qint64 to = std::min(last, saturatedAdd(current, 2));
    // A current page far past the end leaves this range empty: (20, 10) runs from 18 to 10 and
    // gives 1, gap, 10.
    for (qint64 p = from; p <= to; ++p)
        pages.insert(p);

    QList<std::optional<qint64>> items;
    std::optional<qint64> previous;
    for (const qint64 p : pages) {
        if (previous && p - *previous > 1)
            items.append(std::nullopt);
        items.append(p);
        previous = p;
    }
    return items;
}

QString listSummary(qint64 page, qint64 perPage, qint64 total)
{
    const qint64 first = total == 0 ? 0 : saturatedAdd(saturatedMul(page - 1, perPage), 1);
    // The last page may be partly filled: page 3 of 20 per page with 45 items shows 41 to 45.
    const qint64 last = std::min(saturatedMul(page, perPage), total);
    return u"عرض " % arDigits(first) % u'\u2013' % arDigits(last) % u" من " % arDigits(total);
}

QString arDigits(qint64 n)
{
    // The magnitude as unsigned, so the most negative number has one too.
    const quint64 magnitude = n < 0 ? quint64(0) - quint64(n) : quint64(n);
    const QString digits = QString::number(magnitude);
    QString out;
    out.reserve(digits.size() * 4 / 3 + 2);
    if (n < 0)
        out += u"\u061C-";
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // Counts the digits still to come: 1234567 gets separators before the 2 and the 5.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += u'\u066C';
        out += QChar(char16_t(u'\u0660' + (digits[i].unicode() - u'0')));
    }
    return out;
}

} // namespace vamlor::models
