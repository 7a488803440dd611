#pragma once

#include "ui/app/startup_hooks.h"

#include <QCoro/QCoroTask>

#include <exception>

namespace vamlor::ui {

class VamlorApp;

// The program's start-up, one function per step; main takes them in order
// inside guard(). Each guarded step catches its own failure, reports it on the console
// and lets start-up go on: a database that cannot be opened still lets the
// sync engine, the updater and the window start, and the user reaches the
// splash page with an empty store.
//
// UI thread only; needs the application object.
class Startup
{
public:
    Startup() = delete;

    // The running program's version, given to the updater.
    static constexpr auto kVersion = "1.2.19";

    static StartupHooks &hooks();

    // 1. The toolkit error guard.
    static void bindToolkit();
    // 2. The application font and the text symbol font; never fails.
    static QCoro::Task<> loadFonts();
    // The theme, right to left, with the toolkit's own texts in US English.
    static void applyTheme();
    // 3. Guarded: the local database (with the outbox), then the accounting
    // store. On failure: "LOCALDB FAILED: ", the error, a line break, the
    // stack; when the database fails the store is not loaded.
    static QCoro::Task<> openLocalStore();
    // 4. Guarded: the sessions, the sync engine, then the backup engine. On
    // failure: "SYNC START FAILED: " and the error; when the sync engine
    // fails the backup engine does not start.
    static void startBackgroundWork();
    // 5. The updater, with the running version.
    static void startUpdater();
    // 6. Select-all-on-focus, then the root window at the first location.
    static void installSelectAll();
    // The window deletes itself when closed.
    static VamlorApp *showRootWindow();

    // Waits for body; what escapes it is printed as "UNCAUGHT: ".
    static QCoro::Task<> guard(QCoro::Task<> body);

    // "UNCAUGHT: ", the error, a line break and the stack.
    static void reportUncaught(const std::exception_ptr &error);
};

} // namespace vamlor::ui
