/*
 * Keeps a box of rows attached to a field by working out its geometry in the window's coordinates.
 * setWanted is the switch: it makes the box, puts event filters on the field's ancestors and on
 * the application, and calls place. From then on the setters and the filtered events come back
 * through relayout, which does nothing while the list is not wanted. The rows' widget exists from
 * construction, so rows can be added before there is a box; it moves into the scroll area when the
 * box is made.
 */
#include "ui/kit/anchored_overlay.h"

#include "ui/kit/painted_shadow.h"
#include "ui/theme/ui_scale.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace vamlor::ui {

namespace {

// Reaches every descendant, because children do not inherit a focus policy. place calls it each
// time, so rows added since the last layout are covered too.
void takeNoFocus(QWidget *widget)
{
    widget->setFocusPolicy(Qt::NoFocus);
    const auto children = widget->findChildren<QWidget *>();
    for (QWidget *child : children)
        child->setFocusPolicy(Qt::NoFocus);
}

} // namespace

AnchoredOverlay::AnchoredOverlay(QWidget *field) : QObject(field), field_(field)
{
    // Has no parent until ensureBox puts it into the scroll area; up to then the destructor is
    // what frees it.
    rows_ = new QWidget;
    rows_->setObjectName(QStringLiteral("kvOverlayRows"));
    rows_->setFocusPolicy(Qt::NoFocus);
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    rowsLayout_->setSizeConstraint(QLayout::SetNoConstraint);
    // This filter stays for the overlay's whole life, while those on the ancestors come and go
    // with wanted_.
    field_->installEventFilter(this);
}

// Deleting the box takes the scroll area and the rows with it, so the rows are deleted separately
// only when no box holds them. Both are QPointers: if the window has already destroyed the box,
// both read null and nothing is deleted twice.
AnchoredOverlay::~AnchoredOverlay()
{
    // The box lives in the window, not under the field; it goes with us
    // (and its shadow with it).
    if (box_)
        delete box_.data();
    else
        delete rows_.data();
}

QWidget *AnchoredOverlay::rowsContainer() const
{
    return rows_;
}

QVBoxLayout *AnchoredOverlay::rowsLayout() const
{
    return rowsLayout_;
}

void AnchoredOverlay::setMaxHeight(double units)
{
    maxHeightUnits_ = units;
    relayout();
}

void AnchoredOverlay::setMinWidth(double units)
{
    minWidthUnits_ = units;
    relayout();
}

void AnchoredOverlay::setFixedWidth(double units)
{
    fixedWidthUnits_ = units;
    relayout();
}

void AnchoredOverlay::setLeftAligned(bool left)
{
    leftAligned_ = left;
    relayout();
}

// Before the box exists this only stores the values; ensureBox calls it again with them.
void AnchoredOverlay::setBorder(const QColor &color, double radiusUnits)
{
    borderColor_ = color;
    radiusUnits_ = radiusUnits;
    if (box_) {
        // The object name in the selector keeps the border on this frame. A plain QFrame rule
        // would also match the scroll area and the labels in the rows, which are QFrames
        // themselves.
        box_->setStyleSheet(QStringLiteral("QFrame#kvOverlayBox { background: #ffffff; border: 1px solid %1;"
                                           " border-radius: %2px; }")
                                .arg(borderColor_.name())
                                .arg(px(radiusUnits_)));
        // The shadow follows the box's corners.
        setShadow(shadow_, shadowColor_);
    }
}

void AnchoredOverlay::setShadow(bool shadow, const QColor &color)
{
    shadow_ = shadow;
    shadowColor_ = color;
    if (!box_)
        return;
    // Painted behind the box, never through an effect on it: an effect
    // painted the whole list again into an image at each key.
    if (shadow_)
        PaintedShadow::under(box_, {shadowColor_, 4, 2, radiusUnits_});
    else
        delete PaintedShadow::of(box_);
}

void AnchoredOverlay::ensureBox()
{
    QWidget *window = field_->window();
    if (box_) {
        // The field may have been moved to another window since the box was made. setParent leaves
        // the box hidden, and place shows it again.
        if (box_->parentWidget() != window) {
            box_->setParent(window);
            box_->setFocusPolicy(Qt::NoFocus);
        }
        return;
    }
    box_ = new QFrame(window);
    box_->setObjectName(QStringLiteral("kvOverlayBox"));
    box_->setFocusPolicy(Qt::NoFocus);
    box_->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(box_);
    // The style sheet's 1 px border is the frame's contents margin.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    scroll_ = new QScrollArea(box_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->viewport()->setFocusPolicy(Qt::NoFocus);
    scroll_->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    scroll_->viewport()->setAutoFillBackground(false);
    rows_->setAutoFillBackground(false);
    // The scroll area takes ownership of the rows here, and through it the box does.
    scroll_->setWidget(rows_);
    layout->addWidget(scroll_);
    setBorder(borderColor_, radiusUnits_); // and its shadow
    box_->hide();
}

void AnchoredOverlay::setWanted(bool wanted)
{
    // Asking again for a list that is already wanted just lays it out anew; the filters are not
    // touched.
    if (wanted == wanted_) {
        if (wanted_)
            relayout();
        return;
    }
    wanted_ = wanted;
    if (wanted_) {
        ensureBox();
        watchAncestors();
        if (!filteringApp_) {
            // Ancestor filters would miss presses in other branches of the window and in other
            // windows, so presses are watched on the application. The flag pairs each installation
            // with one removal.
            qApp->installEventFilter(this);
            filteringApp_ = true;
        }
        // A press remembered from an earlier showing must not make the first press of this one
        // look like a repeat.
        hasLastPress_ = false;
        place();
    } else {
        if (filteringApp_) {
            qApp->removeEventFilter(this);
            filteringApp_ = false;
        }
        unwatchAncestors();
        if (box_)
            box_->hide();
    }
}

