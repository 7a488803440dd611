#pragma once

#include "core/update/desktop_release.h"

#include <QCoro/QCoroTask>

class QWidget;

namespace vamlor::ui {

// Asks, then downloads and installs the release with a progress dialog that
// cannot be closed; a failure closes that dialog (exactly it) and shows its
// message as an error toast. Returns when declined, failed, or when the
// installer came back without ending the program (the dialog closed then too).
QCoro::Task<> runDesktopUpdate(QWidget *context, update::DesktopRelease release);

} // namespace vamlor::ui
