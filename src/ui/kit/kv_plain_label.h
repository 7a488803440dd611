#pragma once

#include <QLabel>

namespace vamlor::ui {

// A label for data: its text is shown as it is (never read as rich text) and
// wraps to the width it is given. A style, when given, is its style sheet.
class KvPlainLabel : public QLabel
{
    Q_OBJECT

public:
    explicit KvPlainLabel(const QString &text, const QString &style = {}, QWidget *parent = nullptr);
};

} // namespace vamlor::ui