bool AnchoredOverlay::isShowing() const
{
    return box_ && box_->isVisible();
}

void AnchoredOverlay::relayout()
{
    if (wanted_)
        place();
}

void AnchoredOverlay::prepare()
{
    ensureBox();
}

void AnchoredOverlay::watchAncestors()
{
    // Starts from an empty list, so that after a change of parent the former ancestors no longer
    // trigger a layout.
    unwatchAncestors();
    // Goes up to and including the window, and no further: the box is placed in that window's
    // coordinates.
    for (QWidget *w = field_->parentWidget(); w; w = w->parentWidget()) {
        w->installEventFilter(this);
        watched_.append(w);
        if (w->isWindow())
            break;
    }
}

void AnchoredOverlay::unwatchAncestors()
{
    // An ancestor may have been destroyed in the meantime; its QPointer then reads null and is
    // skipped.
    for (const QPointer<QWidget> &w : std::as_const(watched_)) {
        if (w)
            w->removeEventFilter(this);
    }
    watched_.clear();
}

void AnchoredOverlay::place()
{
    if (!wanted_)
        return;
    ensureBox();
    // False also when only an ancestor is hidden. wanted_ stays set, so the Show event that
    // follows brings the box back.
    if (!field_->isVisible()) {
        box_->hide();
        return;
    }
    takeNoFocus(rows_);
    QWidget *window = field_->window();
    // A field that was never given a size has no width to follow yet.
    const int width = fixedWidthUnits_ > 0
                          ? px(fixedWidthUnits_)
                          : std::max(field_->testAttribute(Qt::WA_Resized)
                                         ? field_->width()
                                         : px(minWidthUnits_ > 0 ? minWidthUnits_ : 200),
                                     px(minWidthUnits_));
    // The border takes one pixel on each side: a box 200 wide leaves 198 for the rows.
    const int inner = std::max(0, width - 2);
    // Rows added to a list already on screen wait for a queued show; they are
    // measured now.
    for (int i = 0; i < rowsLayout_->count(); ++i) {
        QWidget *row = rowsLayout_->itemAt(i)->widget();
        // The attribute marks a widget that was shown or hidden by an explicit call, so a row
        // hidden on purpose stays hidden and adds no height.
        if (row && row->isHidden() && !row->testAttribute(Qt::WA_WState_ExplicitShowHide))
            row->show();
    }
    int contentHeight = 0;
    if (rowsLayout_->count() > 0) {
        // Drops the layout's cached sizes first; otherwise rows whose content has changed would be
        // measured at their old height.
        rowsLayout_->invalidate();
        rowsLayout_->activate();
        // Rows with wrapped text are higher in a narrow box, so they are measured at the width
        // they will really get.
        contentHeight = rowsLayout_->hasHeightForWidth() ? rowsLayout_->totalHeightForWidth(inner)
                                                         : rowsLayout_->totalSizeHint().height();
    }
    // The 2 is the top and bottom border. With a maximum of 200 pixels, rows 90 high give a box of
    // 92, and rows 300 high give 200 and scroll.
    const int height = std::min(contentHeight + 2, px(maxHeightUnits_));
    const QPoint bottomRight = field_->mapTo(window, QPoint(field_->width(), field_->height()));
    // With a field 300 wide whose right edge is at 500 and a box 200 wide, the box starts at 300,
    // or at 200 when left aligned.
    const int left = leftAligned_ ? bottomRight.x() - field_->width() : bottomRight.x() - width;
    box_->setGeometry(left, bottomRight.y(), width, height);
    // Siblings added to the window after the box would otherwise cover it.
    box_->raise();
    box_->show();
}

// Compares in global coordinates, since a press may land in another window of the application.
bool AnchoredOverlay::isInside(const QPointF &globalPos) const
{
    const QRect fieldRect(field_->mapToGlobal(QPoint(0, 0)), field_->size());
    if (fieldRect.contains(globalPos.toPoint()))
        return true;
    if (box_ && box_->isVisible()) {
        const QRect boxRect(box_->mapToGlobal(QPoint(0, 0)), box_->size());
        if (boxRect.contains(globalPos.toPoint()))
            return true;
    }
    return false;
}

bool AnchoredOverlay::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == field_ || watched_.contains(qobject_cast<QWidget *>(watched))) {
        switch (type) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            relayout();
            break;
        case QEvent::ParentChange:
            // The chain above the field has changed, so the filters move to the new ancestors
            // before the box is placed.
            if (wanted_) {
                watchAncestors();
                relayout();
            }
            break;
        default:
            break;
        }
    }
    // The application filter also sees the press as it is delivered to the native window object,
    // which is not a widget; counting only widgets leaves that one out.
    if (wanted_ && watched->isWidgetType() &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A press that no widget accepts is offered to each parent in turn, a
        // copy each time with the same time stamp and position.
        const bool repeat = hasLastPress_ && mouse->timestamp() == lastPressTimestamp_ &&
                            mouse->globalPosition() == lastPressPos_;
        if (!repeat) {
            hasLastPress_ = true;
            lastPressTimestamp_ = mouse->timestamp();
            lastPressPos_ = mouse->globalPosition();
            if (!isInside(mouse->globalPosition()))
                emit outsidePressed();
        }
    }
    // The press is only observed: it still reaches the widget it was meant for.
    return QObject::eventFilter(watched, event);
}

} // namespace vamlor::ui
