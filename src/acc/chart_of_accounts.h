#pragma once

#include <QLatin1StringView>
#include <QString>

#include <array>

namespace vamlor::acc {

// One row of the fixed chart. Codes are what journal lines carry; the key is
// how code names an account.
struct Account {
    QLatin1StringView key;
    QLatin1StringView code;
    const char *name; // UTF-8, Arabic
    QLatin1StringView type;
};

// The fourteen accounts every pharmacy books against, in the order the trial
// balance lists them. The chart never changes at run time, so it is a
// constant table rather than data.
class ChartOfAccounts
{
public:
    static constexpr int kCount = 14;

    static const std::array<Account, kCount> &rows();

    // The code of a chart key ("CASH" gives "1010"). Callers pass constants;
    // an unknown key is a programming error (asserted) and gives "".
    static QString code(QLatin1StringView key);

    // The Arabic name of a code; the code itself when the chart lacks it.
    static QString name(const QString &code);

    // Whether the code is one of the fourteen.
    static bool contains(const QString &code);
};

} // namespace vamlor::acc
