#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QSpacerItem;

namespace vamlor::ui {

class KvElidedLabel;

// A figure tile: a coloured square with an emoji, the value (already
// formatted by the page, read left to right so that figures with a currency
// stay in order) and its label under it, both on one line with an ellipsis.
// Its label is what staff access matches against to leave it out.
class KvStat : public QWidget
{
    Q_OBJECT

public:
    KvStat(const QColor &color, const QString &emoji, const QString &label, const QString &value,
           QWidget *parent = nullptr);

    void setValue(const QString &value);
    QString value() const;
    void setLabel(const QString &label);
    QString label() const;
    // None: 0xFF222222.
    void setValueColor(std::optional<QColor> color);
    void setColor(const QColor &color);
    void setEmoji(const QString &emoji);
    // White, or dark (0xFF333333) on the yellow 0xFFFFCA28.
    QColor emojiColor() const;

    KvElidedLabel *valueLabel() const { return value_; }
    KvElidedLabel *labelLabel() const { return label_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor color_;
    QString emoji_;
    KvElidedLabel *value_;
    KvElidedLabel *label_;
    QSpacerItem *square_;
};

} // namespace vamlor::ui
