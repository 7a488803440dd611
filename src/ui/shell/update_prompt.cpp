#include "ui/shell/update_prompt.h"

#include "core/async/detach.h"
#include "core/update/app_updater.h"
#include "core/update/update_exception.h"
#include "models/shell/shell_texts.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_toast.h"
#include "ui/theme/ui_scale.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace vamlor::ui {
namespace {

// The progress dialog's body: a bold line and a bar following the download.
QWidget *progressBody(QWidget *dialog)
{
    auto *body = new QWidget(dialog);
    body->setFixedWidth(px(340));
    auto *column = new QVBoxLayout(body);
    auto *line = new QLabel(body);
    line->setTextFormat(Qt::PlainText);
    line->setFont(appFont(14, QFont::Bold));
    auto *bar = new QProgressBar(body);
    bar->setTextVisible(false);
    column->addWidget(line);
    column->addSpacing(px(10));
    column->addWidget(bar);
    const auto follow = [line, bar] {
        const std::optional<double> p = update::AppUpdater::instance().progress();
        line->setText(models::ShellTexts::updateProgressText(p));
        if (p && *p < 1) {
            bar->setRange(0, 1000);
            bar->setValue(int(*p * 1000));
        } else {
            bar->setRange(0, 0);
        }
    };
    QObject::connect(&update::AppUpdater::instance(), &update::AppUpdater::progressChanged, body, follow);
    follow();
    return body;
}

class LockedDialog : public KvDialogOverlay
{
public:
    explicit LockedDialog(QWidget *window) : KvDialogOverlay(window, QColor::fromRgba(0x8C000000)) {}

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void keyPressEvent(QKeyEvent *event) override { event->accept(); }
};

} // namespace

QCoro::Task<> runDesktopUpdate(QWidget *context, update::DesktopRelease release)
{
    QPointer<QWidget> page(context);
    const bool yes = co_await kvConfirm(context, models::ShellTexts::updateConfirmText(release.version));
    if (!yes || !page)
        co_return;
    // Opened without waiting; kept by pointer so a failure closes this very
    // dialog and nothing stacked above it. Neither a click beside it nor
    // Escape closes it.
    QPointer<KvDialogOverlay> progress = new LockedDialog(context->window());
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("updateProgress"));
    panel->setStyleSheet(QStringLiteral("#updateProgress{background:white;border-radius:6px;}"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(px(18), px(18), px(18), px(18));
    column->addWidget(progressBody(progress));
    KvDialogOverlay::Limits limits;
    limits.maxWidth = px(380);
    limits.edgeGapX = px(20);
    limits.edgeGapY = px(20);
    progress->setPanel(panel, limits);
    progress->open();
    std::optional<QString> failure;
    try {
        co_await update::AppUpdater::instance().install(release);
    } catch (const update::UpdateException &e) {
        failure = e.message();
    } catch (...) {
        failure = QStringLiteral("تعذّر التحديث: ") + async::describe(std::current_exception());
    }
    // Still running: the installer failed, or returned without ending the
    // program (an installation already under way). The dialog that cannot be
    // closed must not stay over a program that goes on.
    if (progress)
        progress->closeWith({});
    if (failure && page)
        kvToast(page, *failure, ToastKind::error);
}

} // namespace vamlor::ui
