/*
 * Holds one set of hooks, made on the first call and shared by the callers.
 */
#include "ui/screens/pos/pos_screen_hooks.h"

namespace vamlor::ui {

PosScreenHooks &PosScreenHooks::instance()
{
    static PosScreenHooks hooks;
    return hooks;
}

} // namespace vamlor::ui
