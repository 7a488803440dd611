#include "models/auth/session_start.h"

#include "core/format/money.h"

namespace vamlor::models {

std::function<QString(const QString &pharmacyId)> SessionStart::currencySymbolFor;

void SessionStart::applyCurrencyOf(const QString &pharmacyId)
{
    // A copy, so a hook replaced while it runs stays alive.
    const auto lookup = currencySymbolFor;
    if (lookup)
        format::setCurrentCurrencySymbol(lookup(pharmacyId));
}

} // namespace vamlor::models
