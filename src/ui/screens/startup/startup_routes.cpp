/*
 * Registers one route whose handler builds a BooksUnavailableScreen from the problem start-up
 * recorded and the saved backup folder. Navigation goes back through the same router.
 */
#include "ui/screens/startup/startup_routes.h"

#include "core/settings/local_prefs.h"
#include "ui/app/startup.h"
#include "ui/router/router.h"
#include "ui/screens/startup/books_unavailable_screen.h"

namespace vamlor::ui {

using models::BooksUnavailableModel;

namespace {

// The local backup folder chosen in the settings, if any.
const QString kBackupFolderPref = QStringLiteral("vamlor_backup_dir");

} // namespace

void registerStartupRoutes(Router &router)
{
    Router *const target = &router;
    const AuthNavigate go = [target](const QString &location) { target->go(location); };
    router.registerRoute(BooksUnavailableModel::location(), [go](const models::RouteMatch &) -> QWidget * {
        // Read each time the page opens, not at registration. Without a recorded problem the page
        // gets default Facts rather than failing.
        const BooksUnavailableModel::Facts facts =
            Startup::booksProblem().value_or(BooksUnavailableModel::Facts{});
        BooksUnavailableModel model(facts, settings::LocalPrefs::instance().readNow(kBackupFolderPref));
        return new BooksUnavailableScreen(std::move(model), &Startup::resumeLocalStore, go);
    });
}

} // namespace vamlor::ui
