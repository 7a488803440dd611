#pragma once

#include "ui/kit/kv_grid_cell.h"

namespace vamlor::ui {

// A grid cell that covers span columns of its row (values below 1 count as
// 1). Converts to the cell it wraps, so rows list it like any other cell:
//   row << KvColSpan{3, QStringLiteral("المجموع")};
struct KvColSpan
{
    int span = 1;
    KvGridCell child;

    operator KvGridCell() const { return child.spanning(span); } // NOLINT(google-explicit-constructor)
};

} // namespace vamlor::ui
