#pragma once

#include <QString>

namespace vamlor::ui {

// The application's font family, registered from the bundled resources.
inline constexpr auto kAppFontFamily = "Vazirmatn";

// The distribution's colour emoji font (scripts/setup installs it), which
// stands in for the platform's emoji family where that is missing.
inline constexpr auto kColourEmojiFamily = "Noto Color Emoji";

// Registers Vazirmatn Regular and Bold from the resources and lets the
// application font and the emoji family fall back to the colour emoji font.
// Returns false when either face could not be loaded; the caller goes on with
// the system font.
bool registerAppFonts();

} // namespace vamlor::ui
