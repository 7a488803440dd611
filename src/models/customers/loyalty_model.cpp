/*
 * Computes the loyalty page from the customers, the activity log and the settings, which are
 * fetched from the books at each call; the object itself keeps only the pharmacy id and three
 * setting texts. The constructor fills those texts and saveSettings() turns them back into stored
 * values. A redemption starts with openRedeem(), whose result feeds the title, the headline, the
 * preview and redeem(). That result is a snapshot of balance and unit value, while redeem()
 * reports the figures the store hands back.
 */
#include "models/customers/loyalty_model.h"

#include "acc/admin_book.h"
#include "acc/parties_book.h"
#include "acc/views/activity_view.h"
#include "acc/views/settings_view.h"
#include "acc/views/customer_view.h"
#include "core/js/js_values.h"
#include "models/kit/number_reader.h"
#include "models/customers/customer_rows.h"

#include <algorithm>
#include <cmath>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::CustomerView;

LoyaltyModel::LoyaltyModel(js::Value pharmacyId) : pharmacyId_(std::move(pharmacyId))
{
    const acc::SettingsView s(acc::adminBook().getSettings(pharmacyId_));
    enabled = s.loyaltyEnabled() ? u"1"_s : u"0"_s;
    rate = s.pointsPerRiyalText(u"0.01"_s);
    redeemValue = s.redemptionValueText(u"0.1"_s);
}

acc::OpResult<QString> LoyaltyModel::saveSettings()
{
    // A text that is no number is stored as 0, as it always was; an
    // infinite one is refused: nothing infinite reaches the settings.
    const std::optional<double> perPound = NumberReader::read(rate, 0);
    const std::optional<double> value = NumberReader::read(redeemValue, 0);
    // Both numbers are read before anything is stored, so one refused field leaves all three
    // settings as they were.
    if (!perPound || !value)
        return acc::OpResult<QString>::refused(NumberReader::notANumberMessage());
    js::Record patch;
    // Only the exact text "1" switches the programme on; anything else is stored as false.
    patch.insert(acc::SettingsView::kLoyaltyEnabled, enabled == u"1");
    patch.insert(acc::SettingsView::kLoyaltyPointsPerRiyal, acc::jn(*perPound));
    patch.insert(acc::SettingsView::kLoyaltyRedemptionValue, acc::jn(*value));
    acc::adminBook().saveSettings(pharmacyId_, patch);
    return acc::OpResult<QString>::ok(u"تم حفظ إعدادات برنامج الولاء"_s);
}

qint64 LoyaltyModel::pointsOf(const js::Record &customer)
{
    return CustomerView(customer).loyaltyPoints();
}

double LoyaltyModel::unitValue() const
{
    return acc::SettingsView(acc::adminBook().getSettings(pharmacyId_)).redemptionValue();
}

QList<StatTile> LoyaltyModel::tiles() const
{
    qint64 holders = 0;
    qint64 sum = 0;
    // Balances of 0 or below count in neither figure. Balances of 120, 0 and 30 give 2 holders and
    // 150 points, and at 0.1 a point the third tile shows 15.00.
    for (const js::Value &v : acc::partiesBook().getCustomers(pharmacyId_)) {
        const qint64 p = pointsOf(v.toMap());
        if (p > 0) {
            ++holders;
            sum += p;
        }
    }
    return {
        {0xFF1E88E5, u"👥"_s, u"عملاء لديهم نقاط"_s, QString::number(holders)},
        {0xFF43A047, u"🎁"_s, u"إجمالي النقاط القائمة"_s, QString::number(sum)},
        {0xFFD32F2F, u"💰"_s, u"القيمة التقديرية للالتزام (ل.س)"_s, js::toFixed(2, double(sum) * unitValue())},
    };
}

js::List LoyaltyModel::balances(const QString &query) const
{
    const QString q = query.toLower();
    QList<js::Record> kept;
    for (const js::Value &v : acc::partiesBook().getCustomers(pharmacyId_)) {
        const js::Record c = v.toMap();
        if (pointsOf(c) > 0 && CustomerRows::matchesNameOrPhone(c, q, false))
            kept.append(c);
    }
    // The sort is stable, so customers with equal balances stay in the order the book lists them.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const js::Record &a, const js::Record &b) { return pointsOf(a) > pointsOf(b); });
    js::List out;
    for (const js::Record &c : std::as_const(kept))
        out.append(c);
    return out;
}

