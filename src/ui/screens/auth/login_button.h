#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace vamlor::ui {

// The pill-shaped action button of the sign-in pages. Primary blue; dark blue
// while the pointer rests on it, fading over 200 ms, but only when enabled. A
// disabled button keeps its colours (the pages show busy work by the label)
// and the basic cursor.
class LoginButton : public QAbstractButton
{
    Q_OBJECT

public:
    LoginButton(const QString &label, std::function<void()> onPressed, double fontSizeUnits = 16,
                std::optional<QColor> border = std::nullopt, QWidget *parent = nullptr);

    // An empty action disables the button.
    void setOnPressed(std::function<void()> onPressed);
    void setLabel(const QString &label);
    void setBorder(std::optional<QColor> border);
    std::optional<QColor> border() const { return border_; }

    bool hovered() const { return hovered_; }
    // The fill now drawn.
    QColor fill() const { return fill_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fadeTo(const QColor &target);
    void applyCursor();

    std::function<void()> onPressed_;
    std::optional<QColor> border_;
    bool hovered_ = false;
    QColor fill_;
    QVariantAnimation *fade_;
};

} // namespace vamlor::ui
