#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"

#include <QString>

namespace vamlor::models {

// The stored date of a sales return the user dated with a local day
// (yyyy-MM-dd; empty is today), as every document is dated
// (js::documentDate), but never before its sale: a day before the sale's day
// is refused, and on the sale's own day the return is placed just after the
// sale, so that the customer's statement and the day's report never show the
// goods coming back before they went out. A sale date that does not read
// bounds nothing.
class ReturnDay
{
public:
    ReturnDay() = delete;

    static acc::OpResult<QString> dateFor(const QString &day, const js::Value &saleDate);
    static QString beforeSaleMessage(const js::Value &saleDate);
};

} // namespace vamlor::models
