#pragma once

#include "core/js/value.h"

#include <QList>
#include <QTimer>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVariantAnimation;

namespace vamlor::ui {

class DrugImage;

// The banner carousel: turns every 4 s while it has two banners or more,
// sliding to the next in 500 ms; a dot shows its banner and restarts the wait. A tap opens the banner's link
// only when it is an http or https address. Pictures load as DrugImage does.
class WhCarousel : public QWidget
{
    Q_OBJECT

public:
    explicit WhCarousel(QList<js::Record> banners, QWidget *parent = nullptr);
    int index() const { return index_; }
    void showBanner(int index);
    bool turning() const { return timer_.isActive(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void reset();
    void place();
    QList<js::Record> banners_;
    QList<DrugImage *> slides_;
    QList<QWidget *> dots_;
    QTimer timer_;
    int index_ = 0;
    // The slide shown at the row's left edge, fractional while it moves.
    double shown_ = 0;
    QVariantAnimation *slide_ = nullptr;
};

// The announcement band: the text, plain, scrolls across every 16 s.
class WhMarquee : public QWidget
{
    Q_OBJECT

public:
    explicit WhMarquee(js::Record announcement, QWidget *parent = nullptr);
    QString text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString text_;
    QColor band_;
    QColor ink_;
    QFont font_;
    QVariantAnimation *anim_;
};

// The offers strip: cards 340 wide, 14 apart, scrolled by the arrows 280 at
// a time and kept within its ends. A card is made when it comes near the
// strip's view.
class WhOffersStrip : public QWidget
{
    Q_OBJECT

public:
    WhOffersStrip(int count, std::function<QWidget *(int)> build, QWidget *parent = nullptr);
    void scrollBy(int steps);
    QScrollArea *area() const { return area_; }

private:
    QScrollArea *area_;
};

} // namespace vamlor::ui
