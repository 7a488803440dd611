#pragma once

#include <QFont>

namespace vamlor::ui {

// The two fonts of printed documents. Sizes are set per block, in points.
struct PrintTheme
{
    QFont base;
    QFont bold;
};

} // namespace vamlor::ui
