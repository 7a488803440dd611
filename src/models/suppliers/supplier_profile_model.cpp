#include "models/suppliers/supplier_profile_model.h"

#include "acc/accounting_db.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/platform/clock.h"
#include "models/customers/amount_text.h"
#include "models/purchases/purchasing_access.h"
#include "models/kit/given_text.h"
#include "models/kit/number_reader.h"
#include "models/purchases/purchasing_access.h"

#include <cmath>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::AccountingDB;

SupplierProfileModel::SupplierProfileModel(js::Value pharmacyId, QString supplierId)
    : pid_(std::move(pharmacyId)), id_(std::move(supplierId))
{
}

QStringList SupplierProfileModel::payMethods()
{
    return {u"نقدي"_s, u"تحويل"_s, u"شيك"_s};
}

std::optional<js::Record> SupplierProfileModel::supplier() const
{
    if (id_.isEmpty())
        return std::nullopt;
    for (const js::Value &v : AccountingDB::instance().getSuppliers(pid_)) {
        const js::Record s = v.toMap();
        if (js::jsStr(s.value("id"_L1)) == id_)
            return s;
    }
    return std::nullopt;
}

SupplierProfileModel::Figures SupplierProfileModel::figures() const
{
    Figures f;
    const std::optional<js::Record> s = supplier();
    if (!s)
        return f;
    f.known = true;
    AccountingDB &db = AccountingDB::instance();
    const js::Value sid = s->value("id"_L1);
    bool first = true;
    for (const js::Value &v : db.getPurchases(pid_)) {
        const js::Record p = v.toMap();
        if (p.value("supplierId"_L1) != sid)
            continue;
        if (first)
            f.lastPurchaseDate = p.value("date"_L1);
        first = false;
        ++f.purchases;
        f.total += js::nb(p.value("totalAmount"_L1));
    }
    f.balance = db.supplierBalance(pid_, sid);
    f.owed = f.balance > 0 ? f.balance : 0;
    f.inOurFavour = f.balance < -0.005;
    return f;
}

QString SupplierProfileModel::owedText(const Figures &f, bool *green)
{
    if (green)
        *green = f.known && f.inOurFavour;
    if (!f.known)
        return {};
    if (f.inOurFavour)
        return format::money(js::Value(-f.balance)) + u" لصالح الصيدلية"_s;
    return format::money(js::Value(f.owed));
}

QString SupplierProfileModel::owedTileText(const Figures &f)
{
    if (!f.known)
        return u"—"_s;
    if (f.inOurFavour)
        return u"("_s + js::fmt(js::Value(-f.balance)) + u") لصالحنا"_s;
    return js::fmt(js::Value(f.owed));
}

QList<std::pair<QString, QString>> SupplierProfileModel::selectOptions() const
{
    QList<std::pair<QString, QString>> out{{QString(), u"اختر مورّدًا..."_s}};
    for (const js::Value &v : AccountingDB::instance().getSuppliers(pid_)) {
        const js::Record s = v.toMap();
        QString label = js::jsStr(s.value("name"_L1));
        const QString phone = givenText(s.value("phone"_L1));
        if (!phone.isEmpty())
            label += u" — "_s + phone;
        out.append({js::jsStr(s.value("id"_L1)), label});
    }
    return out;
}

QString SupplierProfileModel::longestLabel(const QList<std::pair<QString, QString>> &options)
{
    QString longest;
    for (const auto &o : options)
        if (o.second.size() > longest.size())
            longest = o.second;
    return longest;
}

ListPage SupplierProfileModel::fetchStatement(const js::Record &params) const
{
    const js::List rows = AccountingDB::instance().supplierStatement(pid_, js::Value(id_));
    const QString q = js::escStr(params.value("q"_L1)).toLower();
    if (q.isEmpty())
        return ListPage::local(rows, params);
    js::List kept;
    for (const js::Value &v : rows) {
        const js::Record r = v.toMap();
        if (givenText(r.value("type"_L1)).toLower().contains(q) ||
            givenText(r.value("note"_L1)).toLower().contains(q) ||
            givenText(r.value("ref"_L1)).toLower().contains(q))
            kept.append(r);
    }
    return ListPage::local(kept, params);
}

SupplierProfileModel::PayCheck SupplierProfileModel::checkPayment() const
{
    PayCheck c;
    // Read as a customer's payment is: no number or an infinite one is
    // refused with the shared message, zero or less with the payment's own.
    const acc::OpResult<double> typed = AmountText::positive(amountText);
    if (!typed) {
        c.refusal = typed.msg();
        return c;
    }
    const double amount = typed.value();
    if (!supplier()) {
        c.refusal = u"اختر مورّدًا"_s;
        return c;
    }
    c.amount = amount;
    const double owed = AccountingDB::instance().supplierOwedAmount(pid_, js::Value(id_));
    if (amount > owed + 0.005)
        c.confirm = u"المبلغ ("_s + format::money(js::Value(amount)) + u") أكبر من المستحق للمورّد ("_s +
                    format::money(js::Value(owed)) + u").\nسيُسجَّل الفرق ("_s +
                    format::money(js::Value(amount - owed)) + u") رصيدًا دائنًا لصالح الصيدلية. متابعة؟"_s;
    return c;
}

QString SupplierProfileModel::paymentMoment(const QString &isoDay)
{
    return js::documentDate(isoDay);
}

QCoro::Task<acc::OpResult<>> SupplierProfileModel::pay(StaffAccessSnapshot access, double typed)
{
    if (const std::optional<QString> refused = PurchasingAccess::refusal(access, QString::fromLatin1(kLocation)))
        co_return acc::OpResult<>::refused(*refused);
    const acc::OpResult<double> cents = AmountText::cents(typed);
    if (!cents)
        co_return acc::OpResult<>::refused(cents.msg());
    const double amount = cents.value();
    // Only copies are used after the wait: the page may close meanwhile.
    const js::Value pid = pid_;
    const QString sid = id_;
    const QString method = payMethod;
    const QString noteText = note;
    const QString moment = paymentMoment(payDate);
    const QString who = co_await PurchasingAccess::actorName(pid);
    js::Record payment;
    payment.insert("pharmacyId"_L1, pid);
    payment.insert("supplierId"_L1, sid);
    payment.insert("amount"_L1, AccountingDB::jn(amount));
    payment.insert("method"_L1, method);
    payment.insert("note"_L1, noteText);
    payment.insert("date"_L1, moment);
    co_return acc::refusingOnError([&] {
        AccountingDB &db = AccountingDB::instance();
        AccountingDB::Operation op(db);
        const js::Record stored = db.addSupplierPayment(payment);
        js::Record details;
        details.insert("paymentId"_L1, stored.value("id"_L1));
        details.insert("supplierId"_L1, sid);
        details.insert("amount"_L1, AccountingDB::jn(amount));
        db.logActivity(pid, who, u"تسجيل دفعة لمورّد"_s, details);
    });
}

} // namespace vamlor::models
