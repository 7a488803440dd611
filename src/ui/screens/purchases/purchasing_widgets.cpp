/*
 * Builds the small layouts, fields and labels of the purchasing pages, and holds the checks a page
 * makes around an operation. The builders return new widgets without a parent, which the caller
 * must place in a layout or delete. The checks take a QPointer, which turns null when the page is
 * deleted, so they can be called after a wait.
 */
#include "ui/screens/purchases/purchasing_widgets.h"

#include "ui/kit/kv_input.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/kv_workspace.h"
#include "ui/shell/acc_shell.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vamlor::ui::purchasing {

// Climbs from the page itself through its parents to the nearest AccShell; with none above, or a
// null page, a default snapshot is returned.
models::StaffAccessSnapshot accessOf(const QWidget *page)
{
    for (const QWidget *w = page; w; w = w->parentWidget())
        if (const auto *shell = qobject_cast<const AccShell *>(w))
            return shell->snapshot();
    return {};
}

bool staffAtControls(const QPointer<QWidget> &page)
{
    // A deleted page counts as staff, so a caller that refuses on true also stops here.
    if (!page)
        return true;
    const models::StaffAccessSnapshot access = accessOf(page);
    return access.active().has_value() || access.isLocked();
}

QWidget *row(const QList<QWidget *> &widgets, bool stretchEnd, double gapUnits)
{
    auto *holder = new QWidget;
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(gapUnits));
    // The layout moves each widget under holder, which then deletes it.
    for (QWidget *w : widgets)
        layout->addWidget(w);
    if (stretchEnd)
        layout->addStretch(1);
    return holder;
}

QWidget *labeled(const QString &label, QWidget *field, double widthUnits)
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(4));
    auto *caption = new QLabel(label);
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(appFont(13, QFont::DemiBold));
    caption->setStyleSheet(QStringLiteral("color: #555;"));
    layout->addWidget(caption);
    layout->addWidget(field);
    // Zero leaves the width to the surrounding layout.
    if (widthUnits > 0)
        holder->setFixedWidth(px(widthUnits));
    return holder;
}

KvButton *button(const QString &label, KvBtnColor color, std::function<void()> onPressed, bool small)
{
    auto *b = new KvButton(label, std::move(onPressed));
    b->setColor(color);
    b->setSmall(small);
    return b;
}

KvInput *numberInput(const QString &value, double widthUnits)
{
    auto *input = new KvInput;
    input->setNumberFilter(true);
    input->setValue(value);
    if (widthUnits > 0)
        input->setFixedWidth(px(widthUnits));
    return input;
}

QWidget *text(const QString &value, bool bold, double sizeUnits, const QString &color)
{
    auto *label = new QLabel(value);
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(sizeUnits, bold ? QFont::Bold : QFont::Normal));
    if (!color.isEmpty())
        label->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    return label;
}

void showSections(QWidget *screen, const QList<QWidget *> &sections)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(14));
    // Sections stack from top to bottom in list order and become children of page.
    for (QWidget *w : sections)
        layout->addWidget(w);
    KvWorkspace::fill(screen, page);
}

bool toastOutcome(const QPointer<QWidget> &page, const acc::OpResult<> &result, const QString &done)
{
    // The result is not looked at once the page is gone, so false does not prove that the
    // operation failed.
    if (!page)
        return false;
    if (!result) {
        kvToast(page, result.msg(), ToastKind::error);
        return false;
    }
    kvToast(page, done, ToastKind::ok);
    return true;
}

} // namespace vamlor::ui::purchasing
