#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace vamlor::ui {

// A KvPlainLabel whose font is `size` layout units high in `color`: the
// notes and captions of forms and dialogs.
QLabel *kvWrappedLabel(const QString &text, QWidget *parent, double size, const QColor &color, bool bold = false);
// Gives a label that font size, weight and colour, in code (no style sheet).
void kvSetLabelLook(QLabel *label, double size, const QColor &color, bool bold = false);

// A field under its caption (a wrapped label of 12 units in 0xFF555555),
// 3 units apart and without margins. The box takes the field as a child.
QWidget *kvCaptioned(const QString &caption, QWidget *field, QWidget *parent);

} // namespace vamlor::ui
