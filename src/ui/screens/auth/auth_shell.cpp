#include "ui/screens/auth/auth_shell.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/ui_scale.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QRadialGradient>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vamlor::ui {
namespace {

// A soft elliptical glow centred at (cx, cy) with radii (rx, ry), fading from
// colour to transparency.
void paintGlow(QPainter &p, const QPointF &centre, double rx, double ry, QColor colour)
{
    p.save();
    p.translate(centre);
    p.scale(1.0, ry / rx);
    QRadialGradient gradient(QPointF(0, 0), rx);
    gradient.setColorAt(0.0, colour);
    colour.setAlpha(0);
    gradient.setColorAt(1.0, colour);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(QPointF(0, 0), rx, rx);
    p.restore();
}

} // namespace

AuthShell::AuthShell(QWidget *content, double maxCardWidthUnits, QWidget *bar, QWidget *parent)
    : QWidget(parent), bar_(bar)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (bar_)
        outer->addWidget(bar_);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from field to field; the scroll view itself shows no focus.
    scroll_->setFocusPolicy(Qt::NoFocus);
    // The page's own painting shows through the scroll view.
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport, QWidget#authStage"
                                          " { background: transparent; border: none; }"));
    outer->addWidget(scroll_, 1);

    auto *stage = new QWidget;
    stage->setObjectName(QStringLiteral("authStage"));
    stage->setAutoFillBackground(false);
    auto *rows = new QVBoxLayout(stage);
    rows->setContentsMargins(px(16), px(24), px(16), px(24));
    rows->addStretch(1);
    auto *centre = new QHBoxLayout;
    centre->addStretch(1);

    card_ = new QFrame;
    card_->setObjectName(QStringLiteral("authCard"));
    // Drawn here rather than by the theme's card role: the sign-in card is
    // larger and rounder than the page cards.
    card_->setStyleSheet(QStringLiteral("QFrame#authCard { background-color: #ffffff; border-radius: %1px; }")
                             .arg(px(18)));
    card_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *cardLayout = new QVBoxLayout(card_);
    cardLayout->setContentsMargins(px(28), px(28), px(28), px(24));
    cardLayout->addWidget(content);
    centre->addWidget(card_, 100);
    centre->addStretch(1);
    rows->addLayout(centre);
    rows->addStretch(1);
    scroll_->setWidget(stage);
    setMaxCardWidth(maxCardWidthUnits);
}

void AuthShell::setMaxCardWidth(double units)
{
    card_->setMaximumWidth(px(units));
}

void AuthShell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF area = rect();
    if (bar_)
        area.setTop(bar_->geometry().bottom() + 1);
    p.fillRect(area, QColor::fromRgba(AppTheme::kDarkBlue));
    p.setClipRect(area);
    const double w = area.width();
    const double h = area.height();
    // Placed by fractions of the current size, so they follow a resize.
    paintGlow(p, QPointF(area.left() + w * 0.85, area.top() - h * 0.05), w * 0.45, h * 0.45,
              QColor(255, 152, 0, 80));
    paintGlow(p, QPointF(area.left() - w * 0.05, area.bottom() + h * 0.08), w * 0.5, h * 0.5,
              QColor::fromRgba((AppTheme::kPrimary & 0x00FFFFFF) | 0xB4000000));
}

} // namespace vamlor::ui
