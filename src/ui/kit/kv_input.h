#pragma once

#include <QColor>
#include <QLineEdit>

#include <optional>

class QPainter;

namespace vamlor::ui {

// Draws a field's hint on one line inside area from its start edge, cut at
// the edge without an ellipsis.
void kvPaintCutHint(QPainter &p, const QRect &area, const QString &hint, const QFont &font, const QColor &color,
                    Qt::LayoutDirection direction);

// The single-line text input of every form: exactly 24 layout units high,
// square, a grey 1 px frame that turns into a 2 px blue one while focused, a
// grey fill when read-only. The hint is cut at the edge without an ellipsis.
// The text lives in the line edit itself; pages read and write it directly
// (setValue keeps the caret when the text is unchanged).
//
// Signals: QLineEdit::textEdited for user edits (filters applied first),
// submitted() when Enter is pressed.
class KvInput : public QLineEdit
{
    Q_OBJECT

public:
    explicit KvInput(QWidget *parent = nullptr);

    // Replaces the text only when it differs, so caret and selection survive
    // an unchanged value.
    void setValue(const QString &text);

    void setHint(const QString &hint);
    const QString &hint() const { return hint_; }

    void setBold(bool bold);
    // Text size in layout units (14 unless a page says otherwise).
    void setFontSize(double units);
    // None: 0xFF222222, or 0xFF666666 when read-only.
    void setTextColor(std::optional<QColor> color);

    // Lets through only digits, ".", "e", "E", "+" and "-"; every other
    // typed or pasted character is dropped from the edit.
    void setNumberFilter(bool on);
    bool hasNumberFilter() const;

    // Shows every character as "•". Qt blocks copying from such a field.
    void setObscure(bool obscure);

    // Whether a page gave Enter an action in this field (submitted or
    // returnPressed taken).
    bool hasEnterAction() const;

    QColor shownTextColor() const;
    QColor fillColor() const;

signals:
    void submitted(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void applyFont();
    void applyColors();
    void applyAlignment();

    QString hint_;
    bool bold_ = false;
    double fontSize_ = 14;
    std::optional<QColor> color_;
};

} // namespace vamlor::ui
