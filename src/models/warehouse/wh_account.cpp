/*
 * Turns account data from the server into display texts and checks a payment form before it is
 * sent. The functions keep no state between calls. Replies are read defensively: a part that is
 * missing or of another shape becomes null, an empty record, a dash or an empty list, so a view
 * gets something to show. whPaymentBody is the one that can refuse, and its body is meant for
 * sending only when it did not.
 */
#include "models/warehouse/wh_account.h"

#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/kit/number_reader.h"
#include "models/kit/reply_values.h"
#include "models/warehouse/wh_values.h"

#include <QLatin1StringView>

namespace vamlor::models {

namespace {

using L = QLatin1StringView;

} // namespace

WhBalance whBalanceOf(const js::Value &ledgerReply)
{
    const js::Value balance = ledgerReply.isMap() ? ledgerReply.toMap().value(L("balance")) : js::Value(nullptr);
    // An undefined balance is read as null, here and for the text, so a missing field and an
    // explicit null look alike.
    const double n = js::nb(balance.isUndefined() ? js::Value(nullptr) : balance);
    WhBalance b;
    b.text = whMoney(balance.isUndefined() ? js::Value(nullptr) : balance) + QStringLiteral(" ل.س");
    // A balance of 1500 is red and one of -200 green; zero, or a value that is no number, fails
    // both comparisons and stays plain.
    b.tone = n > 0 ? WhTone::red : n < 0 ? WhTone::green : WhTone::plain;
    return b;
}

QString whLedgerTypeLabel(const QString &type)
{
    // Any type other than "debit", an unknown one included, is labelled as a payment or
    // settlement.
    return type == u"debit" ? QStringLiteral("مديونية") : QStringLiteral("دفعة/تسوية");
}

QString whPaymentStatusLabel(const QString &status)
{
    if (status == u"pending")
        return QStringLiteral("بانتظار المراجعة");
    if (status == u"approved")
        return QStringLiteral("مقبولة");
    if (status == u"rejected")
        return QStringLiteral("مرفوضة");
    // A status not known here is shown as the server sent it, not hidden.
    return status;
}

const QStringList &whPaymentMethods()
{
    static const QStringList methods{QStringLiteral("نقدًا"), QStringLiteral("تحويل بنكي"), QStringLiteral("شيك"),
                                     QStringLiteral("أخرى")};
    return methods;
}

acc::OpResult<js::Record> whPaymentBody(const QString &amountText, const QString &method, const QString &note)
{
    const std::optional<double> amount = NumberReader::leading(amountText, 0);
    // Refuses a text without a readable number as well as zero and negative amounts, so the body
    // below carries an amount above 0.
    if (!amount || *amount <= 0)
        return acc::OpResult<js::Record>::refused(QStringLiteral("أدخل مبلغًا صحيحًا"));
    js::Record body;
    body.insert(L("amount"), _num(*amount));
    body.insert(L("method"), method);
    const QString trimmed = js::jsTrim(note);
    // A note of nothing but spaces is sent as null, not as an empty text.
    body.insert(L("note"), trimmed.isEmpty() ? js::Value(nullptr) : js::Value(trimmed));
    return acc::OpResult<js::Record>::ok(body);
}

QString whPaymentNoTokenMessage()
{
    return QStringLiteral("يجب تسجيل الدخول كصيدلية لتسجيل دفعة");
}

QString whPaymentDoneMessage(const js::Value &reply)
{
    // A reply without a payment record still gets the confirmation, with whatever whStr makes of a
    // missing number.
    const js::Record payment = reply.isMap() ? asMap(reply.toMap().value(L("payment"))).value_or(js::Record())
                                             : js::Record();
    return QStringLiteral("تم إرسال طلب تسجيل الدفعة رقم ") + whStr(payment.value(L("payment_no")))
           + QStringLiteral(". بانتظار مراجعة الإدارة.");
}

QString whInvoiceOrderNo(const js::Record &invoice)
{
    const auto order = asMap(invoice.value(L("order")));
    return order ? js::escStr(order->value(L("order_no"))) : QStringLiteral("—");
}

// Builds one line per item that is a map and skips other entries, so the result can be shorter
// than the stored list. Without an order, or with items that are no array, it is empty.
QList<WhInvoiceLine> whInvoiceLines(const js::Record &invoice)
{
    QList<WhInvoiceLine> out;
    const auto order = asMap(invoice.value(L("order")));
    if (!order)
        return out;
    const js::Value items = order->value(L("items"));
    if (!items.isArray())
        return out;
    for (const js::Value &v : items.toArray()) {
        if (!v.isMap())
            continue;
        const js::Record item = v.toMap();
        const QString unit = js::escStr(item.value(L("unit")));
        out.append({js::escStr(item.value(L("name"))), js::arNum(js::numberJs(item.value(L("unit_price"))), 2),
                    js::escStr(item.value(L("qty"))) + (unit.isEmpty() ? QString() : u' ' + unit),
                    js::arNum(js::numberJs(item.value(L("line_total"))), 2)});
    }
    return out;
}

} // namespace vamlor::models
