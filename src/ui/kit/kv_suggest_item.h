#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QTextLayout;

namespace vamlor::ui {

// A piece of a row's text with its own emphasis (matched letters, a code in
// brackets). Always plain text: nothing in it is read as markup.
struct KvTextSpan
{
    QString text;
    std::optional<QColor> color;
    bool bold = false;
    // Text size in layout units; none: the row's size.
    std::optional<double> size = std::nullopt;
};

// One row of a suggestion list: the text across the full width of the list,
// lit under the pointer (and when chosen with the arrow keys from the field),
// the pointing hand and a tap action when it has one.
class KvSuggestItem : public QWidget
{
    Q_OBJECT

public:
    explicit KvSuggestItem(const QString &text, QWidget *parent = nullptr);
    explicit KvSuggestItem(const QList<KvTextSpan> &spans, QWidget *parent = nullptr);

    // Called once per click. Without an action the row still lights up but
    // shows the arrow and does nothing when clicked.
    void setOnTap(std::function<void()> onTap);
    bool hasTap() const { return bool(onTap_); }
    // Runs the tap action (a click, or Enter in the field).
    void activate();

    // Inner spacing in layout units (10 by 6 on most lists).
    void setPadding(double horizontal, double vertical);
    // Default text size in layout units (12 to 14).
    void setFontSize(double units);
    // Default text colour; none: 0xFF222222.
    void setTextColor(std::optional<QColor> color);
    // The fill under the pointer (0xFFEEF7FF).
    void setHoverColor(const QColor &color);

    // Lit as if the pointer were over it (the field's arrow keys).
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return highlighted_; }
    bool isHovered() const { return hovered_; }

    QString text() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateCursor();
    QFont baseFont() const;
    double layoutText(QTextLayout &layout, double width) const;

    QList<KvTextSpan> spans_;
    std::function<void()> onTap_;
    double padH_ = 10;
    double padV_ = 6;
    double fontSize_ = 13;
    std::optional<QColor> color_;
    QColor hoverColor_ = QColor(0xFFEEF7FF);
    bool hovered_ = false;
    bool highlighted_ = false;
    bool pressed_ = false;
};

} // namespace vamlor::ui
