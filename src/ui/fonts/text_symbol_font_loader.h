#pragma once

#include <QCoro/QCoroTask>

namespace vamlor::ui {

// Builds the text symbol font from the system's symbol font ("seguisym.ttf",
// made lighter by the characters the emoji font "seguiemj.ttf" covers) and
// registers it in memory as the family "VamlorTextSymbols". Nothing is
// written to disk. Every failure — no such file, an unreadable or malformed
// font, a refused registration — is silent: the theme's fallback list then
// simply goes on to the next family. Part of start-up, before the first frame.
QCoro::Task<> loadTextSymbolFont();

// The work of loadTextSymbolFont: the application font id, or -1 when
// nothing was registered. Never throws.
int registerTextSymbolFont();

} // namespace vamlor::ui
