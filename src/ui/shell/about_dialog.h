#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>

#include <functional>

class QWidget;

namespace vamlor::ui {

// Opens links of the about dialog in the system's applications; tests
// replace it with a recorder.
std::function<void(const QUrl &)> &aboutLinkOpener();

// The about dialog: the product, its version, the update check and the
// support team's contact rows. Completes when it closes.
QCoro::Task<> showAboutDialogVamlor(QWidget *context);

} // namespace vamlor::ui
