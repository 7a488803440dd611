#include "acc/accounting_db.h"

#include "core/js/js_values.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

// The pharmacy's customer whose id reads as the given id.
std::optional<js::Record> customerOf(const AccountingDB &db, const js::Value &pharmacyId, const js::Value &customerId)
{
    for (const js::Value &v : db.getCustomers(pharmacyId)) {
        const js::Record c = v.toMap();
        if (js::sameId(c.value("id"_L1), customerId))
            return c;
    }
    return std::nullopt;
}

// parseInt of a point count; a number too long for 64 bits is more than any
// balance.
qint64 pointsOf(const js::Value &v)
{
    try {
        return js::pi(v);
    } catch (const std::out_of_range &) {
        const QString text = js::jsStr(v).trimmed();
        return text.startsWith(u'-') ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    }
}

} // namespace

qint64 AccountingDB::earnLoyaltyPoints(const Value &pharmacyId, const Value &customerId, double amount)
{
    Operation op(*this);
    const Record settings = getSettings(pharmacyId);
    // Only a stored false switches earning off; the text "false" does not.
    if (settings.value("loyaltyEnabled"_L1).isFalse())
        return 0;
    const double rate = js::pf(settings.value("loyaltyPointsPerRiyal"_L1));
    if (!(rate > 0) || !(amount > 0))
        return 0;
    const double raw = std::floor(rate * amount);
    if (!(raw > 0))
        return 0;
    // Beyond 2^53 the count would not survive the books' number form anyway.
    const qint64 points = raw < 9007199254740992.0 ? qint64(raw) : qint64(9007199254740992LL);
    const std::optional<Record> customer = customerOf(*this, pharmacyId, customerId);
    if (!customer)
        return 0;

    Record patch;
    patch.insert("loyaltyPoints"_L1, points + pointsOf(customer->value("loyaltyPoints"_L1)));
    updateCustomer(customer->value("id"_L1), patch);
    logActivity(pharmacyId, u"—"_s, u"كسب نقاط ولاء"_s,
                QString(u"+"_s + QString::number(points) + u" نقطة للعميل \""_s + js::jsStr(customer->value("name"_L1))
                    + u"\" (فاتورة بقيمة "_s + js::toFixed(2, amount) + u" ل.س)"_s));
    return points;
}

AccountingDB::Record AccountingDB::redeemLoyaltyPoints(const Value &pharmacyId, const Value &customerId,
                                                       const Value &points)
{
    Operation op(*this);
    const qint64 n = pointsOf(points);
    const std::optional<Record> customer = customerOf(*this, pharmacyId, customerId);
    if (!customer)
        throw AccError(u"العميل غير موجود"_s);
    const qint64 balance = pointsOf(customer->value("loyaltyPoints"_L1));
    if (!(n > 0 && n <= balance))
        throw AccError(u"رصيد النقاط غير كافٍ (المتاح: "_s + QString::number(balance) + u")"_s);

    const double value = double(n) * js::pf(getSettings(pharmacyId).value("loyaltyRedemptionValue"_L1));
    Record patch;
    patch.insert("loyaltyPoints"_L1, balance - n);
    updateCustomer(customer->value("id"_L1), patch);
    logActivity(pharmacyId, u"—"_s, u"استبدال نقاط ولاء"_s,
                QString(u"-"_s + QString::number(n) + u" نقطة من \""_s + js::jsStr(customer->value("name"_L1))
                    + u"\" مقابل "_s + js::toFixed(2, value) + u" ل.س"_s));
    Record out;
    out.insert("points"_L1, n);
    out.insert("value"_L1, jn(value));
    return out;
}

} // namespace vamlor::acc
