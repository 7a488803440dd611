/*
 * Draws the moving parts of the warehouse page: a banner carousel, a scrolling announcement band
 * and a strip of offer cards. In the carousel the timer and the dots both go through showBanner(),
 * which animates shown_, and place() turns that fraction into slide positions. The band repaints
 * as an endless animation advances and takes the text's position from its progress. The strip
 * wraps a row that makes its cards as they near the view and reports its height back, so that the
 * scroll area can follow it.
 */
#include "ui/screens/warehouse/wh_promotions.h"

#include "core/js/js_values.h"
#include "models/warehouse/wh_values.h"
#include "ui/kit/drug_image.h"
#include "ui/platform/url_launcher.h"
#include "ui/screens/warehouse/wh_widgets.h"
#include "ui/theme/ui_scale.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLatin1StringView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vamlor::ui {

namespace {

using L = QLatin1StringView;

} // namespace

WhCarousel::WhCarousel(QList<js::Record> banners, QWidget *parent) : QWidget(parent), banners_(std::move(banners))
{
    // A child widget paints its palette's Window colour only with auto-fill on; the colour shows
    // wherever no slide covers the carousel.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgba(0xFFEEF2F5));
    setPalette(p);
    // The loop reads the member because the parameter has been moved from. Slides and dots are
    // appended in pairs, so an index means the same banner in banners_, slides_ and dots_.
    for (const js::Record &b : banners_) {
        auto *slide = new DrugImage(this);
        slide->setCover(true);
        slide->setImageUrl(js::escStr(b.value(L("image_url"))));
        // Mouse events pass through the picture to the carousel, whose mouseReleaseEvent() opens
        // the link.
        slide->setAttribute(Qt::WA_TransparentForMouseEvents);
        slides_.append(slide);
        auto *dot = new QPushButton(this);
        dot->setFixedSize(px(9 / kUiScale), px(9 / kUiScale));
        // The captured i is the number of dots before this one is appended, which is this dot's
        // own index.
        connect(dot, &QPushButton::clicked, this, [this, i = int(dots_.size())] { showBanner(i); reset(); });
        dots_.append(dot);
    }
    slide_ = new QVariantAnimation(this);
    slide_->setDuration(500);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        shown_ = v.toDouble();
        place();
    });
    timer_.setInterval(4000);
    connect(&timer_, &QTimer::timeout, this, [this] { showBanner(models::whCarouselNext(index_, int(banners_.size()))); });
    reset();
}

void WhCarousel::reset()
{
    timer_.stop();
    if (banners_.size() >= 2)
        timer_.start();
}

void WhCarousel::showBanner(int index)
{
    if (index == index_)
        return;
    // index_ changes at once while shown_ catches up, so during the slide the lit dot and a tapped
    // link already belong to the target banner.
    index_ = index;
    // The row slides to the banner in 500 ms on the "ease" curve.
    QEasingCurve ease(QEasingCurve::BezierSpline);
    ease.addCubicBezierSegment(QPointF(0.25, 0.1), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
    slide_->stop();
    // Starting from where the row stands avoids a jump in mid-slide: at 0.4 on the way to 1, a
    // click on the third dot runs from 0.4 to 2.
    slide_->setStartValue(shown_);
    slide_->setEndValue(double(index));
    slide_->setEasingCurve(ease);
    slide_->start();
    place();
}

int WhCarousel::heightForWidth(int width) const
{
    return int(models::whCarouselHeight(width));
}

QSize WhCarousel::sizeHint() const
{
    return QSize(px(600), heightForWidth(px(600)));
}

// Runs on every animation step and resize. With a width of 600 and shown_ at 0.25, slide 0 stands
// at -150 and slide 1 at 450.
void WhCarousel::place()
{
    const int w = width();
    const int h = height();
    // Slides stand left to right whatever the reading direction.
    for (int i = 0; i < slides_.size(); ++i)
        slides_[i]->setGeometry(int(std::lround((i - shown_) * w)), 0, w, h);
    const int n = int(dots_.size());
    const int dot = dots_.isEmpty() ? 0 : dots_.first()->width();
    // Three dots 9 wide with gaps of 7 take 41, so in a width of 600 they stand at 279, 295 and
    // 311.
    int x = (w - (n * dot + (n - 1) * 7)) / 2;
    for (int i = 0; i < n; ++i, x += dot + 7) {
        dots_[i]->move(x, h - 10 - dot);
        dots_[i]->setStyleSheet(i == index_ ? QStringLiteral("background:white;border-radius:4px;border:none;")
                                            : QStringLiteral("background:rgba(255,255,255,153);border-radius:4px;border:none;"));
    }
}

void WhCarousel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void WhCarousel::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // index_ is 0 even with no banners, so an empty list must be caught before the lookup.
    if (index_ < 0 || index_ >= int(banners_.size()))
        return;
    if (const std::optional<QUrl> link = models::whBannerLink(banners_[index_].value(L("link"))))
        UrlLauncher::instance().openUrl(*link);
}

