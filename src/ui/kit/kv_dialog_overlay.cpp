#include "ui/kit/kv_dialog_overlay.h"

#include "ui/kit/kv_input.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace vamlor::ui {

namespace {

// A field that takes typing: the dialog opens with the first of them focused.
bool isTextField(const QWidget *w)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return !line->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return !plain->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(w))
        return !text->isReadOnly();
    return qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w);
}

// A field whose page gave Enter an action of its own (often the form's own
// save) keeps it alone; so does a line field not of the kit, which cannot
// tell.
bool hasEnterAction(const QLineEdit *field)
{
    const auto *input = qobject_cast<const KvInput *>(field);
    return !input || input->hasEnterAction();
}

// Opening order, so the topmost of several open dialogs is known.
quint64 nextOrder()
{
    static quint64 order = 0;
    return ++order;
}

} // namespace

KvDialogOverlay::KvDialogOverlay(QWidget *window, QColor barrierColor)
    : QWidget(window), barrier_(barrierColor), window_(window), order_(nextOrder())
{
    setObjectName(QStringLiteral("kvDialogOverlay"));
    // The overlay holds the focus itself when its content has no focusable
    // widget, so keys never reach the page beneath.
    setFocusPolicy(Qt::StrongFocus);
    hide();
    if (window_) {
        focusBefore_ = window_->focusWidget();
        window_->installEventFilter(this);
    }
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                          [this](QWidget *, QWidget *now) { onFocusChanged(now); });
}

KvDialogOverlay::~KvDialogOverlay()
{
    // The children go after this body, when the members are gone; a focused
    // field among them tells the application of its lost focus then, which
    // must no longer reach this dialog.
    disconnect(focusWatch_);
    // The window is going away with the dialog still open: the opener still
    // gets its answer, as a close with no value.
    if (!outcome_->done)
        finish(*outcome_, {});
}

void KvDialogOverlay::setPanel(QWidget *panel, const Limits &limits, std::function<int(int)> naturalHeight)
{
    panel_ = panel;
    limits_ = limits;
    naturalHeight_ = std::move(naturalHeight);
    if (panel_) {
        panel_->setParent(this);
        panel_->show();
    }
    relayout();
}

void KvDialogOverlay::setPanelShadow(QColor color, int offsetY, int blur)
{
    shadowColor_ = color;
    shadowOffsetY_ = offsetY;
    shadowBlur_ = std::max(0, blur);
    update();
}

void KvDialogOverlay::followLayoutOf(QWidget *content)
{
    if (content)
        content->installEventFilter(this);
}

void KvDialogOverlay::setInitialFocus(QWidget *widget)
{
    initialFocus_ = widget;
}

void KvDialogOverlay::setDefaultButton(QAbstractButton *button)
{
    defaultButton_ = button;
}

void KvDialogOverlay::open()
{
    if (outcome_->done)
        return;
    relayout();
    show();
    raise();
    focusInside();
}

KvDialogOverlay *KvDialogOverlay::of(const QWidget *inside)
{
    for (auto *w = const_cast<QWidget *>(inside); w; w = w->parentWidget()) {
        if (auto *overlay = qobject_cast<KvDialogOverlay *>(w))
            return overlay->isClosed() ? nullptr : overlay;
    }
    return nullptr;
}

void KvDialogOverlay::finish(Outcome &outcome, std::any value)
{
    outcome.done = true;
    outcome.value = std::move(value);
    if (auto waiter = std::exchange(outcome.waiter, {})) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
}

void KvDialogOverlay::closeWith(std::any value)
{
    if (outcome_->done)
        return;
    finish(*outcome_, std::move(value));
    // Back to where the user was, before hiding, so the focus does not wander
    // through the page's focus chain on the way.
    if (focusBefore_ && focusBefore_->isVisible() && focusBefore_->isEnabled())
        focusBefore_->setFocus(Qt::OtherFocusReason);
    hide();
    emit finished();
    deleteLater();
}

void KvDialogOverlay::relayout()
{
    if (!window_)
        return;
    if (geometry() != window_->rect())
        setGeometry(window_->rect());
    if (!panel_)
        return;
    const QRect room =
        rect().adjusted(limits_.edgeGapX, limits_.edgeGapY, -limits_.edgeGapX, -limits_.edgeGapY);
    const int roomWidth = std::max(0, room.width());
    const int width = std::min(std::max(limits_.maxWidth, std::min(limits_.minWidth, roomWidth)), roomWidth);
    int natural = naturalHeight_ ? naturalHeight_(width) : panel_->heightForWidth(width);
    if (natural < 0)
        natural = panel_->sizeHint().height();
    const int maxHeight = std::min(std::max(0, room.height()), int(height() * limits_.maxHeightShare));
    const int panelHeight = std::clamp(natural, 0, maxHeight);
    const QRect target((this->width() - width) / 2, (height() - panelHeight) / 2, width, panelHeight);
    if (panel_->geometry() != target)
        panel_->setGeometry(target);
}

