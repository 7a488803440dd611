#include "models/pos/receipt_content.h"

#include "acc/accounting_db.h"
#include "core/auth/pharmacy_auth.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"

#include <cmath>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::AccountingDB;
using js::Record;
using js::Value;

namespace {

ReceiptContent frame(const QString &title, const QString &pharmacyName, const QDateTime &at)
{
    ReceiptContent c;
    c.pharmacyName = pharmacyName;
    c.title = title;
    c.date = js::localeStringEnGb(at);
    c.thanks = u"شكراً لزيارتكم"_s;
    return c;
}

QString totalLineOf(double total)
{
    return u"الإجمالي: "_s + js::fmt(Value(total)) + u" ل.س"_s;
}

} // namespace

ReceiptContent::Row ReceiptContent::rowOf(const Value &name, const Value &qty, const Value &unitPrice,
                                          const Value &total)
{
    Row r;
    r.name = name.isUndefined() || name.isNull() ? QString() : js::jsStr(name);
    double q = js::numberJs(qty);
    if (!std::isfinite(q))
        q = 0;
    r.qtyPrice = AccountingDB::jsNumStr(q) + u"×"_s + js::toFixed(2, js::pf(unitPrice));
    r.total = js::toFixed(2, js::pf(total));
    return r;
}

ReceiptContent ReceiptContent::fromCart(const js::List &cart, const QString &title, const QString &pharmacyName,
                                        const QDateTime &now)
{
    ReceiptContent c = frame(title, pharmacyName, now);
    double total = 0;
    for (const Value &v : cart) {
        const Record line = v.toMap();
        c.rows.append(rowOf(line.value("name"_L1), line.value("qty"_L1), line.value("unitPrice"_L1),
                            line.value("_total"_L1)));
        total += js::pf(line.value("_total"_L1));
    }
    c.totalLine = totalLineOf(total);
    return c;
}

ReceiptContent ReceiptContent::fromSale(const Record &sale, const QString &title, const QString &pharmacyName,
                                        const QDateTime &now)
{
    const std::optional<QDateTime> dated = js::jsDate(sale.value("date"_L1));
    ReceiptContent c = frame(title, pharmacyName, dated ? dated->toLocalTime() : now);
    double total = 0;
    for (const Value &v : sale.value("items"_L1).toArray()) {
        const Record item = v.toMap();
        c.rows.append(rowOf(item.value("name"_L1), item.value("qty"_L1), item.value("unitPrice"_L1),
                            item.value("lineTotal"_L1)));
        total += js::pf(item.value("lineTotal"_L1));
    }
    // The stored total is what the books hold; the lines add up to it.
    const Value stored = sale.value("totalAmount"_L1);
    c.totalLine = totalLineOf(stored.isDouble() || stored.isInteger() || stored.isString() ? js::pf(stored) : total);
    return c;
}

js::Value ReceiptContent::settingsName(const js::Value &pharmacyId)
{
    return acc::AccountingDB::instance().getSettings(pharmacyId).value("name"_L1);
}

QString ReceiptContent::pharmacyNameFor(const js::Value &pharmacyId)
{
    const auto signedIn = auth::PharmacyAuth::instance().pharmacy();
    return pharmacyNameOf(settingsName(pharmacyId), signedIn ? signedIn->name : QString());
}

QString ReceiptContent::pharmacyNameOf(const Value &settingsName, const QString &signedInName)
{
    if (js::present(settingsName)) {
        const QString text = js::jsStr(settingsName);
        if (!text.isEmpty())
            return text;
    }
    if (!signedInName.isEmpty())
        return signedInName;
    return u"الصيدلية"_s;
}

} // namespace vamlor::models
