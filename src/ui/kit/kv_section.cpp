#include "ui/kit/kv_section.h"

#include "models/access/staff_access_scope.h"
#include "ui/kit/kv_emoji_label.h"
#include "ui/kit/staff_scope_watcher.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vamlor::ui {

namespace {

constexpr QRgb kFrame = 0xFFB9C7D3;
// The title bar's text size and padding when no table style says otherwise.
constexpr double kTitleSize = 14;
constexpr double kTitlePadH = 8;
constexpr double kTitlePadV = 3;

} // namespace

KvSection::KvSection(QWidget *body, const QString &title, QWidget *parent) : QWidget(parent), body_(body)
{
    auto *outer = new QVBoxLayout(this);
    // One pixel all round for the frame.
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);

    header_ = new QWidget(this);
    headerLayout_ = new QHBoxLayout(header_);
    // The bottom pixel is the title bar's line.
    headerLayout_->setContentsMargins(px(kTitlePadH), px(kTitlePadV), px(kTitlePadH), px(kTitlePadV) + 1);
    headerLayout_->setSpacing(px(6));
    // Titles open with an emoji: drawn from its shared picture, it is not
    // unpacked each time the wrapped title is measured.
    titleLabel_ = new KvEmojiLabel(QString(), header_);
    QFont titleFont = appFont(kTitleSize, QFont::DemiBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, pxF(0.2));
    titleLabel_->setFont(titleFont);
    // After the font, which the emoji is measured in.
    titleLabel_->setLeadText(title);
    QPalette pal = titleLabel_->palette();
    pal.setColor(QPalette::WindowText, QColor(0xFFFFFFFF));
    titleLabel_->setPalette(pal);
    titleLabel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    headerLayout_->addWidget(titleLabel_, 1);
    outer->addWidget(header_);

    bodyHolder_ = new QWidget(this);
    bodyLayout_ = new QVBoxLayout(bodyHolder_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    bodyLayout_->setSpacing(0);
    outer->addWidget(bodyHolder_, 1);
    placeBody();

    scopeWatcher_ = new StaffScopeWatcher(this);
    connect(scopeWatcher_, &StaffScopeWatcher::changed, this, &KvSection::applyScope);
    applyScope();
}

void KvSection::setTitle(const QString &title)
{
    if (title == titleLabel_->leadText())
        return;
    titleLabel_->setLeadText(title);
    applyScope();
}

QString KvSection::title() const
{
    return titleLabel_->leadText();
}

void KvSection::setHeaderColor(const QColor &color)
{
    if (color == headerColor_)
        return;
    headerColor_ = color;
    update();
}

QColor KvSection::headerBorderFor(const QColor &headerColor)
{
    if (headerColor.rgba() == 0xFFD32F2F)
        return QColor(0xFFA72525);
    if (headerColor.rgba() == 0xFF607D8B)
        return QColor(0xFF455A64);
    return QColor(0xFF1F5FA3);
}

void KvSection::setTrailing(QWidget *trailing)
{
    if (trailing == trailing_)
        return;
    if (trailing_) {
        headerLayout_->removeWidget(trailing_);
        trailing_->deleteLater();
    }
    trailing_ = trailing;
    if (trailing_)
        headerLayout_->addWidget(trailing_, 0, Qt::AlignVCenter);
}

void KvSection::setBodyPadding(const QMarginsF &units)
{
    bodyLayout_->setContentsMargins(px(units.left()), px(units.top()), px(units.right()), px(units.bottom()));
}

void KvSection::setFlexBody(bool flex)
{
    if (flex == flexBody_)
        return;
    flexBody_ = flex;
    placeBody();
}

void KvSection::placeBody()
{
    if (!body_)
        return;
    if (flexBody_) {
        if (!bodyScroll_) {
            bodyScroll_ = new QScrollArea(bodyHolder_);
            bodyScroll_->setFrameShape(QFrame::NoFrame);
            bodyScroll_->setWidgetResizable(true);
            bodyScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        bodyLayout_->removeWidget(body_);
        bodyScroll_->setWidget(body_);
        bodyLayout_->addWidget(bodyScroll_);
        bodyScroll_->show();
    } else {
        if (bodyScroll_) {
            bodyScroll_->takeWidget();
            bodyLayout_->removeWidget(bodyScroll_);
            bodyScroll_->hide();
        }
        body_->setParent(bodyHolder_);
        bodyLayout_->addWidget(body_);
        // A body not hidden on purpose shows with the section. Shown at once
        // under a section not yet on screen, it would lay itself out at no
        // width first, measuring every wrapped text in it for nothing.
        if (bodyHolder_->isVisible() || body_->testAttribute(Qt::WA_WState_ExplicitShowHide))
            body_->show();
    }
}

void KvSection::applyScope()
{
    const models::StaffAccessScope *scope = scopeWatcher_->scope();
    const bool hidden = scope && scope->hidesSectionTitled(titleLabel_->leadText());
    if (hidden == hiddenByScope_)
        return;
    hiddenByScope_ = hidden;
    // A section that is its own window shows only when asked to.
    if (!isWindow())
        QWidget::setVisible(wantedVisible_ && !hiddenByScope_);
}

void KvSection::setVisible(bool visible)
{
    wantedVisible_ = visible;
    if (visible && scopeWatcher_) {
        // The section may have been placed under a page only now.
        scopeWatcher_->refresh();
        const models::StaffAccessScope *scope = scopeWatcher_->scope();
        hiddenByScope_ = scope && scope->hidesSectionTitled(titleLabel_->leadText());
    }
    QWidget::setVisible(wantedVisible_ && !hiddenByScope_);
}

void KvSection::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xFFFFFFFF));
    const QRect bar = header_->geometry();
    p.fillRect(bar, headerColor_);
    p.fillRect(QRect(bar.left(), bar.bottom(), bar.width(), 1), headerBorderFor(headerColor_));
    p.setPen(QPen(QColor(kFrame), 1));
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace vamlor::ui
