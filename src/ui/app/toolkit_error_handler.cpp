#include "ui/app/toolkit_error_handler.h"

#include "core/async/detach.h"
#include "core/platform/stack_trace.h"
#include "ui/app/console_log.h"

#include <QByteArray>
#include <QEvent>
#include <QMetaEnum>
#include <QObject>

namespace vamlor::ui {
namespace {

QtMessageHandler g_previous = nullptr;
bool g_installed = false;

} // namespace

void ToolkitErrorHandler::install()
{
    if (g_installed)
        return;
    g_previous = qInstallMessageHandler(&ToolkitErrorHandler::handle);
    g_installed = true;
}

void ToolkitErrorHandler::uninstall()
{
    if (!g_installed)
        return;
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
    g_installed = false;
}

bool ToolkitErrorHandler::isToolkitMessage(QtMsgType type, const QMessageLogContext &context)
{
    if (type != QtCriticalMsg && type != QtFatalMsg)
        return false;
    // Our targets are built with the message context, so our own messages
    // name their file; Qt's release libraries leave it out. Qt's categorised
    // messages are the toolkit's whatever their context.
    const bool qtCategory = context.category && QByteArray(context.category).startsWith("qt.");
    return qtCategory || !context.file;
}

void ToolkitErrorHandler::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Qt ends the process after a fatal message only once the handler has
    // returned, so both lines are out before it goes.
    if (g_previous)
        g_previous(type, context, message);
    else
        ConsoleLog::print(qFormatLogMessage(type, context, message));
    if (isToolkitMessage(type, context))
        ConsoleLog::print(QLatin1String(ConsoleLog::kToolkitError) + message + QLatin1Char('\n')
                          + platform::StackTrace::current(1));
}

void ToolkitErrorHandler::report(const QString &error, const QString &dump)
{
    ConsoleLog::print(dump);
    ConsoleLog::print(QLatin1String(ConsoleLog::kToolkitError) + error + QLatin1Char('\n')
                      + platform::StackTrace::current(1));
}

void ToolkitErrorHandler::reportEventException(const std::exception_ptr &error, QObject *receiver, QEvent *event)
{
    const QString what = async::describe(error);
    const QString eventName = event ? QString::fromLatin1(QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type()))
                                    : QString();
    const QString receiverName = receiver ? QString::fromLatin1(receiver->metaObject()->className()) : QString();
    const QString objectName = receiver ? receiver->objectName() : QString();
    QString dump = QStringLiteral("Exception caught while delivering an event\n  event: %1\n  receiver: %2")
                       .arg(eventName.isEmpty() ? QStringLiteral("-") : eventName,
                            receiverName.isEmpty() ? QStringLiteral("-") : receiverName);
    if (!objectName.isEmpty())
        dump += QStringLiteral(" \"%1\"").arg(objectName);
    dump += QStringLiteral("\n  error: ") + what;
    report(what, dump);
}

} // namespace vamlor::ui
