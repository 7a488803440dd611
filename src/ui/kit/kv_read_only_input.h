#pragma once

#include "ui/kit/kv_input.h"

namespace vamlor::ui {

// A read-only value box: a grey KvInput whose text the user can select and
// copy. Setting the same text again keeps the user's selection; another text
// shows at once.
class KvReadOnlyInput : public KvInput
{
    Q_OBJECT

public:
    explicit KvReadOnlyInput(const QString &text = QString(), QWidget *parent = nullptr);
};

} // namespace vamlor::ui
