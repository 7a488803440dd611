/*
 * Builds a frameless grey scroll area in which a transparent holder widget carries the one page
 * body, which setBody swaps.
 */
#include "ui/kit/kv_workspace.h"

#include "ui/theme/ui_scale.h"

#include <QVBoxLayout>

namespace vamlor::ui {

KvWorkspace::KvWorkspace(QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xFFF0F0F0));
    setPalette(pal);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(true);
    viewport()->setPalette(pal);

    holder_ = new QWidget;
    holder_->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(holder_);
    layout->setContentsMargins(px(6), px(4), px(6), px(4));
    layout->setSpacing(0);
    setWidget(holder_);
}

KvWorkspace *KvWorkspace::fill(QWidget *page, QWidget *body)
{
    auto *workspace = new KvWorkspace;
    workspace->setBody(body);
    // page must not have a layout yet: Qt refuses to install a second one.
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(workspace);
    return workspace;
}

void KvWorkspace::setBody(QWidget *body)
{
    // Without this return, handing over the current body again would schedule it for deletion and
    // then lay it out as the new one.
    if (body == body_)
        return;
    auto *layout = static_cast<QVBoxLayout *>(holder_->layout());
    if (body_) {
        layout->removeWidget(body_);
        body_->deleteLater();
    }
    body_ = body;
    // Top alignment keeps a short body at its own height instead of stretching it down the page.
    if (body_)
        layout->addWidget(body_, 0, Qt::AlignTop);
}

} // namespace vamlor::ui
