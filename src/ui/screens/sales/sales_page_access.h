#pragma once

class QWidget;

namespace vamlor::ui {

// Whether the person at the controls may see the edit and delete actions of
// sales documents, as the frame's access snapshot says now; true outside the
// frame (no staff member can be active there).
bool salesEditDeleteShown();

} // namespace vamlor::ui