js::List LoyaltyModel::log(const QString &query) const
{
    const QString q = query.toLower();
    js::List out;
    for (const js::Value &v : acc::adminBook().getActivityLog(pharmacyId_)) {
        const acc::ActivityView e(v.toMap());
        // An entry is recognised by this phrase in its action text and by nothing else, so the
        // wording used when entries are written has to keep it for them to be listed here.
        if (!e.action().contains(u"نقاط ولاء"_s))
            continue;
        if (!q.isEmpty() && !e.details().toLower().contains(q))
            continue;
        out.append(v);
    }
    return out;
}

acc::OpResult<LoyaltyModel::Redeem> LoyaltyModel::openRedeem(const js::Value &customerId) const
{
    for (const js::Value &v : acc::partiesBook().getCustomers(pharmacyId_)) {
        const js::Record c = v.toMap();
        if (!js::sameId(CustomerView(c).idValue(), customerId))
            continue;
        Redeem r{c, pointsOf(c), unitValue()};
        // Refusing a balance below 1 also means that a context opened here gives preview() an
        // upper bound above 0, and std::clamp needs its bounds in order.
        if (r.balance < 1)
            return acc::OpResult<Redeem>::refused(u"لا يوجد رصيد نقاط لدى هذا العميل"_s);
        return acc::OpResult<Redeem>::ok(r);
    }
    // A customer gone meanwhile: nothing to say.
    return acc::OpResult<Redeem>::refused(QString());
}

QString LoyaltyModel::redeemTitle(const Redeem &r)
{
    return u"استبدال نقاط الولاء — "_s + CustomerView(r.customer).name();
}

QString LoyaltyModel::redeemHeadline(const Redeem &r)
{
    return u"رصيد "_s + CustomerView(r.customer).name() + u" الحالي: "_s + QString::number(r.balance)
        + u" نقطة (قيمة النقطة: "_s + js::toFixed(2, r.unitValue) + u" ل.س)"_s;
}

// With a balance of 50 at 0.1 a point, "20" shows 2.00, "80" is cut to 50 and shows 5.00, and "-3"
// shows 0.00.
QString LoyaltyModel::preview(const Redeem &r, const QString &entry)
{
    double n = NumberReader::finite(entry).value_or(0);
    n = std::clamp(n, 0.0, double(r.balance));
    return u"القيمة: "_s + js::toFixed(2, n * r.unitValue) + u" ل.س"_s;
}

// The entry is not cut to the balance as in preview(): an entry of 80 on a balance of 50 goes to
// the store as 80, and the store's refusal is handed on.
acc::OpResult<QString> LoyaltyModel::redeem(const Redeem &r, const QString &entry) const
{
    const std::optional<double> points = NumberReader::finite(entry);
    if (!points)
        return acc::OpResult<QString>::refused(NumberReader::notANumberMessage());
    acc::OpResult<QString> result = acc::refusingOnError([&]() -> acc::OpResult<QString> {
        const acc::OpResult<js::Record> redeemed =
            acc::partiesBook().redeemLoyaltyPoints(pharmacyId_, CustomerView(r.customer).idValue(), acc::jn(*points));
        if (!redeemed)
            return acc::OpResult<QString>::refusalOf(redeemed);
        // Points and value in the message come from the record the store returned, not from the
        // entry or the snapshot in r.
        const acc::LoyaltyRedemptionView done(redeemed.value());
        return acc::OpResult<QString>::ok(u"تم استبدال "_s + js::jsStr(done.points()) + u" نقطة بقيمة "_s
            + js::toFixed(2, js::nb(done.value())) + u" ل.س — طبّقها كخصم يدوي في الفاتورة"_s);
    });
    // A refusal that carries no text gets a general one, so a failed redemption does not end
    // without a word.
    if (!result && result.msg().isEmpty())
        return acc::OpResult<QString>::refused(u"تعذّر الاستبدال"_s);
    return result;
}

} // namespace vamlor::models
