#pragma once

// What the crash children (the store's counter and the point of sale) have in
// common: how they report on standard output, and the stock item an opening
// item comes into the books as.

#include "acc/acc_error.h"
#include "core/api/api_exception.h"
#include "core/async/detach.h"
#include "core/js/value.h"
#include "core/settings/local_prefs.h"
#include "support/acc_crash_stock.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <exception>

namespace vamlor::test::acc_crash {

// One line of the report, flushed at once: the test that kills the child
// reads only what the child had finished when it wrote the line.
inline void say(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// The end of a run that did all it was asked: the preferences on disk, then
// "DONE <count>". Returns the child's exit code.
inline QCoro::Task<int> reportDone(int done)
{
    co_await settings::LocalPrefs::instance().flush();
    say(QStringLiteral("DONE %1").arg(done));
    co_return 0;
}

// The "FAILED" line of a run that an exception ended.
inline QString failedLine(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const acc::AccError &e) {
        return QStringLiteral("FAILED ") + e.message;
    } catch (const api::ApiException &e) {
        return QStringLiteral("FAILED api ") + e.message();
    } catch (...) {
        return QStringLiteral("FAILED ") + async::describe(std::current_exception());
    }
}

// The stock item an opening item is added as on the child's first run.
inline js::Record openingStockRecord(const js::Value &pharmacyId, const OpeningItem &o)
{
    js::Record item;
    item.insert(QLatin1String("pharmacyId"), pharmacyId);
    item.insert(QLatin1String("name"), QString::fromUtf16(o.name));
    item.insert(QLatin1String("barcode"), QString::fromLatin1(o.barcode));
    item.insert(QLatin1String("qty"), o.qty);
    item.insert(QLatin1String("looseQty"), 0);
    item.insert(QLatin1String("unitCostPrice"), o.cost);
    item.insert(QLatin1String("unitSalePrice"), o.price);
    item.insert(QLatin1String("reservedQty"), 0);
    return item;
}

} // namespace vamlor::test::acc_crash
