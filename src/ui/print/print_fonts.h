#pragma once

#include "ui/print/print_theme.h"

namespace vamlor::ui {

// The print fonts: Vazirmatn Regular and Bold from the application's
// resources, loaded on first use and kept for the process.
class PrintFonts
{
public:
    PrintFonts() = delete;

    // Throws std::runtime_error when the fonts cannot be loaded.
    static PrintTheme theme();
};

} // namespace vamlor::ui
