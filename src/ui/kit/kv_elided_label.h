#pragma once

#include <QColor>
#include <QWidget>

namespace vamlor::ui {

// One line of plain text cut with an ellipsis when the space is short. Asks
// for its full width but accepts any; the text is never wrapped or
// interpreted as markup.
class KvElidedLabel : public QWidget
{
    Q_OBJECT

public:
    explicit KvElidedLabel(const QString &text = QString(), QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return text_; }

    void setTextColor(const QColor &color);
    QColor textColor() const { return color_; }

    // Alignment within the widget; Qt::AlignLeading etc. follow the layout
    // direction.
    void setAlignment(Qt::Alignment alignment);

    // The direction the text itself is laid out in (figures with a currency
    // read left to right on a right-to-left page). Default: the widget's
    // layout direction.
    void setTextDirection(Qt::LayoutDirection direction);

    // The text as drawn now, with the ellipsis when cut.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString text_;
    QColor color_;
    Qt::Alignment alignment_ = Qt::AlignLeading | Qt::AlignVCenter;
    Qt::LayoutDirection textDirection_ = Qt::LayoutDirectionAuto;
};

} // namespace vamlor::ui
