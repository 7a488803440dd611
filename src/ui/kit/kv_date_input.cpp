/*
 * Draws a stored date string as a field and opens a calendar popup to choose another. A left click
 * or Space, Return or Enter leads to openPicker(), whose picker reports back to confirmed(), which
 * only emits changed(). The stored value moves solely through setValue(), so the owner must pass
 * the new date back for it to be shown. The box settings feed both the size hint and the painting,
 * which keeps the two in step.
 */
#include "ui/kit/kv_date_input.h"

#include "core/platform/clock.h"
#include "models/kit/kv_date_rules.h"
#include "ui/kit/chrome_calendar_icon.h"
#include "ui/kit/kv_date_picker.h"
#include "ui/theme/ui_scale.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace vamlor::ui {

namespace {

const QString kPlaceholder = QStringLiteral("dd/mm/yyyy");

} // namespace

KvDateInput::KvDateInput(QWidget *parent) : QWidget(parent)
{
    setFont(appFont(14));
    setFixedHeight(px(24));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void KvDateInput::setValue(const QString &value)
{
    if (value == value_)
        return;
    value_ = value;
    update();
}

void KvDateInput::setBox(const KvDateBox &box)
{
    box_ = box;
    setFixedHeight(px(box_.height));
    updateGeometry();
    update();
}

void KvDateInput::setWidth(std::optional<double> units)
{
    if (units == width_)
        return;
    width_ = units;
    if (width_) {
        setFixedWidth(px(*width_));
    } else {
        // setFixedWidth() pins both the minimum and the maximum, so both must be released before
        // the layout can size the field again.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    updateGeometry();
}

QString KvDateInput::shownText() const
{
    return models::KvDateRules::display(value_);
}

QSize KvDateInput::sizeHint() const
{
    if (width_)
        return QSize(px(*width_), px(box_.height));
    // Taking the wider of the placeholder and a sample date keeps the hint the same when a value
    // arrives or is cleared.
    const QFontMetricsF fm(font());
    const double text =
        std::max(fm.horizontalAdvance(kPlaceholder), fm.horizontalAdvance(QStringLiteral("00/00/0000")));
    return QSize(int(std::ceil(text)) + 2 * px(box_.padding) + px(4) + px(12) + 2, px(box_.height));
}

QSize KvDateInput::minimumSizeHint() const
{
    return sizeHint();
}

void KvDateInput::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const double radius = pxF(box_.radius);
    p.setRenderHint(QPainter::Antialiasing, radius > 0);
    p.setPen(QPen(box_.border, 1));
    p.setBrush(box_.fill);
    // The half-pixel inset puts the 1-pixel pen wholly inside the widget. The 2-pixel focus frame
    // below is inset by 1 for the same reason, and its radius shrinks by the extra 0.5 to stay
    // parallel, so 4 becomes 3.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    // Focused: the 2-pixel blue frame of the inputs.
    if (hasFocus()) {
        p.setPen(QPen(QColor(0xFF2A75C6), 2));
        p.setBrush(Qt::NoBrush);
        const double inner = std::max(0.0, radius - 0.5);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), inner, inner);
    }
    p.setRenderHint(QPainter::Antialiasing, false);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect inner = rect().adjusted(px(box_.padding), 0, -px(box_.padding), 0);
    // QRect::right() is the last pixel inside, hence the ones added and taken off below. In
    // pixels, with width 100, padding 6, icon 12 and gap 4, left to right: inner spans 6 to 93,
    // the icon 82 to 93, and the text ends at 77.
    const int iconSide = px(12);
    // In reading order: the text, a 4 unit gap, then the glyph at the end.
    const QRect iconBox(rtl ? inner.left() : inner.right() - iconSide + 1, (height() - iconSide) / 2,
                        iconSide, iconSide);
    ChromeCalendarIcon::paint(p, QRectF(iconBox));
    QRect textBox = inner;
    if (rtl)
        textBox.setLeft(iconBox.right() + 1 + px(4));
    else
        textBox.setRight(iconBox.left() - 1 - px(4));

    const QString shown = shownText();
    p.setFont(font());
    p.setPen(shown.isEmpty() ? QColor(0xFF757575) : QColor(0xFF222222));
    QTextOption option(Qt::AlignRight | Qt::AlignVCenter);
    // Forcing left to right keeps the date's parts in order and the text at the right edge of its
    // box, whichever way the layout runs.
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    // In a field set narrower than its text, the clip cuts the text off before it reaches the
    // glyph.
    p.setClipRect(textBox);
    p.drawText(QRectF(textBox), shown.isEmpty() ? kPlaceholder : shown, option);
}

void KvDateInput::mouseReleaseEvent(QMouseEvent *event)
{
    // Dragging off the field before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        openPicker();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void KvDateInput::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openPicker();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KvDateInput::openPicker()
{
    // The picker deletes itself on closing and picker_ is a QPointer, so it falls back to null
    // without any bookkeeping here.
    if (picker_)
        picker_->close();
    const QDate today = platform::Clock::instance().nowLocal().date();
    const QDate initial = models::KvDateRules::pickerInitialDate(value_, today);

    auto *calendar = new KvDatePicker(initial, models::KvDateRules::firstDate(),
                                      models::KvDateRules::lastDate(), this);
    connect(calendar, &KvDatePicker::confirmed, this, &KvDateInput::confirmed);
    picker_ = calendar;

    calendar->adjustSize();
    const QSize size = calendar->sizeHint();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Right to left, the right edges line up: a field 100 wide and a picker 250 wide give a local
    // x of -150.
    QPoint at = mapToGlobal(QPoint(rtl ? width() - size.width() : 0, height()));
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // forbids, when the picker is wider than the screen; it then starts at the left edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - size.width() + 1)));
        // When the picker would pass the screen's bottom it goes above the field, but no higher
        // than the top of the available area.
        if (at.y() + size.height() > area.bottom() + 1)
            at.setY(std::max(area.top(), mapToGlobal(QPoint(0, 0)).y() - size.height()));
    }
    calendar->move(at);
    calendar->show();
    // The picker's focus proxy is its calendar, so the keyboard works on the days at once.
    calendar->setFocus(Qt::PopupFocusReason);
}

void KvDateInput::confirmed(const QDate &date)
{
    // The picker has already closed itself when this runs, and value_ is left as it was.
    emit changed(models::KvDateRules::isoText(date));
}

} // namespace vamlor::ui
