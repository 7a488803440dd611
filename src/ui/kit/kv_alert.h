#pragma once

#include "ui/kit/kv_emoji_label.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace vamlor::ui {

// The message box kinds; pages colour message boxes only through these.
enum class KvAlertKind { warn, info, error, ok };

// Background, border and text colour of a kind.
struct KvAlertPalette
{
    QColor background;
    QColor border;
    QColor text;

    static KvAlertPalette of(KvAlertKind kind);
};

// A coloured message box across the full width: the text (plain, wrapped) or
// an element of the page's own in its place, with the kind's colours, and a
// space below it (4 layout units on most pages, 0 in fixed boxes).
class KvAlert : public QWidget
{
    Q_OBJECT

public:
    KvAlert(KvAlertKind kind, const QString &text, double bottomMarginUnits = 4, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    void setKind(KvAlertKind kind);
    KvAlertKind kind() const { return kind_; }
    // Shown instead of the text; takes ownership. The kind's text colour and
    // size are its defaults.
    void setChild(QWidget *child);

    QLabel *textLabel() const { return label_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyColors();

    KvAlertKind kind_;
    double bottomMargin_;
    QVBoxLayout *layout_;
    KvEmojiLabel *label_;
    QWidget *child_ = nullptr;
};

} // namespace vamlor::ui
