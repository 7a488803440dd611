/*
 * Builds a page's workspace and a separate column widget, which has no parent until the caller
 * hands it to the workspace.
 */
#include "ui/kit/kv_page_body.h"

#include "ui/kit/kv_workspace.h"
#include "ui/theme/ui_scale.h"

#include <QVBoxLayout>

namespace vamlor::ui {

KvPageBody kvPageBody(QWidget *page)
{
    KvWorkspace *workspace = KvWorkspace::fill(page, nullptr);
    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(px(6));
    return {workspace, body, v};
}

} // namespace vamlor::ui
