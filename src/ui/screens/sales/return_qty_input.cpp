/*
 * Builds a number input that passes typed text through a callback and shows the text it gets back.
 */
#include "ui/screens/sales/return_qty_input.h"

#include "ui/kit/kv_input.h"

namespace vamlor::ui {

KvInput *returnQtyInput(QWidget *parent, bool enabled, const QString &value,
                        std::function<std::optional<QString>(const QString &)> set, std::function<void()> after)
{
    auto *input = new KvInput(parent);
    input->setLayoutDirection(Qt::LeftToRight);
    input->setNumberFilter(true);
    input->setEnabled(enabled);
    input->setValue(value);
    // textEdited fires for typing but not for setText(), so the corrected text written below
    // doesn't come back through set.
    QObject::connect(input, &QLineEdit::textEdited, input,
                     [input, set = std::move(set), after = std::move(after)](const QString &t) {
                         const std::optional<QString> shown = set(t);
                         if (!shown)
                             return;
                         // Unchanged text isn't written again, as setText() would move a caret
                         // standing inside the number. If "9" is typed and "3" comes back, the
                         // input shows "3" with the caret after it.
                         if (*shown != t) {
                             input->setText(*shown);
                             input->setCursorPosition(int(shown->size()));
                         }
                         after();
                     });
    return input;
}

} // namespace vamlor::ui
