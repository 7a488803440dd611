#pragma once

#include <QString>

namespace vamlor::ui {

// The application's font family, registered from the bundled resources.
inline constexpr auto kAppFontFamily = "Vazirmatn";

// Registers Vazirmatn Regular and Bold from the resources. Returns false when
// either face could not be loaded; the caller goes on with the system font.
bool registerAppFonts();

} // namespace vamlor::ui
