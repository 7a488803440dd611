/*
 * Keeps each pharmacy's exchange rate: the current one in its settings and the past ones as dated
 * rows. Recording a rate updates the settings and adds a row when the rate differs from the
 * latest. RateHistory loads the rows oldest first and answers which rate held at a given time,
 * falling back to the current rate when there is no date or no history.
 */
#include "acc/accounting_db.h"
#include "acc/fx_profit.h"

#include "acc/record_helpers.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"

#include <cmath>

namespace vamlor::acc {

using js::jget;
using js::pf;
using js::truthy;

namespace {

QLatin1StringView L(const char *text)
{
    return QLatin1StringView(text);
}

using records::given;

// Oldest first by the record's date; an unreadable date compares equal.
int compareDateAsc(const js::Value &a, const js::Value &b)
{
    const double d = js::jsTime(jget(a.toMap(), L("date"))) - js::jsTime(jget(b.toMap(), L("date")));
    if (std::isnan(d) || d == 0)
        return 0;
    return d < 0 ? -1 : 1;
}

} // namespace

// Gives 0 when no pharmacy is given, which callers have to read as no rate.
double AdminBook::getCurrentRate(const Value &pharmacyId)
{
    if (pharmacyId.isNull() || pharmacyId.isUndefined())
        return 0;
    return pf(jget(getSettings(pharmacyId), L("usdRate")));
}

AccountingDB::List AdminBook::getExchangeRateHistory(const Value &pharmacyId) const
{
    return sorted(recordsOf(kRates(), pharmacyId), [](const Value &a, const Value &b) {
        return compareDateDesc(a, b, QStringLiteral("date"));
    });
}

// Loads and sorts the whole history on each dated call; for many documents, build one RateHistory
// and ask it repeatedly.
double AdminBook::getRateAt(const Value &pharmacyId, const Value &date)
{
    if (!given(date))
        return getCurrentRate(pharmacyId);
    return RateHistory::of(self(), pharmacyId).at(date);
}

// Expects rows already sorted oldest first, since at() stops at the first later one. Times and
// rates share their index.
RateHistory::RateHistory(const js::List &ascending, double current) : current_(current)
{
    times_.reserve(size_t(ascending.size()));
    rates_.reserve(size_t(ascending.size()));
    for (const js::Value &record : ascending) {
        times_.push_back(js::jsTime(jget(record.toMap(), L("date"))));
        rates_.push_back(pf(jget(record.toMap(), L("rate"))));
    }
}

RateHistory RateHistory::of(const AccountingDB &books, const js::Value &pharmacyId)
{
    // On a copy of the books the settings read writes nothing (no till password).
    const double current = const_cast<AccountingDB &>(books).getCurrentRate(pharmacyId);
    return RateHistory(sorted(books.recordsOf(AccountingDB::kRates(), pharmacyId), compareDateAsc),
                       current);
}

double RateHistory::at(bool dated, double timeMs) const
{
    if (!dated || rates_.empty())
        return current_;
    // Counts the rows that began at or before the time and takes the last of them. With 100 from
    // day 1 and 120 from day 5, day 3 gives 100, day 5 gives 120, and day 0 gives the oldest, 100.
    // An unreadable document date stops the walk at once and so also gives the oldest rate.
    size_t next = 0;
    while (next < times_.size() && !(std::isnan(times_[next]) || std::isnan(timeMs) || timeMs < times_[next]))
        ++next;
    return next > 0 ? rates_[next - 1] : rates_.front();
}

double RateHistory::at(const js::Value &date) const
{
    return at(given(date), js::jsTime(date));
}

// Like at(), but a historic rate of 0 gives way to the current one, which can itself be 0.
double RateHistory::forDocument(bool dated, double timeMs) const
{
    const double atDate = at(dated, timeMs);
    return atDate != 0 ? atDate : current_;
}

QString AdminBook::badRateMessage()
{
    return QStringLiteral("سعر الصرف يجب أن يكون رقمًا أكبر من صفر");
}

OpResult<AccountingDB::Record> AdminBook::recordExchangeRate(const Value &pharmacyId, const QString &source,
                                                            const Value &rate)
{
    Operation op(self());
    const double r = pf(rate);
    // The finite check is needed besides the sign check, because a NaN is not caught by r <= 0.
    if (!std::isfinite(r) || r <= 0)
        return OpResult<Record>::refused(badRateMessage());
    const QString src = source.isEmpty() ? QStringLiteral("manual") : source;

    // A periodic refresh that brings the same rate again adds no row: rows
    // would otherwise crowd the capped history with copies and push out the
    // rates that older documents are converted at.
    const List mine = recordsOf(kRates(), pharmacyId);
    // The first row stands for the latest because new rows are prepended below. Only that one is
    // compared, so 100, 120, 100 makes three rows. A repeat still renews the time and source in
    // the settings.
    if (!mine.isEmpty() && pf(jget(mine.first().toMap(), L("rate"))) == r) {
        Record patch;
        patch.insert(L("usdRate"), jn(r));
        patch.insert(L("rateUpdatedAt"), iso());
        patch.insert(L("rateSource"), src);
        saveSettings(pharmacyId, patch);
        return OpResult<Record>::ok(mine.first().toMap());
    }

    Record record;
    record.insert(L("id"), newId(QStringLiteral("fx")));
    record.insert(L("pharmacyId"), pharmacyId);
    record.insert(L("date"), iso());
    record.insert(L("rate"), jn(r));
    record.insert(L("source"), src);

    // The store keeps kRatesCap rows of all pharmacies; the oldest it cuts
    // leave this computer's view only.
    List list = accReadAll(kRates());
    list.prepend(record);
    accWriteAll(kRates(), list);

    // Rate and time are copied from the new row, so the settings and the history agree exactly.
    Record patch;
    patch.insert(L("usdRate"), record.value(L("rate")));
    patch.insert(L("rateUpdatedAt"), record.value(L("date")));
    patch.insert(L("rateSource"), src);
    saveSettings(pharmacyId, patch);
    return OpResult<Record>::ok(record);
}

double AdminBook::toSYP(const Value &usdAmount, const Value &rate)
{
    return pf(usdAmount) * pf(rate);
}

double AdminBook::toUSD(const Value &sypAmount, const Value &rate)
{
    // A rate that is zero, negative or not a number gives 0 instead of a division by it; 30000 at
    // 15000 gives 2.
    const double r = pf(rate);
    return r > 0 ? pf(sypAmount) / r : 0;
}

} // namespace vamlor::acc
