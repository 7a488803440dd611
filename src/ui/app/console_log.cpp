/*
 * Hands each console line to a replaceable sink when one is set, otherwise writes it to standard
 * error as UTF-8.
 */
#include "ui/app/console_log.h"

#include <QByteArray>

#include <cstdio>

namespace vamlor::ui {
namespace {

// Built on first use, so a line printed during another static's initialisation still finds it.
std::function<void(const QString &)> &sink()
{
    static std::function<void(const QString &)> current;
    return current;
}

} // namespace

void ConsoleLog::print(const QString &text)
{
    if (const auto &target = sink()) {
        target(text);
        return;
    }
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void ConsoleLog::setSink(std::function<void(const QString &)> target)
{
    sink() = std::move(target);
}

} // namespace vamlor::ui
