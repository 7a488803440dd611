/*
 * Turns a live cart or a stored sale into the finished texts of a receipt. Both builders take the
 * same path: the shared head is filled first, each line becomes a row through rowOf(), and the
 * line totals are summed on the way. They differ in where the date comes from and in which total
 * is printed. The pharmacy's name is resolved by separate methods and reaches the builders as a
 * plain argument.
 */
#include "models/pos/receipt_content.h"

#include "acc/admin_book.h"
#include "acc/views/pos_ticket_view.h"
#include "acc/views/settings_view.h"
#include "core/auth/pharmacy_auth.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"

#include <cmath>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using js::Record;
using js::Value;

namespace {

// Leaves rows and totalLine empty for the two builders to fill.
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

// The total is passed in because a cart line computes it while a sale item reads its lineTotal.
// Quantity 2, price 12.5 and total 25 give "2×12.50" and "25.00".
ReceiptContent::Row ReceiptContent::rowOf(const acc::SaleLineView &line, double total)
{
    Row r;
    r.name = line.name();
    r.qtyPrice = acc::jsNumStr(line.qty()) + u"×"_s + js::toFixed(2, line.unitPrice());
    r.total = js::toFixed(2, total);
    return r;
}

ReceiptContent ReceiptContent::fromCart(const js::List &cart, const QString &title, const QString &pharmacyName,
                                        const QDateTime &now)
{
    ReceiptContent c = frame(title, pharmacyName, now);
    double total = 0;
    for (const Value &v : cart) {
        const acc::CartLineView line(v.toMap());
        c.rows.append(rowOf(line, line.computedTotal()));
        total += line.computedTotal();
    }
    c.totalLine = totalLineOf(total);
    return c;
}

ReceiptContent ReceiptContent::fromSale(const Record &sale, const QString &title, const QString &pharmacyName,
                                        const QDateTime &now)
{
    const acc::SaleView view(sale);
    const std::optional<QDateTime> dated = js::jsDate(view.date());
    ReceiptContent c = frame(title, pharmacyName, dated ? dated->toLocalTime() : now);
    // Printed only when the sale carries no total. A stored total of 0 still wins, since
    // value_or() tests presence, not size.
    double total = 0;
    for (const Value &v : view.items()) {
        const acc::SaleLineView item(v.toMap());
        c.rows.append(rowOf(item, item.lineTotal()));
        total += item.lineTotal();
    }
    // The stored total is what the books hold; the lines add up to it.
    c.totalLine = totalLineOf(view.givenTotalAmount().value_or(total));
    return c;
}

js::Value ReceiptContent::settingsName(const js::Value &pharmacyId)
{
    return acc::SettingsView(acc::adminBook().getSettings(pharmacyId)).nameValue();
}

QString ReceiptContent::pharmacyNameFor(const js::Value &pharmacyId)
{
    const auto signedIn = auth::PharmacyAuth::instance().pharmacy();
    return pharmacyNameOf(settingsName(pharmacyId), signedIn ? signedIn->name : QString());
}

QString ReceiptContent::pharmacyNameOf(const Value &settingsName, const QString &signedInName)
{
    // A name that is present but empty falls through to the signed-in name, as an absent one does.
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
