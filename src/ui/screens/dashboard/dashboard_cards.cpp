/*
 * Draws the dashboard's building blocks: text links, launcher cards, module cards and the grid
 * that arranges them. Links and launcher cards are buttons that only carry a route; whoever
 * creates them connects clicked and does the navigating. Pointer events change a hover state,
 * which the paint code then reads: a flag for a link, an animated progress from 0 to 1 for a
 * launcher card. The grid takes its cells as children and lays them out again when the cells or
 * the number of columns change.
 */
#include "ui/screens/dashboard/dashboard_cards.h"

#include "ui/kit/emoji_picture.h"
#include "ui/kit/kv_emoji_label.h"
#include "ui/kit/kv_focus_ring.h"
#include "ui/kit/kv_plain_label.h"
#include "ui/theme/ui_scale.h"

#include <QEvent>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vamlor::ui {

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kBlue = 0xFF1565C0;
constexpr QRgb kLightBlue = 0xFFE3F2FD;
constexpr QRgb kBorder = 0xFFDDE3EA;
constexpr double kCircle = 48;

// Blends each channel linearly, so t = 0 gives from and t = 1 gives to. Halfway from white to
// kLightBlue, red goes from 255 to 227 and lands on 241. Alpha is not blended: the result is
// opaque whatever the inputs carry.
QColor mix(QRgb from, QRgb to, double t)
{
    const QColor a = QColor::fromRgba(from);
    const QColor b = QColor::fromRgba(to);
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Gives the #rrggbb form that style sheets take, for example #1565c0 for kBlue; the alpha byte is
// dropped.
QString colourName(QRgb rgb)
{
    return QColor::fromRgba(rgb).name();
}

KvPlainLabel *cardText(const QString &text, double size, bool bold, QRgb colour)
{
    auto *label = new KvPlainLabel(text, u"color: %1; background: transparent;"_s.arg(colourName(colour)));
    label->setFont(appFont(size, bold ? QFont::Bold : QFont::Normal));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // The label lies on top of a button, so the pointer has to pass through it or clicks on the
    // words would not reach the card.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

// ---- DashLink -----------------------------------------------------------------

DashLink::DashLink(const models::DashboardLink &link, Look look, QWidget *parent)
    : QAbstractButton(parent), route_(link.route), look_(look), label_(new KvEmojiLabel(link.text, this))
{
    setText(link.text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    KvFocusRing::install(this);
    // The label covers the button apart from its margins; without this it would be the label under
    // the pointer, not the link.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->setFont(appFont(14, look == Look::inline_ ? QFont::Bold : QFont::Normal));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(look == Look::module ? pxMargins(6, 3, 6, 3) : QMargins());
    layout->addWidget(label_);
    setSizePolicy(look == Look::module ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    restyle();
}

// The visible text belongs to the child label, so the size is the label's plus the layout margins.
// minimumSizeHint returns the same, which keeps layouts from squeezing the link below its text.
QSize DashLink::sizeHint() const
{
    const QMargins m = layout()->contentsMargins();
    const QSize label = label_->sizeHint();
    return {label.width() + m.left() + m.right(), label.height() + m.top() + m.bottom()};
}

void DashLink::restyle()
{
    // An inline link is blue at rest too; a module link is dark grey until hovered_ is set.
    const QRgb colour = look_ == Look::inline_ || hovered_ ? kBlue : 0xFF333333;
    label_->setStyleSheet(u"color: %1; background: transparent;"_s.arg(colourName(colour)));
    update();
}

void DashLink::enterEvent(QEnterEvent *event)
{
    hovered_ = true;
    restyle();
    QAbstractButton::enterEvent(event);
}

void DashLink::leaveEvent(QEvent *event)
{
    hovered_ = false;
    restyle();
    QAbstractButton::leaveEvent(event);
}

void DashLink::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered_ && look_ == Look::module)
        p.fillRect(rect(), QColor::fromRgba(kLightBlue));
    if (KvFocusRing::shows(this))
        KvFocusRing::paint(p, QRectF(rect()), 0);
}

// ---- DashLauncherCard -----------------------------------------------------------

DashLauncherCard::DashLauncherCard(const models::LauncherCard &card, QWidget *parent)
    : QAbstractButton(parent), route_(card.route), animation_(new QVariantAnimation(this))
{
    setText(card.title);
    setAccessibleName(card.title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    KvFocusRing::install(this);
    setMinimumHeight(px(100));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    animation_->setDuration(120);
    // Each animation step lands in progress_, the one value paintEvent uses for lift, shadow and
    // colours.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        progress_ = v.toDouble();
        update();
    });

    auto *circle = new QWidget;
    circle->setFixedSize(px(kCircle), px(kCircle));
    circle->setAttribute(Qt::WA_TransparentForMouseEvents);
    circle->setObjectName(u"circle"_s);
    // These property names are the only link to the event filter below, which looks them up by the
    // same strings at paint time; rename them in both places.
    circle->setProperty("emoji", card.emoji);
    circle->setProperty("from", card.from);
    circle->setProperty("to", card.to);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(pxMargins(8, 10, 8, 10));
    layout->setSpacing(px(4));
    layout->addWidget(circle, 0, Qt::AlignHCenter);
    layout->addWidget(cardText(card.title, 15, true, 0xFF222222));
    layout->addWidget(cardText(card.subtitle, 13, false, 0xFF757575));
    layout->addStretch();

    // The circle paints itself from its properties.
    struct CirclePainter : QObject
    {
        using QObject::QObject;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() != QEvent::Paint)
                return false;
            auto *w = static_cast<QWidget *>(watched);
            QPainter p(w);
            p.setRenderHint(QPainter::Antialiasing);
            QLinearGradient g(QPointF(0, 0), QPointF(w->width(), w->height()));
            g.setColorAt(0, QColor::fromRgba(w->property("from").toUInt()));
            g.setColorAt(1, QColor::fromRgba(w->property("to").toUInt()));
            p.setBrush(g);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(w->rect()));
            const QPixmap emoji = emojiPicture(w->property("emoji").toString(), appFont(26));
            const QSizeF size = emoji.deviceIndependentSize();
            p.drawPixmap(QPointF((w->width() - size.width()) / 2, (w->height() - size.height()) / 2), emoji);
            // Returning true ends the paint event here, so the plain widget's own painting does
            // not run afterwards.
            return true;
        }
    };
    // The filter is a child of the circle, so it is destroyed along with it.
    circle->installEventFilter(new CirclePainter(circle));
}

