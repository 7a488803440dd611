/*
 * Ties the settings address to a function that makes a new page for the current pharmacy each time
 * it is called, and sets the backup section into that page before handing it over.
 */
#include "ui/screens/settings/settings_routes.h"

#include "models/access/current_session.h"
#include "ui/router/router.h"
#include "ui/screens/purchases/purchasing_widgets.h"
#include "ui/screens/settings/settings_backup.h"
#include "ui/screens/settings/settings_screen.h"

namespace vamlor::ui {

void registerSettingsRoutes(Router &router)
{
    router.registerRoute(QStringLiteral("/app/settings"), [](const models::RouteMatch &) -> QWidget * {
        auto *page = new SettingsScreen(models::CurrentSession::currentAccPid());
        // A QPointer, because the backup model keeps the function that captures it and may call it
        // later.
        QPointer<QWidget> owner(page);
        page->setBackupSection(new SettingsBackupSection(
            models::BackupCopies([owner] { return purchasing::staffAtControls(owner); })));
        return page;
    });
}

} // namespace vamlor::ui
