/*
 * Small helpers shared by the settings sections: they wrap a body in a titled frame, lay widgets
 * out in columns or wrapping lines, pick badge colours and turn a result into a toast. Gaps are
 * given in layout units and pass through px() on their way to the layouts.
 */
#include "ui/screens/settings/settings_parts.h"

#include "ui/kit/kv_flow_layout.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/kv_wrapped_label.h"
#include "ui/theme/ui_scale.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vamlor::ui::settings_parts {

QWidget *section(QWidget *body, const QString &title)
{
    auto *s = new KvSection(body, title);
    s->setBodyPadding(QMarginsF(8, 8, 8, 8));
    return s;
}

// The layout is installed on the widget at once, so the widget must not have a layout yet.
QVBoxLayout *column(QWidget *body, double gapUnits)
{
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(gapUnits));
    return layout;
}

QLabel *note(const QString &text)
{
    return kvWrappedLabel(text, nullptr, 12, QColor::fromRgba(kGrey));
}

// Only the gap within a line is the caller's choice; the gap between wrapped lines is fixed at 6
// units.
QWidget *flow(const QList<QWidget *> &widgets, double gapUnits)
{
    auto *holder = new QWidget;
    auto *layout = new KvFlowLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setItemSpacing(px(gapUnits));
    layout->setLineSpacing(px(6));
    for (QWidget *w : widgets)
        layout->addWidget(w);
    return holder;
}

// Position 6 gives 6 % 5 = 1, so green. The position must not be negative, because % keeps the
// sign and the index would fall before the table.
KvBadgeKind categoryBadgeKind(int position)
{
    static constexpr KvBadgeKind kCycle[] = {KvBadgeKind::blue, KvBadgeKind::green, KvBadgeKind::orange,
                                             KvBadgeKind::gray, KvBadgeKind::red};
    return kCycle[position % 5];
}

bool toastResult(const QPointer<QWidget> &page, const acc::OpResult<QString> &result)
{
    if (!page)
        return false;
    if (!result) {
        kvToast(page, result.msg(), ToastKind::error);
        return false;
    }
    kvToast(page, result.value(), ToastKind::ok);
    return true;
}

} // namespace vamlor::ui::settings_parts
