/*
 * Gives the frame the rate refresh, the count of waiting writes and the sign-out by calling shared
 * services. refreshRate and pendingUploads catch what those services throw and carry on; signOut
 * lets a failure reach its caller.
 */
#include "models/shell/shell_session.h"

#include "acc/acc_bootstrap.h"
#include "acc/exchange_rate_service.h"
#include "core/async/detach.h"
#include "core/js/record_numbers.h"
#include "core/sync/outbox.h"
#include "models/providers/pharmacy_session_provider.h"
#include "models/providers/sync_status_provider.h"
#include "models/shell/open_tabs.h"

#include <QDebug>

namespace vamlor::models {

QCoro::Task<> ShellSession::refreshRate(QString pharmacyId)
{
    try {
        co_await acc::ExchangeRateService::instance().refreshRateIfNeeded(js::normPid(pharmacyId));
    } catch (...) {
        qWarning().noquote() << "the exchange rate could not be refreshed:"
                             << async::describe(std::current_exception());
    }
}

int ShellSession::pendingUploads()
{
    try {
        return sync::Outbox::current().count();
    } catch (...) {
        if (const auto status = syncStatusProvider().value())
            return status->pendingCount;
        // Neither source could answer, so 0 here means unknown rather than an empty outbox.
        return 0;
    }
}

QCoro::Task<> ShellSession::signOut()
{
    // If logout throws, the two steps below are skipped and neither the session provider nor the
    // tabs are cleared.
    co_await acc::AccBootstrap::logout();
    pharmacySessionProvider().set(std::nullopt);
    OpenTabs::instance().clear();
}

} // namespace vamlor::models
