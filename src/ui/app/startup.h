#pragma once

#include "models/startup/books_unavailable_model.h"
#include "ui/app/startup_hooks.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace vamlor::ui {

class VamlorApp;

// The program's start-up, one function per step; main takes them in order
// inside guard(). Each guarded step catches its own failure, reports it on the
// console and lets start-up go on. Books that cannot be opened or loaded are
// the exception to going on as usual: the sync engine and the automatic
// backups would then work from empty books (uploading their emptiness,
// rotating good backups away), so they stay off and the window opens on the
// books page, which says what happened and offers the ways out.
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
    // The theme, right to left, with the toolkit's own texts in Arabic and
    // its number forms in US English.
    static void applyTheme();
    // 3. Guarded: the local database (with the outbox), then the accounting
    // store. On failure: "LOCALDB FAILED: ", the error, a line break, the
    // stack, and booksProblem() says what went wrong; when the database fails
    // the store is not loaded.
    static QCoro::Task<> openLocalStore();
    // What the last openLocalStore() could not do; none when the books are
    // open and loaded.
    static std::optional<models::BooksUnavailableModel::Facts> &booksProblem();
    // 4, in place of startBackgroundWork() when booksProblem() is set: the
    // window will open on the books page.
    static void openBooksPage();
    // The books page's actions: moves the database file aside first when
    // asked, then step 3 again; once the books are open, step 4 follows.
    // Gives none then, else what still went wrong.
    static QCoro::Task<std::optional<models::BooksUnavailableModel::Facts>> resumeLocalStore(bool setAside);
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
