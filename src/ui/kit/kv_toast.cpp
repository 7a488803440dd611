/*
 * Shows short notices stacked at the bottom of a window. kvToast makes a KvToast as a child of the
 * context's window; its constructor places it and starts two timers on the schedule of
 * ToastTimeline. The fade animation and the removal timer both lead to applyTime, which sets the
 * opacity and at the end takes the toast away and moves the others. The window's child list is the
 * only record of the stack, ordered by order_.
 */
#include "ui/kit/kv_toast.h"

#include "core/js/bidi_text.h"

#include "ui/kit/painted_shadow.h"
#include "ui/theme/ui_scale.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <climits>

namespace vamlor::ui {

using models::ToastTimeline;

namespace {

QFont toastFont()
{
    return appFont(13, QFont::DemiBold);
}

} // namespace

void kvToast(QWidget *context, const QString &message, ToastKind kind)
{
    if (!context)
        return;
    auto *toast = new KvToast(context->window(), message, kind);
    toast->show();
}

KvToast::KvToast(QWidget *window, const QString &message, ToastKind kind)
    : QWidget(window), message_(message), shown_(js::isolateLatinRuns(message)), color_(QColor::fromRgba(ToastTimeline::colorOf(kind))),
      window_(window)
{
    setObjectName(QStringLiteral("kvToast"));
    // Clicks go to whatever lies beneath, and the toast never takes the focus
    // from the field the user is typing in.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFont(toastFont());

    shadow_ = PaintedShadow::under(this, {QColor::fromRgba(0x4D000000), 8, 4, 4});

    // One count for the toasts of all windows, starting at 1, so no two share an order_ and older
    // means smaller.
    static quint64 asked = 0;
    order_ = ++asked;
    if (window_)
        window_->installEventFilter(this);
    // Needs the font, window_ and order_ set above: the size is measured with font(), and the
    // place depends on the toasts with a smaller order_.
    relayout();
    // Above everything the window holds now; whatever opens later lies above.
    raise();

    QTimer::singleShot(ToastTimeline::kFadeStartMs, this, &KvToast::startFade);
    // Jumps to the end of the schedule, so the removal does not wait on the animation's last
    // value. With the toast as context, neither timer fires once the window has deleted it.
    QTimer::singleShot(ToastTimeline::kRemoveMs, this, [this] { applyTime(ToastTimeline::kRemoveMs); });
}

void KvToast::startFade()
{
    if (fade_ || removed_)
        return;
    fade_ = new QVariantAnimation(this);
    // The animated value is a moment of the schedule in milliseconds, not an opacity; its range
    // equals the duration, so it runs in real time.
    fade_->setStartValue(ToastTimeline::kFadeStartMs);
    fade_->setEndValue(ToastTimeline::kFadeStartMs + ToastTimeline::kFadeMs);
    fade_->setDuration(ToastTimeline::kFadeMs);
    connect(fade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &ms) { applyTime(ms.toLongLong()); });
    fade_->start();
}

void KvToast::applyTime(qint64 msSinceShown)
{
    if (removed_)
        return;
    const double opacity = ToastTimeline::opacityAt(msSinceShown);
    if (opacity != opacity_) {
        opacity_ = opacity;
        update();
        if (shadow_)
            shadow_->setOpacity(opacity_);
    }
    if (ToastTimeline::phaseAt(msSinceShown) == ToastTimeline::Phase::removed) {
        // Set first: shownToasts then leaves this toast out of the restack below, although it
        // stays a child of the window until deleteLater takes effect.
        removed_ = true;
        if (fade_)
            fade_->stop();
        hide();
        deleteLater();
        // The toasts above move down into its place.
        restack(window_);
    }
}

QList<KvToast *> KvToast::shownToasts(QWidget *window)
{
    QList<KvToast *> out;
    if (!window)
        return out;
    // Direct children only, so the toasts of a dialog that is itself a child of this window keep
    // their own stack.
    for (KvToast *t : window->findChildren<KvToast *>(Qt::FindDirectChildrenOnly))
        if (!t->removed_)
            out.append(t);
    std::sort(out.begin(), out.end(), [](const KvToast *a, const KvToast *b) { return a->order_ < b->order_; });
    return out;
}

void KvToast::restack(QWidget *window)
{
    for (KvToast *t : shownToasts(window))
        t->relayout();
}

void KvToast::relayout()
{
    if (!window_)
        return;
    const int padX = px(ToastTimeline::kPadXUnits);
    const int padY = px(ToastTimeline::kPadYUnits);
    const int maxText = ToastTimeline::maxTextWidth(window_->width(), padX);
    // Same text, font and flags as paintEvent, so both wrap alike. A text of 120 by 17 pixels with
    // pads of 10 and 8 makes a box of 140 by 33.
    const QRect text = QFontMetrics(font()).boundingRect(QRect(0, 0, maxText, INT_MAX / 2),
                                                         Qt::AlignCenter | Qt::TextWordWrap, shown_);
    const QSize box(text.width() + 2 * padX, text.height() + 2 * padY);
    // The older toasts are placed first (restack goes oldest first), so
    // their heights are current.
    QList<int> older;
    for (const KvToast *t : shownToasts(window_)) {
        // The list holds this toast too, so the loop stops at it: of orders 1, 2 and 3, toast 2
        // collects only the height of 1.
        if (t->order_ >= order_)
            break;
        older.append(t->height());
    }
    const int gap = ToastTimeline::stackedBottomGap(px(ToastTimeline::kBottomGapUnits), older,
                                                    px(ToastTimeline::kStackGapUnits));
    setGeometry(ToastTimeline::boxRect(window_->size(), box, gap));
}

bool KvToast::eventFilter(QObject *watched, QEvent *event)
{
    // Every toast of the window watches it; the oldest shown one places
    // them all, so each is placed over current heights once.
    if (watched == window_ && event->type() == QEvent::Resize && !removed_) {
        const QList<KvToast *> shown = shownToasts(window_);
        if (!shown.isEmpty() && shown.first() == this)
            restack(window_);
    }
    return QWidget::eventFilter(watched, event);
}

void KvToast::paintEvent(QPaintEvent *)
{
    if (opacity_ <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), px(4), px(4));
    p.fillPath(box, color_);
    p.setPen(Qt::white);
    p.setFont(font());
    const int padX = px(ToastTimeline::kPadXUnits);
    const int padY = px(ToastTimeline::kPadYUnits);
    p.drawText(rect().adjusted(padX, padY, -padX, -padY), Qt::AlignCenter | Qt::TextWordWrap, shown_);
}

} // namespace vamlor::ui
