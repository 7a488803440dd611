#pragma once

#include <QPlainTextEdit>

namespace vamlor::ui {

// Lays every line of edit out from the start edge of the field's own
// direction, also a line of figures or Latin letters (again after each
// change of its text or direction).
void kvStartLinesAtFieldEdge(QPlainTextEdit *edit);

// The multi-line input of forms: a box of a fixed height (60 layout units on
// most forms), text from the top at the start of the line, the same frames as
// KvInput. Enter inserts a new line; longer text scrolls inside the box.
class KvTextArea : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit KvTextArea(QWidget *parent = nullptr);

    // Replaces the text only when it differs, so caret and selection survive.
    void setValue(const QString &text);

    // The hint shown while the box is empty (wrapped, up to 10 lines).
    void setHint(const QString &hint);

    // The box's fixed height in layout units.
    void setBoxHeight(double units);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyDirection();
};

} // namespace vamlor::ui
