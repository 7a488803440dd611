#include "ui/kit/kv_input.h"

#include "ui/kit/number_input_validator.h"
#include "ui/theme/ui_scale.h"

#include <QEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QStyle>

namespace vamlor::ui {

namespace {

constexpr QRgb kBorder = 0xFFA0A0A0;
constexpr QRgb kFocusBorder = 0xFF2A75C6;
constexpr QRgb kHint = 0xFF999999;
// QLineEdit keeps 2 px between its text margins and the text.
constexpr int kLineEditInnerMargin = 2;

} // namespace

void kvPaintCutHint(QPainter &p, const QRect &area, const QString &hint, const QFont &font, const QColor &color,
                    Qt::LayoutDirection direction)
{
    p.save();
    p.setClipRect(area);
    p.setPen(color);
    p.setFont(font);
    const Qt::Alignment align = QStyle::visualAlignment(direction, Qt::AlignLeading | Qt::AlignVCenter);
    QRect textRect = area;
    // Wide enough that the alignment never shifts a too-long hint off its start edge.
    const int natural = p.fontMetrics().horizontalAdvance(hint) + 1;
    if (natural > area.width()) {
        if (direction == Qt::RightToLeft)
            textRect.setLeft(area.right() - natural);
        else
            textRect.setWidth(natural);
    }
    p.drawText(textRect, int(align) | Qt::TextSingleLine, hint);
    p.restore();
}

KvInput::KvInput(QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
    setAutoFillBackground(true);
    setFixedHeight(px(24));
    const int pad = std::max(0, px(6) - kLineEditInnerMargin);
    setTextMargins(pad, 0, pad, 0);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(this, &QLineEdit::returnPressed, this, [this] { emit submitted(text()); });
    applyAlignment();
    applyFont();
    applyColors();
}

bool KvInput::hasEnterAction() const
{
    // One receiver of returnPressed is the field's own, which emits submitted.
    return isSignalConnected(QMetaMethod::fromSignal(&KvInput::submitted)) || receivers(SIGNAL(returnPressed())) > 1;
}

void KvInput::setValue(const QString &text)
{
    if (text == this->text())
        return;
    setText(text);
}

void KvInput::setHint(const QString &hint)
{
    if (hint == hint_)
        return;
    hint_ = hint;
    update();
}

void KvInput::setBold(bool bold)
{
    if (bold == bold_)
        return;
    bold_ = bold;
    applyFont();
}

void KvInput::setFontSize(double units)
{
    if (units == fontSize_)
        return;
    fontSize_ = units;
    applyFont();
}

void KvInput::setTextColor(std::optional<QColor> color)
{
    if (color == color_)
        return;
    color_ = color;
    applyColors();
}

void KvInput::setNumberFilter(bool on)
{
    if (on == hasNumberFilter())
        return;
    if (on) {
        setValidator(new NumberInputValidator(this));
    } else {
        const QValidator *old = validator();
        setValidator(nullptr);
        delete old;
    }
}

bool KvInput::hasNumberFilter() const
{
    return qobject_cast<const NumberInputValidator *>(validator()) != nullptr;
}

void KvInput::setObscure(bool obscure)
{
    if (obscure == (echoMode() == QLineEdit::Password))
        return;
    setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
    // The style's own mask character differs between fonts and styles.
    setStyleSheet(obscure ? QStringLiteral("QLineEdit { lineedit-password-character: 8226; }") : QString());
    applyColors();
}

QColor KvInput::shownTextColor() const
{
    if (color_)
        return *color_;
    return isReadOnly() ? QColor(0xFF666666) : QColor(0xFF222222);
}

QColor KvInput::fillColor() const
{
    return isReadOnly() ? QColor(0xFFF5F5F5) : QColor(0xFFFFFFFF);
}

void KvInput::applyFont()
{
    setFont(appFont(fontSize_, bold_ ? QFont::Bold : QFont::Normal));
    update();
}

void KvInput::applyColors()
{
    QPalette pal = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, fillColor());
        pal.setColor(group, QPalette::Window, fillColor());
        pal.setColor(group, QPalette::Text, shownTextColor());
        pal.setColor(group, QPalette::PlaceholderText, QColor(kHint));
    }
    setPalette(pal);
    update();
}

void KvInput::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    QPainter p(this);
    // The hint starts where typed text would: after the field's text margins
    // (wider in a field that draws an icon inside).
    const QMargins margins = textMargins();
    if (text().isEmpty() && !hint_.isEmpty())
        kvPaintCutHint(p,
                       rect().adjusted(margins.left() + kLineEditInnerMargin, 0,
                                       -(margins.right() + kLineEditInnerMargin), 0),
                       hint_, appFont(fontSize_), QColor(kHint), layoutDirection());
    const bool focused = hasFocus();
    const double width = focused ? 2 : 1;
    p.setPen(QPen(QColor(focused ? kFocusBorder : kBorder), width));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2));
}

void KvInput::applyAlignment()
{
    // The start of the field's own direction, also for a number or a Latin
    // name: a line edit would otherwise align each text by its own direction,
    // putting figures at the left edge of a right-to-left form.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    setAlignment(Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

void KvInput::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ReadOnlyChange)
        applyColors();
    if (event->type() == QEvent::LayoutDirectionChange)
        applyAlignment();
    QLineEdit::changeEvent(event);
}

void KvInput::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    update();
}

void KvInput::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    update();
}

} // namespace vamlor::ui
