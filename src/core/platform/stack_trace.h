#pragma once

#include <QString>

namespace vamlor::platform {

// The call stack of the calling thread as text, one frame per line, for the
// console lines that report an error. Empty where the platform offers no way
// to read it.
class StackTrace
{
public:
    StackTrace() = delete;

    // skip: innermost frames to leave out besides this function's own.
    static QString current(int skip = 0);
};

} // namespace vamlor::platform
