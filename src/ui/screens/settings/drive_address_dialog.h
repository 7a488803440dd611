#pragma once

#include <QUrl>

class QWidget;

namespace vamlor::ui {

// Shown when no browser opened on the Google sign-in page: says so and gives
// the page's address, selectable and with a button that copies it, for the
// user to open in a browser of this computer while the sign-in waits. Opens
// over context's window and returns at once.
void showDriveSignInAddress(QWidget *context, const QUrl &address);

} // namespace vamlor::ui
