#pragma once

#include "ui/kit/kv_button.h"

namespace vamlor::ui {

class KvBadge;

// A button whose label is followed by a count in a small rounded pill (a
// tab's number of lines, of entries). The pill is a KvBadge named
// "kvCountBadge"; assistive tools read the label and the count together.
class KvCountButton : public KvButton
{
    Q_OBJECT

public:
    KvCountButton(const QString &label, std::function<void()> onPressed, QWidget *parent = nullptr);

    const QString &label() const { return label_; }
    void setCount(const QString &count);
    QString count() const;
    KvBadge *badge() const { return badge_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int padding() const;
    void placeBadge();

    QString label_;
    KvBadge *badge_;
};

} // namespace vamlor::ui
