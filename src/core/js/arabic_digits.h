#pragma once

#include <QString>

namespace vamlor::js {

// The text with Arabic-Indic digits (U+0660-0669) and Eastern Arabic-Indic
// digits (U+06F0-06F9) written as 0-9, and the Arabic decimal separator
// (U+066B) as ".". Keyboards of Arabic-speaking users type these; phone
// numbers, quantities and prices read them as the digits they are.
QString latinDigits(const QString &text);

} // namespace vamlor::js
