#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <optional>

namespace vamlor::ui {

class DelayedToolTip;

// The colour kinds of buttons. Pages colour buttons only through these:
// ghost for cancel, close and secondary actions, green for saving and
// confirming, primary for the main neutral action, red for deleting.
enum class KvBtnColor { primary, green, red, blue, teal, gray, yellow, ghost };

// The fill, the fill under the pointer and the text colour of a kind.
struct KvBtnPalette
{
    QColor fill;
    QColor hoverFill;
    QColor text;

    static KvBtnPalette of(KvBtnColor color);
};

// A flat push button in the manner of a plain web form: square corners by
// default, a fill that darkens under the pointer, 26 layout units high (22 when
// small). A button without an action is disabled: it ignores clicks and shows
// the arrow cursor but keeps its normal fill (it is not greyed out).
//
// Sizes are layout units (ui::px). Setters do nothing when the value is
// unchanged.
class KvButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit KvButton(const QString &label, QWidget *parent = nullptr);
    KvButton(const QString &label, std::function<void()> onPressed, QWidget *parent = nullptr);

    // Called once per completed click. An empty action disables the button.
    void setOnPressed(std::function<void()> onPressed);

    void setColor(KvBtnColor color);
    KvBtnColor color() const { return color_; }

    // Replaces both fills of the kind; the text turns white and a ghost button
    // loses its border. None restores the kind's colours.
    void setBackground(std::optional<QColor> background);

    void setSmall(bool small);
    void setBold(bool bold);
    // None: 14, or 13 when small.
    void setFontSize(std::optional<double> units);
    // Space left and right of the label. None: 12, or 8 when small.
    void setHPadding(std::optional<double> units);
    // None: 26, or 22 when small.
    void setButtonHeight(std::optional<double> units);
    void setRadius(double units);

    // Shown after the pointer rests 500 ms over the button; empty for none.
    void setTooltipText(const QString &text);

    // What the button shows now.
    QColor shownFill() const;
    QColor textColor() const;
    bool hasBorder() const;
    bool isHovered() const { return hovered_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool isSmall() const { return small_; }
    double fontSizeUnits() const;
    double hPaddingUnits() const;
    double heightUnits() const;
    void applyMetrics();
    void updateCursor();

    std::function<void()> onPressed_;
    KvBtnColor color_ = KvBtnColor::primary;
    std::optional<QColor> background_;
    bool small_ = false;
    bool bold_ = false;
    std::optional<double> fontSize_;
    std::optional<double> hPadding_;
    std::optional<double> height_;
    double radius_ = 2;
    bool hovered_ = false;
    DelayedToolTip *toolTip_ = nullptr;
};

} // namespace vamlor::ui
