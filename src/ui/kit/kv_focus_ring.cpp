#include "ui/kit/kv_focus_ring.h"

#include "ui/theme/ui_scale.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

namespace vamlor::ui {

namespace {

constexpr QRgb kRing = 0xFF2A75C6;

} // namespace

KvFocusRing &KvFocusRing::instance()
{
    // Lives with the application; buttons of every window share it.
    static KvFocusRing *ring = new KvFocusRing(QCoreApplication::instance());
    return *ring;
}

void KvFocusRing::install(QAbstractButton *button)
{
    if (!button)
        return;
    if (button->focusPolicy() == Qt::NoFocus)
        button->setFocusPolicy(Qt::TabFocus);
    button->removeEventFilter(&instance());
    button->installEventFilter(&instance());
}

bool KvFocusRing::shows(const QWidget *widget)
{
    return widget && widget->hasFocus() && widget->property(kProperty).toBool();
}

void KvFocusRing::paint(QPainter &painter, const QRectF &box, double radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const double outer = std::max(2.0, pxF(2));
    const QRectF ring = box.adjusted(outer / 2, outer / 2, -outer / 2, -outer / 2);
    const double r = std::max(0.0, radius - outer / 2);
    painter.setPen(QPen(QColor(kRing), outer));
    painter.drawRoundedRect(ring, r, r);
    // The white line as wide as the blue one: on a blue or green fill a
    // one-pixel line is hardly seen.
    const QRectF inner = ring.adjusted(outer, outer, -outer, -outer);
    const double ri = std::max(0.0, r - outer);
    painter.setPen(QPen(QColor(Qt::white), outer));
    painter.drawRoundedRect(inner, ri, ri);
    painter.restore();
}

void KvFocusRing::setKeyboardFocus(QWidget *widget, bool keyboard)
{
    if (widget->property(kProperty).toBool() == keyboard)
        return;
    widget->setProperty(kProperty, keyboard);
    // Style sheets that match the property look again.
    if (!widget->styleSheet().isEmpty() || qApp->styleSheet().contains(QLatin1String(kProperty))) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
    }
    widget->update();
}

bool KvFocusRing::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (!button)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::MouseFocusReason)
            setKeyboardFocus(button, false);
        else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            setKeyboardFocus(button, true);
        button->update();
        break;
    }
    case QEvent::FocusOut:
        button->update();
        break;
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const Qt::KeyboardModifiers mods = key->modifiers();
        if (enter && (mods == Qt::NoModifier || mods == Qt::KeypadModifier)) {
            if (!key->isAutoRepeat() && button->isEnabled()) {
                setKeyboardFocus(button, true);
                button->animateClick();
            }
            return true;
        }
        if (key->key() == Qt::Key_Space)
            setKeyboardFocus(button, true);
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace vamlor::ui
