#pragma once

#include <QString>
#include <QtGlobal>

#include <exception>

class QEvent;
class QObject;

namespace vamlor::ui {

// The toolkit's error reports: Qt's own critical and fatal messages and the
// exceptions that escape event handlers. Each goes to the console twice: first
// the standard dump of its details, then one line "QT ERROR: " with the error,
// a line break and the stack.
//
// Messages of our own code (they carry their source file, which Qt's own
// messages do not) keep their ordinary output only.
class ToolkitErrorHandler
{
public:
    ToolkitErrorHandler() = delete;

    // Takes over Qt's message handler, keeping the previous one for the
    // standard dump. Installing twice changes nothing.
    static void install();
    // Undoes install (tests).
    static void uninstall();

    // An error that the toolkit caught: standard dump, then the prefixed line.
    static void report(const QString &error, const QString &dump);
    // An exception that escaped the delivery of event to receiver.
    static void reportEventException(const std::exception_ptr &error, QObject *receiver, QEvent *event);

    // Whether a message came from the toolkit rather than from our code.
    static bool isToolkitMessage(QtMsgType type, const QMessageLogContext &context);

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);
};

} // namespace vamlor::ui
