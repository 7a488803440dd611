#pragma once

#include <QString>

#include <functional>

namespace vamlor::models {

// What every way into a pharmacy's books does once the pharmacy is known
// (restored at start, signed in, registered): money is shown in that
// pharmacy's currency from then on.
class SessionStart
{
public:
    SessionStart() = delete;

    // The currency symbol of a pharmacy's settings ("ل.س" when the setting is
    // empty or absent). Set by start-up once the accounting store exists;
    // while unset the symbol is left as it is.
    static std::function<QString(const QString &pharmacyId)> currencySymbolFor;

    // Points money() at the pharmacy's currency symbol.
    static void applyCurrencyOf(const QString &pharmacyId);
};

} // namespace vamlor::models
