#pragma once

#include "models/kit/kv_column.h"

#include <QString>

#include <optional>

namespace vamlor::ui {

// A column of the point of sale's grids: fixed when given a width.
inline models::KvColumn posColumn(const QString &label, std::optional<double> width, bool numeric, bool center = false)
{
    models::KvColumn c;
    c.label = label;
    c.width = width;
    c.numeric = numeric;
    c.center = center;
    return c;
}

} // namespace vamlor::ui
