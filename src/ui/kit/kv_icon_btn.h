#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <optional>

namespace vamlor::ui {

// A small square action button of table rows (delete a line, edit, add a
// customer): 26 by 24 layout units, a thin border, the icon centred. The icon
// is a glyph in a colour (a red "✕") or a QIcon (setIcon).
class KvIconBtn : public QAbstractButton
{
    Q_OBJECT

public:
    explicit KvIconBtn(QWidget *parent = nullptr);
    KvIconBtn(const QString &glyph, const QColor &glyphColor, QWidget *parent = nullptr);

    void setGlyph(const QString &glyph, const QColor &color);
    const QString &glyph() const { return glyph_; }

    // Called once per completed click.
    void setOnTap(std::function<void()> onTap);

    // A fixed fill that does not change under the pointer; none: 0xFFE0E0E0,
    // 0xFFD4D4D4 under the pointer.
    void setBackground(std::optional<QColor> background);
    // None: 0xFFA0A0A0.
    void setBorderColor(std::optional<QColor> color);

    QColor shownFill() const;
    bool isHovered() const { return hovered_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString glyph_;
    QColor glyphColor_;
    std::function<void()> onTap_;
    std::optional<QColor> background_;
    std::optional<QColor> borderColor_;
    bool hovered_ = false;
};

} // namespace vamlor::ui