WhMarquee::WhMarquee(js::Record announcement, QWidget *parent)
    : QWidget(parent), text_(models::whStr(announcement.value(L("message")))),
      band_(QColor::fromRgba(models::whMarqueeBandColor(announcement))),
      ink_(QColor::fromRgba(models::whMarqueeTextColor(announcement))), anim_(new QVariantAnimation(this))
{
    font_ = font();
    font_.setPixelSize(px(models::whMarqueeFontSize(announcement)));
    font_.setBold(true);
    const js::Value family = announcement.value(L("font_family"));
    if (js::present(family))
        font_.setFamily(js::jsStr(family));
    setFixedHeight(px(20 / kUiScale) + px(18));
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    anim_->setDuration(16000);
    anim_->setLoopCount(-1);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    anim_->start();
}

QSize WhMarquee::sizeHint() const
{
    return QSize(px(600), height());
}

void WhMarquee::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF band(0, 0, width(), 20);
    QPainterPath clip;
    clip.addRoundedRect(band, 5, 5);
    // The clip rounds the band's corners and cuts the text off where it passes the ends.
    painter.setClipPath(clip);
    painter.fillRect(band, band_);
    painter.setFont(font_);
    painter.setPen(ink_);
    const QFontMetricsF metrics(font_);
    const double textWidth = metrics.horizontalAdvance(text_);
    const double x = models::whMarqueeTextX(width(), textWidth, anim_->currentValue().toDouble());
    painter.setLayoutDirection(Qt::RightToLeft);
    // The line is centred in the band: one 14 high starts at 3. The 2 extra units of width leave
    // slack for rounding.
    painter.drawText(QRectF(x, (20 - metrics.height()) / 2, textWidth + 2, metrics.height()),
                     Qt::AlignRight | Qt::TextSingleLine, text_);
}

