/*
 * Shows and changes a pharmacy's dollar rate, with the admin book as the lasting store and three
 * members holding what was last read from it. A typed text passes the repeat check, access() and
 * parseRate() before it is recorded as manual, and refresh() then brings the members back in line
 * with the store. The live fetch is a static coroutine that touches no member, so its caller has
 * to refresh afterwards.
 */
#include "models/settings/rate_model.h"

#include "acc/acc_error.h"
#include "acc/admin_book.h"
#include "acc/exchange_rate_service.h"
#include "acc/views/settings_view.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/kit/number_reader.h"
#include "models/settings/settings_model.h"

#include <limits>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::OpResult;
using acc::SettingsView;

RateModel::RateModel(js::Value pharmacyId, StaffAtControls staffAtControls)
    : pid_(std::move(pharmacyId)), staffAtControls_(std::move(staffAtControls))
{
    refresh();
}

// An empty staffAtControls_ counts as nobody at the controls, so a model built without it accepts
// changes. The function is asked at each call, not remembered.
OpResult<> RateModel::access() const
{
    if (staffAtControls_ && staffAtControls_())
        return OpResult<>::refused(SettingsModel::ownerOnlyMessage());
    return OpResult<>::ok();
}

void RateModel::refresh()
{
    const SettingsView s(acc::adminBook().getSettings(pid_));
    fieldText_ = s.usdRateText();
    // Setting both to the same text means leaving the untouched field is no change: typed() finds
    // its text equal to lastText_ and records nothing.
    lastText_ = fieldText_;
    autoFetch_ = s.rateAutoFetch();
}

std::optional<double> RateModel::parseRate(const QString &text)
{
    // A rate beyond the books' limit (an infinity above all) would turn every
    // dollar figure into nonsense: it is refused like 0.
    const std::optional<double> v = NumberReader::leading(text, std::numeric_limits<double>::quiet_NaN());
    // The NaN handed to the reader fails every comparison, so the negated test turns it away with
    // 0 and negatives; writing *v <= 0 instead would let NaN through.
    if (!v || !(*v > 0))
        return std::nullopt;
    return v;
}

QString RateModel::badRateMessage()
{
    return u"أدخل سعرًا صحيحًا أكبر من صفر"_s;
}

std::optional<OpResult<QString>> RateModel::typed(const QString &text)
{
    if (text == lastText_)
        return std::nullopt;
    if (const OpResult<> allowed = access(); !allowed)
        return OpResult<QString>::refusalOf(allowed);
    // Set before parsing, so a bad text is refused once: "abc" gives the message on Enter and
    // nothing when the field then loses focus. An access refusal returns earlier and leaves
    // lastText_ alone, so the same text is tried again later.
    lastText_ = text;
    const std::optional<double> rate = parseRate(text);
    if (!rate)
        return OpResult<QString>::refused(badRateMessage());
    const OpResult<js::Record> recorded = acc::refusingOnError(
        [&] { return acc::adminBook().recordExchangeRate(pid_, u"manual"_s, js::Value(*rate)); });
    if (!recorded)
        return OpResult<QString>::refusalOf(recorded);
    refresh();
    return OpResult<QString>::ok(u"تم حفظ سعر الصرف"_s);
}

QString RateModel::fetchFailedMessage()
{
    return u"تعذّر جلب السعر — أدخله يدويًا"_s;
}

// The id is taken by value because the coroutine's frame must own it across the suspension; a
// reference could dangle once the page is gone.
QCoro::Task<OpResult<QString>> RateModel::fetchAndRecord(js::Value pharmacyId)
{
    double rate = 0;
    try {
        QCoro::Task<double> fetching = acc::ExchangeRateService::instance().fetchLiveUSDRate();
        rate = co_await std::move(fetching);
    } catch (const acc::AccError &e) {
        co_return OpResult<QString>::refused(e.message);
    } catch (...) {
        co_return OpResult<QString>::refused(fetchFailedMessage());
    }
    const OpResult<js::Record> recorded = acc::refusingOnError(
        [&] { return acc::adminBook().recordExchangeRate(pharmacyId, u"auto"_s, js::Value(rate)); });
    if (!recorded)
        co_return OpResult<QString>::refusalOf(recorded);
    co_return OpResult<QString>::ok(u"تم تحديث سعر الصرف تلقائيًا"_s);
}

OpResult<QString> RateModel::setAutoFetch(bool on)
{
    if (const OpResult<> allowed = access(); !allowed)
        return OpResult<QString>::refusalOf(allowed);
    js::Record patch;
    patch.insert(SettingsView::kRateAutoFetch, on);
    const OpResult<> saved = acc::refusingOnError([&] { acc::adminBook().saveSettings(pid_, patch); });
    if (!saved)
        return OpResult<QString>::refusalOf(saved);
    // Follows the store only after a successful save, so after a refusal autoFetch() still gives
    // the old flag for the page to show.
    autoFetch_ = on;
    return OpResult<QString>::ok(u"تم حفظ الإعداد"_s);
}

// Reads the settings afresh instead of the members, so it is current even without a refresh().
// With no update time the "not updated yet" text takes the date's place, and the source in
// brackets is still added.
QString RateModel::statusLine() const
{
    const SettingsView s(acc::adminBook().getSettings(pid_));
    const js::Value at = s.rateUpdatedAt();
    const QString when = js::present(at) ? js::shortDate(at) + u' ' + js::shortTime(at)
                                                              : u"لم يُحدَّث بعد"_s;
    return u"آخر تحديث: "_s + when + u" ("_s + (s.rateIsAutomatic() ? u"تلقائي"_s : u"يدوي"_s) + u')';
}

} // namespace vamlor::models
