#include "acc/accounting_db.h"

#include "acc/record_helpers.h"
#include "core/js/js_values.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using records::customerOf;
using records::given;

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

// What a sale kept of the points it earned, and what a return took back.
constexpr QLatin1StringView kEarned("loyaltyPointsEarned");
constexpr QLatin1StringView kTaken("loyaltyPointsTaken");

const QString &returnsBySale()
{
    static const QString name = u"loyalty.returnsBySaleId"_s;
    return name;
}

} // namespace

qint64 PartiesBook::earnLoyaltyPoints(const Value &pharmacyId, const Value &customerId, double amount,
                                       const Value &saleId)
{
    Operation op(self());
    const Record settings = self().getSettings(pharmacyId);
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
    const std::optional<Record> customer = customerOf(self(), pharmacyId, customerId);
    if (!customer)
        return 0;

    Record patch;
    patch.insert("loyaltyPoints"_L1, points + pointsOf(customer->value("loyaltyPoints"_L1)));
    updateCustomer(customer->value("id"_L1), patch);
    self().logActivity(pharmacyId, u"—"_s, u"كسب نقاط ولاء"_s,
                QString(u"+"_s + QString::number(points) + u" نقطة للعميل \""_s + js::jsStr(customer->value("name"_L1))
                    + u"\" (فاتورة بقيمة "_s + js::toFixed(2, amount) + u" ل.س)"_s));
    if (std::optional<Record> sale = given(saleId) ? findById(kSales(), saleId) : std::nullopt;
        sale && sale->value("pharmacyId"_L1) == pharmacyId) {
        sale->insert(kEarned, points);
        accReplace(kSales(), *sale);
    }
    return points;
}

// A return takes back the share of its sale's points that its refund bears:
// what the sale's points come to once a part of its total is refunded is
// the points earned times that part, rounded up, so that a sale refunded in
// full, at once or in parts, keeps none. Each return takes the step its own
// refund adds to what the sale's other returns refunded; an edit moves the
// return to its new step and gives back what it took beyond it. A balance
// never goes below zero: points already redeemed are not taken twice, and
// the return records only what it took, so that an edit gives back no more.
// Sales that kept no points (the manual invoice earns none, older sales
// recorded none) take nothing back.
void PartiesBook::followReturnPoints(Record &ret)
{
    Operation op(self());
    const Value pid = ret.value("pharmacyId"_L1);
    const qint64 takenBefore = std::max<qint64>(0, pointsOf(ret.value(kTaken)));
    const Value saleId = ret.value("saleId"_L1);
    const std::optional<Record> sale = given(saleId) ? findById(kSales(), saleId) : std::nullopt;
    if (!sale || sale->value("pharmacyId"_L1) != pid)
        return;
    const qint64 earned = std::max<qint64>(0, pointsOf(sale->value(kEarned)));
    if (earned == 0 && takenBefore == 0)
        return;
    const std::optional<Record> customer = customerOf(self(), pid, sale->value("customerId"_L1));
    if (!customer)
        return;

    accDefineIndex(
        kSalesReturns(), returnsBySale(),
        [](const Record &r) {
            const Value v = r.value("saleId"_L1);
            return given(v) ? QStringList{js::jsStr(v)} : QStringList();
        },
        {"saleId"_L1});
    double othersRefund = 0;
    qint64 othersTaken = 0;
    for (const Value &v : accLookup(kSalesReturns(), returnsBySale(), js::jsStr(saleId))) {
        const Record other = v.toMap();
        if (other.value("pharmacyId"_L1) != pid || !js::sameId(other.value("saleId"_L1), saleId) ||
            other.value("id"_L1) == ret.value("id"_L1))
            continue;
        othersRefund += std::max(0.0, js::pf(other.value("totalAmount"_L1)));
        othersTaken += std::max<qint64>(0, pointsOf(other.value(kTaken)));
    }
    const double total = js::pf(sale->value("totalAmount"_L1));
    const double refund = std::max(0.0, js::pf(ret.value("totalAmount"_L1)));
    auto pointsBack = [&](double refunded) -> qint64 {
        if (!(refunded > 0))
            return 0;
        if (!(total > 0) || refunded >= total)
            return earned;
        return std::min(earned, qint64(std::ceil(double(earned) * refunded / total - 1e-9)));
    };
    const qint64 due = std::clamp<qint64>(pointsBack(othersRefund + refund) - pointsBack(othersRefund), 0,
                                          std::max<qint64>(0, earned - othersTaken));

    const qint64 balance = pointsOf(customer->value("loyaltyPoints"_L1));
    const QString name = js::jsStr(customer->value("name"_L1));
    qint64 taken = takenBefore;
    if (due > takenBefore) {
        const qint64 take = std::min(due - takenBefore, std::max<qint64>(0, balance));
        if (take > 0) {
            Record patch;
            patch.insert("loyaltyPoints"_L1, balance - take);
            updateCustomer(customer->value("id"_L1), patch);
            self().logActivity(pid, u"—"_s, u"خصم نقاط ولاء (مرتجع)"_s,
                        QString(u"-"_s + QString::number(take) + u" نقطة من \""_s + name + u"\" (مرتجع بقيمة "_s +
                                js::toFixed(2, refund) + u" ل.س)"_s));
        }
        taken += take;
    } else if (due < takenBefore) {
        const qint64 back = takenBefore - due;
        Record patch;
        patch.insert("loyaltyPoints"_L1, balance + back);
        updateCustomer(customer->value("id"_L1), patch);
        self().logActivity(pid, u"—"_s, u"ردّ نقاط ولاء (تعديل مرتجع)"_s,
                    QString(u"+"_s + QString::number(back) + u" نقطة للعميل \""_s + name + u"\" (مرتجع بقيمة "_s +
                            js::toFixed(2, refund) + u" ل.س)"_s));
        taken = due;
    }
    if (taken > 0 || ret.contains(kTaken))
        ret.insert(kTaken, taken);
}

OpResult<AccountingDB::Record> PartiesBook::redeemLoyaltyPoints(const Value &pharmacyId, const Value &customerId,
                                                                 const Value &points)
{
    Operation op(self());
    const qint64 n = pointsOf(points);
    const std::optional<Record> customer = customerOf(self(), pharmacyId, customerId);
    if (!customer)
        return OpResult<Record>::refused(u"العميل غير موجود"_s);
    const qint64 balance = pointsOf(customer->value("loyaltyPoints"_L1));
    if (!(n > 0 && n <= balance))
        return OpResult<Record>::refused(u"رصيد النقاط غير كافٍ (المتاح: "_s + QString::number(balance) + u")"_s);

    const double value = double(n) * js::pf(self().getSettings(pharmacyId).value("loyaltyRedemptionValue"_L1));
    Record patch;
    patch.insert("loyaltyPoints"_L1, balance - n);
    updateCustomer(customer->value("id"_L1), patch);
    self().logActivity(pharmacyId, u"—"_s, u"استبدال نقاط ولاء"_s,
                QString(u"-"_s + QString::number(n) + u" نقطة من \""_s + js::jsStr(customer->value("name"_L1))
                    + u"\" مقابل "_s + js::toFixed(2, value) + u" ل.س"_s));
    Record out;
    out.insert("points"_L1, n);
    out.insert("value"_L1, jn(value));
    return OpResult<Record>::ok(out);
}

} // namespace vamlor::acc
