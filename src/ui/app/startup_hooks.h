#pragma once

#include <QCoro/QCoroTask>

#include <functional>

namespace vamlor::ui {

// Start-up steps of parts that are not linked into this library: main fills
// them in when those parts exist. Each is skipped while unset. Each must be a
// named function or a lambda without captures that calls one (the hook's
// coroutine may not keep captures alive).
struct StartupHooks
{
    // Registers the text symbol font family; reports no failure.
    std::function<QCoro::Task<>()> loadTextSymbolFont;
    // Loads the accounting store from the opened local database.
    std::function<QCoro::Task<>()> accBootstrapLoad;
};

} // namespace vamlor::ui
