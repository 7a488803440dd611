/*
 * Builds the panel shown in place of a page the current account may not open. The constructor lays
 * out an icon, a headline and a fixed hint; only the headline changes later, rebuilt by setName()
 * and read back by message().
 */
#include "ui/shell/blocked_page.h"

#include "ui/theme/ui_scale.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace vamlor::ui {
namespace {

// The label belongs to the given parent. Plain text format keeps any markup in a section name from
// being interpreted.
QLabel *centred(const QString &text, double size, int weight, QRgb colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(size, weight));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    label->setPalette(pal);
    return label;
}

} // namespace

BlockedPage::BlockedPage(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("blockedPanel"));
    // The id selector keeps the border off the labels inside, which are QFrames too.
    panel->setStyleSheet(QStringLiteral("#blockedPanel{background:white;border:1px solid #b9c7d3;}"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(px(24), px(40), px(24), px(24));
    column->setSpacing(px(10));
    column->addWidget(centred(QStringLiteral("🚫"), 40, QFont::Normal, 0xFF555555, panel));
    line_ = centred(QString(), 15, QFont::Bold, 0xFF555555, panel);
    column->addWidget(line_);
    column->addWidget(centred(QStringLiteral("تواصل مع صاحب الصيدلية لطلب تفعيل هذه الصلاحية."), 13, QFont::Normal,
                              0xFF888888, panel));
    column->addStretch(1);
    outer->addWidget(panel);
    // Fills the headline at once, so message() is meaningful before a name is known.
    setName(std::nullopt);
}

void BlockedPage::setName(const std::optional<QString> &name)
{
    QString text = QStringLiteral("هذا القسم غير متاح لحسابك الحالي");
    // A missing or empty name leaves the sentence without brackets.
    if (name && !name->isEmpty())
        text += QStringLiteral(" (") + *name + u')';
    line_->setText(text);
}

QString BlockedPage::message() const
{
    return line_->text();
}

} // namespace vamlor::ui
