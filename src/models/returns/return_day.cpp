/*
 * Turns the local day given to a return into the date it is stored with, or into a refusal.
 * Calendar days decide the refusal first; only then are exact times compared, to put the return
 * after its sale.
 */
#include "models/returns/return_day.h"

#include "core/js/js_dates.h"

#include <QDateTime>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vamlor::models {

QString ReturnDay::beforeSaleMessage(const js::Value &saleDate)
{
    return u"لا يمكن أن يسبق تاريخ المرتجع تاريخ فاتورة البيع ("_s + js::shortDate(saleDate) + u")"_s;
}

acc::OpResult<QString> ReturnDay::dateFor(const QString &day, const js::Value &saleDate)
{
    const QString date = js::documentDate(day);
    const double sold = js::jsTime(saleDate);
    if (std::isnan(sold))
        return acc::OpResult<QString>::ok(date);
    const js::Value placed(date);
    const auto returnDayStart = js::localDayStartMs(js::dateISO(placed));
    const auto saleDayStart = js::localDayStartMs(js::dateISO(saleDate));
    if (returnDayStart && saleDayStart && *returnDayStart < *saleDayStart)
        return acc::OpResult<QString>::refused(beforeSaleMessage(saleDate));
    // A sale at 15:00 with a return placed at noon the same day fails this test, and the return
    // gets 15:00:00.001.
    if (js::jsTime(placed) > sold)
        return acc::OpResult<QString>::ok(date);
    // The sale's own day, the sale later than noon (or than now).
    return acc::OpResult<QString>::ok(js::toIsoJs(QDateTime::fromMSecsSinceEpoch(qint64(sold) + 1)));
}

} // namespace vamlor::models
