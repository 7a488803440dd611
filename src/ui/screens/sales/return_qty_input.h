#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace vamlor::ui {

class KvInput;

// The quantity cell of a return line: a left-to-right number input, disabled
// when nothing of the line can go back. A typed text goes to the model through
// set, which gives back the text the model keeps (none once the page has
// gone); a corrected text replaces the typed one with the caret at its end,
// and then after runs.
KvInput *returnQtyInput(QWidget *parent, bool enabled, const QString &value,
                        std::function<std::optional<QString>(const QString &)> set, std::function<void()> after);

} // namespace vamlor::ui
