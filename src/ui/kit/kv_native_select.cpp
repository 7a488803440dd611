/*
 * Draws a combo box as a bordered box with a chevron and sizes it from its font, padding and
 * options. Setters that can change the size end in applyMetrics(), which sets font, height and
 * width together; the purely visual ones only ask for a repaint. shownIndex() decides which option
 * is on display for both shownValue() and paintEvent(), so the reported value and the drawn label
 * agree. Picks arrive through the base class's picked signal and leave as pickedText.
 */
#include "ui/kit/kv_native_select.h"

#include "models/kit/kv_select_metrics.h"
#include "ui/theme/ui_scale.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace vamlor::ui {

namespace {

constexpr double kChevronWidth = 8;
constexpr double kChevronHeight = 5;
constexpr double kEndInset = 3.2;

} // namespace

KvNativeSelect::KvNativeSelect(QWidget *parent) : KvComboBox(parent)
{
    connect(this, &KvComboBox::picked, this,
            [this](const QVariant &value) { emit pickedText(value.toString()); });
    // Gives the box its font and size before any options are set.
    applyMetrics();
}

void KvNativeSelect::setTextOptions(const QList<QPair<QString, QString>> &options)
{
    QList<KvOption> list;
    list.reserve(options.size());
    for (const auto &[value, label] : options)
        list.append(KvOption{QVariant(value), label});
    setOptions(list);
    // The width may be fixed to the old labels, so it has to be measured again.
    applyMetrics();
}

// Nothing is re-measured here: the width depends on the labels of all options, not on the selected
// one.
void KvNativeSelect::setValue(const QString &value)
{
    setCurrentValue(QVariant(value));
}

QString KvNativeSelect::shownValue() const
{
    const int index = shownIndex();
    return index >= 0 ? options().at(index).value.toString() : QString();
}

// Values are compared as text, so both the option values and the current value go through
// toString() first.
int KvNativeSelect::shownIndex() const
{
    QStringList values;
    for (const KvOption &option : options())
        values.append(option.value.toString());
    return models::KvSelectMetrics::nativeShownIndex(values, currentValue().toString());
}

void KvNativeSelect::setPadding(const KvSelectPadding &padding)
{
    padding_ = padding;
    applyMetrics();
}

void KvNativeSelect::setRadius(double units)
{
    radius_ = units;
    update();
}

void KvNativeSelect::setFontSize(double units)
{
    if (units == fontSize_)
        return;
    fontSize_ = units;
    applyMetrics();
}

void KvNativeSelect::setBorderColor(const QColor &color)
{
    borderColor_ = color;
    update();
}

void KvNativeSelect::setMinWidth(std::optional<double> units)
{
    // Two unset optionals compare equal, so clearing twice does nothing, while 0 still differs
    // from unset.
    if (units == minWidth_)
        return;
    minWidth_ = units;
    applyMetrics();
}

void KvNativeSelect::setBoxHeight(std::optional<double> units)
{
    if (units == height_)
        return;
    height_ = units;
    applyMetrics();
}

void KvNativeSelect::setExpand(bool expand)
{
    if (expand == expand_)
        return;
    expand_ = expand;
    applyMetrics();
}

void KvNativeSelect::setTextColor(const QColor &color)
{
    textColor_ = color;
    update();
}

void KvNativeSelect::setFill(const QColor &color)
{
    fill_ = color;
    update();
}

// Measures with the widget's current font, so the font must be set before this is called.
double KvNativeSelect::naturalWidthUnits() const
{
    QStringList labels;
    for (const KvOption &option : options())
        labels.append(option.label);
    const QFontMetricsF fm(font());
    return models::KvSelectMetrics::nativeNaturalWidth(
        labels, [&fm](const QString &label) { return unitsFromPx(fm.horizontalAdvance(label)); },
        padding_.left, padding_.right, minWidth_);
}

double KvNativeSelect::heightUnits() const
{
    if (height_)
        return *height_;
    return models::KvSelectMetrics::nativeHeight(fontSize_, devicePixelRatioF(), padding_.top,
                                                 padding_.bottom);
}

