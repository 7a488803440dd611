#pragma once

#include <QLocale>

namespace vamlor::ui {

// The Arabic the toolkit's own texts take: the print dialog's labels and
// buttons, the standard buttons, the date picker's months and weekdays.
QLocale toolkitTextLocale();

// Installs the toolkit's Arabic translations (qtbase_ar, from the toolkit's
// translations folder; scripts/setup installs them) on the application, once.
// False when they cannot be found; the toolkit's texts then stay English.
bool installToolkitTranslations();

} // namespace vamlor::ui
