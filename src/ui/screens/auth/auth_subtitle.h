#pragma once

#include <QLabel>
#include <QString>

namespace vamlor::ui {

// The grey line under the logo of a sign-in page: centred, wrapped, plain text.
QLabel *makeAuthSubtitle(const QString &text);

} // namespace vamlor::ui