void DashLauncherCard::animateTo(double target)
{
    animation_->stop();
    animation_->setStartValue(progress_);
    animation_->setEndValue(target);
    animation_->start();
}

void DashLauncherCard::enterEvent(QEnterEvent *event)
{
    animateTo(1);
    QAbstractButton::enterEvent(event);
}

void DashLauncherCard::leaveEvent(QEvent *event)
{
    animateTo(0);
    QAbstractButton::leaveEvent(event);
}

void DashLauncherCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double lift = progress_;
    // The lift moves top and bottom by the same amount, so the card shifts without growing: at
    // progress 1 its top inset goes from 1.5 to 0.5 and its bottom inset from 1.5 to 2.5. The
    // inset leaves room for the border and part of the shadow.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5 - lift, -1.5, -1.5 - lift);
    const double radius = px(8);
    if (progress_ > 0) {
        // A soft shadow: a few widening rings, fainter outwards.
        for (int i = 3; i >= 1; --i) {
            // At full progress the alphas are 10, 20 and 30 for i = 3, 2 and 1. The widest ring is
            // drawn first and the narrower ones overlap it, so the shade builds up towards the
            // card, which is painted last and covers the middle.
            QColor shade(0, 0, 0, int(10 * progress_ * (4 - i)));
            p.setPen(Qt::NoPen);
            p.setBrush(shade);
            p.drawRoundedRect(box.adjusted(-i * 0.5, -i * 0.5 + 1, i * 0.5, i * 0.5 + 1), radius + i, radius + i);
        }
    }
    p.setBrush(mix(0xFFFFFFFF, kLightBlue, progress_));
    p.setPen(QPen(mix(kBorder, 0xFF1E88E5, progress_), 1));
    p.drawRoundedRect(box, radius, radius);
    if (KvFocusRing::shows(this))
        KvFocusRing::paint(p, QRectF(rect()), radius);
}