bool KvDialogOverlay::isTopmost() const
{
    if (!window_)
        return true;
    const auto siblings = window_->findChildren<KvDialogOverlay *>(Qt::FindDirectChildrenOnly);
    return std::none_of(siblings.begin(), siblings.end(), [this](const KvDialogOverlay *other) {
        return other != this && !other->isClosed() && other->order_ > order_;
    });
}

QWidget *KvDialogOverlay::firstField() const
{
    if (!panel_)
        return nullptr;
    QWidget *firstStop = nullptr;
    for (QWidget *w = panel_->nextInFocusChain(); w && w != panel_; w = w->nextInFocusChain()) {
        if (!panel_->isAncestorOf(w) || !w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (isTextField(w))
            return w;
        // A scroll area that holds the form is no place to start.
        if (!firstStop && !qobject_cast<QScrollArea *>(w))
            firstStop = w;
    }
    return firstStop;
}

QLineEdit *KvDialogOverlay::lastLineField() const
{
    if (!panel_)
        return nullptr;
    QLineEdit *last = nullptr;
    for (QWidget *w = panel_->nextInFocusChain(); w && w != panel_; w = w->nextInFocusChain()) {
        auto *line = qobject_cast<QLineEdit *>(w);
        if (line && panel_->isAncestorOf(line) && line->isVisible() && line->isEnabled() && !line->isReadOnly() &&
            (line->focusPolicy() & Qt::TabFocus))
            last = line;
    }
    return last;
}

void KvDialogOverlay::focusInside()
{
    QWidget *target = this;
    if (initialFocus_ && initialFocus_->isVisible() && initialFocus_->isEnabled())
        target = initialFocus_;
    else if (QWidget *field = firstField())
        target = field;
    target->setFocus(Qt::OtherFocusReason);
}

void KvDialogOverlay::onFocusChanged(QWidget *now)
{
    if (outcome_->done || !isVisible() || !now || now->window() != window() || !isTopmost())
        return;
    if (now == this || isAncestorOf(now))
        return;
    // Tab past the last control, or a page beneath focusing one of its own
    // fields while the dialog is open: the dialog keeps the keyboard.
    focusInside();
}

void KvDialogOverlay::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(event->rect(), barrier_);
    if (!panel_ || !shadowColor_.isValid() || shadowBlur_ <= 0)
        return;
    // Rings of falling strength around the panel's moved box, each four
    // one-pixel strips: a blur's look for the price of its outline, where a
    // blur effect would redraw the whole panel through a filter on every
    // update inside it.
    const QRect core = panel_->geometry().translated(0, shadowOffsetY_);
    if (!event->rect().intersects(core.adjusted(-shadowBlur_, -shadowBlur_, shadowBlur_, shadowBlur_)))
        return;
    const int reach = std::max(1, shadowBlur_ / 2);
    for (int i = 1; i <= reach; ++i) {
        const double fall = 1.0 - double(i) / (reach + 1);
        QColor ring = shadowColor_;
        ring.setAlphaF(shadowColor_.alphaF() * fall * fall);
        const QRect r = core.adjusted(-i, -i, i, i);
        // The corners are left out of the sides so no pixel is darkened twice.
        p.fillRect(QRect(r.left() + 1, r.top(), r.width() - 2, 1), ring);
        p.fillRect(QRect(r.left() + 1, r.bottom(), r.width() - 2, 1), ring);
        p.fillRect(QRect(r.left(), r.top() + 1, 1, r.height() - 2), ring);
        p.fillRect(QRect(r.right(), r.top() + 1, 1, r.height() - 2), ring);
    }
    p.fillRect(core, shadowColor_);
}

void KvDialogOverlay::mousePressEvent(QMouseEvent *event)
{
    // Presses on the panel's own background bubble up to here; only a press
    // outside the panel starts a barrier click.
    pressOnBarrier_ = !(panel_ && panel_->geometry().contains(event->position().toPoint()));
    event->accept();
}

void KvDialogOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    const bool onBarrier = !(panel_ && panel_->geometry().contains(event->position().toPoint()));
    event->accept();
    if (std::exchange(pressOnBarrier_, false) && onBarrier && event->button() == Qt::LeftButton)
        dismiss();
}

void KvDialogOverlay::wheelEvent(QWheelEvent *event)
{
    // The page beneath must not scroll under an open dialog.
    event->accept();
}

void KvDialogOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        dismiss();
        return;
    }
    // A line field leaves Enter to its form once it has done with it.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (enter && plain && !event->isAutoRepeat() && defaultButton_ && defaultButton_->isVisible() &&
        defaultButton_->isEnabled()) {
        QLineEdit *field = lastLineField();
        if (field && field == QApplication::focusWidget() && !hasEnterAction(field)) {
            defaultButton_->animateClick();
            return;
        }
    }
    // Keys the content did not take stop here rather than reach the page.
    event->accept();
}

bool KvDialogOverlay::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

bool KvDialogOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == window_ && event->type() == QEvent::Resize) ||
        (watched != window_ && event->type() == QEvent::LayoutRequest))
        relayout();
    return QWidget::eventFilter(watched, event);
}

} // namespace vamlor::ui
