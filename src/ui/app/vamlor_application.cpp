/*
 * Wraps Qt's event delivery so that an escaping exception ends in a report.
 */
#include "ui/app/vamlor_application.h"

#include "ui/app/toolkit_error_handler.h"

namespace vamlor::ui {

// QApplication keeps the reference to argc, so argc and argv must outlive this object.
VamlorApplication::VamlorApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool VamlorApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ToolkitErrorHandler::reportEventException(std::current_exception(), receiver, event);
        return false;
    }
}

} // namespace vamlor::ui
