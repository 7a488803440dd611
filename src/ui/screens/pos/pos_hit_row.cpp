/*
 * Keeps the labels of one hit and fills them anew for the next, with used_ and chipUsed_ recording
 * which of them the present hit has claimed. The calls go reuse(), addLine() per line, setChip()
 * if wanted, then finish(), which relies on those two marks. The labels let the mouse through, so
 * the row gets the press itself and decides by position whether the chip's action or its own runs.
 */
#include "ui/screens/pos/pos_hit_row.h"

#include "ui/theme/ui_scale.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;

namespace {

// The mask drops the alpha byte and the padding keeps six digits: 0xFF0000FF becomes #0000ff. The
// name selector keeps the border off the labels inside the row.
QString rowStyle(unsigned background)
{
    return u"#posHitRow{background:#%1;border-bottom:1px solid #EEEEEE}"_s.arg(background & 0xFFFFFF, 6, 16,
                                                                               QLatin1Char('0'));
}

} // namespace

PosHitRow::PosHitRow(std::function<void()> onTap, QWidget *parent) : QFrame(parent), onTap_(std::move(onTap))
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setObjectName(u"posHitRow"_s);
    setStyleSheet(rowStyle(background_));
    lines_ = new QVBoxLayout(this);
    lines_->setContentsMargins(px(10), px(6), px(10), px(6));
    lines_->setSpacing(px(2));
}

void PosHitRow::reuse(std::function<void()> onTap)
{
    // A row may be the one whose click led here: the click runs a copy.
    onTap_ = std::move(onTap);
    onChip_ = {};
    used_ = 0;
    chipUsed_ = false;
}

QLabel *PosHitRow::addLine(const QString &text, double sizeUnits, unsigned color, bool bold)
{
    // A label is made only when the hit has more lines than the row has labels: with two kept and
    // used_ at 2, the third call makes one, and the next hit finds it ready.
    if (used_ == labels_.size()) {
        auto *label = new QLabel;
        label->setTextFormat(Qt::PlainText);
        label->setFocusPolicy(Qt::NoFocus);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The first label shares a box with the chip and takes its spare width, which pushes the
        // chip to the end. Later labels go straight into the column.
        if (labels_.isEmpty()) {
            auto *first = new QWidget;
            firstLine_ = new QHBoxLayout(first);
            firstLine_->setContentsMargins(0, 0, 0, 0);
            firstLine_->setSpacing(px(6));
            firstLine_->addWidget(label, 1);
            first->setAttribute(Qt::WA_TransparentForMouseEvents);
            lines_->addWidget(first);
        } else {
            lines_->addWidget(label);
        }
        labels_.append(Line{label});
    }
    Line &line = labels_[used_++];
    if (line.sizeUnits != sizeUnits || line.bold != bold) {
        line.label->setFont(appFont(sizeUnits, bold ? QFont::DemiBold : QFont::Normal));
        line.sizeUnits = sizeUnits;
        line.bold = bold;
    }
    if (line.color != color) {
        line.label->setStyleSheet(
            u"color:#%1;background:transparent"_s.arg(color & 0xFFFFFF, 6, 16, QLatin1Char('0')));
        line.color = color;
    }
    line.label->setText(text);
    line.label->show();
    return line.label;
}

void PosHitRow::setChip(const QString &text, std::function<void()> onTap)
{
    // The box for the chip is made by the row's first addLine(), so a chip given before it is
    // dropped together with its action.
    if (!firstLine_)
        return;
    onChip_ = std::move(onTap);
    chipUsed_ = true;
    if (!chip_) {
        chip_ = new QLabel;
        chip_->setTextFormat(Qt::PlainText);
        chip_->setFont(appFont(10));
        chip_->setStyleSheet(
            u"color:#1E88E5;border:1px solid #1E88E5;border-radius:3px;background:white;padding:0 3px"_s);
        chip_->setAttribute(Qt::WA_TransparentForMouseEvents);
        firstLine_->addWidget(chip_);
    }
    // An inert chip is dimmed; the widget owns its effect and deletes it when
    // it is taken away.
    if (!onChip_ && !chipDim_) {
        chipDim_ = new QGraphicsOpacityEffect(chip_);
        chipDim_->setOpacity(0.5);
        chip_->setGraphicsEffect(chipDim_);
    } else if (onChip_ && chipDim_) {
        // This deletes the effect, so chipDim_ has to be cleared with it, or the next inert chip
        // would pass for dimmed through a dead pointer.
        chip_->setGraphicsEffect(nullptr);
        chipDim_ = nullptr;
    }
    chip_->setText(text);
    chip_->show();
}

void PosHitRow::setBackground(unsigned color)
{
    if (color == background_)
        return;
    background_ = color;
    setStyleSheet(rowStyle(color));
}

void PosHitRow::finish()
{
    // Hidden labels keep no text of an earlier hit for anyone to find.
    for (int i = used_; i < labels_.size(); ++i) {
        labels_[i].label->hide();
        labels_[i].label->clear();
    }
    if (chip_ && !chipUsed_) {
        chip_->hide();
        chip_->clear();
    }
}

void PosHitRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A hidden chip keeps its old place, so without chipUsed_ it would swallow presses meant for
    // the row.
    if (chip_ && chipUsed_) {
        const QRect box(chip_->mapTo(this, QPoint(0, 0)), chip_->size());
        if (box.contains(event->position().toPoint())) {
            if (onChip_) {
                const auto f = onChip_;
                f();
            }
            // A press on an inert chip ends here as well and does not run the row's action.
            return;
        }
    }
    if (onTap_) {
        const auto f = onTap_;
        f();
    }
}

} // namespace vamlor::ui
