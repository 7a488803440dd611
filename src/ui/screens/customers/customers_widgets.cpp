#include "ui/screens/customers/customers_widgets.h"

#include "ui/kit/kv_workspace.h"
#include "ui/theme/ui_scale.h"

#include <QVBoxLayout>

namespace vamlor::ui::customers {

KvButton *smallButton(const QString &label, KvBtnColor color, std::function<void()> onPressed, QWidget *parent)
{
    auto *b = new KvButton(label, std::move(onPressed), parent);
    b->setColor(color);
    b->setSmall(true);
    return b;
}

QVBoxLayout *pageColumn(QWidget *page)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setSpacing(px(12));
    KvWorkspace::fill(page, body);
    return column;
}

} // namespace vamlor::ui::customers
