/*
 * Picks the lines of a posting that carry an amount and compares the sums of their two sides. The
 * sums take a list as given, so kept comes first: a line with only a debit of -5 is dropped there
 * but would count in debits.
 */
#include "acc/journal_lines.h"

#include "core/js/js_values.h"

#include <cmath>

namespace vamlor::acc {

using namespace Qt::Literals::StringLiterals;

namespace {

// Only NaN becomes 0; a negative amount comes back unchanged and fails the caller's test against
// 0.
double positivePart(const js::Value &amount)
{
    const double v = js::parseFloatJs(amount);
    return std::isnan(v) ? 0.0 : v;
}

} // namespace

js::List JournalLines::kept(const js::Value &lines)
{
    js::List out;
    if (!lines.isArray())
        return out;
    for (const js::Value &line : lines.toArray()) {
        if (!line.isMap())
            continue;
        const js::Record l = line.toMap();
        if (positivePart(js::jget(l, "debit"_L1)) > 0 || positivePart(js::jget(l, "credit"_L1)) > 0)
            out.append(line);
    }
    return out;
}

double JournalLines::debits(const js::List &lines)
{
    double sum = 0;
    for (const js::Value &line : lines)
        sum += js::pf(js::jget(line.toMap(), "debit"_L1));
    return sum;
}

double JournalLines::credits(const js::List &lines)
{
    double sum = 0;
    for (const js::Value &line : lines)
        sum += js::pf(js::jget(line.toMap(), "credit"_L1));
    return sum;
}

// An empty list balances, 0 against 0; 100 against 99.98 does not.
bool JournalLines::balanced(const js::List &lines)
{
    // Written so that a NaN difference (infinite amounts on both sides) is
    // not taken for a balanced entry.
    return std::fabs(debits(lines) - credits(lines)) <= kTolerance;
}

} // namespace vamlor::acc
