/*
 * Turns an expiry value into a number of days from a fixed today and finds the expiry bucket that
 * number falls in. Plain ten-character dates are worked out here with QDate, and everything else
 * goes to the stock book. The day is set at construction, so an object kept past midnight still
 * counts from the old one.
 */
#include "models/stock/stock_days.h"

#include "acc/stock_book.h"
#include "acc/views/expiry_bucket_view.h"
#include "core/js/js_values.h"

#include <QDateTime>

namespace vamlor::models {

namespace {

// Returns -1 at the first character outside 0 to 9, so signs and spaces are rejected. The caller
// guarantees the length.
int digits(QStringView text, int from, int count)
{
    int out = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        out = out * 10 + (c - u'0');
    }
    return out;
}

} // namespace

StockDays::StockDays(qint64 nowMs) : nowMs_(nowMs), today_(QDateTime::fromMSecsSinceEpoch(nowMs).date()) {}

std::optional<qint64> StockDays::until(const js::Value &value) const
{
    if (value.isString()) {
        const QString text = value.toString();
        if (text.size() == 10 && text.at(4) == u'-' && text.at(7) == u'-') {
            const int y = digits(text, 0, 4);
            const int m = digits(text, 5, 2);
            const int d = digits(text, 8, 2);
            if (y >= 0 && m >= 0 && d >= 0) {
                // A date as written is the common case and needs no rolling.
                if (const QDate plain(y, m, d); plain.isValid())
                    return today_.daysTo(plain);
                // As the date constructor of the books reads it: month 13 is
                // January next year, day 0 the last day of the month before.
                const QDate target = QDate(y, 1, 1).addMonths(m - 1).addDays(d - 1);
                // Year 0 does not exist for QDate, so such a date stays invalid and falls through
                // to the book's reading.
                if (target.isValid())
                    return today_.daysTo(target);
            }
        }
    }
    return acc::StockBook::calendarDaysUntil(value, nowMs_);
}

// Both bounds are inclusive, a null or undefined bound is open, and the first matching bucket in
// table order wins.
std::optional<js::Record> StockDays::windowOf(const std::optional<qint64> &days)
{
    if (!days)
        return std::nullopt;
    for (const js::Value &v : acc::StockBook::expiryBuckets()) {
        const js::Record b = v.toMap();
        const js::Value from = acc::ExpiryBucketView(b).from();
        const js::Value to = acc::ExpiryBucketView(b).to();
        const bool above = from.isNull() || from.isUndefined() || *days >= js::nb(from);
        const bool below = to.isNull() || to.isUndefined() || *days <= js::nb(to);
        if (above && below)
            return b;
    }
    return std::nullopt;
}

} // namespace vamlor::models
