#pragma once

// The ranges the reports benchmarks apply, on the books of report_books.h.

#include "models/reports/report_context.h"
#include "real_books.h"

#include <QDate>

namespace vamlor::bench {

// 0: the books' last 16 days; 1: their last 30; 2: "هذه السنة" (from the
// 1st of January of their last day); 3: all time (no bounds).
inline models::reports::ReportRange appliedRange(int which)
{
    const QDate end = realBooksEnd();
    const auto from = [&](QDate day) {
        return models::reports::ReportRange{day.toString(Qt::ISODate), end.toString(Qt::ISODate)};
    };
    switch (which) {
    case 0:
        return from(end.addDays(-15));
    case 1:
        return from(end.addDays(-29));
    case 2:
        return from(QDate(end.year(), 1, 1));
    default:
        return {};
    }
}

} // namespace vamlor::bench