void KvNativeSelect::applyMetrics()
{
    // The font comes first because naturalWidthUnits() below measures the labels with font().
    setFont(appFont(fontSize_));
    setFixedHeight(int(std::round(pxF(heightUnits()))));
    if (expand_) {
        // Lifts both limits that an earlier setFixedWidth() left behind; without this the box
        // could not stretch.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(int(std::ceil(pxF(naturalWidthUnits()))));
    }
    updateGeometry();
    update();
}

QSize KvNativeSelect::sizeHint() const
{
    // Rounds the same way as applyMetrics(), so the hint equals the fixed size: the width goes up
    // so that no fraction of a label is lost, the height to the nearest pixel.
    return QSize(int(std::ceil(pxF(naturalWidthUnits()))), int(std::round(pxF(heightUnits()))));
}

QSize KvNativeSelect::minimumSizeHint() const
{
    // An expanding box may shrink below its labels; paintEvent() then clips the text.
    return expand_ ? QSize(0, sizeHint().height()) : sizeHint();
}

void KvNativeSelect::showEvent(QShowEvent *event)
{
    // The height follows the ratio of the screen the window is on.
    applyMetrics();
    KvComboBox::showEvent(event);
}

void KvNativeSelect::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 1-pixel pen is centred on its path, so the half-pixel inset keeps it inside: at 100 pixels
    // wide the path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(borderColor_, 1));
    p.setBrush(fill_);
    const double radius = pxF(radius_);
    p.drawRoundedRect(box, radius, radius);
    // Focused: the 2-pixel blue frame of the inputs.
    if (hasFocus()) {
        p.setPen(QPen(QColor(0xFF2A75C6), 2));
        p.setBrush(Qt::NoBrush);
        // The ring lies half a pixel further in than the border, hence the smaller radius; the
        // clamp matters for the default radius of 0.
        const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.drawRoundedRect(ring, std::max(0.0, radius - 0.5), std::max(0.0, radius - 0.5));
    }

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double startInset = pxF(padding_.left + 4);
    const double endInset = pxF(kEndInset);
    // The end inset is taken off here and added back for the text, so the text stops
    // padding_.right + 16.4 units from the end, 22.4 by default.
    const double arrowBoxWidth = pxF(padding_.right + 16.4 - kEndInset);

    // The chevron sits at the end of its box, centred vertically.
    const double cw = pxF(kChevronWidth);
    const double ch = pxF(kChevronHeight);
    const double chevronX = rtl ? endInset : width() - endInset - cw;
    const double chevronY = (height() - ch) / 2.0;
    QPainterPath chevron;
    // In units the points are (0.5, 0.75), (4, 4.25) and (7.5, 0.75), so both arms slope at 45
    // degrees.
    chevron.moveTo(chevronX + pxF(0.5), chevronY + pxF(0.75));
    chevron.lineTo(chevronX + cw / 2, chevronY + ch - pxF(0.75));
    chevron.lineTo(chevronX + cw - pxF(0.5), chevronY + pxF(0.75));
    p.setPen(QPen(QColor(0xFF000000), pxF(1.5)));
    p.setBrush(Qt::NoBrush);
    p.drawPath(chevron);

    const int index = shownIndex();
    if (index < 0)
        return;
    QRectF textRect = QRectF(rect());
    if (rtl)
        textRect.adjust(endInset + arrowBoxWidth, 0, -startInset, 0);
    else
        textRect.adjust(startInset, 0, -(endInset + arrowBoxWidth), 0);
    p.setRenderHint(QPainter::Antialiasing, false);
    // A label wider than this rectangle is cut at its edge and cannot run into the chevron.
    p.setClipRect(textRect);
    p.setFont(font());
    p.setPen(textColor_);
    p.drawText(textRect,
               int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading | Qt::AlignVCenter)) |
                   Qt::TextSingleLine,
               options().at(index).label);
}

} // namespace vamlor::ui
