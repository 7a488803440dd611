/*
 * Builds the bottom bar of the frame and the update chip inside it. The chip follows the
 * AppUpdater singleton: its signals lead to refresh(), which reads the updater's state afresh, and
 * a click hands the available release to runDesktopUpdate(). The badge follows the sync status
 * provider in the same way, through a watcher that rewrites its text. Neither keeps a copy of the
 * state it shows.
 */
#include "ui/shell/shell_status_bar.h"

#include "core/async/detach.h"
#include "core/update/app_updater.h"
#include "models/providers/sync_status_provider.h"
#include "models/shell/shell_texts.h"
#include "ui/shell/update_prompt.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace vamlor::ui {
namespace {

class Grip : public QWidget
{
public:
    explicit Grip(QWidget *parent) : QWidget(parent) { setFixedSize(px(10), px(10)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        for (int i = 0; i < 3; ++i) {
            // Dot centres lie at 1.5, 4.5 and 7.5 units on both axes; with a radius of 0.9 the
            // pattern spans 0.6 to 8.4 and so fits the 10-unit widget.
            for (int j = 0; j < 3; ++j)
                p.drawEllipse(QPointF(pxF(1.5 + 3 * i), pxF(1.5 + 3 * j)), pxF(0.9), pxF(0.9));
        }
    }
};

QLabel *whiteText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps any markup in the string from being interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(14, QFont::Bold));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    return label;
}

} // namespace

UpdateChip::UpdateChip(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setFont(appFont(13));
    setLayoutDirection(Qt::RightToLeft);
    setContentsMargins(px(8), px(1), px(8), px(1));
    setStyleSheet(QStringLiteral("QLabel{background:#ffb300;color:#222222;border-radius:3px;}"));
    update::AppUpdater &updater = update::AppUpdater::instance();
    connect(&updater, &update::AppUpdater::availableChanged, this, &UpdateChip::refresh);
    connect(&updater, &update::AppUpdater::progressChanged, this, &UpdateChip::refresh);
    // The signals report later changes only, so the state at construction has to be read here.
    refresh();
}

void UpdateChip::refresh()
{
    const update::AppUpdater &updater = update::AppUpdater::instance();
    const auto release = updater.available();
    // Without a release the chip is hidden and its old text and tooltip stay as they are; release
    // must not be dereferenced past that point.
    setVisible(release.has_value());
    if (!release)
        return;
    setText(models::ShellTexts::updateChipText(release->version, updater.progress()));
    setToolTip(models::ShellTexts::updateChipTooltip(updater.currentVersion(), release->version));
    setCursor(updater.progress() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void UpdateChip::mouseReleaseEvent(QMouseEvent *event)
{
    const update::AppUpdater &updater = update::AppUpdater::instance();
    // A running download also blocks the click, so a second click cannot start the update again;
    // refresh() shows the arrow cursor in that same state.
    if (event->button() != Qt::LeftButton || updater.progress() || !updater.available())
        return;
    async::detach(runDesktopUpdate(this, *updater.available()));
}

ShellStatusBar::ShellStatusBar(QWidget *parent) : QWidget(parent)
{
    setLayoutDirection(Qt::LeftToRight);
    // 22 units, or the height of its text where the font needs more.
    setFixedHeight(qMax(px(22), QFontMetrics(appFont(14, QFont::Bold)).height() + 3));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(px(8), 0, px(8), 0);
    row->setSpacing(0);
    row->addWidget(new Grip(this), 0, Qt::AlignVCenter);
    row->addSpacing(px(6));
    QLabel *hints = whiteText(models::ShellTexts::keyHints(), this);
    hints->setLayoutDirection(Qt::RightToLeft);
    hints->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    hints->setMinimumWidth(0);
    // Ignored drops the text's own width from the layout, so long hints cannot force the window
    // wider. With stretch 1 the label takes whatever is left over, which also pushes the chip and
    // the badge to the right end.
    hints->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(hints, 1);
    chip_ = new UpdateChip(this);
    row->addWidget(chip_);
    row->addSpacing(px(10));
    badge_ = whiteText(QString(), this);
    badge_->setLayoutDirection(Qt::RightToLeft);
    badge_->setToolTip(models::ShellTexts::syncBadgeTooltip());
    row->addWidget(badge_);
    // The badge starts out empty and gets its text from this watcher alone.
    models::syncStatusProvider().watch(this, [this](const sync::SyncStatus &status) {
        badge_->setText(models::ShellTexts::syncBadgeText(status));
    });
}

void ShellStatusBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(0xFF4A5764));
}

} // namespace vamlor::ui