namespace {

// The strip's row: a card is made when it comes near the strip's view; the
// row is as high as the tallest card made so far.
class OffersRow : public QWidget
{
public:
    // A negative count gives an empty row. fit() calls onHeight before the constructor returns, so
    // the callback must not need the finished row.
    OffersRow(int count, std::function<QWidget *(int)> build, std::function<void(int)> onHeight)
        : build_(std::move(build)), onHeight_(std::move(onHeight))
    {
        cards_.resize(std::max(0, count));
        fit();
    }
    int builtCount() const { return built_; }

protected:
    // The scroll area scrolls by moving this widget, so scrolling makes further cards from here.
    void moveEvent(QMoveEvent *event) override
    {
        QWidget::moveEvent(event);
        place();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        whFollowScrolling(this, [this] { place(); });
        place();
    }

private:
    int step() const { return px(340) + px(14); }
    // Until a card is measured the row stands at a card's usual height, so
    // that the strip has room to show its first cards at all.
    int cardHeight() const { return tallest_ > 0 ? tallest_ : px(300); }
    // Taking px(n) as n, three cards make a row 1048 wide; right to left, slot 0 starts at 708 and
    // slot 2 at 0.
    QRect slot(int i) const
    {
        const int x = i * step();
        // Cards follow the reading direction: the first at the start edge.
        return QRect(layoutDirection() == Qt::RightToLeft ? width() - x - px(340) : x, 0, px(340), cardHeight());
    }
    void fit()
    {
        // The last card has no gap after it; the floor at 0 covers a row without cards.
        setFixedSize(std::max(0, int(cards_.size()) * step() - px(14)), cardHeight() + px(6));
        if (onHeight_)
            onHeight_(cardHeight() + px(6));
    }
    void place()
    {
        // Cards up to two steps outside the view are made ahead of need.
        const int margin = 2 * step();
        const QRect view = whNearViewRect(this, margin, 0);
        if (view.isEmpty() || cards_.isEmpty())
            return;
        // Slot i covers [i * step, i * step + 340) from the start edge.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // QRect::right() is the last column inside the rectangle, hence the 1. Right to left,
        // distances run from the row's right edge: in a row 1048 wide, a view over columns 500 to
        // 1047 gives 0 to 548, so cards 0 and 1.
        const int from = rtl ? width() - view.right() - 1 : view.left();
        const int to = rtl ? width() - view.left() : view.right() + 1;
        const int first = std::max(0, from / step());
        const int last = std::min(int(cards_.size()) - 1, to / step());
        const int before = tallest_;
        for (int i = first; i <= last; ++i) {
            if (cards_[i])
                continue;
            cards_[i] = build_(i);
            // The row owns the card from here on. Changing the parent hides a widget, so show()
            // must follow.
            cards_[i]->setParent(this);
            ++built_;
            QWidget *c = cards_[i];
            tallest_ = std::max(tallest_, c->hasHeightForWidth() ? c->heightForWidth(px(340)) : c->sizeHint().height());
            c->setGeometry(slot(i));
            c->show();
        }
        // fit() can re-enter place() through resizeEvent(); cards already made are skipped, so the
        // nesting ends. All made cards then take the new common height.
        if (tallest_ != before) {
            fit();
            for (int i = 0; i < cards_.size(); ++i)
                if (cards_[i])
                    cards_[i]->setGeometry(slot(i));
        }
    }

    std::function<QWidget *(int)> build_;
    std::function<void(int)> onHeight_;
    // One entry for each card, null until place() makes it.
    QList<QWidget *> cards_;
    int built_ = 0;
    int tallest_ = 0;
};

} // namespace

WhOffersStrip::WhOffersStrip(int count, std::function<QWidget *(int)> build, QWidget *parent)
    : QWidget(parent), area_(new QScrollArea)
{
    area_->setWidgetResizable(true);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setFrameShape(QFrame::NoFrame);
    // The row calls this back while it is being built, so area_ must exist first; the initialiser
    // list sees to that.
    auto *row = new OffersRow(count, std::move(build), [this](int height) { area_->setFixedHeight(height + 4); });
    area_->setWidget(row);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *back = new QPushButton(QStringLiteral("‹"));
    auto *next = new QPushButton(QStringLiteral("›"));
    connect(back, &QPushButton::clicked, this, [this] { scrollBy(-1); });
    connect(next, &QPushButton::clicked, this, [this] { scrollBy(+1); });
    outer->addWidget(back);
    // Adding area_ to the layout gives it this widget as its parent.
    outer->addWidget(area_, 1);
    outer->addWidget(next);
}

void WhOffersStrip::scrollBy(int steps)
{
    QScrollBar *bar = area_->horizontalScrollBar();
    // A maximum of 0 means the whole row fits and there is nothing to scroll.
    if (!bar || bar->maximum() <= 0)
        return;
    // Offsets count from the start edge, the right one of the page.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double offset = rtl ? bar->maximum() - bar->value() : bar->value();
    const double target = models::whStripTarget(offset / kUiScale, bar->maximum() / kUiScale, steps) * kUiScale;
    auto *anim = new QVariantAnimation(this);
    anim->setStartValue(bar->value());
    anim->setEndValue(int(rtl ? bar->maximum() - target : target));
    anim->setDuration(300);
    anim->setEasingCurve(QEasingCurve::InOutCubic);
    connect(anim, &QVariantAnimation::valueChanged, bar, [bar](const QVariant &v) { bar->setValue(v.toInt()); });
    // Each click gets its own animation, which deletes itself when it ends.
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace vamlor::ui
