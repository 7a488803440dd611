#pragma once

#include "core/js/value.h"

#include <QLatin1StringView>
#include <QList>

#include <functional>

namespace vamlor::models {

// The pharmacy's sales whose chosen fields pass `wanted`, in stored order.
// `wanted` sees a record holding only those fields (read off each sale's
// stored bytes, so a typed view reads them as it reads the sale); a sale is
// decoded whole only when it is wanted. At most `limit` sales (-1: all).
js::List salesWhere(const js::Value &pharmacyId, const QList<QLatin1StringView> &fields,
                    const std::function<bool(const js::Record &)> &wanted, qsizetype limit = -1);

} // namespace vamlor::models
