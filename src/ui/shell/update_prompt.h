#pragma once

#include "core/update/desktop_release.h"

#include <QCoro/QCoroTask>

class QWidget;

namespace vamlor::ui {

// Asks, then downloads and installs the release with a progress dialog that
// cannot be closed; a failure closes that dialog (exactly it) and shows its
// message as an error toast. Returns when declined or failed.
QCoro::Task<> runDesktopUpdate(QWidget *context, update::DesktopRelease release);

} // namespace vamlor::ui
