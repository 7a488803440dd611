#include "acc/einvoice.h"

#include "acc/accounting_db.h"
#include "core/api/api_exception.h"
#include "core/api/materials_api.h"
#include "core/auth/pharmacy_auth.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/platform/clock.h"
#include "core/async/detach.h"
#include <QDebug>

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace vamlor::acc {

using js::jget;
using js::List;
using js::Record;
using js::Value;

namespace {

QLatin1StringView L(const char *text)
{
    return QLatin1StringView(text);
}

bool isNullish(const Value &value)
{
    return value.isNull() || value.isUndefined();
}

// A missing key reads as null in the body, as it always has on the server.
Value orNull(const Value &value)
{
    return value.isUndefined() ? Value(nullptr) : value;
}

std::optional<qint64> parseInteger(const QString &text)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression hex(QStringLiteral("^([+-]?)0[xX]([0-9a-fA-F]+)$"));
    bool ok = false;
    if (decimal.match(text).hasMatch()) {
        const qint64 n = text.toLongLong(&ok, 10);
        if (ok)
            return n;
        return std::nullopt;
    }
    const auto m = hex.match(text);
    if (m.hasMatch()) {
        const qint64 n = m.captured(2).toLongLong(&ok, 16);
        if (ok)
            return m.captured(1) == QLatin1String("-") ? -n : n;
    }
    return std::nullopt;
}

std::optional<double> parseDecimal(const QString &text)
{
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(NaN|Infinity|([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?)$"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    QString body = text;
    double sign = 1;
    if (body.startsWith(QLatin1Char('+')) || body.startsWith(QLatin1Char('-'))) {
        sign = body.startsWith(QLatin1Char('-')) ? -1 : 1;
        body = body.mid(1);
    }
    if (body == QLatin1String("NaN"))
        return std::numeric_limits<double>::quiet_NaN();
    if (body == QLatin1String("Infinity"))
        return sign * std::numeric_limits<double>::infinity();
    bool ok = false;
    const double v = body.toDouble(&ok);
    if (!ok && !std::isinf(v))
        return std::nullopt;
    return sign * v;
}

Record lineOf(const Value &item)
{
    const Record src = item.isMap() ? item.toMap() : Record();
    const Value discount = jget(src, L("discount"));
    Record line;
    line.insert(L("name"), orNull(jget(src, L("name"))));
    line.insert(L("barcode"), orNull(jget(src, L("barcode"))));
    line.insert(L("qty"), orNull(jget(src, L("qty"))));
    line.insert(L("unit_price"), orNull(jget(src, L("unitPrice"))));
    line.insert(L("discount"), isNullish(discount) ? Value(0) : discount);
    line.insert(L("line_total"), orNull(jget(src, L("lineTotal"))));
    // Lines of the point of sale carry the VAT their price contains; older
    // documents have none and are reported as before.
    const Value vatPct = jget(src, L("vatPct"));
    const Value vatAmount = jget(src, L("vatAmount"));
    if (!isNullish(vatPct))
        line.insert(L("tax_rate"), EInvoice::num(vatPct));
    if (!isNullish(vatAmount))
        line.insert(L("tax"), EInvoice::num(vatAmount));
    return line;
}

// Marks the stored sale; an unknown id changes nothing.
void keepState(const Value &saleId, const QString &status, const QString &error)
{
    // The sale may have been deleted while the request ran; then there is
    // nothing to mark. Marking must never disturb the sale either.
    try {
        AccountingDB::instance().setSaleEInvoiceStatus(saleId, status, error);
    } catch (...) {
        qWarning().noquote() << "e-invoice: state" << status << "not kept on sale" << js::jsStr(saleId) << ":" << async::describe(std::current_exception());
    }
}

} // namespace

Value EInvoice::num(const Value &value)
{
    if (value.isInteger() || value.isDouble())
        return value;
    const QString text = value.isNull() ? QStringLiteral("null") : js::jsStr(value).trimmed();
    if (const auto n = parseInteger(text))
        return Value(*n);
    if (const auto d = parseDecimal(text))
        return Value(*d);
    return Value(0);
}

QString EInvoice::localIsoNoZone(qint64 epochUs)
{
    const qint64 ms = epochUs >= 0 ? epochUs / 1000 : -((-epochUs + 999) / 1000);
    const qint64 us = epochUs - ms * 1000;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms);
    QString out = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (us != 0)
        out += QStringLiteral("%1").arg(us, 3, 10, QLatin1Char('0'));
    return out;
}

std::optional<Record> EInvoice::body(const Record &sale, qint64 nowUs)
{
    Value ref = jget(sale, L("invoiceNo"));
    if (isNullish(ref))
        ref = jget(sale, L("id"));
    const QString invoiceRef = js::escStr(ref).trimmed();
    if (invoiceRef.isEmpty())
        return std::nullopt;

    const Value taxTotal = jget(sale, L("taxTotal"));
    const Value currency = jget(sale, L("currency"));
    const Value date = jget(sale, L("date"));
    const Value customerName = jget(sale, L("customerName"));

    Value customer(nullptr);
    if (!isNullish(customerName)) {
        Record c;
        c.insert(L("name"), customerName);
        c.insert(L("id"), orNull(jget(sale, L("customerId"))));
        customer = c;
    }

    List lines;
    const Value items = jget(sale, L("items"));
    if (items.isArray()) {
        for (const Value &item : items.toArray())
            lines.append(lineOf(item));
    }

    Record out;
    out.insert(L("invoice_ref"), invoiceRef);
    out.insert(L("total"), num(jget(sale, L("totalAmount"))));
    out.insert(L("tax_total"), isNullish(taxTotal) ? Value(0) : num(taxTotal));
    out.insert(L("currency"), isNullish(currency) ? Value(QStringLiteral("SYP")) : currency);
    out.insert(L("issued_at"), isNullish(date) ? Value(localIsoNoZone(nowUs)) : date);
    out.insert(L("customer"), customer);
    out.insert(L("lines"), lines);
    return out;
}

QCoro::Task<> EInvoice::submit(Record sale, QString token)
{
    if (token.isEmpty())
        co_return;
    std::optional<Record> invoice;
    try {
        invoice = body(sale, platform::Clock::instance().nowUs());
    } catch (...) {
        // A sale the invoice cannot be built from is not reported; the sale
        // itself stays as it is.
        qWarning().noquote() << "e-invoice: no invoice for sale" << js::jsStr(jget(sale, L("id"))) << ":" << async::describe(std::current_exception());
    }
    if (!invoice)
        co_return;
    const Value saleId = jget(sale, L("id"));
    // The answer carries nothing the books need. A queued request is the
    // sync engine's to send; one that was refused is kept on the sale as
    // failed, so that it can be listed and sent again.
    QString status = QStringLiteral("sent");
    QString error;
    try {
        co_await api::MaterialsApi::instance().einvoiceSubmit(*invoice, token);
    } catch (const api::QueuedException &) {
        status = QStringLiteral("pending");
    } catch (const api::ApiException &e) {
        status = QStringLiteral("failed");
        error = e.message();
    } catch (const std::exception &e) {
        status = QStringLiteral("failed");
        error = QString::fromUtf8(e.what());
    } catch (...) {
        status = QStringLiteral("failed");
        error = async::describe(std::current_exception());
    }
    keepState(saleId, status, error);
}

void EInvoice::outboxItemSettled(const Record &item, const std::optional<QString> &refusal)
{
    if (item.value(L("path")).toString() != QStringLiteral("/pharmacy/einvoice"))
        return;
    const js::JsonParseResult parsed = js::parseJson(item.value(L("body")).toString().toUtf8());
    QString ref;
    if (parsed.ok() && parsed.value.isMap()) {
        ref = jget(parsed.value, L("invoice_ref")).toString();
    } else {
        // A damaged body was dropped unsent; the description it was queued
        // with still names the invoice, so its sale does not wait for good.
        const QString description = item.value(L("description")).toString();
        const QString prefix = api::MaterialsApi::einvoiceDescription(QString());
        if (description.startsWith(prefix))
            ref = description.mid(prefix.size());
    }
    if (ref.isEmpty())
        return;
    // The invoice names the sale by its number, or by its id when it has
    // none. Only a sale still waiting for this answer is marked.
    AccountingDB &store = AccountingDB::instance();
    const Value pending(QStringLiteral("pending"));
    std::optional<Record> sale = store.findById(AccountingDB::kSales(), Value(ref));
    if (!sale || sale->value(L("einvoiceStatus")) != pending) {
        sale.reset();
        store.accForEachWhere(
            AccountingDB::kSales(), {L("einvoiceStatus"), L("invoiceNo")},
            [&](const QList<Value> &f) {
                return !sale && f.at(0) == pending && js::escStr(f.at(1)).trimmed() == ref;
            },
            [&sale](const Record &s) { sale = s; });
    }
    if (!sale)
        return;
    keepState(sale->value(L("id")), refusal ? QStringLiteral("failed") : QStringLiteral("sent"),
              refusal.value_or(QString()));
}

QCoro::Task<> EInvoice::record(Record sale)
{
    QString token;
    try {
        const std::optional<QString> stored = co_await auth::PharmacyAuth::instance().token();
        token = stored.value_or(QString());
    } catch (...) {
        qWarning().noquote() << "e-invoice: no session token:" << async::describe(std::current_exception());
        co_return;
    }
    co_await submit(std::move(sale), std::move(token));
}

} // namespace vamlor::acc
