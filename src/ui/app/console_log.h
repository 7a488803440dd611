#pragma once

#include <QString>

#include <functional>

namespace vamlor::ui {

// The console lines of start-up and of the error guards. The console is the
// program's only log; these lines bypass Qt's message handler, which the
// toolkit error guard itself takes over.
class ConsoleLog
{
public:
    ConsoleLog() = delete;

    static constexpr auto kUncaught = "UNCAUGHT: ";
    static constexpr auto kLocalDbFailed = "LOCALDB FAILED: ";
    static constexpr auto kSyncStartFailed = "SYNC START FAILED: ";
    static constexpr auto kToolkitError = "QT ERROR: ";

    // Writes the text and a line break to standard error at once.
    static void print(const QString &text);
    // Tests catch the lines here; an empty sink restores standard error.
    static void setSink(std::function<void(const QString &)> sink);
};

} // namespace vamlor::ui
