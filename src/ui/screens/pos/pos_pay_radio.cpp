/*
 * Draws a payment radio by hand and moves the choice with the arrow keys inside its button group.
 * sizeHint() and paintEvent() share the same measures for circle, gap and label. keyPressEvent()
 * turns an arrow into a step of one through the group's list and clicks the button it lands on, so
 * the group reports it like a mouse click.
 */
#include "ui/screens/pos/pos_pay_radio.h"

#include "ui/kit/kv_focus_ring.h"
#include "ui/theme/ui_scale.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QPainter>

namespace vamlor::ui {

PosPayRadio::PosPayRadio(const QString &label, QWidget *parent) : QRadioButton(label, parent)
{
    setFont(appFont(14));
    setCursor(Qt::PointingHandCursor);
}

QSize PosPayRadio::sizeHint() const
{
    const QFontMetrics fm(font());
    return {px(13) + px(3) + fm.horizontalAdvance(text()) + px(4), std::max(px(13), fm.height()) + px(2)};
}

void PosPayRadio::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double box = pxF(13);
    // The circle sits at the leading edge: at scale 1 in a width of 80 its centre is 73.5 right to
    // left and 6.5 left to right.
    const double cx = rtl ? width() - box / 2 : box / 2;
    const QPointF c(cx, height() / 2.0);
    const QColor blue = QColor::fromRgba(0xFF2A75C6);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(c, pxF(6), pxF(6));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(isChecked() ? blue : QColor::fromRgba(0xFF767676), isChecked() ? 1.3 : 1.0));
    p.drawEllipse(c, pxF(5.4), pxF(5.4));
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawEllipse(c, pxF(3.1), pxF(3.1));
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    const int textStart = int(box) + px(3);
    const QRect textBox = rtl ? QRect(0, 0, width() - textStart, height()) : QRect(textStart, 0, width() - textStart, height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, text());
    if (hasFocus())
        KvFocusRing::paint(p, QRectF(rect()), pxF(2));
}

void PosPayRadio::keyPressEvent(QKeyEvent *event)
{
    // The toolkit moves by the choices' places on screen and stops at the
    // ends, so from the last choice (cash, the usual one) the arrow that
    // reads on does nothing; a cashier expects to go round.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Down:
        step = 1;
        break;
    case Qt::Key_Up:
        step = -1;
        break;
    case Qt::Key_Left:
        step = rtl ? 1 : -1;
        break;
    case Qt::Key_Right:
        step = rtl ? -1 : 1;
        break;
    default:
        break;
    }
    // Without a group the list is empty, indexOf() gives -1 and the key goes to the toolkit's
    // handling.
    const QList<QAbstractButton *> choices = group() ? group()->buttons() : QList<QAbstractButton *>();
    const qsizetype at = choices.indexOf(this);
    // The keypad flag is let through because some platforms set it on plain arrows.
    if (step == 0 || at < 0 || (event->modifiers() & ~Qt::KeypadModifier)) {
        QRadioButton::keyPressEvent(event);
        return;
    }
    for (qsizetype n = 1; n < choices.size(); ++n) {
        // Adding the size n times keeps the sum from going negative, where % would give a negative
        // index: from 0 of 3 with step -1, (0 - 1 + 3) % 3 is 2.
        QAbstractButton *next = choices.at((at + step * n + choices.size() * n) % choices.size());
        if (next->isEnabled() && next->isVisible()) {
            next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            // click() makes the group emit buttonClicked, which setChecked() would not.
            next->click();
            break;
        }
    }
    event->accept();
}

} // namespace vamlor::ui
