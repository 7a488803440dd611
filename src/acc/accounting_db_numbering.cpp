/*
 * Numbers documents such as INV-2030-0007, with a separate count for each pharmacy, kind and year.
 * reserveNumber may fetch a number from the server beforehand and queue it; nextNumber takes it
 * from the queue without waiting. With an empty queue, allocateNumber uses this computer's own
 * counter if the pharmacy is the signed-in one, and the plain counter otherwise. Both sides find
 * each other through counterKey, so a reservation helps only if pharmacy, kind and year are the
 * same.
 */
#include "acc/accounting_db.h"

#include "core/js/js_values.h"
#include "core/platform/clock.h"
#include "core/platform/random_source.h"
#include "core/api/api_exception.h"
#include "core/async/detach.h"
#include <QDebug>

#include <algorithm>
#include <cmath>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

// The year is part of the counter key, so numbering starts again at 1 when the local calendar, not
// UTC, changes year.
int localYearNow()
{
    return platform::Clock::instance().nowLocal().date().year();
}

// A stored counter value as a number; anything else (text, null, missing)
// counts as 0, so a damaged entry restarts rather than blocks numbering.
double counterValue(const js::Record &counters, const QString &key)
{
    const js::Value v = counters.value(key);
    if (v.isInteger())
        return double(v.toInteger());
    if (v.isDouble())
        return v.toDouble();
    return 0;
}

// reserveNumber does not apply this mapping: to reserve for a receipt, its caller has to pass
// "receiptvoucher", or the number waits under a key that nextVoucherNumber never reads.
QString voucherCounterKind(const QString &kind)
{
    return kind == "receipt"_L1 ? u"receiptvoucher"_s : kind + "voucher"_L1;
}

} // namespace

QString AdminBook::counterKey(const Value &pharmacyId, const QString &kind, int year)
{
    return pidText(pharmacyId) + u'_' + kind + u'_' + QString::number(year);
}

QString AdminBook::formatDocNumber(const QString &prefix, int year, const AllocatedNumber &n)
{
    QString out = prefix + u'-' + QString::number(year) + u'-';
    if (!n.code.isEmpty())
        out += n.code + u'-';
    // Padded to four digits but never cut: 7 becomes 0007, while 12345 stays whole.
    const QString digits = jsNumStr(n.number);
    return out + (digits.size() < 4 ? QString(4 - digits.size(), u'0') + digits : digits);
}

QString AdminBook::deviceCode(const Value &pharmacyId)
{
    const QString pt = pidText(pharmacyId);
    const QString known = self().deviceCodes.value(pt);
    if (!known.isEmpty())
        return known;
    // A local code keeps this computer's numbers apart from the others' until
    // the server hands out its own "D" code.
    quint32 n = platform::RandomSource::instance().bounded(46656);
    QString base36 = QString::number(n, 36).toUpper();
    const QString code = u'R' + QString(3 - base36.size(), u'0') + base36;
    self().deviceCodes.insert(pt, code);
    if (self().onDeviceCode)
        self().onDeviceCode(pt, code);
    return code;
}

// Changes only the map it is given; the caller has to write that map back, or the same number is
// handed out again.
AccountingDB::AllocatedNumber AdminBook::allocateNumber(Record &counters, const Value &pharmacyId,
                                                           const QString &key)
{
    std::optional<qint64> reserved;
    // Taken off the queue before it is compared, so a number the counter has already reached is
    // dropped: with 12 reserved and the counter at 12, the plain counter gives 13.
    if (auto it = reservedNumbers_.find(key); it != reservedNumbers_.end() && !it->isEmpty())
        reserved = it->takeFirst();
    const double current = counterValue(counters, key);

    if (reserved && double(*reserved) > current) {
        counters.insert(key, *reserved);
        return {QString(), double(*reserved)};
    }
    // The parameter hides the member of the same name, hence this->.
    const bool boundHere = !this->pharmacyId.isNull() && !this->pharmacyId.isUndefined() &&
                           pidText(this->pharmacyId) == pidText(pharmacyId);
    if (!reserved && remoteEnabled && boundHere) {
        // Signed in but nothing reserved (server unreachable): a counter of
        // this computer's own, whose numbers carry its code, so two offline
        // computers never hand out the same number.
        const QString code = deviceCode(pharmacyId);
        // The device counter has its own key and starts at 1; the plain counter stays untouched.
        const QString deviceKey = key + u'_' + code.toLower();
        const double n = counterValue(counters, deviceKey) + 1;
        counters.insert(deviceKey, jn(n));
        return {code, n};
    }
    counters.insert(key, jn(current + 1));
    return {QString(), current + 1};
}

QString AdminBook::nextNumber(const Value &pharmacyId, const QString &kind, const QString &prefix,
                                 bool invoicePrefix)
{
    Operation op(self());
    Record working = readMap(kCounters());
    const int year = localYearNow();
    const AllocatedNumber n = allocateNumber(working, pharmacyId, counterKey(pharmacyId, kind, year));
    writeMap(kCounters(), working);
    syncCountersToServer(pharmacyId, working);
    QString p = prefix;
    if (invoicePrefix) {
        const Value setting = getSettings(pharmacyId).value("invoicePrefix"_L1);
        // An unset or empty setting falls back to INV.
        p = js::truthy(setting) ? js::jsStr(setting) : u"INV"_s;
    }
    return formatDocNumber(p, year, n);
}

QString AdminBook::nextInvoiceNumber(const Value &pharmacyId)
{
    return nextNumber(pharmacyId, u"sale"_s, QString(), true);
}

QString AdminBook::nextVoucherNumber(const Value &pharmacyId, const QString &kind)
{
    return nextNumber(pharmacyId, voucherCounterKind(kind), kind == "receipt"_L1 ? u"RV"_s : u"PV"_s, false);
}

QString AdminBook::nextPrepBatchNumber(const Value &pharmacyId)
{
    return nextNumber(pharmacyId, u"prepbatch"_s, u"PRP"_s, false);
}

// The parameters are taken by value because the coroutine outlives the call while it waits;
// references could dangle by then.
QCoro::Task<std::optional<qint64>> AdminBook::reserveNumber(Value pharmacyId, QString kind)
{
    const bool boundHere = !this->pharmacyId.isNull() && !this->pharmacyId.isUndefined() &&
                           pidText(this->pharmacyId) == pidText(pharmacyId);
    if (!self().remote || !remoteEnabled || !boundHere)
        co_return std::nullopt;

    const QString key = counterKey(pharmacyId, kind, localYearNow());
    double min = 0;
    const double stored = js::parseFloatJs(readMap(kCounters()).value(key));
    if (!std::isnan(stored))
        min = std::max(min, stored);
    // Numbers still waiting count as used. With 12 stored and 13 and 14 queued, the server is sent
    // 14.
    for (qint64 r : reservedNumbers_.value(key))
        min = std::max(min, double(r));

    std::optional<qint64> value;
    try {
        AccRemote *server = self().remote;
        value = co_await server->nextCounter(key, qint64(min));
    } catch (const api::ApiException &) {
        // No network, a time-out or a refusal: the document then takes a
        // per-device or plain number, which is safe on its own.
        co_return std::nullopt;
    } catch (...) {
        qWarning().noquote() << "numbering: counter" << key << "not reserved:" << async::describe(std::current_exception());
        co_return std::nullopt;
    }
    if (!value || *value < 1)
        co_return std::nullopt;
    // Appended at the end and taken from the front, so numbers are used in the order they were
    // reserved.
    reservedNumbers_[key].append(*value);
    co_return value;
}

} // namespace vamlor::acc
