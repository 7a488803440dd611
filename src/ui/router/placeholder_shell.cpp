/*
 * Stacks a title bar over the router's navigator and keeps the bar's title in step with the
 * location. The router fills the navigator itself; this widget only hosts it and listens to
 * locationChanged. The title label starts empty and gets its text from the first signal, which the
 * router emits after the frame and its page are in place.
 */
#include "ui/router/placeholder_shell.h"

#include "ui/router/router.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vamlor::ui {

PlaceholderShell::PlaceholderShell(QWidget *navigator, Router &router, QWidget *parent)
    : QWidget(parent), router_(router)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(this);
    AppTheme::setRole(bar, AppTheme::Role::appBar);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(pxMargins(16, 10, 16, 10));
    auto *product = new QLabel(QStringLiteral("VAMLOR"), bar);
    product->setTextFormat(Qt::PlainText);
    product->setFont(appFont(18, QFont::ExtraBold));
    title_ = new QLabel(bar);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(appFont(16, QFont::Bold));
    barLayout->addWidget(product);
    barLayout->addSpacing(px(24));
    barLayout->addWidget(title_);
    barLayout->addStretch();
    layout->addWidget(bar);

    // The navigator arrives without a parent; the stretch of 1 gives it all the height the bar
    // leaves.
    navigator->setParent(this);
    layout->addWidget(navigator, 1);

    connect(&router_, &Router::locationChanged, this, &PlaceholderShell::showTitleOf);
}

QString PlaceholderShell::pageTitle() const
{
    return title_->text();
}

void PlaceholderShell::showTitleOf(const QString &location)
{
    // A location outside the frame leaves the title as it was. Such a signal can still arrive
    // here, because the router drops a frame with deleteLater and emits before the deletion has
    // happened.
    if (const auto match = router_.table().match(location); match && match->route.inShell)
        title_->setText(match->route.title);
}

} // namespace vamlor::ui
