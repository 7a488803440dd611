/*
 * Reads the current shell's access snapshot at each call and keeps nothing, so a caller must ask
 * again after access changes.
 */
#include "ui/screens/sales/sales_page_access.h"

#include "models/sales/sales_access.h"
#include "ui/router/router.h"
#include "ui/shell/acc_shell.h"

namespace vamlor::ui {

bool salesEditDeleteShown()
{
    const auto *shell = qobject_cast<const AccShell *>(Router::instance().currentShell());
    return !shell || !shell->snapshot().isSectionHidden(models::SalesAccess::sectionKey());
}

} // namespace vamlor::ui
