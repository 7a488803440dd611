/*
 * Builds a page of two centred labels, a title and the location text, from an optional route
 * match. With a match, the title, object name and argument come from it; without one, a fixed
 * message takes the title's place. Everything is set in the constructor, and the title is
 * afterwards read back from its label.
 */
#include "ui/router/placeholder_page.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/ui_scale.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vamlor::ui {

PlaceholderPage::PlaceholderPage(const std::optional<models::RouteMatch> &match, const QString &location,
                                 QWidget *parent)
    : QWidget(parent)
{
    // Without a match the object name stays empty and argument_ stays nullopt.
    if (match) {
        setObjectName(match->route.page);
        argument_ = match->argument;
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(pxMargins(24, 24, 24, 24));
    layout->setSpacing(px(8));
    // This stretch and the one added last share the spare height, which keeps the labels in the
    // vertical middle.
    layout->addStretch();

    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    title_->setFont(appFont(24, QFont::Bold));
    title_->setText(match ? match->route.title : QStringLiteral("لا توجد صفحة لهذا العنوان"));
    layout->addWidget(title_);

    // Locations are left to right inside the right-to-left page.
    auto *where = new QLabel(this);
    where->setTextFormat(Qt::PlainText);
    where->setAlignment(Qt::AlignCenter);
    where->setLayoutDirection(Qt::LeftToRight);
    where->setFont(appFont(13));
    where->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(AppTheme::kTextSecondary).name()));
    where->setText(QChar(0x2066) + location + QChar(0x2069));
    layout->addWidget(where);
    layout->addStretch();
}

QString PlaceholderPage::title() const
{
    return title_->text();
}

} // namespace vamlor::ui
