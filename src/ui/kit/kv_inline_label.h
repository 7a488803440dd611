#pragma once

#include <QLabel>

namespace vamlor::ui {

// A small grey label between inputs (as in a "from ... to" pair): 12 layout
// units, 0xFF555555, one line, never wrapped.
class KvInlineLabel : public QLabel
{
    Q_OBJECT

public:
    explicit KvInlineLabel(const QString &text, QWidget *parent = nullptr);
};

} // namespace vamlor::ui
