#pragma once

#include "ui/print/page_format.h"
#include "ui/print/print_theme.h"

namespace vamlor::ui {

// What a document's page builder knows when it makes the blocks.
struct PrintContext
{
    PageFormat format;
    PrintTheme theme;
};

} // namespace vamlor::ui