// ---- DashModuleCard -------------------------------------------------------------

DashModuleCard::DashModuleCard(const models::ModuleCard &card, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(pxMargins(10, 8, 10, 8));
    layout->setSpacing(px(2));

    auto *header = new QWidget;
    auto *h = new QHBoxLayout(header);
    h->setContentsMargins(0, 0, 0, px(6));
    h->setSpacing(px(6));
    auto *square = new QWidget;
    square->setFixedSize(px(10), px(10));
    square->setStyleSheet(u"background: %1;"_s.arg(colourName(card.colour)));
    auto *title = new KvPlainLabel(card.title, u"color: %1;"_s.arg(colourName(kBlue)));
    title->setFont(appFont(15, QFont::Bold));
    h->addWidget(square);
    h->addWidget(title, 1);
    layout->addWidget(header);

    auto *rule = new QWidget;
    rule->setFixedHeight(1);
    rule->setStyleSheet(u"background: #E6EBF0;"_s);
    layout->addWidget(rule);
    // The links are made without a parent; adding them to the layout makes them children of this
    // card.
    for (const models::DashboardLink &link : card.links) {
        auto *l = new DashLink(link, DashLink::Look::module);
        links_.append(l);
        layout->addWidget(l);
    }
    layout->addStretch();
}

void DashModuleCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor::fromRgba(kBorder));
    // The half-pixel inset puts the one-pixel line on pixel centres, which keeps the border sharp
    // and inside the widget.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// ---- DashGrid -------------------------------------------------------------------

DashGrid::DashGrid(QList<QWidget *> cells, QWidget *parent) : QWidget(parent), layout_(new QGridLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(px(6));
    // Must be set before setCells, which reads it back: with the initial 0, setColumns would
    // return early and no cell would be placed.
    columns_ = 2;
    setCells(std::move(cells));
}

void DashGrid::setCells(QList<QWidget *> cells)
{
    for (QWidget *cell : std::as_const(cells_))
        layout_->removeWidget(cell);
    cells_ = std::move(cells);
    for (QWidget *cell : std::as_const(cells_)) {
        cell->setParent(this);
        // Widths come from the columns alone, so every cell is as wide.
        QSizePolicy policy = cell->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        cell->setSizePolicy(policy);
    }
    const int columns = columns_;
    // Zero makes the remembered count differ from the wanted one, so setColumns does not take its
    // early return and places the new cells.
    columns_ = 0;
    setColumns(columns);
}

// Does nothing for an unchanged count, so it can be called on every resize; a count below 1 is
// refused, which also keeps the division below from dividing by zero.
void DashGrid::setColumns(int columns)
{
    if (columns == columns_ || columns < 1)
        return;
    for (QWidget *cell : cells_)
        layout_->removeWidget(cell);
    // QGridLayout keeps a column's stretch even when the column is empty. Going from 4 columns to
    // 2, the last two would otherwise still claim half of the width.
    for (int c = 0; c < columns_; ++c)
        layout_->setColumnStretch(c, 0);
    columns_ = columns;
    // Fills row by row: with 3 columns, the cell at index 4 goes to row 1, column 1.
    for (int i = 0; i < cells_.size(); ++i)
        layout_->addWidget(cells_.at(i), i / columns, i % columns);
    // Equal columns whatever their content; the empty cells of the last row
    // keep their share.
    for (int c = 0; c < columns; ++c) {
        layout_->setColumnStretch(c, 1);
        layout_->setColumnMinimumWidth(c, 0);
    }
}

} // namespace vamlor::ui
