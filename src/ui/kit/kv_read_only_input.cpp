/*
 * Builds a KvInput that is made read-only before its text is set.
 */
#include "ui/kit/kv_read_only_input.h"

namespace vamlor::ui {

KvReadOnlyInput::KvReadOnlyInput(const QString &text, QWidget *parent) : KvInput(parent)
{
    setReadOnly(true);
    setValue(text);
}

} // namespace vamlor::ui
