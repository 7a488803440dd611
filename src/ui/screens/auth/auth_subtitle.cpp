/*
 * Builds the label without a parent, so the caller has to add it to a layout or parent that takes
 * ownership of it.
 */
#include "ui/screens/auth/auth_subtitle.h"

#include "ui/theme/ui_scale.h"

#include <QLabel>

namespace vamlor::ui {

QLabel *makeAuthSubtitle(const QString &text)
{
    auto *subtitle = new QLabel(text);
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    subtitle->setFont(appFont(14));
    subtitle->setStyleSheet(QStringLiteral("color: #666666;"));
    return subtitle;
}

} // namespace vamlor::ui
